// The main window's secondary analyses ("スプラインの描画(&S)", "相関のKendallの検定(&K)",
// "分散分析(&A)"), the spline curve file and the new data table ("データの作成(&P)").
#include <QAction>
#include <QFileInfo>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "charts/Charts.h"
#include "dialogs/AnovaDialog.h"
#include "dialogs/NewDataDialog.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ReadDataDialog.h"
#include "dialogs/SplineDialog.h"
#include "files/Exports.h"
#include "qt/GuiTexts.h"
#include "qt/QtParts.h"
#include "spline/SplineTexts.h"
#include "window/KendallCommand.h"
#include "window/MainWindow.h"

namespace curvalon {

namespace gt = gui_text;
using namespace qt_parts;

// Creates the three dialogs with the window as their parent, then wires the actions. drawSpline,
// openAnova and makeNewDataTable use these dialog pointers, and they are only connected here,
// after the dialogs exist. The make-data action and its toolbar twin share one slot.
void MainWindow::connectAnalysisCommands() {
  frmMakeData_ = new TFrmMakeData(this);
  frmSetSpline_ = new TFrmSetSpline(this);
  frmAnova_ = new TFrmAnova(this);
  connect(frmMakeData_, &TFrmMakeData::helpRequested, this, &MainWindow::showHelp);
  for (QAction* act : {actMakeData_, toolMakeData_}) connect(act, &QAction::triggered, this, &MainWindow::makeNewDataTable);
  connect(actSpline_, &QAction::triggered, this, &MainWindow::drawSpline);
  connect(actSaveSplineCurve_, &QAction::triggered, this, &MainWindow::saveSplineCurve);
  connect(actKendall_, &QAction::triggered, this, &MainWindow::runKendall);
  connect(actAnova_, &QAction::triggered, this, &MainWindow::openAnova);
}

void MainWindow::drawSpline() {
  const TAnalysisState& s = analysis_->s;
  // A smooth curve through the scatter chart's points: one explanatory variable only.
  if (s.ni != 1 || s.NS <= 0) return;
  // The dialog gets NS and raw pointers into x, y and Wt, so each of those vectors must hold at
  // least NS values. A false return leaves the chart and the actions as they were.
  if (!frmSetSpline_->drawFor(s.NS, s.x.data(), s.y.data(), s.Wt.data())) return;
  const TSpline& sp = frmSetSpline_->spline();
  QCPGraph* g = charts_->spline;
  // Only smCubic gets the cubic series name; any other method is labelled with the Bayes text.
  g->setName(T(sp.Method == smCubic ? spline_text::kSeriesCubic : spline_text::kSeriesBayes));
  // QCPGraph::setData takes QVectors, so the estimated Xest/Yest points are converted. Index i of
  // each vector forms one curve point.
  g->setData(QVector<double>(sp.Xest.begin(), sp.Xest.end()), QVector<double>(sp.Yest.begin(), sp.Yest.end()));
  g->setVisible(true);
  g->addToLegend();
  chartScatter_->replot();
  // Saving the curve and refreshing the chart become available only once a curve has been drawn.
  for (QAction* act : {actSaveSplineCurve_, actChartRefresh_, toolRefresh_}) act->setEnabled(true);
}

void MainWindow::saveSplineCurve() {
  // The "(&S)" accelerator is stripped from the menu text for the dialog title. The filters and
  // name are those the previous export left behind.
  const QString file =
      askExportFile(exportFilters_, exportName_, T(gt::kSaveSplineCurve).remove(QStringLiteral("(&S)")));
  if (file.isEmpty()) return;
  std::vector<TChartPoint> points;
  // The points are read back from the chart's spline graph, so the file holds what the chart
  // shows. The scatter chart's axis labels go along with them.
  for (auto it = charts_->spline->data()->constBegin(); it != charts_->spline->data()->constEnd(); ++it)
    points.push_back({it->key, it->value});
  SaveCurveFile(file.toStdString(), chartScatter_->xAxis->label().toStdString(),
                chartScatter_->yAxis->label().toStdString(), points);
}

void MainWindow::runKendall() {
  // The test may run for a while with the window live: it cannot be started a second time.
  actKendall_->setEnabled(false);
  RunKendallCommand(*analysis_, *progress_);
  actKendall_->setEnabled(true);
}

void MainWindow::openAnova() { frmAnova_->execFor(*analysis_); }

void MainWindow::makeNewDataTable() {
  if (frmMakeData_->exec() != QDialog::Accepted) return;
  charts_->curveRange.Clear();
  // The curve range is cleared before the read dialog opens, so a cancel here still leaves it
  // cleared. The new table's size comes from the make-data dialog.
  if (frmReadData_->execForNewTable(frmMakeData_->size()) != QDialog::Accepted) return;
  afterSourceConfirmed();
}

}  // namespace curvalon
