// The main window's charts: residual and Q-Q charts, masking by clicks on symbols.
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

// checkedId() is -1 when no button is checked; clamping to 0 makes the first residual item the
// default.
int MainWindow::residualYItem() const { return std::max(residualYButtons_->checkedId(), 0); }

void MainWindow::rebuildResidualXItems() {
  const TReadData& rd = analysis_->rd;
  std::vector<std::string> xNames;
  // Names are taken from index 1 up to ni, stopping before kNumXNames. For example, ni = 3 gives
  // x[1], x[2] and x[3].
  for (int k = 1; k <= analysis_->s.ni && k < kNumXNames; ++k) xNames.push_back(rd.ItemName.x[static_cast<std::size_t>(k)]);
  const std::vector<std::string> items = ResidualXItems(rd.ItemName.y, xNames);
  // The kept index is worked out before clear() resets the combo box, so the selection can survive
  // the rebuild when it is still in range.
  const int keep = KeepXItem(comboBoxResidualX_->currentIndex(), static_cast<int>(items.size()));
  comboBoxResidualX_->clear();
  for (const std::string& t : items) comboBoxResidualX_->addItem(Q(t));
  comboBoxResidualX_->setCurrentIndex(keep);
}

void MainWindow::drawResidualAndQQ() {
  TAnalysis& a = *analysis_;
  // There is no residual chart without a successful regression and at least one sample.
  if (!a.s.isRegressOK || a.s.NS == 0) return;
  const auto yItem = static_cast<TResidualItem>(residualYItem());
  // An empty combo box reports index -1, which is clamped to 0. The Q-Q chart is redrawn only when
  // the residual chart was drawn.
  if (!charts_->drawResidualChart(a, std::max(comboBoxResidualX_->currentIndex(), 0), yItem,
                                  comboBoxResidualX_->currentText().toStdString()))
    return;
  redrawQQ();
}

void MainWindow::redrawQQ() {
  TAnalysis& a = *analysis_;
  // The Q-Q chart is built from the residual series, so it needs at least one residual point. The
  // alpha and beta edits are passed as raw text.
  if (!a.s.isRegressOK || charts_->residuals->count() == 0) return;
  charts_->drawQQChart(a, static_cast<TResidualItem>(residualYItem()), editAlpha_->text().toStdString(),
                       editBeta_->text().toStdString());
}

void MainWindow::graphRefresh() { refreshViews(ViewChange::LinesCleared); }

void MainWindow::updateMaskingCommands() {
  const bool on = charts_->data->isActive();
  // While masking is on, the masking commands keep their current state and are not switched here.
  if (!analysis_->s.isMasking) {
    actMasking_->setEnabled(on);
    toolMasking_->setEnabled(on);
  }
  // An image or a page of an empty chart is nothing to save or print.
  for (QAction* act : {actSaveChartImage_, actPrint_, actPrintPreview_}) act->setEnabled(on);
  // Every chart's "プロットデータのコピー(&P)" copies the scatter chart's data series.
  for (QCustomPlot* chart : {chartScatter_, chartResidual_, chartQQ_})
    for (QAction* a : chart->actions())
      if (a->objectName() == QStringLiteral("PopupCopyPlotData")) a->setEnabled(on);
}

void MainWindow::updateUnmaskVisibility() {
  const auto& mask = analysis_->rd.Mask;
  // The unmask command is shown only while at least one row is masked.
  actUnmask_->setVisible(std::find(mask.begin(), mask.end(), rpMasked) != mask.end());
}

void MainWindow::toggleMasking() { setMaskingMode(!analysis_->s.isMasking); }

void MainWindow::setMaskingMode(bool on) {
  TAnalysisState& s = analysis_->s;
  // Asking for the current mode only brings the tool button's checked state back in line with it.
  if (on == s.isMasking) {
    toolMasking_->setChecked(on);
    return;
  }
  if (on) {
    s.isToolButtonSave = toolSaveSettingsNew_->isEnabled();
    s.isToolButtonResave = toolSaveSettingsOver_->isEnabled();
  }
  s.isMasking = on;
  setPanelText(1, on ? T(gt::kMaskingPrompt) : QString());
  for (QMenu* m : {menuFile_, menuData_, menuGraph_, menuAnalysis_}) m->setEnabled(!on);
  comboBoxEq_->setEnabled(!on);
  for (QAction* a : {toolReadSettings_, toolRun_, toolOpenData_, toolMakeData_, toolOpenSettings_}) a->setEnabled(!on);
  // Run is re-enabled only when the analysis allows it, not simply because masking ended.
  if (!on) toolRun_->setEnabled(analysis_->RunAllowed());
  toolSaveSettingsNew_->setEnabled(on ? false : s.isToolButtonSave);
  toolSaveSettingsOver_->setEnabled(on ? false : s.isToolButtonResave);
  toolMasking_->setToolTip(T(on ? gt::kToolMaskingEnd : gt::kToolMaskingStart));
  toolMasking_->setText(T(on ? gt::kToolMaskingEnd : gt::kToolMaskingStart));
  toolMasking_->setChecked(on);
  for (QWidget* w : {static_cast<QWidget*>(buttonDrawInitial_), static_cast<QWidget*>(buttonCopyEstimates_),
                     static_cast<QWidget*>(buttonEquSet_)})
    w->setEnabled(!on);
  if (on) chartScatter_->setFocus();
}

void MainWindow::symbolClicked(ChartView* view, PointSeries* series, int k) {
  TAnalysis& a = *analysis_;
  TAnalysisState& s = a.s;
  if (k < 0 || k >= static_cast<int>(s.DatumRowNo.size())) return;
  const int row = s.DatumRowNo[static_cast<std::size_t>(k)];
  if (s.isMasking) {
    // DatumRowNo holds 1-based rows while Mask is 0-based. For example, row 5 marks Mask[4].
    const long long p = row - 1;
    if (p >= 0 && static_cast<std::size_t>(p) < a.rd.Mask.size()) a.rd.Mask[static_cast<std::size_t>(p)] = rpMasked;
    // The observations are reloaded after the mask change. Point k is then dropped from each of
    // the three series that still has it, and every chart is replotted.
    loadObservations();
    for (PointSeries* ps : {charts_->data, charts_->residuals, charts_->qqPoints})
      if (ps->count() > k) ps->removeAt(k);
    for (QCustomPlot* c : {chartScatter_, chartResidual_, chartQQ_}) c->replot();
    return;
  }
  charts_->highlight(view, series, k);
  const QString text = QStringLiteral("No.%1(第%2行)\nX=").arg(k + 1).arg(row) +
                       Q(FormatGeneral(series->xs()[static_cast<std::size_t>(k)])) + QStringLiteral(", Y=") +
                       Q(FormatGeneral(series->ys()[static_cast<std::size_t>(k)]));
  // The table row is row + FixedRows - 1. For example, FixedRows = 1 and row = 3 needs RowCount()
  // > 3 before the input screen is offered at that row.
  if (row + a.rd.Settings.FixedRows - 1 < a.rd.Table.RowCount()) {
    if (prompter().question((text + QStringLiteral("\n") + T(gt::kAskInputScreen)).toStdString())) {
      const int result = frmReadData_->execForRow(row);
      // A cancelled dialog still reloads when the data or settings were changed in it.
      if (result == QDialog::Accepted || frmReadData_->dataOrSettingsChanged()) {
        charts_->clearHighlight();
        afterSourceConfirmed();
        return;
      }
    }
    charts_->clearHighlight();
  } else {
    prompter().message(MsgKind::Information, text.toStdString());
  }
}

void MainWindow::removeAllMasks() {
  TAnalysis& a = *analysis_;
  setMaskingMode(true);
  for (auto& st : a.rd.Mask)
    if (st == rpMasked) st = rpUsed;
  // Column 0 of every table row from 1 onward is rewritten with that row's number.
  for (int r = 1; r < a.rd.Table.RowCount(); ++r) a.rd.Table.SetCell(0, r, std::to_string(r));
  loadObservations();
  charts_->drawObservations(a);
  setMaskingMode(false);
  updateMaskingCommands();
}

}  // namespace curvalon
