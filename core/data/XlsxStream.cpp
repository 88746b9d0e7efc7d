// Streaming XML parts through the expat parser, with the parser's memory counted against a cap.
#include "data/XlsxParts.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace curvalon::xlsx_detail {

namespace {

// The parser's memory is counted, per thread, against kMaxParserBytes: a part full of distinct
// element names or nested a million deep fails with a reason instead of exhausting memory.
thread_local std::size_t tParserBytes = 0;
constexpr std::size_t kAllocHead = 16;  // the block's size, keeping the alignment of malloc

void* parserMalloc(std::size_t n) {
    if (n > kMaxParserBytes - tParserBytes) return nullptr;
    void* p = std::malloc(n + kAllocHead);
    if (!p) return nullptr;
    *static_cast<std::size_t*>(p) = n;
    tParserBytes += n;
    return static_cast<char*>(p) + kAllocHead;
}
void parserFree(void* q) {
    if (!q) return;
    void* p = static_cast<char*>(q) - kAllocHead;
    tParserBytes -= *static_cast<std::size_t*>(p);
    std::free(p);
}
void* parserRealloc(void* q, std::size_t n) {
    if (!q) return parserMalloc(n);
    void* p = static_cast<char*>(q) - kAllocHead;
    const std::size_t old = *static_cast<std::size_t*>(p);
    if (n > old && n - old > kMaxParserBytes - tParserBytes) return nullptr;
    void* r = std::realloc(p, n + kAllocHead);
    if (!r) return nullptr;
    *static_cast<std::size_t*>(r) = n;
    tParserBytes = tParserBytes - old + n;
    return static_cast<char*>(r) + kAllocHead;
}
const XML_Memory_Handling_Suite kParserMemory = {parserMalloc, parserRealloc, parserFree};

}  // namespace

std::string_view localName(std::string_view s) {
    const auto p = s.find(':');
    return p == std::string_view::npos ? s : s.substr(p + 1);
}
// An attribute of a start tag by its name as written, or by its local name (relationship ids
// carry a prefix chosen by the writer); nullptr when absent.
const char* attrOf(const XML_Char** atts, std::string_view name) {
    for (; *atts; atts += 2)
        if (name == atts[0]) return atts[1];
    return nullptr;
}
const char* attrLocalOf(const XML_Char** atts, std::string_view name) {
    for (; *atts; atts += 2)
        if (localName(atts[0]) == name) return atts[1];
    return nullptr;
}

// An integer the way attribute and element values have always been read here: leading blanks,
// a sign, decimal or 0x hexadecimal digits up to the first other character (0 when there are
// none), saturated at the range of long long.
long long valueLlong(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int base = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    unsigned long long v = 0;
    const unsigned long long lim = neg ? 9223372036854775808ull : 9223372036854775807ull;
    bool over = false;
    for (; i < s.size(); ++i) {
        int d;
        const char ch = s[i];
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (base == 16 && (ch | 0x20) >= 'a' && (ch | 0x20) <= 'f') d = (ch | 0x20) - 'a' + 10;
        else break;
        if (over || v > (lim - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) over = true;
        else v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    if (over) v = lim;
    return neg ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

namespace {

void XMLCALL onStart(void* u, const XML_Char* name, const XML_Char** atts) {
    auto* s = static_cast<XmlScan*>(u);
    ++s->depth;
    if (!s->failure) s->start(s->depth, localName(name), atts);
}
void XMLCALL onEnd(void* u, const XML_Char* name) {
    auto* s = static_cast<XmlScan*>(u);
    if (!s->failure) s->end(s->depth, localName(name));
    --s->depth;
}
void XMLCALL onText(void* u, const XML_Char* t, int len) {
    auto* s = static_cast<XmlScan*>(u);
    if (!s->failure) s->text(s->depth, std::string_view(t, static_cast<std::size_t>(len)));
}
// A workbook part declares no entities; one that does is not a workbook part, and its entities
// are never expanded.
void XMLCALL onEntityDecl(void* u, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
    static_cast<XmlScan*>(u)->stop(st::kNotWorkbook);
}

}  // namespace

// Streams part `name` through the scan as it unpacks, within the caps on unpacked sizes.
bool scanPart(Zip& zp, const std::string& name, XmlScan& scan, std::string* error, bool optional) {
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    const zip_int64_t idx = zip_name_locate(zp.z, name.c_str(), 0);
    if (idx < 0) return optional || fail(st::kNotWorkbook);
    zip_stat_t sb;
    zip_stat_init(&sb);
    if (zip_stat_index(zp.z, static_cast<zip_uint64_t>(idx), 0, &sb) != 0) return fail(st::kNotWorkbook);
    if ((sb.valid & ZIP_STAT_SIZE) && (sb.size > kMaxXmlPartBytes || zp.unpacked + sb.size > kMaxWorkbookBytes))
        return fail(st::kWorkbookTooLarge);
    struct FileCloser {
        void operator()(zip_file_t* f) const { zip_fclose(f); }
    };
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(zp.z, static_cast<zip_uint64_t>(idx), 0));
    if (!f) return fail(st::kNotWorkbook);
    struct ParserFree {
        void operator()(XML_Parser p) const { XML_ParserFree(p); }
    };
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate_MM(nullptr, &kParserMemory, nullptr));
    if (!parser) return fail(st::kWorkbookTooComplex);
    XML_Parser p = parser.get();
    scan.parser = p;
    scan.failure = nullptr;
    scan.depth = 0;
    XML_SetUserData(p, &scan);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    XML_SetEntityDeclHandler(p, onEntityDecl);
    // The recorded size may lie: stop at the cap whatever it says.
    char buf[65536];
    std::uint64_t partBytes = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0) return fail(st::kNotWorkbook);
        partBytes += static_cast<std::uint64_t>(n);
        zp.unpacked += static_cast<std::uint64_t>(n);
        if (partBytes > kMaxXmlPartBytes || zp.unpacked > kMaxWorkbookBytes) return fail(st::kWorkbookTooLarge);
        if (XML_Parse(p, buf, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            if (scan.failure) return fail(scan.failure);
            return fail(XML_GetErrorCode(p) == XML_ERROR_NO_MEMORY ? st::kWorkbookTooComplex : st::kNotWorkbook);
        }
        if (n == 0) return true;
    }
}

}  // namespace curvalon::xlsx_detail
