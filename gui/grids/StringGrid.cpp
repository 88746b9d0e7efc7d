/*
 * Shows a table of plain text cells with hidden headers, rows of a fixed height taken from the
 * font, contiguous selection and no edit triggers. Every cell gets its own item through
 * ensureItem, both when built and after setSize, and each item is styled once, on creation, from
 * its row and column. setCell drops positions outside the grid, and the size hints add up the real
 * row heights and column widths so a layout can show the whole table.
 */
#include "grids/StringGrid.h"

#include <QLineEdit>

#include <QHeaderView>

namespace curvalon {

StringGrid::StringGrid(int rows, int cols, int fixedRows, int fixedCols, QWidget* parent)
    : QTableWidget(rows, cols, parent), fixedRows_(fixedRows), fixedCols_(fixedCols) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  const int rowHeight = fontMetrics().height() + 6;
  verticalHeader()->setMinimumSectionSize(rowHeight);
  verticalHeader()->setDefaultSectionSize(rowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setMinimumSectionSize(24);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) ensureItem(r, c);
  updateGeometry();
}

QTableWidgetItem* StringGrid::ensureItem(int row, int col) {
  QTableWidgetItem* it = item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    // Only a new item is styled; existing items keep the style they were created with.
    styleCell(it, row, col);
    setItem(row, col, it);
  }
  return it;
}

void StringGrid::styleCell(QTableWidgetItem* it, int row, int col) const {
  if (isFixed(row, col)) {
    // Fixed cells are enabled but not selectable, and are painted in the button colours.
    it->setFlags(Qt::ItemIsEnabled);
    it->setBackground(palette().button());
    it->setForeground(palette().buttonText());
  } else {
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void StringGrid::setSize(int rows, int cols) {
  setRowCount(rows);
  setColumnCount(cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) ensureItem(r, c);
  updateGeometry();
}

void StringGrid::setCell(int row, int col, const QString& text) {
  if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount()) return;
  ensureItem(row, col)->setText(text);
}

QString StringGrid::cell(int row, int col) const {
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text() : QString();
}

void StringGrid::setRowTexts(int row, const QStringList& texts) {
  for (int c = 0; c < texts.size(); ++c) setCell(row, c, texts[c]);
}

void StringGrid::setColumnTexts(int col, const QStringList& texts, int firstRow) {
  for (int r = 0; r < texts.size(); ++r) setCell(firstRow + r, col, texts[r]);
}

void StringGrid::fitColumns() {
  const QFontMetrics fm = fontMetrics();
  for (int c = 0; c < columnCount(); ++c) {
    int widest = 0;
    for (int r = 0; r < rowCount(); ++r) widest = std::max(widest, fm.horizontalAdvance(cell(r, c)));
    // Example: a widest text of 50 pixels gives a column 62 pixels wide.
    setColumnWidth(c, widest + 12);
  }
  updateGeometry();
}

int StringGrid::heightForAllRows() const {
  // Example: frame width 1 and three rows of 20 give 2 + 60 + 1 = 63.
  int h = 2 * frameWidth();
  for (int r = 0; r < rowCount(); ++r) h += rowHeight(r);
  // The grid lines take one pixel below the last row as well.
  return h + 1;
}

QSize StringGrid::sizeHint() const {
  int w = 2 * frameWidth() + 1;
  for (int c = 0; c < columnCount(); ++c) w += columnWidth(c);
  return {w, heightForAllRows()};
}

QSize StringGrid::minimumSizeHint() const {
  // At most the first three rows count, so a long grid may shrink to three rows and scroll.
  const int rows = std::min(rowCount(), 3);
  int h = 2 * frameWidth() + 1;
  for (int r = 0; r < rows; ++r) h += rowHeight(r);
  return {120, h};
}

void StringGrid::fitHeightToRows() {
  // The scroll bar is switched off because the fixed height already holds every row.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFixedHeight(heightForAllRows());
}

QLineEdit* StringGrid::cellEditor() const {
  // Outside the editing state there is no open editor; otherwise the first visible line edit under
  // the viewport is taken as it.
  if (state() != EditingState) return nullptr;
  for (QLineEdit* e : viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) return e;
  return nullptr;
}

}  // namespace curvalon
