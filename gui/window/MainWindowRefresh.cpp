// The one refresh of the main window's views after the loaded observations or the fit change,
// the bands around the regression line, and the prediction dialog's command.
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "app/AppTexts.h"
#include "charts/Charts.h"
#include "charts/RegressionBands.h"
#include "data/ExcelFile.h"
#include "dialogs/PredictionDialog.h"
#include "grids/StringGrid.h"
#include "qt/QtParts.h"
#include "qt/StatusPanels.h"
#include "regression/Statistics.h"
#include "window/MainWindow.h"

namespace curvalon {

using namespace qt_parts;

void MainWindow::clearReadouts() {
  for (ChartView* view : {charts_->scatterView, charts_->residualView, charts_->qqView}) view->clearReadout();
  charts_->clearHighlight();
  setPanelText(0, QString());
}

void MainWindow::regressionLineGone() {
  charts_->regression->setVisible(false);
  charts_->regression->removeFromLegend();
  bands_->clear();
  actPredict_->setEnabled(false);
  actSaveRegressionCurve_->setEnabled(false);
}

void MainWindow::drawBands() {
  TAnalysis& a = *analysis_;
  bands_->clear();
  if (!actShowBands_->isChecked() || !a.s.isRegressOK || a.s.ni != 1 || !charts_->regression->visible()) {
    chartScatter_->replot();
    return;
  }
  // Over the abscissas of the regression line as drawn, at the level the tables show.
  std::vector<double> xs;
  for (auto it = charts_->regression->data()->constBegin(); it != charts_->regression->data()->constEnd(); ++it)
    xs.push_back(it->key);
  bands_->show(xs, PredictAt(a.s, xs, a.s.CL), a.s.levelPercent);
}

void MainWindow::refreshViews(ViewChange change, bool ok) {
  TAnalysis& a = *analysis_;
  TAnalysisState& s = a.s;
  switch (change) {
    case ViewChange::Loaded: {
      // A load that found no candidate rows leaves the state alone; the fit it kept belongs to
      // observations no view shows any more.
      if (!ok) {
        ClearResultTables(s);
        s.isRegressOK = false;
      }
      showResultTables();
      clearReadouts();
      actPredict_->setEnabled(false);
      // A smooth curve through the scatter chart's points: one explanatory variable only.
      actSpline_->setEnabled(a.rd.Settings.Nx == 1);
      if (!s.isMasking) {
        // Masking keeps the charts as they are and takes the clicked point out itself.
        charts_->clearScatter();
        charts_->clearResidualCharts();
        bands_->clear();
        for (QAction* act : {actMasking_, toolMasking_, actSaveRegressionCurve_, actSaveSplineCurve_})
          act->setEnabled(false);
      }
      if (ok) {
        showBasicStats();
        pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabBasicStats_), true);
        if (!s.isMasking) charts_->drawObservations(a);
      }
      updateMaskingCommands();
      updateUnmaskVisibility();
      break;
    }
    case ViewChange::Fitted: {
      showResultTables();
      clearReadouts();
      if (ok) {
        charts_->drawRegression(a);
        actPredict_->setEnabled(true);
        actSaveRegressionCurve_->setEnabled(true);
        drawBands();
        rebuildResidualXItems();
        drawResidualAndQQ();
        actChartRefresh_->setEnabled(true);
        toolRefresh_->setEnabled(true);
        updateMaskingCommands();
      }
      for (StringGrid* g : {gridResults_, gridAnova_, gridCoefficients_}) g->fitColumns();
      gridResults_->setColumnWidth(1, std::max(gridResults_->columnWidth(1), 110));
      break;
    }
    case ViewChange::LinesCleared: {
      charts_->refreshLines();
      regressionLineGone();
      for (QAction* act : {actChartRefresh_, toolRefresh_, actSaveSplineCurve_}) act->setEnabled(false);
      chartScatter_->replot();
      break;
    }
    case ViewChange::Closed: {
      showResultTables();
      clearReadouts();
      comboBoxResidualX_->clear();
      charts_->clearScatter();
      charts_->setScatterTitles(QString(), QString());
      charts_->clearResidualCharts();
      charts_->resetRanges();
      bands_->clear();
      charts_->AxisProperty = TAxisProperty{};
      for (QCustomPlot* c : {chartScatter_, chartResidual_, chartQQ_}) c->replot();
      updateMaskingCommands();
      break;
    }
  }
}

void MainWindow::showReadingRow(long long r, long long R) {
  setPanelText(0, Q(TExcelSource::StatusRowText(r, R)));
  // Drawn as it goes, without taking input meanwhile.
  if (r == 1 || r % 200 == 0 || r == R) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::openPrediction() {
  TAnalysis& a = *analysis_;
  if (!a.s.isRegressOK) return;
  if (!frmPredict_) frmPredict_ = new TFrmPredict(this);
  // The intervals follow the level field as it reads now; one that is not a level keeps the
  // level the tables were written with.
  bool isNumber = false;
  const double level = editConfidence_->text().toDouble(&isNumber);
  frmPredict_->execFor(a.s, isNumber && app_text::IsSignificanceLevel(level) ? level : a.s.levelPercent);
}

}  // namespace curvalon
