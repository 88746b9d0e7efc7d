/*
 * Replaces rd's source with an empty table to type into: sizes are clamped and the file and sheet
 * names cleared. Rows are sized before columns, so SetColCount finds row 0 and writes every
 * header. The mask gets one entry per grid row.
 */
#include "data/MakeData.h"

#include <algorithm>

#include "data/ReadData.h"

namespace curvalon {

void MakeNewTable(TReadData& rd, TMakeDataSize size) {
    const int cols = std::clamp(size.ColCount, TMakeDataSize::kMinCols, TMakeDataSize::kMaxCols);
    const int rows = std::clamp(size.RowCount, TMakeDataSize::kMinRows, TMakeDataSize::kMaxRows);
    rd.Settings.FixedCols = 1;
    rd.Settings.FixedRows = 1;
    rd.isOpenFile = false;
    rd.isDataSource = dsTable;
    rd.FLkind = fkCSV;
    rd.Ninit = 1;
    rd.InputFile.clear();
    rd.SheetName.clear();
    rd.Table = TDataTable{};
    rd.Table.SetRowCount(rows + 1);
    rd.Table.SetColCount(cols + 1);
    rd.Table.ResetForSource(1, false);
    rd.Mask.assign(static_cast<std::size_t>(rows) + 1, rpUnset);
    rd.NumberOfRow = rows;
}

}  // namespace curvalon
