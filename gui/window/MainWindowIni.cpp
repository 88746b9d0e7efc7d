/*
 * Restores and saves the main window's persisted state: window and splitter sizes, the read-data
 * and equation dialogs' geometry, folders for the open dialogs, the initial-value table, the fit
 * conditions, the derivative choice and the two recent-file menus. readProgramIni first records
 * the current sizes in programIni_, then applies the equation dialog's keys and then the program's
 * keys, both read from the same ini path. writeProgramIni gathers the same values from the widgets
 * and writes the program keys before the dialog's. Each recent-file entry's handler maps its menu
 * position back to a list index only when it is triggered, so it always reads the list as it is at
 * that moment.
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

// ---- Program ini and recent files -----------------------------------------------------------

void MainWindow::readProgramIni() {
  // The current sizes go into programIni_ first, so they stay as its values when no file exists or
  // loading fails.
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
  // This loads independently of the program keys below, so the dialog's geometry is applied even
  // if LoadProgramIniFile then fails. Only keys that are present take effect; a missing partner
  // falls back to the current value, e.g. a stored width of 800 with no height gives resize(800,
  // current height).
  if (LoadEquationFormIniFile(path, form)) {
    if (form.width || form.height)
      frmEquSet_->resize(form.width.value_or(frmEquSet_->width()), form.height.value_or(frmEquSet_->height()));
    if (form.left || form.top) frmEquSet_->move(form.left.value_or(frmEquSet_->x()), form.top.value_or(frmEquSet_->y()));
    if (form.formColumn) frmEquSet_->registryGrid()->setColumnWidth(1, *form.formColumn);
    if (form.nameColumn) frmEquSet_->registryGrid()->setColumnWidth(2, *form.nameColumn);
    if (form.derivColumn) frmEquSet_->derivativeGrid()->setColumnWidth(1, *form.derivColumn);
  }
  // A failure with an empty error string returns silently.
  if (!LoadProgramIniFile(path, p, &error)) {
    if (!error.empty()) prompter().message(MsgKind::Error, error);
    return;
  }
  // The equation dialog opens at the registered equation of the last session.
  analysis_->dialog.iEq = p.generalModelNo;
  // With no screen the cap is a 16384-pixel square, which in practice does not limit the size.
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
  resize(std::min(p.mainWidth, screen.width()), std::min(p.mainHeight, screen.height()));
  const QList<int> sizes = splitter_->sizes();
  // The right pane is only widened, never narrowed, and the total is kept: sizes {700, 300} with
  // panelWidth 400 become {600, 400}.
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
  // Rebuilt for the current model's a.s.NC, not the stored NC, so stored rows beyond it stay
  // hidden in initGrid.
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
  // Only the value 1 selects formulas; any other stored value falls back to approximation.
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
  // With any layout other than two panes the loaded panelWidth is written back unchanged.
  if (sizes.size() == 2) p.panelWidth = sizes[1];
  p.inputWidth = frmReadData_->width();
  p.inputHeight = frmReadData_->height();
  p.inputPanel1Width = frmReadData_->leftPanelWidth();
  p.rftFL = a.s.rftFL;
  p.idEq = a.eq.idEq;
  // Clamped so a negative or oversized count cannot produce too many list entries.
  p.NC = std::clamp(a.s.NC, 0, TProgramIni::kMaxParameters);
  p.initialValues.clear();
  p.increments.clear();
  // Table row r holds coefficient r-1 below the header row; rows the table lacks are saved as
  // empty strings, so both lists are always exactly NC long.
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
  // On failure the equation dialog's keys are not written either.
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
  // The first fixedItems actions are kept; everything after them, recent entries and separator
  // alike, is removed and deleted.
  const QList<QAction*> items = menu->actions();
  for (int i = fixedItems; i < items.size(); ++i) {
    menu->removeAction(items[i]);
    delete items[i];
  }
  // Only a flag is captured, so the handler looks up the list that is current when it fires rather
  // than the one passed in.
  const bool settingsList = menu == menuOpenSettings_;
  const std::vector<std::string> captions = list.MenuCaptions();
  for (std::size_t k = 0; k < captions.size(); ++k) {
    // A separator caption is honoured only as the first caption; k still advances, so it counts
    // toward later item positions.
    if (k == 0 && captions[k] == ini_text::kMenuSeparator) {
      menu->addSeparator();
      continue;
    }
    QAction* entry = menu->addAction(Q(captions[k]));
    // The action's position in the whole menu; IndexOfMenuItem maps it back to a list index, and
    // when it yields none the click does nothing.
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
  // Guards against an index that is out of range for the list.
  if (index >= list.Count()) return;
  // Copied before ChooseRecentEntry, which may change the list.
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

}  // namespace curvalon
