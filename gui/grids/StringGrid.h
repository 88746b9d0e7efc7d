#pragma once
// A grid of text cells in which the first rows and columns are fixed (captions), so that a table
// built as a grid of strings shows cell for cell: row 0 / column 0 are ordinary cells here, drawn
// as captions, not separate header views. This keeps the cell coordinates of the result tables
// the same on screen, in exports and on the clipboard.
#include <QTableWidget>

class QLineEdit;

namespace curvalon {

class StringGrid : public QTableWidget {
  Q_OBJECT
 public:
  StringGrid(int rows, int cols, int fixedRows, int fixedCols, QWidget* parent = nullptr);

  int fixedRows() const { return fixedRows_; }
  int fixedCols() const { return fixedCols_; }

  // Changes the grid's size, keeping the cells that remain and adding empty ones.
  void setSize(int rows, int cols);
  void setCell(int row, int col, const QString& text);
  QString cell(int row, int col) const;
  void setRowTexts(int row, const QStringList& texts);
  void setColumnTexts(int col, const QStringList& texts, int firstRow = 0);

  // Every column as wide as its widest text plus 12 pixels.
  void fitColumns();
  // The editor of the cell being edited, or nullptr.
  QLineEdit* cellEditor() const;
  // Height that shows all rows without a scroll bar.
  int heightForAllRows() const;
  // Fixes the grid's height to show exactly all of its rows.
  void fitHeightToRows();

  // Asks for room for every row and column; layouts may give less, and the grid then scrolls.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  bool isFixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }
  QTableWidgetItem* ensureItem(int row, int col);
  void styleCell(QTableWidgetItem* item, int row, int col) const;

  int fixedRows_;
  int fixedCols_;
};

}  // namespace curvalon
