// The main window as it comes up: caption, menus, model list, the commands that are not yet
// offered, and the status bar panels.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <qcustomplot.h>

#include "qt/GuiTexts.h"
#include "qt/StatusPanels.h"
#include "window/MainWindow.h"

using curvalon::MainWindow;
using curvalon::StatusPanel;
using curvalon::StatusPanels;

namespace {
QString U(const char* text) { return QString::fromUtf8(text); }
}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void captionAndMenuTitles() {
    MainWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon"));
    QStringList titles;
    for (QAction* a : w.menuBar()->actions()) titles << a->text();
    QCOMPARE(titles, (QStringList{U("ファイル(&F)"), U("データ(&D)"), U("グラフ(&G)"), U("解析(&T)"), U("ヘルプ(&H)")}));
  }

  void modelListHasCatalogueAndUserEntry() {
    MainWindow w;
    auto* combo = w.findChild<QComboBox*>(QStringLiteral("ComboBoxEq"));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 10);
    // Formulas keep their padding to 23 characters, then two spaces before the name.
    QCOMPARE(combo->itemText(0), QStringLiteral("y = C0+C1*x1+....+Cm*xm      (Multiple regression model)"));
    QCOMPARE(combo->itemText(2), QStringLiteral("y = C0/(1+exp(C1-C2*x1))     (Logistic model)"));
    QCOMPARE(combo->itemText(7), QStringLiteral("y = C0*exp(-exp(-C1*(x1-C2)))  (Gompertz curve)"));
    QCOMPARE(combo->itemText(9), QString());
    QCOMPARE(combo->currentIndex(), 0);

    auto* dim = w.findChild<QSpinBox*>(QStringLiteral("EditEqDim"));
    QVERIFY(dim);
    QCOMPARE(dim->minimum(), 1);
    QCOMPARE(dim->value(), 1);
  }

  // Before any data are read the data, graph and analysis commands are off, and so are the
  // tool buttons that need data; the file menu and help stay available.
  void startupCommandStates_data() {
    QTest::addColumn<QString>("menuTitle");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("file") << U("ファイル(&F)") << true;
    QTest::newRow("data") << U("データ(&D)") << false;
    QTest::newRow("graph") << U("グラフ(&G)") << false;
    QTest::newRow("analysis") << U("解析(&T)") << false;
    QTest::newRow("help") << U("ヘルプ(&H)") << true;
  }
  void startupCommandStates() {
    QFETCH(QString, menuTitle);
    QFETCH(bool, enabled);
    MainWindow w;
    QAction* menu = nullptr;
    for (QAction* a : w.menuBar()->actions())
      if (a->text() == menuTitle) menu = a;
    QVERIFY(menu);
    QCOMPARE(menu->isEnabled(), enabled);
  }

  void startupToolButtons() {
    MainWindow w;
    struct Case {
      const char* hint;
      bool enabled;
    };
    const Case cases[] = {
        {"データの読み込み設定", false}, {"マスキング開始", false}, {"回帰分析の実行", false},
        {"計算の中止", false},           {"設定の新規保存", false}, {"設定の上書き保存", false},
        {"記号・線の設定", false},
    };
    const QList<QAction*> actions = w.findChildren<QAction*>();
    for (const Case& c : cases) {
      QAction* tool = nullptr;
      for (QAction* a : actions)
        if (a->toolTip() == U(c.hint) && !a->icon().isNull()) tool = a;
      QVERIFY2(tool, c.hint);
      QVERIFY2(tool->isEnabled() == c.enabled, c.hint);
    }
  }

  // Before any data the charts' plot areas take the charts' width (an empty legend used to
  // narrow the scatter chart's to a sliver).
  void emptyChartsUseTheirWidth() {
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const char* name : {"ChartScatter", "ChartResidual", "ChartQQ"}) {
      auto* chart = w.findChild<QCustomPlot*>(QString::fromLatin1(name));
      QVERIFY2(chart, name);
      chart->replot();
      if (chart->isVisible()) QVERIFY2(chart->width() > 400, name);
      QVERIFY2(chart->axisRect()->width() > chart->width() * 3 / 4,
               qPrintable(QStringLiteral("%1: %2 of %3").arg(QString::fromLatin1(name)).arg(chart->axisRect()->width()).arg(chart->width())));
    }
  }

  void quitClosesTheWindow() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QAction* quit = nullptr;
    for (QAction* a : w.findChildren<QAction*>())
      if (a->text() == U("終了(&Q)")) quit = a;
    QVERIFY(quit);
    QVERIFY(quit->isEnabled());
    quit->trigger();
    QVERIFY(!w.isVisible());
  }

  // Panels 0 and 1 are painted white and yellow only while they hold text; panel 2 stays plain.
  // Panel 1 follows the scatter chart's width.
  void statusPanels() {
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* bar = w.findChild<StatusPanels*>(QStringLiteral("StatusBar"));
    QVERIFY(bar);
    // Panel 1 ends where the scatter chart does.
    const int widths[] = {250, w.findChild<QWidget*>(QStringLiteral("ChartScatter"))->width() - 250, 300};
    const QColor painted[] = {Qt::white, Qt::yellow, QColor()};
    for (int i = 0; i < StatusPanels::kPanelCount; ++i) {
      StatusPanel* panel = bar->panel(i);
      QVERIFY(panel);
      QCOMPARE(panel->width(), widths[i]);
      // A spot near the right edge, away from the text that starts at the left.
      const QPoint spot(panel->width() - 6, panel->height() / 2);
      const QColor plain = panel->grab().toImage().pixelColor(spot);

      const QString text = QStringLiteral("panel %1").arg(i);
      w.setPanelText(i, text);
      QCOMPARE(w.panelText(i), text);
      const QColor withText = panel->grab().toImage().pixelColor(spot);
      if (painted[i].isValid()) {
        QCOMPARE(withText, painted[i]);
        QVERIFY(plain != painted[i]);
      } else {
        QCOMPARE(withText, plain);
      }
      w.setPanelText(i, QString());
      QCOMPARE(panel->grab().toImage().pixelColor(spot), plain);
    }
    // A narrower window: panel 1 follows the chart.
    w.resize(1000, 800);
    QWidget* chart = w.findChild<QWidget*>(QStringLiteral("ChartScatter"));
    QTRY_COMPARE(bar->panel(1)->width(), chart->width() - 250);
    QVERIFY(chart->width() < widths[1] + 250);
  }
};

int RunMainJourneyTest(int argc, char** argv);
int RunReadDataDialogTest(int argc, char** argv);
int RunSettingsJourneyTest(int argc, char** argv);
int RunExportsJourneyTest(int argc, char** argv);
int RunEquationDialogTest(int argc, char** argv);
int RunPredictionRefreshTest(int argc, char** argv);
int RunWindowGapsTest(int argc, char** argv);
int RunAnalysisCommandsTest(int argc, char** argv);
int RunChartLookTest(int argc, char** argv);
int RunStartValuesWindowTest(int argc, char** argv);

// The desktop tests share one program: every test class runs in turn.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Whatever the windows keep of themselves (program ini, registered equations) goes to a
  // scratch folder unless a test names its own.
  QTemporaryDir programDir;
  if (qEnvironmentVariableIsEmpty("CURVALON_PROGRAM_DIR")) qputenv("CURVALON_PROGRAM_DIR", programDir.path().toLocal8Bit());
  int failed = 0;
  {
    MainWindowTest t;
    failed += QTest::qExec(&t, argc, argv);
  }
  failed += RunMainJourneyTest(argc, argv);
  failed += RunReadDataDialogTest(argc, argv);
  failed += RunSettingsJourneyTest(argc, argv);
  failed += RunExportsJourneyTest(argc, argv);
  failed += RunEquationDialogTest(argc, argv);
  failed += RunPredictionRefreshTest(argc, argv);
  failed += RunWindowGapsTest(argc, argv);
  failed += RunAnalysisCommandsTest(argc, argv);
  failed += RunStartValuesWindowTest(argc, argv);
  failed += RunChartLookTest(argc, argv);
  return failed;
}

#include "MainWindowTest.moc"
