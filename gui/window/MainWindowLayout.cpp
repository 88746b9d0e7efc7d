/*
 * Builds the main window's widgets: actions, menu bar, tool bar, the equation bar, the chart tabs
 * and the condition, statistics, result and memo pages, together with helpers that size the string
 * grids to the current model. Actions made by makeAction belong to the window unless another
 * parent is given, and pending disables an action or widget until other code enables it.
 * createMenus adds the actions made by createActions, so it has to run after it. The event filter
 * keeps the run and stop buttons aligned with the main pages and the second status panel matched
 * to the scatter chart's width.
 */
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
#include "charts/Charts.h"
#include "dialogs/EquationDialog.h"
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
#include "qt/StatusPanels.h"
#include "qt/ToolIcons.h"
#include "regression/Residuals.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/ProgramFolder.h"
#include "support/Prompter.h"

#include "qt/QtParts.h"

namespace curvalon {

namespace gt = gui_text;
using namespace qt_parts;

// Returns its argument so it can wrap a creation expression, as in pending(makeAction(...)).
QAction* MainWindow::pending(QAction* action) {
  action->setEnabled(false);
  return action;
}

QWidget* MainWindow::pending(QWidget* widget) {
  widget->setEnabled(false);
  return widget;
}

// A null parent falls back to the window; the text goes through T while the object name is taken
// as Latin-1.
QAction* MainWindow::makeAction(const char* text, const char* objectName, QObject* parent) {
  auto* action = new QAction(T(text), parent ? parent : this);
  action->setObjectName(QString::fromLatin1(objectName));
  return action;
}

// Apart from Quit, no action is connected to a handler here.
void MainWindow::createActions() {
  actOpenAll_ = makeAction(gt::kOpenAllFiles, "MenuOpenAllFiles");
  actOpenExcel_ = makeAction(gt::kOpenExcel, "MenuOpenExcel");
  actOpenSdf_ = makeAction(gt::kOpenSdf, "MenuOpenSdf");
  actOpenCsv_ = makeAction(gt::kOpenCsv, "MenuOpenCsv");
  actOpenSettings_ = makeAction(gt::kOpenSettings, "MenuOpenSettings");
  actSaveSettingsNew_ = pending(makeAction(gt::kSaveSettingsNew, "MenuSaveSettingsNew"));
  actSaveSettingsOver_ = pending(makeAction(gt::kSaveSettingsOver, "MenuSaveSettingsOver"));
  actMakeData_ = makeAction(gt::kMakeData, "MenuMakeData");
  actSaveUsedData_ = makeAction(gt::kSaveUsedData, "MenuSaveUsedData");
  actSaveRegressionCurve_ = makeAction(gt::kSaveRegressionCurve, "MenuSaveRegressionCurve");
  actSaveSplineCurve_ = makeAction(gt::kSaveSplineCurve, "MenuSaveSplineCurve");
  // The chart's image and print commands follow its data series (updateMaskingCommands).
  actSaveChartImage_ = pending(makeAction(gt::kSaveChartImage, "MenuSaveChartImage"));
  actPrintPreview_ = pending(makeAction(gt::kPrintPreview, "MenuPrintPreview"));
  actPrint_ = pending(makeAction(gt::kPrint, "MenuPrint"));
  actClose_ = makeAction(gt::kClose, "MenuClose");
  actQuit_ = makeAction(gt::kQuit, "MenuQuit");
  // Quitting goes through QWidget::close, so the window's close handling runs the same way as for
  // the title bar.
  connect(actQuit_, &QAction::triggered, this, &QWidget::close);

  actInputScreen_ = makeAction(gt::kInputScreen, "MenuInputScreen");
  actMasking_ = makeAction(gt::kMasking, "MenuMasking");
  actUnmask_ = makeAction(gt::kUnmask, "MenuUnmask");

  actChartTitle_ = makeAction(gt::kChartTitle, "MenuChartTitle");
  actChartLegend_ = makeAction(gt::kChartLegend, "MenuChartLegend");
  actChartAxes_ = makeAction(gt::kChartAxes, "MenuChartAxes");
  actChartSymbols_ = makeAction(gt::kChartSymbols, "MenuChartSymbols");
  actChartRefresh_ = makeAction(gt::kChartRefresh, "MenuChartRefresh");
  actShowBands_ = makeAction(gt::kShowBands, "MenuShowBands");
  // Checkable, so the action itself carries the on/off state of the bands.
  actShowBands_->setCheckable(true);
  actCopyEnhancedMetafile_ = makeAction(gt::kCopyEnhancedMetafile, "MenuCopyEnhancedMetafile");
  actCopyWindowsMetafile_ = makeAction(gt::kCopyWindowsMetafile, "MenuCopyWindowsMetafile");
  actCopyBitmapFile_ = makeAction(gt::kCopyBitmapFile, "MenuCopyBitmapFile");
  actLoadGraphFormat_ = makeAction(gt::kLoadGraphFormat, "MenuLoadGraphFormat");
  actSaveGraphFormat_ = makeAction(gt::kSaveGraphFormat, "MenuSaveGraphFormat");

  actRun_ = makeAction(gt::kRun, "MenuRun");
  // Kept in the menu for its place but never offered: the equation is defined from the
  // equation bar's button.
  actEquationMenu_ = makeAction(gt::kEquationMenu, "MenuEquation");
  actEquationMenu_->setEnabled(false);
  actPredict_ = makeAction(gt::kPredict, "MenuPredict");
  actSpline_ = makeAction(gt::kSpline, "MenuSpline");
  actKendall_ = makeAction(gt::kKendall, "MenuKendall");
  actAnova_ = makeAction(gt::kAnova, "MenuAnova");
}

void MainWindow::createMenus() {
  menuFile_ = menuBar()->addMenu(T(gt::kMenuFile));
  menuFile_->setObjectName(QStringLiteral("MenuFile"));
  menuOpenData_ = menuFile_->addMenu(T(gt::kMenuOpenData));
  menuOpenData_->setObjectName(QStringLiteral("MenuOpenData"));
  // The recent-file entries that rebuildRecentMenu appends come after these actions; it keeps the
  // menu's first kFixedDataItems actions, so that count has to cover them.
  menuOpenData_->addActions({actOpenAll_, actOpenExcel_, actOpenSdf_, actOpenCsv_});
  menuOpenSettings_ = menuFile_->addMenu(T(gt::kMenuOpenSettings));
  menuOpenSettings_->setObjectName(QStringLiteral("MenuOpenSettingsList"));
  // Likewise kFixedSettingsItems has to cover this single fixed action of the settings list.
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
  menuGraph_->addAction(actShowBands_);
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
  // Help items get numbered object names and carry their topic in data(); with three items the
  // menu holds MenuHelp0, MenuHelp1, a separator and MenuHelp2.
  int index = 0;
  for (const auto& item : gt::kHelpItems) {
    // The last item ("about") stands apart from the topics.
    if (index == static_cast<int>(gt::kHelpItems.size()) - 1) menuHelp_->addSeparator();
    // The empty name is replaced on the next line by the numbered one.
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

  // Each tool action uses its hint both as its text and as its tooltip, and is returned disabled
  // through pending.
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
  // Checkable, so the button stays down while masking is on.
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
  // Only these two show text beside the icon; an action whose widget is not a QToolButton is
  // skipped.
  for (QAction* action : {toolRun_, toolStop_})
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action)))
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

QWidget* MainWindow::createEquationBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("PanelEquation"));
  auto* row = new QHBoxLayout(bar);
  // The wider right margin keeps the equation button away from the bar's right edge.
  row->setContentsMargins(4, 2, 20, 2);
  row->setSpacing(0);
  auto* label = new QLabel(T(gt::kEquationLabel));
  row->addWidget(label);
  row->addSpacing(4);

  comboBoxEq_ = new QComboBox;
  comboBoxEq_->setObjectName(QStringLiteral("ComboBoxEq"));
  comboBoxEq_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The combo box is at least 30 characters wide and may grow with the row, since it takes all the
  // stretch factor.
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
  // Dimensions range from 1 to 100 and start at 1.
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

// The three pop-up actions are owned by the chart and shown as its context menu; none is connected
// to a handler here.
QCustomPlot* MainWindow::createChart(const QString& objectName) {
  auto* chart = new QCustomPlot;
  chart->setObjectName(objectName);
  chart->setMinimumSize(300, 200);
  chart->setContextMenuPolicy(Qt::ActionsContextMenu);
  chart->addAction(makeAction(gt::kPopupCopyMetafile, "PopupCopyMetafile", chart));
  chart->addAction(makeAction(gt::kPopupCopyBitmap, "PopupCopyBitmap", chart));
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
  // Each button's id equals its index in kResidualYItems, and only the first starts checked.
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
  // Holds the label, the combo box, a spacing and a trailing stretch; placeResidualYGroup puts the
  // y-item group just before that stretch.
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
  // A 50-pixel number field that starts at the default alpha constant.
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
  // The default plotting position starts selected.
  checkBoxPPDefault_->setChecked(true);
  pp->addWidget(checkBoxPPDefault_, 1, 0);
  buttonQQSet_ = Button(gt::kPlottingPositionSet, QStringLiteral("ButtonQQSet"));
  pp->addWidget(buttonQQSet_, 1, 1, Qt::AlignRight);
  qqControls_->addWidget(ppGroup, 1);
  qqColumn->addLayout(qqControls_);
  pageControlChart_->addTab(qqPage, T(gt::kPageQQ));

  // The group starts on the residual page; without this call it would belong to no layout until
  // the first tab change.
  placeResidualYGroup(1);
  // The tab index is passed directly, so the pages must stay in the order scatter 0, residual 1,
  // Q-Q 2.
  connect(pageControlChart_, &QTabWidget::currentChanged, this, &MainWindow::placeResidualYGroup);
  return pageControlChart_;
}

void MainWindow::placeResidualYGroup(int chartPage) {
  // Inserting the group into the other page's layout moves it there; on the scatter page (index 0)
  // it stays wherever it was last placed.
  if (chartPage == 1) {
    residualControls_->insertWidget(residualControls_->count() - 1, radioGroupResidualY_);
  } else if (chartPage == 2) {
    qqControls_->insertWidget(0, radioGroupResidualY_);
  }
}

// Any widget gets the copy-table action, but it is connected, and the copy-selection action added,
// only when the widget is a StringGrid.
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
  // Any key press starts editing, so typing into a selected cell replaces its value directly.
  gridCoefInit_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
  addTablePopup(gridCoefInit_);
  column->addWidget(gridCoefInit_, 0, Qt::AlignLeft);
  column->addSpacing(15);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttonCopyEstimates_ = Button(gt::kCopyEstimatesToInit, QStringLiteral("ButtonCopyEstimates"));
  buttonInitDefault_ = Button(gt::kInitDefault, QStringLiteral("ButtonInitDefault"));
  buttonEstimateInit_ = Button(gt::kEstimateInit, QStringLiteral("ButtonEstimateInit"));
  // Only this button of the four is connected here.
  connect(buttonEstimateInit_, &QPushButton::clicked, this, &MainWindow::estimateInitialValues);
  buttonDrawInitial_ = Button(gt::kDrawInitialLine, QStringLiteral("ButtonDrawInitial"));
  for (QPushButton* b : {buttonCopyEstimates_, buttonInitDefault_, buttonEstimateInit_, buttonDrawInitial_})
    buttons->addWidget(b);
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
  // Approximation is the default and matches readProgramIni's fallback for any stored value other
  // than 1.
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
  // Read-only: the count is shown, not entered.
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

  // The 101 rows give a header row plus the 100 coefficient names set in setUpResultTables.
  gridCoefficients_ = new StringGrid(101, 7, 1, 1);
  gridCoefficients_->setObjectName(QStringLiteral("StringGridCoefficients"));
  addTablePopup(gridCoefficients_);
  column->addWidget(gridCoefficients_, 1);

  auto* levelRow = new QHBoxLayout;
  levelRow->addStretch(1);
  levelRow->addWidget(new QLabel(T(gt::kConfidenceLabel)));
  // A 60-pixel field that starts at the default confidence level.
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
  // A custom menu is needed to add an entry to the editor's standard one.
  memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memo_, &QWidget::customContextMenuRequested, this, [this, copyMemo](const QPoint& pos) {
    // A new menu is built on each request; exec blocks until it closes and the menu is then
    // deleted. copyMemo is parented to memo_, so it survives the deletion for the next request.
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
  row->addWidget(buttonMemoFont_);
  column->addLayout(row);
  return page;
}


void MainWindow::setUpResultTables() {
  gridResults_->setColumnTexts(0, Texts(gt::kFitLabels));
  gridResults_->fitColumns();
  // The value column is at least 110 pixels wide, and the last column takes the remaining width.
  gridResults_->setColumnWidth(1, std::max(gridResults_->columnWidth(1), 110));
  gridResults_->horizontalHeader()->setStretchLastSection(true);
  gridResults_->fitHeightToRows();

  gridAnova_->setRowTexts(0, Texts(gt::kAnovaHeader));
  // Row names start at row 1, below the header row.
  gridAnova_->setColumnTexts(0, Texts(gt::kAnovaRows), 1);
  gridAnova_->fitColumns();
  for (int c = 1; c < gridAnova_->columnCount(); ++c)
    gridAnova_->setColumnWidth(c, std::max(gridAnova_->columnWidth(c), 70));
  gridAnova_->fitHeightToRows();

  gridCoefficients_->setRowTexts(0, Texts(gt::kCoefHeader));
  QStringList names;
  // One name per coefficient, the prefix followed by 0 to 99, matching the table's 100 rows below
  // the header.
  for (int k = 0; k < 100; ++k) names << T(gt::kCoefPrefix) + QString::number(k);
  gridCoefficients_->setColumnTexts(0, names, 1);
  gridCoefficients_->fitColumns();
  for (int c = 1; c < gridCoefficients_->columnCount(); ++c)
    gridCoefficients_->setColumnWidth(c, std::max(gridCoefficients_->columnWidth(c), 70));
  // Model 0 with m = 1 has two coefficients.
  gridCoefficients_->setSize(3, gridCoefficients_->columnCount());
}

void MainWindow::setUpInitialValueGrid(int nc) {
  // Signals are blocked so that filling the cells does not reach the grid's change handlers; the
  // previous blocking state is restored at the end.
  const bool was = gridCoefInit_->blockSignals(true);
  // One header row plus one row per coefficient: nc = 3 gives four rows, with c0 to c2 in rows 1
  // to 3 (with the default prefix).
  gridCoefInit_->setSize(nc + 1, gridCoefInit_->columnCount());
  gridCoefInit_->setRowTexts(0, Texts(gt::kCoefInitHeader));
  const auto& rows = analysis_->initGrid;
  // Only as many rows as initGrid holds are filled; any further rows stay empty.
  for (int k = 0; k < nc && k < static_cast<int>(rows.size()); ++k) {
    gridCoefInit_->setCell(k + 1, 0, T(gt::kCoefPrefix) + QString::number(k));
    QTableWidgetItem* constant = gridCoefInit_->item(k + 1, 1);
    // Not user-checkable: the grid's own toggle on the check mark would undo the one the
    // window makes for the click, so that it took two clicks to change.
    constant->setFlags(Qt::ItemIsEnabled);
    constant->setCheckState(rows[static_cast<std::size_t>(k)].constant ? Qt::Checked : Qt::Unchecked);
    // The initial value and increment columns are editable and selectable.
    for (int c : {2, 3}) gridCoefInit_->item(k + 1, c)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    gridCoefInit_->setCell(k + 1, 2, QString::fromStdString(rows[static_cast<std::size_t>(k)].init));
    gridCoefInit_->setCell(k + 1, 3, QString::fromStdString(rows[static_cast<std::size_t>(k)].tol));
  }
  gridCoefInit_->fitColumns();
  // Minimum widths: 60 for the constant column and 100 for each value column.
  gridCoefInit_->setColumnWidth(1, std::max(gridCoefInit_->columnWidth(1), 60));
  for (int c : {2, 3}) gridCoefInit_->setColumnWidth(c, std::max(gridCoefInit_->columnWidth(c), 100));
  // As tall as its rows, but it may shrink to leave room for the buttons below it.
  gridCoefInit_->setMaximumHeight(gridCoefInit_->heightForAllRows());
  gridCoefInit_->blockSignals(was);
}

void MainWindow::setUpBasicStatsTables(int m) {
  // One header row, one row for y and one per x: m = 2 gives the rows header, y, x1 and x2.
  gridBasicStats_->setSize(m + 2, gridBasicStats_->columnCount());
  gridBasicStats_->setRowTexts(0, Texts(gt::kBasicStatsHeader));
  QStringList variables{T(gt::kVariableY)};
  for (int k = 1; k <= m; ++k) variables << T(gt::kVariableXPrefix) + QString::number(k);
  gridBasicStats_->setColumnTexts(0, variables, 1);
  gridBasicStats_->fitColumns();
  for (int c = 1; c < gridBasicStats_->columnCount(); ++c)
    gridBasicStats_->setColumnWidth(c, std::max(gridBasicStats_->columnWidth(c), 70));
  gridBasicStats_->setMaximumHeight(gridBasicStats_->heightForAllRows());

  // Square, with the same variable names along both edges and an empty top-left cell.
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
  // When read-only the arrows are hidden and the box is drawn white on black, so the fixed value
  // stands out.
  editEqDim_->setStyleSheet(editable ? QString()
                                     : QStringLiteral("QSpinBox { background: black; color: white; }"));
}



// ---- Layout -------------------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only resize and move events of the main pages and resize events of the scatter chart are acted
  // on; every event still goes on to the base class.
  if (watched == pageControlMain_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    placeRunButtons();
  if (watched == chartScatter_ && event->type() == QEvent::Resize)
    statusPanels_->setPanelWidth(1, chartScatter_->width() - StatusPanels::kPanelWidths[0]);
  return QMainWindow::eventFilter(watched, event);
}

// The stretch is sized to fill the gap from the help button's right edge to the main pages' left
// edge, minus two spacings, so the run button starts above the pages. All positions are mapped to
// window coordinates.
void MainWindow::placeRunButtons() {
  QWidget* help = toolBar_->widgetForAction(toolHelp_);
  QWidget* run = toolBar_->widgetForAction(toolRun_);
  QWidget* stop = toolBar_->widgetForAction(toolStop_);
  // Returns when any of these widgets is missing, for instance when an action has no widget in the
  // tool bar.
  if (!help || !run || !stop || !toolBarStretch_) return;
  const int spacing = std::max(0, toolBar_->layout()->spacing());
  const int helpRight = help->mapTo(this, QPoint(help->width(), 0)).x();
  const int pagesLeft = pageControlMain_->mapTo(this, QPoint(0, 0)).x();
  // For example, helpRight 300, pagesLeft 520 and spacing 4 give a width of 212.
  const int width = pagesLeft - helpRight - 2 * spacing;
  const int barRight = toolBar_->mapTo(this, QPoint(toolBar_->width(), 0)).x() - toolBar_->contentsMargins().right();
  // The buttons must fit between pagesLeft and the bar's inner right edge: with run 80, stop 70
  // and barRight 700, 520 + 80 + 4 + 70 = 674 fits.
  const bool fits = pagesLeft + run->sizeHint().width() + spacing + stop->sizeHint().width() <= barRight;
  if (width >= 6 && fits) {
    toolBarStretch_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    toolBarStretch_->setFixedWidth(width);
  } else {
    // setFixedWidth set both limits, so both are reset before the stretch goes back to expanding.
    toolBarStretch_->setMinimumWidth(0);
    toolBarStretch_->setMaximumWidth(QWIDGETSIZE_MAX);
    toolBarStretch_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
}

}  // namespace curvalon
