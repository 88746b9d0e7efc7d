// The main window's "初期値の推定" (page "条件１"): start values for the current model from the
// loaded observations, written into the initial-value grid for the user to see and change
// before "回帰分析の実行". The search of a typed equation reports its progress in the status bar
// and stops with "計算の中止".
#include <QAction>
#include <QCoreApplication>
#include <QPushButton>

#include "app/Analysis.h"
#include "app/StartEstimate.h"
#include "grids/StringGrid.h"
#include "qt/GuiTexts.h"
#include "qt/QtParts.h"
#include "support/Progress.h"
#include "window/MainWindow.h"

namespace curvalon {

namespace gt = gui_text;
using namespace qt_parts;

namespace {

// The search's progress in status-bar panel 0; cancelled by the stop command, which sets the
// analysis' isCalStop as it does for a running fit.
class StatusProgress : public Progress {
 public:
  StatusProgress(MainWindow& w, TAnalysis& a) : w_(w), a_(a) {}
  void Reset(const std::string& title) override {
    title_ = Q(title);
    BarPosition(0);
  }
  void BarPosition(int percent) override {
    w_.setPanelText(0, title_ + QStringLiteral(" %1%").arg(percent));
    QCoreApplication::processEvents();
  }
  bool isCancel() const override { return a_.s.isCalStop; }

 private:
  MainWindow& w_;
  TAnalysis& a_;
  QString title_;
};

}  // namespace

void MainWindow::estimateInitialValues() {
  TAnalysis& a = *analysis_;
  if (!a.s.isCalStop) return;
  pullConditions();
  // While the search runs: the run commands off, the stop command on.
  a.s.isCalStop = false;
  toolRun_->setEnabled(false);
  actRun_->setEnabled(false);
  toolStop_->setEnabled(true);
  buttonEstimateInit_->setEnabled(false);
  StatusProgress progress(*this, a);
  const TStartResult r = EstimateInitialValues(a, progress);
  a.s.isCalStop = true;
  setPanelText(0, QString());
  buttonEstimateInit_->setEnabled(true);
  toolRun_->setEnabled(a.RunAllowed());
  actRun_->setEnabled(a.RunAllowed());
  toolStop_->setEnabled(false);
  if (r.ok) {
    pushInitialGrid();
    gridCoefInit_->setCurrentCell(1, 2);
  }
}

}  // namespace curvalon
