/*
 * Shows and edits the read-data table in a Qt table view, and provides copy, cut, paste and delete
 * for the program's small QTableWidget grids. Cells are addressed as Table.Cell(col, row). Row 0
 * holds the column titles and column 0 the row labels, which the view draws as headers, so a model
 * index is one less than its grid index. Rows from Ninit on are data rows with entries in Mask;
 * the grid_edit functions keep Table, Mask, the labels and NumberOfRow in step. Edits set
 * isDataModified or isMaskModified and are announced through tableEdited or masksEdited.
 */
#include "grids/DataGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "qt/DialogTexts.h"
#include "support/Prompter.h"

namespace curvalon {

namespace dt = dialog_text;

// ---- Editing operations -----------------------------------------------------------------------

namespace grid_edit {

// Joins the rectangle's cells with a tab between columns and CRLF after every row, the last
// included. For example, a 2 × 2 block a,b / c,d gives "a\tb\r\nc\td\r\n". A rectangle with bottom
// above top gives empty text.
std::string BlockText(const std::function<std::string(int, int)>& cell, TCellRect rect) {
  std::string out;
  for (int r = rect.top; r <= rect.bottom; ++r) {
    for (int c = rect.left; c <= rect.right; ++c) {
      if (c > rect.left) out += '\t';
      out += cell(r, c);
    }
    out += "\r\n";
  }
  return out;
}

// Splits tab-separated text into rows of cells. One trailing line break is dropped first, so text
// from BlockText gains no empty last row. Lines may end in LF or CRLF, rows may differ in length,
// and empty text still gives one row holding one empty cell.
TBlock ParseBlock(std::string text) {
  TBlock block;
  if (text.ends_with("\r\n"))
    text.resize(text.size() - 2);
  else if (text.ends_with('\n'))
    text.pop_back();
  std::size_t i = 0;
  while (true) {
    std::size_t e = text.find('\n', i);
    std::string line = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::size_t j = 0;
    while (true) {
      const std::size_t t = line.find('\t', j);
      cells.push_back(line.substr(j, t == std::string::npos ? std::string::npos : t - j));
      if (t == std::string::npos) break;
      j = t + 1;
    }
    block.push_back(std::move(cells));
    if (e == std::string::npos) break;
    i = e + 1;
  }
  return block;
}

// Tiles the block over the selection, starting a copy at each multiple of the block's height and
// width from the selection's top-left. A 1 × 1 block fills every selected cell, while a 2 × 2
// block pasted into a 5 × 5 selection writes 3 × 3 copies, the last spilling one row and column
// past it. Short rows are padded with empty text, and cells outside the table are skipped. The
// count returned is of cells handed to set, which may still ignore some of them.
int PasteRepeated(const TBlock& block, TCellRect sel, int rowCount, int colCount,
                  const std::function<void(int, int, const std::string&)>& set) {
  if (block.empty()) return 0;
  const int h = static_cast<int>(block.size());
  int w = 0;
  for (const auto& row : block) w = std::max(w, static_cast<int>(row.size()));
  if (w == 0) return 0;
  int written = 0;
  // Every repetition starts inside the selection and is written whole, as far as the table goes.
  for (int r0 = sel.top; r0 <= sel.bottom; r0 += h) {
    for (int c0 = sel.left; c0 <= sel.right; c0 += w) {
      for (int i = 0; i < h; ++i) {
        const int r = r0 + i;
        if (r < 0 || r >= rowCount) continue;
        const auto& row = block[static_cast<std::size_t>(i)];
        for (int j = 0; j < w; ++j) {
          const int c = c0 + j;
          if (c < 0 || c >= colCount) continue;
          set(r, c, static_cast<std::size_t>(j) < row.size() ? row[static_cast<std::size_t>(j)] : std::string());
          ++written;
        }
      }
    }
  }
  return written;
}

// Maps a grid row to its Mask entry: row Ninit is entry 0, and rows above it give -1. With Ninit
// 1, grid row 5 is entry 4.
long long MaskIndex(const TReadData& rd, int gridRow) { return gridRow >= rd.Ninit ? gridRow - rd.Ninit : -1; }

// Rows above Ninit, or beyond the end of Mask, report rpUnset.
TRowProperty RowState(const TReadData& rd, int gridRow) {
  const long long i = MaskIndex(rd, gridRow);
  if (i < 0 || static_cast<std::size_t>(i) >= rd.Mask.size()) return rpUnset;
  return rd.Mask[static_cast<std::size_t>(i)];
}

namespace {
// Clears dst, then copies src's cells into it. Callers order the moves so each source row is read
// before it is overwritten.
void copyRow(TDataTable& t, int dst, int src) {
  t.ClearRowFrom(dst, 0);
  const int n = static_cast<int>(t.Row(src).size());
  for (int c = 0; c < n; ++c) t.SetCell(c, dst, t.Cell(c, src));
}

// Rewrites column 0 from gridRow down with 1-based data row numbers, row Ninit getting "1",
// replacing any label already there. Rows above Ninit are left alone.
void renumberFrom(TReadData& rd, int gridRow) {
  for (int r = std::max(gridRow, rd.Ninit); r < rd.Table.RowCount(); ++r)
    rd.Table.SetCell(0, r, std::to_string(r - rd.Ninit + 1));
}
}  // namespace

// The empty row goes below gridRow, but never above the first data row nor past the end. With
// Ninit 1 and 10 grid rows, gridRow 0 inserts at 1 and gridRow 9 at 10.
void InsertRowBelow(TReadData& rd, int gridRow) {
  TDataTable& t = rd.Table;
  const int at = std::clamp(gridRow + 1, std::max(rd.Ninit, 1), t.RowCount());
  const int n = t.RowCount();
  t.SetRowCount(n + 1);
  // Rows move down one at a time from the bottom, so no row is overwritten before it has been
  // copied.
  for (int r = n; r > at; --r) copyRow(t, r, r - 1);
  t.ClearRowFrom(at, 0);
  // at is at least Ninit, so the mask index is never negative. It is capped at Mask's end, and the
  // new row starts as used.
  const std::size_t mi = std::min(static_cast<std::size_t>(at - rd.Ninit), rd.Mask.size());
  rd.Mask.insert(rd.Mask.begin() + static_cast<std::ptrdiff_t>(mi), rpUsed);
  renumberFrom(rd, at);
  rd.NumberOfRow = t.RowCount() - rd.Ninit;
}

// Refuses row 0, rows above the first data row, and rows past the end. Rows below move up one, the
// table shrinks by one, the row's Mask entry is erased if it has one, and labels from the deleted
// position on are renumbered.
bool DeleteRow(TReadData& rd, int gridRow) {
  TDataTable& t = rd.Table;
  if (gridRow < std::max(rd.Ninit, 1) || gridRow >= t.RowCount()) return false;
  const int n = t.RowCount();
  for (int r = gridRow; r < n - 1; ++r) copyRow(t, r, r + 1);
  t.SetRowCount(n - 1);
  const long long mi = MaskIndex(rd, gridRow);
  if (mi >= 0 && static_cast<std::size_t>(mi) < rd.Mask.size()) rd.Mask.erase(rd.Mask.begin() + mi);
  renumberFrom(rd, gridRow);
  rd.NumberOfRow = t.RowCount() - rd.Ninit;
  return true;
}

// The new empty column lands right of col, clamped between column 1 and the old count, so the
// label column never moves. col 0 inserts at 1, and col n-1 appends. Only rows from 1 down are
// shifted.
void InsertColumnRight(TReadData& rd, int col) {
  TDataTable& t = rd.Table;
  const int n = t.ColCount();
  const int at = std::clamp(col + 1, 1, n);
  t.SetColCount(n + 1);
  for (int r = 1; r < t.RowCount(); ++r) {
    for (int c = n; c > at; --c) t.SetCell(c, r, t.Cell(c - 1, r));
    t.SetCell(at, r, std::string());
  }
}

// Refuses column 0 and columns past the end. Rows from 1 down shift left over col before the
// column count drops by one.
bool DeleteColumn(TReadData& rd, int col) {
  TDataTable& t = rd.Table;
  const int n = t.ColCount();
  if (col < 1 || col >= n) return false;
  for (int r = 1; r < t.RowCount(); ++r)
    for (int c = col; c < n - 1; ++c) t.SetCell(c, r, t.Cell(c + 1, r));
  t.SetColCount(n - 1);
  return true;
}

// Only data rows that have a Mask entry can change. Clearing a mask rewrites the row's label with
// its 1-based data number; setting one leaves the label as it is.
bool SetRowMask(TReadData& rd, int gridRow, bool masked) {
  const long long i = MaskIndex(rd, gridRow);
  if (i < 0 || static_cast<std::size_t>(i) >= rd.Mask.size() || gridRow >= rd.Table.RowCount()) return false;
  rd.Mask[static_cast<std::size_t>(i)] = masked ? rpMasked : rpUsed;
  if (!masked) rd.Table.SetCell(0, gridRow, std::to_string(i + 1));
  return true;
}

}  // namespace grid_edit

using namespace grid_edit;

// ---- Colours ----------------------------------------------------------------------------------

QColor RowStateColor(TRowProperty state) {
  // rpUnset, and any value the switch does not list, fall through to the fixed-cell grey.
  switch (state) {
    case rpSkip: return QColor(Qt::white);
    case rpMasked: return QColor(Qt::red);
    case rpUsed: return QColor(0, 255, 255);  // aqua
    case rpUnset: break;
  }
  return FixedCellColor();
}

QColor FixedCellColor() { return QColor(0xF0, 0xF0, 0xF0); }
QColor SelectedCellColor() { return QColor(0x87, 0xCE, 0xEB); }  // sky blue

// ---- Model ------------------------------------------------------------------------------------

TDataGridModel::TDataGridModel(TReadData& rd, QObject* parent) : QAbstractTableModel(parent), rd_(rd) {}

// The model leaves out grid row 0 and column 0, which the view draws as headers, so it has one row
// and one column fewer than the table, never below zero.
int TDataGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(rd_.Table.RowCount() - 1, 0);
}

int TDataGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(rd_.Table.ColCount() - 1, 0);
}

// Cells in the first FixedRows rows or FixedCols columns, and any row above Ninit, are painted
// grey and refuse edits.
bool TDataGridModel::isFixedCell(int gridRow, int gridCol) const {
  return gridRow < rd_.Settings.FixedRows || gridCol < rd_.Settings.FixedCols || gridRow < rd_.Ninit;
}

QVariant TDataGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int r = index.row() + 1, c = index.column() + 1;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return QString::fromStdString(rd_.Table.Cell(c, r));
    // Free cells return no brush, so the view's white Base colour shows through.
    case Qt::BackgroundRole:
      if (isFixedCell(r, c)) return QBrush(FixedCellColor());
      return {};
    case Qt::ForegroundRole: return QBrush(Qt::black);
    case Qt::TextAlignmentRole: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
  }
}

// Any accepted edit marks the data modified, even one that leaves the text unchanged. dataChanged
// is emitted only when the text differs, but cellEdited always fires.
bool TDataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || readOnly()) return false;
  const int r = index.row() + 1, c = index.column() + 1;
  if (isFixedCell(r, c)) return false;
  const std::string text = value.toString().toStdString();
  rd_.isDataModified = true;
  if (rd_.Table.Cell(c, r) != text) {
    rd_.Table.SetCell(c, r, text);
    emit dataChanged(index, index);
  }
  emit cellEdited();
  return true;
}

// Column titles come from row 0 and row labels from column 0. A vertical section from Ninit on
// takes its row's mask colour; every other section is grey.
QVariant TDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const int gridIndex = section + 1;
  if (role == Qt::DisplayRole)
    return QString::fromStdString(orientation == Qt::Horizontal ? rd_.Table.Cell(gridIndex, 0)
                                                                : rd_.Table.Cell(0, gridIndex));
  if (role == Qt::BackgroundRole) {
    if (orientation == Qt::Vertical && gridIndex >= rd_.Ninit)
      return QBrush(RowStateColor(RowState(rd_, gridIndex)));
    return QBrush(FixedCellColor());
  }
  return {};
}

Qt::ItemFlags TDataGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Cells become editable only when the model is writable and the cell is not fixed.
  if (!readOnly() && !isFixedCell(index.row() + 1, index.column() + 1)) f |= Qt::ItemIsEditable;
  return f;
}

// An empty reset tells the view that rows, columns and cells may all have changed. It is used
// after structure edits made directly on the table.
void TDataGridModel::reload() {
  beginResetModel();
  endResetModel();
}

void TDataGridModel::labelsChanged(int firstGridRow, int lastGridRow) {
  // Grid rows become header sections one less, clamped at 0 so grid row 0 does not give -1.
  emit headerDataChanged(Qt::Vertical, std::max(firstGridRow - 1, 0), std::max(lastGridRow - 1, 0));
}

// ---- Header -----------------------------------------------------------------------------------

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // Paints the section itself so the model's BackgroundRole brush, a row's mask colour, is used. A
  // grey line on the right and bottom edges forms the cell border.
  if (!rect.isValid()) return;
  painter->save();
  const QVariant bg = model() ? model()->headerData(logicalIndex, orientation(), Qt::BackgroundRole) : QVariant();
  painter->fillRect(rect, bg.canConvert<QBrush>() ? bg.value<QBrush>() : QBrush(FixedCellColor()));
  painter->setPen(QColor(0xA0, 0xA0, 0xA0));
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->setPen(Qt::black);
  const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
  // Text four pixels from the left edge, vertically centred, as in every table of the program.
  painter->drawText(rect.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter->restore();
}

// ---- Grid -------------------------------------------------------------------------------------

TDataGrid::TDataGrid(TReadData& rd, QWidget* parent) : QTableView(parent), rd_(rd), model_(new TDataGridModel(rd, this)) {
  setObjectName(QStringLiteral("StringGrid1"));
  auto* hh = new TGridHeader(Qt::Horizontal, this);
  auto* vh = new TGridHeader(Qt::Vertical, this);
  setHorizontalHeader(hh);
  setVerticalHeader(vh);
  setModel(model_);
  // Rows are fixed at the font height plus 6 pixels, and the column header takes the same height.
  const int rowHeight = fontMetrics().height() + 6;
  vh->setMinimumSectionSize(rowHeight);
  vh->setDefaultSectionSize(rowHeight);
  vh->setSectionResizeMode(QHeaderView::Fixed);
  vh->setFixedWidth(60);
  hh->setMinimumSectionSize(24);
  hh->setFixedHeight(rowHeight);
  hh->setHighlightSections(false);
  vh->setHighlightSections(false);
  hh->setSectionsClickable(false);
  vh->setSectionsClickable(false);
  setCornerButtonEnabled(false);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Any key starts editing, so typing on a selected cell replaces its text.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  QPalette pal = palette();
  pal.setColor(QPalette::Highlight, SelectedCellColor());
  pal.setColor(QPalette::HighlightedText, Qt::black);
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);

  // Edits made through the model reach listeners as tableEdited, the same signal the structure
  // commands emit.
  connect(model_, &TDataGridModel::cellEdited, this, &TDataGrid::tableEdited);
  // pageStateChanged fires on every scroll and every change of the scroll range, so listeners can
  // re-query atTop() and atBottom().
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TDataGrid::pageStateChanged);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TDataGrid::pageStateChanged);

  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("PopupMenuGrid"));
  auto add = [this](const char* text, const char* name, void (TDataGrid::*slot)()) {
    QAction* a = menu_->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  actInsertRow_ = add(dt::kInsertRow, "MenuInsertRow", &TDataGrid::insertRow);
  actDeleteRow_ = add(dt::kDeleteRow, "MenuDeleteRow", &TDataGrid::deleteRow);
  actInsertCol_ = add(dt::kInsertCol, "MenuInsertCol", &TDataGrid::insertColumn);
  actDeleteCol_ = add(dt::kDeleteCol, "MenuDeleteCol", &TDataGrid::deleteColumn);
  menu_->addSeparator();
  actSetMask_ = add(dt::kSetMask, "MenuSetMask", &TDataGrid::setMask);
  actRemoveMask_ = add(dt::kRemoveMask, "MenuRemoveMask", &TDataGrid::removeMask);
}

// Returns 0, the title row, when no cell is current.
int TDataGrid::currentGridRow() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() + 1 : 0;
}

int TDataGrid::currentGridCol() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.column() + 1 : 0;
}

void TDataGrid::setCurrentGridCell(int gridRow, int gridCol, bool scroll) {
  const QModelIndex i = model_->index(gridRow - 1, gridCol - 1);
  if (!i.isValid()) return;
  setCurrentIndex(i);
  if (scroll) scrollTo(i);
}

// Returns the bounding rectangle of all selected ranges in grid coordinates. With no selection it
// is the current cell, or all zeros when none is current, which the copy and paste commands
// reject.
TCellRect TDataGrid::selectedRect() const {
  const QItemSelection sel = selectionModel() ? selectionModel()->selection() : QItemSelection();
  if (sel.isEmpty()) {
    const int r = currentGridRow(), c = currentGridCol();
    return {r, c, r, c};
  }
  TCellRect rect{INT_MAX, INT_MAX, -1, -1};
  for (const QItemSelectionRange& s : sel) {
    rect.top = std::min(rect.top, s.top() + 1);
    rect.left = std::min(rect.left, s.left() + 1);
    rect.bottom = std::max(rect.bottom, s.bottom() + 1);
    rect.right = std::max(rect.right, s.right() + 1);
  }
  return rect;
}

// Does nothing if either corner lies outside the model; otherwise the top-left cell becomes
// current.
void TDataGrid::selectGridRect(TCellRect rect) {
  const QModelIndex tl = model_->index(rect.top - 1, rect.left - 1);
  const QModelIndex br = model_->index(rect.bottom - 1, rect.right - 1);
  if (!tl.isValid() || !br.isValid()) return;
  setCurrentIndex(tl);
  selectionModel()->select(QItemSelection(tl, br), QItemSelectionModel::ClearAndSelect);
}

// In row mode one whole row is selected at a time, and rowSelect_ also disables the column
// commands.
void TDataGrid::setWholeRowSelection(bool on) {
  rowSelect_ = on;
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ContiguousSelection);
  if (on && currentIndex().isValid()) selectRow(currentIndex().row());
}

namespace {
// A new table's empty columns stay wide enough to click into and type.
constexpr int kMinTypingWidth = 40;
}  // namespace

// Each width is the widest non-empty text in a table column plus 12 pixels. Column 0 sets the
// row-label header's width; the others size the view's columns, never narrower than
// kMinTypingWidth. With 3000 × 1000 cells, more than two million, only rows 0..1999 are measured.
void TDataGrid::fitColumns() {
  const QFontMetrics fm = fontMetrics();
  const TDataTable& t = rd_.Table;
  // A very large table is measured over its first rows: enough to size the columns, and the
  // dialog opens without a pause.
  const long long cells = static_cast<long long>(t.RowCount()) * t.ColCount();
  const int rows = cells > 2'000'000 ? std::min(t.RowCount(), 2000) : t.RowCount();
  // The vector has at least one entry, so widest[0] exists even for an empty table.
  std::vector<int> widest(static_cast<std::size_t>(std::max(t.ColCount(), 1)), 0);
  for (int r = 0; r < rows; ++r) {
    const auto& row = t.Row(r);
    for (std::size_t c = 0; c < row.size() && c < widest.size(); ++c)
      if (!row[c].empty()) widest[c] = std::max(widest[c], fm.horizontalAdvance(QString::fromStdString(row[c])));
  }
  verticalHeader()->setFixedWidth(widest[0] + 12);
  for (int c = 1; c < t.ColCount(); ++c)
    setColumnWidth(c - 1, std::max(widest[static_cast<std::size_t>(c)] + 12, kMinTypingWidth));
}

void TDataGrid::applyFixed(int, int) {
  // The fixed cells are painted and protected by the model; only the view needs a repaint.
  viewport()->update();
}

bool TDataGrid::structureEditable() const { return !model_->readOnly(); }

// Resets the model, then puts the current cell back inside the new bounds. After deleting the last
// of 10 data rows, row 10 becomes 9.
void TDataGrid::refreshAfterStructureChange(int gridRow, int gridCol) {
  model_->reload();
  gridRow = std::clamp(gridRow, 1, std::max(model_->rowCount(), 1));
  gridCol = std::clamp(gridCol, 1, std::max(model_->columnCount(), 1));
  setCurrentGridCell(gridRow, gridCol);
}

void TDataGrid::insertRow() {
  if (!structureEditable()) return;
  // With no current cell, or one above the data, the max with Ninit-1 makes the new row the first
  // data row. The cursor then moves onto the inserted row.
  const int r = std::max(currentGridRow(), rd_.Ninit - 1), c = std::max(currentGridCol(), 1);
  InsertRowBelow(rd_, r);
  rd_.isDataModified = true;
  refreshAfterStructureChange(r + 1, c);
  emit tableEdited();
}

void TDataGrid::deleteRow() {
  const int r = currentGridRow(), c = std::max(currentGridCol(), 1);
  if (!structureEditable() || r < std::max(rd_.Ninit, 1)) return;
  // The row is selected before the question, so the user sees which row is meant.
  selectRow(r - 1);
  if (!prompter().question(dt::kConfirmDelete)) return;
  if (!DeleteRow(rd_, r)) return;
  rd_.isDataModified = true;
  refreshAfterStructureChange(r, c);
  emit tableEdited();
}

void TDataGrid::insertColumn() {
  if (!structureEditable() || rowSelect_) return;
  // With no current column, c is 0 and the new column becomes column 1.
  const int r = std::max(currentGridRow(), 1), c = std::max(currentGridCol(), 0);
  InsertColumnRight(rd_, c);
  rd_.isDataModified = true;
  refreshAfterStructureChange(r, c + 1);
  fitColumns();
  emit tableEdited();
}

void TDataGrid::deleteColumn() {
  const int r = std::max(currentGridRow(), 1), c = currentGridCol();
  // A table with ColCount 2, whose only data column is column 1, keeps that column.
  if (!structureEditable() || rowSelect_ || c < 1 || rd_.Table.ColCount() <= 2) return;
  if (!prompter().question(dt::kConfirmDelete)) return;
  if (!DeleteColumn(rd_, c)) return;
  rd_.isDataModified = true;
  refreshAfterStructureChange(r, c);
  fitColumns();
  emit tableEdited();
}

void TDataGrid::setMask() {
  const int r = currentGridRow();
  if (!SetRowMask(rd_, r, true)) return;
  rd_.isMaskModified = true;
  // Masks change only a row's header colour and, when removed, its label, so only the header is
  // refreshed.
  model_->labelsChanged(r, r);
  verticalHeader()->viewport()->update();
  emit masksEdited();
}

void TDataGrid::removeMask() {
  const int r = currentGridRow();
  if (!SetRowMask(rd_, r, false)) return;
  rd_.isMaskModified = true;
  model_->labelsChanged(r, r);
  verticalHeader()->viewport()->update();
  emit masksEdited();
}

void TDataGrid::copyBlock() {
  const TCellRect rect = selectedRect();
  // Fixed cells inside the rectangle are copied too; only a rectangle touching row or column 0 is
  // refused.
  if (rect.top < 1 || rect.left < 1) return;
  const std::string text = BlockText([this](int r, int c) { return rd_.Table.Cell(c, r); }, rect);
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void TDataGrid::cutBlock() {
  // The block is copied even when the grid is read-only. Only the non-fixed cells are then
  // emptied, and nothing is signalled if every cell was fixed.
  copyBlock();
  if (model_->readOnly()) return;
  const TCellRect rect = selectedRect();
  bool changed = false;
  for (int r = rect.top; r <= rect.bottom; ++r)
    for (int c = rect.left; c <= rect.right; ++c)
      if (!model_->isFixedCell(r, c)) {
        rd_.Table.SetCell(c, r, std::string());
        changed = true;
      }
  if (!changed) return;
  rd_.isDataModified = true;
  emit model_->dataChanged(model_->index(rect.top - 1, rect.left - 1), model_->index(rect.bottom - 1, rect.right - 1));
  emit tableEdited();
}

void TDataGrid::pasteBlock() {
  if (model_->readOnly()) return;
  const TCellRect sel = selectedRect();
  if (sel.top < 1 || sel.left < 1) return;
  const TBlock block = ParseBlock(QGuiApplication::clipboard()->text().toStdString());
  const int written = PasteRepeated(block, sel, rd_.Table.RowCount(), rd_.Table.ColCount(),
                                    [this](int r, int c, const std::string& text) {
                                      // Fixed cells are passed over silently but still counted by
                                      // PasteRepeated.
                                      if (!model_->isFixedCell(r, c)) rd_.Table.SetCell(c, r, text);
                                    });
  if (written == 0) return;
  rd_.isDataModified = true;
  // The whole model is announced as changed, because a repeated block can spill past the
  // selection.
  emit model_->dataChanged(model_->index(0, 0), model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
  fitColumns();
  emit tableEdited();
}

QMenu* TDataGrid::contextMenu() {
  // Each command is enabled for the current cell before the menu opens, using the same conditions
  // the commands check for themselves.
  const int r = currentGridRow(), c = currentGridCol();
  const bool editable = structureEditable();
  const TRowProperty state = RowState(rd_, r);
  const bool hasMask = MaskIndex(rd_, r) >= 0 && static_cast<std::size_t>(MaskIndex(rd_, r)) < rd_.Mask.size();
  actInsertRow_->setEnabled(editable);
  actDeleteRow_->setEnabled(editable && r >= std::max(rd_.Ninit, 1));
  actInsertCol_->setEnabled(editable && !rowSelect_);
  actDeleteCol_->setEnabled(editable && !rowSelect_ && c >= 1 && rd_.Table.ColCount() > 2);
  // A masked row offers only the removal, any other row only the setting.
  actSetMask_->setEnabled(hasMask && state != rpMasked);
  actRemoveMask_->setEnabled(hasMask && state == rpMasked);
  return menu_;
}

void TDataGrid::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex i = indexAt(event->pos());
  // A right click on an unselected cell makes it current first; inside a selection, the current
  // cell stays where it was.
  if (i.isValid() && !selectionModel()->isSelected(i)) setCurrentIndex(i);
  contextMenu()->exec(event->globalPos());
}

void TDataGrid::nextPage() {
  QScrollBar* sb = verticalScrollBar();
  // Page moves stop at the ends of the scroll range.
  sb->setValue(std::min(sb->value() + sb->pageStep(), sb->maximum()));
}

void TDataGrid::prevPage() {
  QScrollBar* sb = verticalScrollBar();
  sb->setValue(std::max(sb->value() - sb->pageStep(), sb->minimum()));
}

bool TDataGrid::atTop() const { return verticalScrollBar()->value() <= verticalScrollBar()->minimum(); }
bool TDataGrid::atBottom() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum(); }

// Moves right, wraps to the first editable column of the next row, and wraps from the last row
// back to the first data row. With 4 columns and FixedCols 1, Enter in column 4 of row 6 goes to
// column 1 of row 7. firstCol and firstRow fall back to 1 when the fixed area covers the whole
// model.
void TDataGrid::moveAfterEnter() {
  const int rows = model_->rowCount(), cols = model_->columnCount();
  if (rows == 0 || cols == 0) return;
  int r = currentGridRow(), c = currentGridCol();
  int firstCol = std::max(rd_.Settings.FixedCols, 1);
  int firstRow = std::max({rd_.Settings.FixedRows, rd_.Ninit, 1});
  if (firstCol > cols) firstCol = 1;
  if (firstRow > rows) firstRow = 1;
  if (c < cols) {
    ++c;
  } else {
    c = firstCol;
    r = r < rows ? r + 1 : firstRow;
  }
  setCurrentGridCell(r, c);
}

void TDataGrid::keyPressEvent(QKeyEvent* event) {
  // While a cell editor is open, these keys are left to the editor.
  if (state() != QAbstractItemView::EditingState) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      moveAfterEnter();
      return;
    }
    if (event->matches(QKeySequence::Copy)) {
      copyBlock();
      return;
    }
    if (event->matches(QKeySequence::Cut)) {
      cutBlock();
      return;
    }
    if (event->matches(QKeySequence::Paste)) {
      pasteBlock();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void TDataGrid::mousePressEvent(QMouseEvent* event) {
  // A click into the table leaves the whole-row selection it was opened with.
  if (rowSelect_) setWholeRowSelection(false);
  QTableView::mousePressEvent(event);
}

void TDataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // The base class runs first, so the edited text is committed before the cursor moves.
  QTableView::closeEditor(editor, hint);
  // Enter in the cell editor commits the text and moves on, as Enter outside it does.
  if (hint == QAbstractItemDelegate::SubmitModelCache) moveAfterEnter();
}

void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // The new current cell is reported in grid coordinates, one more than the model index.
  if (current.isValid()) emit currentCellChanged(current.row() + 1, current.column() + 1);
}

// ---- Clipboard commands of the small tables -------------------------------------------------------

TGridClipboard::TGridClipboard(QTableWidget* grid, int fixedRows, int fixedCols, bool wholeRowDelete,
                               bool deleteKey, std::function<void()> onEdited)
    : QObject(grid),
      grid_(grid),
      fixedRows_(fixedRows),
      fixedCols_(fixedCols),
      wholeRowDelete_(wholeRowDelete),
      deleteKey_(deleteKey),
      onEdited_(std::move(onEdited)),
      menu_(new QMenu(grid)) {
  // The helper becomes the grid's child, adds a context menu of four commands and filters the
  // grid's keys. Cells in the first fixedRows rows or fixedCols columns are never written, and
  // onEdited follows each change made through the helper.
  menu_->addAction(QString::fromUtf8(dt::kCopy), this, &TGridClipboard::copy);
  menu_->addAction(QString::fromUtf8(dt::kCut), this, &TGridClipboard::cut);
  menu_->addAction(QString::fromUtf8(dt::kPaste), this, &TGridClipboard::paste);
  menu_->addAction(QString::fromUtf8(dt::kDelete), this, &TGridClipboard::remove);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { menu_->exec(grid_->viewport()->mapToGlobal(p)); });
  grid_->installEventFilter(this);
  if (wholeRowDelete_) {
    // A click on a row title selects whole rows (shift extends the rows).
    connect(grid_, &QTableWidget::cellPressed, this, [this](int row, int col) {
      // Only a press in a title column below the fixed rows counts. With Shift, the span runs from
      // the first selected range to the pressed row. The selection covers the data columns only.
      if (col >= fixedCols_ || row < fixedRows_) return;
      const bool extend = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
      int from = row, to = row;
      if (extend && !grid_->selectedRanges().isEmpty()) {
        const QTableWidgetSelectionRange s = grid_->selectedRanges().first();
        from = std::min(s.topRow(), row);
        to = std::max(s.bottomRow(), row);
      }
      grid_->clearSelection();
      grid_->setRangeSelected(QTableWidgetSelectionRange(from, fixedCols_, to, grid_->columnCount() - 1), true);
    });
  }
}

std::string TGridClipboard::text(int row, int col) const {
  const QTableWidgetItem* it = grid_->item(row, col);
  // A cell without an item reads as empty text.
  return it ? it->text().toStdString() : std::string();
}

void TGridClipboard::setText(int row, int col, const std::string& text) {
  // Fixed cells are ignored, and a cell that has no item gets a new one.
  if (row < fixedRows_ || col < fixedCols_) return;
  QTableWidgetItem* it = grid_->item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    grid_->setItem(row, col, it);
  }
  it->setText(QString::fromStdString(text));
}

// Unlike TDataGrid::selectedRect, this uses the widget's own rows and columns, fixed ones
// included. With nothing current, currentRow and currentColumn give -1, which copy, paste and
// remove test for.
TCellRect TGridClipboard::selectedRect() const {
  const auto ranges = grid_->selectedRanges();
  if (ranges.isEmpty()) {
    const int r = grid_->currentRow(), c = grid_->currentColumn();
    return {r, c, r, c};
  }
  TCellRect rect{INT_MAX, INT_MAX, -1, -1};
  for (const auto& s : ranges) {
    rect.top = std::min(rect.top, s.topRow());
    rect.left = std::min(rect.left, s.leftColumn());
    rect.bottom = std::max(rect.bottom, s.bottomRow());
    rect.right = std::max(rect.right, s.rightColumn());
  }
  return rect;
}

bool TGridClipboard::wholeRowsSelected() const {
  // True only in row-delete mode when every selected range reaches from the first data column, or
  // further left, to the last column.
  if (!wholeRowDelete_) return false;
  const auto ranges = grid_->selectedRanges();
  if (ranges.isEmpty()) return false;
  for (const auto& s : ranges)
    if (s.leftColumn() > fixedCols_ || s.rightColumn() < grid_->columnCount() - 1) return false;
  return true;
}

void TGridClipboard::copy() {
  const TCellRect rect = selectedRect();
  if (rect.top < 0 || rect.left < 0) return;
  QGuiApplication::clipboard()->setText(
      QString::fromStdString(BlockText([this](int r, int c) { return text(r, c); }, rect)));
}

void TGridClipboard::cut() {
  copy();
  const TCellRect rect = selectedRect();
  // onEdited is called after emptying, whether or not any cell changed.
  for (int r = rect.top; r <= rect.bottom; ++r)
    for (int c = rect.left; c <= rect.right; ++c) setText(r, c, std::string());
  if (onEdited_) onEdited_();
}

void TGridClipboard::paste() {
  const TCellRect sel = selectedRect();
  if (sel.top < 0 || sel.left < 0) return;
  const TBlock block = ParseBlock(QGuiApplication::clipboard()->text().toStdString());
  // onEdited runs only when at least one cell was handed to setText.
  if (PasteRepeated(block, sel, grid_->rowCount(), grid_->columnCount(),
                    [this](int r, int c, const std::string& t) { setText(r, c, t); }) > 0 &&
      onEdited_)
    onEdited_();
}

void TGridClipboard::remove() {
  const TCellRect rect = selectedRect();
  if (rect.top < 0 || rect.left < 0) return;
  if (wholeRowsSelected()) {
    // The rows go; those below move up and the last rows are left empty.
    const int n = rect.rows();
    for (int r = rect.top; r < grid_->rowCount(); ++r)
      for (int c = fixedCols_; c < grid_->columnCount(); ++c)
        setText(r, c, r + n < grid_->rowCount() ? text(r + n, c) : std::string());
  } else {
    for (int r = rect.top; r <= rect.bottom; ++r)
      for (int c = rect.left; c <= rect.right; ++c) setText(r, c, std::string());
  }
  if (onEdited_) onEdited_();
}

bool TGridClipboard::eventFilter(QObject* watched, QEvent* event) {
  // Keys reach the grid itself only in block mode; a cell editor takes its own.
  if (watched == grid_ && event->type() == QEvent::KeyPress && QApplication::focusWidget() == grid_) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      copy();
      // Handled keys return true, so the grid's own key handling never sees them.
      return true;
    }
    if (key->matches(QKeySequence::Cut)) {
      cut();
      return true;
    }
    if (key->matches(QKeySequence::Paste)) {
      paste();
      return true;
    }
    if (key->key() == Qt::Key_Delete && deleteKey_) {
      // The Delete key empties the selected cells (it never removes rows).
      const TCellRect rect = selectedRect();
      for (int r = rect.top; r <= rect.bottom; ++r)
        for (int c = rect.left; c <= rect.right; ++c) setText(r, c, std::string());
      if (onEdited_) onEdited_();
      return true;
    }
  }
  // Other events and keys pass on unchanged.
  return QObject::eventFilter(watched, event);
}

}  // namespace curvalon
