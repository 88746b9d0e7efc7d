/*
 * Routes chart menu commands and clicks on the scatter chart to the axis, symbol and
 * chart-settings dialogs, all of which share one font dialog. It loads and saves graph format
 * files through a file chooser. It copies, saves, prints and previews the scatter chart, and
 * carries the memo's font in and out of chart looks. When the chooseFile or chooseMemoFont hooks
 * are set, they replace the stock Qt dialogs. lastGraphFormat_, set when a format is loaded, is
 * the starting name for later loads and for image saves.
 */
#include "charts/ChartCommands.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <filesystem>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "charts/AxisDialog.h"
#include "charts/ChartImage.h"
#include "charts/ChartLookAdapter.h"
#include "charts/Charts.h"
#include "charts/ChartSettingsDialog.h"
#include "charts/ChartTexts.h"
#include "charts/FontDialog.h"
#include "charts/SymbolDialog.h"
#include "files/Exports.h"
#include "files/GraphFormatFile.h"
#include "qt/QtParts.h"
#include "support/Prompter.h"

namespace curvalon {

namespace ct = chart_text;
using qt_parts::DialogFilters;

namespace {

// Turns a UTF-8 text constant into a QString.
QString T(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// The window is the QObject parent. The font dialog is created first because the axis and settings
// dialogs keep a reference to it.
ChartCommands::ChartCommands(QWidget* window, ChartSet& charts, TAnalysis& analysis)
    : QObject(window), window_(window), charts_(charts), analysis_(analysis) {
  font_ = new TFrmFont(window);
  axis_ = new TFrmAxis(charts, *font_, window);
  symbol_ = new TFrmSymbol(charts, window);
  settings_ = new TFrmChartSettings(charts, *font_, window);
  // The symbol dialog redraws the regression only when the last regression succeeded.
  symbol_->redrawRegression = [this] {
    if (analysis_.s.isRegressOK) charts_.drawRegression(analysis_);
  };

  // Clicks on the scatter chart: an axis opens the axis dialog (bottom X, left Y; the top and
  // right axes open nothing) and the scaling is applied again in every case; the legend and
  // the title open their pages.
  QCustomPlot* plot = charts.scatterView->plot();
  // The axis dialog runs modally, so the range is reapplied after it closes. A click on the top or
  // right axis reapplies it without opening anything.
  connect(plot, &QCustomPlot::axisClick, this, [this](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent*) {
    QCustomPlot* p = charts_.scatterView->plot();
    if (axis == p->xAxis)
      showAxes(0);
    else if (axis == p->yAxis)
      showAxes(1);
    charts_.adjustRange();
    charts_.replotScatter();
  });
  connect(plot, &QCustomPlot::legendClick, this,
          [this](QCPLegend*, QCPAbstractLegendItem*, QMouseEvent*) { showChartSettings(TFrmChartSettings::pgLegend); });
  connect(charts.title(), &QCPTextElement::clicked, this,
          [this](QMouseEvent*) { showChartSettings(TFrmChartSettings::pgTitle); });
}

void ChartCommands::showTitlePage() { showChartSettings(TFrmChartSettings::pgTitle); }

void ChartCommands::showLegendPage() { showChartSettings(TFrmChartSettings::pgLegend); }

// Opens the axis dialog on the entry (X or Y) it last showed.
void ChartCommands::showAxesOfSelectedEntry() { showAxes(axis_->selectedEntry()); }

// Starts from the last loaded format. The chosen name gets the graph format extension and is
// remembered even if reading it fails.
void ChartCommands::askLoadGraphFormat() {
  const QString file =
      askFile(T(ct::kLoadGraphFormatCaption), DialogFilters(ct::kGraphFormatFilter),
              lastGraphFormat_, false, nullptr);
  if (file.isEmpty()) return;
  const QString path = QString::fromStdString(WithGraphFormatExtension(file.toStdString()));
  lastGraphFormat_ = path;
  loadGraphFormat(path);
}

// The preset stays empty when the settings preset has no file name, and the dialog then starts
// without a name.
void ChartCommands::askSaveGraphFormat() {
  // The settings file's name (as the settings save dialog would offer it) with ".gft".
  const TSaveDialogPreset p = NewSaveDialogPreset(analysis_);
  QString preset;
  if (!p.fileName.empty())
    preset = QString::fromStdString(
        WithGraphFormatExtension((std::filesystem::path(p.folder) / p.fileName).string()));
  const QString file = askFile(T(ct::kSaveGraphFormatCaption),
                               DialogFilters(ct::kGraphFormatFilter), preset, true, nullptr);
  if (file.isEmpty()) return;
  saveGraphFormat(QString::fromStdString(WithGraphFormatExtension(file.toStdString())));
}

void ChartCommands::copyScatterVector() { CopyChartVector(charts_.scatterView->plot()); }

void ChartCommands::copyScatterBitmap() { CopyChartBitmap(charts_.scatterView->plot()); }

// Does nothing without a memo. The hook, when set, replaces QFontDialog, and the font changes only
// when the choice is confirmed.
void ChartCommands::changeMemoFont() {
  if (!memo_) return;
  QFont f = memo_->font();
  bool ok = false;
  if (chooseMemoFont) ok = chooseMemoFont(f);
  else f = QFontDialog::getFont(&ok, memo_->font(), window_);
  if (ok) memo_->setFont(f);
}

// Connects only actions whose object name matches one of the three copy commands; other actions
// are left as they are.
void ChartCommands::connectChartPopup(QCustomPlot* chart) {
  for (QAction* a : chart->actions()) {
    if (a->objectName() == QStringLiteral("PopupCopyMetafile"))
      connect(a, &QAction::triggered, this, [chart] { CopyChartVector(chart); });
    else if (a->objectName() == QStringLiteral("PopupCopyBitmap"))
      connect(a, &QAction::triggered, this, [chart] { CopyChartBitmap(chart); });
    else if (a->objectName() == QStringLiteral("PopupCopyPlotData"))
      connect(a, &QAction::triggered, this, [this, chart] { copyPlottedPoints(chart); });
  }
}

void ChartCommands::copyPlottedPoints(QCustomPlot* chart) {
  // Every chart's pop-up copies the scatter chart's data series, under that chart's titles.
  const PointSeries* series = charts_.data;
  // Pairs the i-th x with the i-th y for each of the series' count() points.
  std::vector<TChartPoint> points;
  for (int i = 0; i < series->count(); ++i)
    points.push_back({series->xs()[static_cast<std::size_t>(i)], series->ys()[static_cast<std::size_t>(i)]});
  QGuiApplication::clipboard()->setText(QString::fromStdString(
      PlottedPointsText(chart->xAxis->label().toStdString(), chart->yAxis->label().toStdString(), points)));
}

// The memo font is written only when a memo exists; otherwise the memo record is left as passed
// in.
void ChartCommands::takeLook(TChartLook& look, TSettingsMemo& memo) const {
  look = TakeChartLook(charts_);
  if (memo_) {
    memo.fontName = memo_->font().family().toStdString();
    memo.fontSize = memo_->font().pointSize();
  }
}

// The family is always taken from the record. A size of 0 or below keeps the memo's current size.
void ChartCommands::applyLook(const TChartLook& look, const TSettingsMemo& memo) {
  if (memo_) {
    QFont f = memo_->font();
    f.setFamily(QString::fromStdString(memo.fontName));
    if (memo.fontSize > 0) f.setPointSize(memo.fontSize);
    memo_->setFont(f);
  }
  ApplyChartLook(charts_, look);
}

// Without a hook, a non-native dialog opens in the preset's folder with its file name selected,
// and opening requires an existing file. filterIndex gets the chosen filter's position, or 0 if it
// is not found. The result is an absolute path, or empty on cancel.
QString ChartCommands::askFile(const QString& caption, const QStringList& filters, const QString& name, bool save,
                               int* filterIndex) {
  if (chooseFile) return chooseFile(caption, filters, name, save, filterIndex);
  QFileDialog dialog(window_, caption, name.isEmpty() ? QString() : QFileInfo(name).absolutePath());
  dialog.setObjectName(save ? QStringLiteral("SaveChartFileDialog") : QStringLiteral("OpenChartFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (!save) dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  if (!name.isEmpty()) dialog.selectFile(QFileInfo(name).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  if (filterIndex) *filterIndex = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

// ---- Graph format files --------------------------------------------------------------------------

bool ChartCommands::loadGraphFormat(const QString& path) {
  // The record starts from the charts' current format and the file is read into it. Nothing is
  // applied if reading fails, and the reader's error is appended to the message.
  TGraphFormat look = TakeGraphFormat(charts_);
  std::string error;
  if (!ReadGraphFormat(path.toStdString(), look, &error)) {
    prompter().message(MsgKind::Error, std::string(ct::kGraphFormatReadFailed) + error);
    return false;
  }
  ApplyGraphFormat(charts_, look);
  return true;
}

bool ChartCommands::saveGraphFormat(const QString& path) {
  std::string error;
  if (!WriteGraphFormat(path.toStdString(), TakeGraphFormat(charts_), &error)) {
    prompter().message(MsgKind::Error, std::string(ct::kGraphFormatWriteFailed) + error);
    return false;
  }
  return true;
}

// A missing default file is skipped without a message, but fonts are shared either way.
void ChartCommands::loadDefaultFormat() {
  const QString path = QString::fromStdString(DefaultGraphFormatPath());
  if (QFileInfo::exists(path)) loadGraphFormat(path);
  shareFontsWithOtherCharts();
}

void ChartCommands::saveDefaultFormat() { saveGraphFormat(QString::fromStdString(DefaultGraphFormatPath())); }

// The residual and QQ charts take the scatter chart's X and Y title and tick-label fonts, then
// each is replotted.
void ChartCommands::shareFontsWithOtherCharts() {
  for (QCustomPlot* other : {charts_.residualView->plot(), charts_.qqView->plot()}) {
    const std::pair<QCPAxis*, QCPAxis*> pairs[] = {{charts_.scatterView->plot()->xAxis, other->xAxis},
                                                   {charts_.scatterView->plot()->yAxis, other->yAxis}};
    for (const auto& [from, to] : pairs) {
      to->setLabelFont(from->labelFont());
      to->setTickLabelFont(from->tickLabelFont());
    }
    other->replot();
  }
}

// ---- Dialogs -----------------------------------------------------------------------------------------

void ChartCommands::showAxes(int entry) { axis_->execOn(entry); }

void ChartCommands::showSymbols() { symbol_->showFor(); }

void ChartCommands::showChartSettings(int page) { settings_->execOn(static_cast<TFrmChartSettings::Page>(page)); }

// ---- Images and printing -------------------------------------------------------------------------------

void ChartCommands::saveImage() {
  // Offers the last format file's folder and name without its last suffix: "/d/a.b.gft" becomes
  // "/d/a.b".
  QString preset = lastGraphFormat_;
  if (!preset.isEmpty()) {
    const QFileInfo fi(preset);
    preset = fi.dir().filePath(fi.completeBaseName());
  }
  int filter = 0;
  const QString file = askFile(T(ct::kSaveImageCaption), DialogFilters(ct::kImageFilter), preset, true, &filter);
  if (file.isEmpty()) return;
  // The filter's position picks the image kind and is clamped to 0..3. The matching extension is
  // added before writing, and errors are reported.
  const auto kind = static_cast<TImageKind>(std::clamp(filter, 0, 3));
  QString error;
  if (!WriteChartImage(charts_.scatterView->plot(), WithImageExtension(file, kind), kind, 0, 0, &error))
    prompter().message(MsgKind::Error, error.toStdString());
}

// Prints the scatter chart in landscape at high resolution, only after the print dialog is
// accepted.
void ChartCommands::print() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, window_);
  dialog.setWindowTitle(T(ct::kPrintCaption));
  if (dialog.exec() != QDialog::Accepted) return;
  PrintChart(charts_.scatterView->plot(), &printer);
}

// The preview repaints through paintRequested, drawing the scatter chart on the printer it is
// given.
void ChartCommands::printPreview() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintPreviewDialog preview(&printer, window_);
  preview.setObjectName(QStringLiteral("PrintPreview"));
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* p) { PrintChart(charts_.scatterView->plot(), p); });
  preview.exec();
}

}  // namespace curvalon
