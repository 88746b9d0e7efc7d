/*
 * Keeps an ini file in memory as sections of lines held exactly as read. Each key line stores its
 * trimmed key and value as offsets into its own text, so lines that are not rewritten go back byte
 * for byte. Load reads the bytes within a size bound and passes them to LoadFromText, which
 * decodes them, splits lines into sections and builds the name indexes. Reads go through
 * findSection and findKey, which use an index when there is one and a case-insensitive scan
 * otherwise. Writes edit or insert lines and keep sectionIndex_ and each section's key index in
 * step. A failed load sets refused_, which blocks UpdateFile until SetFileName.
 */
#include "files/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "files/IniTexts.h"
#include "support/NumberFormat.h"
#include "support/TextFile.h"

namespace curvalon {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; an all-blank string gives an empty view.
std::string_view trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Only A to Z are folded; bytes of 0x80 and above stay as they are, so names that differ only in
// non-ASCII case are different names.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

using NameSet = std::unordered_set<std::string_view, IniNameHash, IniNameEqual>;

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The name as it is looked up and written; throws for a name that cannot stand in a file.
std::string_view checkedSectionName(std::string_view section) {
    // The name is returned trimmed, so "  Axis " is looked up and written as "Axis". A "]" would
    // end the header early on reading, and a line break would split the line.
    section = trimBlanks(section);
    if (section.empty() || hasLineBreak(section) || section.find(']') != std::string_view::npos)
        throw std::invalid_argument("ini: bad section name \"" + std::string(section) + "\"");
    return section;
}

std::string_view checkedKeyName(std::string_view key) {
    key = trimBlanks(key);
    // An "=" would split the key from its value on reading; a leading "[" would read as a section
    // header and a leading ";" as a comment.
    if (key.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == ';')
        throw std::invalid_argument("ini: bad key name \"" + std::string(key) + "\"");
    return key;
}

// A value is one line of the file: CR LF, CR and LF each become one blank.
std::string oneLine(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // For example "a\r\nb\rc\nd" becomes "a b c d": a CR LF pair yields a single blank.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            out += ' ';
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Whole-string decimal integer with an optional sign.
bool parseInt(std::string_view s, int& out) {
    s = trimBlanks(s);
    // from_chars takes no leading "+", so it is dropped only before a digit; "+" alone or "+-5"
    // stays and fails.
    if (s.size() >= 2 && s.front() == '+' && s[1] >= '0' && s[1] <= '9') s.remove_prefix(1);
    if (s.empty()) return false;
    int v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // Trailing text ("12abc") or a value beyond int ("3000000000", out of range) fails here, so
    // the caller's default is used.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

// Whole-string real with "." as the mark (never the locale's); also INF / NAN as the number
// formatter writes them.
bool parseReal(std::string_view s, double& out) {
    s = trimBlanks(s);
    // The "+" is kept before another sign, so "++1" and "+-1" still fail, while "+1.5" and "+inf"
    // parse.
    if (s.size() >= 2 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    if (s.empty()) return false;
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // from_chars does not use the locale, so "1,5" stops at the comma and fails.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

}  // namespace

std::size_t IniNameHash::operator()(std::string_view s) const {
    std::size_t h = 1469598103934665603ull;  // FNV-1a
    // Bytes are hashed after case folding, so names equal under SameIniName hash equally, as the
    // case-insensitive containers need.
    for (char c : s) h = (h ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211ull;
    return h;
}

bool SameIniName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// The content is cleared, so a refused file reads as empty. refused_ keeps UpdateFile from
// overwriting it. The message is what, then path_, then detail; LoadFromText leaves path_ as set
// by the last Load or SetFileName.
bool TIniFile::fail(std::string* error, const char* what, const std::string& detail) {
    sections_.clear();
    sectionIndex_.clear();
    refused_ = true;
    if (error) *error = std::string(what) + path_ + detail;
    return false;
}

bool TIniFile::Load(const std::string& path, std::string* error) {
    path_ = path;
    sections_.clear();
    existed_ = false;
    refused_ = false;
    crlf_ = false;

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        // Only a missing file counts as an empty ini (existed_ stays false); any other open
        // failure, such as a denied permission, is refused.
        if (errno == ENOENT) return true;  // no file yet: an empty ini
        return fail(error, ini_text::kCannotRead, std::string(" (") + std::strerror(errno) + ")");
    }
    existed_ = true;
    // Read at most one byte beyond the limit, so that whatever the file is (a huge file, a
    // device that never ends) memory stays bounded.
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
        bytes.append(buf, n);
        // The size is checked after each 64 KiB chunk is appended, so reading stops soon after the
        // total passes kMaxFileBytes.
        if (bytes.size() > kMaxFileBytes) return fail(error, ini_text::kTooLarge);
        // A short read means end of file or an error; ferror below tells them apart.
        if (n < sizeof buf) break;
    }
    if (std::ferror(f.get()))
        return fail(error, ini_text::kCannotRead, std::string(" (") + std::strerror(errno) + ")");
    return LoadFromText(bytes, error);
}

// path_ and existed_ are left as they were; only the content and the line-end style are replaced.
bool TIniFile::LoadFromText(std::string_view bytes, std::string* error) {
    sections_.clear();
    sectionIndex_.clear();
    refused_ = false;
    crlf_ = false;
    if (bytes.size() > kMaxFileBytes) return fail(error, ini_text::kTooLarge);
    // A NUL byte marks the input as not text; text encoded as UTF-16 holds such bytes too and is
    // refused.
    if (bytes.find('\0') != std::string_view::npos) return fail(error, ini_text::kNotText);

    std::string text = DecodeText(bytes);
    // Text is written back without a byte-order mark, so a second mark left at the start (a
    // file passed through two editors that each added one) would be taken as the mark on the
    // next reading and the first line would change its meaning: drop every leading mark.
    while (text.starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
    const std::size_t lf = text.find('\n');
    // Only the first LF decides: if a CR comes before it, the whole file is written back with CR
    // LF. A text without any LF is written with LF.
    crlf_ = lf != std::string::npos && lf > 0 && text[lf - 1] == '\r';

    // This headerless section is always sections_[0] after a load, even when it holds no lines.
    sections_.emplace_back();  // the lines before the first section
    // Line ends as everywhere: CR LF, LF or a lone CR; a final line end starts no new line.
    std::size_t pos = 0, lineNo = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        ++lineNo;
        if (stop - pos > kMaxLineBytes)
            return fail(error, ini_text::kLineTooLong, " (" + std::to_string(lineNo) + ")");
        std::string raw = text.substr(pos, stop - pos);
        pos = stop;
        // CR LF advances by two, a lone CR or LF by one: "a\r\n\nb" gives the lines "a", "" and
        // "b", while "a\n" gives only "a".
        if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;

        const std::string_view t = trimBlanks(raw);
        // A "[" line is a header only when a "]" follows; text after the "]" is kept in header but
        // not in the name, so "[Axis] ; note" is named "Axis".
        if (!t.empty() && t.front() == '[') {
            const std::size_t close = t.find(']');
            if (close != std::string_view::npos) {
                Section s;
                s.hasHeader = true;
                s.name = std::string(trimBlanks(t.substr(1, close - 1)));
                s.header = std::move(raw);
                sections_.push_back(std::move(s));
                continue;
            }
        }
        Line line;
        const std::size_t eq = raw.find('=');
        // The key runs up to the first "=", so "a=b=c" has key "a" and value "b=c". A line whose
        // key trims to nothing, such as " =x", stays an ordinary line. The offsets fit in 32 bits
        // because a line is at most kMaxLineBytes long.
        if (!t.empty() && t.front() != ';' && eq != std::string::npos) {
            std::size_t kb = 0, ke = eq;
            while (kb < ke && isBlank(raw[kb])) ++kb;
            while (ke > kb && isBlank(raw[ke - 1])) --ke;
            if (ke > kb) {
                std::size_t vb = eq + 1, ve = raw.size();
                while (vb < ve && isBlank(raw[vb])) ++vb;
                while (ve > vb && isBlank(raw[ve - 1])) --ve;
                line.kind = LineKind::Key;
                line.keyBegin = static_cast<std::uint32_t>(kb);
                line.keyEnd = static_cast<std::uint32_t>(ke);
                line.valueBegin = static_cast<std::uint32_t>(vb);
                line.valueEnd = static_cast<std::uint32_t>(ve);
            }
        }
        line.text = std::move(raw);
        sections_.back().lines.push_back(std::move(line));
    }
    // Indexes are built only after every line is in place, because they store positions.
    for (Section& s : sections_) indexKeys(s);
    indexSections();
    return true;
}

// A first pass sums the sizes so the output is allocated once. Every line, the last included, gets
// a line end.
std::string TIniFile::Text() const {
    const std::string_view lineEnd = crlf_ ? "\r\n" : "\n";
    std::size_t size = 0;
    for (const Section& s : sections_) {
        if (s.hasHeader) size += s.header.size() + lineEnd.size();
        for (const Line& l : s.lines) size += l.text.size() + lineEnd.size();
    }
    std::string out;
    out.reserve(size);
    for (const Section& s : sections_) {
        if (s.hasHeader) (out += s.header) += lineEnd;
        for (const Line& l : s.lines) (out += l.text) += lineEnd;
    }
    return out;
}

bool TIniFile::UpdateFile(std::string* error) const {
    auto failWith = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    if (path_.empty()) return failWith(ini_text::kNoFileName);
    // Checked before anything is built: a refused file is never replaced by the empty content fail
    // left behind.
    if (refused_) return failWith(ini_text::kNotOverwritten + path_);
    // Never write what Load would refuse to read back.
    for (const Section& s : sections_)
        for (const Line& l : s.lines)
            if (l.text.size() > kMaxLineBytes) return failWith(ini_text::kLineTooLong + path_);
    const std::string text = Text();
    if (text.size() > kMaxFileBytes) return failWith(ini_text::kTooLarge + path_);
    std::string detail;
    if (!WriteTextFileAtomic(path_, text, &detail)) return failWith(std::move(detail));
    return true;
}

TIniFile::Section* TIniFile::findSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const TIniFile::Section* TIniFile::findSection(std::string_view name) const {
    // The index holds the first section of each name, compared without case. The returned pointer
    // goes stale when sections_ grows.
    const auto it = sectionIndex_.find(trimBlanks(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const TIniFile::Line* TIniFile::findKey(const Section& s, std::string_view key) {
    key = trimBlanks(key);
    // Indexed or scanned, the result is the first line of that name, since indexKeys adds entries
    // in line order and try_emplace keeps the first.
    if (s.keys) {
        const auto it = s.keys->find(key);
        return it == s.keys->end() ? nullptr : &s.lines[it->second];
    }
    for (const Line& l : s.lines)
        if (l.kind == LineKind::Key && SameIniName(l.key(), key)) return &l;
    return nullptr;
}

// The first line of each key name; lines only move when keys are deleted, and a new key goes
// before the blank lines at the end of its section, after every other key.
void TIniFile::indexKeys(Section& s) {
    // Sections of kIndexedLines lines or fewer get no index and are scanned. Positions must be
    // rebuilt whenever lines shift, as DeleteKey does.
    s.keys.reset();
    if (s.lines.size() <= kIndexedLines) return;
    s.keys.emplace();
    for (std::size_t i = 0; i < s.lines.size(); ++i)
        if (s.lines[i].kind == LineKind::Key) s.keys->try_emplace(std::string(s.lines[i].key()), static_cast<std::uint32_t>(i));
}

// The first section of each name.
void TIniFile::indexSections() {
    // try_emplace keeps the first section of each name, so later duplicates are never read or
    // written.
    sectionIndex_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].hasHeader) sectionIndex_.try_emplace(sections_[i].name, static_cast<std::uint32_t>(i));
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    // The value comes back trimmed; a key present with an empty value gives "", not def.
    if (const Section* s = findSection(section))
        if (const Line* l = findKey(*s, key)) return std::string(l->value());
    return std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    if (const Section* s = findSection(section))
        if (const Line* l = findKey(*s, key)) {
            int v;
            // "12" gives 12, while "12.5", "" or "abc" give def, although ValueExists is true for
            // such keys.
            if (parseInt(l->value(), v)) return v;
        }
    return def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // "2" reads as true; a value that is not a whole number, such as "yes", reads as def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    if (const Section* s = findSection(section))
        if (const Line* l = findKey(*s, key)) {
            double v;
            if (parseReal(l->value(), v)) return v;
        }
    return def;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
    // Both names are checked before any change, so a throw leaves the content as it was.
    section = checkedSectionName(section);
    key = checkedKeyName(key);
    const std::string v = oneLine(value);

    // sections_ is empty only when nothing was loaded or the last load failed; this gives
    // sections_.back() a section to work with.
    if (sections_.empty()) sections_.emplace_back();
    Section* s = findSection(section);
    if (!s) {
        // A blank line between the last section and the new one, as the file would be laid
        // out by hand.
        Section& last = sections_.back();
        const bool fileEmpty = sections_.size() == 1 && last.lines.empty();
        // The blank line is added unless the file is empty or the last section already ends in a
        // blank line. A header-only section "[A]" is given one too, so "[B]" follows after a gap.
        if (!fileEmpty && (last.lines.empty() ? last.hasHeader
                                              : !trimBlanks(last.lines.back().text).empty()))
            last.lines.emplace_back();
        Section ns;
        ns.hasHeader = true;
        ns.name = std::string(section);
        ns.header = "[" + ns.name + "]";
        sections_.push_back(std::move(ns));
        s = &sections_.back();
        // findSection found no section of this name, so this entry is the first of its name.
        sectionIndex_.try_emplace(s->name, static_cast<std::uint32_t>(sections_.size() - 1));
    }

    if (Line* l = const_cast<Line*>(findKey(*s, key))) {
        // The stored value is trimmed, so it is compared with the trimmed new value: writing " 5 "
        // over "5" changes nothing.
        if (l->value() == trimBlanks(v)) return;  // untouched lines stay byte for byte
        // Keep the line's own spelling up to the value; only the value changes.
        l->text.resize(l->valueBegin);
        l->text += v;
        // The new value may begin or end with blanks, so its range is found again.
        std::size_t vb = l->valueBegin, ve = l->text.size();
        while (vb < ve && isBlank(l->text[vb])) ++vb;
        while (ve > vb && isBlank(l->text[ve - 1])) --ve;
        l->valueBegin = static_cast<std::uint32_t>(vb);
        l->valueEnd = static_cast<std::uint32_t>(ve);
        return;
    }

    Line nl;
    nl.kind = LineKind::Key;
    nl.text.reserve(key.size() + 1 + v.size());
    nl.text.append(key).append("=").append(v);
    nl.keyEnd = static_cast<std::uint32_t>(key.size());
    std::size_t vb = key.size() + 1, ve = nl.text.size();
    while (vb < ve && isBlank(nl.text[vb])) ++vb;
    while (ve > vb && isBlank(nl.text[ve - 1])) --ve;
    nl.valueBegin = static_cast<std::uint32_t>(vb);
    nl.valueEnd = static_cast<std::uint32_t>(ve);
    // After the section's last non-blank line, so the blank line before the next section stays.
    std::size_t at = s->lines.size();
    while (at > 0 && trimBlanks(s->lines[at - 1].text).empty()) --at;
    // Only blank lines follow the insertion point, so no key line moves and the positions in
    // s->keys stay valid.
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(nl));
    // findKey found no key of this name, so the new entry is its first. A section that has just
    // grown past kIndexedLines is indexed in full.
    if (s->keys)
        s->keys->try_emplace(std::string(key), static_cast<std::uint32_t>(at));
    else if (s->lines.size() > kIndexedLines)
        indexKeys(*s);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
    // The value is a long long, but ReadInteger parses into an int, so a value outside int reads
    // back as the default.
    WriteString(section, key, FormatInt(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteString(section, key, FormatGeneral(value, 15, 0));
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    const Section* s = findSection(section);
    if (!s) return keys;
    // The set holds views into the lines' text, which stay unchanged during the call; the first
    // spelling of each name is the one returned.
    NameSet seen;
    seen.reserve(s->lines.size());
    for (const Line& l : s->lines)
        if (l.kind == LineKind::Key && seen.insert(l.key()).second) keys.emplace_back(l.key());
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    NameSet seen;
    for (const Section& s : sections_)
        if (s.hasHeader && seen.insert(s.name).second) names.push_back(s.name);
    return names;
}

bool TIniFile::SectionExists(std::string_view section) const {
    return findSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    return s && findKey(*s, key);
}

// Every section of the name is removed, unlike reads, which see only the first. The headerless
// part is never removed. Later sections move, so the section index is rebuilt.
void TIniFile::EraseSection(std::string_view section) {
    section = trimBlanks(section);
    const auto erased = std::erase_if(sections_, [&](const Section& s) {
        return s.hasHeader && SameIniName(s.name, section);
    });
    if (erased) indexSections();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    // Only the section that reads would use is touched; a later section of the same name keeps its
    // keys.
    Section* s = findSection(section);
    if (!s) return;
    key = trimBlanks(key);
    const auto erased = std::erase_if(s->lines, [&](const Line& l) {
        return l.kind == LineKind::Key && SameIniName(l.key(), key);
    });
    // Positions shift after the removal, so the key index is rebuilt; it is dropped when the
    // section falls to kIndexedLines lines or fewer.
    if (erased) indexKeys(*s);
}

}  // namespace curvalon
