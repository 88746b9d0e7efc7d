// The main window: its construction, the wiring of its commands, its states and its close.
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


// Builds the widget tree, then the objects that wrap the charts and the analysis, then wires and
// resets; readProgramIni runs last, after initializeState has set the start-up state.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), analysis_(std::make_unique<TAnalysis>(ProgramFolder())) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(T(gt::kCaption));

  // The actions exist before the menus and tool bar that take them.
  createActions();
  createMenus();
  createToolBar();

  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(4, 2, 4, 2);
  column->setSpacing(4);
  column->addWidget(createEquationBar());

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setObjectName(QStringLiteral("Splitter"));
  splitter_->setChildrenCollapsible(false);
  // The chart pages are made here, before ChartSet and RegressionBands are built on the chart
  // pointers further down.
  splitter_->addWidget(createChartPages());

  pageControlMain_ = new QTabWidget;
  pageControlMain_->setObjectName(QStringLiteral("PageControlMain"));
  tabCondition1_ = createConditionPage1();
  tabCondition2_ = createConditionPage2();
  tabBasicStats_ = createBasicStatsPage();
  tabResults_ = createResultsPage();
  tabMemo_ = createMemoPage();
  pageControlMain_->addTab(tabCondition1_, T(gt::kPageCondition1));
  pageControlMain_->addTab(tabCondition2_, T(gt::kPageCondition2));
  pageControlMain_->addTab(tabBasicStats_, T(gt::kPageBasicStats));
  pageControlMain_->addTab(tabResults_, T(gt::kPageResults));
  pageControlMain_->addTab(tabMemo_, T(gt::kPageMemo));
  // The right-hand pages keep at least 400 pixels, and the splitter cannot collapse either side.
  pageControlMain_->setMinimumWidth(400);
  splitter_->addWidget(pageControlMain_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // The condition and result pages keep their width when the window grows; the charts take
  // the rest.
  splitter_->setSizes({760, 520});
  column->addWidget(splitter_, 1);
  setCentralWidget(central);

  // Created without a parent; setStatusBar makes the window its owner.
  statusPanels_ = new StatusPanels;
  statusPanels_->setObjectName(QStringLiteral("StatusBar"));
  setStatusBar(statusPanels_);

  // The dialogs live as long as the window and keep their contents between showings.
  charts_ = new ChartSet(chartScatter_, chartResidual_, chartQQ_, this);
  // bands_ is built on the scatter chart without a parent and is deleted in the destructor.
  bands_ = new RegressionBands(chartScatter_);
  chartCommands_ = new ChartCommands(this, *charts_, *analysis_);
  frmEquSet_ = new TFrmEquSet(analysis_->dialog, this);
  // Rows of a workbook read before the read-settings dialog is up count in panel 0.
  analysis_->excel.RowProgress = [this](long long r, long long R) { showReadingRow(r, R); };
  frmReadData_ = new TFrmReadData(*analysis_, this);
  progress_ = new TProgressDialog(this);
  frmSaveData_ = new TFrmSaveData(this);
  frmPredict_ = new TFrmPredict(this);
  // The curve filters are the export dialog's starting filters.
  exportFilters_ = DialogFilters(export_text::kCurveFilter);

  // initializeState uses chartCommands_, the grids and the status panels, so every object above
  // must exist before it runs.
  setUpResultTables();
  connectCommands();
  initializeState();
  readProgramIni();
}

MainWindow::~MainWindow() {
  // The dialogs refer to the analysis; they go before it does.
  delete frmReadData_;
  delete frmEquSet_;
  delete progress_;
  // help_ has no parent, so it is deleted here; when help was never opened it is null and the
  // delete does nothing.
  delete help_;
  delete bands_;
}

void MainWindow::setPanelText(int panel, const QString& text) { statusPanels_->setPanelText(panel, text); }

QString MainWindow::panelText(int panel) const { return statusPanels_->panelText(panel); }


// Made on first use; help_ is mutable so this const accessor can create it.
HelpWindow* MainWindow::helpWindow() const {
  // A window of its own, owned here but not parented: a modal dialog blocks its parent's
  // windows, and help opened from a dialog has to stay usable beside it.
  if (!help_) help_ = new HelpWindow;
  return help_;
}

void MainWindow::connectCommands() {
  // Each open command passes its filter index; the tool button opens with index 0, as actOpenAll_
  // does.
  auto openWith = [this](QAction* action, int filter) {
    connect(action, &QAction::triggered, this, [this, filter] { openDataFileDialog(filter); });
  };
  openWith(actOpenAll_, 0);
  openWith(actOpenExcel_, 1);
  openWith(actOpenSdf_, 2);
  openWith(actOpenCsv_, 3);
  openWith(toolOpenData_, 0);
  // Close resets the analysis and its read settings, then the window itself, leaving it as at
  // start-up.
  connect(actClose_, &QAction::triggered, this, [this] {
    analysis_->Initialize();
    analysis_->rd.InitializeSettings(1);
    initializeState();
  });
  connect(actInputScreen_, &QAction::triggered, this, &MainWindow::openReadSettings);
  connect(actSaveUsedData_, &QAction::triggered, this, &MainWindow::saveUsedData);
  connect(actSaveRegressionCurve_, &QAction::triggered, this, &MainWindow::saveRegressionCurve);
  // Each menu command and its tool button share one handler.
  for (QAction* act : {actOpenSettings_, toolOpenSettings_})
    connect(act, &QAction::triggered, this, &MainWindow::openSettingsDialog);
  for (QAction* act : {actSaveSettingsNew_, toolSaveSettingsNew_})
    connect(act, &QAction::triggered, this, &MainWindow::saveSettingsNew);
  for (QAction* act : {actSaveSettingsOver_, toolSaveSettingsOver_})
    connect(act, &QAction::triggered, this, &MainWindow::saveSettingsOver);
  connect(toolReadSettings_, &QAction::triggered, this, &MainWindow::openReadSettings);
  connect(actMasking_, &QAction::triggered, this, &MainWindow::toggleMasking);
  connect(toolMasking_, &QAction::triggered, this, &MainWindow::toggleMasking);
  connect(actUnmask_, &QAction::triggered, this, &MainWindow::removeAllMasks);
  connect(actChartRefresh_, &QAction::triggered, this, &MainWindow::graphRefresh);
  connect(toolRefresh_, &QAction::triggered, this, &MainWindow::graphRefresh);
  connect(actRun_, &QAction::triggered, this, &MainWindow::runAnalysis);
  connect(actPredict_, &QAction::triggered, this, &MainWindow::openPrediction);
  // Bands follow the toggled signal, so they react to both checking and unchecking.
  connect(actShowBands_, &QAction::toggled, this, &MainWindow::drawBands);
  connect(toolRun_, &QAction::triggered, this, &MainWindow::runAnalysis);
  connect(toolStop_, &QAction::triggered, this, &MainWindow::stopAnalysis);
  // Only help entries that carry a topic in their data are wired; the topic string is read at
  // click time.
  for (QAction* a : menuHelp_->actions())
    if (a->data().isValid()) connect(a, &QAction::triggered, this, [this, a] { showHelp(a->data().toString()); });
  connect(toolHelp_, &QAction::triggered, this, [this] { helpWindow()->showContents(); });
  connect(buttonExplanation_, &QPushButton::clicked, this, [this] { showHelp(T(gt::kHelpTopicExplanation)); });
  connect(frmEquSet_, &TFrmEquSet::helpRequested, this, &MainWindow::showHelp);
  connect(frmReadData_, &TFrmReadData::helpRequested, this, &MainWindow::showHelp);
  // The read dialog is given the shared progress dialog before the analysis commands are wired.
  frmReadData_->setProgress(progress_);
  connectAnalysisCommands();

  // activated fires only on a user's choice, not when the combo is filled in code; valueChanged on
  // the spin box fires on both.
  connect(comboBoxEq_, &QComboBox::activated, this, &MainWindow::modelSelected);
  connect(editEqDim_, &QSpinBox::valueChanged, this, &MainWindow::dimChanged);
  connect(buttonEquSet_, &QPushButton::clicked, this, &MainWindow::defineEquation);

  connect(buttonCopyEstimates_, &QPushButton::clicked, this, &MainWindow::copyEstimatesToInit);
  connect(buttonInitDefault_, &QPushButton::clicked, this, &MainWindow::resetInitialGrid);
  connect(buttonDrawInitial_, &QPushButton::clicked, this, &MainWindow::drawInitialLine);
  connect(buttonCopyResults_, &QPushButton::clicked, this, &MainWindow::copyResultsSummary);
  // "定数化" is toggled by a click, never typed.
  connect(gridCoefInit_, &QTableWidget::cellClicked, this, [this](int row, int col) {
    // Column 1 holds the flag and row 0 is the heading, so grid row r maps to initGrid[r - 1]: a
    // click on row 3 toggles initGrid[2].
    if (col != 1 || row < 1) return;
    QTableWidgetItem* it = gridCoefInit_->item(row, 1);
    // The new state is the opposite of the shown check, and the grid cell and the analysis are set
    // together so both hold the same value.
    const bool on = it->checkState() != Qt::Checked;
    it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    analysis_->initGrid[static_cast<std::size_t>(row - 1)].constant = on;
  });
  connect(radioDerivApprox_, &QRadioButton::toggled, this, [this](bool approx) {
    // While the window sets its own controls the flag is up, and the analysis keeps its derivative
    // method.
    if (updatingModel_) return;
    analysis_->eq.view.derivMethod = approx ? TDerivMethod::dmApproximate : TDerivMethod::dmFromFormulas;
  });

  // A new residual x variable or y choice redraws both the residual and Q-Q charts.
  connect(comboBoxResidualX_, &QComboBox::activated, this, [this] { drawResidualAndQQ(); });
  connect(residualYButtons_, &QButtonGroup::idClicked, this, [this] { drawResidualAndQQ(); });
  connect(buttonQQSet_, &QPushButton::clicked, this, &MainWindow::redrawQQ);

  // All three views send their readout to panel 0 and their symbol clicks together with the view
  // they came from.
  for (ChartView* view : {charts_->scatterView, charts_->residualView, charts_->qqView}) {
    connect(view, &ChartView::readout, this, [this](const QString& text) { setPanelText(0, text); });
    connect(view, &ChartView::symbolClicked, this,
            [this, view](PointSeries* series, int index) { symbolClicked(view, series, index); });
  }
  connect(charts_->scatterView, &ChartView::escapePressed, this, [this] {
    // Escape leaves masking only when masking is on; otherwise it does nothing here.
    if (analysis_->s.isMasking) setMaskingMode(false);
  });

  // The Graph menu, the symbol tool button, the image and print commands, the charts' pop-ups
  // and the memo's font button run the chart commands.
  ChartCommands* cc = chartCommands_;
  connect(actChartTitle_, &QAction::triggered, cc, &ChartCommands::showTitlePage);
  connect(actChartLegend_, &QAction::triggered, cc, &ChartCommands::showLegendPage);
  connect(actChartAxes_, &QAction::triggered, cc, &ChartCommands::showAxesOfSelectedEntry);
  for (QAction* act : {actChartSymbols_, toolSymbols_})
    connect(act, &QAction::triggered, cc, &ChartCommands::showSymbols);
  // Both metafile commands run the same vector copy of the scatter chart.
  for (QAction* act : {actCopyEnhancedMetafile_, actCopyWindowsMetafile_})
    connect(act, &QAction::triggered, cc, &ChartCommands::copyScatterVector);
  connect(actCopyBitmapFile_, &QAction::triggered, cc, &ChartCommands::copyScatterBitmap);
  connect(actLoadGraphFormat_, &QAction::triggered, cc, &ChartCommands::askLoadGraphFormat);
  connect(actSaveGraphFormat_, &QAction::triggered, cc, &ChartCommands::askSaveGraphFormat);
  connect(actSaveChartImage_, &QAction::triggered, cc, &ChartCommands::saveImage);
  connect(actPrint_, &QAction::triggered, cc, &ChartCommands::print);
  connect(actPrintPreview_, &QAction::triggered, cc, &ChartCommands::printPreview);
  for (QCustomPlot* chart : {chartScatter_, chartResidual_, chartQQ_}) cc->connectChartPopup(chart);
  cc->setMemo(memo_);
  connect(buttonMemoFont_, &QPushButton::clicked, cc, &ChartCommands::changeMemoFont);

  // The run and stop buttons follow the right-hand pages wherever the splitter or the window
  // puts them.
  pageControlMain_->installEventFilter(this);
  // Status panel 1 (the masking prompt) ends where the scatter chart does.
  chartScatter_->installEventFilter(this);
}

// ---- Start-up and command states ----------------------------------------------------------------

void MainWindow::initializeState() {
  TAnalysis& a = *analysis_;
  dataRead_ = false;
  setWindowTitle(T(gt::kCaption));
  // All three status panels are emptied, so no readout or prompt from the previous data is left.
  for (int i = 0; i < StatusPanels::kPanelCount; ++i) setPanelText(i, QString());
  a.s.isMasking = false;
  // The tool button is unchecked to match masking being off.
  toolMasking_->setChecked(false);

  // The flag stays up while the combo and spin box are refilled, so handlers that check it, such
  // as the derivative radio's, leave the analysis alone.
  updatingModel_ = true;
  comboBoxEq_->clear();
  for (const std::string& entry : a.eq.modelList) comboBoxEq_->addItem(Q(entry));
  comboBoxEq_->setCurrentIndex(0);
  editEqDim_->setValue(1);
  updatingModel_ = false;
  // The analysis is then set to match the controls by hand: one variable, model 0, and
  // previousModel_ 0 to agree with combo index 0.
  a.eq.m = 1;
  a.eq.SelectModel(0, 0);
  previousModel_ = 0;
  editLambdaMax_->setText(Q(a.cond.lambdaMax));
  editMaxIteration_->setText(Q(a.cond.maxIter));
  editIncrement_->setText(Q(a.cond.increment));
  editConfidence_->setText(Q(a.cond.level));
  showModelView();

  // After the common start-up disabling, the menus that need data go off while the open, make-data
  // and help commands stay on.
  disableOnStart();
  menuData_->setEnabled(false);
  menuGraph_->setEnabled(false);
  menuAnalysis_->setEnabled(false);
  toolReadSettings_->setEnabled(false);
  toolMasking_->setEnabled(false);
  toolOpenData_->setEnabled(true);
  toolOpenSettings_->setEnabled(true);
  actOpenSettings_->setEnabled(true);
  toolMakeData_->setEnabled(true);
  toolHelp_->setEnabled(true);
  for (QAction* act : {actPredict_, actSpline_, actSaveUsedData_, actSaveRegressionCurve_, actSaveSplineCurve_,
                       toolRefresh_, actChartRefresh_})
    act->setEnabled(false);
  // The unmask command is hidden rather than greyed out.
  actUnmask_->setVisible(false);
  actMasking_->setEnabled(false);

  // The initial-value grid is rebuilt from a.s.NC of the reset analysis.
  setUpInitialValueGrid(a.s.NC);
  // refreshViews is told the observations are closed, so the views follow the reset analysis
  // before the default chart format is loaded.
  refreshViews(ViewChange::Closed);
  chartCommands_->loadDefaultFormat();
}

void MainWindow::disableOnStart() {
  // The basic-statistics page is hidden from the tabs until something makes it visible again.
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabBasicStats_), false);
  for (QAction* act : {toolRun_, actRun_, toolStop_, toolSaveSettingsNew_, toolSaveSettingsOver_, toolSymbols_,
                       actChartSymbols_, actSaveSettingsNew_, actSaveSettingsOver_})
    act->setEnabled(false);
  buttonCopyResults_->setEnabled(false);
}

void MainWindow::enableAfterLoad() {
  menuData_->setEnabled(true);
  menuGraph_->setEnabled(true);
  menuAnalysis_->setEnabled(true);
  toolReadSettings_->setEnabled(true);
  // The data, graph and analysis menus come on, along with reading settings and saving the used
  // data.
  actSaveUsedData_->setEnabled(true);
  // The run follows the model's variable count; settings files, exports and the look dialogs
  // come with their own commands.
  toolRun_->setEnabled(analysis_->RunAllowed());
  actRun_->setEnabled(analysis_->RunAllowed());
  for (QAction* act : {toolSymbols_, actChartSymbols_}) act->setEnabled(true);
  // Refresh stays off right after a load; saving as new is offered but overwriting is not.
  toolRefresh_->setEnabled(false);
  actChartRefresh_->setEnabled(false);
  toolSaveSettingsNew_->setEnabled(true);
  actSaveSettingsNew_->setEnabled(true);
  toolSaveSettingsOver_->setEnabled(false);
  actSaveSettingsOver_->setEnabled(false);
}

void MainWindow::updateCaption() {
  const TReadData& rd = analysis_->rd;
  // Example: data.xlsx with sheet Sheet1 gives "data.xlsx; Sheet1"; with a.rft in s.rftFL the
  // caption becomes "a.rft / data.xlsx; Sheet1".
  QString base = QFileInfo(Q(rd.InputFile)).fileName();
  if (rd.FLkind == fkXLS && !rd.SheetName.empty()) base += QStringLiteral("; ") + Q(rd.SheetName);
  if ((rd.FLkind == fkSDF || rd.FLkind == fkTSD) && analysis_->series.ScrollVisible())
    base += QStringLiteral("; Burst ") + QString::number(analysis_->series.BurstPosition - 1);
  if (!analysis_->s.rftFL.empty()) base = QFileInfo(Q(analysis_->s.rftFL)).fileName() + QStringLiteral(" / ") + base;
  setWindowTitle(QStringLiteral("Curvalon - ") + base);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A fit in progress is stopped first; its loop returns before the window goes.
  if (!analysis_->s.isCalStop) analysis_->Stop();
  // The program ini and the default chart format are written before the base class handles the
  // close.
  writeProgramIni();
  chartCommands_->saveDefaultFormat();
  QMainWindow::closeEvent(event);
}

}  // namespace curvalon
