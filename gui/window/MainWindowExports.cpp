/*
 * Copies result and grid text to the system clipboard, asks for export file names and writes the
 * used-data and regression-curve files. askExportFile is the shared step: it uses the
 * chooseExportFile hook when set, otherwise a save dialog. It remembers the filters, name and
 * folder of each chosen file in exportFilters_, exportName_ and exportFolder_. The curve saves
 * pass those remembered filters and name back in, so each curve dialog reopens with the previous
 * export's choices.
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
#include "charts/RegressionBands.h"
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

#include "grids/GridTexts.h"
#include "qt/QtParts.h"

namespace curvalon {

namespace gt = gui_text;
using namespace qt_parts;

// ---- Help and clipboard -------------------------------------------------------------------------

void MainWindow::showHelp(const QString& topic) { helpWindow()->showTopic(topic); }

void MainWindow::copyResultsSummary() {
  QGuiApplication::clipboard()->setText(Q(ResultsSummaryText(*analysis_)));
}

// With selectionOnly and a cell open for editing, only the editor's selected text is copied.
// Without selectionOnly, the whole grid goes to the clipboard as table text.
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
  // Only the first selection range is copied, passed as left, top, right and bottom.
  const QList<QTableWidgetSelectionRange> ranges = grid->selectedRanges();
  if (ranges.isEmpty()) return;
  const QTableWidgetSelectionRange& r = ranges.first();
  QGuiApplication::clipboard()->setText(
      Q(SelectedCellsText(texts, TCellRect{r.leftColumn(), r.topRow(), r.rightColumn(), r.bottomRow()})));
}

// ---- Export files -------------------------------------------------------------------------------

QString MainWindow::askExportFile(const QStringList& filters, const QString& fileName, const QString& title) {
  QString file;
  if (chooseExportFile) {
    file = chooseExportFile(filters, fileName);
  } else {
    // The first export starts in the data file's folder.
    QString folder = exportFolder_;
    // The first dialog starts in the data file's folder, or in the default folder when no data
    // file is set.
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
  // A cancel returns the empty name and leaves the remembered filters, name and folder unchanged.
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
  // When no field was chosen, no file is asked for.
  if (!fields.any()) return;
  const QString file = askExportFile(DialogFilters(export_text::kUsedDataFilter), QString(),
                                     T(export_text::kUsedDataCaption));
  if (file.isEmpty()) return;
  // Conditions are pulled from the edits only after a file was chosen, just before writing.
  pullConditions();
  SaveUsedData(*analysis_, fields, file.toStdString());
}

void MainWindow::saveRegressionCurve() {
  const QString file = askExportFile(exportFilters_, exportName_, T(gt::kSaveRegressionCurve).remove(QStringLiteral("(&R)")));
  if (file.isEmpty()) return;
  std::vector<TChartPoint> points;
  for (auto it = charts_->regression->data()->constBegin(); it != charts_->regression->data()->constEnd(); ++it)
    points.push_back({it->key, it->value});
  // The bands go along as columns of their own while the chart shows them.
  TCurveBands bands;
  // Bands are passed only while the chart shows them; otherwise SaveCurveFile gets nullptr.
  if (bands_->visible()) {
    bands.levelPercent = bands_->levelPercent();
    bands.values = bands_->values();
  }
  SaveCurveFile(file.toStdString(), chartScatter_->xAxis->label().toStdString(),
                chartScatter_->yAxis->label().toStdString(), points, bands_->visible() ? &bands : nullptr);
}

}  // namespace curvalon
