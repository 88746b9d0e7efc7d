#pragma once
// Analysis of variance of y over factor levels: each explanatory variable is cut into levels at
// break values, and a weighted table of the main effects is formed. The break values live in a
// level grid that can be saved to and read from a level file (.lsv).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/AnalysisInput.h"

namespace curvalon {

// A grid of cell texts, [row][column].
using TStringGrid = std::vector<std::vector<std::string>>;

// The level grid: row 0 the headers ("No.", "X1" … "Xm"), column 0 the row numbers, and below
// each factor's header its break values from row 1 down, ascending, the first empty cell ending
// the list.
struct TLevelGrid {
    TStringGrid cells;
    int rows() const { return static_cast<int>(cells.size()); }
    int cols() const { return cells.empty() ? 0 : static_cast<int>(cells[0].size()); }
};

// Value rows of a new grid, and the most rows a level file may fill.
inline constexpr long long kLevelValueRows = 9;
inline constexpr long long kMaxLevelRows = 1000;

// The grid as the dialog shows it first: m + 1 columns, ten rows, empty value cells.
TLevelGrid NewLevelGrid(int m);

// The result grid as the dialog shows it first: headers and m + 3 rows with empty values.
TStringGrid NewAnovaGrid(int m);

// Level file text: one line per grid row from row 0, the cells of columns 1 … last joined by
// ","; lines end in LF, as the program's other text files.
std::string LevelFileText(const TLevelGrid& grid);
// The chosen file name with its extension replaced by (or extended with) ".lsv".
std::string LevelFileName(const std::string& chosen);
// Writes the level file (atomically); false after showing kLevelFileWriteFailed.
bool SaveLevelFile(const std::string& path, const TLevelGrid& grid);
// Fills the grid from level file text: as many factor columns as the first line has fields,
// one grid row (numbered in column 0) per further line; the header row keeps its present texts.
// A first line of more than kMaxExplanatory fields fills nothing: false with the reason.
bool ReadLevelFileText(std::string_view text, TLevelGrid& grid, std::string* error = nullptr);
// Reads a level file into the grid; false after showing kLevelFileReadFailed (the grid as it
// was).
bool LoadLevelFile(const std::string& path, TLevelGrid& grid);

// The numbers behind the result table, and the table itself.
struct TFactorAnova {
    std::vector<std::vector<double>> breaks;  // per factor
    std::vector<double> SS, MS, F;            // per factor
    std::vector<int> df;                      // per factor: its number of break values
    std::vector<double> P;                    // per factor: Q_F(F; df, dfE), also where "P<0.001"
    std::vector<bool> beyond;                 // per factor: F above the upper 0.001 point
    double W = 0, SST = 0, SSE = 0, MSE = 0;
    long long N = 0, dfE = 0, dfT = 0;
    // Whether the levels of every two factors meet in proportional weights. Otherwise the sums
    // of squares are sequential (each factor after the ones before it), the df of a factor is
    // what it adds to them, and the table ends in a row with kAnovaUnbalancedNote.
    bool balanced = true;
    TStringGrid cells;  // m + 3 rows of 6 texts, headers included (+ the note when unbalanced)
};

// Computes the table for the observations of the last run and the break values of the grid
// (columns 1 … m). Refusals are shown through the prompter and give nothing: a break cell that
// is not a number, a factor without break values, break values out of order, a level without
// observations, an error degree of freedom of zero or below.
std::optional<TFactorAnova> ComputeFactorAnova(const TAnalysisInput& in, const TLevelGrid& grid);

}  // namespace curvalon
