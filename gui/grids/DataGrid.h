#pragma once
// The data table of the read-settings dialog on screen, and its editing: typing into cells,
// inserting and deleting rows and columns, masking rows, and block copy, cut and paste through
// the clipboard (a pasted block is repeated over a larger selection).
//
// The table lives in core (TReadData::Table with the observation mask); the grid shows it
// through a model. Row 0 of the table (the column names "A0", "A1", ...) is the frozen header
// row and column 0 (the row labels) the frozen label column, painted by the row's state; cells
// of further fixed rows and columns are painted in the fixed colour and cannot be edited.
//
// The editing operations themselves are plain functions on the table, below, so that they can
// be checked without a window.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "data/ReadData.h"

class QMenu;
class QAction;

namespace curvalon {

// ---- Editing operations on the table ---------------------------------------------------------
namespace grid_edit {

// A block of grid cells, corners included.
struct TCellRect {
  int top = 0, left = 0, bottom = 0, right = 0;
  int rows() const { return bottom - top + 1; }
  int cols() const { return right - left + 1; }
};
using TBlock = std::vector<std::vector<std::string>>;

// Clipboard text of a block: each row's cells joined by tabs, every row ended by CR LF.
std::string BlockText(const std::function<std::string(int row, int col)>& cell, TCellRect rect);
// Clipboard text as a block: one trailing CR LF dropped, rows split at CR LF (a lone LF too),
// cells at tabs.
TBlock ParseBlock(std::string text);
// Writes the block with its top-left cell at the selection's top-left cell and repeats it to
// the right and downwards, in steps of its width and height, for every start that lies inside
// the selection. Cells outside rows x cols are skipped; returns the number of cells written.
int PasteRepeated(const TBlock& block, TCellRect selection, int rowCount, int colCount,
                  const std::function<void(int row, int col, const std::string& text)>& set);

// The data row index of a grid row, or -1 above the first data row.
long long MaskIndex(const TReadData& rd, int gridRow);
// The state shown in the label cell of a grid row (rpUnset for rows without a mask entry).
TRowProperty RowState(const TReadData& rd, int gridRow);

// A new empty row below gridRow with a mask entry rpUsed; labels renumbered from there down.
void InsertRowBelow(TReadData& rd, int gridRow);
// Removes gridRow and its mask entry; labels renumbered from there down. False for a row that
// may not be deleted (the header row or a row outside the table).
bool DeleteRow(TReadData& rd, int gridRow);
// An empty column right of col; columns to the right move, headers stay "A" + column.
void InsertColumnRight(TReadData& rd, int col);
// Removes col (never the label column). False when there is none to remove.
bool DeleteColumn(TReadData& rd, int col);
// "マスクの設定": the row's entry becomes rpMasked. "マスクの解除": rpUsed, and the label its
// plain row number. False for a row without a mask entry.
bool SetRowMask(TReadData& rd, int gridRow, bool masked);

}  // namespace grid_edit

// ---- Colours ---------------------------------------------------------------------------------
// Label cell by row state, the fixed colour and the selection colour of the data table.
QColor RowStateColor(TRowProperty state);
QColor FixedCellColor();
QColor SelectedCellColor();

// ---- The model ---------------------------------------------------------------------------------
// Model row r, column c is grid cell (c + 1, r + 1); the header row and the label column are the
// header data.
class TDataGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDataGridModel(TReadData& rd, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The table changed as a whole (a new source, a burst, Cancel, an inserted row).
  void reload();
  // The label column changed (masks).
  void labelsChanged(int firstGridRow, int lastGridRow);

  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool readOnly() const { return readOnly_ || !rd_.isEditable(); }
  bool isFixedCell(int gridRow, int gridCol) const;

  TReadData& readData() const { return rd_; }

 signals:
  // A cell was typed into.
  void cellEdited();

 private:
  TReadData& rd_;
  bool readOnly_ = false;
};

// The frozen header row and label column, painted as the table's fixed cells.
class TGridHeader : public QHeaderView {
  Q_OBJECT
 public:
  using QHeaderView::QHeaderView;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// ---- The grid ----------------------------------------------------------------------------------
class TDataGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TDataGrid(TReadData& rd, QWidget* parent = nullptr);

  TDataGridModel* gridModel() const { return model_; }

  // Table coordinates of the current cell (grid row and column; 0 when there is none).
  int currentGridRow() const;
  int currentGridCol() const;
  void setCurrentGridCell(int gridRow, int gridCol, bool scroll = true);
  // The selected block in grid coordinates (the current cell when nothing is selected).
  grid_edit::TCellRect selectedRect() const;
  void selectGridRect(grid_edit::TCellRect rect);

  // Whole-row selection (opened from a chart point) or cell and block selection.
  void setWholeRowSelection(bool on);
  bool wholeRowSelection() const { return rowSelect_; }

  // Every column as wide as its widest text plus 12 pixels (an empty column keeps room to type).
  void fitColumns();
  // Fixed rows and columns past the header row and label column.
  void applyFixed(int fixedRows, int fixedCols);

  // The context-menu commands (each asks what the menu would ask).
  void insertRow();
  void deleteRow();
  void insertColumn();
  void deleteColumn();
  void setMask();
  void removeMask();
  // Clipboard commands on the selected block.
  void copyBlock();
  void cutBlock();
  void pasteBlock();

  // The context menu as it is set up for the current cell.
  QMenu* contextMenu();

  // Page buttons.
  void nextPage();
  void prevPage();
  bool atTop() const;
  bool atBottom() const;

 signals:
  // The table's data or masks changed through the grid (for the change flags and status).
  void tableEdited();
  void masksEdited();
  void currentCellChanged(int gridRow, int gridCol);
  void pageStateChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void moveAfterEnter();
  void refreshAfterStructureChange(int gridRow, int gridCol);
  bool structureEditable() const;

  TReadData& rd_;
  TDataGridModel* model_;
  bool rowSelect_ = false;
  QMenu* menu_ = nullptr;
  QAction* actInsertRow_ = nullptr;
  QAction* actDeleteRow_ = nullptr;
  QAction* actInsertCol_ = nullptr;
  QAction* actDeleteCol_ = nullptr;
  QAction* actSetMask_ = nullptr;
  QAction* actRemoveMask_ = nullptr;
};

// ---- Clipboard commands of the small tables ------------------------------------------------------
// Adds the menu "コピー", "切り取り", "貼り付け", "削除" to a text grid whose first fixedRows rows
// and fixedCols columns are captions. onEdited runs after a command changed cells. With
// wholeRowDelete, a click on a row title selects whole rows and "削除" on whole selected rows
// removes them and moves the rows below up. With deleteKey, the Delete key empties the selected
// cells.
class TGridClipboard : public QObject {
  Q_OBJECT
 public:
  TGridClipboard(QTableWidget* grid, int fixedRows, int fixedCols, bool wholeRowDelete, bool deleteKey,
                 std::function<void()> onEdited);

  grid_edit::TCellRect selectedRect() const;
  void copy();
  void cut();
  void paste();
  void remove();
  QMenu* menu() const { return menu_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setText(int row, int col, const std::string& text);
  std::string text(int row, int col) const;
  bool wholeRowsSelected() const;

  QTableWidget* grid_;
  int fixedRows_;
  int fixedCols_;
  bool wholeRowDelete_;
  bool deleteKey_;
  std::function<void()> onEdited_;
  QMenu* menu_;
};

}  // namespace curvalon
