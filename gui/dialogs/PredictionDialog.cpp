/*
 * Evaluates the fitted equation at values the user types into a two-column grid, with one row per
 * explanatory variable, read-only output fields and a calculate button. prepare binds the dialog
 * to a TFitState and a significance level. It keeps the texts already typed, calls
 * TPrediction::Show with the model's variable count and rebuilds the grid from the resulting
 * values. calculate commits any open cell edit, copies the grid into the TPrediction state, has it
 * compute, and shows its text fields. TPredictGrid moves Enter down the value column and hands
 * focus to the calculate button after the last row.
 */
#include "dialogs/PredictionDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "grids/StringGrid.h"
#include "qt/HelpWindow.h"
#include "qt/QtParts.h"
#include "regression/FitState.h"
#include "regression/ResidualTexts.h"

namespace curvalon {

namespace pt = prediction_text;
using namespace qt_parts;

// The value grid: Enter moves down a row, and from the last row on to "計算"; in the cell
// editor it first commits the text.
class TPredictGrid : public StringGrid {
 public:
  // next is bound by reference to the dialog's button pointer member, so the grid always sees that
  // member's current value.
  TPredictGrid(QPushButton*& next, QWidget* parent = nullptr) : StringGrid(2, 2, 1, 1, parent), next_(next) {}

  // A cell still being edited counts with its text.
  void commitEditing() {
    // commitData writes the open editor's text into the item, so a value typed but not yet
    // confirmed is read by cell().
    if (QWidget* editor = cellEditor()) commitData(editor);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Outside editing, Return and Enter are handled here by moveOn and not passed to the base
    // class. While a cell is being edited, the key goes to the editor, and its close is handled in
    // closeEditor.
    if (state() != QAbstractItemView::EditingState &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      moveOn();
      return;
    }
    StringGrid::keyPressEvent(event);
  }
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    StringGrid::closeEditor(editor, hint);
    // The item delegate closes the editor with SubmitModelCache when Enter confirms it, so a
    // confirmed edit also advances. Tab and Escape give other hints and do not.
    if (hint == QAbstractItemDelegate::SubmitModelCache) moveOn();
  }

 private:
  void moveOn() {
    const int r = currentRow();
    if (r + 1 < rowCount()) {
      // max(r + 1, 1) keeps the move off the header row: with no current cell (r = -1) it goes to
      // row 1. With three variables rowCount is 4, so from row 3 focus passes to next_.
      setCurrentCell(std::max(r + 1, 1), 1);
    } else if (next_) {
      next_->setFocus();
    }
  }
  QPushButton*& next_;
};

namespace {

QLineEdit* ReadOnlyField(const char* objectName) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(objectName));
  e->setReadOnly(true);
  e->setMinimumWidth(120);
  return e;
}

}  // namespace

TFrmPredict::TFrmPredict(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmPredict"));
  setWindowTitle(T(pt::kCaption));
  KeepHelpUsable(this);
  buttonCalc_ = Button(pt::kCalcButton, QStringLiteral("ButtonCalc"));
  // Calculate is the default button and close is not, so Enter outside the grid runs the
  // calculation.
  buttonCalc_->setDefault(true);
  buttonCalc_->setAutoDefault(true);
  buttonClose_ = Button(pt::kCloseButton, QStringLiteral("ButtonClose"));
  buttonClose_->setAutoDefault(false);
  // buttonCalc_ is already set above, so the grid's Enter target exists from the start.
  grid_ = new TPredictGrid(buttonCalc_);
  grid_->setObjectName(QStringLiteral("StringGridPredict"));
  // With every edit trigger on, typing into a value cell starts editing it at once.
  grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  grid_->setMinimumHeight(120);

  editResult_ = ReadOnlyField("EditResult");
  editSE_ = ReadOnlyField("EditSE");
  editLower_ = ReadOnlyField("EditLower");
  editUpper_ = ReadOnlyField("EditUpper");
  editPredLower_ = ReadOnlyField("EditPredLower");
  editPredUpper_ = ReadOnlyField("EditPredUpper");
  labelConfidence_ = new QLabel;
  labelConfidence_->setObjectName(QStringLiteral("LabelConfidence"));
  labelPrediction_ = new QLabel;
  labelPrediction_->setObjectName(QStringLiteral("LabelPrediction"));

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(T(pt::kResultLabel)), 0, 0);
  fields->addWidget(editResult_, 0, 1);
  fields->addWidget(new QLabel(T(pt::kSELabel)), 1, 0);
  fields->addWidget(editSE_, 1, 1);
  fields->addWidget(labelConfidence_, 2, 0, 1, 4);
  fields->addWidget(new QLabel(T(pt::kLowerLabel)), 3, 0);
  fields->addWidget(editLower_, 3, 1);
  fields->addWidget(new QLabel(T(pt::kUpperLabel)), 3, 2);
  fields->addWidget(editUpper_, 3, 3);
  fields->addWidget(labelPrediction_, 4, 0, 1, 4);
  fields->addWidget(new QLabel(T(pt::kLowerLabel)), 5, 0);
  fields->addWidget(editPredLower_, 5, 1);
  fields->addWidget(new QLabel(T(pt::kUpperLabel)), 5, 2);
  fields->addWidget(editPredUpper_, 5, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(buttonCalc_);
  buttons->addWidget(buttonClose_);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(grid_, 1);
  lay->addLayout(fields);
  lay->addLayout(buttons);

  connect(buttonCalc_, &QPushButton::clicked, this, &TFrmPredict::calculate);
  connect(buttonClose_, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmPredict::prepare(TFitState& s, double levelPercent) {
  fit_ = &s;
  levelPercent_ = levelPercent;
  // The grid keeps what was typed in it, calculated or not.
  for (int k = 1; k < grid_->rowCount() && k <= static_cast<int>(state_.values.size()); ++k)
    state_.values[static_cast<std::size_t>(k - 1)] = grid_->cell(k, 1).toStdString();
  // Show receives the model's variable count, and values.size() afterwards fixes the row count.
  // The standard error and the four bounds are cleared so that intervals from an earlier model or
  // level do not show.
  state_.Show(s.ni);
  state_.se.clear();
  state_.lower.clear();
  state_.upper.clear();
  state_.predLower.clear();
  state_.predUpper.clear();
  const int m = static_cast<int>(state_.values.size());
  // Row 0 is the header, and rows 1 to m hold the label in column 0 and the value in column 1.
  grid_->setSize(m + 1, 2);
  grid_->setCell(0, 0, QString());
  grid_->setCell(0, 1, T(pt::kValueHeader));
  for (int k = 1; k <= m; ++k) {
    grid_->setCell(k, 0, Q(TPrediction::RowLabel(k)));
    grid_->setCell(k, 1, Q(state_.values[static_cast<std::size_t>(k - 1)]));
    QTableWidgetItem* value = grid_->item(k, 1);
    // The value cell's flags are set outright to enabled, selectable and editable, whatever
    // setCell gave it.
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  }
  grid_->fitColumns();
  // Keeps the value column at least 140 pixels wide even when its contents are narrow.
  grid_->setColumnWidth(1, std::max(grid_->columnWidth(1), 140));
  // With m = 0 there is no value row to select.
  if (m > 0) grid_->setCurrentCell(1, 1);
  labelConfidence_->setText(Q(ConfidenceIntervalLabel(levelPercent)));
  labelPrediction_->setText(Q(PredictionIntervalLabel(levelPercent)));
  showState();
  grid_->setFocus();
}

int TFrmPredict::execFor(TFitState& s, double levelPercent) {
  prepare(s, levelPercent);
  return exec();
}

void TFrmPredict::calculate() {
  // Before prepare has bound a fit there is nothing to calculate with.
  if (!fit_) return;
  // Committing first makes the text of an open editor part of what cell() returns below.
  grid_->commitEditing();
  for (int k = 1; k < grid_->rowCount(); ++k)
    state_.values[static_cast<std::size_t>(k - 1)] = grid_->cell(k, 1).toStdString();
  // The level is passed as a fraction: 5 (percent) becomes 0.05.
  state_.Calculate(*fit_, levelPercent_ / 100.0);
  showState();
}

// Copies the state's texts into the fields unchanged; all formatting is done by TPrediction.
void TFrmPredict::showState() {
  editResult_->setText(Q(state_.result));
  editSE_->setText(Q(state_.se));
  editLower_->setText(Q(state_.lower));
  editUpper_->setText(Q(state_.upper));
  editPredLower_->setText(Q(state_.predLower));
  editPredUpper_->setText(Q(state_.predUpper));
}

}  // namespace curvalon
