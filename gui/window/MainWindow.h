#pragma once
// The main window: menus, tool bar, equation bar, the chart pages on the left, the condition and
// result pages on the right, and the three-panel status bar.
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "chartlook/ChartLook.h"
#include "files/ProgramIni.h"
#include "files/SettingsFile.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QCustomPlot;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolBar;

namespace curvalon {

class ChartCommands;
class ChartSet;
class ChartView;
class HelpWindow;
class PointSeries;
class RegressionBands;
class StatusPanels;
class StringGrid;
class TAnalysis;
class TFrmAnova;
class TFrmEquSet;
class TFrmMakeData;
class TFrmPredict;
class TFrmReadData;
class TFrmSaveData;
class TFrmSetSpline;
class TProgressDialog;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Status bar: panel 0 work state and chart readout, panel 1 masking prompt, panel 2 iterations.
  void setPanelText(int panel, const QString& text);
  QString panelText(int panel) const;

  // Opens a data source by its (combined) name: the read-settings dialog, then the load.
  // True when observations were loaded.
  bool openDataSource(const QString& fileName);
  // Reads a settings file (its data source included), shows the read settings and, once they
  // are confirmed, loads the observations with the file's model and conditions.
  bool openSettingsFile(const QString& fileName);
  // The settings file named on the command line: as openSettingsFile, with the progress
  // dialog counting up until the read-settings dialog comes up; the data-open dialog then
  // starts in the file's folder. False when it could not be read (the window then closes).
  bool openStartupSettingsFile(const QString& fileName);

  // Asks for the data file to open (filter index of the data-open dialog); an empty answer
  // cancels. Replaceable so that the open command can run without a file dialog.
  std::function<QString(int filterIndex)> chooseDataFile;
  // Asks for the settings file to save to (the save dialog, preset to folder and fileName);
  // an empty answer cancels.
  std::function<QString(const QString& folder, const QString& fileName)> chooseSettingsSaveFile;
  // Asks for the settings file to read (the open dialog, starting in folder); empty cancels.
  std::function<QString(const QString& folder)> chooseSettingsOpenFile;
  // Asks for the data file while a settings file is read (its own data file cannot be found,
  // or an old file names none): the open dialog preset to folder and fileName, with filter
  // ("" for the data-open dialog's own filters); an empty answer cancels.
  std::function<QString(const QString& folder, const QString& fileName, const QString& filter)> chooseSettingsDataFile;
  // Asks for the file an export writes (the used-data file, a curve file): the save dialog
  // with its filters (Qt form) and preset name; an empty answer cancels.
  std::function<QString(const QStringList& filters, const QString& fileName)> chooseExportFile;

  // What the program keeps of itself between runs (read at start-up, written at close), the
  // two recent-file lists included.
  const TProgramIni& programIni() const { return programIni_; }

  TAnalysis& analysis() { return *analysis_; }
  ChartSet* charts() const { return charts_; }
  ChartCommands* chartCommands() const { return chartCommands_; }
  TFrmEquSet* equationDialog() const { return frmEquSet_; }
  TFrmReadData* readDataDialog() const { return frmReadData_; }
  HelpWindow* helpWindow() const;

  // The fit in progress refreshes the window through this (after every accepted step).
  void showFitStep();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Start-up initialisation (also "閉じる(&C)").
  void initializeState();
  void connectCommands();

  // Data.
  void openDataFileDialog(int filterIndex);
  bool afterSourceConfirmed();
  bool loadObservations();
  bool setUpCoefficients();
  void openReadSettings();
  // Settings files.
  void saveSettingsNew();
  void saveSettingsOver();
  void openSettingsDialog();
  bool saveSettingsTo(const std::string& path, bool asNew);
  void settingsFileTaken(const std::string& path);

  // Program ini and recent-file submenus.
  void readProgramIni();
  void writeProgramIni();
  void rebuildRecentMenu(QMenu* menu, const TRecentList& list, int fixedItems);
  void recentEntryChosen(bool settingsList, std::size_t index);
  void updateCaption();
  void enableAfterLoad();
  void disableOnStart();

  // Model.
  void modelSelected(int index);
  void dimChanged(int value);
  void defineEquation();
  void showModelView();

  // Run.
  bool pullConditions();
  void pushInitialGrid();
  void runAnalysis();
  void stopAnalysis();
  void copyEstimatesToInit();
  void resetInitialGrid();
  // "初期値の推定": start values from the data into the initial-value grid.
  void estimateInitialValues();
  void drawInitialLine();

  // Tables.
  void showResultTables();
  void showBasicStats();

  // The one refresh of the views: every change of the loaded observations (ok: the load gave
  // observations) or of the fit (ok: the run produced coefficients) ends here, so that every
  // table, chart, readout and command shows the state now loaded.
  enum class ViewChange { Loaded, Fitted, LinesCleared, Closed };
  void refreshViews(ViewChange change, bool ok = true);
  // The regression line and what hangs on it gone: its bands, prediction, the curve export.
  void regressionLineGone();
  // The pointer readouts of all charts, their crosses and a clicked symbol's highlight.
  void clearReadouts();
  // The bands around the regression line, drawn when the Graph menu's toggle is on.
  void drawBands();
  // "回帰式による予測(&P)".
  void openPrediction();
  // Panel 0 while a workbook's rows are read outside the read-settings dialog.
  void showReadingRow(long long r, long long R);

  // Charts.
  void drawResidualAndQQ();
  void redrawQQ();
  void rebuildResidualXItems();
  int residualYItem() const;
  void graphRefresh();
  void setMaskingMode(bool on);
  void toggleMasking();
  void removeAllMasks();
  void symbolClicked(ChartView* view, PointSeries* series, int index);
  // The commands that follow the scatter chart's data series: masking, the copy of the plot data,
  // the image and the print commands.
  void updateMaskingCommands();
  void updateUnmaskVisibility();

  // Help and clipboard.
  void showHelp(const QString& topic);
  void copyResultsSummary();
  void copyTable(StringGrid* grid, bool selectionOnly);

  // Export files.
  QString askExportFile(const QStringList& filters, const QString& fileName, const QString& title);
  void saveUsedData();
  void saveRegressionCurve();

  // Secondary analyses and the new data table (MainWindowAnalyses.cpp).
  void connectAnalysisCommands();
  void drawSpline();
  void saveSplineCurve();
  void runKendall();
  void openAnova();
  void makeNewDataTable();

  // Layout: the run and stop buttons above the right-hand pages.
  void placeRunButtons();

  void createActions();
  void createMenus();
  void createToolBar();
  QWidget* createEquationBar();
  QWidget* createChartPages();
  QWidget* createConditionPage1();
  QWidget* createConditionPage2();
  QWidget* createBasicStatsPage();
  QWidget* createResultsPage();
  QWidget* createMemoPage();
  QCustomPlot* createChart(const QString& objectName);
  void addTablePopup(QWidget* table);

  void setUpResultTables();
  void setUpInitialValueGrid(int nc);
  void setUpBasicStatsTables(int m);
  void setEqDimEditable(bool editable);
  void placeResidualYGroup(int chartPage);

  // A command whose handler is still to come: present, but not offered.
  QAction* pending(QAction* action);
  QWidget* pending(QWidget* widget);
  QAction* makeAction(const char* text, const char* objectName, QObject* parent = nullptr);

  // Menus.
  QMenu* menuFile_ = nullptr;
  QMenu* menuData_ = nullptr;
  QMenu* menuGraph_ = nullptr;
  QMenu* menuAnalysis_ = nullptr;
  QMenu* menuHelp_ = nullptr;
  QMenu* menuOpenData_ = nullptr;
  QMenu* menuOpenSettings_ = nullptr;

  // Menu commands.
  QAction* actOpenAll_ = nullptr;
  QAction* actOpenExcel_ = nullptr;
  QAction* actOpenSdf_ = nullptr;
  QAction* actOpenCsv_ = nullptr;
  QAction* actOpenSettings_ = nullptr;
  QAction* actSaveSettingsNew_ = nullptr;
  QAction* actSaveSettingsOver_ = nullptr;
  QAction* actMakeData_ = nullptr;
  QAction* actSaveUsedData_ = nullptr;
  QAction* actSaveRegressionCurve_ = nullptr;
  QAction* actSaveSplineCurve_ = nullptr;
  QAction* actSaveChartImage_ = nullptr;
  QAction* actPrintPreview_ = nullptr;
  QAction* actPrint_ = nullptr;
  QAction* actClose_ = nullptr;
  QAction* actQuit_ = nullptr;
  QAction* actInputScreen_ = nullptr;
  QAction* actMasking_ = nullptr;
  QAction* actUnmask_ = nullptr;
  QAction* actChartTitle_ = nullptr;
  QAction* actChartLegend_ = nullptr;
  QAction* actChartAxes_ = nullptr;
  QAction* actChartSymbols_ = nullptr;
  QAction* actChartRefresh_ = nullptr;
  QAction* actShowBands_ = nullptr;
  QAction* actCopyEnhancedMetafile_ = nullptr;
  QAction* actCopyWindowsMetafile_ = nullptr;
  QAction* actCopyBitmapFile_ = nullptr;
  QAction* actLoadGraphFormat_ = nullptr;
  QAction* actSaveGraphFormat_ = nullptr;
  QAction* actRun_ = nullptr;
  QAction* actEquationMenu_ = nullptr;
  QAction* actPredict_ = nullptr;
  QAction* actSpline_ = nullptr;
  QAction* actKendall_ = nullptr;
  QAction* actAnova_ = nullptr;

  // Tool buttons.
  QToolBar* toolBar_ = nullptr;
  QAction* toolOpenData_ = nullptr;
  QAction* toolReadSettings_ = nullptr;
  QAction* toolMasking_ = nullptr;
  QAction* toolMakeData_ = nullptr;
  QAction* toolOpenSettings_ = nullptr;
  QAction* toolSaveSettingsNew_ = nullptr;
  QAction* toolSaveSettingsOver_ = nullptr;
  QAction* toolSymbols_ = nullptr;
  QAction* toolRefresh_ = nullptr;
  QAction* toolHelp_ = nullptr;
  QAction* toolRun_ = nullptr;
  QAction* toolStop_ = nullptr;

  // Equation bar.
  QComboBox* comboBoxEq_ = nullptr;
  QLabel* labelEqDim_ = nullptr;
  QSpinBox* editEqDim_ = nullptr;
  QPushButton* buttonEquSet_ = nullptr;

  // Chart pages.
  QSplitter* splitter_ = nullptr;
  QTabWidget* pageControlChart_ = nullptr;
  QCustomPlot* chartScatter_ = nullptr;
  QCustomPlot* chartResidual_ = nullptr;
  QCustomPlot* chartQQ_ = nullptr;
  QComboBox* comboBoxResidualX_ = nullptr;
  QGroupBox* radioGroupResidualY_ = nullptr;
  QHBoxLayout* residualControls_ = nullptr;
  QHBoxLayout* qqControls_ = nullptr;
  QLineEdit* editAlpha_ = nullptr;
  QLineEdit* editBeta_ = nullptr;
  QCheckBox* checkBoxPPDefault_ = nullptr;
  QPushButton* buttonQQSet_ = nullptr;

  // Condition and result pages.
  QTabWidget* pageControlMain_ = nullptr;
  QWidget* tabCondition1_ = nullptr;
  QWidget* tabCondition2_ = nullptr;
  QWidget* tabBasicStats_ = nullptr;
  QWidget* tabResults_ = nullptr;
  QWidget* tabMemo_ = nullptr;
  StringGrid* gridCoefInit_ = nullptr;
  QPushButton* buttonCopyEstimates_ = nullptr;
  QPushButton* buttonInitDefault_ = nullptr;
  QPushButton* buttonEstimateInit_ = nullptr;
  QPushButton* buttonDrawInitial_ = nullptr;
  QCheckBox* checkBoxOptimizeInit_ = nullptr;
  QGroupBox* radioGroupDerivative_ = nullptr;
  QRadioButton* radioDerivApprox_ = nullptr;
  QRadioButton* radioDerivFormulas_ = nullptr;
  QLabel* labelIncrement_ = nullptr;
  QLineEdit* editIncrement_ = nullptr;
  QLineEdit* editLambdaMax_ = nullptr;
  QLineEdit* editMaxIteration_ = nullptr;
  QLineEdit* editAnovaLevel_ = nullptr;
  QLineEdit* editSampleCount_ = nullptr;
  StringGrid* gridBasicStats_ = nullptr;
  StringGrid* gridCorrelation_ = nullptr;
  StringGrid* gridResults_ = nullptr;
  StringGrid* gridAnova_ = nullptr;
  StringGrid* gridCoefficients_ = nullptr;
  QPushButton* buttonCopyResults_ = nullptr;
  QPushButton* buttonExplanation_ = nullptr;
  QLineEdit* editConfidence_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  TChartLook chartLook_;          // the look a settings file stores
  TSettingsMemo settingsMemo_;    // the memo as a settings file stores it
  QPushButton* buttonMemoFont_ = nullptr;

  StatusPanels* statusPanels_ = nullptr;

  std::unique_ptr<TAnalysis> analysis_;
  ChartSet* charts_ = nullptr;
  RegressionBands* bands_ = nullptr;
  ChartCommands* chartCommands_ = nullptr;
  TFrmEquSet* frmEquSet_ = nullptr;
  TFrmReadData* frmReadData_ = nullptr;
  TFrmSaveData* frmSaveData_ = nullptr;
  TFrmPredict* frmPredict_ = nullptr;
  TFrmMakeData* frmMakeData_ = nullptr;
  TFrmSetSpline* frmSetSpline_ = nullptr;
  TFrmAnova* frmAnova_ = nullptr;
  TProgressDialog* progress_ = nullptr;
  mutable HelpWindow* help_ = nullptr;
  QButtonGroup* residualYButtons_ = nullptr;
  bool dataRead_ = false;
  bool updatingModel_ = false;
  int previousModel_ = 0;
  QString dataOpenFolder_;
  QString settingsOpenFolder_;
  // The export save dialog as it was last left (the curve files open it so).
  QStringList exportFilters_;
  QString exportName_;
  QString exportFolder_;
  QWidget* toolBarStretch_ = nullptr;
  TProgramIni programIni_;
  static constexpr int kFixedDataItems = 4;      // the four open commands
  static constexpr int kFixedSettingsItems = 1;  // the settings open command
};

}  // namespace curvalon
