#include "MainWindow.h"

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

#include "ChartCommands.h"
#include "Charts.h"
#include "EquationDialog.h"
#include "GuiTexts.h"
#include "HelpWindow.h"
#include "PredictionDialog.h"
#include "ProgressDialog.h"
#include "ReadDataDialog.h"
#include "RegressionBands.h"
#include "SaveDataDialog.h"
#include "StatusPanels.h"
#include "StringGrid.h"
#include "ToolIcons.h"
#include "WindowParts.h"
#include "app/Analysis.h"
#include "app/AppTexts.h"
#include "app/RegressionLine.h"
#include "files/EquationFormIni.h"
#include "files/Exports.h"
#include "files/IniTexts.h"
#include "formula/EquCurves.h"
#include "formula/EquTexts.h"
#include "regression/Residuals.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/ProgramFolder.h"
#include "support/Prompter.h"

namespace curvalon {

namespace gt = gui_text;

using namespace window_parts;


MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), analysis_(std::make_unique<TAnalysis>(ProgramFolder())) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(T(gt::kCaption));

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
  pageControlMain_->setMinimumWidth(400);
  splitter_->addWidget(pageControlMain_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // The condition and result pages keep their width when the window grows; the charts take
  // the rest.
  splitter_->setSizes({760, 520});
  column->addWidget(splitter_, 1);
  setCentralWidget(central);

  statusPanels_ = new StatusPanels;
  statusPanels_->setObjectName(QStringLiteral("StatusBar"));
  setStatusBar(statusPanels_);

  // The dialogs live as long as the window and keep their contents between showings.
  charts_ = new ChartSet(chartScatter_, chartResidual_, chartQQ_, this);
  bands_ = new RegressionBands(chartScatter_);
  chartCommands_ = new ChartCommands(this, *charts_, *analysis_);
  frmEquSet_ = new TFrmEquSet(analysis_->dialog, this);
  // Rows of a workbook read before the read-settings dialog is up count in panel 0.
  analysis_->excel.RowProgress = [this](long long r, long long R) { showReadingRow(r, R); };
  frmReadData_ = new TFrmReadData(*analysis_, this);
  progress_ = new TProgressDialog(this);
  frmSaveData_ = new TFrmSaveData(this);
  frmPredict_ = new TFrmPredict(this);
  exportFilters_ = DialogFilters(export_text::kCurveFilter);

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
  delete help_;
  delete bands_;
}

void MainWindow::setPanelText(int panel, const QString& text) { statusPanels_->setPanelText(panel, text); }

QString MainWindow::panelText(int panel) const { return statusPanels_->panelText(panel); }

// ---- Wiring -----------------------------------------------------------------------------------

namespace {

// The running fit refreshes the window after every accepted step and lets pending events run,
// so that the window repaints and "計算の中止" is noticed.
class WindowFitListener : public TFitListener {
 public:
  explicit WindowFitListener(MainWindow* window) : window_(window) {}
  void StepAccepted(TFitState&) override {
    // The fit watches the floating-point status flags across a step; whatever the window's own
    // drawing raises (charts meet NaN and infinities as a matter of course) must not count.
    FpGuard keepFlags;
    window_->showFitStep();
  }
  void StatusChanged(const std::string& panel2) override { window_->setPanelText(2, QString::fromStdString(panel2)); }

 private:
  MainWindow* window_;
};

}  // namespace


HelpWindow* MainWindow::helpWindow() const {
  // A window of its own, owned here but not parented: a modal dialog blocks its parent's
  // windows, and help opened from a dialog has to stay usable beside it.
  if (!help_) help_ = new HelpWindow;
  return help_;
}

void MainWindow::connectCommands() {
  auto openWith = [this](QAction* action, int filter) {
    connect(action, &QAction::triggered, this, [this, filter] { openDataFileDialog(filter); });
  };
  openWith(actOpenAll_, 0);
  openWith(actOpenExcel_, 1);
  openWith(actOpenSdf_, 2);
  openWith(actOpenCsv_, 3);
  openWith(toolOpenData_, 0);
  connect(actClose_, &QAction::triggered, this, [this] {
    analysis_->Initialize();
    analysis_->rd.InitializeSettings(1);
    initializeState();
  });
  connect(actInputScreen_, &QAction::triggered, this, &MainWindow::openReadSettings);
  connect(actSaveUsedData_, &QAction::triggered, this, &MainWindow::saveUsedData);
  connect(actSaveRegressionCurve_, &QAction::triggered, this, &MainWindow::saveRegressionCurve);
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
  connect(actShowBands_, &QAction::toggled, this, &MainWindow::drawBands);
  connect(toolRun_, &QAction::triggered, this, &MainWindow::runAnalysis);
  connect(toolStop_, &QAction::triggered, this, &MainWindow::stopAnalysis);
  for (QAction* a : menuHelp_->actions())
    if (a->data().isValid()) connect(a, &QAction::triggered, this, [this, a] { showHelp(a->data().toString()); });
  connect(toolHelp_, &QAction::triggered, this, [this] { helpWindow()->showContents(); });
  connect(buttonExplanation_, &QPushButton::clicked, this, [this] { showHelp(T(gt::kHelpTopicExplanation)); });
  connect(frmEquSet_, &TFrmEquSet::helpRequested, this, &MainWindow::showHelp);
  connect(frmReadData_, &TFrmReadData::helpRequested, this, &MainWindow::showHelp);
  frmReadData_->setProgress(progress_);
  connectAnalysisCommands();

  connect(comboBoxEq_, &QComboBox::activated, this, &MainWindow::modelSelected);
  connect(editEqDim_, &QSpinBox::valueChanged, this, &MainWindow::dimChanged);
  connect(buttonEquSet_, &QPushButton::clicked, this, &MainWindow::defineEquation);

  connect(buttonCopyEstimates_, &QPushButton::clicked, this, &MainWindow::copyEstimatesToInit);
  connect(buttonInitDefault_, &QPushButton::clicked, this, &MainWindow::resetInitialGrid);
  connect(buttonDrawInitial_, &QPushButton::clicked, this, &MainWindow::drawInitialLine);
  connect(buttonCopyResults_, &QPushButton::clicked, this, &MainWindow::copyResultsSummary);
  // "定数化" is toggled by a click, never typed.
  connect(gridCoefInit_, &QTableWidget::cellClicked, this, [this](int row, int col) {
    if (col != 1 || row < 1) return;
    QTableWidgetItem* it = gridCoefInit_->item(row, 1);
    const bool on = it->checkState() != Qt::Checked;
    it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    analysis_->initGrid[static_cast<std::size_t>(row - 1)].constant = on;
  });
  connect(radioDerivApprox_, &QRadioButton::toggled, this, [this](bool approx) {
    if (updatingModel_) return;
    analysis_->eq.view.derivMethod = approx ? TDerivMethod::dmApproximate : TDerivMethod::dmFromFormulas;
  });

  connect(comboBoxResidualX_, &QComboBox::activated, this, [this] { drawResidualAndQQ(); });
  connect(residualYButtons_, &QButtonGroup::idClicked, this, [this] { drawResidualAndQQ(); });
  connect(buttonQQSet_, &QPushButton::clicked, this, &MainWindow::redrawQQ);

  for (ChartView* view : {charts_->scatterView, charts_->residualView, charts_->qqView}) {
    connect(view, &ChartView::readout, this, [this](const QString& text) { setPanelText(0, text); });
    connect(view, &ChartView::symbolClicked, this,
            [this, view](PointSeries* series, int index) { symbolClicked(view, series, index); });
  }
  connect(charts_->scatterView, &ChartView::escapePressed, this, [this] {
    if (analysis_->s.isMasking) setMaskingMode(false);
  });

  chartCommands_->connectWindow(this);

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
  for (int i = 0; i < StatusPanels::kPanelCount; ++i) setPanelText(i, QString());
  a.s.isMasking = false;
  toolMasking_->setChecked(false);

  updatingModel_ = true;
  comboBoxEq_->clear();
  for (const std::string& entry : a.eq.modelList) comboBoxEq_->addItem(Q(entry));
  comboBoxEq_->setCurrentIndex(0);
  editEqDim_->setValue(1);
  updatingModel_ = false;
  a.eq.m = 1;
  a.eq.SelectModel(0, 0);
  previousModel_ = 0;
  editLambdaMax_->setText(Q(a.cond.lambdaMax));
  editMaxIteration_->setText(Q(a.cond.maxIter));
  editIncrement_->setText(Q(a.cond.increment));
  editConfidence_->setText(Q(a.cond.level));
  showModelView();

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
  actUnmask_->setVisible(false);
  actMasking_->setEnabled(false);

  setUpInitialValueGrid(a.s.NC);
  refreshViews(ViewChange::Closed);
  chartCommands_->loadDefaultFormat();
}

void MainWindow::disableOnStart() {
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
  actSaveUsedData_->setEnabled(true);
  // The run follows the model's variable count; settings files, exports and the look dialogs
  // come with their own commands.
  toolRun_->setEnabled(analysis_->RunAllowed());
  actRun_->setEnabled(analysis_->RunAllowed());
  for (QAction* act : {toolSymbols_, actChartSymbols_}) act->setEnabled(true);
  toolRefresh_->setEnabled(false);
  actChartRefresh_->setEnabled(false);
  toolSaveSettingsNew_->setEnabled(true);
  actSaveSettingsNew_->setEnabled(true);
  toolSaveSettingsOver_->setEnabled(false);
  actSaveSettingsOver_->setEnabled(false);
}

void MainWindow::updateCaption() {
  const TReadData& rd = analysis_->rd;
  QString base = QFileInfo(Q(rd.InputFile)).fileName();
  if (rd.FLkind == fkXLS && !rd.SheetName.empty()) base += QStringLiteral("; ") + Q(rd.SheetName);
  if ((rd.FLkind == fkSDF || rd.FLkind == fkTSD) && analysis_->series.ScrollVisible())
    base += QStringLiteral("; Burst ") + QString::number(analysis_->series.BurstPosition - 1);
  if (!analysis_->s.rftFL.empty()) base = QFileInfo(Q(analysis_->s.rftFL)).fileName() + QStringLiteral(" / ") + base;
  setWindowTitle(QStringLiteral("Curvalon - ") + base);
}

// ---- Data -------------------------------------------------------------------------------------

void MainWindow::openDataFileDialog(int filterIndex) {
  if (chooseDataFile) {
    const QString file = chooseDataFile(filterIndex);
    if (!file.isEmpty()) openDataSource(file);
    return;
  }
  const QStringList filters = T(gt::kDataOpenFilter).split(QStringLiteral(";;"));
  QFileDialog dialog(this, T(gt::kToolOpenData), dataOpenFolder_);
  dialog.setObjectName(QStringLiteral("OpenDataDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.value(filterIndex));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().first();
  dataOpenFolder_ = QFileInfo(file).absolutePath();
  programIni_.sourceFile = file.toStdString();
  openDataSource(file);
}

bool MainWindow::openDataSource(const QString& fileName) {
  TAnalysis& a = *analysis_;
  std::vector<long long> masked;
  setPanelText(0, T(gt::kReadingData));
  const bool opened = a.rd.OpenSource(fileName.toStdString(), masked, progress_);
  progress_->Finish();
  setPanelText(0, QString());
  if (!opened) return false;
  // A data source opened by itself is no longer the one a settings file named.
  a.s.rftFL.clear();
  toolSaveSettingsOver_->setEnabled(false);
  actSaveSettingsOver_->setEnabled(false);
  charts_->curveRange.Clear();
  if (frmReadData_->execForSource() != QDialog::Accepted) return false;
  return afterSourceConfirmed();
}

namespace {

// The window's file dialog for a data file the settings file cannot supply.
class WindowSettingsHooks : public TSettingsWindowHooks {
 public:
  WindowSettingsHooks(QWidget* parent, const std::function<QString(const QString&, const QString&, const QString&)>& choose,
                      QString& dataOpenFolder)
      : parent_(parent), choose_(choose), dataOpenFolder_(dataOpenFolder) {}

  std::optional<std::string> OpenDataFileDialog(const TDataFileRequest& request) override {
    const QString folder = Q(request.folder);
    const QString name = Q(request.fileName);
    QString filter;
    if (!request.filter.empty()) {
      // "label|pattern" as the dialog takes it: "label (pattern)".
      const QString f = Q(request.filter);
      const int bar = f.indexOf(QLatin1Char('|'));
      filter = bar < 0 ? f : f.left(bar) + QStringLiteral(" (") + f.mid(bar + 1) + QLatin1Char(')');
    }
    QString file;
    if (choose_) {
      file = choose_(folder, name, filter);
    } else {
      QFileDialog dialog(parent_, T(gt::kToolOpenData), folder);
      dialog.setObjectName(QStringLiteral("OpenDataDialog"));
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setFileMode(QFileDialog::ExistingFile);
      if (filter.isEmpty())
        dialog.setNameFilters(T(gt::kDataOpenFilter).split(QStringLiteral(";;")));
      else
        dialog.setNameFilter(filter);
      if (!name.isEmpty()) dialog.selectFile(name);
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
    }
    if (file.isEmpty()) return std::nullopt;
    return QFileInfo(file).absoluteFilePath().toStdString();
  }
  void DataFileSettled(const std::string& path) override { dataOpenFolder_ = QFileInfo(Q(path)).absolutePath(); }

 private:
  QWidget* parent_;
  const std::function<QString(const QString&, const QString&, const QString&)>& choose_;
  QString& dataOpenFolder_;
};

}  // namespace

bool MainWindow::openSettingsFile(const QString& fileName) {
  TAnalysis& a = *analysis_;
  WindowSettingsHooks hooks(this, chooseSettingsDataFile, dataOpenFolder_);
  chartCommands_->takeLook(chartLook_, settingsMemo_);
  TSettingsWindow w{a, chartLook_, settingsMemo_, &hooks, &programIni_.paraFiles, progress_};
  setPanelText(0, T(gt::kReadingData));
  const bool read = ReadParametersForDataFile(w, QFileInfo(fileName).absoluteFilePath().toStdString());
  progress_->Finish();
  setPanelText(0, QString());
  if (!read) return false;
  a.s.rftFL = QFileInfo(fileName).absoluteFilePath().toStdString();
  QStringList lines;
  for (const std::string& l : settingsMemo_.lines) lines << Q(l);
  memo_->setPlainText(lines.join(QLatin1Char('\n')));
  chartCommands_->applyLook(chartLook_, settingsMemo_);
  editLambdaMax_->setText(Q(a.cond.lambdaMax));
  editMaxIteration_->setText(Q(a.cond.maxIter));
  editIncrement_->setText(Q(a.cond.increment));
  editConfidence_->setText(Q(a.cond.level));
  updatingModel_ = true;
  comboBoxEq_->clear();
  for (const std::string& entry : a.eq.modelList) comboBoxEq_->addItem(Q(entry));
  comboBoxEq_->setCurrentIndex(a.eq.idEq);
  editEqDim_->setValue(a.eq.m);
  updatingModel_ = false;
  previousModel_ = a.eq.idEq;
  if (frmReadData_->execForSource() != QDialog::Accepted) return false;
  const bool loaded = afterSourceConfirmed();
  setUpInitialValueGrid(a.s.NC);
  if (loaded) settingsFileTaken(a.s.rftFL);
  updateCaption();
  return loaded;
}

bool MainWindow::openStartupSettingsFile(const QString& fileName) {
  // The window has just come up: let it take its size and draw the empty charts at that size
  // before the dialogs cover it.
  QCoreApplication::processEvents();
  for (QCustomPlot* chart : {chartScatter_, chartResidual_, chartQQ_}) chart->replot();
  progress_->Reset(gt::kStartupReading);
  // Counts up while the file and its data source are read; the read-settings dialog ends it.
  int percent = 0;
  QTimer tick;
  tick.setInterval(50);
  connect(&tick, &QTimer::timeout, this, [this, &tick, &percent] {
    if (frmReadData_->isVisible()) {
      tick.stop();
      progress_->Finish();
      return;
    }
    if (percent < 100) ++percent;
    progress_->BarPosition(percent);
  });
  tick.start();
  const bool read = openSettingsFile(fileName);
  tick.stop();
  progress_->Finish();
  if (!read) return false;
  dataOpenFolder_ = QFileInfo(fileName).absolutePath();
  rebuildRecentMenu(menuOpenSettings_, programIni_.paraFiles, kFixedSettingsItems);
  return true;
}

bool MainWindow::afterSourceConfirmed() {
  TAnalysis& a = *analysis_;
  const int Nx = a.rd.Settings.Nx;
  // The confirmed source (with its sheet or burst) is what a settings file names.
  a.s.InputData = a.rd.ConfirmedFileName();
  // The model keeps its choice; its variable count is checked against the new settings.
  a.eq.SelectModel(a.eq.idEq, Nx);
  if (a.eq.idEq != 1) {
    updatingModel_ = true;
    editEqDim_->setValue(a.eq.m);
    updatingModel_ = false;
  }
  if (a.s.isMasking) setMaskingMode(false);
  const bool loaded = loadObservations();
  if (loaded && programIni_.dataFiles.MoveToTop(a.s.InputData))
    rebuildRecentMenu(menuOpenData_, programIni_.dataFiles, kFixedDataItems);
  dataRead_ = dataRead_ || loaded;
  if (loaded) enableAfterLoad();
  setUpCoefficients();
  showModelView();
  return loaded;
}

bool MainWindow::loadObservations() {
  updateCaption();
  const bool loaded = analysis_->LoadObservations();
  refreshViews(ViewChange::Loaded, loaded);
  return loaded;
}

bool MainWindow::setUpCoefficients() {
  TAnalysis& a = *analysis_;
  if (!a.SetUpCoefficients()) return false;
  setUpInitialValueGrid(a.s.NC);
  gridCoefficients_->setSize(a.s.NC + 1, gridCoefficients_->columnCount());
  if (a.s.ni > 1 && charts_->data->isActive()) {
    charts_->clearScatter();
    updateMaskingCommands();
  }
  regressionLineGone();
  toolRun_->setEnabled(a.RunAllowed());
  actRun_->setEnabled(a.RunAllowed());
  buttonCopyResults_->setEnabled(false);
  return true;
}

// ---- Settings files ---------------------------------------------------------------------------

void MainWindow::settingsFileTaken(const std::string& path) {
  settingsOpenFolder_ = QFileInfo(Q(path)).absolutePath();
  toolSaveSettingsOver_->setEnabled(true);
  actSaveSettingsOver_->setEnabled(true);
  programIni_.paraFiles.MoveToTop(path);
  rebuildRecentMenu(menuOpenSettings_, programIni_.paraFiles, kFixedSettingsItems);
  updateCaption();
}

bool MainWindow::saveSettingsTo(const std::string& path, bool asNew) {
  TAnalysis& a = *analysis_;
  pullConditions();
  settingsMemo_.lines.clear();
  // An empty memo has no lines.
  const QString memoText = memo_->toPlainText();
  if (!memoText.isEmpty())
    for (const QString& l : memoText.split(QLatin1Char('\n'))) settingsMemo_.lines.push_back(l.toStdString());
  chartCommands_->takeLook(chartLook_, settingsMemo_);
  TSettingsWindow w{a, chartLook_, settingsMemo_, nullptr, &programIni_.paraFiles, progress_};
  const bool saved = asNew ? SaveSettingsAs(w, path) : SaveParametersForDataFile(w, path);
  if (saved) settingsFileTaken(a.s.rftFL);
  return saved;
}

void MainWindow::saveSettingsNew() {
  const TSaveDialogPreset preset = NewSaveDialogPreset(*analysis_);
  QString file;
  if (chooseSettingsSaveFile) {
    file = chooseSettingsSaveFile(Q(preset.folder), Q(preset.fileName));
  } else {
    QFileDialog dialog(this, T(gt::kToolSaveSettingsNew), Q(preset.folder));
    dialog.setObjectName(QStringLiteral("SaveSettingsDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(T(gt::kSettingsFilter));
    dialog.selectFile(preset.fileName.empty() ? T(gt::kSettingsDefaultName) : Q(preset.fileName));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
  }
  if (file.isEmpty()) return;
  saveSettingsTo(QFileInfo(file).absoluteFilePath().toStdString(), true);
}

void MainWindow::saveSettingsOver() {
  const std::string path = analysis_->s.rftFL;
  if (path.empty()) return;
  saveSettingsTo(path, false);
}

void MainWindow::openSettingsDialog() {
  QString folder = settingsOpenFolder_;
  if (folder.isEmpty() && !analysis_->s.rftFL.empty()) folder = QFileInfo(Q(analysis_->s.rftFL)).absolutePath();
  QString file;
  if (chooseSettingsOpenFile) {
    file = chooseSettingsOpenFile(folder);
  } else {
    QFileDialog dialog(this, T(gt::kToolOpenSettings), folder);
    dialog.setObjectName(QStringLiteral("OpenSettingsDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(T(gt::kSettingsFilter));
    dialog.selectFile(T(gt::kSettingsDefaultName));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
  }
  if (file.isEmpty()) return;
  openSettingsFile(file);
}

void MainWindow::openReadSettings() {
  if (frmReadData_->execForSource() != QDialog::Accepted) return;
  afterSourceConfirmed();
}

void MainWindow::showBasicStats() {
  const TResultTables& t = analysis_->s.tables;
  editSampleCount_->setText(Q(t.SampleSize));
  FillGrid(gridBasicStats_, t.BasicStats);
  gridBasicStats_->fitColumns();
  gridBasicStats_->setMaximumHeight(gridBasicStats_->heightForAllRows());
  FillGrid(gridCorrelation_, t.Correlation);
  gridCorrelation_->fitColumns();
  gridCorrelation_->setMaximumHeight(gridCorrelation_->heightForAllRows());
  pageControlMain_->setCurrentWidget(tabBasicStats_);
}

void MainWindow::showResultTables() {
  const TResultTables& t = analysis_->s.tables;
  FillGrid(gridResults_, t.Results);
  FillGrid(gridAnova_, t.ANOVA);
  FillGrid(gridCoefficients_, t.Coefficients);
  setPanelText(2, Q(t.Status2));
}

void MainWindow::showFitStep() {
  showResultTables();
  QCoreApplication::processEvents();
}

// ---- Model ------------------------------------------------------------------------------------

void MainWindow::showModelView() {
  const TModelView& v = analysis_->eq.view;
  updatingModel_ = true;
  setEqDimEditable(v.dimField == TDimField::dfEditable);
  labelEqDim_->setVisible(v.dimField != TDimField::dfHidden);
  editEqDim_->setVisible(v.dimField != TDimField::dfHidden);
  radioGroupDerivative_->setEnabled(v.derivChoiceEnabled);
  (v.derivMethod == TDerivMethod::dmApproximate ? radioDerivApprox_ : radioDerivFormulas_)->setChecked(true);
  labelIncrement_->setVisible(v.derivMethod == TDerivMethod::dmApproximate);
  editIncrement_->setVisible(v.derivMethod == TDerivMethod::dmApproximate);
  checkBoxOptimizeInit_->setVisible(v.initOptimiseShown);
  if (!v.initOptimiseShown) checkBoxOptimizeInit_->setChecked(false);
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabCondition1_), v.initPagesShown);
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabCondition2_), v.initPagesShown);
  pageControlMain_->setCurrentWidget(v.initPagesShown ? tabCondition1_ : tabResults_);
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
  a.eq.SelectModel(index, dataRead_ ? a.rd.Settings.Nx : 0);
  previousModel_ = index;
  if (index != 1) {
    updatingModel_ = true;
    editEqDim_->setValue(a.eq.m);
    updatingModel_ = false;
  }
  refreshViews(ViewChange::LinesCleared);
  if (dataRead_) setUpCoefficients();
  else setUpInitialValueGrid(a.eq.NC);
  showModelView();
}

void MainWindow::dimChanged(int value) {
  if (updatingModel_) return;
  TAnalysis& a = *analysis_;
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
  if (!frmEquSet_->Setting(Equ)) return;
  a.eq.SetUserEquation(Equ, a.dialog.EditEqName, dataRead_ ? a.rd.Settings.Nx : 0);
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
  TAnalysis& a = *analysis_;
  a.cond.lambdaMax = editLambdaMax_->text().toStdString();
  a.cond.maxIter = editMaxIteration_->text().toStdString();
  a.cond.increment = editIncrement_->text().toStdString();
  a.cond.anovaLevel = editAnovaLevel_->text().toStdString();
  a.cond.level = editConfidence_->text().toStdString();
  a.cond.optimiseStart = checkBoxOptimizeInit_->isVisible() && checkBoxOptimizeInit_->isChecked();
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
  if (!a.s.isCalStop) return;
  pullConditions();
  // What the window shows while the fit works; restored below however it ends.
  pageControlMain_->setCurrentWidget(tabResults_);
  setPanelText(0, T(app_text::kCalculating));
  toolRun_->setEnabled(false);
  actRun_->setEnabled(false);
  toolStop_->setEnabled(true);
  QCoreApplication::processEvents();

  WindowFitListener listener(this);
  // The window's drawing leaves floating-point status flags behind (the charts meet NaN and
  // infinities as a matter of course); the fit reads those flags, so it starts from clean ones.
  std::feclearexcept(FE_ALL_EXCEPT);
  const TRunOutcome outcome = a.Run(&listener, *progress_);
  progress_->Finish();
  setPanelText(0, QString());
  if (a.s.idEq == 5 && a.cond.optimiseStart) pushInitialGrid();
  refreshViews(ViewChange::Fitted, outcome.started && a.s.isRegressOK);
  if (outcome.started && !a.s.isRegressOK && pageControlMain_->isTabVisible(pageControlMain_->indexOf(tabCondition1_)))
    pageControlMain_->setCurrentWidget(tabCondition1_);
  buttonCopyResults_->setEnabled(outcome.started);
  toolRun_->setEnabled(a.RunAllowed());
  actRun_->setEnabled(a.RunAllowed());
  toolStop_->setEnabled(false);
}

void MainWindow::stopAnalysis() {
  TAnalysis& a = *analysis_;
  if (a.s.isCalStop) return;
  a.Stop();
  toolRun_->setEnabled(true);
  actRun_->setEnabled(true);
  toolStop_->setEnabled(false);
}

void MainWindow::copyEstimatesToInit() {
  pullConditions();
  if (analysis_->CopyResultsToInitialValues()) pushInitialGrid();
}

void MainWindow::resetInitialGrid() {
  analysis_->ResetInitialGrid();
  editIncrement_->setText(Q(analysis_->cond.increment));
  pushInitialGrid();
  gridCoefInit_->setCurrentCell(1, 2);
}

void MainWindow::drawInitialLine() {
  TAnalysis& a = *analysis_;
  pullConditions();
  std::vector<double> C;
  for (int k = 0; k < a.s.NC; ++k) {
    const auto v = ReadNumberField(a.initGrid[static_cast<std::size_t>(k)].init);
    if (!v) return;
    C.push_back(*v);
  }
  const bool drawn = charts_->drawInitialLine(a, C);
  updateMaskingCommands();
  if (drawn || a.s.ni == 1) {
    actChartRefresh_->setEnabled(true);
    toolRefresh_->setEnabled(true);
  }
}

// ---- Charts -----------------------------------------------------------------------------------

int MainWindow::residualYItem() const { return std::max(residualYButtons_->checkedId(), 0); }

void MainWindow::rebuildResidualXItems() {
  const TReadData& rd = analysis_->rd;
  std::vector<std::string> xNames;
  for (int k = 1; k <= analysis_->s.ni && k < kNumXNames; ++k) xNames.push_back(rd.ItemName.x[static_cast<std::size_t>(k)]);
  const std::vector<std::string> items = ResidualXItems(rd.ItemName.y, xNames);
  const int keep = KeepXItem(comboBoxResidualX_->currentIndex(), static_cast<int>(items.size()));
  comboBoxResidualX_->clear();
  for (const std::string& t : items) comboBoxResidualX_->addItem(Q(t));
  comboBoxResidualX_->setCurrentIndex(keep);
}

void MainWindow::drawResidualAndQQ() {
  TAnalysis& a = *analysis_;
  if (!a.s.isRegressOK || a.s.NS == 0) return;
  const auto yItem = static_cast<TResidualItem>(residualYItem());
  if (!charts_->drawResidualChart(a, std::max(comboBoxResidualX_->currentIndex(), 0), yItem,
                                  comboBoxResidualX_->currentText().toStdString()))
    return;
  redrawQQ();
}

void MainWindow::redrawQQ() {
  TAnalysis& a = *analysis_;
  if (!a.s.isRegressOK || charts_->residuals->count() == 0) return;
  charts_->drawQQChart(a, static_cast<TResidualItem>(residualYItem()), editAlpha_->text().toStdString(),
                       editBeta_->text().toStdString());
}

void MainWindow::graphRefresh() { refreshViews(ViewChange::LinesCleared); }

void MainWindow::updateMaskingCommands() {
  const bool on = charts_->data->isActive();
  if (!analysis_->s.isMasking) {
    actMasking_->setEnabled(on);
    toolMasking_->setEnabled(on);
  }
  // Every chart's "プロットデータのコピー(&P)" copies the scatter chart's data series.
  for (QCustomPlot* chart : {chartScatter_, chartResidual_, chartQQ_})
    for (QAction* a : chart->actions())
      if (a->objectName() == QStringLiteral("PopupCopyPlotData")) a->setEnabled(on);
}

void MainWindow::updateUnmaskVisibility() {
  const auto& mask = analysis_->rd.Mask;
  actUnmask_->setVisible(std::find(mask.begin(), mask.end(), rpMasked) != mask.end());
}

void MainWindow::toggleMasking() { setMaskingMode(!analysis_->s.isMasking); }

void MainWindow::setMaskingMode(bool on) {
  TAnalysisState& s = analysis_->s;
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
    const long long p = row - 1;
    if (p >= 0 && static_cast<std::size_t>(p) < a.rd.Mask.size()) a.rd.Mask[static_cast<std::size_t>(p)] = rpMasked;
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
  if (row + a.rd.Settings.FixedRows - 1 < a.rd.Table.RowCount()) {
    if (prompter().question((text + QStringLiteral("\n") + T(gt::kAskInputScreen)).toStdString())) {
      const int result = frmReadData_->execForRow(row);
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
  for (int r = 1; r < a.rd.Table.RowCount(); ++r) a.rd.Table.SetCell(0, r, std::to_string(r));
  loadObservations();
  charts_->drawObservations(a);
  setMaskingMode(false);
  updateMaskingCommands();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A fit in progress is stopped first; its loop returns before the window goes.
  if (!analysis_->s.isCalStop) analysis_->Stop();
  writeProgramIni();
  chartCommands_->saveDefaultFormat();
  QMainWindow::closeEvent(event);
}

}  // namespace curvalon
