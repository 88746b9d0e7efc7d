// The prediction dialog with its intervals, the bands around the regression line, and the one
// refresh of the main window: after any reload of observations (a masked point, the
// read-settings dialog confirmed again, another data file, a settings file) or "閉じる", no
// table, chart, readout or command shows the fit of the observations that were loaded before.
//
// Interval values: R's predict(lm(y ~ x1 + x2, weights = w), interval = "confidence" /
// "prediction") and the delta method with scipy on growth.csv, computed once (as in the core
// tests) and stored here.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <qcustomplot.h>

#include "app/Analysis.h"
#include "charts/Charts.h"
#include "dialogs/PredictionDialog.h"
#include "grids/StringGrid.h"
#include "gui/GuiTestSupport.h"
#include "regression/Fit.h"
#include "regression/Statistics.h"
#include "support/Progress.h"
#include "support/Prompter.h"
#include "window/MainWindow.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {

const QString kGrowthSettings = QStringLiteral(CURVALON_TEST_DATA "/../../examples/logistic/growth.crft");

// Every number cell of the goodness-of-fit, analysis-of-variance (rows 回帰, 残差) and
// coefficient tables; empty when no fit is shown.
QStringList FitCells(MainWindow& w) {
  QStringList cells;
  auto* fit = Find<StringGrid>(&w, "StringGridResults");
  for (int r = 0; r < fit->rowCount(); ++r) cells << fit->cell(r, 1);
  auto* anova = Find<StringGrid>(&w, "StringGridANOVA");
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c < anova->columnCount(); ++c) cells << anova->cell(r, c);
  auto* coef = Find<StringGrid>(&w, "StringGridCoefficients");
  for (int r = 1; r < coef->rowCount(); ++r)
    for (int c = 1; c < coef->columnCount(); ++c) cells << coef->cell(r, c);
  cells.removeAll(QString());
  return cells;
}

// "表のコピー" of the coefficient table, as the clipboard then holds it.
QString CopiedCoefficients(MainWindow& w) {
  QGuiApplication::clipboard()->clear();
  auto* coef = Find<StringGrid>(&w, "StringGridCoefficients");
  for (QAction* a : coef->actions())
    if (a->objectName() == QStringLiteral("PopupCopyTable")) a->trigger();
  return QGuiApplication::clipboard()->text();
}

void ChooseModel(MainWindow& w, int index) {
  auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// growth.csv with the logistic model from 2, 4, 0.5, fitted.
void FitGrowth(MainWindow& w) {
  OpenGrowth(w);
  ChooseModel(w, 2);
  auto* grid = Find<StringGrid>(&w, "StringGridCoefInit");
  const QStringList init{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("0.5")};
  for (int k = 0; k < 3; ++k) grid->item(k + 1, 2)->setText(init[k]);
  Find<QAction>(&w, "ToolButtonRun")->trigger();
  QVERIFY(w.analysis().s.isRegressOK);
  QVERIFY(!FitCells(w).isEmpty());
  QVERIFY(Find<QAction>(&w, "MenuPredict")->isEnabled());
}

// The readout of the scatter chart on point k, as the pointer puts it there.
void PointAt(MainWindow& w, int k) {
  ChartView* view = w.charts()->scatterView;
  const QPointF p = view->pixelOf(*w.charts()->data, k);
  QMouseEvent move(QEvent::MouseMove, p, view->plot()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->plot(), &move);
}

// No trace of the earlier fit: tables, copies, prediction, bands, readouts, residual titles.
void ExpectNoStaleFit(MainWindow& w, const char* after) {
  QVERIFY2(FitCells(w).isEmpty(), qPrintable(QString::fromUtf8(after) + ": " + FitCells(w).join(QLatin1Char('|'))));
  // The copy holds the table's frame (headers, row names) and no number.
  const QString copied = CopiedCoefficients(w);
  QVERIFY2(!copied.contains(QRegularExpression(QStringLiteral("\\t[-0-9.]"))), qPrintable(copied));
  QVERIFY2(!Find<QAction>(&w, "MenuPredict")->isEnabled(), after);
  QCOMPARE(w.charts()->scatterView->PrePos.x(), 0.0);
  QVERIFY2(w.panelText(0).isEmpty(), qPrintable(w.panelText(0)));
  QVERIFY(!w.analysis().s.isRegressOK);
}

}  // namespace

class PredictionRefreshTest : public QObject {
  Q_OBJECT

 private slots:
  // The dialog on its own, on a weighted fit of two explanatory variables: the grid, Enter
  // down the rows and on to "計算", the value with its standard error and intervals at the
  // level given, the error box of a cell that is no number, and typed values kept.
  void dialogWithTwoVariables() {
    TFitState s;
    const std::vector<double> x1 = {1, 2, 3, 4, 5, 6, 7, 8}, x2 = {3, 1, 4, 1, 5, 9, 2, 6};
    std::vector<double> x;
    for (std::size_t i = 0; i < x1.size(); ++i) x.insert(x.end(), {x1[i], x2[i]});
    SetObservations(s, {2.1, 3.9, 4.2, 6.8, 6.1, 7.9, 9.4, 9.6}, x, 2, {1, 2, 1, 3, 1, 2, 1, 1});
    SetUpResultTables(s.tables, 5);
    s.idEq = 0;
    s.NC = 3;
    s.C.assign(3, 0.0);
    s.ConstChecked.assign(3, false);
    s.SetFreeCoefficients();
    SetCoefficientRowCount(s.tables, 3);
    ClearResultTables(s);
    NullProgress prog;
    QVERIFY(LinearFit(s, prog).status == TFitStatus::fsConverged);
    FillLinearCoefficientStats(s);

    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TFrmPredict dlg;
    dlg.prepare(s, 5);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto* grid = Find<StringGrid>(&dlg, "StringGridPredict");
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->cell(0, 1), U("値"));
    QCOMPARE(grid->cell(1, 0), QStringLiteral("X1"));
    QCOMPARE(grid->cell(2, 0), QStringLiteral("X2"));
    QCOMPARE(grid->cell(1, 1), QStringLiteral("0"));
    QCOMPARE(grid->cell(2, 1), QStringLiteral("0"));
    QCOMPARE(Find<QLabel>(&dlg, "LabelConfidence")->text(), U("平均値の95%信頼区間"));
    QCOMPARE(Find<QLabel>(&dlg, "LabelPrediction")->text(), U("新たな観測値の95%予測区間"));

    // Typing into X1 and Enter: the text is taken and X2 becomes current; there Enter moves
    // on to "計算", and Enter on it calculates.
    auto type = [grid](const QString& text) {
      grid->editItem(grid->currentItem());
      QLineEdit* editor = grid->cellEditor();
      QVERIFY(editor);
      editor->selectAll();
      QTest::keyClicks(editor, text);
      QTest::keyClick(editor, Qt::Key_Return);
      // The item view commits and closes the editor from the event loop.
      QApplication::processEvents();
    };
    grid->setFocus();
    QCOMPARE(grid->currentRow(), 1);
    type(QStringLiteral("2.5"));
    QCOMPARE(grid->cell(1, 1), QStringLiteral("2.5"));
    QCOMPARE(grid->currentRow(), 2);
    type(QStringLiteral("1"));
    QCOMPARE(grid->cell(2, 1), QStringLiteral("1"));
    auto* calc = Find<QPushButton>(&dlg, "ButtonCalc");
    QVERIFY(calc->hasFocus());
    QTest::keyClick(calc, Qt::Key_Return);
    // R: fit, se.fit, confidence and prediction limits. The fields hold 7 digits: each within
    // half a unit of its last one (the program's t point is found to about 1e-8, which can
    // tip a digit on a rounding edge).
    const std::pair<const char*, double> fields[] = {
        {"EditResult", 4.5441430925569888},    {"EditSE", 0.29616314325365767},
        {"EditLower", 3.7828314961241807},     {"EditUpper", 5.3054546889897969},
        {"EditPredLower", 2.5368226194521291}, {"EditPredUpper", 6.5514635656618481}};
    for (const auto& [name, want] : fields) {
      const QString text = Find<QLineEdit>(&dlg, name)->text();
      QVERIFY2(text.size() <= 9 && std::abs(text.toDouble() - want) <= 6e-7 * want, qPrintable(name + (": " + text)));
    }
    QVERIFY(sp.shown.empty());

    // A cell that is no number: the box, the fields as they were.
    grid->item(2, 1)->setText(QStringLiteral("1,5"));
    calc->click();
    QCOMPARE(sp.texts(), std::vector<std::string>{"説明変数の入力エラー"});
    QCOMPARE(Find<QLineEdit>(&dlg, "EditResult")->text(), QStringLiteral("4.544143"));

    // Shown again: typed values stay, the result fields are emptied.
    dlg.hide();
    dlg.prepare(s, 10);
    QCOMPARE(grid->cell(1, 1), QStringLiteral("2.5"));
    QCOMPARE(grid->cell(2, 1), QStringLiteral("1,5"));
    QVERIFY(Find<QLineEdit>(&dlg, "EditResult")->text().isEmpty());
    QVERIFY(Find<QLineEdit>(&dlg, "EditSE")->text().isEmpty());
    QCOMPARE(Find<QLabel>(&dlg, "LabelPrediction")->text(), U("新たな観測値の90%予測区間"));
  }

  // From the window: offered after the fit, at the level of the result page, closed by its
  // button; a graph refresh withdraws it and a new fit offers it again.
  void predictionFromTheWindow() {
    MainWindow w;
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    QVERIFY(!Find<QAction>(&w, "MenuPredict")->isEnabled());
    FitGrowth(w);
    QStringList seen;
    ModalDriver driver{[&seen](QWidget* m) {
      auto* dlg = qobject_cast<TFrmPredict*>(m);
      if (!dlg) return false;
      auto* grid = Find<StringGrid>(dlg, "StringGridPredict");
      grid->item(1, 1)->setText(QStringLiteral("6.5"));
      Find<QPushButton>(dlg, "ButtonCalc")->click();
      for (const char* f : {"EditResult", "EditSE", "EditLower", "EditUpper", "EditPredLower", "EditPredUpper"})
        seen << Find<QLineEdit>(dlg, f)->text();
      Find<QPushButton>(dlg, "ButtonClose")->click();
      return true;
    }};
    Find<QAction>(&w, "MenuPredict")->trigger();
    QVERIFY(driver.done());
    // scipy (delta method): 0.8817987, 0.02395691, 0.8321151 … 0.9314823, 0.7690609 … 0.9945365;
    // the window's fit ends within its tolerances of scipy's, so the last digit may differ.
    const std::vector<double> ref = {0.8817987, 0.02395691, 0.8321151, 0.9314823, 0.7690609, 0.9945365};
    QCOMPARE(seen.size(), 6);
    for (int i = 0; i < 6; ++i)
      QVERIFY2(std::abs(seen[i].toDouble() - ref[static_cast<std::size_t>(i)]) <= 2e-6 * ref[static_cast<std::size_t>(i)],
               qPrintable(seen.join(QLatin1Char(' '))));
    Find<QAction>(&w, "MenuChartRefresh")->trigger();
    QVERIFY(!Find<QAction>(&w, "MenuPredict")->isEnabled());
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    QVERIFY(Find<QAction>(&w, "MenuPredict")->isEnabled());
  }

  // Each way of loading the observations again leaves nothing of the fit on screen.
  void reloadShowsNoStaleFit_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("masking a point") << QStringLiteral("mask");
    QTest::newRow("confirming the read settings") << QStringLiteral("input");
    QTest::newRow("opening another data file") << QStringLiteral("open");
    QTest::newRow("opening a settings file") << QStringLiteral("settings");
  }
  void reloadShowsNoStaleFit() {
    QFETCH(QString, how);
    MainWindow w;
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    FitGrowth(w);
    Find<QAction>(&w, "MenuShowBands")->setChecked(true);
    QVERIFY(!w.charts()->residualView->plot()->xAxis->label().isEmpty());
    // The pointer on point 3 of the scatter chart: readout and cross.
    PointAt(w, 3);
    QVERIFY2(w.charts()->scatterView->PrePos.x() != 0, "the readout did not take the point");
    QVERIFY(!w.panelText(0).isEmpty());
    if (how == QLatin1String("mask")) {
      Find<QAction>(&w, "ToolButtonMasking")->trigger();
      emit w.charts()->scatterView->symbolClicked(w.charts()->data, 3);
      QCOMPARE(w.analysis().s.NS, 24);
      QCOMPARE(w.charts()->data->count(), 24);
      Find<QAction>(&w, "ToolButtonMasking")->trigger();
    } else if (how == QLatin1String("input")) {
      ModalDriver driver{ConfirmReadSettings(2, 1)};
      Find<QAction>(&w, "ToolButtonReadSettings")->trigger();
      QVERIFY(driver.done());
    } else if (how == QLatin1String("open")) {
      OpenGrowth(w);
      // The residual and Q-Q charts name the items of a fit that is gone.
      for (QCustomPlot* p : {w.charts()->residualView->plot(), w.charts()->qqView->plot()}) {
        QVERIFY(p->xAxis->label().isEmpty());
        QVERIFY(p->yAxis->label().isEmpty());
      }
    } else {
      ModalDriver driver{ConfirmReadSettings(2, 1)};
      QVERIFY(w.openSettingsFile(kGrowthSettings));
      QVERIFY(driver.done());
    }
    ExpectNoStaleFit(w, qPrintable(how));
    if (how != QLatin1String("mask")) {
      QVERIFY(!w.charts()->regression->visible());
      QVERIFY(!Find<QAction>(&w, "MenuSaveRegressionCurve")->isEnabled());
    }
    // "計算結果のコピー" agrees with the tables.
    sp.clear();
    Find<QPushButton>(&w, "ButtonCopyEstimates")->click();
    QCOMPARE(sp.texts(), std::vector<std::string>{"計算結果がありません。"});
  }

  // "閉じる": the empty charts as at start-up, ranges and titles included.
  void closeLeavesEmptyCharts() {
    MainWindow fresh;
    MainWindow w;
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    FitGrowth(w);
    QVERIFY(w.charts()->scatterView->plot()->xAxis->range().upper > 10);
    Find<QAction>(&w, "MenuClose")->trigger();
    for (auto [a, b] : {std::pair{w.charts()->scatterView->plot(), fresh.charts()->scatterView->plot()},
                        std::pair{w.charts()->residualView->plot(), fresh.charts()->residualView->plot()},
                        std::pair{w.charts()->qqView->plot(), fresh.charts()->qqView->plot()}}) {
      QCOMPARE(a->xAxis->range().lower, b->xAxis->range().lower);
      QCOMPARE(a->xAxis->range().upper, b->xAxis->range().upper);
      QCOMPARE(a->yAxis->range().lower, b->yAxis->range().lower);
      QCOMPARE(a->yAxis->range().upper, b->yAxis->range().upper);
      QVERIFY(a->xAxis->label().isEmpty());
    }
    QVERIFY(FitCells(w).isEmpty());
    QVERIFY(!Find<QAction>(&w, "MenuPredict")->isEnabled());
  }

  // The bands: off by default; on, both around the curve over its abscissas, the confidence
  // band inside the prediction band; the curve export gains their columns; off again, the
  // export is the two columns it was.
  void bandsInTheChartAndTheCurveExport() {
    QTemporaryDir dir;
    MainWindow w;
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    auto* toggle = Find<QAction>(&w, "MenuShowBands");
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->isChecked());
    FitGrowth(w);
    QCustomPlot* plot = w.charts()->scatterView->plot();
    auto bandGraphs = [plot] {
      std::vector<QCPGraph*> g;
      for (int i = 0; i < plot->graphCount(); ++i)
        if (plot->graph(i)->name().contains(QStringLiteral("band"))) g.push_back(plot->graph(i));
      return g;
    };
    QCOMPARE(bandGraphs().size(), std::size_t{4});
    for (QCPGraph* g : bandGraphs()) QVERIFY(!g->visible());
    toggle->setChecked(true);
    const int n = w.charts()->regression->data()->size();
    QVERIFY(n > 100);
    std::map<QString, QCPGraph*> byName;
    for (QCPGraph* g : bandGraphs()) {
      QVERIFY(g->visible());
      QCOMPARE(g->data()->size(), n);
      byName[g->name()] = g;
    }
    for (int i = 0; i < n; i += 25) {
      const double y = (w.charts()->regression->data()->constBegin() + i)->value;
      auto at = [&](const char* name) { return (byName[QString::fromLatin1(name)]->data()->constBegin() + i)->value; };
      QVERIFY(at("Prediction band") < at("Confidence band"));
      QVERIFY(at("Confidence band") < y);
      QVERIFY(y < at("Confidence band (upper)"));
      QVERIFY(at("Confidence band (upper)") < at("Prediction band (upper)"));
    }
    // The values: scipy's delta method at 95 % (t on 22 df) on growth.csv, at abscissas of the
    // curve: the fitted value, the confidence limits and the prediction limits. The window's
    // fit ends within its tolerances of scipy's: 2e-6 of each value (a band formed with z, or
    // at another level, is some 3 % off in its half-width).
    const int abscissaIndex[] = {0, 120, 240, 360, 480};  // the curve: 0 to 25 in steps of 0.05
    struct BandRef {
      double x, y, lower, upper, predLower, predUpper;
    };
    const BandRef refs[] = {
        {0, 0.02775152047118187, 0.016047059039403882, 0.03945598190295986, -0.07412266670571799, 0.12962570764808173},
        {6, 0.7393895062363576, 0.689147283007177, 0.7896317294655382, 0.6264043895591737, 0.8523746229135415},
        {12, 1.7762209157545956, 1.7495021408627596, 1.8029396906464317, 1.6715535926433844, 1.8808882388658068},
        {18, 1.8347888325509167, 1.8060920985907893, 1.8634855665110441, 1.729599203140388, 1.9399784619614455},
        {24, 1.8361670375156471, 1.807037236018122, 1.8652968390131723, 1.7308584389548873, 1.941475636076407}};
    QCOMPARE(std::size(abscissaIndex), std::size(refs));
    auto near = [](double got, double want) { return std::abs(got - want) <= 2e-6 * std::abs(want); };
    for (std::size_t k = 0; k < std::size(refs); ++k) {
      const int i = abscissaIndex[k];
      const BandRef& r = refs[k];
      const auto point = [&](QCPGraph* g) { return *(g->data()->constBegin() + i); };
      QCOMPARE(point(w.charts()->regression).key, r.x);
      const std::pair<const char*, double> bands[] = {{"Confidence band", r.lower},
                                                      {"Confidence band (upper)", r.upper},
                                                      {"Prediction band", r.predLower},
                                                      {"Prediction band (upper)", r.predUpper}};
      QVERIFY(near(point(w.charts()->regression).value, r.y));
      for (const auto& [name, want] : bands) {
        const QCPGraphData p = point(byName[QString::fromLatin1(name)]);
        QCOMPARE(p.key, r.x);
        QVERIFY2(near(p.value, want), qPrintable(QStringLiteral("%1 at x = %2: %3, scipy %4")
                                                     .arg(QLatin1String(name)).arg(r.x).arg(p.value, 0, 'g', 10)
                                                     .arg(want, 0, 'g', 10)));
      }
    }

    w.chooseExportFile = [&dir](const QStringList&, const QString&) { return dir.filePath(QStringLiteral("curve")); };
    auto exported = [&dir] {
      QFile f(dir.filePath(QStringLiteral("curve.CSV")));
      if (!f.open(QIODevice::ReadOnly)) return QStringList();
      return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    Find<QAction>(&w, "MenuSaveRegressionCurve")->trigger();
    QStringList lines = exported();
    QCOMPARE(lines.size(), n + 1);
    QCOMPARE(lines[0].split(QLatin1Char(',')).mid(2),
             (QStringList{U("平均値の95%信頼区間 下限"), U("平均値の95%信頼区間 上限"), U("新たな観測値の95%予測区間 下限"),
                          U("新たな観測値の95%予測区間 上限")}));
    QCOMPARE(lines[1].split(QLatin1Char(',')).size(), 6);
    // The same values in the exported columns (x, y, the two confidence, the two prediction
    // limits), to the 5 significant digits the file keeps.
    for (std::size_t k = 0; k < std::size(refs); ++k) {
      const QStringList cells = lines[abscissaIndex[k] + 1].split(QLatin1Char(','));
      const BandRef& r = refs[k];
      const double want[] = {r.x, r.y, r.lower, r.upper, r.predLower, r.predUpper};
      for (int c = 0; c < 6; ++c)
        QVERIFY2(std::abs(cells[c].toDouble() - want[c]) <= 6e-5 * std::abs(want[c]) + 1e-12,
                 qPrintable(QStringLiteral("row %1 column %2: %3, scipy %4").arg(abscissaIndex[k] + 1).arg(c).arg(cells[c])
                                .arg(want[c], 0, 'g', 10)));
    }

    toggle->setChecked(false);
    for (QCPGraph* g : bandGraphs()) QVERIFY(!g->visible());
    Find<QAction>(&w, "MenuSaveRegressionCurve")->trigger();
    lines = exported();
    QCOMPARE(lines[1].split(QLatin1Char(',')).size(), 2);
  }
};

int RunPredictionRefreshTest(int argc, char** argv) {
  PredictionRefreshTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "PredictionRefreshTest.moc"
