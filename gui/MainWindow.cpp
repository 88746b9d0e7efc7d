#include "MainWindow.h"

#include <QAction>
#include <QButtonGroup>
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
#include <QToolButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "GuiTexts.h"
#include "formula/EquCurves.h"
#include "StatusPanels.h"
#include "StringGrid.h"
#include "ToolIcons.h"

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

QPushButton* Button(const char* text, const QString& objectName) {
  auto* button = new QPushButton(T(text));
  button->setObjectName(objectName);
  return button;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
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

  fillModelList();
  setUpResultTables();
  setUpInitialValueGrid(2);
  setUpBasicStatsTables(1);
  applyStartupState();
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
  actOpenAll_ = pending(makeAction(gt::kOpenAllFiles, "MenuOpenAllFiles"));
  actOpenExcel_ = pending(makeAction(gt::kOpenExcel, "MenuOpenExcel"));
  actOpenSdf_ = pending(makeAction(gt::kOpenSdf, "MenuOpenSdf"));
  actOpenCsv_ = pending(makeAction(gt::kOpenCsv, "MenuOpenCsv"));
  actOpenSettings_ = pending(makeAction(gt::kOpenSettings, "MenuOpenSettings"));
  actSaveSettingsNew_ = pending(makeAction(gt::kSaveSettingsNew, "MenuSaveSettingsNew"));
  actSaveSettingsOver_ = pending(makeAction(gt::kSaveSettingsOver, "MenuSaveSettingsOver"));
  actMakeData_ = pending(makeAction(gt::kMakeData, "MenuMakeData"));
  actSaveUsedData_ = pending(makeAction(gt::kSaveUsedData, "MenuSaveUsedData"));
  actSaveRegressionCurve_ = pending(makeAction(gt::kSaveRegressionCurve, "MenuSaveRegressionCurve"));
  actSaveSplineCurve_ = pending(makeAction(gt::kSaveSplineCurve, "MenuSaveSplineCurve"));
  actSaveChartImage_ = pending(makeAction(gt::kSaveChartImage, "MenuSaveChartImage"));
  actPrintPreview_ = pending(makeAction(gt::kPrintPreview, "MenuPrintPreview"));
  actPrint_ = pending(makeAction(gt::kPrint, "MenuPrint"));
  actClose_ = pending(makeAction(gt::kClose, "MenuClose"));
  actQuit_ = makeAction(gt::kQuit, "MenuQuit");
  connect(actQuit_, &QAction::triggered, this, &QWidget::close);

  actInputScreen_ = pending(makeAction(gt::kInputScreen, "MenuInputScreen"));
  actMasking_ = pending(makeAction(gt::kMasking, "MenuMasking"));
  actUnmask_ = pending(makeAction(gt::kUnmask, "MenuUnmask"));

  actChartTitle_ = pending(makeAction(gt::kChartTitle, "MenuChartTitle"));
  actChartLegend_ = pending(makeAction(gt::kChartLegend, "MenuChartLegend"));
  actChartAxes_ = pending(makeAction(gt::kChartAxes, "MenuChartAxes"));
  actChartSymbols_ = pending(makeAction(gt::kChartSymbols, "MenuChartSymbols"));
  actChartRefresh_ = pending(makeAction(gt::kChartRefresh, "MenuChartRefresh"));
  actCopyEnhancedMetafile_ = pending(makeAction(gt::kCopyEnhancedMetafile, "MenuCopyEnhancedMetafile"));
  actCopyWindowsMetafile_ = pending(makeAction(gt::kCopyWindowsMetafile, "MenuCopyWindowsMetafile"));
  actCopyBitmapFile_ = pending(makeAction(gt::kCopyBitmapFile, "MenuCopyBitmapFile"));
  actLoadGraphFormat_ = pending(makeAction(gt::kLoadGraphFormat, "MenuLoadGraphFormat"));
  actSaveGraphFormat_ = pending(makeAction(gt::kSaveGraphFormat, "MenuSaveGraphFormat"));

  actRun_ = pending(makeAction(gt::kRun, "MenuRun"));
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
    QAction* action = pending(makeAction(item.text, "", menuHelp_));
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
  auto* stretch = new QWidget;
  stretch->setObjectName(QStringLiteral("ToolBarStretch"));
  stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar_->addWidget(stretch);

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
  pending(buttonEquSet_);
  row->addWidget(buttonEquSet_);
  return bar;
}

QCustomPlot* MainWindow::createChart(const QString& objectName) {
  auto* chart = new QCustomPlot;
  chart->setObjectName(objectName);
  chart->setMinimumSize(300, 200);
  chart->setBackground(Qt::white);
  chart->axisRect()->setupFullAxesBox(true);
  for (QCPAxis* axis : chart->axisRect()->axes()) {
    axis->grid()->setPen(QPen(QColor(215, 215, 215), 0, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
  }
  chart->xAxis->setRange(0, 1);
  chart->yAxis->setRange(0, 1);
  chart->setContextMenuPolicy(Qt::ActionsContextMenu);
  chart->addAction(pending(makeAction(gt::kPopupCopyMetafile, "", chart)));
  chart->addAction(pending(makeAction(gt::kPopupCopyBitmap, "", chart)));
  chart->addAction(pending(makeAction(gt::kPopupCopyPlotData, "", chart)));
  return chart;
}

void MainWindow::setUpScatterSeries() {
  // Series exist from the start with their look; they stay out of sight (and out of the legend)
  // until something is drawn in them.
  struct Series {
    const char* name;
    QPen pen;
    QCPScatterStyle scatter;
    QCPGraph::LineStyle line;
  };
  const Series series[] = {
      {"Regression", QPen(QColor(0, 128, 255), 1.5), QCPScatterStyle(), QCPGraph::lsLine},
      {"Data", QPen(Qt::red),
       QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(Qt::red), QColor(Qt::red), 6), QCPGraph::lsNone},
      {"Initial Line", QPen(QColor(0, 255, 0), 1.5), QCPScatterStyle(), QCPGraph::lsLine},
      {"Spline", QPen(Qt::red, 1.5), QCPScatterStyle(), QCPGraph::lsLine},
  };
  for (const Series& s : series) {
    QCPGraph* graph = chartScatter_->addGraph();
    graph->setName(QString::fromLatin1(s.name));
    graph->setPen(s.pen);
    graph->setScatterStyle(s.scatter);
    graph->setLineStyle(s.line);
    graph->setVisible(false);
    graph->removeFromLegend();
  }
  chartScatter_->legend->setVisible(false);
}

void MainWindow::setUpResidualSeries(QCustomPlot* chart, const QString& lineName, const QString& pointsName) {
  QCPGraph* line = chart->addGraph();
  line->setName(lineName);
  line->setPen(QPen(Qt::black));
  line->setVisible(false);
  QCPGraph* points = chart->addGraph();
  points->setName(pointsName);
  points->setLineStyle(QCPGraph::lsNone);
  points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(Qt::red), QColor(Qt::red), 6));
  points->setVisible(false);
  chart->legend->setVisible(false);
}

QWidget* MainWindow::createChartPages() {
  pageControlChart_ = new QTabWidget;
  pageControlChart_->setObjectName(QStringLiteral("PageControlChart"));

  // Scatter chart.
  chartScatter_ = createChart(QStringLiteral("ChartScatter"));
  setUpScatterSeries();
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
  auto* yButtons = new QButtonGroup(radioGroupResidualY_);
  for (int i = 0; i < static_cast<int>(gt::kResidualYItems.size()); ++i) {
    auto* radio = new QRadioButton(T(gt::kResidualYItems[i]));
    radio->setObjectName(QStringLiteral("RadioResidualY%1").arg(i));
    radio->setChecked(i == 0);
    yButtons->addButton(radio, i);
    yItems->addWidget(radio);
  }

  // Residual chart.
  chartResidual_ = createChart(QStringLiteral("ChartResidual"));
  setUpResidualSeries(chartResidual_, QStringLiteral("Zero"), QStringLiteral("Residual"));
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
  setUpResidualSeries(chartQQ_, QStringLiteral("Reference"), QStringLiteral("QQ"));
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
  pending(buttonQQSet_);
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
  table->addAction(pending(makeAction(gt::kPopupCopyTable, "", table)));
  if (qobject_cast<StringGrid*>(table)) table->addAction(pending(makeAction(gt::kPopupCopySelection, "", table)));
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
  for (QPushButton* b : {buttonCopyEstimates_, buttonInitDefault_, buttonDrawInitial_}) buttons->addWidget(pending(b));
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
  buttons->addWidget(pending(buttonCopyResults_));
  buttons->addWidget(pending(buttonExplanation_));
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
  column->addWidget(memo_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  buttonMemoFont_ = Button(gt::kMemoFont, QStringLiteral("ButtonMemoFont"));
  row->addWidget(pending(buttonMemoFont_));
  column->addLayout(row);
  return page;
}

void MainWindow::fillModelList() {
  comboBoxEq_->clear();
  // Entries 0-8 are the catalogue; entry 9, the user's own equation, is empty until one is defined.
  for (const std::string& entry : curvalon::BuildModelList())
    comboBoxEq_->addItem(QString::fromStdString(entry));
  comboBoxEq_->setCurrentIndex(0);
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
  gridCoefInit_->setSize(nc + 1, gridCoefInit_->columnCount());
  gridCoefInit_->setRowTexts(0, Texts(gt::kCoefInitHeader));
  for (int k = 0; k < nc; ++k) {
    gridCoefInit_->setCell(k + 1, 0, T(gt::kCoefPrefix) + QString::number(k));
    QTableWidgetItem* constant = gridCoefInit_->item(k + 1, 1);
    constant->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    constant->setCheckState(Qt::Unchecked);
    for (int c : {2, 3}) gridCoefInit_->item(k + 1, c)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    gridCoefInit_->setCell(k + 1, 2, T(gt::kCoefInitValue));
    gridCoefInit_->setCell(k + 1, 3, T(gt::kCoefInitTolerance));
  }
  gridCoefInit_->fitColumns();
  gridCoefInit_->setColumnWidth(1, std::max(gridCoefInit_->columnWidth(1), 60));
  for (int c : {2, 3}) gridCoefInit_->setColumnWidth(c, std::max(gridCoefInit_->columnWidth(c), 100));
  // As tall as its rows, but it may shrink to leave room for the buttons below it.
  gridCoefInit_->setMaximumHeight(gridCoefInit_->heightForAllRows());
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

void MainWindow::applyStartupState() {
  // Until data are read only the file commands make sense.
  menuData_->setEnabled(false);
  menuGraph_->setEnabled(false);
  menuAnalysis_->setEnabled(false);
  toolReadSettings_->setEnabled(false);
  toolMasking_->setEnabled(false);
  for (QAction* a : {toolRun_, toolStop_, toolSaveSettingsNew_, toolSaveSettingsOver_, toolSymbols_, actChartSymbols_,
                     actSaveSettingsNew_, actSaveSettingsOver_})
    a->setEnabled(false);
  buttonCopyResults_->setEnabled(false);
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabBasicStats_), false);
  // Shown only while some row is masked.
  actUnmask_->setVisible(false);

  // Model 0 is selected: linear, so no initial values; derivatives are not used.
  setEqDimEditable(false);
  radioDerivFormulas_->setChecked(true);
  radioGroupDerivative_->setEnabled(false);
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabCondition1_), false);
  pageControlMain_->setTabVisible(pageControlMain_->indexOf(tabCondition2_), false);
  pageControlMain_->setCurrentWidget(tabResults_);
}

}  // namespace curvalon
