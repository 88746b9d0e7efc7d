// Workbooks as a data source: which reader a file needs, the sheet list, a sheet into the
// table, and the table saved into a sheet.
#include <algorithm>
#include <cstdio>

#include "data/CsvFile.h"
#include "data/ExcelFile.h"
#include "data/ReadData.h"
#include "data/SeriesTexts.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {

namespace xlsx_detail {
bool ListSheets(const std::string& path, std::vector<std::string>& names, std::string* error);
bool ReadSheet(const std::string& path, int index, TSheetRange& out, std::string* error);
}  // namespace xlsx_detail
namespace xls_detail {
bool ListSheets(const std::string& path, std::vector<std::string>& names, std::string* error);
bool ReadSheet(const std::string& path, int index, TSheetRange& out, std::string* error);
}  // namespace xls_detail

namespace {

namespace st = series_text;

// By the first bytes, not the name: a zip archive is an .xlsx whatever it is called.
bool isZip(const std::string& path) {
    // A file that cannot be opened counts as not a zip and goes to the xls_detail path.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char b[4] = {};
    // Only the first two bytes are compared, but the file must be at least four bytes long.
    const bool zip = std::fread(b, 1, 4, f) == 4 && b[0] == 'P' && b[1] == 'K';
    std::fclose(f);
    return zip;
}

void error(const std::string& text) { prompter().message(MsgKind::Error, text); }

}  // namespace

// The reader is chosen by content, so an .xlsx renamed to .xls still goes through xlsx_detail.
bool ListWorkbookSheets(const std::string& path, std::vector<std::string>& names, std::string* err) {
    return isZip(path) ? xlsx_detail::ListSheets(path, names, err) : xls_detail::ListSheets(path, names, err);
}

bool ReadWorkbookSheet(const std::string& path, int index, TSheetRange& out, std::string* err) {
    return isZip(path) ? xlsx_detail::ReadSheet(path, index, out, err) : xls_detail::ReadSheet(path, index, out, err);
}

// Example: r = 3, R = 10 gives the prefix followed by "3/10".
std::string TExcelSource::StatusRowText(long long r, long long R) {
    return st::kReadingRowsPrefix + std::to_string(r) + "/" + std::to_string(R);
}

bool TExcelSource::LoadTable(TReadData& rd, Progress* progress) {
    std::string err;
    // The list and index are cleared first, so a failed listing leaves an empty list and index 0.
    SheetNames.clear();
    SheetIndex = 0;
    if (!ListWorkbookSheets(rd.InputFile, SheetNames, &err)) {
        error(err);
        return false;
    }
    if (SheetNames.empty()) {
        error(st::kNoSheets);
        return false;
    }
    // A requested sheet that is absent only shows a message; loading goes on with sheet 0.
    if (!rd.SheetName.empty()) {
        const auto it = std::find(SheetNames.begin(), SheetNames.end(), rd.SheetName);
        if (it == SheetNames.end())
            error(st::SheetNotFound(rd.SheetName));
        else
            SheetIndex = static_cast<int>(it - SheetNames.begin());
    }
    // The bar is stepped 0, 20, ..., 100 before the read starts, so it does not follow the read
    // itself; RowProgress reports the rows.
    if (progress) {
        progress->Reset(st::kReadingExcel);
        for (int p = 0; p <= 100; p += 20) progress->BarPosition(p);
        progress->Finish();
    }
    return ReadSheet(rd, SheetIndex);
}

bool TExcelSource::ReadSheet(TReadData& rd, int index) {
    // An index outside the list is refused without a message, and the table stays as it was.
    if (index < 0 || static_cast<std::size_t>(index) >= SheetNames.size()) return false;
    TSheetRange range;
    std::string err;
    // The sheet is read before ResetTable, so a failed read leaves the previous table in place.
    if (!ReadWorkbookSheet(rd.InputFile, index, range, &err)) {
        error(err);
        return false;
    }
    rd.ResetTable();
    SheetIndex = index;
    rd.SheetName = SheetNames[static_cast<std::size_t>(index)];
    // An empty sheet still becomes the selected sheet and succeeds, with the table left as
    // ResetTable made it.
    if (range.rows == 0) return true;
    TDataTable& t = rd.Table;
    // One extra column holds the labels, and Ninit rows sit above the data. Example: a 5 x 3 range
    // with Ninit 1 gives 4 columns and 6 rows, and data row r = 1 lands in grid row 1.
    t.SetColCount(static_cast<int>(range.cols) + 1);
    t.SetRowCount(static_cast<int>(range.rows) + rd.Ninit);
    t.ResetForSource(rd.Ninit, false);
    for (long long r = 1; r <= range.rows; ++r) {
        if (RowProgress) RowProgress(r, range.rows);
        // ResetTable emptied Mask, so it ends with one rpUnset entry per data row.
        rd.Mask.push_back(rpUnset);
        const int row = static_cast<int>(r - 1) + rd.Ninit;
        t.SetCell(0, row, std::to_string(r));
        for (long long c = 1; c <= range.cols; ++c) {
            const std::string& s = range.at(r - 1, c - 1);
            // Empty texts are skipped so rows stay ragged instead of padded.
            if (!s.empty()) t.SetCell(static_cast<int>(c), row, s);
        }
    }
    rd.isDataSource = dsTable;
    rd.NumberOfRow = range.rows;
    return true;
}

bool TExcelSource::SaveTable(const TReadData& rd, const std::string& chosenPath, std::string* savedPath) {
    std::string path = chosenPath;
    // If the user declines, nothing is written. If they accept, "x" is appended, so "book.xls"
    // becomes "book.xlsx".
    if (UpperExtension(path) == ".XLS") {
        if (!prompter().question(st::kXlsReadOnly)) return false;
        path += "x";
    }
    // The sheet is the selected list entry when the index is valid, otherwise rd.SheetName,
    // otherwise kSheetListInitial.
    std::string sheet = static_cast<std::size_t>(SheetIndex) < SheetNames.size() ? SheetNames[static_cast<std::size_t>(SheetIndex)]
                        : !rd.SheetName.empty()                                  ? rd.SheetName
                                                                                 : st::kSheetListInitial;
    std::string err;
    const TDataTable& t = rd.Table;
    // Rows 1 .. RowCount-1 and columns 1 .. ColCount-1 are written, leaving out the header row and
    // the label column, so the first data cell lands at A1.
    if (!WriteXlsxSheet(path, sheet, t, 1, t.RowCount() - 1, 1, t.ColCount() - 1, &err)) {
        // The bad-sheet-name text is shown as it is; every other failure gets the write-failed
        // prefix.
        error(err == st::kBadSheetName ? err : st::kWorkbookWriteFailed + err);
        return false;
    }
    if (savedPath) *savedPath = path;
    return true;
}

void InstallExcelLoader(TReadData& rd, TExcelSource& source) {
    // The loader keeps a reference to source, so source must outlive every call of
    // rd.Loaders[fkXLS].
    rd.Loaders[fkXLS] = [&source](TReadData& r, Progress* p) { return source.LoadTable(r, p); };
}

}  // namespace curvalon
