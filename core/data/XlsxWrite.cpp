// Writing the table into one sheet of an .xlsx workbook, every other part left byte for byte as
// it was.
#include "data/XlsxParts.h"

#include <unistd.h>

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

using namespace xlsx_detail;

// ---- Writing --------------------------------------------------------------------------------------

namespace {

// format_raw with an empty indent adds no whitespace, so the saved part differs from the loaded
// one only by the edits.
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
    // Keyed by part name, so saving the same part again replaces the earlier bytes instead of
    // adding the part twice.
    std::map<std::string, std::string> parts;
    // Names deleted from the archive before any part is added.
    std::set<std::string> removed;
};

bool putParts(Zip& zp, Pending& p, std::string* error) {
    // A name not present in the archive is skipped, not an error.
    for (const auto& name : p.removed) {
        const zip_int64_t idx = zip_name_locate(zp.z, name.c_str(), 0);
        if (idx >= 0 && zip_delete(zp.z, static_cast<zip_uint64_t>(idx)) != 0) {
            if (error) *error = zip_strerror(zp.z);
            return false;
        }
    }
    for (auto& [name, bytes] : p.parts) {
        zip_source_t* src = zip_source_buffer(zp.z, bytes.data(), bytes.size(), 0);
        // ZIP_FL_OVERWRITE replaces an existing entry of that name; on failure the source was not
        // taken by the archive and is freed here.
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
    // Without a format, to_chars gives the shortest form that round-trips, e.g. 0.1 becomes "0.1";
    // 32 bytes hold any double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Every child (value, formula, inline string) is removed and the type attribute dropped, while the
// style and reference attributes stay; a shared formula carrying ref is the master, and its si is
// collected so cells sharing it can lose their formula later.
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
    // Empty text leaves the cell with no value at all.
    if (text.empty()) return;
    const auto v = ParseCellNumber(text);
    // Text ParseCellNumber rejects, and numbers of magnitude 3e38 or more, are written as inline
    // strings.
    if (v && std::fabs(*v) < 3e38) {
        c.append_child("v").text().set(numberText(*v).c_str());
    } else {
        c.append_attribute("t") = "inlineStr";
        auto t = c.append_child("is").append_child("t");
        // Leading or trailing spaces and newlines are marked to be preserved so readers keep them.
        if (text.front() == ' ' || text.back() == ' ' || text.find('\n') != std::string::npos)
            t.append_attribute("xml:space") = "preserve";
        t.text().set(text.c_str());
    }
}

// Puts the block into the sheet document; the rest of the sheet stays.
bool mergeBlock(pugi::xml_document& doc, const TDataTable& t, int r1, int r2, int c1, int c2, bool& formulaGone,
                std::string* error) {
    // Works in three passes: index existing rows and cells and fill in missing references, write
    // the block with its top-left at A1, then drop dependent shared formulas and recompute the
    // dimension.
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
    // The prefix of sheetData, e.g. "x:", is reused for new row and c elements so they stay in the
    // same namespace as their siblings.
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
        // A row without r follows the previous one, so a first row without r becomes 1.
        rowNo = row.attribute("r") ? row.attribute("r").as_llong() : rowNo + 1;
        if (!row.attribute("r")) row.append_attribute("r") = rowNo;
        rows[rowNo] = row;
        long long colNo = 0;
        for (auto c : row.children()) {
            if (local(c) != "c") continue;
            long long cc = colNo + 1, rr = rowNo;
            // A cell without r takes the column after the previous cell; an unparseable reference
            // fails the whole write.
            if (c.attribute("r") && !parseRef(c.attribute("r").value(), cc, rr)) {
                if (error) *error = st::kNotWorkbook;
                return false;
            }
            // The filled-in reference uses the row's number, not one parsed from a cell.
            if (!c.attribute("r")) c.append_attribute("r") = cellRef(cc, rowNo).c_str();
            colNo = cc;
        }
    }
    std::set<std::string> sharedMasters;
    // Table row r goes to sheet row r-r1+1: with r1 = 3 and r2 = 5, sheet rows 1 to 3 are written.
    for (int r = r1; r <= r2; ++r) {
        const long long rr = r - r1 + 1;
        pugi::xml_node row;
        if (auto it = rows.find(rr); it != rows.end()) {
            row = it->second;
        } else {
            // Inserting before the first higher-numbered row keeps rows in ascending order.
            auto after = rows.upper_bound(rr);
            row = after == rows.end() ? data.append_child((prefix + "row").c_str())
                                      : data.insert_child_before((prefix + "row").c_str(), after->second);
            row.append_attribute("r") = rr;
            rows[rr] = row;
        }
        // spans is dropped because the row's cell range may change.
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
                // No cell is created for empty text.
                if (text.empty()) continue;
                auto after = cols.upper_bound(cc);
                cell = after == cols.end() ? row.append_child((prefix + "c").c_str())
                                           : row.insert_child_before((prefix + "c").c_str(), after->second);
                cell.append_attribute("r") = cellRef(cc, rr).c_str();
                cols[cc] = cell;
            }
            setCellValue(cell, text, sharedMasters, formulaGone);
            // An emptied cell without a style is removed; a styled one stays, empty, to keep its
            // formatting.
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
            // Runs over the whole sheet: any cell sharing an overwritten master's formula loses
            // its formula element but keeps its cached value.
            if (!sharedMasters.empty()) {
                auto f = child(c, "f");
                if (f && std::string_view(f.attribute("t").value()) == "shared" &&
                    sharedMasters.count(f.attribute("si").value())) {
                    c.remove_child(f);
                    formulaGone = true;
                }
            }
            long long cc, rr;
            // Bounds cover every cell, including those outside the written block.
            if (!parseRef(c.attribute("r").value(), cc, rr)) continue;
            if (minR == 0 || rr < minR) minR = rr;
            if (rr > maxR) maxR = rr;
            if (minC == 0 || cc < minC) minC = cc;
            if (cc > maxC) maxC = cc;
        }
    }
    if (auto dim = child(ws, "dimension")) {
        // With no cells the dimension is "A1"; cells spanning A1 to C4 give "A1:C4".
        const std::string ref = minR == 0 ? "A1" : cellRef(minC, minR) + ":" + cellRef(maxC, maxR);
        // Only an existing dimension element is updated; none is created.
        dim.attribute("ref") ? dim.attribute("ref").set_value(ref.c_str()) : dim.append_attribute("ref").set_value(ref.c_str());
    }
    return true;
}

// An empty workbook for a file that does not exist yet: the sheet is added like any other.
bool writeEmptyWorkbook(const std::string& path, std::string* error) {
    // Content types, package and workbook relationships, a workbook with an empty sheet list and a
    // minimal stylesheet; no worksheet, so editWorkbook adds the requested one.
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
    // ZIP_TRUNCATE discards whatever the temporary file held.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        if (error) *error = st::kCannotWrite + path;
        return false;
    }
    for (const auto& [name, text] : kParts) {
        // The texts are static literals, so the buffers outlive zip_close.
        zip_source_t* src = zip_source_buffer(z, text, std::strlen(text), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            if (error) *error = st::kCannotWrite + path;
            return false;
        }
    }
    // zip_close writes the archive; when it fails, zip_discard releases the handle.
    if (zip_close(z) != 0) {
        if (error) *error = zip_strerror(z);
        zip_discard(z);
        return false;
    }
    return true;
}

// The edits of one write, done on the temporary copy.
bool editWorkbook(const std::string& tmp, const std::string& sheetName, const TDataTable& table, int r1, int r2,
                  int c1, int c2, std::string* error) {
    // Flags 0 open the existing copy for modification.
    Book b;
    if (!openBook(b, tmp, 0, error)) return false;
    // The workbook part and its relationships are edited as trees.
    pugi::xml_document workbook, rels;
    // Both trees are loaded up front because adding a sheet and removing the calculation chain
    // each edit the relationships.
    if (!loadXml(b.zip, b.workbookPart, workbook, error) || !loadXml(b.zip, relsOf(b.workbookPart), rels, error))
        return false;
    Pending pend;
    // The sheet by its name; a name that differs only in case is the same sheet to a workbook.
    const SheetEntry* target = nullptr;
    // Exact match first; with duplicates, the last match wins.
    for (const auto& s : b.sheets)
        if (s.name == sheetName) target = &s;
    if (!target) {
        // Fallback compares upper-cased ASCII forms, so "Data" matches "DATA"; the last match
        // wins.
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
        // The workbook part's directory with its trailing slash: "xl/workbook.xml" gives "xl/".
        const std::string dir = b.workbookPart.substr(0, b.workbookPart.rfind('/') + 1);
        // First sheetN.xml not in the archive: with sheet1 and sheet2 present, sheet3 is used.
        for (int n = 1;; ++n) {
            sheetPart = dir + "worksheets/sheet" + std::to_string(n) + ".xml";
            if (zip_name_locate(b.zip.z, sheetPart.c_str(), 0) < 0) break;
        }
        auto relsRoot = child(rels, "Relationships");
        std::set<std::string> ids;
        // The new id is the first rIdN no existing relationship uses.
        for (auto r : relsRoot.children()) ids.insert(r.attribute("Id").value());
        std::string rid;
        for (int n = 1;; ++n)
            if (!ids.count(rid = "rId" + std::to_string(n))) break;
        auto rel = relsRoot.append_child("Relationship");
        rel.append_attribute("Id") = rid.c_str();
        rel.append_attribute("Type") = kWorksheetType;
        // Relative to the workbook's directory, e.g. "worksheets/sheet3.xml"; the content-type
        // override below needs the absolute form.
        rel.append_attribute("Target") = sheetPart.substr(dir.size()).c_str();
        auto ov = child(types, "Types").append_child("Override");
        ov.append_attribute("PartName") = ("/" + sheetPart).c_str();
        ov.append_attribute("ContentType") = kWorksheetContent;

        auto wb = child(workbook, "workbook");
        std::string rPrefix;
        // Reuses whatever prefix the workbook already binds to the relationships namespace; only
        // if none exists is "r" declared.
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
        // pugixml gives 0 for a missing sheetId, so the new one is one past the largest present.
        for (auto s : sheets.children()) maxId = std::max(maxId, s.attribute("sheetId").as_llong());
        std::string_view sn = sheets.name();
        const std::string ns = sn.find(':') == std::string_view::npos ? "" : std::string(sn.substr(0, sn.find(':') + 1));
        auto s = sheets.append_child((ns + "sheet").c_str());
        s.append_attribute("name") = sheetName.c_str();
        s.append_attribute("sheetId") = maxId + 1;
        s.append_attribute((rPrefix + ":id").c_str()) = rid.c_str();
        // Saved now; the relationships may be saved again below if the calculation chain is
        // removed.
        pend.parts[b.workbookPart] = saveXml(workbook);
        pend.parts[relsOf(b.workbookPart)] = saveXml(rels);
        pend.parts["[Content_Types].xml"] = saveXml(types);
        // A fresh sheet with an empty sheetData; mergeBlock fills it like an existing one.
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
        // The chain is removed only when present, along with the first calcChain relationship and
        // its content-type override.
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
            // Reuses pending content types when a new sheet was added, so its override is not
            // lost.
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
    // All parts are queued before zip_close, which reads the buffers pend still owns.
    if (!putParts(b.zip, pend, error)) return false;
    zip_t* z = b.zip.z;
    if (zip_close(z) != 0) {
        if (error) *error = zip_strerror(z);
        return false;
    }
    // Cleared only after a successful close; on failure the handle stays in b.zip.
    b.zip.z = nullptr;
    return true;
}

}  // namespace

bool WriteXlsxSheet(const std::string& path, const std::string& sheet, const TDataTable& table, int r1, int r2,
                    int c1, int c2, std::string* error) {
    // The sheet name is checked before any file is touched.
    if (!IsValidSheetName(sheet)) {
        if (error) *error = st::kBadSheetName;
        return false;
    }
    // Worked on under a fresh name beside the target, which is replaced only when the workbook
    // is complete on the disk; a target the user may not write is refused before anything is
    // done, and a replaced one keeps its mode and owner (the helper every writer uses).
    TFileReplacement out;
    if (!out.Begin(path, error)) return false;
    out.CloseFd();  // libzip opens the workbook by its name
    const std::string& tmp = out.TempPath();
    std::error_code ec;
    const bool exists = fs::exists(out.Target(), ec);
    // An existing target is copied to the temporary name; otherwise an empty workbook is built
    // there.
    bool ok = exists ? fs::copy_file(out.Target(), tmp, fs::copy_options::overwrite_existing, ec)
                     : writeEmptyWorkbook(tmp, error);
    // copy_file reports through ec only, so the message is set here; writeEmptyWorkbook sets its
    // own.
    if (exists && !ok && error) *error = st::kCannotWrite + path;
    // Commit happens only after every edit succeeded; any failure abandons the temporary file and
    // leaves the target as it was.
    ok = ok && editWorkbook(tmp, sheet, table, r1, r2, c1, c2, error) && out.Commit(error);
    if (!ok) out.Abandon();
    return ok;
}


}  // namespace curvalon
