// The chart's look through the window: graph format files read into and written from the chart
// (the sections as the files have always mapped them), "Default.gft" from one window to the
// next, a settings file's chart keys through open -> save -> open, the axis, symbol, legend and
// title dialogs and the font dialog driven through their widgets, images, clipboard copies and
// `curvalon --export-chart`.
#include <QAction>
#include <QApplication>
#include <cmath>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "chartlook/ChartLookTexts.h"
#include "charts/AxisDialog.h"
#include "charts/ChartCommands.h"
#include "charts/ChartImage.h"
#include "charts/ChartLookAdapter.h"
#include "charts/Charts.h"
#include "charts/ChartSettingsDialog.h"
#include "charts/ChartTexts.h"
#include "charts/FontDialog.h"
#include "charts/SymbolDialog.h"
#include "files/GraphFormatFile.h"
#include "files/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"
#include "window/MainWindow.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {

const QString kGrowthSettings = QStringLiteral(CURVALON_TEST_DATA "/../../examples/logistic/growth.crft");

void WriteText(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Waits for a modal dialog of type D and runs act on it.
template <class D>
ModalDriver::Step On(std::function<void(D*)> act) {
  return [act](QWidget* w) {
    auto* d = qobject_cast<D*>(w);
    if (!d) return false;
    act(d);
    return true;
  };
}

// Types into a line edit and leaves it.
void TypeAndLeave(QLineEdit* e, const QString& text) {
  e->setText(text);
  emit e->editingFinished();
}

void Click(QWidget* parent, const char* name) { Find<QAbstractButton>(parent, name)->click(); }

bool LooksLike(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 120;
}

// Whether a pixel within r of p has about the colour c.
bool ColourAround(const QImage& img, QPointF p, int r, const QColor& c) {
  for (int y = int(p.y()) - r; y <= int(p.y()) + r; ++y)
    for (int x = int(p.x()) - r; x <= int(p.x()) + r; ++x)
      if (img.valid(x, y) && LooksLike(img.pixelColor(x, y), c)) return true;
  return false;
}

// What an image of the scatter chart must show, drawn at any size in the plot's proportions:
// each observation's symbol in the data series' colour at its place, the regression curve's
// colour along the curve, each at all but a few of the places looked at (the legend may cover
// some), and neither colour over much of the image. Empty when it does; what is missing else.
QString ChartMissing(const QImage& image, QCustomPlot* plot, QCPGraph* data, QCPGraph* curve) {
  if (image.isNull()) return QStringLiteral("no image");
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  const double sx = double(img.width()) / plot->width(), sy = double(img.height()) / plot->height();
  const int r = std::max(2, int(std::lround(2 * sx)));
  auto place = [&](double key, double value) {
    return QPointF(plot->xAxis->coordToPixel(key) * sx, plot->yAxis->coordToPixel(value) * sy);
  };
  QStringList missing;
  auto share = [&](QCPGraph* g, const QColor& c, int every, const char* what) {
    int seen = 0, looked = 0;
    for (auto it = g->data()->constBegin(); it < g->data()->constEnd(); it += every) {
      ++looked;
      seen += ColourAround(img, place(it->key, it->value), r, c);
    }
    if (looked == 0 || seen < 0.9 * looked)
      missing << QStringLiteral("%1 at %2 of %3 places").arg(QLatin1String(what)).arg(seen).arg(looked);
  };
  const QCPScatterStyle& look = data->scatterStyle();
  const QColor symbol = look.brush().style() != Qt::NoBrush ? look.brush().color() : look.pen().color();
  const QColor line = curve->pen().color();
  share(data, symbol, 1, "symbols");
  share(curve, line, std::max(1, curve->data()->size() / 40), "curve");
  for (const QColor& c : {symbol, line}) {
    qint64 same = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) same += LooksLike(img.pixelColor(x, y), c);
    if (same > qint64(img.width()) * img.height() / 5) missing << QStringLiteral("%1 all over").arg(c.name());
  }
  return missing.join(QStringLiteral("; "));
}

QImage RenderSvg(const QByteArray& svg, QSize size) {
  QSvgRenderer renderer(svg);
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  renderer.render(&p);
  return img;
}

// The text of an SVG's text elements, run after run (a title in two scripts comes in two).
QString SvgText(const QByteArray& svg) {
  QString text;
  static const QRegularExpression element(QStringLiteral("<text[^>]*>([^<]*)</text>"));
  for (auto it = element.globalMatch(QString::fromUtf8(svg)); it.hasNext();) text += it.next().captured(1).trimmed();
  return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// A PDF page drawn by pdftoppm at twice 72 dpi, and the page's text by pdftotext.
QImage RenderPdf(const QString& pdf, const QString& prefix) {
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                                       QStringLiteral("-singlefile"), pdf, prefix});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QImage(prefix + QStringLiteral(".png"));
}
QString PdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The window with growth.csv loaded (y column 2, x column 1) and the logistic model fitted.
void LoadAndFit(MainWindow& w) {
  OpenGrowth(w);
  auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
  combo->setCurrentIndex(2);
  emit combo->activated(2);
  auto* init = Find<StringGrid>(&w, "StringGridCoefInit");
  const QStringList initial{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("0.5")};
  for (int k = 0; k < 3; ++k) init->item(k + 1, 2)->setText(initial[k]);
  Find<QAction>(&w, "ToolButtonRun")->trigger();
}

}  // namespace

class ChartLookTest : public QObject {
  Q_OBJECT

  QTemporaryDir programDir_;
  QTemporaryDir work_;
  QByteArray oldProgramDir_;

  QString Work(const char* name) const { return work_.filePath(QString::fromLatin1(name)); }

 private slots:
  void initTestCase() {
    QVERIFY(programDir_.isValid());
    QVERIFY(work_.isValid());
    oldProgramDir_ = UseProgramDir(programDir_.path());
  }
  void cleanupTestCase() { RestoreProgramDir(oldProgramDir_); }
  void init() { QFile::remove(QString::fromStdString(DefaultGraphFormatPath())); }

  // Every Graph-menu command, the chart pop-ups' copies and the File menu's image and print
  // commands are offered once data are loaded; the image and print commands not on an empty
  // chart, before a load or after "閉じる".
  void noCommandIsAPlaceholder() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    const char* outputs[] = {"MenuSaveChartImage", "MenuPrint", "MenuPrintPreview"};
    for (const char* name : outputs) QVERIFY2(!Find<QAction>(&w, name)->isEnabled(), name);
    OpenGrowth(w);
    for (const char* name : {"MenuChartTitle", "MenuChartLegend", "MenuChartAxes", "MenuChartSymbols",
                             "MenuCopyEnhancedMetafile", "MenuCopyWindowsMetafile", "MenuCopyBitmapFile",
                             "MenuLoadGraphFormat", "MenuSaveGraphFormat", "MenuSaveChartImage", "MenuPrint",
                             "MenuPrintPreview", "ToolButtonSymbols"})
      QVERIFY2(Find<QAction>(&w, name)->isEnabled(), name);
    for (QAction* a : Find<QCustomPlot>(&w, "ChartScatter")->actions()) QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(Find<QPushButton>(&w, "ButtonMemoFont")->isEnabled());
    Find<QAction>(&w, "MenuClose")->trigger();
    for (const char* name : outputs) QVERIFY2(!Find<QAction>(&w, name)->isEnabled(), name);
  }

  // A graph format file written from the chart and read into a fresh chart gives the same
  // look; the file holds the values the chart showed.
  void graphFormatRoundTripThroughTheChart() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const QString path = Work("round.gft");
    TGraphFormat shown;
    {
      MainWindow w;
      ChartSet& c = *w.charts();
      QCustomPlot* plot = c.scatterView->plot();
      plot->xAxis->setTickLabelColor(Qt::red);
      plot->xAxis->setTickLabelFont(MakeFont("DejaVu Serif", 13));
      plot->yAxis->setLabelColor(Qt::blue);
      ApplyTicks(plot->yAxis, 7, 3, 2, 4);
      plot->yAxis2->setTickPen(QPen(QColor(0, 128, 0), 2));
      c.title()->setFont(MakeFont("DejaVu Sans", 16));
      ApplyPointer(c.data->graph(), {psRightTriangle, 6, 2, 0x00FF00, 0xFF0000});
      ApplyLine(c.regression, {psDot, 0x0080FF, 3});
      SetSeriesColor(c.regression, 0x0080FF);
      ApplyLine(c.spline, {psDashDot, 0x000080, 2});
      shown = TakeGraphFormat(c);
      QVERIFY(w.chartCommands()->saveGraphFormat(path));
    }
    TIniFile ini;
    QVERIFY(ini.Load(path.toStdString()));
    QCOMPARE(ini.ReadInteger("LeftAxis", "Labels Font Color", -1), 255);        // bottom axis
    QCOMPARE(ini.ReadInteger("TopAxis", "Title Font Color", -1), 0xFF0000);     // left axis
    QCOMPARE(ini.ReadInteger("TopAxis", "TickLength", -1), 7);
    QCOMPARE(ini.ReadInteger("TopAxis", "TickInnerLength", -1), 3);
    QCOMPARE(ini.ReadInteger("TopAxis", "MinorTickCount", -1), 2);
    QCOMPARE(ini.ReadInteger("BottomAxis", "TickWidth", -1), 2);                // right axis
    QCOMPARE(ini.ReadInteger("Series 2", "Style", -1), int(psRightTriangle));
    QCOMPARE(ini.ReadInteger("Series 1", "LinePen.Style", -1), int(psDot));
    QCOMPARE(ini.ReadInteger("Title", "Font Size", -1), 16);

    MainWindow w2;
    QVERIFY(TakeGraphFormat(*w2.charts()) != shown);
    QVERIFY(w2.chartCommands()->loadGraphFormat(path));
    QCOMPARE(TakeGraphFormat(*w2.charts()), shown);
    QCOMPARE(w2.charts()->scatterView->plot()->xAxis->tickLabelColor(), QColor(Qt::red));
    QCOMPARE(w2.charts()->data->graph()->scatterStyle().shape(), QCPScatterStyle::ssCustom);
    QCOMPARE(w2.charts()->regression->pen().style(), Qt::DotLine);
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
  }

  // A hand-written file: LeftAxis holds the bottom axis and TopAxis the left one.
  void handWrittenSectionsReachTheAxesTheyHold() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const QString path = Work("hand.gft");
    WriteText(path, "[LeftAxis]\r\nLabels Font Color=255\r\n[TopAxis]\r\nLabels Font Color=16711680\r\n");
    MainWindow w;
    QCustomPlot* plot = w.charts()->scatterView->plot();
    QVERIFY(w.chartCommands()->loadGraphFormat(path));
    QCOMPARE(plot->xAxis->tickLabelColor(), QColor(255, 0, 0));
    QCOMPARE(plot->yAxis->tickLabelColor(), QColor(0, 0, 255));
    QCOMPARE(plot->xAxis2->tickLabelColor(), QColor(0, 0, 0));
    QCOMPARE(plot->yAxis2->tickLabelColor(), QColor(0, 0, 0));
  }

  void titleOnlyFileChangesTheTitleSizeAndNothingElse() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const QString path = Work("title.gft");
    WriteText(path, "[Title]\nFont Size=14\n");
    MainWindow w;
    ChartSet& c = *w.charts();
    c.title()->setFont(MakeFont("DejaVu Sans", 10));
    const TGraphFormat before = TakeGraphFormat(c);
    const TChartLook lookBefore = TakeChartLook(c);
    QVERIFY(w.chartCommands()->loadGraphFormat(path));
    TGraphFormat expected = before;
    expected.title.size = 14;
    QCOMPARE(TakeGraphFormat(c), expected);
    QCOMPARE(c.title()->font().pointSize(), 14);
    const TChartLook lookAfter = TakeChartLook(c);
    QVERIFY(lookAfter.axes == lookBefore.axes);
    QVERIFY(lookAfter.dataSymbol == lookBefore.dataSymbol);
    QVERIFY(lookAfter.regression == lookBefore.regression);
    // A file that is not there changes nothing and says nothing.
    QVERIFY(w.chartCommands()->loadGraphFormat(Work("absent.gft")));
    QCOMPARE(TakeGraphFormat(c), expected);
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
  }

  // The menu commands: the save dialog starts with the settings file's name as ".gft", and
  // whatever extension is chosen, ".gft" is written and read.
  void graphFormatMenuCommandsForceTheExtension() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    OpenGrowth(w);
    QString preset;
    w.chartCommands()->chooseFile = [&](const QString&, const QStringList& filters, const QString& name, bool save,
                                         int*) {
      preset = name;
      if (!filters.join(QString()).contains(QStringLiteral("*.gft"))) return QString();
      return save ? Work("menu.txt") : Work("menu.ini");
    };
    w.charts()->scatterView->plot()->xAxis->setTickLabelColor(QColor(0, 0, 255));
    Find<QAction>(&w, "MenuSaveGraphFormat")->trigger();
    QCOMPARE(QFileInfo(preset).fileName(), QStringLiteral("growth.gft"));
    QVERIFY(QFileInfo::exists(Work("menu.gft")));
    QVERIFY(!QFileInfo::exists(Work("menu.txt")));
    w.charts()->scatterView->plot()->xAxis->setTickLabelColor(Qt::black);
    Find<QAction>(&w, "MenuLoadGraphFormat")->trigger();
    QCOMPARE(w.charts()->scatterView->plot()->xAxis->tickLabelColor(), QColor(0, 0, 255));
  }

  // Close writes "Default.gft"; the next window starts with that look.
  void defaultGraphFormatCarriesTheLookToTheNextWindow() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const QString path = QString::fromStdString(DefaultGraphFormatPath());
    {
      MainWindow w;
      w.show();
      ApplyPointer(w.charts()->data->graph(), {psStar, 7, 2, 0x0000FF, 0x00FF00});
      w.charts()->scatterView->plot()->yAxis->setTickLabelFont(MakeFont("DejaVu Sans", 15));
      w.close();
    }
    QVERIFY(QFileInfo::exists(path));
    MainWindow w2;
    QCOMPARE(TakePointer(w2.charts()->data->graph()), (TPointerLook{psStar, 7, 2, 0x0000FF, 0x00FF00}));
    QCOMPARE(w2.charts()->scatterView->plot()->yAxis->tickLabelFont().pointSize(), 15);
    // The residual and Q-Q charts take the scatter chart's label fonts.
    QCOMPARE(Find<QCustomPlot>(&w2, "ChartResidual")->yAxis->tickLabelFont().pointSize(), 15);
    QFile::remove(path);
  }

  // A settings file's chart keys reach the chart, and a save writes what the chart shows.
  void settingsFileChartKeysSurviveOpenSaveOpen() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const QString first = Work("look1.crft");
    QVERIFY(QFile::copy(kGrowthSettings, first));
    QVERIFY(QFile::copy(QStringLiteral(CURVALON_TEST_DATA "/../../examples/logistic/growth.csv"), Work("growth.csv")));
    {
      TIniFile ini;
      QVERIFY(ini.Load(first.toStdString()));
      ini.WriteInteger("LeftAxis", "Scaling", 2);
      ini.WriteFloat("LeftAxis", "Minimum", 0.5);
      ini.WriteFloat("LeftAxis", "Maximum", 2.5);
      ini.WriteFloat("LeftAxis", "Increment", 0.5);
      ini.WriteInteger("BottomAxis", "Scaling", 2);
      ini.WriteFloat("BottomAxis", "Minimum", -4);
      ini.WriteFloat("BottomAxis", "Maximum", 28);
      ini.WriteFloat("BottomAxis", "Increment", 8);
      ini.WriteInteger("LeftAxis", "LabelsFont Size", 12);
      ini.WriteInteger("LeftAxis", "TickInnerLength", 4);
      ini.WriteInteger("LeftAxis", "MinorTickCount", 1);
      ini.WriteInteger("LeftAxis", "Grid Style", 2);
      ini.WriteInteger("Data Symbol", "Symbol", 7);
      ini.WriteInteger("Data Symbol", "Size", 5);
      ini.WriteInteger("Data Symbol", "Inner Color", 0x00FF00);
      ini.WriteInteger("Regression", "Line Style", 2);
      ini.WriteInteger("Regression", "Line Color", 255);
      ini.WriteInteger("Regression", "Line Width", 3);
      ini.WriteBool("Regression", "Full Range", false);
      ini.WriteString("Regression", "Lower Limit of Range", "2");
      ini.WriteString("Regression", "Upper Limit of Range", "20");
      ini.WriteString("Regression", "Number of Divisions", "18");
      QVERIFY(ini.UpdateFile());
    }
    MainWindow w;
    w.show();
    w.chooseSettingsOpenFile = [&](const QString&) { return first; };
    {
      ModalDriver driver{[](QWidget* d) {
        auto* dlg = qobject_cast<TFrmReadData*>(d);
        if (!dlg) return false;
        QTimer::singleShot(0, dlg, [dlg] { Find<QToolButton>(dlg, "ButtonRead")->click(); });
        return true;
      }};
      Find<QAction>(&w, "ToolButtonOpenSettings")->trigger();
      QVERIFY(driver.done());
    }
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    ChartSet& c = *w.charts();
    QCustomPlot* plot = c.scatterView->plot();
    // The scaling records: BottomAxis's for X, LeftAxis's for Y; the bottom axis's labels,
    // ticks and grid come from LeftAxis.
    QCOMPARE(plot->xAxis->range().lower, -4.0);
    QCOMPARE(plot->xAxis->range().upper, 28.0);
    QCOMPARE(TickerOf(plot->xAxis)->step, 8.0);
    QCOMPARE(plot->yAxis->range().lower, 0.5);
    QCOMPARE(plot->yAxis->range().upper, 2.5);
    QCOMPARE(TickerOf(plot->yAxis)->step, 0.5);
    QCOMPARE(plot->xAxis->tickLabelFont().pointSize(), 12);
    QCOMPARE(plot->xAxis->tickLengthIn(), 4);
    QCOMPARE(MinorTickCount(plot->xAxis), 1);
    QCOMPARE(plot->xAxis->grid()->pen().style(), Qt::DotLine);
    QCOMPARE(TakePointer(c.data->graph()).style, int(psDiamond));
    QCOMPARE(c.data->graph()->scatterStyle().brush().color(), QColor(0, 255, 0));
    QCOMPARE(c.regression->pen().style(), Qt::DotLine);
    QCOMPARE(c.regression->pen().color(), QColor(255, 0, 0));
    QCOMPARE(c.curveRange.fullRange, false);
    QCOMPARE(c.curveRange.points, std::string("18"));
    // The run draws the line over 2 ... 20 in 18 steps.
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    QCOMPARE(c.regression->data()->size(), 19);
    QCOMPARE(c.regression->data()->constBegin()->key, 2.0);

    // The memo takes the file's font; the memo font button changes it and a save writes it.
    auto* memo = Find<QPlainTextEdit>(&w, "Memo");
    QCOMPARE(memo->font().pointSize(), 10);
    w.chartCommands()->chooseMemoFont = [](QFont& f) {
      f = MakeFont("DejaVu Serif", 14);
      return true;
    };
    Find<QPushButton>(&w, "ButtonMemoFont")->click();
    QCOMPARE(memo->font().family(), QStringLiteral("DejaVu Serif"));

    const QString second = Work("look2.crft");
    w.chooseSettingsSaveFile = [&](const QString&, const QString&) { return second; };
    Find<QAction>(&w, "ToolButtonSaveSettingsNew")->trigger();
    TIniFile a, b;
    QVERIFY(a.Load(first.toStdString()));
    QVERIFY(b.Load(second.toStdString()));
    for (const char* sec : {"LeftAxis", "BottomAxis", "Data Symbol", "Regression"})
      for (const std::string& key : a.ReadSection(sec))
        if (key != "Title Caption")
          QVERIFY2(a.ReadString(sec, key, "?") == b.ReadString(sec, key, "!"),
                   qPrintable(QString::fromLatin1(sec) + QLatin1Char('/') + QString::fromStdString(key) +
                              QStringLiteral(": ") + QString::fromStdString(a.ReadString(sec, key, "?")) +
                              QStringLiteral(" vs ") + QString::fromStdString(b.ReadString(sec, key, "!"))));
    QCOMPARE(b.ReadString("Memo", "Font Name", ""), std::string("DejaVu Serif"));
    QCOMPARE(b.ReadInteger("Memo", "Font Size", 0), 14);

    // Opened again in a fresh window, the saved file gives the chart the same look.
    const TChartLook saved = TakeChartLook(c);
    MainWindow w2;
    w2.show();
    w2.chooseSettingsOpenFile = [&](const QString&) { return second; };
    {
      ModalDriver driver{[](QWidget* d) {
        auto* dlg = qobject_cast<TFrmReadData*>(d);
        if (!dlg) return false;
        QTimer::singleShot(0, dlg, [dlg] { Find<QToolButton>(dlg, "ButtonRead")->click(); });
        return true;
      }};
      Find<QAction>(&w2, "ToolButtonOpenSettings")->trigger();
      QVERIFY(driver.done());
    }
    const TChartLook reread = TakeChartLook(*w2.charts());
    QVERIFY(reread.axes[caBottom] == saved.axes[caBottom]);
    QVERIFY(reread.axes[caRight] == saved.axes[caRight]);
    QVERIFY(reread.dataSymbol == saved.dataSymbol);
    QVERIFY(reread.regression == saved.regression);
    for (int e = 0; e < 2; ++e) {
      QCOMPARE(reread.axisProperty[e].scaling, saved.axisProperty[e].scaling);
      QCOMPARE(reread.axisProperty[e].minimum, saved.axisProperty[e].minimum);
      QCOMPARE(reread.axisProperty[e].maximum, saved.axisProperty[e].maximum);
      QCOMPARE(reread.axisProperty[e].increment, saved.axisProperty[e].increment);
    }
    QCOMPARE(reread.curveRange.points, saved.curveRange.points);
    QCOMPARE(Find<QPlainTextEdit>(&w2, "Memo")->font().pointSize(), 14);
  }

  // "軸の設定": manual scaling on Y from the menu; a minimum of 0 takes the logarithmic type
  // away; a field without a number is reported and keeps the previous value; OK applies the
  // range; a click on the top axis opens nothing but re-applies the scaling.
  void axisDialog() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    OpenGrowth(w);
    QCustomPlot* plot = w.charts()->scatterView->plot();
    bool logAvailableAtZero = true, logAvailableAtOne = false, logShown = false;
    ModalDriver driver{On<TFrmAxis>([&](TFrmAxis* d) {
      Click(d, "RadioAxis1");
      Click(d, "RadioScaling2");
      TypeAndLeave(Find<QLineEdit>(d, "EditMinimum"), QStringLiteral("0"));
      logAvailableAtZero = Find<QWidget>(d, "RadioAxisType")->isEnabled();
      TypeAndLeave(Find<QLineEdit>(d, "EditMinimum"), QStringLiteral("0.01"));
      logAvailableAtOne = Find<QWidget>(d, "RadioAxisType")->isEnabled();
      Click(d, "RadioAxisType1");
      logShown = plot->yAxis->scaleType() == QCPAxis::stLogarithmic &&
                 plot->yAxis2->scaleType() == QCPAxis::stLogarithmic;
      TypeAndLeave(Find<QLineEdit>(d, "EditMaximum"), QStringLiteral("abc"));
      QCOMPARE(Find<QLineEdit>(d, "EditMaximum")->text(), QString::fromStdString(FormatGeneral(w.charts()->AxisProperty[1].maximum)));
      TypeAndLeave(Find<QLineEdit>(d, "EditMaximum"), QStringLiteral("3"));
      TypeAndLeave(Find<QLineEdit>(d, "EditIncrement"), QStringLiteral("0.5"));
      TypeAndLeave(Find<QLineEdit>(d, "EditTickOuter"), QStringLiteral("8"));
      TypeAndLeave(Find<QLineEdit>(d, "EditDivisions"), QStringLiteral("5"));
      Click(d, "RadioGrid0");
      Find<QLineEdit>(d, "EditTitle")->setText(U("濁度"));
      Find<QLineEdit>(d, "EditMarginLeft")->setText(QStringLiteral("10"));
      emit Find<QLineEdit>(d, "EditMarginLeft")->textEdited(QStringLiteral("10"));
      Click(d, "ButtonOK");
    })};
    Find<QAction>(&w, "MenuChartAxes")->trigger();
    QVERIFY(driver.done());
    QVERIFY(!logAvailableAtZero);
    QVERIFY(logAvailableAtOne);
    QVERIFY(logShown);
    QCOMPARE(sp.shown.size(), std::size_t{1});
    QCOMPARE(sp.shown[0].text, chartlook_text::ConversionErrorText("abc"));
    QCOMPARE(w.charts()->AxisProperty[1].scaling, std::uint8_t(asManual));
    QCOMPARE(plot->yAxis->range().lower, 0.01);
    QCOMPARE(plot->yAxis->range().upper, 3.0);
    QCOMPARE(TickerOf(plot->yAxis)->step, 0.5);
    QCOMPARE(plot->yAxis->tickLengthOut(), 8);
    QCOMPARE(MinorTickCount(plot->yAxis), 4);
    QVERIFY(!plot->yAxis->grid()->visible());
    QCOMPARE(plot->yAxis->label(), U("濁度"));
    QCOMPARE(w.charts()->margins().left, 10.0);
    QCOMPARE(w.charts()->margins().top, 4.0);

    // OK on a negative increment or a minimum that is no number: refused in the program's
    // words, the dialog stays open with the focus on the field, the chart keeps its range.
    for (const auto& [field, text] : {std::pair{"EditIncrement", "-5"}, std::pair{"EditMinimum", "nan"}}) {
      sp.clear();
      bool openAfterOK = false, focused = false;
      ModalDriver refused{On<TFrmAxis>([&](TFrmAxis* d) {
        Click(d, "RadioAxis1");
        QLineEdit* e = Find<QLineEdit>(d, field);
        e->setFocus();
        e->setText(QString::fromLatin1(text));
        Click(d, "ButtonOK");
        openAfterOK = d->isVisible() && d->result() != QDialog::Accepted;
        focused = d->focusWidget() == e;
        Click(d, "ButtonCancel");
      })};
      Find<QAction>(&w, "MenuChartAxes")->trigger();
      QVERIFY(refused.done());
      QVERIFY2(openAfterOK, field);
      QVERIFY2(focused, field);
      QCOMPARE(sp.shown.size(), std::size_t{1});
      QCOMPARE(sp.shown[0].text, std::string(field) == "EditIncrement"
                                     ? std::string(chartlook_text::kIncrementNotNegative)
                                     : chartlook_text::ConversionErrorText(text));
      QCOMPARE(plot->yAxis->range().lower, 0.01);
      QCOMPARE(TickerOf(plot->yAxis)->step, 0.5);
    }

    // The top axis: nothing opens; the scaling is applied again (a range moved by hand goes
    // back to the record's).
    plot->yAxis->setRange(-100, 100);
    plot->replot();
    const QPoint onTop(plot->axisRect()->center().x(), plot->axisRect()->top());
    QTest::mouseClick(plot, Qt::LeftButton, {}, onTop);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(plot->yAxis->range().lower, 0.01);
    // The bottom axis opens the dialog on X.
    int entry = -1;
    ModalDriver onX{On<TFrmAxis>([&](TFrmAxis* d) {
      entry = d->selectedEntry();
      Click(d, "ButtonCancel");
    })};
    const QPoint onBottom(plot->axisRect()->center().x(), plot->axisRect()->bottom() + 2);
    QTest::mouseClick(plot, Qt::LeftButton, {}, onBottom);
    QVERIFY(onX.done());
    QCOMPARE(entry, 0);
  }

  // "記号・曲線の設定": data only -> the symbol page with "Data"; shapes store their numbers;
  // after a run, the line page: "破線" is pen style 2 (a dotted pen), shown again on reopening;
  // the line colour is the series and the pen colour; OK redraws the line over the range.
  void symbolDialog() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    ChartSet& c = *w.charts();
    // No active series: nothing opens.
    QVERIFY(!w.chartCommands()->symbolDialog()->showFor());
    OpenGrowth(w);
    QString series;
    bool symbolTab = false, lineTab = true;
    ModalDriver d1{On<TFrmSymbol>([&](TFrmSymbol* d) {
      series = Find<QComboBox>(d, "ComboBoxSeries")->currentText();
      auto* tabs = Find<QTabWidget>(d, "PageControl");
      symbolTab = tabs->isTabVisible(0);
      lineTab = tabs->isTabVisible(1);
      auto* shape = Find<QComboBox>(d, "ComboBoxShape");
      shape->setCurrentIndex(8);
      emit shape->activated(8);
      Find<QSpinBox>(d, "EditSize")->setValue(6);
      Click(d, "ButtonOK");  // OK on the symbol page too
    })};
    Find<QAction>(&w, "ToolButtonSymbols")->trigger();
    QVERIFY(d1.done());
    QCOMPARE(series, QStringLiteral("Data"));
    QVERIFY(symbolTab && !lineTab);
    QCOMPARE(TakePointer(c.data->graph()).style, int(psCross));  // "プラス"
    QCOMPARE(TakePointer(c.data->graph()).size, 6);

    LoadAndFit(w);
    QVERIFY(c.regression->visible());
    w.chartCommands()->symbolDialog()->chooseColor = [](const QColor&) { return QColor(0, 160, 0); };
    ModalDriver d2{On<TFrmSymbol>([&](TFrmSymbol* d) {
      auto* combo = Find<QComboBox>(d, "ComboBoxSeries");
      combo->setCurrentIndex(combo->findText(QStringLiteral("Regression")));
      emit combo->activated(combo->currentIndex());
      Click(d, "RadioLineStyle1");
      Click(d, "ButtonColor");
      Find<QCheckBox>(d, "CheckBoxFullRange")->setChecked(false);
      Find<QLineEdit>(d, "EditRangeLow")->setText(QStringLiteral("1"));
      emit Find<QLineEdit>(d, "EditRangeLow")->textEdited(QStringLiteral("1"));
      Find<QLineEdit>(d, "EditRangeHigh")->setText(QStringLiteral("5"));
      emit Find<QLineEdit>(d, "EditRangeHigh")->textEdited(QStringLiteral("5"));
      Find<QLineEdit>(d, "EditPoints")->setText(QStringLiteral("4"));
      emit Find<QLineEdit>(d, "EditPoints")->textEdited(QStringLiteral("4"));
      Click(d, "ButtonOK");
    })};
    Find<QAction>(&w, "MenuChartSymbols")->trigger();
    QVERIFY(d2.done());
    QCOMPARE(TakeLine(c.regression).style, 2);
    QCOMPARE(c.regression->pen().style(), Qt::DotLine);
    QCOMPARE(c.regression->pen().color(), QColor(0, 160, 0));
    QCOMPARE(SeriesColor(c.regression), FromQColor(QColor(0, 160, 0)));
    QCOMPARE(c.regression->data()->size(), 5);
    QCOMPARE(c.regression->data()->constBegin()->key, 1.0);
    QCOMPARE((c.regression->data()->constEnd() - 1)->key, 5.0);

    bool dashShown = false;
    ModalDriver d3{On<TFrmSymbol>([&](TFrmSymbol* d) {
      auto* combo = Find<QComboBox>(d, "ComboBoxSeries");
      combo->setCurrentIndex(combo->findText(QStringLiteral("Regression")));
      emit combo->activated(combo->currentIndex());
      dashShown = Find<QRadioButton>(d, "RadioLineStyle1")->isChecked();
      d->reject();
    })};
    Find<QAction>(&w, "MenuChartSymbols")->trigger();
    QVERIFY(d3.done());
    QVERIFY(dashShown);
    QVERIFY2(sp.shown.empty(), Said(sp).constData());

    // A number of points that is no number, OK pressed on the symbol page: the box, the
    // dialog open on the line page with the focus on the field, the line as it was; then
    // キャンセル takes back the symbol change made meanwhile.
    bool open = false, onField = false;
    ModalDriver d4{On<TFrmSymbol>([&](TFrmSymbol* d) {
        Find<QLineEdit>(d, "EditPoints")->setText(QStringLiteral("abc"));
        Find<QSpinBox>(d, "EditSize")->setValue(12);
        Click(d, "ButtonOK");
        open = d->isVisible();
        onField = d->focusWidget() == Find<QLineEdit>(d, "EditPoints") &&
                  Find<QTabWidget>(d, "PageControl")->currentIndex() == 1;
        Click(d, "ButtonCancel");
    })};
    Find<QAction>(&w, "MenuChartSymbols")->trigger();
    QVERIFY(d4.done());
    QVERIFY(open && onField);
    QCOMPARE(sp.texts(), std::vector<std::string>{chartlook_text::ConversionErrorText("abc")});
    QCOMPARE(c.regression->data()->size(), 5);
    QCOMPARE(TakePointer(c.data->graph()).size, 6);
    QCOMPARE(c.curveRange.points, std::string("4"));
    // A stored number of points that cannot be used (as a settings file can bring): the line is
    // drawn over the full range with the initial points, and the warning names it.
    sp.clear();
    c.curveRange.points = "many";
    LoadAndFit(w);
    QVERIFY(c.regression->visible());
    QCOMPARE(c.regression->data()->size(), 501);
    QCOMPARE(sp.texts(), std::vector<std::string>{chartlook_text::CurveSettingUnusable(
                             chartlook_text::kCurvePointsName, "many", "500")});
  }

  // "グラフの設定": the legend hides as soon as "表示" is unchecked; a two-line title shows
  // comma-joined and becomes the one line typed on OK.
  void legendAndTitlePages() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    OpenGrowth(w);
    ChartSet& c = *w.charts();
    bool hiddenWhileOpen = false;
    int page = -1;
    ModalDriver d1{On<TFrmChartSettings>([&](TFrmChartSettings* d) {
      page = Find<QTabWidget>(d, "PageControl")->currentIndex();
      Find<QCheckBox>(d, "CheckBoxLegendVisible")->setChecked(false);
      hiddenWhileOpen = !c.legendVisible();
      Click(d, "RadioPosition1");
      d->reject();
    })};
    Find<QAction>(&w, "MenuChartLegend")->trigger();
    QVERIFY(d1.done());
    QCOMPARE(page, 0);
    QVERIFY(hiddenWhileOpen);
    QCOMPARE(c.legendPosition(), lpRight);

    // A click on the legend opens the legend page.
    c.setLegendVisible(true);
    c.scatterView->plot()->replot();
    page = -1;
    ModalDriver onLegend{On<TFrmChartSettings>([&](TFrmChartSettings* d) {
      page = Find<QTabWidget>(d, "PageControl")->currentIndex();
      d->reject();
    })};
    QTest::mouseClick(c.scatterView->plot(), Qt::LeftButton, {}, c.scatterView->plot()->legend->outerRect().center());
    QVERIFY(onLegend.done());
    QCOMPARE(page, 0);

    c.setTitleLines({QStringLiteral("First"), QStringLiteral("Second")});
    QString shown;
    ModalDriver d2{On<TFrmChartSettings>([&](TFrmChartSettings* d) {
      page = Find<QTabWidget>(d, "PageControl")->currentIndex();
      shown = Find<QLineEdit>(d, "EditTitle")->text();
      Find<QCheckBox>(d, "CheckBoxTitleVisible")->setChecked(true);
      Find<QLineEdit>(d, "EditTitle")->setText(U("増殖曲線"));
      Click(d, "ButtonOK");
    })};
    Find<QAction>(&w, "MenuChartTitle")->trigger();
    QVERIFY(d2.done());
    QCOMPARE(page, 1);
    QCOMPARE(shown, QStringLiteral("First,Second"));
    QCOMPARE(c.titleLines(), QStringList{U("増殖曲線")});
    QVERIFY(c.titleVisible());
    // A click on the shown title opens the title page.
    c.scatterView->plot()->replot();
    ModalDriver d3{On<TFrmChartSettings>([&](TFrmChartSettings* d) {
      page = Find<QTabWidget>(d, "PageControl")->currentIndex();
      d->reject();
    })};
    page = -1;
    QTest::mouseClick(c.scatterView->plot(), Qt::LeftButton, {}, c.title()->outerRect().center());
    QVERIFY(d3.done());
    QCOMPARE(page, 1);

    // "文字フォント" on the title page: the chosen font goes to the title at once and the dialog
    // stays open with the text typed meanwhile (closing there dropped it); OK then takes it.
    QString typed;
    int fontSizeWhileOpen = 0;
    ModalDriver d4{On<TFrmChartSettings>([&](TFrmChartSettings* d) {
                     Find<QTabWidget>(d, "PageControl")->setCurrentIndex(1);
                     Find<QLineEdit>(d, "EditTitle")->setText(QStringLiteral("typed"));
                     QTimer::singleShot(0, d, [d] { Click(d, "ButtonTitleFont"); });
                   }),
                   On<TFrmFont>([&](TFrmFont* d) {
                     Find<QLineEdit>(d, "EditSize")->setText(QStringLiteral("20"));
                     Click(d, "ButtonOK");
                   }),
                   On<TFrmChartSettings>([&](TFrmChartSettings* d) {
                     typed = Find<QLineEdit>(d, "EditTitle")->text();
                     fontSizeWhileOpen = c.title()->font().pointSize();
                     d->accept();
                   })};
    Find<QAction>(&w, "MenuChartTitle")->trigger();
    QVERIFY(d4.done());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(typed, QStringLiteral("typed"));
    QCOMPARE(fontSizeWhileOpen, 20);
    QCOMPARE(c.title()->font().pointSize(), 20);
    QCOMPARE(c.titleLines(), QStringList{QStringLiteral("typed")});
  }

  // "フォント": a name not in the list is put at its top and chosen (the dialog opens on the
  // font in use, not on another); size 13 shows with no list entry and typing 12 selects 12;
  // "太字　斜体" gives a bold italic sample; a size being typed is not reported at each key,
  // one that is no whole number is on OK, with the dialog left open on the field; OK hands the
  // sample's font back.
  void fontDialog() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TFrmFont dialog;
    QFont font(QStringLiteral("NoSuchFamilyAnywhere"));
    font.setPointSize(13);
    QColor colour(Qt::black);
    int nameRow = -1, sizeRow = 0;
    QString sizeText;
    bool boldItalic = false, followed = false, quietWhileTyping = false, stayed = false;
    QStringList names;
    ModalDriver driver{On<TFrmFont>([&](TFrmFont* d) {
      auto* list = Find<QListWidget>(d, "ListBoxName");
      nameRow = list->currentRow();
      for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
      sizeText = Find<QLineEdit>(d, "EditSize")->text();
      sizeRow = Find<QListWidget>(d, "ListBoxSize")->currentRow();
      Find<QListWidget>(d, "ListBoxStyle")->setCurrentRow(3);
      const QFont s = Find<QLabel>(d, "LabelSample")->font();
      boldItalic = s.bold() && s.italic();
      auto* size = Find<QLineEdit>(d, "EditSize");
      size->setText(QStringLiteral("1"));
      size->setText(QStringLiteral("12"));
      followed = Find<QListWidget>(d, "ListBoxSize")->currentItem() &&
                 Find<QListWidget>(d, "ListBoxSize")->currentItem()->text() == QStringLiteral("12");
      size->setText(QStringLiteral("1x"));
      quietWhileTyping = sp.shown.empty();
      Click(d, "ButtonOK");
      stayed = d->isVisible() && d->focusWidget() == size;
      size->setText(QStringLiteral("20"));
      Click(d, "ButtonOK");
    })};
    QVERIFY(dialog.execFor(font, colour));
    QVERIFY(driver.done());
    QVERIFY(names.size() > 1);
    QCOMPARE(nameRow, 0);
    QCOMPARE(names.first(), QStringLiteral("NoSuchFamilyAnywhere"));
    for (const QString& n : names) QVERIFY(!n.contains(QLatin1Char('@')));
    QCOMPARE(sizeText, QStringLiteral("13"));
    QCOMPARE(sizeRow, -1);
    QVERIFY(boldItalic);
    QVERIFY(followed);
    QVERIFY(quietWhileTyping);
    QVERIFY(stayed);
    QCOMPARE(sp.shown.size(), std::size_t{1});
    QCOMPARE(sp.shown[0].text, chartlook_text::ConversionErrorText("1x"));
    QCOMPARE(font.pointSize(), 20);
    QVERIFY(font.bold() && font.italic());
    QCOMPARE(font.family(), QStringLiteral("NoSuchFamilyAnywhere"));
  }

  // "グラフ画面の保存": the chosen filter decides the type and the extension; the clipboard
  // copies carry vector data with a bitmap, or a bitmap.
  void imagesAndClipboard() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1100, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    LoadAndFit(w);
    struct Case {
      int filter;
      const char* name;
      const char* written;
      QByteArray head;
    };
    const Case cases[] = {{0, "chart.wmf", "chart.svg", "<?xml"},
                          {1, "chart", "chart.pdf", "%PDF"},
                          {2, "chart.bmp", "chart.png", "\x89PNG"},
                          {3, "chart.png", "chart.bmp", "BM"}};
    // Each image shows the chart: symbols, curve, and where the type keeps text, the axis
    // titles.
    QCustomPlot* plot = w.charts()->scatterView->plot();
    QCPGraph* data = w.charts()->data->graph();
    QCPGraph* curve = w.charts()->regression;
    QVERIFY(curve->visible() && curve->data()->size() > 100);
    const QStringList titles{plot->xAxis->label(), plot->yAxis->label()};
    QVERIFY(!titles[0].isEmpty() && !titles[1].isEmpty());
    auto expectDrawn = [&](const QImage& img, const char* what) {
      const QString missing = ChartMissing(img, plot, data, curve);
      QVERIFY2(missing.isEmpty(), qPrintable(QString::fromLatin1(what) + ": " + missing));
    };
    auto expectTitles = [&](const QString& text, const char* what) {
      for (const QString& t : titles) QVERIFY2(text.contains(t), qPrintable(QString::fromLatin1(what) + ": no " + t));
    };
    for (const Case& k : cases) {
      w.chartCommands()->chooseFile = [&](const QString&, const QStringList& filters, const QString&, bool, int* index) {
        if (filters.size() != 4) return QString();
        *index = k.filter;
        return Work(k.name);
      };
      Find<QAction>(&w, "MenuSaveChartImage")->trigger();
      const QByteArray bytes = ReadBytes(Work(k.written));
      QVERIFY2(bytes.startsWith(k.head), k.written);
    }
    expectDrawn(RenderSvg(ReadBytes(Work("chart.svg")), plot->size() * 2), "chart.svg");
    expectTitles(SvgText(ReadBytes(Work("chart.svg"))), "chart.svg");
    expectDrawn(RenderPdf(Work("chart.pdf"), Work("chart-pdf")), "chart.pdf");
    expectTitles(PdfText(Work("chart.pdf")), "chart.pdf");
    expectDrawn(QImage(Work("chart.png")), "chart.png");
    expectDrawn(QImage(Work("chart.bmp")), "chart.bmp");

    Find<QAction>(&w, "MenuCopyEnhancedMetafile")->trigger();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime->hasFormat(QStringLiteral("image/svg+xml")));
    const QByteArray copiedSvg = mime->data(QStringLiteral("image/svg+xml"));
    expectDrawn(RenderSvg(copiedSvg, plot->size()), "copied SVG");
    expectTitles(SvgText(copiedSvg), "copied SVG");
    QVERIFY(mime->hasImage());
    expectDrawn(qvariant_cast<QImage>(mime->imageData()), "bitmap beside the copied SVG");
    QGuiApplication::clipboard()->clear();
    Find<QAction>(&w, "MenuCopyBitmapFile")->trigger();
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());
    expectDrawn(QGuiApplication::clipboard()->image(), "copied bitmap");

    // Printing draws the chart on the page, scaled to its printable part: on a page of the
    // chart's proportions without margins, the whole page. (Scaled that much, its text is
    // drawn as outlines, which no text extraction reads.)
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Work("printed.pdf"));
    printer.setPageSize(QPageSize(QSizeF(plot->size()), QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    PrintChart(plot, &printer);
    QVERIFY(ReadBytes(Work("printed.pdf")).startsWith("%PDF"));
    expectDrawn(RenderPdf(Work("printed.pdf"), Work("printed")), "printed.pdf");

    // "印刷プレビュー" comes up as the print preview dialog.
    QString previewName;
    ModalDriver preview{[&](QWidget* d) {
      previewName = d->objectName();
      QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->reject(); });
      return true;
    }};
    Find<QAction>(&w, "MenuPrintPreview")->trigger();
    QVERIFY(preview.done());
    QCOMPARE(previewName, QStringLiteral("PrintPreview"));
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
  }

  // A printed page is the chart as the screen shows it, scaled to the printable part: the text
  // keeps its size relative to the chart (it came out several times too large, cut off and run
  // together), the same at 300 and at 1200 dpi, the axis titles and end labels on the page.
  void printedPageKeepsTheScreensProportions() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    LoadAndFit(w);
    QCustomPlot* plot = w.charts()->scatterView->plot();
    // Each word of the page with its box, in points, from pdftotext.
    struct Word {
      QString text;
      double height;
    };
    auto words = [](const QString& pdf, double* pageHeight) {
      QProcess p;
      p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
      std::vector<Word> out;
      if (!p.waitForFinished(60000) || p.exitCode() != 0) return out;
      const QString html = QString::fromUtf8(p.readAllStandardOutput());
      const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
      if (const auto m = page.match(html); m.hasMatch()) *pageHeight = m.captured(2).toDouble();
      const QRegularExpression word(
          QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
      for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.captured(5), m.captured(4).toDouble() - m.captured(2).toDouble()});
      }
      return out;
    };
    const double screenShare = QFontMetricsF(plot->xAxis->tickLabelFont()).height() / plot->height();
    double share[2] = {0, 0};
    const int dpis[2] = {300, 1200};
    for (int k = 0; k < 2; ++k) {
      const QString pdf = work_.filePath(QStringLiteral("page%1.pdf").arg(dpis[k]));
      QPrinter printer(QPrinter::HighResolution);
      printer.setResolution(dpis[k]);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setPageOrientation(QPageLayout::Landscape);
      PrintChart(plot, &printer);
      const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
      const double chartHeight =
          plot->height() * std::min(area.width() / plot->width(), area.height() / plot->height());
      double pageHeight = 0;
      const std::vector<Word> found = words(pdf, &pageHeight);
      QVERIFY2(pageHeight > 500, qPrintable(pdf));
      QStringList texts;
      std::vector<double> tickHeights;
      for (const Word& x : found) {
        texts << x.text;
        if (x.text == QStringLiteral("0.5") || x.text == QStringLiteral("1.5") || x.text == QStringLiteral("25"))
          tickHeights.push_back(x.height);
      }
      QVERIFY2(texts.contains(QStringLiteral("時間(h)")) && texts.contains(QStringLiteral("25")) &&
                   texts.contains(QStringLiteral("Regression")),
               qPrintable(texts.join(QLatin1Char(' '))));
      QVERIFY(!tickHeights.empty());
      share[k] = tickHeights.front() / chartHeight;
      // Relative to the chart, the text is as large as on the screen (font metrics of two
      // renderers: within a fifth).
      QVERIFY2(std::abs(share[k] / screenShare - 1) < 0.2,
               qPrintable(QStringLiteral("%1 dpi: %2 of the chart's height against %3 on screen")
                              .arg(dpis[k])
                              .arg(share[k])
                              .arg(screenShare)));
    }
    QVERIFY2(std::abs(share[0] / share[1] - 1) < 0.01, qPrintable(QStringLiteral("%1 %2").arg(share[0]).arg(share[1])));
  }

  // `curvalon --export-chart` without a display: all four types from a settings file, the
  // graph format file applied; bad input leaves no file and a non-zero exit.
  void exportChartCommand() {
    const QString crft = Work("export.crft");
    QFile::remove(crft);
    QVERIFY(QFile::copy(kGrowthSettings, crft));
    QFile::copy(QStringLiteral(CURVALON_TEST_DATA "/../../examples/logistic/growth.csv"), Work("growth.csv"));
    const QString gft = Work("export.gft");
    WriteText(gft, "[Series 2]\nStyle=0\nBrush.Color=16711680\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("CURVALON_PROGRAM_DIR"), programDir_.path());
    auto run = [&](const QStringList& args, QByteArray* err = nullptr) {
      QProcess p;
      p.setProcessEnvironment(env);
      p.start(QStringLiteral(CURVALON_APP), args);
      if (!p.waitForFinished(60000)) return -100;
      if (err) *err = p.readAllStandardError();
      return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    struct Case {
      const char* name;
      QByteArray head;
    };
    for (const Case& k : {Case{"out.svg", "<?xml"}, Case{"out.pdf", "%PDF"}, Case{"out.png", "\x89PNG"},
                          Case{"out.bmp", "BM"}}) {
      QByteArray err;
      QCOMPARE(run({QStringLiteral("--export-chart"), Work(k.name), crft, QStringLiteral("--graph-format"), gft}, &err), 0);
      QVERIFY2(ReadBytes(Work(k.name)).startsWith(k.head), err.constData());
    }
    // The PNG is the chart at 800 x 600 with blue squares somewhere on it.
    QImage png(Work("out.png"));
    QCOMPARE(png.size(), QSize(800, 600));
    bool blue = false;
    for (int y = 0; y < png.height() && !blue; ++y)
      for (int x = 0; x < png.width() && !blue; ++x) blue = png.pixelColor(x, y) == QColor(0, 0, 255);
    QVERIFY(blue);

    QByteArray err;
    QCOMPARE(run({QStringLiteral("--export-chart"), Work("bad.gif"), crft}, &err), 2);
    QVERIFY(!QFileInfo::exists(Work("bad.gif")));
    QCOMPARE(run({QStringLiteral("--export-chart"), Work("none.svg"), Work("missing.crft")}, &err), 1);
    QVERIFY(!QFileInfo::exists(Work("none.svg")));
    QVERIFY(!err.isEmpty());
    QCOMPARE(run({QStringLiteral("--export-chart"), Work("none.svg"), crft, QStringLiteral("--graph-format"),
                  Work("nolook.gft")}),
             1);
    QVERIFY(!QFileInfo::exists(Work("none.svg")));
    // A file already there stays as it was when the export fails.
    const QByteArray before = ReadBytes(Work("out.svg"));
    QCOMPARE(run({QStringLiteral("--export-chart"), Work("out.svg"), Work("missing.crft")}), 1);
    QCOMPARE(ReadBytes(Work("out.svg")), before);
  }
};

int RunChartLookTest(int argc, char** argv) {
  ChartLookTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "ChartLookTest.moc"
