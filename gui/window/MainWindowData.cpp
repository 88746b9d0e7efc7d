// The main window's data: opening data and settings files, confirming the source, loading the
// observations, saving settings and showing the tables.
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
#include "grids/GridTexts.h"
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

void MainWindow::openDataFileDialog(int filterIndex) {
  // When the chooseDataFile hook is set, it replaces the dialog. In that case neither
  // dataOpenFolder_ nor programIni_.sourceFile is updated here.
  if (chooseDataFile) {
    const QString file = chooseDataFile(filterIndex);
    if (!file.isEmpty()) openDataSource(file);
    return;
  }
  // QStringList::value returns an empty string for an out-of-range filterIndex, so no filter is
  // preselected in that case.
  const QStringList filters = T(gt::kDataOpenFilter).split(QStringLiteral(";;"));
  QFileDialog dialog(this, T(gt::kToolOpenData), dataOpenFolder_);
  dialog.setObjectName(QStringLiteral("OpenDataDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.value(filterIndex));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().first();
  // The folder is remembered for the next open, and the file is recorded as the program's source
  // file.
  dataOpenFolder_ = QFileInfo(file).absolutePath();
  programIni_.sourceFile = file.toStdString();
  openDataSource(file);
}

bool MainWindow::openDataSource(const QString& fileName) {
  TAnalysis& a = *analysis_;
  std::vector<long long> masked;
  setPanelText(0, T(gt::kReadingData));
  const bool opened = a.rd.OpenSource(fileName.toStdString(), masked, progress_);
  // Progress is finished and the panel cleared whether or not opening succeeded.
  progress_->Finish();
  setPanelText(0, QString());
  if (!opened) return false;
  // A data source opened by itself is no longer the one a settings file named.
  a.s.rftFL.clear();
  toolSaveSettingsOver_->setEnabled(false);
  actSaveSettingsOver_->setEnabled(false);
  charts_->curveRange.Clear();
  // Cancelling the read-data dialog returns false without loading observations from the newly
  // opened source.
  if (frmReadData_->execForSource() != QDialog::Accepted) return false;
  return afterSourceConfirmed();
}

namespace {

// The window's file dialog for a data file the settings file cannot supply.
class WindowSettingsHooks : public TSettingsWindowHooks {
 public:
  // Only references are held, including to the std::function itself. The hooks must not outlive
  // the function and the folder string; openSettingsFile keeps them on its stack.
  WindowSettingsHooks(QWidget* parent, const std::function<QString(const QString&, const QString&, const QString&)>& choose,
                      QString& dataOpenFolder)
      : parent_(parent), choose_(choose), dataOpenFolder_(dataOpenFolder) {}

  // Returns the chosen file's absolute path, or nullopt when nothing was chosen or the dialog was
  // cancelled.
  std::optional<std::string> OpenDataFileDialog(const TDataFileRequest& request) override {
    const QString folder = Q(request.folder);
    const QString name = Q(request.fileName);
    QString filter;
    if (!request.filter.empty()) {
      // "label|pattern" as the dialog takes it: "label (pattern)".
      const QString f = Q(request.filter);
      const int bar = f.indexOf(QLatin1Char('|'));
      // For example, "CSV|*.csv" becomes "CSV (*.csv)". A filter with no bar is used unchanged.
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
      // With no filter in the request, the dialog offers the program's full list of data filters.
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
  // The settled data file's folder becomes the next starting folder for opening data.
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
  // A failed read returns before rftFL, the memo, the edits or the model list are touched.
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
  // updatingModel_ is held up while the model list and dimension are refilled. previousModel_ then
  // records the model that was loaded.
  updatingModel_ = true;
  comboBoxEq_->clear();
  for (const std::string& entry : a.eq.modelList) comboBoxEq_->addItem(Q(entry));
  comboBoxEq_->setCurrentIndex(a.eq.idEq);
  editEqDim_->setValue(a.eq.m);
  updatingModel_ = false;
  previousModel_ = a.eq.idEq;
  if (frmReadData_->execForSource() != QDialog::Accepted) return false;
  const bool loaded = afterSourceConfirmed();
  // The initial-value grid is sized for NC even when loading failed. The file becomes the current
  // settings file only on success.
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
  // Each 50 ms tick adds 1, capped at 100, so the bar reaches 100 after about 5 seconds.
  QTimer tick;
  tick.setInterval(50);
  connect(&tick, &QTimer::timeout, this, [this, &tick, &percent] {
    // The first tick after the read-data dialog appears stops the counting and finishes the
    // progress display.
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
  // Stopping and finishing here covers a read that failed before the read-data dialog ever
  // appeared.
  tick.stop();
  progress_->Finish();
  if (!read) return false;
  // Unlike a normal open, a startup open also points the data folder at the settings file's
  // folder.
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
  // For every model except idEq 1, the dimension spin box is set to the model's m, with
  // updatingModel_ raised around the change.
  if (a.eq.idEq != 1) {
    updatingModel_ = true;
    editEqDim_->setValue(a.eq.m);
    updatingModel_ = false;
  }
  // Masking mode is left before loading, so the menus and tools it disabled are back.
  if (a.s.isMasking) setMaskingMode(false);
  const bool loaded = loadObservations();
  // The recent-data menu is rebuilt only when MoveToTop reports a change.
  if (loaded && programIni_.dataFiles.MoveToTop(a.s.InputData))
    rebuildRecentMenu(menuOpenData_, programIni_.dataFiles, kFixedDataItems);
  // dataRead_ latches true once any load has succeeded; a later failure does not reset it.
  dataRead_ = dataRead_ || loaded;
  if (loaded) enableAfterLoad();
  // Coefficients and the model view are set up even when loading failed.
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
  // The coefficient grid gets NC + 1 rows and keeps its column count; for example, NC = 3 gives 4
  // rows.
  gridCoefficients_->setSize(a.s.NC + 1, gridCoefficients_->columnCount());
  // With more than one explanatory variable, a scatter that still holds data is cleared, and the
  // masking commands follow it.
  if (a.s.ni > 1 && charts_->data->isActive()) {
    charts_->clearScatter();
    updateMaskingCommands();
  }
  // A new coefficient set invalidates any regression line already drawn.
  regressionLineGone();
  toolRun_->setEnabled(a.RunAllowed());
  actRun_->setEnabled(a.RunAllowed());
  buttonCopyResults_->setEnabled(false);
  return true;
}

// ---- Settings files ---------------------------------------------------------------------------

void MainWindow::settingsFileTaken(const std::string& path) {
  // The settings file's folder becomes the next open folder. Overwrite-saving is enabled, and the
  // file moves to the top of the recent list.
  settingsOpenFolder_ = QFileInfo(Q(path)).absolutePath();
  toolSaveSettingsOver_->setEnabled(true);
  actSaveSettingsOver_->setEnabled(true);
  programIni_.paraFiles.MoveToTop(path);
  rebuildRecentMenu(menuOpenSettings_, programIni_.paraFiles, kFixedSettingsItems);
  updateCaption();
}

bool MainWindow::saveSettingsTo(const std::string& path, bool asNew) {
  TAnalysis& a = *analysis_;
  // Conditions are pulled from the edits first, so the saved file matches what the window shows.
  pullConditions();
  settingsMemo_.lines.clear();
  // An empty memo has no lines.
  const QString memoText = memo_->toPlainText();
  if (!memoText.isEmpty())
    for (const QString& l : memoText.split(QLatin1Char('\n'))) settingsMemo_.lines.push_back(l.toStdString());
  chartCommands_->takeLook(chartLook_, settingsMemo_);
  // No hooks are passed, so saving never asks for a data file.
  TSettingsWindow w{a, chartLook_, settingsMemo_, nullptr, &programIni_.paraFiles, progress_};
  const bool saved = asNew ? SaveSettingsAs(w, path) : SaveParametersForDataFile(w, path);
  // settingsFileTaken is given a.s.rftFL, not path.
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
    // An empty preset name falls back to the default settings-file name.
    dialog.selectFile(preset.fileName.empty() ? T(gt::kSettingsDefaultName) : Q(preset.fileName));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
  }
  if (file.isEmpty()) return;
  saveSettingsTo(QFileInfo(file).absoluteFilePath().toStdString(), true);
}

void MainWindow::saveSettingsOver() {
  // Overwriting needs a known settings file. After a data source is opened on its own, rftFL is
  // empty and nothing is saved.
  const std::string path = analysis_->s.rftFL;
  if (path.empty()) return;
  saveSettingsTo(path, false);
}

void MainWindow::openSettingsDialog() {
  QString folder = settingsOpenFolder_;
  // With no remembered folder, the dialog starts in the current settings file's folder.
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
  // Reopens the read-data dialog for the current source and reloads only on acceptance.
  if (frmReadData_->execForSource() != QDialog::Accepted) return;
  afterSourceConfirmed();
}

void MainWindow::showBasicStats() {
  const TResultTables& t = analysis_->s.tables;
  editSampleCount_->setText(Q(t.SampleSize));
  FillGrid(gridBasicStats_, t.BasicStats);
  gridBasicStats_->fitColumns();
  // Each grid's maximum height is capped at the height of all its rows, so it does not grow past
  // its content.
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
  // Status text goes to panel 2.
  setPanelText(2, Q(t.Status2));
}

void MainWindow::showFitStep() {
  showResultTables();
  // Processing events lets the window repaint the tables between fitting steps.
  QCoreApplication::processEvents();
}


}  // namespace curvalon
