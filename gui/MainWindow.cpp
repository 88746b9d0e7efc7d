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

#include "Charts.h"
#include "EquationDialog.h"
#include "GuiTexts.h"
#include "HelpWindow.h"
#include "ProgressDialog.h"
#include "ReadDataDialog.h"
#include "SaveDataDialog.h"
#include "StatusPanels.h"
#include "StringGrid.h"
#include "ToolIcons.h"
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

namespace {

QString T(const char* text) { return QString::fromUtf8(text); }

template <std::size_t N>
QStringList Texts(const std::array<const char*, N>& texts) {
  QStringList list;
  for (const char* t : texts) list << T(t);
  return list;
}

QLineEdit* NumberField(const char* text, const QString& objectName, int width = 90) {
  auto* edit = new QLineEdit(T(text));
  edit->setObjectName(objectName);
  edit->setFixedWidth(width);
  return edit;
}

// A filter as the program writes it ("label|pattern|label|pattern", patterns separated by
// ";") in the file dialog's form, each pattern in lower and upper case: the dialog matches
// names case-sensitively here.
QStringList DialogFilters(const char* filter) {
  const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i].trimmed();
    if (label.endsWith(QLatin1Char(')')) && label.contains(QLatin1Char('(')))
      label = label.left(label.lastIndexOf(QLatin1Char('('))).trimmed();
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      for (const QString& v : {p.toLower(), p.toUpper()})
        if (!patterns.contains(v)) patterns << v;
    filters << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

QPushButton* Button(const char* text, const QString& objectName) {
  auto* button = new QPushButton(T(text));
  button->setObjectName(objectName);
  return button;
}

}  // namespace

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
  frmEquSet_ = new TFrmEquSet(analysis_->dialog, this);
  frmReadData_ = new TFrmReadData(*analysis_, this);
  progress_ = new TProgressDialog(this);
  frmSaveData_ = new TFrmSaveData(this);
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
}

void MainWindow::setPanelText(int panel, const QString& text) { statusPanels_->setPanelText(panel, text); }

QString MainWindow::panelText(int panel) const { return statusPanels_->panelText(panel); }

QAction* MainWindow::pending(QAction* action) {
  action->setEnabled(false);
  return action;
}

QWidget* MainWindow::pending(QWidget* widget) {
  widget->setEnabled(false);
  return widget;
}

QAction* MainWindow::makeAction(const char* text, const char* objectName, QObject* parent) {
  auto* action = new QAction(T(text), parent ? parent : this);
  action->setObjectName(QString::fromLatin1(objectName));
  return action;
}

void MainWindow::createActions() {
  actOpenAll_ = makeAction(gt::kOpenAllFiles, "MenuOpenAllFiles");
  actOpenExcel_ = makeAction(gt::kOpenExcel, "MenuOpenExcel");
  actOpenSdf_ = makeAction(gt::kOpenSdf, "MenuOpenSdf");
  actOpenCsv_ = makeAction(gt::kOpenCsv, "MenuOpenCsv");
  actOpenSettings_ = makeAction(gt::kOpenSettings, "MenuOpenSettings");
  actSaveSettingsNew_ = pending(makeAction(gt::kSaveSettingsNew, "MenuSaveSettingsNew"));
  actSaveSettingsOver_ = pending(makeAction(gt::kSaveSettingsOver, "MenuSaveSettingsOver"));
  actMakeData_ = pending(makeAction(gt::kMakeData, "MenuMakeData"));
  actSaveUsedData_ = makeAction(gt::kSaveUsedData, "MenuSaveUsedData");
  actSaveRegressionCurve_ = makeAction(gt::kSaveRegressionCurve, "MenuSaveRegressionCurve");
  actSaveSplineCurve_ = pending(makeAction(gt::kSaveSplineCurve, "MenuSaveSplineCurve"));
  actSaveChartImage_ = pending(makeAction(gt::kSaveChartImage, "MenuSaveChartImage"));
  actPrintPreview_ = pending(makeAction(gt::kPrintPreview, "MenuPrintPreview"));
  actPrint_ = pending(makeAction(gt::kPrint, "MenuPrint"));
  actClose_ = makeAction(gt::kClose, "MenuClose");
  actQuit_ = makeAction(gt::kQuit, "MenuQuit");
  connect(actQuit_, &QAction::triggered, this, &QWidget::close);

  actInputScreen_ = makeAction(gt::kInputScreen, "MenuInputScreen");
  actMasking_ = makeAction(gt::kMasking, "MenuMasking");
  actUnmask_ = makeAction(gt::kUnmask, "MenuUnmask");

  actChartTitle_ = pending(makeAction(gt::kChartTitle, "MenuChartTitle"));
  actChartLegend_ = pending(makeAction(gt::kChartLegend, "MenuChartLegend"));
  actChartAxes_ = pending(makeAction(gt::kChartAxes, "MenuChartAxes"));
  actChartSymbols_ = pending(makeAction(gt::kChartSymbols, "MenuChartSymbols"));
  actChartRefresh_ = makeAction(gt::kChartRefresh, "MenuChartRefresh");
  actCopyEnhancedMetafile_ = pending(makeAction(gt::kCopyEnhancedMetafile, "MenuCopyEnhancedMetafile"));
  actCopyWindowsMetafile_ = pending(makeAction(gt::kCopyWindowsMetafile, "MenuCopyWindowsMetafile"));
  actCopyBitmapFile_ = pending(makeAction(gt::kCopyBitmapFile, "MenuCopyBitmapFile"));
  actLoadGraphFormat_ = pending(makeAction(gt::kLoadGraphFormat, "MenuLoadGraphFormat"));
  actSaveGraphFormat_ = pending(makeAction(gt::kSaveGraphFormat, "MenuSaveGraphFormat"));

  actRun_ = makeAction(gt::kRun, "MenuRun");
  // Kept in the menu for its place but never offered: the equation is defined from the
  // equation bar's button.
  actEquationMenu_ = makeAction(gt::kEquationMenu, "MenuEquation");
  actEquationMenu_->setEnabled(false);
  actPredict_ = pending(makeAction(gt::kPredict, "MenuPredict"));
  actSpline_ = pending(makeAction(gt::kSpline, "MenuSpline"));
  actKendall_ = pending(makeAction(gt::kKendall, "MenuKendall"));
  actAnova_ = pending(makeAction(gt::kAnova, "MenuAnova"));
}

void MainWindow::createMenus() {
  menuFile_ = menuBar()->addMenu(T(gt::kMenuFile));
  menuFile_->setObjectName(QStringLiteral("MenuFile"));
  menuOpenData_ = menuFile_->addMenu(T(gt::kMenuOpenData));
  menuOpenData_->setObjectName(QStringLiteral("MenuOpenData"));
  menuOpenData_->addActions({actOpenAll_, actOpenExcel_, actOpenSdf_, actOpenCsv_});
  menuOpenSettings_ = menuFile_->addMenu(T(gt::kMenuOpenSettings));
  menuOpenSettings_->setObjectName(QStringLiteral("MenuOpenSettingsList"));
  menuOpenSettings_->addAction(actOpenSettings_);
  menuFile_->addAction(actSaveSettingsNew_);
  menuFile_->addAction(actSaveSettingsOver_);
  menuFile_->addSeparator();
  menuFile_->addAction(actMakeData_);
  menuFile_->addSeparator();
  menuFile_->addAction(actSaveUsedData_);
  menuFile_->addAction(actSaveRegressionCurve_);
  menuFile_->addAction(actSaveSplineCurve_);
  menuFile_->addAction(actSaveChartImage_);
  menuFile_->addSeparator();
  menuFile_->addAction(actPrintPreview_);
  menuFile_->addAction(actPrint_);
  menuFile_->addSeparator();
  menuFile_->addAction(actClose_);
  menuFile_->addAction(actQuit_);

  menuData_ = menuBar()->addMenu(T(gt::kMenuData));
  menuData_->setObjectName(QStringLiteral("MenuData"));
  menuData_->addAction(actInputScreen_);
  menuData_->addSeparator();
  menuData_->addAction(actMasking_);
  menuData_->addAction(actUnmask_);

  menuGraph_ = menuBar()->addMenu(T(gt::kMenuGraph));
  menuGraph_->setObjectName(QStringLiteral("MenuGraph"));
  menuGraph_->addAction(actChartTitle_);
  menuGraph_->addAction(actChartLegend_);
  menuGraph_->addAction(actChartAxes_);
  menuGraph_->addAction(actChartSymbols_);
  menuGraph_->addSeparator();
  menuGraph_->addAction(actChartRefresh_);
  menuGraph_->addSeparator();
  QMenu* screenCopy = menuGraph_->addMenu(T(gt::kMenuScreenCopy));
  screenCopy->setObjectName(QStringLiteral("MenuScreenCopy"));
  screenCopy->addActions({actCopyEnhancedMetafile_, actCopyWindowsMetafile_, actCopyBitmapFile_});
  menuGraph_->addSeparator();
  menuGraph_->addAction(actLoadGraphFormat_);
  menuGraph_->addAction(actSaveGraphFormat_);

  menuAnalysis_ = menuBar()->addMenu(T(gt::kMenuAnalysis));
  menuAnalysis_->setObjectName(QStringLiteral("MenuAnalysis"));
  menuAnalysis_->addAction(actRun_);
  menuAnalysis_->addAction(actEquationMenu_);
  menuAnalysis_->addSeparator();
  menuAnalysis_->addAction(actPredict_);
  menuAnalysis_->addAction(actSpline_);
  menuAnalysis_->addSeparator();
  menuAnalysis_->addAction(actKendall_);
  menuAnalysis_->addAction(actAnova_);

  menuHelp_ = menuBar()->addMenu(T(gt::kMenuHelp));
  menuHelp_->setObjectName(QStringLiteral("MenuHelp"));
  int index = 0;
  for (const auto& item : gt::kHelpItems) {
    // The last item ("about") stands apart from the topics.
    if (index == static_cast<int>(gt::kHelpItems.size()) - 1) menuHelp_->addSeparator();
    QAction* action = makeAction(item.text, "", menuHelp_);
    action->setObjectName(QStringLiteral("MenuHelp%1").arg(index++));
    action->setData(QString::fromLatin1(item.topic));
    menuHelp_->addAction(action);
  }
}

void MainWindow::createToolBar() {
  toolBar_ = addToolBar(QStringLiteral("ToolBar"));
  toolBar_->setObjectName(QStringLiteral("ToolBarMain"));
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setIconSize(QSize(24, 24));
  toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);

  auto tool = [this](TToolIcon icon, const char* hint, const char* objectName) {
    QAction* action = makeAction(hint, objectName);
    action->setIcon(MakeToolIcon(icon));
    action->setToolTip(T(hint));
    toolBar_->addAction(action);
    return pending(action);
  };
  toolOpenData_ = tool(tiOpenData, gt::kToolOpenData, "ToolButtonOpenData");
  toolReadSettings_ = tool(tiReadSettings, gt::kToolReadSettings, "ToolButtonReadSettings");
  toolMasking_ = tool(tiMasking, gt::kToolMaskingStart, "ToolButtonMasking");
  toolMasking_->setCheckable(true);
  toolBar_->addSeparator();
  toolMakeData_ = tool(tiMakeData, gt::kToolMakeData, "ToolButtonMakeData");
  toolOpenSettings_ = tool(tiOpenSettings, gt::kToolOpenSettings, "ToolButtonOpenSettings");
  toolSaveSettingsNew_ = tool(tiSaveSettingsNew, gt::kToolSaveSettingsNew, "ToolButtonSaveSettingsNew");
  toolSaveSettingsOver_ = tool(tiSaveSettingsOver, gt::kToolSaveSettingsOver, "ToolButtonSaveSettingsOver");
  toolSymbols_ = tool(tiSymbols, gt::kToolSymbols, "ToolButtonSymbols");
  toolBar_->addSeparator();
  toolRefresh_ = tool(tiRefresh, gt::kToolRefresh, "ToolButtonRefresh");
  toolHelp_ = tool(tiHelp, gt::kToolHelp, "ToolButtonHelp");

  // Pushes the run and stop buttons to the right, above the condition and result pages.
  // Widened on every change of the layout (placeRunButtons); until then it takes what is left.
  toolBarStretch_ = new QWidget;
  toolBarStretch_->setObjectName(QStringLiteral("ToolBarStretch"));
  toolBarStretch_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar_->addWidget(toolBarStretch_);

  toolRun_ = tool(tiRun, gt::kToolRun, "ToolButtonRun");
  toolStop_ = tool(tiStop, gt::kToolStop, "ToolButtonStop");
  for (QAction* action : {toolRun_, toolStop_})
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action)))
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

QWidget* MainWindow::createEquationBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("PanelEquation"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 2, 20, 2);
  row->setSpacing(0);
  auto* label = new QLabel(T(gt::kEquationLabel));
  row->addWidget(label);
  row->addSpacing(4);

  comboBoxEq_ = new QComboBox;
  comboBoxEq_->setObjectName(QStringLiteral("ComboBoxEq"));
  comboBoxEq_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  comboBoxEq_->setMinimumContentsLength(30);
  comboBoxEq_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  row->addWidget(comboBoxEq_, 1);
  row->addSpacing(30);

  labelEqDim_ = new QLabel(T(gt::kDimLabel));
  labelEqDim_->setObjectName(QStringLiteral("LabelEqDim"));
  row->addWidget(labelEqDim_);
  row->addSpacing(4);
  editEqDim_ = new QSpinBox;
  editEqDim_->setObjectName(QStringLiteral("EditEqDim"));
  editEqDim_->setMinimum(1);
  editEqDim_->setMaximum(100);
  editEqDim_->setValue(1);
  editEqDim_->setFixedWidth(64);
  row->addWidget(editEqDim_);
  row->addSpacing(10);

  buttonEquSet_ = Button(gt::kEquationButton, QStringLiteral("ButtonEquSet"));
  row->addWidget(buttonEquSet_);
  return bar;
}

QCustomPlot* MainWindow::createChart(const QString& objectName) {
  auto* chart = new QCustomPlot;
  chart->setObjectName(objectName);
  chart->setMinimumSize(300, 200);
  chart->setContextMenuPolicy(Qt::ActionsContextMenu);
  chart->addAction(pending(makeAction(gt::kPopupCopyMetafile, "PopupCopyMetafile", chart)));
  QAction* bitmap = makeAction(gt::kPopupCopyBitmap, "PopupCopyBitmap", chart);
  connect(bitmap, &QAction::triggered, this, [chart] { QGuiApplication::clipboard()->setPixmap(chart->toPixmap()); });
  chart->addAction(bitmap);
  QAction* plotData = makeAction(gt::kPopupCopyPlotData, "PopupCopyPlotData", chart);
  chart->addAction(plotData);
  return chart;
}

QWidget* MainWindow::createChartPages() {
  pageControlChart_ = new QTabWidget;
  pageControlChart_->setObjectName(QStringLiteral("PageControlChart"));

  // Scatter chart.
  chartScatter_ = createChart(QStringLiteral("ChartScatter"));
  auto* scatterPage = new QWidget;
  scatterPage->setObjectName(QStringLiteral("TabSheetScatter"));
  auto* scatterColumn = new QVBoxLayout(scatterPage);
  scatterColumn->setContentsMargins(2, 2, 2, 2);
  scatterColumn->addWidget(chartScatter_);
  pageControlChart_->addTab(scatterPage, T(gt::kPageScatter));

  // The y-item choice belongs to both the residual and the Q-Q page; it is moved to whichever
  // of the two is shown.
  radioGroupResidualY_ = new QGroupBox(T(gt::kResidualYGroup));
  radioGroupResidualY_->setObjectName(QStringLiteral("RadioGroupResidualY"));
  auto* yItems = new QHBoxLayout(radioGroupResidualY_);
  residualYButtons_ = new QButtonGroup(radioGroupResidualY_);
  for (int i = 0; i < static_cast<int>(gt::kResidualYItems.size()); ++i) {
    auto* radio = new QRadioButton(T(gt::kResidualYItems[i]));
    radio->setObjectName(QStringLiteral("RadioResidualY%1").arg(i));
    radio->setChecked(i == 0);
    residualYButtons_->addButton(radio, i);
    yItems->addWidget(radio);
  }

  // Residual chart.
  chartResidual_ = createChart(QStringLiteral("ChartResidual"));
  auto* residualPage = new QWidget;
  residualPage->setObjectName(QStringLiteral("TabSheetResidual"));
  auto* residualColumn = new QVBoxLayout(residualPage);
  residualColumn->setContentsMargins(2, 2, 2, 2);
  residualColumn->addWidget(chartResidual_, 1);
  residualControls_ = new QHBoxLayout;
  residualControls_->addWidget(new QLabel(T(gt::kResidualXLabel)));
  comboBoxResidualX_ = new QComboBox;
  comboBoxResidualX_->setObjectName(QStringLiteral("ComboBoxResidualX"));
  comboBoxResidualX_->setMinimumContentsLength(16);
  comboBoxResidualX_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  residualControls_->addWidget(comboBoxResidualX_);
  residualControls_->addSpacing(16);
  residualControls_->addStretch(1);
  residualColumn->addLayout(residualControls_);
  pageControlChart_->addTab(residualPage, T(gt::kPageResidual));

  // Q-Q chart with the plotting-position constants.
  chartQQ_ = createChart(QStringLiteral("ChartQQ"));
  auto* qqPage = new QWidget;
  qqPage->setObjectName(QStringLiteral("TabSheetQQ"));
  auto* qqColumn = new QVBoxLayout(qqPage);
  qqColumn->setContentsMargins(2, 2, 2, 2);
  qqColumn->addWidget(chartQQ_, 1);
  qqControls_ = new QHBoxLayout;
  auto* ppGroup = new QGroupBox(T(gt::kPlottingPositionGroup));
  ppGroup->setObjectName(QStringLiteral("GroupBoxPlottingPosition"));
  auto* pp = new QGridLayout(ppGroup);
  pp->setHorizontalSpacing(4);
  pp->addWidget(new QLabel(T(gt::kPlottingPositionFormula)), 0, 0);
  auto* constants = new QHBoxLayout;
  constants->setSpacing(4);
  constants->addWidget(new QLabel(T(gt::kAlphaLabel)));
  editAlpha_ = NumberField(gt::kAlphaDefault, QStringLiteral("EditAlpha"), 50);
  constants->addWidget(editAlpha_);
  constants->addSpacing(8);
  constants->addWidget(new QLabel(T(gt::kBetaLabel)));
  editBeta_ = NumberField(gt::kBetaDefault, QStringLiteral("EditBeta"), 50);
  constants->addWidget(editBeta_);
  constants->addStretch(1);
  pp->addLayout(constants, 0, 1);
  checkBoxPPDefault_ = new QCheckBox(T(gt::kPlottingPositionDefault));
  checkBoxPPDefault_->setObjectName(QStringLiteral("CheckBoxPPDefault"));
  checkBoxPPDefault_->setChecked(true);
  pp->addWidget(checkBoxPPDefault_, 1, 0);
  buttonQQSet_ = Button(gt::kPlottingPositionSet, QStringLiteral("ButtonQQSet"));
  pp->addWidget(buttonQQSet_, 1, 1, Qt::AlignRight);
  qqControls_->addWidget(ppGroup, 1);
  qqColumn->addLayout(qqControls_);
  pageControlChart_->addTab(qqPage, T(gt::kPageQQ));

  placeResidualYGroup(1);
  connect(pageControlChart_, &QTabWidget::currentChanged, this, &MainWindow::placeResidualYGroup);
  return pageControlChart_;
}

void MainWindow::placeResidualYGroup(int chartPage) {
  if (chartPage == 1) {
    residualControls_->insertWidget(residualControls_->count() - 1, radioGroupResidualY_);
  } else if (chartPage == 2) {
    qqControls_->insertWidget(0, radioGroupResidualY_);
  }
}

void MainWindow::addTablePopup(QWidget* table) {
  table->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* grid = qobject_cast<StringGrid*>(table);
  QAction* all = makeAction(gt::kPopupCopyTable, "PopupCopyTable", table);
  table->addAction(all);
  if (grid) {
    connect(all, &QAction::triggered, this, [this, grid] { copyTable(grid, false); });
    QAction* sel = makeAction(gt::kPopupCopySelection, "PopupCopySelection", table);
    connect(sel, &QAction::triggered, this, [this, grid] { copyTable(grid, true); });
    table->addAction(sel);
  }
}

QWidget* MainWindow::createConditionPage1() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetCondition1"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(0);

  gridCoefInit_ = new StringGrid(2, 4, 1, 1);
  gridCoefInit_->setObjectName(QStringLiteral("StringGridCoefInit"));
  gridCoefInit_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
  addTablePopup(gridCoefInit_);
  column->addWidget(gridCoefInit_, 0, Qt::AlignLeft);
  column->addSpacing(15);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttonCopyEstimates_ = Button(gt::kCopyEstimatesToInit, QStringLiteral("ButtonCopyEstimates"));
  buttonInitDefault_ = Button(gt::kInitDefault, QStringLiteral("ButtonInitDefault"));
  buttonDrawInitial_ = Button(gt::kDrawInitialLine, QStringLiteral("ButtonDrawInitial"));
  for (QPushButton* b : {buttonCopyEstimates_, buttonInitDefault_, buttonDrawInitial_}) buttons->addWidget(b);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addSpacing(8);
  checkBoxOptimizeInit_ = new QCheckBox(T(gt::kOptimizeInit));
  checkBoxOptimizeInit_->setObjectName(QStringLiteral("CheckBoxOptimizeInit"));
  column->addWidget(checkBoxOptimizeInit_);
  column->addStretch(1);
  return page;
}

QWidget* MainWindow::createConditionPage2() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetCondition2"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 8);

  radioGroupDerivative_ = new QGroupBox(T(gt::kDerivativeGroup));
  radioGroupDerivative_->setObjectName(QStringLiteral("RadioGroupDerivative"));
  auto* radios = new QVBoxLayout(radioGroupDerivative_);
  radioDerivApprox_ = new QRadioButton(T(gt::kDerivativeApprox));
  radioDerivApprox_->setObjectName(QStringLiteral("RadioDerivApprox"));
  radioDerivFormulas_ = new QRadioButton(T(gt::kDerivativeFormulas));
  radioDerivFormulas_->setObjectName(QStringLiteral("RadioDerivFormulas"));
  radioDerivApprox_->setChecked(true);
  radios->addWidget(radioDerivApprox_);
  radios->addWidget(radioDerivFormulas_);
  auto* groupRow = new QHBoxLayout;
  groupRow->addWidget(radioGroupDerivative_);
  groupRow->addStretch(1);
  column->addLayout(groupRow);
  column->addSpacing(8);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  labelIncrement_ = new QLabel(T(gt::kIncrementLabel));
  editIncrement_ = NumberField(gt::kIncrementDefault, QStringLiteral("EditIncrement"));
  editLambdaMax_ = NumberField(gt::kLambdaMaxDefault, QStringLiteral("EditLambdaMax"));
  editMaxIteration_ = NumberField(gt::kMaxIterationDefault, QStringLiteral("EditMaxIteration"));
  editAnovaLevel_ = NumberField(gt::kAnovaLevelDefault, QStringLiteral("EditAnovaLevel"));
  form->addRow(labelIncrement_, editIncrement_);
  form->addRow(T(gt::kLambdaMaxLabel), editLambdaMax_);
  form->addRow(T(gt::kMaxIterationLabel), editMaxIteration_);
  form->addRow(T(gt::kAnovaLevelLabel), editAnovaLevel_);
  column->addLayout(form);
  column->addStretch(1);

  // The initial increment only matters for approximated derivatives.
  connect(radioDerivApprox_, &QRadioButton::toggled, this, [this](bool approx) {
    labelIncrement_->setVisible(approx);
    editIncrement_->setVisible(approx);
  });
  return page;
}

QWidget* MainWindow::createBasicStatsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetBasicStats"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 8);

  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(T(gt::kSampleCountLabel)));
  editSampleCount_ = new QLineEdit;
  editSampleCount_->setObjectName(QStringLiteral("EditSampleCount"));
  editSampleCount_->setReadOnly(true);
  editSampleCount_->setFixedWidth(90);
  countRow->addWidget(editSampleCount_);
  countRow->addStretch(1);
  column->addLayout(countRow);
  column->addSpacing(4);

  gridBasicStats_ = new StringGrid(3, 6, 1, 1);
  gridBasicStats_->setObjectName(QStringLiteral("StringGridBasicStat"));
  addTablePopup(gridBasicStats_);
  column->addWidget(gridBasicStats_, 0, Qt::AlignLeft);
  column->addSpacing(12);

  auto* title = new QLabel(T(gt::kCorrelationTitle));
  title->setObjectName(QStringLiteral("LabelCorrelation"));
  column->addWidget(title);
  gridCorrelation_ = new StringGrid(3, 3, 1, 1);
  gridCorrelation_->setObjectName(QStringLiteral("StringGridCorrelation"));
  addTablePopup(gridCorrelation_);
  column->addWidget(gridCorrelation_, 0, Qt::AlignLeft);
  column->addStretch(1);
  return page;
}

QWidget* MainWindow::createResultsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetResults"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(10, 8, 10, 10);
  column->setSpacing(8);

  auto* top = new QHBoxLayout;
  gridResults_ = new StringGrid(10, 2, 0, 1);
  gridResults_->setObjectName(QStringLiteral("StringGridResults"));
  addTablePopup(gridResults_);
  top->addWidget(gridResults_, 1);
  top->addSpacing(10);
  auto* buttons = new QVBoxLayout;
  buttonCopyResults_ = Button(gt::kCopyResults, QStringLiteral("ButtonCopyResults"));
  buttonCopyResults_->setToolTip(T(gt::kCopyResultsHint));
  buttonExplanation_ = Button(gt::kExplanation, QStringLiteral("ButtonExplanation"));
  buttons->addWidget(buttonCopyResults_);
  buttons->addWidget(buttonExplanation_);
  buttons->addStretch(1);
  top->addLayout(buttons);
  column->addLayout(top);

  gridAnova_ = new StringGrid(4, 6, 1, 1);
  gridAnova_->setObjectName(QStringLiteral("StringGridANOVA"));
  addTablePopup(gridAnova_);
  column->addWidget(gridAnova_);

  gridCoefficients_ = new StringGrid(101, 7, 1, 1);
  gridCoefficients_->setObjectName(QStringLiteral("StringGridCoefficients"));
  addTablePopup(gridCoefficients_);
  column->addWidget(gridCoefficients_, 1);

  auto* levelRow = new QHBoxLayout;
  levelRow->addStretch(1);
  levelRow->addWidget(new QLabel(T(gt::kConfidenceLabel)));
  editConfidence_ = NumberField(gt::kConfidenceDefault, QStringLiteral("EditConfidence"), 60);
  levelRow->addWidget(editConfidence_);
  column->addLayout(levelRow);
  return page;
}

QWidget* MainWindow::createMemoPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetMemo"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 8);
  memo_ = new QPlainTextEdit(T(gt::kMemoDefault));
  memo_->setObjectName(QStringLiteral("Memo"));
  // The memo's pop-up is the editor's own with "表のコピー(&T)" (the whole text) added.
  QAction* copyMemo = makeAction(gt::kPopupCopyTable, "PopupCopyTable", memo_);
  connect(copyMemo, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(memo_->toPlainText()); });
  memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memo_, &QWidget::customContextMenuRequested, this, [this, copyMemo](const QPoint& pos) {
    QMenu* menu = memo_->createStandardContextMenu(pos);
    menu->addSeparator();
    menu->addAction(copyMemo);
    menu->exec(memo_->mapToGlobal(pos));
    delete menu;
  });
  column->addWidget(memo_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  buttonMemoFont_ = Button(gt::kMemoFont, QStringLiteral("ButtonMemoFont"));
  row->addWidget(pending(buttonMemoFont_));
  column->addLayout(row);
  return page;
}


void MainWindow::setUpResultTables() {
  gridResults_->setColumnTexts(0, Texts(gt::kFitLabels));
  gridResults_->fitColumns();
  gridResults_->setColumnWidth(1, std::max(gridResults_->columnWidth(1), 110));
  gridResults_->horizontalHeader()->setStretchLastSection(true);
  gridResults_->fitHeightToRows();

  gridAnova_->setRowTexts(0, Texts(gt::kAnovaHeader));
  gridAnova_->setColumnTexts(0, Texts(gt::kAnovaRows), 1);
  gridAnova_->fitColumns();
  for (int c = 1; c < gridAnova_->columnCount(); ++c)
    gridAnova_->setColumnWidth(c, std::max(gridAnova_->columnWidth(c), 70));
  gridAnova_->fitHeightToRows();

  gridCoefficients_->setRowTexts(0, Texts(gt::kCoefHeader));
  QStringList names;
  for (int k = 0; k < 100; ++k) names << T(gt::kCoefPrefix) + QString::number(k);
  gridCoefficients_->setColumnTexts(0, names, 1);
  gridCoefficients_->fitColumns();
  for (int c = 1; c < gridCoefficients_->columnCount(); ++c)
    gridCoefficients_->setColumnWidth(c, std::max(gridCoefficients_->columnWidth(c), 70));
  // Model 0 with m = 1 has two coefficients.
  gridCoefficients_->setSize(3, gridCoefficients_->columnCount());
}

void MainWindow::setUpInitialValueGrid(int nc) {
  const bool was = gridCoefInit_->blockSignals(true);
  gridCoefInit_->setSize(nc + 1, gridCoefInit_->columnCount());
  gridCoefInit_->setRowTexts(0, Texts(gt::kCoefInitHeader));
  const auto& rows = analysis_->initGrid;
  for (int k = 0; k < nc && k < static_cast<int>(rows.size()); ++k) {
    gridCoefInit_->setCell(k + 1, 0, T(gt::kCoefPrefix) + QString::number(k));
    QTableWidgetItem* constant = gridCoefInit_->item(k + 1, 1);
    constant->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    constant->setCheckState(rows[static_cast<std::size_t>(k)].constant ? Qt::Checked : Qt::Unchecked);
    for (int c : {2, 3}) gridCoefInit_->item(k + 1, c)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    gridCoefInit_->setCell(k + 1, 2, QString::fromStdString(rows[static_cast<std::size_t>(k)].init));
    gridCoefInit_->setCell(k + 1, 3, QString::fromStdString(rows[static_cast<std::size_t>(k)].tol));
  }
  gridCoefInit_->fitColumns();
  gridCoefInit_->setColumnWidth(1, std::max(gridCoefInit_->columnWidth(1), 60));
  for (int c : {2, 3}) gridCoefInit_->setColumnWidth(c, std::max(gridCoefInit_->columnWidth(c), 100));
  // As tall as its rows, but it may shrink to leave room for the buttons below it.
  gridCoefInit_->setMaximumHeight(gridCoefInit_->heightForAllRows());
  gridCoefInit_->blockSignals(was);
}

void MainWindow::setUpBasicStatsTables(int m) {
  gridBasicStats_->setSize(m + 2, gridBasicStats_->columnCount());
  gridBasicStats_->setRowTexts(0, Texts(gt::kBasicStatsHeader));
  QStringList variables{T(gt::kVariableY)};
  for (int k = 1; k <= m; ++k) variables << T(gt::kVariableXPrefix) + QString::number(k);
  gridBasicStats_->setColumnTexts(0, variables, 1);
  gridBasicStats_->fitColumns();
  for (int c = 1; c < gridBasicStats_->columnCount(); ++c)
    gridBasicStats_->setColumnWidth(c, std::max(gridBasicStats_->columnWidth(c), 70));
  gridBasicStats_->setMaximumHeight(gridBasicStats_->heightForAllRows());

  gridCorrelation_->setSize(m + 2, m + 2);
  gridCorrelation_->setColumnTexts(0, QStringList{QString()} + variables);
  gridCorrelation_->setRowTexts(0, QStringList{QString()} + variables);
  gridCorrelation_->fitColumns();
  for (int c = 1; c < gridCorrelation_->columnCount(); ++c)
    gridCorrelation_->setColumnWidth(c, std::max(gridCorrelation_->columnWidth(c), 70));
  gridCorrelation_->setMaximumHeight(gridCorrelation_->heightForAllRows());
}

void MainWindow::setEqDimEditable(bool editable) {
  // For the multiple linear model m follows the read settings: shown, not edited.
  editEqDim_->setReadOnly(!editable);
  editEqDim_->setButtonSymbols(editable ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
  editEqDim_->setStyleSheet(editable ? QString()
                                     : QStringLiteral("QSpinBox { background: black; color: white; }"));
}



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

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A result table's texts into a grid of the same size.
void FillGrid(StringGrid* grid, const TTextGrid& texts, int minCols = 0) {
  int cols = minCols;
  for (const auto& row : texts) cols = std::max(cols, static_cast<int>(row.size()));
  const bool was = grid->blockSignals(true);
  grid->setSize(static_cast<int>(texts.size()), cols);
  for (int r = 0; r < static_cast<int>(texts.size()); ++r)
    for (int c = 0; c < cols; ++c)
      grid->setCell(r, c, c < static_cast<int>(texts[r].size()) ? Q(texts[r][c]) : QString());
  grid->blockSignals(was);
}

TTextGrid GridTexts(const StringGrid* grid) {
  TTextGrid g(static_cast<std::size_t>(grid->rowCount()));
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) g[r].push_back(grid->cell(r, c).toStdString());
  return g;
}

}  // namespace

HelpWindow* MainWindow::helpWindow() const {
  if (!help_) help_ = new HelpWindow(const_cast<MainWindow*>(this));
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
  connect(toolRun_, &QAction::triggered, this, &MainWindow::runAnalysis);
  connect(toolStop_, &QAction::triggered, this, &MainWindow::stopAnalysis);
  for (QAction* a : menuHelp_->actions())
    if (a->data().isValid()) connect(a, &QAction::triggered, this, [this, a] { showHelp(a->data().toString()); });
  connect(toolHelp_, &QAction::triggered, this, [this] { helpWindow()->showContents(); });
  connect(buttonExplanation_, &QPushButton::clicked, this, [this] { showHelp(T(gt::kHelpTopicExplanation)); });
  connect(frmEquSet_, &TFrmEquSet::helpRequested, this, &MainWindow::showHelp);
  connect(frmReadData_, &TFrmReadData::helpRequested, this, &MainWindow::showHelp);
  frmReadData_->setProgress(progress_);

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
  for (QCustomPlot* chart : {chartScatter_, chartResidual_, chartQQ_})
    for (QAction* a : chart->actions())
      if (a->objectName() == QStringLiteral("PopupCopyPlotData"))
        connect(a, &QAction::triggered, this, [this, chart] { copyPlottedPoints(chart); });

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
  toolHelp_->setEnabled(true);
  for (QAction* act : {actPredict_, actSaveUsedData_, actSaveRegressionCurve_, actSaveSplineCurve_, toolRefresh_,
                       actChartRefresh_})
    act->setEnabled(false);
  actUnmask_->setVisible(false);
  actMasking_->setEnabled(false);

  setUpInitialValueGrid(a.s.NC);
  clearResultGrids();
  comboBoxResidualX_->clear();
  charts_->clearScatter();
  charts_->setScatterTitles(QString(), QString());
  charts_->clearResidualCharts();
  charts_->AxisProperty = TAxisProperty{};
  updateMaskingCommands();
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
  toolSymbols_->setEnabled(false);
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
  charts_->curveRange.Clear();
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
  TAnalysis& a = *analysis_;
  updateCaption();
  clearResultGrids();
  if (!a.s.isMasking) {
    charts_->clearScatter();
    charts_->clearResidualCharts();
    actMasking_->setEnabled(false);
    toolMasking_->setEnabled(false);
    actSaveRegressionCurve_->setEnabled(false);
    actSaveSplineCurve_->setEnabled(false);
  }
  actPredict_->setEnabled(false);
  if (!a.LoadObservations()) return false;
  showBasicStats();
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabBasicStats_), true);
  FillGrid(gridAnova_, a.s.tables.ANOVA);
  if (!a.s.isMasking) charts_->drawObservations(a);
  updateMaskingCommands();
  updateUnmaskVisibility();
  return true;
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
  charts_->regression->setVisible(false);
  charts_->regression->removeFromLegend();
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

void MainWindow::clearResultGrids() {
  const TResultTables& t = analysis_->s.tables;
  FillGrid(gridResults_, t.Results);
  FillGrid(gridAnova_, t.ANOVA);
  FillGrid(gridCoefficients_, t.Coefficients);
  setPanelText(2, Q(t.Status2));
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
  charts_->refreshLines();
  actSaveRegressionCurve_->setEnabled(false);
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
  charts_->refreshLines();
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
  showResultTables();
  if (outcome.started && a.s.isRegressOK) {
    charts_->drawRegression(a);
    actPredict_->setEnabled(true);
    actSaveRegressionCurve_->setEnabled(true);
    rebuildResidualXItems();
    drawResidualAndQQ();
    actChartRefresh_->setEnabled(true);
    toolRefresh_->setEnabled(true);
    updateMaskingCommands();
  } else if (outcome.started && pageControlMain_->isTabVisible(pageControlMain_->indexOf(tabCondition1_))) {
    pageControlMain_->setCurrentWidget(tabCondition1_);
  }
  for (StringGrid* g : {gridResults_, gridAnova_, gridCoefficients_}) g->fitColumns();
  gridResults_->setColumnWidth(1, std::max(gridResults_->columnWidth(1), 110));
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

void MainWindow::graphRefresh() {
  charts_->refreshLines();
  for (QAction* act : {actChartRefresh_, toolRefresh_, actPredict_, actSaveRegressionCurve_, actSaveSplineCurve_})
    act->setEnabled(false);
}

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
  if (!on) {
    // "データの作成" is not offered yet; it stays off.
    toolMakeData_->setEnabled(false);
    toolRun_->setEnabled(analysis_->RunAllowed());
  }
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

// ---- Help and clipboard -------------------------------------------------------------------------

void MainWindow::showHelp(const QString& topic) { helpWindow()->showTopic(topic); }

void MainWindow::copyResultsSummary() {
  QGuiApplication::clipboard()->setText(Q(ResultsSummaryText(*analysis_)));
}

void MainWindow::copyTable(StringGrid* grid, bool selectionOnly) {
  if (selectionOnly) {
    // A cell being edited copies the editor's selected text.
    if (QLineEdit* editor = grid->cellEditor()) {
      editor->copy();
      return;
    }
  }
  const TTextGrid texts = GridTexts(grid);
  if (!selectionOnly) {
    QGuiApplication::clipboard()->setText(Q(TableText(texts)));
    return;
  }
  const QList<QTableWidgetSelectionRange> ranges = grid->selectedRanges();
  if (ranges.isEmpty()) return;
  const QTableWidgetSelectionRange& r = ranges.first();
  QGuiApplication::clipboard()->setText(
      Q(SelectedCellsText(texts, TCellRect{r.leftColumn(), r.topRow(), r.rightColumn(), r.bottomRow()})));
}

void MainWindow::copyPlottedPoints(QCustomPlot* chart) {
  const PointSeries* series = charts_->data;
  std::vector<TChartPoint> points;
  for (int i = 0; i < series->count(); ++i)
    points.push_back({series->xs()[static_cast<std::size_t>(i)], series->ys()[static_cast<std::size_t>(i)]});
  QGuiApplication::clipboard()->setText(
      Q(PlottedPointsText(chart->xAxis->label().toStdString(), chart->yAxis->label().toStdString(), points)));
}

// ---- Export files -------------------------------------------------------------------------------

QString MainWindow::askExportFile(const QStringList& filters, const QString& fileName, const QString& title) {
  QString file;
  if (chooseExportFile) {
    file = chooseExportFile(filters, fileName);
  } else {
    // The first export starts in the data file's folder.
    QString folder = exportFolder_;
    if (folder.isEmpty() && !analysis_->rd.InputFile.empty()) folder = QFileInfo(Q(analysis_->rd.InputFile)).absolutePath();
    QFileDialog dialog(this, title, folder);
    dialog.setObjectName(QStringLiteral("SaveExportDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The name's extension is settled after the dialog; the used-data export asks about an
    // existing file itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (!fileName.isEmpty()) dialog.selectFile(fileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
  }
  if (file.isEmpty()) return file;
  file = QFileInfo(file).absoluteFilePath();
  // The next curve file starts where this dialog was left.
  exportFilters_ = filters;
  exportName_ = QFileInfo(file).fileName();
  exportFolder_ = QFileInfo(file).absolutePath();
  return file;
}

void MainWindow::saveUsedData() {
  if (frmSaveData_->exec() != QDialog::Accepted) return;
  const TUsedDataFields fields = frmSaveData_->fields();
  if (!fields.any()) return;
  const QString file = askExportFile(DialogFilters(export_text::kUsedDataFilter), QString(),
                                     T(export_text::kUsedDataCaption));
  if (file.isEmpty()) return;
  pullConditions();
  SaveUsedData(*analysis_, fields, file.toStdString());
}

void MainWindow::saveRegressionCurve() {
  const QString file = askExportFile(exportFilters_, exportName_, T(gt::kSaveRegressionCurve).remove(QStringLiteral("(&R)")));
  if (file.isEmpty()) return;
  std::vector<TChartPoint> points;
  for (auto it = charts_->regression->data()->constBegin(); it != charts_->regression->data()->constEnd(); ++it)
    points.push_back({it->key, it->value});
  SaveCurveFile(file.toStdString(), chartScatter_->xAxis->label().toStdString(),
                chartScatter_->yAxis->label().toStdString(), points);
}

// ---- Layout -------------------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pageControlMain_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    placeRunButtons();
  if (watched == chartScatter_ && event->type() == QEvent::Resize)
    statusPanels_->setPanelWidth(1, chartScatter_->width() - StatusPanels::kPanelWidths[0]);
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::placeRunButtons() {
  QWidget* help = toolBar_->widgetForAction(toolHelp_);
  QWidget* run = toolBar_->widgetForAction(toolRun_);
  QWidget* stop = toolBar_->widgetForAction(toolStop_);
  if (!help || !run || !stop || !toolBarStretch_) return;
  const int spacing = std::max(0, toolBar_->layout()->spacing());
  const int helpRight = help->mapTo(this, QPoint(help->width(), 0)).x();
  const int pagesLeft = pageControlMain_->mapTo(this, QPoint(0, 0)).x();
  const int width = pagesLeft - helpRight - 2 * spacing;
  const int barRight = toolBar_->mapTo(this, QPoint(toolBar_->width(), 0)).x() - toolBar_->contentsMargins().right();
  const bool fits = pagesLeft + run->sizeHint().width() + spacing + stop->sizeHint().width() <= barRight;
  if (width >= 6 && fits) {
    toolBarStretch_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    toolBarStretch_->setFixedWidth(width);
  } else {
    toolBarStretch_->setMinimumWidth(0);
    toolBarStretch_->setMaximumWidth(QWIDGETSIZE_MAX);
    toolBarStretch_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
}

// ---- Program ini and recent files -----------------------------------------------------------

void MainWindow::readProgramIni() {
  TProgramIni& p = programIni_;
  p.mainWidth = width();
  p.mainHeight = height();
  p.inputWidth = frmReadData_->width();
  p.inputHeight = frmReadData_->height();
  p.inputPanel1Width = 0;
  // Without a file the window keeps its start-up state.
  const std::string path = ProgramIniPath();
  if (!QFileInfo::exists(Q(path))) return;
  std::string error;
  // The equation dialog's window settings come first.
  TEquationFormIni form;
  if (LoadEquationFormIniFile(path, form)) {
    if (form.width || form.height)
      frmEquSet_->resize(form.width.value_or(frmEquSet_->width()), form.height.value_or(frmEquSet_->height()));
    if (form.left || form.top) frmEquSet_->move(form.left.value_or(frmEquSet_->x()), form.top.value_or(frmEquSet_->y()));
    if (form.formColumn) frmEquSet_->registryGrid()->setColumnWidth(1, *form.formColumn);
    if (form.nameColumn) frmEquSet_->registryGrid()->setColumnWidth(2, *form.nameColumn);
    if (form.derivColumn) frmEquSet_->derivativeGrid()->setColumnWidth(1, *form.derivColumn);
  }
  if (!LoadProgramIniFile(path, p, &error)) {
    if (!error.empty()) prompter().message(MsgKind::Error, error);
    return;
  }
  // The equation dialog opens at the registered equation of the last session.
  analysis_->dialog.iEq = p.generalModelNo;
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
  resize(std::min(p.mainWidth, screen.width()), std::min(p.mainHeight, screen.height()));
  const QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2 && p.panelWidth > sizes[1]) {
    const int total = sizes[0] + sizes[1];
    splitter_->setSizes({std::max(0, total - p.panelWidth), p.panelWidth});
  }
  if (p.inputWidth > 0 && p.inputHeight > 0)
    frmReadData_->resize(std::min(p.inputWidth, screen.width()), std::min(p.inputHeight, screen.height()));
  // The dialog's table pane keeps its designed width at least.
  frmReadData_->widenLeftPanel(p.inputPanel1Width);
  if (!p.sourceFile.empty()) dataOpenFolder_ = QFileInfo(Q(p.sourceFile)).absolutePath();
  analysis_->s.rftFL = p.rftFL;
  if (!p.rftFL.empty()) settingsOpenFolder_ = QFileInfo(Q(p.rftFL)).absolutePath();

  TAnalysis& a = *analysis_;
  // The last initial values and increments wait in the table's rows for the model they
  // belong to.
  for (int k = 0; k < p.NC && k < static_cast<int>(a.initGrid.size()); ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (i < p.initialValues.size()) a.initGrid[i].init = p.initialValues[i];
    if (i < p.increments.size()) a.initGrid[i].tol = p.increments[i];
  }
  setUpInitialValueGrid(a.s.NC);
  a.cond.lambdaMax = p.alarmMax;
  a.cond.maxIter = p.maxIteration;
  a.cond.increment = p.initialIncrement;
  a.cond.anovaLevel = p.pmin;
  a.cond.level = p.confidenceLimit;
  editLambdaMax_->setText(Q(p.alarmMax));
  editMaxIteration_->setText(Q(p.maxIteration));
  editIncrement_->setText(Q(p.initialIncrement));
  editAnovaLevel_->setText(Q(p.pmin));
  editConfidence_->setText(Q(p.confidenceLimit));
  a.eq.view.derivMethod = p.derivMethod == 1 ? TDerivMethod::dmFromFormulas : TDerivMethod::dmApproximate;
  (p.derivMethod == 1 ? radioDerivFormulas_ : radioDerivApprox_)->setChecked(true);

  rebuildRecentMenu(menuOpenData_, p.dataFiles, kFixedDataItems);
  rebuildRecentMenu(menuOpenSettings_, p.paraFiles, kFixedSettingsItems);
}

void MainWindow::writeProgramIni() {
  TProgramIni& p = programIni_;
  TAnalysis& a = *analysis_;
  pullConditions();
  p.mainWidth = width();
  p.mainHeight = height();
  const QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2) p.panelWidth = sizes[1];
  p.inputWidth = frmReadData_->width();
  p.inputHeight = frmReadData_->height();
  p.inputPanel1Width = frmReadData_->leftPanelWidth();
  p.rftFL = a.s.rftFL;
  p.idEq = a.eq.idEq;
  p.NC = std::clamp(a.s.NC, 0, TProgramIni::kMaxParameters);
  p.initialValues.clear();
  p.increments.clear();
  for (int r = 1; r <= p.NC; ++r) {
    p.initialValues.push_back(r < gridCoefInit_->rowCount() ? gridCoefInit_->cell(r, 2).toStdString() : std::string());
    p.increments.push_back(r < gridCoefInit_->rowCount() ? gridCoefInit_->cell(r, 3).toStdString() : std::string());
  }
  p.alarmMax = editLambdaMax_->text().toStdString();
  p.maxIteration = editMaxIteration_->text().toStdString();
  p.pmin = editAnovaLevel_->text().toStdString();
  p.initialIncrement = editIncrement_->text().toStdString();
  p.confidenceLimit = editConfidence_->text().toStdString();
  p.derivMethod = radioDerivFormulas_->isChecked() ? 1 : 0;
  std::string error;
  p.generalModelNo = analysis_->dialog.iEq;
  if (!SaveProgramIniFile(ProgramIniPath(), p, &error)) {
    if (!error.empty()) prompter().message(MsgKind::Error, error);
    return;
  }
  // The equation dialog's window settings follow the program's own keys.
  TEquationFormIni form;
  form.width = frmEquSet_->width();
  form.height = frmEquSet_->height();
  form.top = frmEquSet_->y();
  form.left = frmEquSet_->x();
  form.formColumn = frmEquSet_->registryGrid()->columnWidth(1);
  form.nameColumn = frmEquSet_->registryGrid()->columnWidth(2);
  form.derivColumn = frmEquSet_->derivativeGrid()->columnWidth(1);
  if (!SaveEquationFormIniFile(ProgramIniPath(), form, &error) && !error.empty())
    prompter().message(MsgKind::Error, error);
}

void MainWindow::rebuildRecentMenu(QMenu* menu, const TRecentList& list, int fixedItems) {
  const QList<QAction*> items = menu->actions();
  for (int i = fixedItems; i < items.size(); ++i) {
    menu->removeAction(items[i]);
    delete items[i];
  }
  const bool settingsList = menu == menuOpenSettings_;
  const std::vector<std::string> captions = list.MenuCaptions();
  for (std::size_t k = 0; k < captions.size(); ++k) {
    if (k == 0 && captions[k] == ini_text::kMenuSeparator) {
      menu->addSeparator();
      continue;
    }
    QAction* entry = menu->addAction(Q(captions[k]));
    const std::size_t itemPos = static_cast<std::size_t>(fixedItems) + k;
    connect(entry, &QAction::triggered, this, [this, settingsList, itemPos, fixedItems] {
      const TRecentList& l = settingsList ? programIni_.paraFiles : programIni_.dataFiles;
      if (auto index = l.IndexOfMenuItem(itemPos, static_cast<std::size_t>(fixedItems)))
        recentEntryChosen(settingsList, *index);
    });
  }
}

void MainWindow::recentEntryChosen(bool settingsList, std::size_t index) {
  TRecentList& list = settingsList ? programIni_.paraFiles : programIni_.dataFiles;
  if (index >= list.Count()) return;
  const std::string entry = list.Entries()[index];
  switch (ChooseRecentEntry(list, index)) {
    case TRecentChoice::rcOpen:
      if (settingsList)
        openSettingsFile(Q(entry));
      else
        openDataSource(Q(entry));
      return;
    case TRecentChoice::rcRemoved:
      // Rebuilt once control is back in the event loop: the chosen item is still in use here.
      QTimer::singleShot(0, this, [this, settingsList] {
        if (settingsList)
          rebuildRecentMenu(menuOpenSettings_, programIni_.paraFiles, kFixedSettingsItems);
        else
          rebuildRecentMenu(menuOpenData_, programIni_.dataFiles, kFixedDataItems);
      });
      return;
    case TRecentChoice::rcKept:
      return;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A fit in progress is stopped first; its loop returns before the window goes.
  if (!analysis_->s.isCalStop) analysis_->Stop();
  writeProgramIni();
  QMainWindow::closeEvent(event);
}

}  // namespace curvalon
