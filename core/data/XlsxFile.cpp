// .xlsx workbooks: zipped XML parts read with caps on their unpacked size, and the table written
// into one sheet with every other part left byte for byte as it was.
#include <expat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>

#include "data/CellText.h"
#include "data/CsvFile.h"
#include "data/DataTable.h"
#include "data/DataTexts.h"
#include "data/ExcelFile.h"
#include "data/SdfFile.h"
#include "data/SeriesTexts.h"
#include "support/NumberFormat.h"
#include "support/TextFile.h"

namespace curvalon {

namespace fs = std::filesystem;

// ---- Cell texts -----------------------------------------------------------------------------------

std::string DateSerialText(double serial, bool date1904) {
    if (date1904) serial += 1462;
    // The day count of the 1900 system has a 29 February 1900 that never was.
    if (serial >= 1 && serial < 61) serial += 1;
    const std::string stamp = FormatStamp(serial);  // "yyyy/mm/dd hh:nn:ss zzz"
    if (stamp.empty()) return FormatGeneral(serial, 15, 0);
    const bool timeOnly = serial >= 0 && serial < 1;
    const bool dateOnly = stamp.compare(11, 8, "00:00:00") == 0;
    if (timeOnly) return stamp.substr(11, 8);
    return dateOnly ? stamp.substr(0, 10) : stamp.substr(0, 19);
}

std::string CellValueText(const TSheetCell& c) {
    std::string t;
    switch (c.kind) {
    case TCellKind::Empty: return {};
    case TCellKind::Error: return series_text::kErrorCellText;
    case TCellKind::Boolean: return c.number != 0 ? "True" : "False";
    case TCellKind::Date: return c.text;
    case TCellKind::Number: t = FormatGeneral(c.number, 15, 0); break;
    case TCellKind::Text: t = c.text; break;
    }
    if (t.size() > 10)
        if (auto v = ParseCellNumber(t)) return FormatGeneral(*v, 7);
    return t;
}

bool IsValidSheetName(const std::string& name) {
    if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
    if (name.find_first_of(":\\/?*[]") != std::string::npos) return false;
    std::size_t chars = 0;
    for (unsigned char ch : name)
        if ((ch & 0xC0) != 0x80) chars += ch >= 0xF0 ? 2 : 1;  // UTF-16 units, as the limit counts
    return chars <= 31;
}

namespace {

namespace st = series_text;

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWorksheetType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kWorksheetContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr unsigned kParse = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
constexpr long long kMaxRows = 1048576, kMaxCols = 16384;
// What the XML parser itself may hold while a part streams through it (its buffers, the names
// of elements and attributes it has met, the open elements); a workbook needs a small part of it.
constexpr std::size_t kMaxParserBytes = std::size_t{64} << 20;
// Sheets a workbook may list, and nodes of a part the writer holds as a tree.
constexpr std::size_t kMaxSheets = 65536;
constexpr std::uint64_t kMaxTreeNodes = 16'000'000;
// Texts of one sheet's cells together: shared strings are stored once but may be used by any
// number of cells.
constexpr std::uint64_t kMaxSheetTextBytes = kMaxXmlPartBytes;

// ---- Zip access with caps ---------------------------------------------------------------------------

struct Zip {
    zip_t* z = nullptr;
    std::uint64_t unpacked = 0;  // bytes unpacked so far, all parts together
    ~Zip() {
        if (z) zip_discard(z);
    }
};

enum class PartResult { Ok, Missing, TooLarge, Broken };

PartResult readPart(Zip& zp, const std::string& name, std::string& out) {
    const zip_int64_t idx = zip_name_locate(zp.z, name.c_str(), 0);
    if (idx < 0) return PartResult::Missing;
    zip_stat_t sb;
    zip_stat_init(&sb);
    if (zip_stat_index(zp.z, static_cast<zip_uint64_t>(idx), 0, &sb) != 0) return PartResult::Broken;
    if ((sb.valid & ZIP_STAT_SIZE) && (sb.size > kMaxXmlPartBytes || zp.unpacked + sb.size > kMaxWorkbookBytes))
        return PartResult::TooLarge;
    zip_file_t* f = zip_fopen_index(zp.z, static_cast<zip_uint64_t>(idx), 0);
    if (!f) return PartResult::Broken;
    out.clear();
    // The recorded size may lie: stop at the cap whatever it says.
    char buf[65536];
    PartResult r = PartResult::Ok;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            r = PartResult::Broken;
            break;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > kMaxXmlPartBytes ||
            zp.unpacked + out.size() + static_cast<std::uint64_t>(n) > kMaxWorkbookBytes) {
            r = PartResult::TooLarge;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    zip_fclose(f);
    zp.unpacked += out.size();
    return r;
}

const char* partMessage(PartResult r) { return r == PartResult::TooLarge ? st::kWorkbookTooLarge : st::kNotWorkbook; }

// Nodes a document tree of the bytes may need at most: one per element, one per text between
// tags, one per attribute.
std::uint64_t treeNodesBound(std::string_view bytes) {
    std::uint64_t nodes = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '<' && (i + 1 == bytes.size() || bytes[i + 1] != '/')) nodes += 2;
        else if (bytes[i] == '=') ++nodes;
    }
    return nodes;
}

// A part as a document tree, for the writer, which edits parts in place. A tree costs some 60
// bytes a node, so a part small on disk but made of millions of tiny elements is refused
// before it is built.
bool loadXml(Zip& zp, const std::string& name, pugi::xml_document& doc, std::string* error, bool optional = false) {
    std::string bytes;
    const PartResult r = readPart(zp, name, bytes);
    if (r == PartResult::Missing && optional) return true;
    if (r != PartResult::Ok) {
        if (error) *error = partMessage(r);
        return false;
    }
    if (treeNodesBound(bytes) > kMaxTreeNodes) {
        if (error) *error = st::kWorkbookTooComplex;
        return false;
    }
    if (!doc.load_buffer(bytes.data(), bytes.size(), kParse)) {
        if (error) *error = st::kNotWorkbook;
        return false;
    }
    return true;
}

// Local name of an element ("x:sheet" -> "sheet").
std::string_view local(const pugi::xml_node& n) {
    std::string_view s = n.name();
    const auto p = s.find(':');
    return p == std::string_view::npos ? s : s.substr(p + 1);
}
pugi::xml_node child(const pugi::xml_node& n, std::string_view name) {
    for (auto c : n.children())
        if (local(c) == name) return c;
    return {};
}

// A part name relative to the folder of another part.
std::string resolve(const std::string& base, std::string target) {
    if (!target.empty() && target.front() == '/') return target.substr(1);
    std::string dir = base.substr(0, base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1);
    std::vector<std::string> parts;
    std::string all = dir + target, seg;
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == '/') {
            if (seg == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!seg.empty() && seg != ".") {
                parts.push_back(seg);
            }
            seg.clear();
        } else {
            seg += all[i];
        }
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}
std::string relsOf(const std::string& part) {
    const auto p = part.rfind('/');
    return p == std::string::npos ? "_rels/" + part + ".rels"
                                  : part.substr(0, p) + "/_rels/" + part.substr(p + 1) + ".rels";
}

// ---- Streaming XML ---------------------------------------------------------------------------------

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

// A reader of one part: it sees start tags, end tags and text as they stream past, keeps what
// it needs and nothing else, so millions of elements it does not look at cost time only.
class XmlScan {
public:
    virtual ~XmlScan() = default;
    // depth is 1 for the root element; names are local ("x:sheet" -> "sheet").
    virtual void start(int depth, std::string_view name, const XML_Char** atts) = 0;
    virtual void end(int /*depth*/, std::string_view /*name*/) {}
    // Text directly inside the element at depth, possibly in several pieces.
    virtual void text(int /*depth*/, std::string_view /*s*/) {}

    // Ends the scan: the part cannot be read, for the reason given.
    void stop(const char* message) {
        if (!failure) failure = message;
        XML_StopParser(parser, XML_FALSE);
    }

    XML_Parser parser = nullptr;
    const char* failure = nullptr;
    int depth = 0;
};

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

// Streams part `name` through the scan as it unpacks, within the caps on unpacked sizes.
bool scanPart(Zip& zp, const std::string& name, XmlScan& scan, std::string* error, bool optional = false) {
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

// Text of a string item (si, or is of a cell) as it streams past: its t elements, and the
// first t of each run; phonetic runs left out. Feed it the events below the item, with depth
// relative to the item (1 for its children).
class ItemText {
public:
    std::string text;
    bool keep = true;  // false: only the structure is followed, the text is not needed

    void reset() {
        text.clear();
        inT = false;
        runHadT = false;
    }
    void start(int d, std::string_view name) {
        if (d == 1) {
            inT = name == "t";
            runHadT = false;
            inRun = name == "r";
        } else if (d == 2 && inRun && name == "t" && !runHadT) {
            inT = true;
            runHadT = true;
        }
    }
    void end(int d) {
        if (d <= 2) inT = false;
        if (d == 1) inRun = false;
    }
    void add(int d, std::string_view s) {
        if (inT && keep && (d == 1 || (d == 2 && inRun))) text += s;
    }

private:
    bool inT = false, inRun = false, runHadT = false;
};

// ---- Workbook structure ---------------------------------------------------------------------------

struct SheetEntry {
    std::string name, part, rid;
};

struct Book {
    Zip zip;
    std::string workbookPart = "xl/workbook.xml";
    std::string sstPart;               // the shared strings, by relationship or by the usual name
    std::vector<SheetEntry> sheets;    // worksheets only
    bool date1904 = false;
};

// The relationships of a part: each reported in file order with its id, type and target.
class RelsScan : public XmlScan {
public:
    std::function<void(const char* id, std::string_view type, const char* target)> each;
    bool rooted = false;

    void start(int d, std::string_view name, const XML_Char** atts) override {
        if (d == 1) rooted = name == "Relationships";
        if (d != 2 || !rooted) return;
        const char* id = attrOf(atts, "Id");
        const char* type = attrOf(atts, "Type");
        const char* target = attrOf(atts, "Target");
        each(id ? id : "", type ? type : "", target ? target : "");
    }
};

// The workbook part: the date system and the sheet entries (name and relationship id).
class WorkbookScan : public XmlScan {
public:
    bool rooted = false, prSeen = false, inSheets = false, sheetsSeen = false, date1904 = false;
    std::vector<std::pair<std::string, std::string>> sheets;

    void start(int d, std::string_view name, const XML_Char** atts) override {
        if (d == 1) {
            rooted = name == "workbook";
            return;
        }
        if (!rooted) return;
        if (d == 2 && name == "workbookPr" && !prSeen) {
            prSeen = true;
            const std::string_view v = attrOf(atts, "date1904") ? attrOf(atts, "date1904") : "";
            date1904 = v == "1" || v == "true";
        } else if (d == 2 && name == "sheets" && !sheetsSeen) {
            sheetsSeen = inSheets = true;
        } else if (d == 3 && inSheets && name == "sheet") {
            if (sheets.size() >= kMaxSheets) return stop(st::kTooManySheets);
            const char* n = attrOf(atts, "name");
            const char* id = attrLocalOf(atts, "id");
            sheets.emplace_back(n ? n : "", id ? id : "");
        }
    }
    void end(int d, std::string_view) override {
        if (d == 2) inSheets = false;
    }
};

bool openBook(Book& b, const std::string& path, int flags, std::string* error) {
    int err = 0;
    b.zip.z = zip_open(path.c_str(), flags, &err);
    if (!b.zip.z) {
        if (error) *error = err == ZIP_ER_NOENT || err == ZIP_ER_OPEN ? st::kCannotOpen + path : st::kNotWorkbook;
        return false;
    }
    RelsScan root;
    root.each = [&](const char*, std::string_view type, const char* target) {
        if (type.ends_with("/officeDocument")) b.workbookPart = resolve("", target);
    };
    if (!scanPart(b.zip, "_rels/.rels", root, error, true)) return false;
    WorkbookScan wb;
    if (!scanPart(b.zip, b.workbookPart, wb, error)) return false;
    // Only the relationships the sheet entries name are kept; the last of an id is the one.
    std::map<std::string, std::pair<bool, std::string>> targets;  // id -> worksheet?, part
    for (const auto& s : wb.sheets) targets.emplace(s.second, std::pair<bool, std::string>{false, {}});
    b.sstPart = resolve(b.workbookPart, "sharedStrings.xml");
    RelsScan rels;
    rels.each = [&](const char* id, std::string_view type, const char* target) {
        if (type.ends_with("/sharedStrings")) b.sstPart = resolve(b.workbookPart, target);
        if (auto t = targets.find(id); t != targets.end())
            t->second = {type == kWorksheetType, resolve(b.workbookPart, target)};
    };
    if (!scanPart(b.zip, relsOf(b.workbookPart), rels, error)) return false;
    if (!wb.rooted) {
        if (error) *error = st::kNotWorkbook;
        return false;
    }
    b.date1904 = wb.date1904;
    for (auto& [name, rid] : wb.sheets) {
        const auto t = targets.find(rid);
        if (!t->second.first) continue;  // chart sheets and the like
        b.sheets.push_back({std::move(name), t->second.second, std::move(rid)});
    }
    return true;
}

// "BC12" -> column 54, row 12 (1-based); false when it is not a cell reference in range.
bool parseRef(std::string_view ref, long long& col, long long& row) {
    std::size_t i = 0;
    col = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z')) && i < 4)
        col = col * 26 + ((ref[i++] | 0x20) - 'a' + 1);
    row = 0;
    const std::size_t d = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && i - d < 8) row = row * 10 + (ref[i++] - '0');
    return d > 0 && i > d && i == ref.size() && col <= kMaxCols && row >= 1 && row <= kMaxRows;
}
std::string colName(long long c) {
    std::string s;
    for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}
std::string cellRef(long long c, long long r) { return colName(c) + std::to_string(r); }

bool isDateFormatCode(std::string_view code) {
    std::string plain;
    bool quoted = false;
    int bracket = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        if (quoted) {
            quoted = ch != '"';
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;
        } else if (ch == '[') {
            ++bracket;
        } else if (ch == ']') {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            plain += static_cast<char>(ch | 0x20);
        }
    }
    if (plain.find("general") != std::string::npos) return false;
    return plain.find_first_of("ymdhs") != std::string::npos;
}

bool isDateFormatId(long long id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

}  // namespace

// ---- Reading --------------------------------------------------------------------------------------

namespace xlsx_detail {

bool ListSheets(const std::string& path, std::vector<std::string>& names, std::string* error) {
    Book b;
    if (!openBook(b, path, ZIP_RDONLY, error)) return false;
    names.clear();
    for (const auto& s : b.sheets) names.push_back(s.name);
    return true;
}

namespace {

// Which cell formats show dates: one flag per entry of cellXfs.
class StylesScan : public XmlScan {
public:
    std::vector<char> dateStyle;

    void start(int d, std::string_view name, const XML_Char** atts) override {
        if (d == 1) rooted = name == "styleSheet";
        if (!rooted) return;
        if (d == 2) {
            list = None;
            if (name == "numFmts" && !fmtsSeen) fmtsSeen = true, list = Fmts;
            else if (name == "cellXfs" && !xfsSeen) xfsSeen = true, list = Xfs;
        } else if (d == 3 && list == Fmts) {
            const char* code = attrOf(atts, "formatCode");
            if (isDateFormatCode(code ? code : "")) {
                const char* id = attrOf(atts, "numFmtId");
                customDates.push_back(id ? valueLlong(id) : 0);
            }
        } else if (d == 3 && list == Xfs && name == "xf") {
            const char* id = attrOf(atts, "numFmtId");
            xfIds.push_back(id ? valueLlong(id) : 0);
        }
    }
    void end(int d, std::string_view) override {
        if (d == 2) list = None;
    }
    void finish() {
        std::sort(customDates.begin(), customDates.end());
        dateStyle.reserve(xfIds.size());
        for (long long id : xfIds)
            dateStyle.push_back(isDateFormatId(id) || std::binary_search(customDates.begin(), customDates.end(), id) ? 1 : 0);
    }

private:
    enum { None, Fmts, Xfs } list = None;
    bool rooted = false, fmtsSeen = false, xfsSeen = false;
    std::vector<long long> customDates, xfIds;
};

// A cell of the used range with its text; a shared string is filled in after the sheet.
struct Placed {
    std::uint32_t r, c;
    std::string text;
};

// The cells of a worksheet as they stream past: the used range (a cell element counts even
// when it only carries a format) and the text of every cell that has a value.
class SheetScan : public XmlScan {
public:
    SheetScan(const std::vector<char>& dateStyle, bool date1904) : dateStyle_(dateStyle), date1904_(date1904) {}

    std::vector<Placed> cells;
    std::vector<std::pair<long long, std::size_t>> sharedRefs;  // string index, cell
    long long r0 = kMaxRows + 1, r1 = 0, c0 = kMaxCols + 1, c1 = 0;
    std::uint64_t textBytes = 0;

    void start(int d, std::string_view name, const XML_Char** atts) override {
        if (d == 1) rooted_ = name == "worksheet";
        if (!rooted_) return;
        if (d == 2) {
            inData_ = name == "sheetData" && !dataSeen_;
            dataSeen_ = dataSeen_ || inData_;
        } else if (d == 3 && inData_) {
            inRow_ = name == "row";
            if (!inRow_) return;
            const char* r = attrOf(atts, "r");
            rowNo_ = r ? valueLlong(r) : rowNo_ + 1;
            colNo_ = 0;
        } else if (d == 4 && inRow_) {
            inCell_ = name == "c";
            if (inCell_) startCell(atts);
        } else if (d == 5 && inCell_) {
            part_ = None;
            if (name == "v" && !vSeen_) {
                vSeen_ = true;
                part_ = V;
            } else if (name == "is" && !isSeen_) {
                isSeen_ = true;
                part_ = Is;
                item_.reset();
            }
        } else if (d > 5 && inCell_ && part_ == Is) {
            item_.start(d - 5, name);
        }
    }
    void end(int d, std::string_view) override {
        if (d == 2) inData_ = false;
        else if (d == 3) inRow_ = false;
        else if (d == 4 && inCell_) endCell();
        else if (d == 5) part_ = None;
        else if (d > 5 && inCell_ && part_ == Is) item_.end(d - 5);
    }
    void text(int d, std::string_view s) override {
        if (!inCell_) return;
        if (d == 5 && part_ == V) {
            value_ += s;
            hasValueText_ = true;
        } else if (d > 5 && part_ == Is) {
            item_.add(d - 5, s);
        }
    }

private:
    void startCell(const XML_Char** atts) {
        long long cc = colNo_ + 1, rr = rowNo_;
        if (const char* ref = attrOf(atts, "r"); ref && !parseRef(ref, cc, rr)) return stop(st::kNotWorkbook);
        colNo_ = cc;
        if (rr < 1 || rr > kMaxRows || cc < 1 || cc > kMaxCols) return stop(st::kNotWorkbook);
        if (cells.size() >= kMaxTableCells) return stop(data_text::kTableTooLarge);
        rr_ = rr;
        cc_ = cc;
        const char* t = attrOf(atts, "t");
        type_ = t ? t : "";
        const char* s = attrOf(atts, "s");
        style_ = s ? valueLlong(s) : 0;
        vSeen_ = isSeen_ = hasValueText_ = false;
        part_ = None;
        value_.clear();
        item_.reset();
    }
    void endCell() {
        inCell_ = false;
        TSheetCell cell;
        bool shared = false;
        long long sharedIndex = -1;
        if (type_ == "inlineStr") {
            cell.kind = TCellKind::Text;
            cell.text = std::move(item_.text);
        } else if (type_ == "s") {
            cell.kind = TCellKind::Text;
            shared = true;
            sharedIndex = vSeen_ && hasValueText_ ? valueLlong(value_) : -1;
        } else if (type_ == "str") {
            cell.kind = TCellKind::Text;
            cell.text = value_;
        } else if (type_ == "b") {
            cell.kind = vSeen_ ? TCellKind::Boolean : TCellKind::Empty;
            cell.number = hasValueText_ && valueLlong(value_) != 0 ? 1 : 0;
        } else if (type_ == "e") {
            cell.kind = TCellKind::Error;
        } else if (vSeen_) {
            if (const auto num = ParseCellNumber(value_)) {
                cell.kind = TCellKind::Number;
                cell.number = *num;
                if (style_ >= 0 && static_cast<std::size_t>(style_) < dateStyle_.size() &&
                    dateStyle_[static_cast<std::size_t>(style_)]) {
                    cell.kind = TCellKind::Date;
                    cell.text = DateSerialText(*num, date1904_);
                }
            }
        }
        r0 = std::min(r0, rr_);
        r1 = std::max(r1, rr_);
        c0 = std::min(c0, cc_);
        c1 = std::max(c1, cc_);
        if (cell.kind == TCellKind::Empty) return;
        if (shared) {
            if (sharedIndex >= 0) sharedRefs.emplace_back(sharedIndex, cells.size());
            cells.push_back({static_cast<std::uint32_t>(rr_), static_cast<std::uint32_t>(cc_), {}});
            return;
        }
        std::string text = CellValueText(cell);
        textBytes += text.size();
        if (textBytes > kMaxSheetTextBytes) return stop(st::kSheetTextTooLarge);
        cells.push_back({static_cast<std::uint32_t>(rr_), static_cast<std::uint32_t>(cc_), std::move(text)});
    }

    const std::vector<char>& dateStyle_;
    const bool date1904_;
    bool rooted_ = false, inData_ = false, dataSeen_ = false, inRow_ = false, inCell_ = false;
    long long rowNo_ = 0, colNo_ = 0, rr_ = 0, cc_ = 0, style_ = 0;
    std::string type_, value_;
    enum { None, V, Is } part_ = None;
    bool vSeen_ = false, isSeen_ = false, hasValueText_ = false;
    ItemText item_;
};

// The shared strings the sheet uses, put into its cells as they stream past; the others are
// skipped, so a table of millions of strings costs no more than the cells that use them.
class SharedScan : public XmlScan {
public:
    SharedScan(SheetScan& sheet) : sheet_(sheet) {
        std::sort(sheet_.sharedRefs.begin(), sheet_.sharedRefs.end());
    }

    void start(int d, std::string_view name, const XML_Char**) override {
        if (d == 1) rooted_ = name == "sst";
        if (!rooted_) return;
        if (d == 2) {
            inItem_ = name == "si";
            item_.reset();
            item_.keep = next_ < sheet_.sharedRefs.size() && sheet_.sharedRefs[next_].first == index_;
        } else if (inItem_) {
            item_.start(d - 2, name);
        }
    }
    void end(int d, std::string_view) override {
        if (d > 2 && inItem_) item_.end(d - 2);
        if (d != 2 || !inItem_) return;
        inItem_ = false;
        auto& refs = sheet_.sharedRefs;
        for (; next_ < refs.size() && refs[next_].first == index_; ++next_) {
            TSheetCell cell{TCellKind::Text, 0, item_.text};
            std::string& text = sheet_.cells[refs[next_].second].text;
            text = CellValueText(cell);
            sheet_.textBytes += text.size();
            if (sheet_.textBytes > kMaxSheetTextBytes) return stop(st::kSheetTextTooLarge);
        }
        ++index_;
    }
    void text(int d, std::string_view s) override {
        if (inItem_ && d > 2) item_.add(d - 2, s);
    }

private:
    SheetScan& sheet_;
    bool rooted_ = false, inItem_ = false;
    long long index_ = 0;
    std::size_t next_ = 0;
    ItemText item_;
};

}  // namespace

bool ReadSheet(const std::string& path, int index, TSheetRange& out, std::string* error) {
    Book b;
    if (!openBook(b, path, ZIP_RDONLY, error)) return false;
    if (index < 0 || static_cast<std::size_t>(index) >= b.sheets.size()) {
        if (error) *error = st::kNoSheets;
        return false;
    }
    StylesScan styles;
    if (!scanPart(b.zip, resolve(b.workbookPart, "styles.xml"), styles, error, true)) return false;
    styles.finish();
    SheetScan sheet(styles.dateStyle, b.date1904);
    if (!scanPart(b.zip, b.sheets[static_cast<std::size_t>(index)].part, sheet, error)) return false;
    {
        SharedScan sst(sheet);
        if (!scanPart(b.zip, b.sstPart, sst, error, true)) return false;
    }
    out = TSheetRange{};
    if (sheet.r1 == 0) return true;
    const long long R = sheet.r1 - sheet.r0 + 1, K = sheet.c1 - sheet.c0 + 1;
    if (K + 1 > kMaxTableColumns) {
        if (error) *error = data_text::kTooManyColumns;
        return false;
    }
    if (static_cast<unsigned long long>(R) * static_cast<unsigned long long>(K + 1) > kMaxTableCells) {
        if (error) *error = data_text::kTableTooLarge;
        return false;
    }
    out.rows = R;
    out.cols = K;
    out.texts.assign(static_cast<std::size_t>(R * K), std::string());
    for (auto& p : sheet.cells)
        out.texts[static_cast<std::size_t>((p.r - sheet.r0) * K + (p.c - sheet.c0))] = std::move(p.text);
    return true;
}

}  // namespace xlsx_detail

// ---- Writing --------------------------------------------------------------------------------------

namespace {

std::string saveXml(const pugi::xml_document& doc) {
    struct W : pugi::xml_writer {
        std::string s;
        void write(const void* data, std::size_t size) override { s.append(static_cast<const char*>(data), size); }
    } w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.s;
}

// The parts to put back into the archive: their bytes must live until the archive is closed.
struct Pending {
    std::map<std::string, std::string> parts;
    std::set<std::string> removed;
};

bool putParts(Zip& zp, Pending& p, std::string* error) {
    for (const auto& name : p.removed) {
        const zip_int64_t idx = zip_name_locate(zp.z, name.c_str(), 0);
        if (idx >= 0 && zip_delete(zp.z, static_cast<zip_uint64_t>(idx)) != 0) {
            if (error) *error = zip_strerror(zp.z);
            return false;
        }
    }
    for (auto& [name, bytes] : p.parts) {
        zip_source_t* src = zip_source_buffer(zp.z, bytes.data(), bytes.size(), 0);
        if (!src || zip_file_add(zp.z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src) zip_source_free(src);
            if (error) *error = zip_strerror(zp.z);
            return false;
        }
    }
    return true;
}

// The number in the shortest form that reads back the same.
std::string numberText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void setCellValue(pugi::xml_node c, const std::string& text, std::set<std::string>& sharedMasters, bool& formulaGone) {
    for (pugi::xml_node n = c.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (local(n) == "f") {
            formulaGone = true;
            if (std::string_view(n.attribute("t").value()) == "shared" && n.attribute("ref"))
                sharedMasters.insert(n.attribute("si").value());
        }
        c.remove_child(n);
        n = next;
    }
    c.remove_attribute("t");
    if (text.empty()) return;
    const auto v = ParseCellNumber(text);
    if (v && std::fabs(*v) < 3e38) {
        c.append_child("v").text().set(numberText(*v).c_str());
    } else {
        c.append_attribute("t") = "inlineStr";
        auto t = c.append_child("is").append_child("t");
        if (text.front() == ' ' || text.back() == ' ' || text.find('\n') != std::string::npos)
            t.append_attribute("xml:space") = "preserve";
        t.text().set(text.c_str());
    }
}

// Puts the block into the sheet document; the rest of the sheet stays.
bool mergeBlock(pugi::xml_document& doc, const TDataTable& t, int r1, int r2, int c1, int c2, bool& formulaGone,
                std::string* error) {
    auto ws = child(doc, "worksheet");
    if (!ws) {
        if (error) *error = st::kNotWorkbook;
        return false;
    }
    auto data = child(ws, "sheetData");
    if (!data) {
        if (error) *error = st::kNotWorkbook;
        return false;
    }
    const std::string prefix = [&] {
        std::string_view n = data.name();
        const auto p = n.find(':');
        return p == std::string_view::npos ? std::string() : std::string(n.substr(0, p + 1));
    }();
    // Rows and cells by number; references filled in where the writer left them out.
    std::map<long long, pugi::xml_node> rows;
    long long rowNo = 0;
    for (auto row : data.children()) {
        if (local(row) != "row") continue;
        rowNo = row.attribute("r") ? row.attribute("r").as_llong() : rowNo + 1;
        if (!row.attribute("r")) row.append_attribute("r") = rowNo;
        rows[rowNo] = row;
        long long colNo = 0;
        for (auto c : row.children()) {
            if (local(c) != "c") continue;
            long long cc = colNo + 1, rr = rowNo;
            if (c.attribute("r") && !parseRef(c.attribute("r").value(), cc, rr)) {
                if (error) *error = st::kNotWorkbook;
                return false;
            }
            if (!c.attribute("r")) c.append_attribute("r") = cellRef(cc, rowNo).c_str();
            colNo = cc;
        }
    }
    std::set<std::string> sharedMasters;
    for (int r = r1; r <= r2; ++r) {
        const long long rr = r - r1 + 1;
        pugi::xml_node row;
        if (auto it = rows.find(rr); it != rows.end()) {
            row = it->second;
        } else {
            auto after = rows.upper_bound(rr);
            row = after == rows.end() ? data.append_child((prefix + "row").c_str())
                                      : data.insert_child_before((prefix + "row").c_str(), after->second);
            row.append_attribute("r") = rr;
            rows[rr] = row;
        }
        row.remove_attribute("spans");
        std::map<long long, pugi::xml_node> cols;
        for (auto c : row.children()) {
            long long cc, r0;
            if (local(c) == "c" && parseRef(c.attribute("r").value(), cc, r0)) cols[cc] = c;
        }
        for (int c = c1; c <= c2; ++c) {
            const long long cc = c - c1 + 1;
            const std::string& text = t.Cell(c, r);
            pugi::xml_node cell;
            if (auto it = cols.find(cc); it != cols.end()) {
                cell = it->second;
            } else {
                if (text.empty()) continue;
                auto after = cols.upper_bound(cc);
                cell = after == cols.end() ? row.append_child((prefix + "c").c_str())
                                           : row.insert_child_before((prefix + "c").c_str(), after->second);
                cell.append_attribute("r") = cellRef(cc, rr).c_str();
                cols[cc] = cell;
            }
            setCellValue(cell, text, sharedMasters, formulaGone);
            if (text.empty() && !cell.attribute("s")) {
                row.remove_child(cell);
                cols.erase(cc);
            }
        }
    }
    // Cells that shared a formula with a cell now overwritten keep their last values.
    long long minR = 0, maxR = 0, minC = 0, maxC = 0;
    for (auto row : data.children()) {
        for (auto c : row.children()) {
            if (local(c) != "c") continue;
            if (!sharedMasters.empty()) {
                auto f = child(c, "f");
                if (f && std::string_view(f.attribute("t").value()) == "shared" &&
                    sharedMasters.count(f.attribute("si").value())) {
                    c.remove_child(f);
                    formulaGone = true;
                }
            }
            long long cc, rr;
            if (!parseRef(c.attribute("r").value(), cc, rr)) continue;
            if (minR == 0 || rr < minR) minR = rr;
            if (rr > maxR) maxR = rr;
            if (minC == 0 || cc < minC) minC = cc;
            if (cc > maxC) maxC = cc;
        }
    }
    if (auto dim = child(ws, "dimension")) {
        const std::string ref = minR == 0 ? "A1" : cellRef(minC, minR) + ":" + cellRef(maxC, maxR);
        dim.attribute("ref") ? dim.attribute("ref").set_value(ref.c_str()) : dim.append_attribute("ref").set_value(ref.c_str());
    }
    return true;
}

// An empty workbook for a file that does not exist yet: the sheet is added like any other.
bool writeEmptyWorkbook(const std::string& path, std::string* error) {
    static const std::pair<const char*, const char*> kParts[] = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
         "</Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets/></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
         "</Relationships>"},
        {"xl/styles.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>"},
    };
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        if (error) *error = st::kCannotWrite + path;
        return false;
    }
    for (const auto& [name, text] : kParts) {
        zip_source_t* src = zip_source_buffer(z, text, std::strlen(text), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            if (error) *error = st::kCannotWrite + path;
            return false;
        }
    }
    if (zip_close(z) != 0) {
        if (error) *error = zip_strerror(z);
        zip_discard(z);
        return false;
    }
    return true;
}

bool fsyncPath(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool ok = ::fsync(fileno(f)) == 0;
    std::fclose(f);
    return ok;
}

// The edits of one write, done on the temporary copy.
bool editWorkbook(const std::string& tmp, const std::string& sheetName, const TDataTable& table, int r1, int r2,
                  int c1, int c2, std::string* error) {
    Book b;
    if (!openBook(b, tmp, 0, error)) return false;
    // The workbook part and its relationships are edited as trees.
    pugi::xml_document workbook, rels;
    if (!loadXml(b.zip, b.workbookPart, workbook, error) || !loadXml(b.zip, relsOf(b.workbookPart), rels, error))
        return false;
    Pending pend;
    // The sheet by its name; a name that differs only in case is the same sheet to a workbook.
    const SheetEntry* target = nullptr;
    for (const auto& s : b.sheets)
        if (s.name == sheetName) target = &s;
    if (!target) {
        const std::string low = UpperAscii(sheetName);
        for (const auto& s : b.sheets)
            if (UpperAscii(s.name) == low) target = &s;
    }
    pugi::xml_document sheet;
    std::string sheetPart;
    if (target) {
        sheetPart = target->part;
        if (!loadXml(b.zip, sheetPart, sheet, error)) return false;
    } else {
        // A new worksheet at the end: its part, relationship, content type and entry.
        pugi::xml_document types;
        if (!loadXml(b.zip, "[Content_Types].xml", types, error)) return false;
        const std::string dir = b.workbookPart.substr(0, b.workbookPart.rfind('/') + 1);
        for (int n = 1;; ++n) {
            sheetPart = dir + "worksheets/sheet" + std::to_string(n) + ".xml";
            if (zip_name_locate(b.zip.z, sheetPart.c_str(), 0) < 0) break;
        }
        auto relsRoot = child(rels, "Relationships");
        std::set<std::string> ids;
        for (auto r : relsRoot.children()) ids.insert(r.attribute("Id").value());
        std::string rid;
        for (int n = 1;; ++n)
            if (!ids.count(rid = "rId" + std::to_string(n))) break;
        auto rel = relsRoot.append_child("Relationship");
        rel.append_attribute("Id") = rid.c_str();
        rel.append_attribute("Type") = kWorksheetType;
        rel.append_attribute("Target") = sheetPart.substr(dir.size()).c_str();
        auto ov = child(types, "Types").append_child("Override");
        ov.append_attribute("PartName") = ("/" + sheetPart).c_str();
        ov.append_attribute("ContentType") = kWorksheetContent;

        auto wb = child(workbook, "workbook");
        std::string rPrefix;
        for (auto a : wb.attributes())
            if (std::string_view(a.value()) == kRelNs && std::string_view(a.name()).starts_with("xmlns:"))
                rPrefix = std::string(a.name()).substr(6);
        if (rPrefix.empty()) {
            rPrefix = "r";
            wb.append_attribute("xmlns:r") = kRelNs;
        }
        auto sheets = child(wb, "sheets");
        if (!sheets) {
            if (error) *error = st::kNotWorkbook;
            return false;
        }
        long long maxId = 0;
        for (auto s : sheets.children()) maxId = std::max(maxId, s.attribute("sheetId").as_llong());
        std::string_view sn = sheets.name();
        const std::string ns = sn.find(':') == std::string_view::npos ? "" : std::string(sn.substr(0, sn.find(':') + 1));
        auto s = sheets.append_child((ns + "sheet").c_str());
        s.append_attribute("name") = sheetName.c_str();
        s.append_attribute("sheetId") = maxId + 1;
        s.append_attribute((rPrefix + ":id").c_str()) = rid.c_str();
        pend.parts[b.workbookPart] = saveXml(workbook);
        pend.parts[relsOf(b.workbookPart)] = saveXml(rels);
        pend.parts["[Content_Types].xml"] = saveXml(types);
        const std::string fresh = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
                                  kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><dimension ref=\"A1\"/><sheetData/></worksheet>";
        sheet.load_string(fresh.c_str(), kParse);
    }
    bool formulaGone = false;
    if (!mergeBlock(sheet, table, r1, r2, c1, c2, formulaGone, error)) return false;
    pend.parts[sheetPart] = saveXml(sheet);
    if (formulaGone) {
        // The calculation chain names the cells with formulas; a stale one makes the workbook
        // "need repair", a missing one is rebuilt when the workbook is next calculated.
        const std::string chain = resolve(b.workbookPart, "calcChain.xml");
        if (zip_name_locate(b.zip.z, chain.c_str(), 0) >= 0) {
            pend.removed.insert(chain);
            auto relsRoot = child(rels, "Relationships");
            for (auto r : relsRoot.children())
                if (std::string_view(r.attribute("Type").value()).ends_with("/calcChain")) {
                    relsRoot.remove_child(r);
                    break;
                }
            pend.parts[relsOf(b.workbookPart)] = saveXml(rels);
            pugi::xml_document types;
            if (pend.parts.count("[Content_Types].xml"))
                types.load_string(pend.parts["[Content_Types].xml"].c_str(), kParse);
            else if (!loadXml(b.zip, "[Content_Types].xml", types, error))
                return false;
            auto root = child(types, "Types");
            for (auto o : root.children())
                if (std::string_view(o.attribute("PartName").value()) == "/" + chain) {
                    root.remove_child(o);
                    break;
                }
            pend.parts["[Content_Types].xml"] = saveXml(types);
        }
    }
    if (!putParts(b.zip, pend, error)) return false;
    zip_t* z = b.zip.z;
    if (zip_close(z) != 0) {
        if (error) *error = zip_strerror(z);
        return false;
    }
    b.zip.z = nullptr;
    return true;
}

}  // namespace

bool WriteXlsxSheet(const std::string& path, const std::string& sheet, const TDataTable& table, int r1, int r2,
                    int c1, int c2, std::string* error) {
    if (!IsValidSheetName(sheet)) {
        if (error) *error = st::kBadSheetName;
        return false;
    }
    std::error_code ec;
    const fs::path target(path);
    // Worked on under a fresh name, so that no file that was there before is overwritten or
    // removed; the empty file is the workbook's until it is renamed or removed.
    const std::string tmp = CreateTempFileBeside(path);
    if (tmp.empty()) {
        if (error) *error = st::kCannotWrite + path;
        return false;
    }
    const bool exists = fs::exists(target, ec);
    bool ok = exists ? fs::copy_file(target, tmp, fs::copy_options::overwrite_existing, ec) : writeEmptyWorkbook(tmp, error);
    if (exists && !ok && error) *error = st::kCannotWrite + path;
    ok = ok && editWorkbook(tmp, sheet, table, r1, r2, c1, c2, error) && fsyncPath(tmp);
    if (ok) {
        fs::rename(tmp, target, ec);
        if (ec) {
            ok = false;
            if (error) *error = st::kCannotWrite + path;
        }
    }
    if (!ok) fs::remove(tmp, ec);
    return ok;
}

}  // namespace curvalon
