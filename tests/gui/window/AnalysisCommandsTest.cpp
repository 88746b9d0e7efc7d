// The Analysis menu's secondary analyses and "データの作成" through the real widgets: Kendall's
// test (the question, the result box, the progress dialog's stop while the window stays live),
// the spline dialog (pages, range modes, both methods, the refusal, the curve file), the factor
// analysis-of-variance dialog (Enter in the level grid, "計算", level files, the status text),
// the new data table, and help opened from a modal dialog.
//
// Reference numbers were computed once with numpy/scipy from examples/logistic/growth.csv:
// Kendall's K over all pairs and Q((|K|-1)/√Var) with the tie-corrected variance; the one-way
// sums of squares of y over the levels cut at the break values.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <functional>

#include <qcustomplot.h>

#include "analyses/AnalysesTexts.h"
#include "app/Analysis.h"
#include "charts/Charts.h"
#include "data/DataTexts.h"
#include "dialogs/AnovaDialog.h"
#include "dialogs/NewDataDialog.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ReadDataDialog.h"
#include "dialogs/SplineDialog.h"
#include "grids/DataGrid.h"
#include "grids/StringGrid.h"
#include "gui/GuiTestSupport.h"
#include "qt/HelpWindow.h"
#include "spline/SplineTexts.h"
#include "support/Prompter.h"
#include "window/MainWindow.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {

namespace tx = analyses_text;
namespace st = spline_text;

// Calls back each time the watched widget is shown.
class ShowWatcher : public QObject {
 public:
  ShowWatcher(QWidget* watched, std::function<void()> onShow) : onShow_(std::move(onShow)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) onShow_();
    return false;
  }

 private:
  std::function<void()> onShow_;
};

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text);
  return path;
}

// Opens a comma-separated file through the tool button with y from column yCol and x1 from
// column xCol.
void OpenCsv(MainWindow& w, const QString& path, int yCol, int xCol) {
  w.chooseDataFile = [path](int) { return path; };
  ModalDriver driver{ConfirmReadSettings(yCol, xCol)};
  Find<QAction>(&w, "ToolButtonOpenData")->trigger();
  QVERIFY(driver.done());
}

// The help window's tool button with the given text.
QToolButton* HelpTool(HelpWindow* help, const char* text) {
  for (QToolButton* b : help->findChildren<QToolButton*>())
    if (b->text() == U(text)) return b;
  return nullptr;
}

// Help is usable while the modal dialog runs: a click on "目次" in the help window goes
// through.
void CheckHelpUsableBeside(MainWindow& w, QWidget* modal, const char* topic) {
  HelpWindow* help = w.helpWindow();
  QVERIFY(help->isVisible());
  QCOMPARE(help->browser()->source(), HelpWindow::topicUrl(QString::fromLatin1(topic)));
  QCOMPARE(QApplication::activeModalWidget(), modal);
  QToolButton* contents = HelpTool(help, "目次");
  QVERIFY(contents);
  // Through the window system, as a real click comes: a window a modal dialog blocks drops it.
  QVERIFY(help->windowHandle());
  const QPoint at = contents->mapTo(help, contents->rect().center());
  QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, at);
  QTRY_COMPARE(help->browser()->source(), HelpWindow::topicUrl(QStringLiteral("index")));
  help->hide();
}

double PAfter(const QString& text, int from) {
  const int at = text.indexOf(QStringLiteral("(P = "), from);
  return text.mid(at + 5, text.indexOf(QLatin1Char(')'), at) - at - 5).toDouble();
}

// A step for a modal dialog of type D: body checks and answers it; a dialog a failed check
// left up is closed, so that the test goes on.
template <class D, class F>
ModalDriver::Step On(F body) {
  return [body](QWidget* m) {
    auto* d = qobject_cast<D*>(m);
    if (!d) return false;
    body(d);
    if (d->isVisible()) d->reject();
    return true;
  };
}

}  // namespace

class AnalysisCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Before any data only "データの作成" is offered; after a load the analyses are, the spline
  // only for one explanatory variable.
  void enablingRules() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    QVERIFY(Find<QAction>(&w, "ToolButtonMakeData")->isEnabled());
    QVERIFY(Find<QAction>(&w, "MenuMakeData")->isEnabled());
    QVERIFY(!Find<QMenu>(&w, "MenuAnalysis")->isEnabled());
    QVERIFY(!Find<QAction>(&w, "MenuSaveSplineCurve")->isEnabled());
    OpenGrowth(w);
    QVERIFY(Find<QMenu>(&w, "MenuAnalysis")->isEnabled());
    for (const char* name : {"MenuSpline", "MenuKendall", "MenuAnova"}) QVERIFY2(Find<QAction>(&w, name)->isEnabled(), name);
    QVERIFY(!Find<QAction>(&w, "MenuSaveSplineCurve")->isEnabled());

    // Two explanatory variables: no spline.
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "two.csv", "x1,x2,y\n1,5,2\n2,3,4\n3,8,5\n4,1,9\n5,2,8\n");
    w.chooseDataFile = [path](int) { return path; };
    ModalDriver driver{On<TFrmReadData>([](TFrmReadData* dlg) {
      Find<QSpinBox>(dlg, "EditDim")->setValue(2);
      auto* xs = Find<StringGrid>(dlg, "StringGridExpVar");
      xs->item(1, 1)->setText(QStringLiteral("1"));
      xs->item(2, 1)->setText(QStringLiteral("2"));
      auto* editY = Find<QLineEdit>(dlg, "EditY");
      editY->selectAll();
      QTest::keyClicks(editY, QStringLiteral("3"));
      Find<QToolButton>(dlg, "ButtonRead")->click();
    })};
    Find<QAction>(&w, "ToolButtonOpenData")->trigger();
    QVERIFY(driver.done());
    QCOMPARE(w.analysis().s.ni, 2);
    QVERIFY(!Find<QAction>(&w, "MenuSpline")->isEnabled());
    QVERIFY(Find<QAction>(&w, "MenuKendall")->isEnabled());
    QVERIFY(Find<QAction>(&w, "MenuAnova")->isEnabled());
    // In masking mode the menus are off; "データの作成" with the other file buttons too.
    w.chooseDataFile = [](int) { return kGrowth; };
    ModalDriver back{On<TFrmReadData>([](TFrmReadData* dlg) {
      Find<QSpinBox>(dlg, "EditDim")->setValue(1);
      ConfirmReadSettings(2, 1)(dlg);
    })};
    Find<QAction>(&w, "ToolButtonOpenData")->trigger();
    QVERIFY(back.done());
    QVERIFY(Find<QAction>(&w, "MenuSpline")->isEnabled());
    auto* masking = Find<QAction>(&w, "ToolButtonMasking");
    masking->trigger();
    QVERIFY(!Find<QMenu>(&w, "MenuAnalysis")->isEnabled());
    QVERIFY(!Find<QAction>(&w, "ToolButtonMakeData")->isEnabled());
    masking->trigger();
    QVERIFY(Find<QAction>(&w, "ToolButtonMakeData")->isEnabled());
  }

  // n ≥ 12: the normal approximation without a question, in a box titled with the command.
  // n < 12: the question; Yes gives the exact probability (x = y, four points: K = 6, P = 1/24).
  void kendallResults() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    OpenGrowth(w);
    Find<QAction>(&w, "MenuKendall")->trigger();
    QCOMPARE(sp.shown.size(), std::size_t(1));
    QCOMPARE(sp.shown[0].caption, std::string(tx::kKendallCaption));
    const QString text = QString::fromStdString(sp.shown[0].text);
    QVERIFY2(text.startsWith(U(tx::kKendallNormalHead) + QStringLiteral("\nn = 25\n")), qPrintable(text));
    QVERIFY2(text.contains(U("濁度(OD600) vs. 時間(h)\n  K = 210 (P = ")), qPrintable(text));
    QVERIFY(std::abs(PAfter(text, 0) / 5.27242252521267e-07 - 1) < 1e-4);

    QTemporaryDir dir;
    OpenCsv(w, WriteFile(dir, "four.csv", "x,y\n1,1\n2,2\n3,3\n4,4\n"), 2, 1);
    sp.clear();
    sp.answers = {true};
    Find<QAction>(&w, "MenuKendall")->trigger();
    QCOMPARE(sp.shown.size(), std::size_t(2));
    QCOMPARE(sp.shown[0].text, std::string(tx::kKendallAskExact));
    QCOMPARE(QString::fromStdString(sp.shown[1].text),
             U(tx::kKendallExactHead) + QStringLiteral("\nn = 4\ny vs. x\n  K = 6 (P = 0.041667)"));
    QVERIFY(!w.findChild<TProgressDialog*>()->isVisible());
  }

  // The exact enumeration of 11! orderings: the progress dialog comes up, the window keeps
  // serving its events while the work runs (an event posted when the dialog shows is taken,
  // the command cannot be started twice), and the stop button ends the test with nothing
  // shown; run to its end it gives scipy's P. Nothing here depends on how long the work takes.
  void kendallStop() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTemporaryDir dir;
    QByteArray csv = "x,y\n";
    for (int i = 1; i <= 11; ++i) csv += QByteArray::number(i) + "," + QByteArray::number((i * 7) % 11) + "\n";
    OpenCsv(w, WriteFile(dir, "eleven.csv", csv), 2, 1);
    sp.clear();
    sp.answers = {true};
    auto* progress = w.findChild<TProgressDialog*>();
    QAction* kendall = Find<QAction>(&w, "MenuKendall");
    bool served = false, shown = false, offered = true;
    QString title;
    // When the dialog shows, an event for the window's loop: served while the work runs, it
    // tries a second start and presses the stop button.
    {
      ShowWatcher watcher(progress, [&] {
        QTimer::singleShot(0, &w, [&] {
          served = true;
          shown = progress->isVisible();
          title = progress->windowTitle();
          offered = kendall->isEnabled();
          kendall->trigger();  // a second start is not taken
          progress->cancelButton()->click();
        });
      });
      kendall->trigger();
    }
    QVERIFY2(served, "no event was served while the enumeration ran");
    QVERIFY(shown);
    QCOMPARE(offered, false);
    QCOMPARE(title, U(tx::kKendallProgress));
    QCOMPARE(sp.texts(), std::vector<std::string>{tx::kKendallAskExact});
    QVERIFY(!progress->isVisible());
    QVERIFY(kendall->isEnabled());

    // Left to run, the enumeration ends in the box: K = -19, one-sided P from scipy's exact
    // kendalltau (alternative "less").
    sp.clear();
    sp.answers = {true};
    kendall->trigger();
    QCOMPARE(sp.shown.size(), std::size_t(2));
    const QString text = QString::fromStdString(sp.shown[1].text);
    QVERIFY2(text.startsWith(U(tx::kKendallExactHead) + QStringLiteral("\nn = 11\ny vs. x\n  K = -19 (P = ")),
             qPrintable(text));
    QVERIFY(std::abs(PAfter(text, 0) / 0.08228665624498958 - 1) < 1e-5);
    QVERIFY(!progress->isVisible());
  }

  // The spline dialog: data range filled and locked, the manual range unlocked, "最適化" locked
  // with the contents kept; the cubic spline hides the knot intervals and passes through the
  // data; the curve file; the Bayesian spline with its result box; cancel and the equal-x
  // refusal leave the drawn curve.
  void splineDialog() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    OpenGrowth(w);
    const TAnalysisState& s = w.analysis().s;
    QCPGraph* spline = w.charts()->spline;
    QAction* save = Find<QAction>(&w, "MenuSaveSplineCurve");
    {
      ModalDriver driver{On<TFrmSetSpline>([](TFrmSetSpline* dlg) {
        QCOMPARE(dlg->windowTitle(), U(st::kDialogCaption));
        auto* pages = Find<QTabWidget>(dlg, "PageControl");
        QCOMPARE(pages->tabText(0), U(st::kPageMethod));
        QCOMPARE(pages->tabText(1), U(st::kPageRange));
        auto* lo = Find<QLineEdit>(dlg, "EditMin");
        auto* hi = Find<QLineEdit>(dlg, "EditMax");
        QCOMPARE(lo->text(), QStringLiteral("0"));
        QCOMPARE(hi->text(), QStringLiteral("24"));
        QVERIFY(!lo->isEnabled() && !hi->isEnabled());
        QVERIFY(Find<QRadioButton>(dlg, "RadioRange0")->isChecked());
        QCOMPARE(Find<QLineEdit>(dlg, "EditNp")->text(), QStringLiteral("500"));
        QCOMPARE(Find<QLineEdit>(dlg, "EditND")->text(), QStringLiteral("100"));
        pages->setCurrentIndex(1);
        Find<QRadioButton>(dlg, "RadioRange1")->click();
        QVERIFY(lo->isEnabled() && hi->isEnabled());
        lo->setText(QStringLiteral("3"));
        Find<QRadioButton>(dlg, "RadioRange2")->click();
        QVERIFY(!lo->isEnabled() && !hi->isEnabled());
        QCOMPARE(lo->text(), QStringLiteral("3"));
        Find<QRadioButton>(dlg, "RadioRange0")->click();
        QCOMPARE(lo->text(), QStringLiteral("0"));
        pages->setCurrentIndex(0);
        auto* nd = Find<QLineEdit>(dlg, "EditND");
        QVERIFY(nd->isVisible());
        Find<QRadioButton>(dlg, "RadioMethod1")->click();
        QVERIFY(!nd->isVisible());
        Find<QPushButton>(dlg, "BitBtn1")->click();
      })};
      w.show();
      Find<QAction>(&w, "MenuSpline")->trigger();
      QVERIFY(driver.done());
    }
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    QCOMPARE(spline->name(), U(st::kSeriesCubic));
    QVERIFY(spline->visible());
    QCOMPARE(spline->data()->size(), 501);
    // Through the data: the ends are observations.
    QCOMPARE(spline->data()->at(0)->key, 0.0);
    QCOMPARE(spline->data()->at(500)->key, 24.0);
    QVERIFY(std::abs(spline->data()->at(0)->value - s.y[0]) < 1e-12);
    QVERIFY(std::abs(spline->data()->at(500)->value - s.y[24]) < 1e-12);
    QVERIFY(save->isEnabled());
    QVERIFY(Find<QAction>(&w, "MenuChartRefresh")->isEnabled());
    QVERIFY(Find<QAction>(&w, "ToolButtonRefresh")->isEnabled());

    QTemporaryDir dir;
    w.chooseExportFile = [&](const QStringList&, const QString&) { return dir.filePath("curve"); };
    save->trigger();
    QFile curve(dir.filePath("curve.CSV"));
    QVERIFY(curve.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(curve.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 502);
    QCOMPARE(lines[0].trimmed(), U("時間(h),濁度(OD600)"));
    QCOMPARE(lines[1].section(QLatin1Char(','), 0, 0), QStringLiteral("0"));
    QVERIFY(std::abs(lines[1].section(QLatin1Char(','), 1, 1).toDouble() - s.y[0]) < 1e-4);

    // Bayesian: the report box under its caption.
    auto pressOk = [](int method) {
      return On<TFrmSetSpline>([method](TFrmSetSpline* dlg) {
        Find<QRadioButton>(dlg, method ? "RadioMethod1" : "RadioMethod0")->click();
        Find<QPushButton>(dlg, "BitBtn1")->click();
      });
    };
    {
      ModalDriver driver{pressOk(0)};
      Find<QAction>(&w, "MenuSpline")->trigger();
      QVERIFY(driver.done());
    }
    QCOMPARE(sp.shown.size(), std::size_t(1));
    QCOMPARE(sp.shown[0].caption, std::string(st::kReportCaption));
    QVERIFY(QString::fromStdString(sp.shown[0].text).startsWith(U(st::kReportStdError)));
    QVERIFY(QString::fromStdString(sp.shown[0].text).contains(U(st::kReportAbic)));
    QCOMPARE(spline->name(), U(st::kSeriesBayes));
    QCOMPARE(spline->data()->size(), 501);

    // A setting the spline cannot use: the box, and the dialog stays open on the field with
    // everything typed; "閉じる" then leaves the curve as it was.
    const double before = spline->data()->at(100)->value;
    sp.clear();
    {
        bool open = false, onField = false, kept = false;
        ModalDriver driver{On<TFrmSetSpline>([&](TFrmSetSpline* dlg) {
            Find<QRadioButton>(dlg, "RadioRange1")->click();
            Find<QLineEdit>(dlg, "EditMin")->setText(QStringLiteral("20"));
            Find<QLineEdit>(dlg, "EditMax")->setText(QStringLiteral("5"));
            Find<QLineEdit>(dlg, "EditNp")->setText(QStringLiteral("40"));
            Find<QPushButton>(dlg, "BitBtn1")->click();
            open = dlg->isVisible();
            onField = dlg->focusWidget() == Find<QLineEdit>(dlg, "EditMin");
            kept = Find<QLineEdit>(dlg, "EditMax")->text() == QStringLiteral("5") &&
                   Find<QLineEdit>(dlg, "EditNp")->text() == QStringLiteral("40");
            Find<QPushButton>(dlg, "BitBtn2")->click();
        })};
        Find<QAction>(&w, "MenuSpline")->trigger();
        QVERIFY(driver.done());
        QVERIFY(open && onField && kept);
        QCOMPARE(sp.texts(), std::vector<std::string>{st::kBadRange});
    }
    QCOMPARE(spline->data()->at(100)->value, before);

    // "閉じる": nothing changes.
    {
      ModalDriver driver{On<TFrmSetSpline>([](TFrmSetSpline* dlg) {
        Find<QRadioButton>(dlg, "RadioMethod1")->click();
        Find<QPushButton>(dlg, "BitBtn2")->click();
      })};
      Find<QAction>(&w, "MenuSpline")->trigger();
      QVERIFY(driver.done());
    }
    QCOMPARE(spline->name(), U(st::kSeriesBayes));
    QCOMPARE(spline->data()->at(100)->value, before);

    // Repeated x: the cubic spline refuses; a new load cleared the curve and it stays so.
    OpenCsv(w, WriteFile(dir, "twice.csv", "x,y\n1,1\n2,3\n2,4\n3,2\n4,5\n"), 2, 1);
    QVERIFY(!save->isEnabled());
    sp.clear();
    {
      ModalDriver driver{pressOk(1)};
      Find<QAction>(&w, "MenuSpline")->trigger();
      QVERIFY(driver.done());
    }
    QCOMPARE(sp.texts(), std::vector<std::string>{st::kEqualX});
    QVERIFY(!spline->visible());
    QVERIFY(!save->isEnabled());
  }

  // The factor analysis of variance: the fresh grid, Enter moving down and on, "計算" against
  // numpy's sums of squares, the status text per page, a level file written and read back.
  void anovaDialog() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    OpenGrowth(w);
    QTemporaryDir dir;
    auto* dlg = w.findChild<TFrmAnova*>();
    dlg->chooseSaveFile = [&] { return dir.filePath("levels"); };
    const QString other = WriteFile(dir, "other.lsv", "X1\n5\n15\n");
    dlg->chooseOpenFile = [&] { return other; };
    ModalDriver driver{On<TFrmAnova>([&](TFrmAnova*) {
      QCOMPARE(dlg->windowTitle(), U(tx::kAnovaCaption));
      StringGrid* g = dlg->levelGrid();
      auto* pages = Find<QTabWidget>(dlg, "PageControl");
      QCOMPARE(pages->currentIndex(), 0);
      QCOMPARE(pages->tabText(0), U(tx::kAnovaLevelPage));
      QCOMPARE(pages->tabText(1), U(tx::kAnovaTablePage));
      QCOMPARE(dlg->statusText(), U(tx::kAnovaLevelHint));
      QCOMPARE(g->rowCount(), 10);
      QCOMPARE(g->columnCount(), 2);
      QCOMPARE(g->cell(0, 0), QStringLiteral("No."));
      QCOMPARE(g->cell(0, 1), QStringLiteral("X1"));
      QCOMPARE(g->cell(9, 0), QStringLiteral("9"));
      // Typed values: Enter commits and moves one row down; Enter in the last row goes back to
      // the first value row (one factor: the same column).
      auto type = [&](const QString& text) {
        g->editItem(g->currentItem());
        QLineEdit* editor = g->cellEditor();
        QVERIFY(editor);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits once the event loop runs.
        QTRY_VERIFY(!g->cellEditor());
      };
      g->setCurrentCell(1, 1);
      type(QStringLiteral("10"));
      QCOMPARE(g->cell(1, 1), QStringLiteral("10"));
      QCOMPARE(g->currentRow(), 2);
      type(QStringLiteral("20"));
      QCOMPARE(g->cell(2, 1), QStringLiteral("20"));
      QCOMPARE(g->currentRow(), 3);
      g->setCurrentCell(9, 1);
      QTest::keyClick(g, Qt::Key_Return);
      QCOMPARE(g->currentRow(), 1);
      QCOMPARE(g->currentColumn(), 1);

      Find<QPushButton>(dlg, "ButtonCompute")->click();
      StringGrid* r = dlg->resultGrid();
      QCOMPARE(pages->currentIndex(), 1);
      QCOMPARE(dlg->statusText(), QString());
      QCOMPARE(r->rowCount(), 4);
      QCOMPARE(r->cell(0, 1), U("2乗和SS"));
      QCOMPARE(r->cell(1, 0), QStringLiteral("X1"));
      QVERIFY(std::abs(r->cell(1, 1).toDouble() / 9.176435897400012 - 1) < 1e-6);
      QCOMPARE(r->cell(1, 2), QStringLiteral("2"));
      QVERIFY(std::abs(r->cell(1, 4).toDouble() / 36.42106918887394 - 1) < 1e-4);
      QCOMPARE(r->cell(1, 5), QStringLiteral("P<0.001"));
      QCOMPARE(r->cell(2, 0), U(tx::kAnovaErrorRow));
      QCOMPARE(r->cell(2, 2), QStringLiteral("22"));
      QCOMPARE(r->cell(3, 2), QStringLiteral("24"));
      QVERIFY(std::abs(r->cell(3, 1).toDouble() / 11.947930450400008 - 1) < 1e-4);
      pages->setCurrentIndex(0);
      QCOMPARE(dlg->statusText(), U(tx::kAnovaLevelHint));

      // Saved under the level-file extension, read back from another file.
      Find<QToolButton>(dlg, "ToolButtonSave")->click();
      Find<QToolButton>(dlg, "ToolButtonLoad")->click();
      QCOMPARE(g->rowCount(), 3);
      QCOMPARE(g->cell(1, 1), QStringLiteral("5"));
      QCOMPARE(g->cell(2, 1), QStringLiteral("15"));
      Find<QPushButton>(dlg, "ButtonCompute")->click();
      QVERIFY(std::abs(r->cell(1, 1).toDouble() / 9.766860718400018 - 1) < 1e-6);
      QVERIFY(std::abs(r->cell(1, 4).toDouble() / 49.25815361432043 - 1) < 1e-4);
      Find<QPushButton>(dlg, "ButtonClose")->click();
    })};
    Find<QAction>(&w, "MenuAnova")->trigger();
    QVERIFY(driver.done());
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    QFile saved(dir.filePath("levels.lsv"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("X1\n10\n20\n\n\n\n\n\n\n\n"));
  }

  // "データの作成": the size dialog (its help usable while it is up), the read-settings dialog on
  // the empty table (its help too), the question about saving, the analysis on the typed table.
  void newDataTable() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ModalDriver driver{
        On<TFrmMakeData>([&](TFrmMakeData* size) {
          QCOMPARE(size->windowTitle(), U(data_text::kMakeDataCaption));
          QCOMPARE(Find<QSpinBox>(size, "EditColCount")->value(), 2);
          QCOMPARE(Find<QSpinBox>(size, "EditRowCount")->value(), 10);
          Find<QPushButton>(size, "ButtonHelp")->click();
          CheckHelpUsableBeside(w, size, "CreateDataFile");
          Find<QSpinBox>(size, "EditRowCount")->setValue(5);
          Find<QPushButton>(size, "ButtonOk")->click();
        }),
        On<TFrmReadData>([&](TFrmReadData* dlg) {
          TReadData& rd = w.analysis().rd;
          QCOMPARE(rd.Table.ColCount(), 3);
          QCOMPARE(rd.Table.RowCount(), 6);
          QCOMPARE(rd.isDataSource, dsTable);
          Find<QToolButton>(dlg, "ButtonHelp")->click();
          CheckHelpUsableBeside(w, dlg, "ReadData");
          const char* cells[5][2] = {{"t", "v"}, {"1", "2"}, {"2", "4.5"}, {"3", "5.5"}, {"4", "8"}};
          // Typed into the grid: each cell through the editor's commit.
          QAbstractItemModel* model = dlg->dataGrid()->model();
          for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 2; ++c) model->setData(model->index(r, c), QString::fromLatin1(cells[r][c]));
          QCOMPARE(rd.Table.Cell(2, 5), std::string("8"));
          sp.answers = {false};
          ConfirmReadSettings(2, 1)(dlg);
        })};
    Find<QAction>(&w, "ToolButtonMakeData")->trigger();
    QVERIFY(driver.done());
    QVERIFY2(sp.texts() == std::vector<std::string>{data_text::kSaveNewTable}, Said(sp).constData());
    const TAnalysisState& s = w.analysis().s;
    QCOMPARE(s.NS, 4);
    QCOMPARE(s.y[1], 4.5);
    QCOMPARE(s.X(3, 1), 4.0);
    QVERIFY(Find<QAction>(&w, "ToolButtonRun")->isEnabled());
    QVERIFY(HelpWindow::hasTopic(QStringLiteral("CreateDataFile")));
  }
};

int RunAnalysisCommandsTest(int argc, char** argv) {
  AnalysisCommandsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "AnalysisCommandsTest.moc"
