#pragma once
// The data table: a grid of text cells. Row 0 holds the column names "A0", "A1", ...; column 0
// holds the row labels. Cells are parsed as numbers only when observations are extracted.
//
// Rows are stored ragged: a row keeps only the cells up to its last written one, and every
// cell beyond reads as empty. A table widened by one long line therefore costs memory for that
// line only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curvalon {

class TDataTable {
public:
    int ColCount() const { return cols_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }

    // Empty text for a cell outside the table.
    const std::string& Cell(int c, int r) const;
    // Ignored outside the table.
    void SetCell(int c, int r, std::string text);
    // Cells of columns c and beyond in row r become empty.
    void ClearRowFrom(int r, int c);

    // New columns get their header "A" + c; removed columns drop their cells.
    void SetColCount(int n);
    // New rows are empty (no label).
    void SetRowCount(int n);

    // The table made ready for a new source: every column gets its header, the labels of rows
    // ninit .. end are 1, 2, ..., every other cell below the header row is emptied; with
    // seriesRows, cells (0,1) and (0,2) read "Item" and "Unit".
    void ResetForSource(int ninit, bool seriesRows);

    // Cells held in memory (header row included): what a size limit is measured in.
    std::size_t StoredCells() const { return stored_; }

    // The row number of a label: the part before the first "#" as an integer.
    static std::optional<long long> LabelNumber(std::string_view label);

    // The row's cells 0 .. (last written), for fast sequential reads.
    const std::vector<std::string>& Row(int r) const { return rows_[static_cast<std::size_t>(r)]; }

    bool operator==(const TDataTable& o) const;

private:
    int cols_ = 0;
    std::vector<std::vector<std::string>> rows_;
    std::size_t stored_ = 0;
};

// "A" followed by c.
std::string ColumnHeader(int c);

}  // namespace curvalon
