// Reading one sheet of an .xlsx workbook: its used range, shared strings and date cells.
#include "data/XlsxParts.h"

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

namespace xlsx_detail {

// Opens the workbook read-only and copies the worksheet names in workbook order; names is cleared
// only after the book opens, so on failure it keeps whatever it held before.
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
    // Indexed by a cell's s attribute, one entry per xf of cellXfs, 1 when that xf's number format
    // shows dates; it is empty until finish() runs.
    std::vector<char> dateStyle;

    // Only the first numFmts and the first cellXfs under a styleSheet root are read; a repeated
    // list leaves list at None, so its children are passed over.
    void start(int d, std::string_view name, const XML_Char** atts) override {
        if (d == 1) rooted = name == "styleSheet";
        if (!rooted) return;
        if (d == 2) {
            list = None;
            if (name == "numFmts" && !fmtsSeen) fmtsSeen = true, list = Fmts;
            else if (name == "cellXfs" && !xfsSeen) xfsSeen = true, list = Xfs;
        } else if (d == 3 && list == Fmts) {
            // A custom format whose code shows dates records its numFmtId, with a missing id
            // counted as 0.
            const char* code = attrOf(atts, "formatCode");
            if (isDateFormatCode(code ? code : "")) {
                const char* id = attrOf(atts, "numFmtId");
                customDates.push_back(id ? valueLlong(id) : 0);
            }
        } else if (d == 3 && list == Xfs && name == "xf") {
            // Each xf records its numFmtId in document order, so a position in xfIds matches the
            // style index a cell carries.
            const char* id = attrOf(atts, "numFmtId");
            xfIds.push_back(id ? valueLlong(id) : 0);
        }
    }
    void end(int d, std::string_view) override {
        if (d == 2) list = None;
    }
    // Call once after the scan and before dateStyle is used. Sorting lets binary_search find
    // custom ids: custom date format 164 with xfs of ids 0 and 164 gives {isDateFormatId(0) ? 1 :
    // 0, 1}.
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
    // 1-based sheet row and column, narrowed from long long only after startCell has checked them
    // against kMaxRows and kMaxCols.
    std::uint32_t r, c;
    std::string text;
};

// The cells of a worksheet as they stream past: the used range (a cell element counts even
// when it only carries a format) and the text of every cell that has a value.
class SheetScan : public XmlScan {
public:
    // Holds a reference to the date flags, so the StylesScan that made them must outlive this
    // scan.
    SheetScan(const std::vector<char>& dateStyle, bool date1904) : dateStyle_(dateStyle), date1904_(date1904) {}

    std::vector<Placed> cells;
    std::vector<std::pair<long long, std::size_t>> sharedRefs;  // string index, cell
    // The bounds start past the limits so the first cell's min and max set them; r1 still 0 after
    // the scan means no cell element was met.
    long long r0 = kMaxRows + 1, r1 = 0, c0 = kMaxCols + 1, c1 = 0;
    // Bytes of all kept cell texts, including the shared strings SharedScan fills in later; both
    // scans stop once it passes kMaxSheetTextBytes.
    std::uint64_t textBytes = 0;

    // Depths: 1 worksheet, 2 sheetData, 3 row, 4 c, 5 v or is, deeper the runs and t elements of
    // an inline string.
    void start(int d, std::string_view name, const XML_Char** atts) override {
        if (d == 1) rooted_ = name == "worksheet";
        if (!rooted_) return;
        if (d == 2) {
            // Only the first sheetData is read; a later one never sets inData_.
            inData_ = name == "sheetData" && !dataSeen_;
            dataSeen_ = dataSeen_ || inData_;
        } else if (d == 3 && inData_) {
            inRow_ = name == "row";
            if (!inRow_) return;
            const char* r = attrOf(atts, "r");
            // A row without r follows the previous row number; colNo_ resets so cells without r
            // count from column 1.
            rowNo_ = r ? valueLlong(r) : rowNo_ + 1;
            colNo_ = 0;
        } else if (d == 4 && inRow_) {
            inCell_ = name == "c";
            if (inCell_) startCell(atts);
        } else if (d == 5 && inCell_) {
            part_ = None;
            // Only the first v and the first is of a cell are read; a repeated one leaves part_ at
            // None and its text is dropped.
            if (name == "v" && !vSeen_) {
                vSeen_ = true;
                part_ = V;
            } else if (name == "is" && !isSeen_) {
                isSeen_ = true;
                part_ = Is;
                item_.reset();
            }
        } else if (d > 5 && inCell_ && part_ == Is) {
            // Depths are passed relative to the is element, so its children arrive at depth 1 as
            // ItemText expects.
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
        // A cell without r takes the next column of its row: after C5, such a cell is D5 (column
        // 4, row 5). A malformed r stops the scan.
        if (const char* ref = attrOf(atts, "r"); ref && !parseRef(ref, cc, rr)) return stop(st::kNotWorkbook);
        colNo_ = cc;
        if (rr < 1 || rr > kMaxRows || cc < 1 || cc > kMaxCols) return stop(st::kNotWorkbook);
        // The cap counts cells kept so far, not cell elements; empty cells never enter cells.
        if (cells.size() >= kMaxTableCells) return stop(data_text::kTableTooLarge);
        rr_ = rr;
        cc_ = cc;
        const char* t = attrOf(atts, "t");
        type_ = t ? t : "";
        const char* s = attrOf(atts, "s");
        style_ = s ? valueLlong(s) : 0;
        // Per-cell state is cleared here because the fields are reused by every cell.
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
            // With no v text the index is -1: the cell is still placed, but no string is ever put
            // into it.
            sharedIndex = vSeen_ && hasValueText_ ? valueLlong(value_) : -1;
        } else if (type_ == "str") {
            cell.kind = TCellKind::Text;
            cell.text = value_;
        } else if (type_ == "b") {
            // A b cell without v is empty; any nonzero integer value reads as true.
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
        // The used range grows before the empty check, so a cell that only carries a format still
        // widens it.
        r0 = std::min(r0, rr_);
        r1 = std::max(r1, rr_);
        c0 = std::min(c0, cc_);
        c1 = std::max(c1, cc_);
        if (cell.kind == TCellKind::Empty) return;
        // A shared-string cell is placed with empty text, and its position in cells is recorded
        // for SharedScan to fill.
        if (shared) {
            if (sharedIndex >= 0) sharedRefs.emplace_back(sharedIndex, cells.size());
            cells.push_back({static_cast<std::uint32_t>(rr_), static_cast<std::uint32_t>(cc_), {}});
            return;
        }
        // The cap is tested after the text is counted, so the cell that passes it is not kept.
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
    // Sorting by string index, then cell, lets the strings, which stream in order, meet their
    // cells with one forward cursor, next_.
    SharedScan(SheetScan& sheet) : sheet_(sheet) {
        std::sort(sheet_.sharedRefs.begin(), sheet_.sharedRefs.end());
    }

    void start(int d, std::string_view name, const XML_Char**) override {
        if (d == 1) rooted_ = name == "sst";
        if (!rooted_) return;
        if (d == 2) {
            inItem_ = name == "si";
            item_.reset();
            // The text of an item is gathered only when the next wanted reference points at this
            // index.
            item_.keep = next_ < sheet_.sharedRefs.size() && sheet_.sharedRefs[next_].first == index_;
        } else if (inItem_) {
            item_.start(d - 2, name);
        }
    }
    // Every cell using this string is filled before index_ advances: refs {(2,7),(2,9),(5,1)} fill
    // cells 7 and 9 at item 2 and leave next_ at 2. References past the last item keep empty text.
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

// Styles must be read before the sheet, whose date cells need the flags, and the sheet before the
// shared strings, whose scan needs its references; the styles and shared-strings parts are scanned
// as optional.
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
    // out is reset first, so an empty sheet succeeds with zero rows and columns.
    out = TSheetRange{};
    if (sheet.r1 == 0) return true;
    // Cells B3 and D7 give r0=3, r1=7, c0=2, c1=4, so R=5 rows and K=3 columns.
    const long long R = sheet.r1 - sheet.r0 + 1, K = sheet.c1 - sheet.c0 + 1;
    // Both limits are checked with one column more than the used range holds.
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
    // Row-major, R*K entries: D7 in the example above lands at (7-3)*3 + (4-2) = 14; positions
    // with no cell stay empty strings.
    out.texts.assign(static_cast<std::size_t>(R * K), std::string());
    for (auto& p : sheet.cells)
        out.texts[static_cast<std::size_t>((p.r - sheet.r0) * K + (p.c - sheet.c0))] = std::move(p.text);
    return true;
}

}  // namespace xlsx_detail

}  // namespace curvalon
