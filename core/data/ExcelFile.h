#pragma once
// Excel workbooks without Excel: the sheet list and a sheet's used range read from the file
// (.xlsx and .xlsm as zipped XML, .xls through the BIFF reader), the table written into a sheet
// of an .xlsx workbook, and the workbook as a source of the read-settings dialog.
//
// Workbooks are not trusted: every part is read with a cap on its unpacked size, and a used
// range larger than a table may hold is refused before anything is sized by it. Reading streams
// the parts through the parser and keeps only what the cells need (a part of millions of
// elements the reader does not use costs time, not memory); the parser's own memory, the sheet
// list and the texts of a sheet's cells have caps, each refused with its reason.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace curvalon {

class TReadData;
class TDataTable;
class Progress;

// Caps on what a workbook may unpack to.
inline constexpr std::uint64_t kMaxXmlPartBytes = std::uint64_t{128} << 20;
inline constexpr std::uint64_t kMaxWorkbookBytes = std::uint64_t{512} << 20;

enum class TCellKind { Empty, Number, Text, Boolean, Error, Date };

// One cell as the workbook holds it; a date keeps its text form in text.
struct TSheetCell {
    TCellKind kind = TCellKind::Empty;
    double number = 0;
    std::string text;
};

// The text a cell shows in the table: its text form; a text that reads as a number and is
// longer than 10 characters becomes the number with 7 significant digits; "NA" for an error.
std::string CellValueText(const TSheetCell& cell);
// The text form of a date serial (days since 1899-12-30 after the 1900 correction):
// "yyyy/mm/dd", "yyyy/mm/dd hh:nn:ss", or "hh:nn:ss" for a time alone.
std::string DateSerialText(double serial, bool date1904 = false);

// A used range: R rows and K columns of cell texts (row-major), already by CellValueText.
struct TSheetRange {
    long long rows = 0, cols = 0;
    std::vector<std::string> texts;
    const std::string& at(long long r, long long c) const { return texts[static_cast<std::size_t>(r * cols + c)]; }
};

// The worksheet names in workbook order. False with the message in *error.
bool ListWorkbookSheets(const std::string& path, std::vector<std::string>& names, std::string* error);
// Worksheet `index` (0-based). An empty sheet gives 0 rows. False with the message in *error.
bool ReadWorkbookSheet(const std::string& path, int index, TSheetRange& out, std::string* error);

// Writes grid rows r1 .. r2 and columns c1 .. c2 of the table into sheet `sheet` of the .xlsx
// workbook `path` from cell A1 on: a text that reads as a number (below 3e38 in magnitude) as a
// number, any other text as text, an empty text as an empty cell. The sheet is added at the end
// when absent; cells outside the written block, other sheets, styles and parts stay as they
// were. A missing workbook is created. Goes through a temporary file renamed over the
// workbook; false with the message in *error and the workbook untouched.
bool WriteXlsxSheet(const std::string& path, const std::string& sheet, const TDataTable& table, int r1, int r2,
                    int c1, int c2, std::string* error);
// A sheet name a workbook accepts: 1 .. 31 characters, none of : \ / ? * [ ], no quote at
// either end.
bool IsValidSheetName(const std::string& name);

// The workbook as the source of the read-settings dialog (its Excel tab).
class TExcelSource {
public:
    std::vector<std::string> SheetNames;  // the sheet list, workbook order
    int SheetIndex = 0;                   // its selected index
    // Row progress of a read: (r, R); StatusRowText gives the main window's text.
    std::function<void(long long r, long long R)> RowProgress;

    // Opening a workbook source: lists the sheets, selects rd.SheetName (the first when empty
    // or, with a message, when absent), reads it; rd.SheetName becomes the sheet read.
    bool LoadTable(TReadData& rd, Progress* progress = nullptr);
    // Reads sheet `index` into the table (choosing another sheet in the list).
    bool ReadSheet(TReadData& rd, int index);
    // "データの保存": the table below the header row and right of the label column into the
    // selected sheet of the chosen workbook. An .xls is refused with a question offering the
    // .xlsx of the same name; *savedPath receives the workbook written.
    bool SaveTable(const TReadData& rd, const std::string& chosenPath, std::string* savedPath = nullptr);

    static std::string StatusRowText(long long r, long long R);
};

// Installs the workbook loader of rd.
void InstallExcelLoader(TReadData& rd, TExcelSource& source);

}  // namespace curvalon
