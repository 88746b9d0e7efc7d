/*
 * Runs the chart export from the command line without a window. It parses the arguments, builds
 * the three charts off screen at the requested size, and applies the look of "Default.gft" and
 * then the settings file. A graph format file given with --graph-format comes next, so it
 * overrides both. It then confirms the read settings, loads the observations, runs the analysis
 * and draws the fitted line, and writes only the scatter chart. Questions raised while reading are
 * answered on standard error by Answer through the scoped prompter.
 */
#include "charts/ChartExport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "charts/ChartImage.h"
#include "charts/ChartLookAdapter.h"
#include "charts/Charts.h"
#include "data/DataTexts.h"
#include "files/GraphFormatFile.h"
#include "files/SettingsFile.h"
#include "files/SettingsTexts.h"
#include "support/ProgramFolder.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

// Exit statuses: usage errors return 2, rejected input or a failed analysis returns 1, and success
// returns 0 at the end of RunChartExport.
constexpr int kUsage = 2;
constexpr int kFailed = 1;
constexpr const char* kUsageText =
    "usage: curvalon --export-chart OUT.svg|pdf|png|bmp SETTINGS.crft [--graph-format LOOK.gft] "
    "[--size WIDTHxHEIGHT]\n";

// Prints the reason, then the usage text, and returns kUsage so the caller can return it as the
// exit status.
int Usage(const char* why) {
  std::fprintf(stderr, "curvalon: %s\n%s", why, kUsageText);
  return kUsage;
}

int Failed(const QString& why) {
  std::fprintf(stderr, "curvalon: %s\n", why.toUtf8().constData());
  return kFailed;
}

// The questions a settings file and its data source can raise, answered as the command-line
// tool answers them: the data are read from the file as they stand.
bool Answer(const std::string& q) {
  // Returns true for exact matches of these two texts, for questions that begin with either prefix
  // below (compared over the prefix's length only), and for whatever IsOldFileQuestion accepts.
  for (const char* y : {data_text::kLargeFile, data_text::kIndexConvertError})
    if (q == y) return true;
  for (const char* p : {"サンプル数が5000を超える", "単精度整数を超えるデータを発見しました。"})
    if (q.compare(0, std::strlen(p), p) == 0) return true;
  return settings_text::IsOldFileQuestion(q);
}

}  // namespace

int RunChartExport(const QStringList& args) {
  QString out, settings, look;
  int width = 800, height = 600;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Takes the next argument by advancing i, so the loop skips it. It returns false when the
    // option is the last argument, as in a bare trailing "--size".
    auto value = [&](QString& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == QLatin1String(kExportChartOption)) {
      if (!value(out)) return Usage("--export-chart needs an output file");
    } else if (a == QLatin1String("--graph-format")) {
      if (!value(look)) return Usage("--graph-format needs a file");
    } else if (a == QLatin1String("--size")) {
      QString size;
      if (!value(size)) return Usage("--size needs WIDTHxHEIGHT");
      // Each side takes 2 to 5 digits: "800x600" gives 800 and 600, and "5x5" is refused.
      // "30000x600" passes the pattern but is stopped by the 20000 limit below.
      const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d{2,5})x(\\d{2,5})$")).match(size);
      if (!m.hasMatch()) return Usage("--size takes WIDTHxHEIGHT, e.g. 800x600");
      width = m.captured(1).toInt();
      height = m.captured(2).toInt();
      if (width > 20000 || height > 20000) return Usage("--size is limited to 20000x20000");
    } else if (settings.isEmpty() && !a.startsWith(QLatin1String("--"))) {
      settings = a;
    } else {
      return Usage(("unexpected argument " + a.toStdString()).c_str());
    }
  }
  if (out.isEmpty() || settings.isEmpty()) return Usage("an output file and a settings file are needed");
  // ImageKindOfPath gives the TImageKind index from the extension, or -1 when the extension is not
  // one of the four.
  const int kind = ImageKindOfPath(out);
  if (kind < 0) return Usage("the output file must end in .svg, .pdf, .png or .bmp");

  StderrPrompter pr(&Answer);
  ScopedPrompter scope(pr);

  // The three charts of the window, at the size the image takes.
  QCustomPlot scatter, residual, qq;
  for (QCustomPlot* p : {&scatter, &residual, &qq}) p->resize(width, height);
  ChartSet charts(&scatter, &residual, &qq);

  // As at start-up: the look of "Default.gft", then the settings file.
  TGraphFormat format = TakeGraphFormat(charts);
  std::string error;
  if (QFileInfo::exists(QString::fromStdString(DefaultGraphFormatPath())) &&
      ReadGraphFormat(DefaultGraphFormatPath(), format, &error))
    ApplyGraphFormat(charts, format);

  TAnalysis a(ProgramFolder());
  // Taken after "Default.gft" is applied, so the settings file is read on top of that look.
  // ApplyChartLook puts the result on the charts only after a successful read.
  TChartLook chartLook = TakeChartLook(charts);
  TSettingsMemo memo;
  NullProgress progress;
  TSettingsWindow w{a, chartLook, memo, nullptr, nullptr, &progress};
  const std::string path = QFileInfo(settings).absoluteFilePath().toStdString();
  if (!ReadParametersForDataFile(w, path)) return Failed(QStringLiteral("cannot take up the settings file ") + settings);
  if (!a.rd.isOpenFile) return Failed(QStringLiteral("no data source was loaded from ") + settings);
  ApplyChartLook(charts, chartLook);

  // Taken again from the charts so the file starts from the look just applied. A read error here
  // fails the export, unlike "Default.gft".
  if (!look.isEmpty()) {
    if (!QFileInfo(look).isFile()) return Failed(QStringLiteral("no graph format file ") + look);
    format = TakeGraphFormat(charts);
    if (!ReadGraphFormat(look.toStdString(), format, &error))
      return Failed(QString::fromStdString(error));
    ApplyGraphFormat(charts, format);
  }

  // "読み込む" in the read-settings dialog, then the window's load and run.
  if (a.rd.Confirm() != TConfirm::Confirmed) {
    // The status text from the rejected confirmation is reported as an error before the exit
    // status of 1.
    if (!a.rd.StatusText.empty()) pr.message(MsgKind::Error, a.rd.StatusText);
    return Failed(QStringLiteral("the read settings were rejected"));
  }
  const TReadSettings& st = a.rd.Settings;
  // The condition counts as taken when it is switched off, when its text is blank, or when it
  // produced a discriminant.
  const bool conditionTaken = !st.ConditionOn || QString::fromStdString(st.Condition).trimmed().isEmpty() ||
                              !a.rd.Discriminant.empty();
  if (!conditionTaken) return Failed(QStringLiteral("the condition in the settings file was rejected"));
  a.s.InputData = a.rd.ConfirmedFileName();
  if (!a.LoadObservations()) return Failed(QStringLiteral("no observations"));
  if (!a.SetUpCoefficients()) return Failed(QStringLiteral("no model"));
  charts.drawObservations(a);
  const TRunOutcome r = a.Run(nullptr, progress);
  // Success needs all three: the run started, the regression is marked OK, and the fit status is
  // not fsFailed.
  if (!r.started || !a.s.isRegressOK || r.fit.status == TFitStatus::fsFailed)
    return Failed(QStringLiteral("the analysis failed"));
  if (!charts.drawRegression(a)) return Failed(QStringLiteral("the regression line could not be drawn"));

  QString writeError;
  // Only the scatter chart is written. The residual and Q-Q charts exist because ChartSet takes
  // all three.
  if (!WriteChartImage(&scatter, out, static_cast<TImageKind>(kind), width, height, &writeError))
    return Failed(writeError);
  return 0;
}

}  // namespace curvalon
