#pragma once
// A new, empty data table typed in by the user ("データの作成").
namespace curvalon {

class TReadData;

struct TMakeDataSize {
    static constexpr int kDefaultCols = 2, kMinCols = 2, kMaxCols = 1000;
    static constexpr int kDefaultRows = 10, kMinRows = 3, kMaxRows = 1000;
    int ColCount = kDefaultCols;  // data columns
    int RowCount = kDefaultRows;  // rows below the header: item names and data
};

// Makes the table of a new source: ColCount + 1 columns, RowCount + 1 rows, headers "A0",
// "A1", ..., labels 1, 2, ..., empty cells; one rpUnset mask entry per grid row; a table
// source of the comma-separated kind that did not come from a file. Sizes are clamped to the
// dialog's ranges.
void MakeNewTable(TReadData& rd, TMakeDataSize size);

}  // namespace curvalon
