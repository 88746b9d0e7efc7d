/*
 * Collects break values per factor in an editable level grid and shows the analysis-of-variance
 * table on a second page. execFor copies the observations of an analysis, resets both grids for
 * its m factors and runs the dialog modally, dropping the observations once it returns. Compute
 * commits any open cell editor, reads the level grid as text, hands it with the observations to
 * ComputeFactorAnova and fills the table only when a result comes back. Loading and saving go
 * through replaceable file pickers. Enter in the level grid moves down the columns, through the
 * editor's close hint when a cell was being edited and through the event filter when none was.
 */
#include "dialogs/AnovaDialog.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "analyses/AnalysesTexts.h"
#include "app/SecondaryAnalyses.h"
#include "grids/GridTexts.h"
#include "grids/StringGrid.h"
#include "qt/HelpWindow.h"
#include "qt/QtParts.h"

namespace curvalon {

namespace tx = analyses_text;
using namespace qt_parts;

TFrmAnova::TFrmAnova(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmAnova"));
  KeepHelpUsable(this);
  setWindowTitle(T(tx::kAnovaCaption));

  auto* tools = new QHBoxLayout;
  auto tool = [&](const char* text, const char* name) {
    auto* b = new QToolButton;
    b->setText(T(text));
    b->setToolTip(T(text));
    b->setObjectName(QString::fromLatin1(name));
    tools->addWidget(b);
    return b;
  };
  ButtonLoad = tool(tx::kAnovaLoad, "ToolButtonLoad");
  ButtonSave = tool(tx::kAnovaSave, "ToolButtonSave");
  tools->addSpacing(16);
  ButtonCompute = Button(tx::kAnovaCompute, QStringLiteral("ButtonCompute"));
  tools->addWidget(ButtonCompute);
  tools->addStretch(1);

  PageControl = new QTabWidget;
  PageControl->setObjectName(QStringLiteral("PageControl"));
  TabSheetLevel = new QWidget;
  TabSheetLevel->setObjectName(QStringLiteral("TabSheetLevel"));
  StringGridLevel = new StringGrid(10, 2, 1, 1);
  StringGridLevel->setObjectName(QStringLiteral("StringGridLevel"));
  // AnyKeyPressed lets typing into a selected cell start an edit without a double click.
  StringGridLevel->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  StringGridLevel->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* levelColumn = new QVBoxLayout(TabSheetLevel);
  levelColumn->addWidget(StringGridLevel);
  PageControl->addTab(TabSheetLevel, T(tx::kAnovaLevelPage));

  TabSheetTable = new QWidget;
  TabSheetTable->setObjectName(QStringLiteral("TabSheetTable"));
  StringGridResult = new StringGrid(4, 6, 1, 1);
  StringGridResult->setObjectName(QStringLiteral("StringGridResult"));
  // The result table is output only.
  StringGridResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* tableColumn = new QVBoxLayout(TabSheetTable);
  tableColumn->addWidget(StringGridResult);
  PageControl->addTab(TabSheetTable, T(tx::kAnovaTablePage));

  ButtonClose = Button(tx::kAnovaClose, QStringLiteral("ButtonClose"));
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(ButtonClose);

  StatusBar = new QStatusBar;
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);

  auto* column = new QVBoxLayout(this);
  column->addLayout(tools);
  column->addWidget(PageControl, 1);
  column->addLayout(closeRow);
  column->addWidget(StatusBar);
  resize(620, 420);

  connect(ButtonLoad, &QToolButton::clicked, this, &TFrmAnova::loadLevels);
  connect(ButtonSave, &QToolButton::clicked, this, &TFrmAnova::saveLevels);
  connect(ButtonCompute, &QPushButton::clicked, this, &TFrmAnova::compute);
  // Closing is a reject; the table is not handed back to the caller.
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(PageControl, &QTabWidget::currentChanged, this, &TFrmAnova::pageChanged);
  // Enter that ends an edit commits the cell and moves on; Enter without an edit moves too
  // (the grid's key filter).
  connect(StringGridLevel->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            // The delegate ends an edit with SubmitModelCache when Enter or Return closed the
            // editor; Tab and Escape give other hints and do not move the cursor here.
            if (hint == QAbstractItemDelegate::SubmitModelCache) moveAfterEnter();
          });
  StringGridLevel->installEventFilter(this);
}

TFrmAnova::~TFrmAnova() = default;

QString TFrmAnova::statusText() const { return StatusBar->currentMessage(); }

TLevelGrid TFrmAnova::levels() const {
  TLevelGrid g;
  // Every cell, the header row and column included, is copied as text, in the grid's current size.
  g.cells.assign(static_cast<std::size_t>(StringGridLevel->rowCount()),
                 std::vector<std::string>(static_cast<std::size_t>(StringGridLevel->columnCount())));
  for (int r = 0; r < StringGridLevel->rowCount(); ++r)
    for (int c = 0; c < StringGridLevel->columnCount(); ++c)
      g.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = StringGridLevel->cell(r, c).toStdString();
  return g;
}

void TFrmAnova::setLevels(const TLevelGrid& grid) {
  // Signals stay blocked while the grid is rebuilt; the previous blocking state is put back rather
  // than simply unblocked.
  const bool was = StringGridLevel->blockSignals(true);
  StringGridLevel->setSize(grid.rows(), grid.cols());
  for (int r = 0; r < grid.rows(); ++r)
    for (int c = 0; c < grid.cols(); ++c) {
      StringGridLevel->setCell(r, c, Q(grid.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
      // Only value cells, from row 1 and column 1 on, are made editable here.
      if (r >= 1 && c >= 1)
        StringGridLevel->item(r, c)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    }
  // Column 0 holds the labels and is kept narrow; value columns get 90 pixels.
  for (int c = 0; c < grid.cols(); ++c) StringGridLevel->setColumnWidth(c, c == 0 ? 40 : 90);
  StringGridLevel->blockSignals(was);
}

int TFrmAnova::execFor(const TAnalysis& a) {
  // The observations are copied so that compute can run after the caller's analysis has moved on;
  // m_ is the factor count of that input.
  obs_ = std::make_unique<TAnalysisObservations>(a);
  m_ = obs_->input().m;
  setLevels(NewLevelGrid(m_));
  FillGrid(StringGridResult, NewAnovaGrid(m_));
  StringGridResult->fitColumns();
  for (int c = 1; c < StringGridResult->columnCount(); ++c)
    StringGridResult->setColumnWidth(c, std::max(StringGridResult->columnWidth(c), 80));
  PageControl->setCurrentWidget(TabSheetLevel);
  // setCurrentWidget emits currentChanged only when the page actually changes, so the status hint
  // is set explicitly.
  pageChanged(PageControl->currentIndex());
  // The min keeps the cursor inside a grid that has only one column.
  StringGridLevel->setCurrentCell(1, std::min(1, StringGridLevel->columnCount() - 1));
  StringGridLevel->setFocus();
  const int result = exec();
  // Resetting here makes a later compute call return at once.
  obs_.reset();
  return result;
}

void TFrmAnova::pageChanged(int page) {
  if (page == PageControl->indexOf(TabSheetLevel))
    StatusBar->showMessage(T(tx::kAnovaLevelHint));
  else
    StatusBar->clearMessage();
}

void TFrmAnova::compute() {
  if (!obs_) return;
  commitEdit();
  const auto r = ComputeFactorAnova(obs_->input(), levels());
  // A computation that gives no result leaves the table and the page as they were.
  if (!r) return;
  FillGrid(StringGridResult, r->cells);
  StringGridResult->fitColumns();
  for (int c = 1; c < StringGridResult->columnCount(); ++c)
    StringGridResult->setColumnWidth(c, std::max(StringGridResult->columnWidth(c), 80));
  PageControl->setCurrentWidget(TabSheetTable);
}

void TFrmAnova::loadLevels() {
  QString file;
  if (chooseOpenFile) {
    file = chooseOpenFile();
  } else {
    QFileDialog dialog(this, T(tx::kAnovaLoad));
    dialog.setObjectName(QStringLiteral("OpenLevelDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(DialogFilters(tx::kAnovaFileFilter));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
  }
  if (file.isEmpty()) return;
  // The file is read into a copy of the current grid; a failed read leaves the shown grid
  // unchanged.
  TLevelGrid grid = levels();
  if (!LoadLevelFile(file.toStdString(), grid)) return;
  setLevels(grid);
  PageControl->setCurrentWidget(TabSheetLevel);
}

void TFrmAnova::saveLevels() {
  QString file;
  if (chooseSaveFile) {
    file = chooseSaveFile();
  } else {
    QFileDialog dialog(this, T(tx::kAnovaSave));
    dialog.setObjectName(QStringLiteral("SaveLevelDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(DialogFilters(tx::kAnovaFileFilter));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
  }
  if (file.isEmpty()) return;
  // The open edit is committed only after a file was chosen, so the saved grid includes the text
  // still in the editor.
  commitEdit();
  SaveLevelFile(LevelFileName(file.toStdString()), levels());
}

void TFrmAnova::commitEdit() {
  // A cell still being edited counts with what its editor holds.
  if (QLineEdit* editor = StringGridLevel->cellEditor())
    if (QTableWidgetItem* item = StringGridLevel->currentItem()) item->setText(editor->text());
}

void TFrmAnova::moveAfterEnter() {
  const int rows = StringGridLevel->rowCount(), cols = StringGridLevel->columnCount();
  // Without at least one value row and one value column there is nowhere to move.
  if (rows < 2 || cols < 2) return;
  // A cursor on the header row or column counts as the first value cell. Example with 10 rows and
  // 3 columns: at row 9, column 1 the cursor goes to row 1, column 2; at row 9, column 2 it goes
  // to row 1, column 2 again.
  int r = std::max(StringGridLevel->currentRow(), 1), c = std::max(StringGridLevel->currentColumn(), 1);
  if (r < rows - 1) {
    ++r;
  } else {
    r = 1;
    if (c < cols - 1) ++c;
  }
  StringGridLevel->setCurrentCell(r, c);
}

bool TFrmAnova::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGridLevel && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // With an editor open the key goes to the editor, not the grid; this branch only handles Enter
    // on a cell that is not being edited.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !StringGridLevel->cellEditor()) {
      moveAfterEnter();
      // Returning true consumes the key so the grid does not also start an edit on it.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace curvalon
