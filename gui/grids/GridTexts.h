#pragma once
// A result table's texts into a string grid and back.
#include <QString>
#include <algorithm>
#include <string>

#include "files/Exports.h"
#include "grids/StringGrid.h"

namespace curvalon {

// A result table's texts into a grid of the same size.
inline void FillGrid(StringGrid* grid, const TTextGrid& texts, int minCols = 0) {
  int cols = minCols;
  for (const auto& row : texts) cols = std::max(cols, static_cast<int>(row.size()));
  const bool was = grid->blockSignals(true);
  grid->setSize(static_cast<int>(texts.size()), cols);
  for (int r = 0; r < static_cast<int>(texts.size()); ++r)
    for (int c = 0; c < cols; ++c)
      grid->setCell(
          r, c,
          c < static_cast<int>(texts[r].size()) ? QString::fromStdString(texts[r][c]) : QString());
  grid->blockSignals(was);
}

inline TTextGrid GridTexts(const StringGrid* grid) {
  TTextGrid g(static_cast<std::size_t>(grid->rowCount()));
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) g[r].push_back(grid->cell(r, c).toStdString());
  return g;
}

}  // namespace curvalon
