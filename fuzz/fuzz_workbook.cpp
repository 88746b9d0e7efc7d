// Workbooks, .xlsx or .xls by FUZZ_WORKBOOK_EXT: the sheet list and every sheet's used range
// (the reader for .xls needs a file name, so every input goes through a file). An .xlsx that
// reads is also written into: the new sheet reads back as written and the others are as they
// were.
#include "FuzzSupport.h"
#include "data/DataTable.h"
#include "data/ExcelFile.h"

using namespace curvalon;
using namespace curvalon::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string ext = FUZZ_WORKBOOK_EXT;
    const std::string path =
        WriteScratch("in" + ext, std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzPrompter p;
    ScopedPrompter scope(p);

    std::vector<std::string> names;
    std::string error;
    if (!ListWorkbookSheets(path, names, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    std::vector<TSheetRange> ranges(std::min<std::size_t>(names.size(), 4));
    std::vector<bool> read(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        error.clear();
        read[i] = ReadWorkbookSheet(path, static_cast<int>(i), ranges[i], &error);
        if (!read[i]) {
            FUZZ_CHECK(!error.empty());
            continue;
        }
        const TSheetRange& r = ranges[i];
        FUZZ_CHECK(r.rows >= 0 && r.cols >= 0);
        FUZZ_CHECK(r.texts.size() == static_cast<std::size_t>(r.rows * r.cols));
    }
    error.clear();
    TSheetRange none;
    FUZZ_CHECK(!ReadWorkbookSheet(path, static_cast<int>(names.size()), none, &error) && !error.empty());

    // Writing is checked on workbooks that read completely: a workbook whose shared parts are
    // damaged keeps them byte for byte, and its sheets stay as unreadable as they were.
    bool allRead = names.size() <= ranges.size();
    for (bool r : read) allRead = allRead && r;
    if (ext != ".xlsx" || !allRead) return 0;
    TDataTable table;
    table.SetColCount(3);
    table.SetRowCount(3);
    table.SetCell(1, 1, "x");
    table.SetCell(2, 1, "1.5");
    table.SetCell(1, 2, "-2");
    table.SetCell(2, 2, "text");
    const std::string sheet = "Fuzz written";
    error.clear();
    if (!WriteXlsxSheet(path, sheet, table, 1, 2, 1, 2, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    std::vector<std::string> after;
    FUZZ_CHECK(ListWorkbookSheets(path, after, &error));
    std::size_t at = after.size();
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] == sheet) at = i;
    FUZZ_CHECK(at < after.size());
    TSheetRange w;
    FUZZ_CHECK(ReadWorkbookSheet(path, static_cast<int>(at), w, &error));
    FUZZ_CHECK(w.rows >= 2 && w.cols >= 2);
    FUZZ_CHECK(w.at(0, 0) == "x" && w.at(0, 1) == "1.5" && w.at(1, 0) == "-2" && w.at(1, 1) == "text");
    // Sheets other than the one written keep their cells.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (!read[i] || names[i] == sheet) continue;
        FUZZ_CHECK(i < after.size() && after[i] == names[i]);
        TSheetRange again;
        FUZZ_CHECK(ReadWorkbookSheet(path, static_cast<int>(i), again, &error));
        FUZZ_CHECK(again.rows == ranges[i].rows && again.cols == ranges[i].cols);
        FUZZ_CHECK(again.texts == ranges[i].texts);
    }
    return 0;
}
