// The structure of a workbook: its relationships, its sheets, cell references and date formats.
#include "data/XlsxParts.h"

#include <algorithm>
#include <map>

namespace curvalon::xlsx_detail {

namespace {

// The relationships of a part: each reported in file order with its id, type and target.
class RelsScan : public XmlScan {
public:
    // Called for each Relationship-level element under a Relationships root, with an empty string
    // for any missing attribute; it is called unconditionally, so it must be set before the scan
    // starts.
    std::function<void(const char* id, std::string_view type, const char* target)> each;
    // Set from the depth-1 element, so entries under any other root are never reported.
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
    // prSeen and sheetsSeen let only the first workbookPr and the first sheets element count;
    // inSheets holds only between the start and end of that sheets element.
    bool rooted = false, prSeen = false, inSheets = false, sheetsSeen = false, date1904 = false;
    // Pairs of sheet name and relationship id, in file order.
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
            // Failing rather than truncating means a workbook with more than kMaxSheets sheet
            // entries cannot be opened at all.
            if (sheets.size() >= kMaxSheets) return stop(st::kTooManySheets);
            const char* n = attrOf(atts, "name");
            // Matched by local name because the prefix bound to the relationships namespace is the
            // writer's choice.
            const char* id = attrLocalOf(atts, "id");
            sheets.emplace_back(n ? n : "", id ? id : "");
        }
    }
    void end(int d, std::string_view) override {
        // Only the sheets element sets inSheets at depth 2, so closing any depth-2 element ends
        // the sheet list.
        if (d == 2) inSheets = false;
    }
};

}  // namespace

// Reads the package relationships, then the workbook part, then the workbook's relationships, in
// that order, because each depends on what the previous one found; on success b.zip stays open for
// the caller.
bool openBook(Book& b, const std::string& path, int flags, std::string* error) {
    int err = 0;
    b.zip.z = zip_open(path.c_str(), flags, &err);
    if (!b.zip.z) {
        // Missing or unopenable files get the path in the message; any other libzip error, such as
        // a file that is not a zip archive, is reported as not a workbook.
        if (error) *error = err == ZIP_ER_NOENT || err == ZIP_ER_OPEN ? st::kCannotOpen + path : st::kNotWorkbook;
        return false;
    }
    RelsScan root;
    // With several officeDocument relationships the last one wins; with none, workbookPart keeps
    // whatever value Book already held.
    root.each = [&](const char*, std::string_view type, const char* target) {
        if (type.ends_with("/officeDocument")) b.workbookPart = resolve("", target);
    };
    // Optional: a missing _rels/.rels is not an error here.
    if (!scanPart(b.zip, "_rels/.rels", root, error, true)) return false;
    WorkbookScan wb;
    if (!scanPart(b.zip, b.workbookPart, wb, error)) return false;
    // Only the relationships the sheet entries name are kept; the last of an id is the one.
    std::map<std::string, std::pair<bool, std::string>> targets;  // id -> worksheet?, part
    // emplace never replaces, so duplicate ids share one entry; the false default makes a sheet
    // whose id has no relationship be skipped below.
    for (const auto& s : wb.sheets) targets.emplace(s.second, std::pair<bool, std::string>{false, {}});
    // Default location beside the workbook part, replaced by any sharedStrings relationship.
    b.sstPart = resolve(b.workbookPart, "sharedStrings.xml");
    RelsScan rels;
    rels.each = [&](const char* id, std::string_view type, const char* target) {
        if (type.ends_with("/sharedStrings")) b.sstPart = resolve(b.workbookPart, target);
        if (auto t = targets.find(id); t != targets.end())
            t->second = {type == kWorksheetType, resolve(b.workbookPart, target)};
    };
    if (!scanPart(b.zip, relsOf(b.workbookPart), rels, error)) return false;
    // Checked only after the relationship scan, so a wrong root still reads both parts before
    // failing.
    if (!wb.rooted) {
        if (error) *error = st::kNotWorkbook;
        return false;
    }
    b.date1904 = wb.date1904;
    // Names and ids are moved out of wb.sheets, which is not used again; find always succeeds
    // because every id was entered above.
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
    // At most four letters, case-insensitive; for example "AA3" gives 1 then 1*26+1 = 27.
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z')) && i < 4)
        col = col * 26 + ((ref[i++] | 0x20) - 'a' + 1);
    row = 0;
    const std::size_t d = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && i - d < 8) row = row * 10 + (ref[i++] - '0');
    // Requires at least one letter, at least one digit and nothing after them; a fifth letter
    // stops the letter loop and then fails the digit check.
    return d > 0 && i > d && i == ref.size() && col <= kMaxCols && row >= 1 && row <= kMaxRows;
}
std::string colName(long long c) {
    std::string s;
    // Bijective base 26: for 28, (27)%26 gives 'B', then c becomes 1 and gives 'A', so "AB"; zero
    // or negative gives "".
    for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}
std::string cellRef(long long c, long long r) { return colName(c) + std::to_string(r); }

// Strips quoted text, the character after a backslash, underscore or asterisk, and bracketed
// sections, lowercases the rest, then looks for date or time letters; "dd/mm/yyyy" is a date,
// "0.00" and "\"days\" 0" are not.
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
            // Clamped at zero so a stray ']' does not make later text count as bracketed.
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            plain += static_cast<char>(ch | 0x20);
        }
    }
    if (plain.find("general") != std::string::npos) return false;
    return plain.find_first_of("ymdhs") != std::string::npos;
}

// Built-in format ids in these ranges count as dates; any other id yields false here.
bool isDateFormatId(long long id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

}  // namespace curvalon::xlsx_detail
