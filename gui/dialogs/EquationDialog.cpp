/*
 * Edits a shared TEquationDialogState: showState fills the formula and name fields, the derivative
 * grid and the registry grid from st_, and pullFields copies the fields back before any action
 * reads them. Setting runs the dialog modally and hands back the formula text on OK. Confirming
 * normalises the formula, counts its coefficients to size the derivative grid, appends a new entry
 * when the trailing new-entry row is current, and stores the entry; OK stays enabled only while
 * the formula equals the stored one. The registry grid takes no typing and is edited row by row
 * through a context menu of copy, cut, paste, insert and delete, with id_cut holding a cut row
 * until a paste removes it. filling_ silences change handlers while grids are refilled.
 */
#include "dialogs/EquationDialog.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "formula/EquTexts.h"
#include "formula/FormulaEngine.h"
#include "grids/DataGrid.h"
#include "grids/StringGrid.h"
#include "qt/GuiTexts.h"
#include "qt/HelpWindow.h"
#include "support/Prompter.h"

namespace curvalon {

namespace gt = gui_text;

namespace {
QString T(const char* text) { return QString::fromUtf8(text); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

constexpr int kMinWidth = 743;
constexpr int kMinHeight = 494;

// The formula of a registry cell: the text after "y = ".
std::string FormulaOfCell(const std::string& cell) {
  const std::string prefix = equ_text::kEntryPrefix;
  // rfind with position 0 only tests for a leading prefix; "y = a*x+b" gives "a*x+b", and a cell
  // without the prefix is returned whole.
  return cell.rfind(prefix, 0) == 0 ? cell.substr(prefix.size()) : cell;
}
}  // namespace

TFrmEquSet::TFrmEquSet(TEquationDialogState& state, QWidget* parent) : QDialog(parent), st_(state) {
  setObjectName(QStringLiteral("FrmEquSet"));
  KeepHelpUsable(this);
  setWindowTitle(T(gt::kEquDialogCaption));
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kMinWidth, kMinHeight);

  EditEqu = new QLineEdit;
  EditEqu->setObjectName(QStringLiteral("EditEqu"));
  EditEqName = new QLineEdit;
  EditEqName->setObjectName(QStringLiteral("EditEqName"));
  BitBtnSetEq = new QPushButton(T(gt::kEquConfirm));
  BitBtnSetEq->setObjectName(QStringLiteral("BitBtnSetEq"));
  // Only the confirm button is a default, and the others are not auto-defaults, so Enter in the
  // fields confirms the formula instead of closing the dialog.
  BitBtnSetEq->setDefault(true);
  BitBtn1 = new QPushButton(T(gt::kEquOk));
  BitBtn1->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtn1->setAutoDefault(false);
  BitBtn2 = new QPushButton(T(gt::kEquCancel));
  BitBtn2->setObjectName(QStringLiteral("BitBtnCancel"));
  BitBtn2->setAutoDefault(false);
  BitBtn3 = new QPushButton(T(gt::kEquHelp));
  BitBtn3->setObjectName(QStringLiteral("BitBtnHelp"));
  BitBtn3->setAutoDefault(false);
  // Fills the derivative grid with formulas generated from the equation; they stay editable.
  BitBtnGenDeriv = new QPushButton(T(gt::kEquGenerateDerivs));
  BitBtnGenDeriv->setObjectName(QStringLiteral("BitBtnGenDeriv"));
  BitBtnGenDeriv->setAutoDefault(false);
  for (QPushButton* b : {BitBtnSetEq, BitBtn1, BitBtn2, BitBtn3, BitBtnGenDeriv}) b->setMinimumWidth(96);

  StringGrid2 = new StringGrid(1, 2, 0, 1);
  StringGrid2->setObjectName(QStringLiteral("StringGridDerivatives"));
  StringGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  StringGrid2->horizontalHeader()->show();
  StringGrid2->setHorizontalHeaderLabels({QString(), T(equ_text::kDerivGridHeader)});
  StringGrid2->horizontalHeader()->setStretchLastSection(true);
  // The filter on the derivative grid itself sees its focus and key events.
  StringGrid2->installEventFilter(this);

  StringGrid1 = new StringGrid(2, 3, 1, 1);
  StringGrid1->setObjectName(QStringLiteral("StringGridRegistry"));
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // 25 pixels, or what "No." needs in this font.
  StringGrid1->setColumnWidth(0, std::max(25, StringGrid1->fontMetrics().horizontalAdvance(QStringLiteral("No.")) + 12));
  StringGrid1->setColumnWidth(1, 307);
  StringGrid1->setColumnWidth(2, 131);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  // Mouse events arrive at the viewport, not at the table, so the double-click filter sits there.
  StringGrid1->viewport()->installEventFilter(this);

  PopupMenu1 = new QMenu(this);
  actCopy_ = PopupMenu1->addAction(T(gt::kEquPopupCopy), this, &TFrmEquSet::copyRow);
  actCut_ = PopupMenu1->addAction(T(gt::kEquPopupCut), this, &TFrmEquSet::cutRow);
  actPaste_ = PopupMenu1->addAction(T(gt::kEquPopupPaste), this, &TFrmEquSet::pasteRow);
  PopupMenu1->addSeparator();
  actInsert_ = PopupMenu1->addAction(T(gt::kEquPopupInsert), this, &TFrmEquSet::insertRow);
  actDelete_ = PopupMenu1->addAction(T(gt::kEquPopupDelete), this, &TFrmEquSet::deleteRow);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // A click on the header row or below the last row selects nothing, and the menu then works on
    // the current row.
    const int row = StringGrid1->rowAt(pos.y());
    if (row >= 1) StringGrid1->selectRow(row);
    updatePopup();
    PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(pos));
  });

  // Formula and name on top with the confirm and OK buttons at their right; derivative grid with
  // cancel and help; the registry below.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 12, 30, 12);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->addWidget(new QLabel(T(gt::kEquFormulaLabel)), 0, 0);
  grid->addWidget(EditEqu, 0, 1);
  grid->addWidget(BitBtnSetEq, 0, 2);
  grid->addWidget(new QLabel(T(gt::kEquNameLabel)), 1, 0, Qt::AlignRight);
  grid->addWidget(EditEqName, 1, 1);
  grid->addWidget(BitBtn1, 1, 2);
  grid->addWidget(StringGrid2, 2, 0, 1, 2);
  auto* side = new QVBoxLayout;
  side->addWidget(BitBtn2);
  side->addWidget(BitBtn3);
  side->addStretch(1);
  side->addWidget(BitBtnGenDeriv);
  grid->addLayout(side, 2, 2);
  auto* label2 = new QLabel(T(gt::kEquRegistryTitle));
  label2->setObjectName(QStringLiteral("Label2"));
  grid->addWidget(label2, 3, 0, 1, 3);
  grid->addWidget(StringGrid1, 4, 0, 1, 3);
  grid->setRowStretch(2, 2);
  grid->setRowStretch(4, 3);
  grid->setColumnStretch(1, 1);

  connect(EditEqu, &QLineEdit::textEdited, this, &TFrmEquSet::formulaEdited);
  connect(EditEqName, &QLineEdit::textEdited, this, [this] { st_.isChanged = true; });
  connect(BitBtnSetEq, &QPushButton::clicked, this, &TFrmEquSet::confirmFormula);
  connect(BitBtn1, &QPushButton::clicked, this, &TFrmEquSet::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &TFrmEquSet::reject);
  connect(BitBtnGenDeriv, &QPushButton::clicked, this, &TFrmEquSet::generateDerivatives);
  connect(BitBtn3, &QPushButton::clicked, this, [this] { emit helpRequested(T(gt::kHelpTopicGeneralEquation)); });
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int prev, int) {
    // Only a change of row loads an entry; moving between columns of the same row is ignored.
    if (!filling_ && row != prev) rowSelected(row);
  });
  connect(StringGrid2, &QTableWidget::itemChanged, this, [this] {
    if (!filling_) st_.isChanged = true;
  });
  // The clipboard menu of the program's small tables on the formulas' cells (made last: the
  // dialog's filter on this grid looks at the other grid too).
  new TGridClipboard(StringGrid2, 0, 1, false, true, [this] { st_.isChanged = true; });
}

bool TFrmEquSet::Setting(std::string& Equ) {
  // A cut or copied row from an earlier showing never carries over.
  id_cut = 0;
  actPaste_->setEnabled(false);
  TempEq.reset();
  st_.Show();
  showState();
  if (exec() != QDialog::Accepted) return false;
  // Equ receives the formula text as pulled from the field by accept.
  Equ = st_.EditEqu;
  return true;
}

void TFrmEquSet::pullFields() {
  st_.EditEqu = S(EditEqu->text());
  st_.EditEqName = S(EditEqName->text());
  pullDerivatives();
}

void TFrmEquSet::pullDerivatives() {
  // While the grid is hidden, st_.derivGrid keeps what it held; otherwise it is resized to the
  // grid's rows and overwritten.
  if (!st_.derivGridVisible) return;
  st_.derivGrid.resize(static_cast<std::size_t>(StringGrid2->rowCount()));
  for (int r = 0; r < StringGrid2->rowCount(); ++r) st_.derivGrid[static_cast<std::size_t>(r)] = S(StringGrid2->cell(r, 1));
}

void TFrmEquSet::showState() {
  filling_ = true;
  EditEqu->setText(Q(st_.EditEqu));
  EditEqName->setText(Q(st_.EditEqName));
  BitBtn1->setEnabled(st_.okEnabled);
  fillRegistryGrid();
  fillDerivativeGrid();
  filling_ = false;
}

void TFrmEquSet::fillRegistryGrid() {
  const bool was = filling_;
  filling_ = true;
  // Row 0 is the header, row r shows entry r-1, and the last row is the new-entry row; with five
  // rows, rows 1 to 3 show entries 0 to 2 and row 4 is the new row.
  const int rows = st_.GridRowCount();
  StringGrid1->setSize(rows, 3);
  StringGrid1->setRowTexts(0, {T(equ_text::kGridNo), T(equ_text::kGridFormula), T(equ_text::kGridName)});
  for (int r = 1; r < rows; ++r) {
    StringGrid1->setCell(r, 0, QString::number(r));
    if (r < rows - 1) {
      const TEquationEntry& e = st_.registry.entries[static_cast<std::size_t>(r - 1)];
      StringGrid1->setCell(r, 1, Q(e.formulaCell));
      StringGrid1->setCell(r, 2, Q(e.name));
    } else {
      StringGrid1->setCell(r, 1, T(equ_text::kNewRow));
      StringGrid1->setCell(r, 2, QString());
    }
  }
  StringGrid1->setCurrentCell(st_.currentRow, 1);
  StringGrid1->selectRow(st_.currentRow);
  StringGrid1->scrollToItem(StringGrid1->item(st_.currentRow, 1));
  // The previous value is restored rather than cleared, because showState calls this with filling_
  // already set.
  filling_ = was;
}

void TFrmEquSet::fillDerivativeGrid() {
  const bool was = filling_;
  filling_ = true;
  const int n = static_cast<int>(st_.derivGrid.size());
  StringGrid2->setSize(std::max(n, 0), 2);
  for (int k = 0; k < n; ++k) {
    StringGrid2->setCell(k, 0, Q(DerivRowLabel(k)));
    QTableWidgetItem* it = StringGrid2->item(k, 1);
    // The formula cells are made editable; column 0 carries only the row label.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    it->setText(Q(st_.derivGrid[static_cast<std::size_t>(k)]));
  }
  StringGrid2->resizeColumnToContents(0);
  StringGrid2->setVisible(st_.derivGridVisible);
  // Generation fills the rows of a confirmed formula's grid.
  BitBtnGenDeriv->setEnabled(st_.derivGridVisible);
  // The clamp keeps a stored current row inside the grid after it shrank.
  if (n > 0) StringGrid2->setCurrentCell(std::clamp(st_.derivCurrentRow, 0, n - 1), 1);
  filling_ = was;
}

void TFrmEquSet::rowSelected(int row) {
  // The header row has no entry.
  if (row < 1) return;
  st_.SelectEquationNumber(row);
  showState();
}

void TFrmEquSet::formulaEdited() {
  st_.isChanged = true;
  // A changed formula has to be confirmed before it can be accepted.
  const TEquationEntry* e = st_.CurrentEntry();
  // The trailing new-entry row has no entry, so OK stays off there until a formula is confirmed.
  const bool same = e && FormulaOfCell(e->formulaCell) == S(EditEqu->text());
  BitBtn1->setEnabled(same);
  st_.okEnabled = same;
}

void TFrmEquSet::appendTrailingRowIfNeeded() {
  if (st_.currentRow != st_.TrailingRow()) return;
  TEquationEntry e;
  e.formulaCell = std::string(equ_text::kEntryPrefix) + st_.EditEqu;
  e.name = st_.EditEqName;
  st_.registry.Append(std::move(e));
}

void TFrmEquSet::confirmFormula() {
  pullFields();
  const std::string t = st_.engine.ReformFunc(st_.EditEqu);
  // An empty result from ReformFunc means the formula could not be used; the dialog state is left
  // unchanged.
  if (t.empty()) {
    QApplication::beep();
    prompter().message(MsgKind::Error, gt::kEquEnterFormula);
    return;
  }
  const int n = FormulaEngine::CountPrm(t);
  if (n == 0) {
    prompter().message(MsgKind::Error, gt::kEquNoCoefficient);
    return;
  }
  if (st_.derivGridVisible) {
    // Resizing keeps the derivative texts already typed for the leading coefficients; a grid shown
    // for the first time starts with empty texts.
    st_.derivGrid.resize(static_cast<std::size_t>(n));
  } else {
    st_.iEq = static_cast<std::int16_t>(st_.currentRow - 1);
    st_.derivGrid.assign(static_cast<std::size_t>(n), std::string());
    st_.derivGridVisible = true;
  }
  st_.EditEqu = t;
  // The entry is appended before iEq is set again, so iEq points at the row that now holds the
  // formula.
  appendTrailingRowIfNeeded();
  st_.iEq = static_cast<std::int16_t>(st_.currentRow - 1);
  st_.okEnabled = true;
  st_.StoreCurrentEntry();
  showState();
}

void TFrmEquSet::generateDerivatives() {
  pullFields();
  std::string failures;
  const bool ok = st_.GeneratePDerivs(failures);
  // The grid is refilled whatever the outcome, so derivatives that could be generated show even
  // when others failed.
  fillDerivativeGrid();
  if (ok) return;
  QApplication::beep();
  // A failure with no text only beeps.
  if (!failures.empty()) prompter().message(MsgKind::Error, failures);
}

void TFrmEquSet::accept() {
  pullFields();
  if (!st_.AcceptOK()) {
    QApplication::beep();
    // A derivative formula that failed is made current.
    fillDerivativeGrid();
    return;
  }
  QDialog::accept();
}

void TFrmEquSet::reject() {
  if (st_.isChanged) {
    // Declining keeps the dialog open; confirming reloads the registry from its file, dropping
    // every row edit made in this session.
    if (!prompter().question(gt::kEquDiscardChanges)) return;
    st_.registry.Load(st_.RegistryPath());
    st_.isChanged = false;
  }
  QDialog::reject();
}

bool TFrmEquSet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    QApplication::beep();
    prompter().message(MsgKind::Warning, gt::kEquGridReadOnly);
    // The double click is consumed, so registry cells never open an editor.
    return true;
  }
  if (watched == StringGrid2) {
    if (event->type() == QEvent::FocusIn && !filling_) {
      // Entering the derivative grid fits it to the formula's coefficients.
      pullFields();
      // Only a formula with coefficients resizes the grid; the texts of rows that remain are kept.
      const int n = FormulaEngine::CountPrm(st_.EditEqu);
      if (n > 0 && static_cast<int>(st_.derivGrid.size()) != n) {
        st_.derivGrid.resize(static_cast<std::size_t>(n));
        fillDerivativeGrid();
      }
    } else if (event->type() == QEvent::KeyPress) {
      // Any key pressed in the grid, even a navigation key, marks the state changed.
      st_.isChanged = true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFrmEquSet::updatePopup() {
  // Copy, cut and delete need an existing entry; the new-entry row has none. Paste is enabled by
  // copy and disabled again by a cut's paste or a delete.
  const bool onEntry = st_.CurrentEntry() != nullptr;
  actCopy_->setEnabled(onEntry);
  actCut_->setEnabled(onEntry);
  actDelete_->setEnabled(onEntry && StringGrid1->selectionBehavior() == QAbstractItemView::SelectRows);
}

void TFrmEquSet::copyRow() {
  if (!st_.CurrentEntry()) return;
  pullDerivatives();
  TEquationEntry e = *st_.CurrentEntry();
  // The derivative texts come from the grid when it is shown, since they may be newer than the
  // stored entry.
  e.dYdC = st_.derivGridVisible ? st_.derivGrid : e.dYdC;
  TempEq = std::move(e);
  actPaste_->setEnabled(true);
  // A copy cancels any pending cut.
  id_cut = 0;
}

void TFrmEquSet::cutRow() {
  copyRow();
  // The cut row stays in place until the paste removes it.
  if (TempEq) id_cut = st_.currentRow;
}

void TFrmEquSet::pasteRow() {
  if (!TempEq) return;
  int row = st_.currentRow;
  if (row == st_.TrailingRow()) {
    st_.registry.Append(*TempEq);
  } else if (const TEquationEntry* cur = st_.CurrentEntry()) {
    (void)cur;
    // Pasting onto an existing entry overwrites it rather than inserting.
    st_.registry.entries[static_cast<std::size_t>(row - 1)] = *TempEq;
  } else {
    return;
  }
  if (id_cut > 0 && id_cut != row) {
    st_.registry.entries.erase(st_.registry.entries.begin() + (id_cut - 1));
    // Erasing an entry above the target moves the target up one. Example: cut row 2, paste onto
    // row 5; entry 4 is overwritten, entry 1 erased, and row 4 becomes current.
    if (id_cut < row) --row;
    id_cut = 0;
    actPaste_->setEnabled(false);
  }
  st_.isChanged = true;
  st_.SelectEquationNumber(row);
  showState();
}

void TFrmEquSet::insertRow() {
  const int row = st_.currentRow;
  // The new-entry row is allowed, which appends a blank entry.
  if (row < 1 || row > st_.TrailingRow()) return;
  // The registry's entry limit stops the insert silently.
  if (st_.registry.entries.size() >= EquationRegistry::kMaxEntries) return;
  TEquationEntry e;
  e.name = equ_text::kUndefinedName;
  st_.registry.entries.insert(st_.registry.entries.begin() + (row - 1), std::move(e));
  // A pending cut at or below the insert point has moved down one row.
  if (id_cut >= row) ++id_cut;
  st_.isChanged = true;
  st_.SelectEquationNumber(row);
  showState();
}

void TFrmEquSet::deleteRow() {
  if (!st_.CurrentEntry()) return;
  const int row = st_.currentRow;
  st_.registry.entries.erase(st_.registry.entries.begin() + (row - 1));
  // A pending cut is cancelled, since row numbers have shifted.
  id_cut = 0;
  actPaste_->setEnabled(false);
  st_.isChanged = true;
  // The same row number stays current, or the new-entry row when the last entry was deleted.
  st_.SelectEquationNumber(std::min(row, st_.TrailingRow()));
  showState();
}

}  // namespace curvalon
