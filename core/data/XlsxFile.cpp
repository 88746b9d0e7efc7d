// .xlsx workbooks: zipped XML parts read with caps on their unpacked size, and the table written
// into one sheet with every other part left byte for byte as it was.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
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

bool loadXml(Zip& zp, const std::string& name, pugi::xml_document& doc, std::string* error, bool optional = false) {
    std::string bytes;
    const PartResult r = readPart(zp, name, bytes);
    if (r == PartResult::Missing && optional) return true;
    if (r != PartResult::Ok) {
        if (error) *error = partMessage(r);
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
// An attribute by local name (relationship ids carry a prefix chosen by the writer).
pugi::xml_attribute attrLocal(const pugi::xml_node& n, std::string_view name) {
    for (auto a : n.attributes()) {
        std::string_view s = a.name();
        const auto p = s.find(':');
        if ((p == std::string_view::npos ? s : s.substr(p + 1)) == name) return a;
    }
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

// ---- Workbook structure ---------------------------------------------------------------------------

struct SheetEntry {
    std::string name, part, rid;
};

struct Book {
    Zip zip;
    std::string workbookPart = "xl/workbook.xml";
    pugi::xml_document workbook, rels;
    std::vector<SheetEntry> sheets;  // worksheets only
    bool date1904 = false;
};

bool openBook(Book& b, const std::string& path, int flags, std::string* error) {
    int err = 0;
    b.zip.z = zip_open(path.c_str(), flags, &err);
    if (!b.zip.z) {
        if (error) *error = err == ZIP_ER_NOENT || err == ZIP_ER_OPEN ? st::kCannotOpen + path : st::kNotWorkbook;
        return false;
    }
    pugi::xml_document root;
    if (!loadXml(b.zip, "_rels/.rels", root, error, true)) return false;
    for (auto r : child(root, "Relationships").children())
        if (std::string_view(r.attribute("Type").value()).ends_with("/officeDocument"))
            b.workbookPart = resolve("", r.attribute("Target").value());
    if (!loadXml(b.zip, b.workbookPart, b.workbook, error) || !loadXml(b.zip, relsOf(b.workbookPart), b.rels, error))
        return false;
    const auto wb = child(b.workbook, "workbook");
    if (!wb) {
        if (error) *error = st::kNotWorkbook;
        return false;
    }
    const auto pr = child(wb, "workbookPr");
    const std::string d1904 = pr.attribute("date1904").value();
    b.date1904 = d1904 == "1" || d1904 == "true";
    std::map<std::string, std::pair<std::string, std::string>> targets;  // id -> type, part
    for (auto r : child(b.rels, "Relationships").children())
        targets[r.attribute("Id").value()] = {r.attribute("Type").value(), resolve(b.workbookPart, r.attribute("Target").value())};
    for (auto s : child(wb, "sheets").children()) {
        if (local(s) != "sheet") continue;
        const std::string rid = attrLocal(s, "id").value();
        const auto t = targets.find(rid);
        if (t == targets.end() || t->second.first != kWorksheetType) continue;  // chart sheets and the like
        b.sheets.push_back({s.attribute("name").value(), t->second.second, rid});
    }
    return true;
}

// Text of a string item: its t elements, phonetic runs left out.
std::string itemText(const pugi::xml_node& si) {
    std::string out;
    for (auto n : si.children()) {
        const auto l = local(n);
        if (l == "t") out += n.text().get();
        else if (l == "r") out += child(n, "t").text().get();
    }
    return out;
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

bool ReadSheet(const std::string& path, int index, TSheetRange& out, std::string* error) {
    Book b;
    if (!openBook(b, path, ZIP_RDONLY, error)) return false;
    if (index < 0 || static_cast<std::size_t>(index) >= b.sheets.size()) {
        if (error) *error = st::kNoSheets;
        return false;
    }
    // Styles: which cell formats show dates.
    std::vector<char> dateStyle;
    {
        pugi::xml_document styles;
        if (!loadXml(b.zip, resolve(b.workbookPart, "styles.xml"), styles, error, true)) return false;
        const auto ss = child(styles, "styleSheet");
        std::set<long long> customDates;
        for (auto f : child(ss, "numFmts").children())
            if (isDateFormatCode(f.attribute("formatCode").value())) customDates.insert(f.attribute("numFmtId").as_llong());
        for (auto xf : child(ss, "cellXfs").children()) {
            if (local(xf) != "xf") continue;
            const long long id = xf.attribute("numFmtId").as_llong();
            dateStyle.push_back(isDateFormatId(id) || customDates.count(id) ? 1 : 0);
        }
    }
    std::vector<std::string> shared;
    {
        pugi::xml_document sst;
        std::string sstPart = resolve(b.workbookPart, "sharedStrings.xml");
        for (auto r : child(b.rels, "Relationships").children())
            if (std::string_view(r.attribute("Type").value()).ends_with("/sharedStrings"))
                sstPart = resolve(b.workbookPart, r.attribute("Target").value());
        if (!loadXml(b.zip, sstPart, sst, error, true)) return false;
        for (auto si : child(sst, "sst").children())
            if (local(si) == "si") shared.push_back(itemText(si));
    }
    pugi::xml_document doc;
    if (!loadXml(b.zip, b.sheets[static_cast<std::size_t>(index)].part, doc, error)) return false;
    const auto data = child(child(doc, "worksheet"), "sheetData");

    struct Placed {
        long long r, c;
        TSheetCell cell;
    };
    std::vector<Placed> cells;
    long long r0 = kMaxRows + 1, r1 = 0, c0 = kMaxCols + 1, c1 = 0;
    long long rowNo = 0;
    for (auto row : data.children()) {
        if (local(row) != "row") continue;
        rowNo = row.attribute("r") ? row.attribute("r").as_llong() : rowNo + 1;
        long long colNo = 0;
        for (auto c : row.children()) {
            if (local(c) != "c") continue;
            long long cc = colNo + 1, rr = rowNo;
            if (auto ref = c.attribute("r"); ref && !parseRef(ref.value(), cc, rr)) {
                if (error) *error = st::kNotWorkbook;
                return false;
            }
            colNo = cc;
            if (rr < 1 || rr > kMaxRows || cc < 1 || cc > kMaxCols) {
                if (error) *error = st::kNotWorkbook;
                return false;
            }
            if (cells.size() >= kMaxTableCells) {
                if (error) *error = data_text::kTableTooLarge;
                return false;
            }
            TSheetCell cell;
            const std::string t = c.attribute("t").value();
            const auto v = child(c, "v");
            if (t == "inlineStr") {
                cell.kind = TCellKind::Text;
                cell.text = itemText(child(c, "is"));
            } else if (t == "s") {
                const long long i = v.text().as_llong(-1);
                cell.kind = TCellKind::Text;
                if (i >= 0 && static_cast<std::size_t>(i) < shared.size()) cell.text = shared[static_cast<std::size_t>(i)];
            } else if (t == "str") {
                cell.kind = TCellKind::Text;
                cell.text = v.text().get();
            } else if (t == "b") {
                cell.kind = v ? TCellKind::Boolean : TCellKind::Empty;
                cell.number = v.text().as_int();
            } else if (t == "e") {
                cell.kind = TCellKind::Error;
            } else if (v) {
                const auto num = ParseCellNumber(v.text().get());
                if (num) {
                    cell.kind = TCellKind::Number;
                    cell.number = *num;
                    const long long s = c.attribute("s").as_llong(0);
                    if (s >= 0 && static_cast<std::size_t>(s) < dateStyle.size() && dateStyle[static_cast<std::size_t>(s)]) {
                        cell.kind = TCellKind::Date;
                        cell.text = DateSerialText(*num, b.date1904);
                    }
                }
            }
            // A cell element counts for the used range even when it only carries a format.
            r0 = std::min(r0, rr);
            r1 = std::max(r1, rr);
            c0 = std::min(c0, cc);
            c1 = std::max(c1, cc);
            if (cell.kind != TCellKind::Empty) cells.push_back({rr, cc, std::move(cell)});
        }
    }
    out = TSheetRange{};
    if (r1 == 0) return true;
    const long long R = r1 - r0 + 1, K = c1 - c0 + 1;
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
    for (const auto& p : cells)
        out.texts[static_cast<std::size_t>((p.r - r0) * K + (p.c - c0))] = CellValueText(p.cell);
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
        auto relsRoot = child(b.rels, "Relationships");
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

        auto wb = child(b.workbook, "workbook");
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
        pend.parts[b.workbookPart] = saveXml(b.workbook);
        pend.parts[relsOf(b.workbookPart)] = saveXml(b.rels);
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
            auto relsRoot = child(b.rels, "Relationships");
            for (auto r : relsRoot.children())
                if (std::string_view(r.attribute("Type").value()).ends_with("/calcChain")) {
                    relsRoot.remove_child(r);
                    break;
                }
            pend.parts[relsOf(b.workbookPart)] = saveXml(b.rels);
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
