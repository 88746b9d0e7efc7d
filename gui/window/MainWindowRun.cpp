// The main window's model and run: the model view and selection, the conditions, the fit and
// the initial line.
#include "window/MainWindow.h"

#include <QAction>
#include <cfenv>
#include <optional>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "app/AppTexts.h"
#include "app/RegressionLine.h"
#include "charts/ChartCommands.h"
#include "charts/Charts.h"
#include "charts/RegressionBands.h"
#include "dialogs/EquationDialog.h"
#include "dialogs/PredictionDialog.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ReadDataDialog.h"
#include "dialogs/SaveDataDialog.h"
#include "files/EquationFormIni.h"
#include "files/Exports.h"
#include "files/IniTexts.h"
#include "formula/EquCurves.h"
#include "formula/EquTexts.h"
#include "grids/StringGrid.h"
#include "qt/GuiTexts.h"
#include "qt/HelpWindow.h"
#include "qt/QtParts.h"
#include "qt/StatusPanels.h"
#include "qt/ToolIcons.h"
#include "regression/Residuals.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/ProgramFolder.h"
#include "support/Prompter.h"

namespace curvalon {

namespace gt = gui_text;

using namespace qt_parts;

namespace {

// The running fit refreshes the window after every accepted step and lets pending events run,
// so that the window repaints and "計算の中止" is noticed.
class WindowFitListener : public TFitListener {
 public:
  // Keeps the window without owning it; runAnalysis builds the listener on its stack, so it lives
  // only for the one Run call.
  explicit WindowFitListener(MainWindow* window) : window_(window) {}
  void StepAccepted(TFitState&) override {
    // The fit watches the floating-point status flags across a step; whatever the window's own
    // drawing raises (charts meet NaN and infinities as a matter of course) must not count.
    FpGuard keepFlags;
    // The redraw runs within the guard's lifetime, before keepFlags goes out of scope.
    window_->showFitStep();
  }
  // The fit's own status goes to panel 2, leaving panel 0 to the "calculating" text that
  // runAnalysis sets.
  void StatusChanged(const std::string& panel2) override { window_->setPanelText(2, QString::fromStdString(panel2)); }

 private:
  MainWindow* window_;
};

}  // namespace

void MainWindow::showModelView() {
  const TModelView& v = analysis_->eq.view;
  // Holds off modelSelected and dimChanged, which return at once while the flag is set, so the
  // widget changes below do not feed back into the model.
  updatingModel_ = true;
  setEqDimEditable(v.dimField == TDimField::dfEditable);
  labelEqDim_->setVisible(v.dimField != TDimField::dfHidden);
  editEqDim_->setVisible(v.dimField != TDimField::dfHidden);
  radioGroupDerivative_->setEnabled(v.derivChoiceEnabled);
  (v.derivMethod == TDerivMethod::dmApproximate ? radioDerivApprox_ : radioDerivFormulas_)->setChecked(true);
  // The increment field is shown only for approximate derivatives.
  labelIncrement_->setVisible(v.derivMethod == TDerivMethod::dmApproximate);
  editIncrement_->setVisible(v.derivMethod == TDerivMethod::dmApproximate);
  checkBoxOptimizeInit_->setVisible(v.initOptimiseShown);
  // A hidden box is also unchecked, and pullConditions reads it only when visible, so a stale
  // choice cannot reach the run.
  if (!v.initOptimiseShown) checkBoxOptimizeInit_->setChecked(false);
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabCondition1_), v.initPagesShown);
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabCondition2_), v.initPagesShown);
  pageControlMain_->setCurrentWidget(v.initPagesShown ? tabCondition1_ : tabResults_);
  // Before data is read the run commands keep whatever state they had.
  if (dataRead_) {
    toolRun_->setEnabled(v.runAllowed);
    actRun_->setEnabled(v.runAllowed);
  }
  if (!v.statusText.empty()) setPanelText(0, Q(v.statusText));
  else if (panelText(0) == T(equ_text::kVariableCountDiffers)) setPanelText(0, QString());
  updatingModel_ = false;
}

void MainWindow::modelSelected(int index) {
  if (updatingModel_) return;
  TAnalysis& a = *analysis_;
  // The user's entry is empty until an equation is defined: define one first.
  if (index == kUserEquationId && a.eq.modelList[kUserEquationId].empty()) {
    defineEquation();
    if (a.eq.idEq != kUserEquationId) comboBoxEq_->setCurrentIndex(previousModel_);
    return;
  }
  // With no data read the explanatory-variable count is passed as 0.
  a.eq.SelectModel(index, dataRead_ ? a.rd.Settings.Nx : 0);
  previousModel_ = index;
  // For every model but index 1 the dimension field takes the model's m, under updatingModel_ so
  // dimChanged ignores it.
  if (index != 1) {
    updatingModel_ = true;
    editEqDim_->setValue(a.eq.m);
    updatingModel_ = false;
  }
  // Hides the regression line and bands and disables the commands that need a fit before the grids
  // are rebuilt for the new model.
  refreshViews(ViewChange::LinesCleared);
  if (dataRead_) setUpCoefficients();
  else setUpInitialValueGrid(a.eq.NC);
  showModelView();
}

void MainWindow::dimChanged(int value) {
  if (updatingModel_) return;
  TAnalysis& a = *analysis_;
  // On a mismatch the reading settings take the model's dimension and the read dialog opens to
  // load the data again.
  const bool mismatch = a.eq.ChangeDim(value, dataRead_, dataRead_ ? a.rd.Settings.Nx : 0);
  if (mismatch) {
    a.rd.SetNx(a.eq.m);
    openReadSettings();
  } else if (dataRead_) {
    setUpCoefficients();
  }
  showModelView();
}

void MainWindow::defineEquation() {
  TAnalysis& a = *analysis_;
  std::string Equ;
  // A cancelled dialog leaves the model and combo unchanged.
  if (!frmEquSet_->Setting(Equ)) return;
  a.eq.SetUserEquation(Equ, a.dialog.EditEqName, dataRead_ ? a.rd.Settings.Nx : 0);
  // The combo is changed under updatingModel_, so modelSelected does not run for it.
  updatingModel_ = true;
  comboBoxEq_->setItemText(kUserEquationId, Q(a.eq.modelList[kUserEquationId]));
  comboBoxEq_->setCurrentIndex(kUserEquationId);
  updatingModel_ = false;
  previousModel_ = kUserEquationId;
  refreshViews(ViewChange::LinesCleared);
  if (dataRead_) setUpCoefficients();
  else setUpInitialValueGrid(a.eq.NC);
  showModelView();
}

// ---- Run --------------------------------------------------------------------------------------

bool MainWindow::pullConditions() {
  // Copies the fields as text; parsing and checking are left to the run, and the method always
  // returns true.
  TAnalysis& a = *analysis_;
  a.cond.lambdaMax = editLambdaMax_->text().toStdString();
  a.cond.maxIter = editMaxIteration_->text().toStdString();
  a.cond.increment = editIncrement_->text().toStdString();
  a.cond.anovaLevel = editAnovaLevel_->text().toStdString();
  a.cond.level = editConfidence_->text().toStdString();
  a.cond.optimiseStart = checkBoxOptimizeInit_->isVisible() && checkBoxOptimizeInit_->isChecked();
  // Grid row 0 is a header: row r fills initGrid[r - 1], and the loop stops at whichever of the
  // two is shorter.
  for (int r = 1; r < gridCoefInit_->rowCount() && r <= static_cast<int>(a.initGrid.size()); ++r) {
    TInitRow& row = a.initGrid[static_cast<std::size_t>(r - 1)];
    row.constant = gridCoefInit_->item(r, 1)->checkState() == Qt::Checked;
    row.init = gridCoefInit_->cell(r, 2).toStdString();
    row.tol = gridCoefInit_->cell(r, 3).toStdString();
  }
  return true;
}

void MainWindow::pushInitialGrid() { setUpInitialValueGrid(analysis_->s.NC); }

void MainWindow::runAnalysis() {
  TAnalysis& a = *analysis_;
  // isCalStop true means no fit is running; the processEvents calls below could otherwise start a
  // second run.
  if (!a.s.isCalStop) return;
  pullConditions();
  // What the window shows while the fit works; restored below however it ends.
  pageControlMain_->setCurrentWidget(tabResults_);
  setPanelText(0, T(app_text::kCalculating));
  toolRun_->setEnabled(false);
  actRun_->setEnabled(false);
  toolStop_->setEnabled(true);
  // Lets the page switch and button changes paint before Run blocks.
  QCoreApplication::processEvents();

  WindowFitListener listener(this);
  // The window's drawing leaves floating-point status flags behind (the charts meet NaN and
  // infinities as a matter of course); the fit reads those flags, so it starts from clean ones.
  std::feclearexcept(FE_ALL_EXCEPT);
  // Run blocks; the listener lets events run between steps, which is how stopAnalysis is reached.
  const TRunOutcome outcome = a.Run(&listener, *progress_);
  progress_->Finish();
  setPanelText(0, QString());
  // After model 5 ran with start optimisation, the initial-value grid is rebuilt from the
  // analysis.
  if (a.s.idEq == 5 && a.cond.optimiseStart) pushInitialGrid();
  // Views count as fitted only when the run started and the regression succeeded.
  refreshViews(ViewChange::Fitted, outcome.started && a.s.isRegressOK);
  // A run that started but failed goes back to the conditions page, if it is shown.
  if (outcome.started && !a.s.isRegressOK && pageControlMain_->isTabVisible(pageControlMain_->indexOf(tabCondition1_)))
    pageControlMain_->setCurrentWidget(tabCondition1_);
  buttonCopyResults_->setEnabled(outcome.started);
  toolRun_->setEnabled(a.RunAllowed());
  actRun_->setEnabled(a.RunAllowed());
  toolStop_->setEnabled(false);
}

void MainWindow::stopAnalysis() {
  TAnalysis& a = *analysis_;
  // Nothing to stop when no fit is running.
  if (a.s.isCalStop) return;
  a.Stop();
  toolRun_->setEnabled(true);
  actRun_->setEnabled(true);
  toolStop_->setEnabled(false);
}

void MainWindow::copyEstimatesToInit() {
  // The grid's current entries are pulled in first; the grid is rebuilt only if the copy succeeds.
  pullConditions();
  if (analysis_->CopyResultsToInitialValues()) pushInitialGrid();
}

void MainWindow::resetInitialGrid() {
  analysis_->ResetInitialGrid();
  editIncrement_->setText(Q(analysis_->cond.increment));
  pushInitialGrid();
  // Cursor goes to the first coefficient's initial-value cell.
  gridCoefInit_->setCurrentCell(1, 2);
}

void MainWindow::drawInitialLine() {
  TAnalysis& a = *analysis_;
  pullConditions();
  std::vector<double> C;
  for (int k = 0; k < a.s.NC; ++k) {
    const auto v = ReadNumberField(a.initGrid[static_cast<std::size_t>(k)].init);
    // Any unreadable start value ends the method without drawing or message.
    if (!v) return;
    C.push_back(*v);
  }
  const bool drawn = charts_->drawInitialLine(a, C);
  updateMaskingCommands();
  // With one explanatory variable the refresh commands are enabled even if nothing was drawn.
  if (drawn || a.s.ni == 1) {
    actChartRefresh_->setEnabled(true);
    toolRefresh_->setEnabled(true);
  }
}

}  // namespace curvalon
