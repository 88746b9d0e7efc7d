// The main journey through the real widgets: open a comma-separated file through the file
// dialog and the read-settings dialog, choose the logistic model, enter initial values, run,
// read the tables and the charts, identify and mask a point by clicking it, fit again, remove
// the masks; the equation dialog registers an equation; a large fit is stopped from the tool
// bar while the window keeps repainting.
//
// Reference estimates come from a separate Gauss-Newton fit with the analytic Jacobian (a short
// script, run once, numbers below), not from this program.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QToolButton>
#include <cmath>
#include <deque>
#include <memory>
#include <functional>
#include <numeric>
#include <random>

#include <qcustomplot.h>

#include "app/Analysis.h"
#include "charts/Charts.h"
#include "dialogs/EquationDialog.h"
#include "dialogs/ReadDataDialog.h"
#include "grids/StringGrid.h"
#include "gui/GuiTestSupport.h"
#include "qt/HelpWindow.h"
#include "qt/PlatformTexts.h"
#include "support/ProgramFolder.h"
#include "support/Version.h"
#include "support/Prompter.h"
#include "window/MainWindow.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {

// growth.csv fitted with C0/(1+exp(C1-C2*x)) from 2, 4, 0.5: estimates, standard errors,
// residual sum of squares, RSD and R2 (the squared correlation of observed and fitted values);
// then the same without the observation at x = 22.
struct TReference {
  int n;
  double C[3], SE[3], SSE, RSD, R2;
};
constexpr TReference kAll{25, {1.836199165, 4.176933477, 0.6304328995}, {0.0140533587, 0.2043814552, 0.03092161207},
                          0.05238606568, 0.04879738521, 0.9956161075};
constexpr TReference kWithout22{24, {1.827912125, 4.20678074, 0.6369937018}, {0.01357233957, 0.193304792, 0.02941830272},
                                0.04309902818, 0.04530270053, 0.9962719722};

// Observations of growth.csv read here, independently of the program's reader.
void ReadGrowth(std::vector<double>& x, std::vector<double>& y) {
  QFile f(kGrowth);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  for (int i = 1; i < lines.size(); ++i) {
    const QStringList fields = lines[i].trimmed().split(QLatin1Char(','));
    if (fields.size() < 2) continue;
    x.push_back(fields[0].toDouble());
    y.push_back(fields[1].toDouble());
  }
}

bool Near(double a, double b, double rel) { return std::abs(a - b) <= rel * std::max(std::abs(b), 1e-300); }

double Cell(const StringGrid* g, int r, int c) {
  bool ok = false;
  const double v = g->cell(r, c).toDouble(&ok);
  return ok ? v : std::nan("");
}

// Standard normal quantile by bisection on the complementary error function.
double NormalQuantile(double F) {
  double lo = -10, hi = 10;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < F ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace

class MainJourneyTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;

  void chooseModel(MainWindow& w, int index) {
    auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  void setInitialValues(MainWindow& w, const QStringList& values) {
    auto* grid = Find<StringGrid>(&w, "StringGridCoefInit");
    QCOMPARE(grid->rowCount(), values.size() + 1);
    for (int k = 0; k < values.size(); ++k) grid->item(k + 1, 2)->setText(values[k]);
  }

  // The tables after a logistic fit against a reference.
  void checkTables(MainWindow& w, const TReference& ref) {
    auto* coef = Find<StringGrid>(&w, "StringGridCoefficients");
    QCOMPARE(coef->rowCount(), 4);
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(coef->cell(k + 1, 0), QStringLiteral("C%1").arg(k));
      QVERIFY2(Near(Cell(coef, k + 1, 1), ref.C[k], 2e-6), qPrintable(coef->cell(k + 1, 1)));
      // Standard errors of a Marquardt fit come from its last Jacobian; within 0.1 %.
      QVERIFY2(Near(Cell(coef, k + 1, 2), ref.SE[k], 1e-3), qPrintable(coef->cell(k + 1, 2)));
    }
    auto* fit = Find<StringGrid>(&w, "StringGridResults");
    QCOMPARE(fit->cell(0, 0), U("寄与率 R2"));
    QVERIFY2(Near(Cell(fit, 0, 1), ref.R2, 1e-6), qPrintable(fit->cell(0, 1)));
    QCOMPARE(fit->cell(4, 1), QString::number(ref.n));
    QVERIFY2(Near(Cell(fit, 5, 1), ref.SSE, 1e-5), qPrintable(fit->cell(5, 1)));
    QVERIFY2(Near(Cell(fit, 6, 1), ref.RSD, 1e-5), qPrintable(fit->cell(6, 1)));
    auto* anova = Find<StringGrid>(&w, "StringGridANOVA");
    QCOMPARE(anova->cell(2, 0), U("残差"));
    QCOMPARE(anova->cell(2, 1), QString::number(ref.n - 3));
    QVERIFY(w.panelText(2).startsWith(U("反復回数：")));
    QVERIFY2(w.panelText(2).endsWith(U("(収束)")), qPrintable(w.panelText(2)));
  }

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    // Equation.txt and the program ini go to a scratch folder.
    SetProgramFolderOverride(folder_.path().toStdString());
  }
  void cleanupTestCase() { SetProgramFolderOverride(""); }

  void logisticJourney() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    OpenGrowth(w);
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon - growth.csv"));
    for (const char* menu : {"MenuData", "MenuGraph", "MenuAnalysis"})
      QVERIFY2(Find<QMenu>(&w, menu)->menuAction()->isEnabled(), menu);
    for (const char* tool : {"ToolButtonReadSettings", "ToolButtonMasking", "ToolButtonRun"})
      QVERIFY2(Find<QAction>(&w, tool)->isEnabled(), tool);
    QVERIFY(!Find<QAction>(&w, "ToolButtonStop")->isEnabled());
    QCOMPARE(Find<QLineEdit>(&w, "EditSampleCount")->text(), QStringLiteral("25"));

    // The data series holds (time, turbidity) of every row, in file order.
    std::vector<double> x, y;
    ReadGrowth(x, y);
    QCOMPARE(x.size(), std::size_t{25});
    ChartSet* charts = w.charts();
    QCOMPARE(charts->data->xs(), x);
    QCOMPARE(charts->data->ys(), y);
    QCustomPlot* scatter = Find<QCustomPlot>(&w, "ChartScatter");
    QCOMPARE(scatter->xAxis->label(), U("時間(h)"));
    QCOMPARE(scatter->yAxis->label(), U("濁度(OD600)"));
    // Round-number axes that contain every point.
    QVERIFY(scatter->xAxis->range().lower <= 0 && scatter->xAxis->range().upper >= 24);
    QCOMPARE(std::fmod(scatter->xAxis->range().upper, 5.0), 0.0);

    chooseModel(w, 2);
    QVERIFY(Find<QWidget>(&w, "TabSheetCondition1")->isVisible());
    setInitialValues(w, {"2", "4", "0.5"});
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    checkTables(w, kAll);
    if (QTest::currentTestFailed()) return;
    QVERIFY(Find<QAction>(&w, "ToolButtonRun")->isEnabled());
    QVERIFY(!Find<QAction>(&w, "ToolButtonStop")->isEnabled());
    QVERIFY(Find<QAction>(&w, "ToolButtonRefresh")->isEnabled());
    QVERIFY(Find<QPushButton>(&w, "ButtonCopyResults")->isEnabled());

    // The regression line: the fitted curve over the bottom axis range, 501 points.
    auto* coef = Find<StringGrid>(&w, "StringGridCoefficients");
    const double c0 = Cell(coef, 1, 1), c1 = Cell(coef, 2, 1), c2 = Cell(coef, 3, 1);
    QVERIFY(charts->regression->visible());
    QCOMPARE(charts->regression->name(), QStringLiteral("Regression"));
    QCOMPARE(charts->regression->dataCount(), 501);
    QCOMPARE(charts->regression->data()->begin()->key, scatter->xAxis->range().lower);
    for (auto it = charts->regression->data()->constBegin(); it != charts->regression->data()->constEnd(); ++it)
      QVERIFY(Near(it->value, c0 / (1 + std::exp(c1 - c2 * it->key)), 1e-6));

    // Residual chart against the fitted values, and the Q-Q chart with Hazen positions.
    QCOMPARE(Find<QComboBox>(&w, "ComboBoxResidualX")->itemText(0), U("Predicted 濁度(OD600)"));
    QCOMPARE(Find<QComboBox>(&w, "ComboBoxResidualX")->itemText(1), U("時間(h)"));
    QCustomPlot* residual = Find<QCustomPlot>(&w, "ChartResidual");
    QCOMPARE(residual->yAxis->label(), QStringLiteral("Residual"));
    QCOMPARE(charts->residuals->count(), 25);
    std::vector<double> e;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double f = kAll.C[0] / (1 + std::exp(kAll.C[1] - kAll.C[2] * x[i]));
      e.push_back(y[i] - f);
      QVERIFY(std::abs(charts->residuals->xs()[i] - f) < 1e-5);
      QVERIFY(std::abs(charts->residuals->ys()[i] - e.back()) < 1e-5);
    }
    std::vector<double> sorted = e;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> qqObserved = charts->qqPoints->ys(), qqTheory = charts->qqPoints->xs();
    QCOMPARE(qqObserved.size(), std::size_t{25});
    std::vector<std::size_t> order(25);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return qqObserved[a] < qqObserved[b]; });
    for (std::size_t k = 0; k < 25; ++k) {
      QVERIFY(std::abs(qqObserved[order[k]] - sorted[k]) < 1e-5);
      const double z = NormalQuantile((k + 0.5) / 25.0);
      QVERIFY2(std::abs(qqTheory[order[k]] - z * kAll.RSD) < 1e-5, qPrintable(QString::number(k)));
    }
    QCustomPlot* qq = Find<QCustomPlot>(&w, "ChartQQ");
    QCOMPARE(qq->xAxis->range(), qq->yAxis->range());
    QCOMPARE(qq->xAxis->label(), QStringLiteral("Estimated Residual"));

    // Standardised residuals: the same points divided by RSD.
    Find<QAbstractButton>(&w, "RadioResidualY1")->click();
    QCOMPARE(residual->yAxis->label(), QStringLiteral("Standardized Residual"));
    for (std::size_t i = 0; i < x.size(); ++i) QVERIFY(std::abs(charts->residuals->ys()[i] - e[i] / kAll.RSD) < 1e-4);
    QCOMPARE(qq->xAxis->label(), QStringLiteral("Normal Quantile"));

    // Masking: the prompt, the commands that are off, a click on the point at x = 22.
    Find<QAction>(&w, "ToolButtonMasking")->trigger();
    QCOMPARE(w.panelText(1), U("マスクをかけるプロット点をクリックして下さい。"));
    QVERIFY(!Find<QMenu>(&w, "MenuFile")->menuAction()->isEnabled());
    QVERIFY(!Find<QAction>(&w, "ToolButtonRun")->isEnabled());
    QVERIFY(!Find<QComboBox>(&w, "ComboBoxEq")->isEnabled());
    QVERIFY(Find<QAction>(&w, "ToolButtonMasking")->isChecked());
    QCOMPARE(Find<QAction>(&w, "ToolButtonMasking")->toolTip(), U("マスキング終了"));
    const QPointF at = charts->scatterView->pixelOf(*charts->data, 22);
    QTest::mouseClick(scatter, Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(charts->data->count(), 24);
    QVERIFY(std::find(charts->data->xs().begin(), charts->data->xs().end(), 22.0) == charts->data->xs().end());
    QCOMPARE(charts->residuals->count(), 24);
    QCOMPARE(charts->qqPoints->count(), 24);
    QCOMPARE(Find<QLineEdit>(&w, "EditSampleCount")->text(), QStringLiteral("24"));
    QVERIFY(Find<QAction>(&w, "MenuUnmask")->isVisible());
    // Esc on the scatter chart ends masking.
    QTest::keyClick(scatter, Qt::Key_Escape);
    QVERIFY(w.panelText(1).isEmpty());
    QVERIFY(Find<QAction>(&w, "ToolButtonRun")->isEnabled());
    QVERIFY(Find<QMenu>(&w, "MenuFile")->menuAction()->isEnabled());
    QVERIFY(!Find<QAction>(&w, "ToolButtonMasking")->isChecked());

    Find<QAction>(&w, "ToolButtonRun")->trigger();
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    checkTables(w, kWithout22);

    // "マスクの解除(&U)": every point back, the command hidden again.
    Find<QAction>(&w, "MenuUnmask")->trigger();
    QCOMPARE(charts->data->count(), 25);
    QVERIFY(!Find<QAction>(&w, "MenuUnmask")->isVisible());
    QVERIFY(w.panelText(1).isEmpty());
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
  }

  // Pointing at a symbol reads it out; clicking it asks whether to open the input screen.
  // What a new user tries first: the logistic model from the default initial values 1, 1, 1.
  // The window reports convergence only at the minimum, with the same tables as from a near
  // start.
  void logisticFromTheDefaultStart() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    OpenGrowth(w);
    chooseModel(w, 2);
    setInitialValues(w, {"1", "1", "1"});
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    checkTables(w, kAll);
  }

  void readoutAndClick() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    OpenGrowth(w);
    ChartSet* charts = w.charts();
    QCustomPlot* scatter = Find<QCustomPlot>(&w, "ChartScatter");
    const QPointF at = charts->scatterView->pixelOf(*charts->data, 4);
    QTest::mouseMove(scatter, at.toPoint() + QPoint(2, -2));
    QCOMPARE(w.panelText(0), QStringLiteral("x=4, y=0.3001"));
    QCOMPARE(charts->scatterView->PreDataID, 4);
    QTest::mouseMove(scatter, at.toPoint() + QPoint(40, 40));
    QVERIFY(w.panelText(0).isEmpty());

    sp.answers = {false};
    QTest::mouseClick(scatter, Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(sp.texts(), (std::vector<std::string>{"No.5(第6行)\nX=4, Y=0.3001\n入力画面を参照しますか。"}));
    QVERIFY(sp.shown.front().isQuestion);

    // Yes opens the read-settings dialog on that row; cancelling it leaves the data as it was.
    sp.clear();
    sp.answers = {true};
    sp.defaultAnswer = true;
    ModalDriver driver{[](QWidget* w2) {
      auto* dlg = qobject_cast<TFrmReadData*>(w2);
      if (!dlg) return false;
      Find<QToolButton>(dlg, "ButtonCancel")->click();
      return true;
    }};
    QTest::mouseClick(scatter, Qt::LeftButton, {}, at.toPoint());
    QVERIFY(driver.done());
    QCOMPARE(charts->data->count(), 25);
  }

  // The equation dialog: a formula typed on the trailing row, confirmed, named and accepted,
  // becomes entry 9 of the model list and a line of Equation.txt.
  void equationDialogRegisters() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool okWhileEdited = true, okAfterConfirm = false;
    QString normalised;
    int rowsAfterConfirm = 0;
    QString trailingText, shownOnTrailing;
    ModalDriver driver{[&](QWidget* widget) {
      auto* dlg = qobject_cast<TFrmEquSet*>(widget);
      if (!dlg) return false;
      StringGrid* reg = dlg->registryGrid();
      reg->setCurrentCell(reg->rowCount() - 1, 1);
      shownOnTrailing = dlg->editEqu()->text();
      dlg->editEqu()->selectAll();
      QTest::keyClicks(dlg->editEqu(), QStringLiteral("c0*(1-exp(-c1*x1))"));
      okWhileEdited = dlg->okButton()->isEnabled();
      dlg->confirmButton()->click();
      normalised = dlg->editEqu()->text();
      okAfterConfirm = dlg->okButton()->isEnabled();
      rowsAfterConfirm = reg->rowCount();
      trailingText = reg->cell(reg->rowCount() - 1, 1);
      dlg->derivativeGrid()->item(0, 1)->setText(QStringLiteral("1-exp(-c1*x1)"));
      dlg->derivativeGrid()->item(1, 1)->setText(QStringLiteral("c0*x1*exp(-c1*x1)"));
      QTest::keyClicks(dlg->editEqName(), QStringLiteral("rise"));
      dlg->okButton()->click();
      return true;
    }};
    QTest::mouseClick(Find<QPushButton>(&w, "ButtonEquSet"), Qt::LeftButton);
    QVERIFY(driver.done());
    QCOMPARE(shownOnTrailing, U("ここに式を入力してください"));
    QVERIFY(!okWhileEdited);
    QVERIFY(okAfterConfirm);
    QCOMPARE(normalised, QStringLiteral("C0*(1-EXP(-C1*X1))"));
    QCOMPARE(rowsAfterConfirm, 4);  // header, the default entry, the new one, "新規"
    QCOMPARE(trailingText, U("新規"));
    auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
    QCOMPARE(combo->currentIndex(), 9);
    QCOMPARE(combo->itemText(9), QStringLiteral("y = C0*(1-EXP(-C1*X1))     (rise)"));
    // Both derivatives given: the derivative choice is offered.
    QVERIFY(Find<QWidget>(&w, "RadioGroupDerivative")->isEnabled());
    QFile reg(folder_.filePath(QStringLiteral("Equation.txt")));
    QVERIFY(reg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(reg.readAll());
    QVERIFY2(text.contains(QStringLiteral("y = C0*(1-EXP(-C1*X1))\trise\t1-EXP(-C1*X1)\tC0*X1*EXP(-C1*X1)")),
             qPrintable(text));
    QVERIFY(sp.shown.empty());
  }

  // Refusals of the equation dialog: a formula the engine refuses, cancel after an edit.
  void equationDialogRefusals() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ModalDriver driver{[&](QWidget* widget) {
      auto* dlg = qobject_cast<TFrmEquSet*>(widget);
      if (!dlg) return false;
      dlg->editEqu()->selectAll();
      QTest::keyClicks(dlg->editEqu(), QStringLiteral("x1*2"));
      dlg->confirmButton()->click();
      sp.answers = {false, true};
      dlg->cancelButton()->click();  // No: stays open
      const bool stillOpen = dlg->isVisible();
      dlg->cancelButton()->click();  // Yes: discards and closes
      if (!stillOpen) qWarning("the dialog closed on No");
      return true;
    }};
    QTest::mouseClick(Find<QPushButton>(&w, "ButtonEquSet"), Qt::LeftButton);
    QVERIFY(driver.done());
    // The engine refuses a formula without C0 first, then the dialog says why nothing was taken.
    QVERIFY2(sp.texts() == (std::vector<std::string>{"最初のパラメータC0がありません。正しく設定して下さい。",
                                                     "式を入力して下さい。",
                                                     "式が変更されています。\n保存しなくてよろしいですか。",
                                                     "式が変更されています。\n保存しなくてよろしいですか。"}),
             Said(sp).constData());
    QCOMPARE(Find<QComboBox>(&w, "ComboBoxEq")->currentIndex(), 0);
  }

  // Help commands open the help window at their topic; the tool button at the contents.
  void helpTopics() {
    MainWindow w;
    struct Case {
      const char* item;
      const char* topic;
    };
    const Case cases[] = {{"基本的な使い方(&U)", "HowToUse"}, {"定義式の設定(&G)", "GeneralEquation"},
                          {"困ったとき(&T)", "TroubleShooting"}, {"本ソフトウェアについて(&A)", "AboutProgram"}};
    for (const Case& c : cases) {
      QAction* item = nullptr;
      for (QAction* a : Find<QMenu>(&w, "MenuHelp")->actions())
        if (a->text() == U(c.item)) item = a;
      QVERIFY2(item && item->isEnabled(), c.item);
      item->trigger();
      QCOMPARE(w.helpWindow()->browser()->source(), HelpWindow::topicUrl(QString::fromLatin1(c.topic)));
      QVERIFY(!w.helpWindow()->browser()->toPlainText().isEmpty());
    }
    // The about page names the version the build was made as.
    const QString about = w.helpWindow()->browser()->toPlainText();
    QVERIFY2(about.contains(U("Curvalon バージョン ") + QString::fromLatin1(kVersion)),
             qPrintable(about));
    QVERIFY(!about.contains(QStringLiteral("@VERSION@")));
    Find<QPushButton>(&w, "ButtonExplanation")->click();
    QCOMPARE(w.helpWindow()->browser()->source(), HelpWindow::topicUrl(QStringLiteral("ExplanationOfVariables")));
    QVERIFY(w.helpWindow()->browser()->toPlainText().contains(U("寄与率")));
    Find<QAction>(&w, "ToolButtonHelp")->trigger();
    QCOMPARE(w.helpWindow()->browser()->source(), HelpWindow::topicUrl(QStringLiteral("index")));
    for (const auto& item : {"AboutProgram", "HowToUse", "ReadData", "GeneralEquation", "HandingGraph", "Equation",
                             "TroubleShooting", "history", "ExplanationOfVariables"})
      QVERIFY2(HelpWindow::hasTopic(QString::fromLatin1(item)), item);
  }

  // With CURVALON_SCREENSHOT_DIR set (under an X server), the window after a fit and the
  // equation dialog are captured from the screen with ImageMagick's import.
  void screenshots() {
    const QString dir = qEnvironmentVariable("CURVALON_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("CURVALON_SCREENSHOT_DIR not set");
    auto shoot = [&](const QString& name) {
      QElapsedTimer settle;
      settle.start();
      while (settle.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QVERIFY(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                            dir + QLatin1Char('/') + name}) == 0);
    };
    // As the program shows them: the platform's dialogs in Japanese too.
    std::unique_ptr<QTranslator> platformTexts(InstallPlatformTexts());
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.setGeometry(0, 0, 1280, 770);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    OpenGrowth(w);
    chooseModel(w, 2);
    setInitialValues(w, {"2", "4", "0.5"});
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    auto* pages = Find<QTabWidget>(&w, "PageControlChart");
    pages->setCurrentIndex(0);
    shoot(QStringLiteral("screenshot-fit.png"));
    pages->setCurrentIndex(1);
    Find<QAbstractButton>(&w, "RadioResidualY2")->click();
    shoot(QStringLiteral("screenshot-residuals.png"));
    pages->setCurrentIndex(2);
    shoot(QStringLiteral("screenshot-qq.png"));
    pages->setCurrentIndex(0);
    Find<QTabWidget>(&w, "PageControlMain")->setCurrentWidget(Find<QWidget>(&w, "TabSheetBasicStats"));
    shoot(QStringLiteral("screenshot-basic-stats.png"));
    {
      ModalDriver usedData{[&](QWidget* widget) {
        if (widget->objectName() != QStringLiteral("FrmSaveData")) return false;
        widget->move(420, 260);
        shoot(QStringLiteral("screenshot-used-data.png"));
        Find<QPushButton>(widget, "ButtonCancel")->click();
        return true;
      }};
      Find<QAction>(&w, "MenuSaveUsedData")->trigger();
      QVERIFY(usedData.done());
    }
    {
      ModalDriver curveDialog{[&](QWidget* widget) {
        auto* dlg = qobject_cast<QFileDialog*>(widget);
        if (!dlg) return false;
        dlg->setGeometry(240, 140, 760, 480);
        shoot(QStringLiteral("screenshot-curve-save.png"));
        dlg->reject();
        return true;
      }};
      Find<QAction>(&w, "MenuSaveRegressionCurve")->trigger();
      QVERIFY(curveDialog.done());
    }
    ModalDriver driver{[&](QWidget* widget) {
      auto* dlg = qobject_cast<TFrmEquSet*>(widget);
      if (!dlg) return false;
      dlg->move(200, 120);
      StringGrid* reg = dlg->registryGrid();
      reg->setCurrentCell(reg->rowCount() - 1, 1);
      dlg->editEqu()->selectAll();
      QTest::keyClicks(dlg->editEqu(), QStringLiteral("C0*EXP(-C1*X1)+C2"));
      dlg->confirmButton()->click();
      dlg->editEqName()->setText(U("指数減衰"));
      dlg->derivativeGrid()->item(0, 1)->setText(QStringLiteral("EXP(-C1*X1)"));
      dlg->derivativeGrid()->item(1, 1)->setText(QStringLiteral("-C0*X1*EXP(-C1*X1)"));
      dlg->derivativeGrid()->item(2, 1)->setText(QStringLiteral("1"));
      shoot(QStringLiteral("screenshot-equation.png"));
      dlg->okButton()->click();
      return true;
    }};
    QTest::mouseClick(Find<QPushButton>(&w, "ButtonEquSet"), Qt::LeftButton);
    QVERIFY(driver.done());
  }

  // 10^5 observations: "計算の中止" during the fit stops it after the next accepted step, the
  // window repaints while it works, and the scatter chart's replot time is reported.
  void largeFitStopsAndRepaints() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const QString path = folder_.filePath(QStringLiteral("large.csv"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      std::mt19937 gen(7);
      std::normal_distribution<double> noise(0.0, 0.05);
      QByteArray text = "t,od\n";
      for (int i = 0; i < 100000; ++i) {
        const double t = 24.0 * i / 100000;
        text += QByteArray::number(t, 'g', 10) + ',' +
                QByteArray::number(1.8 / (1 + std::exp(4.2 - 0.63 * t)) + noise(gen), 'g', 10) + '\n';
      }
      f.write(text);
    }
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    {
      w.chooseDataFile = [path](int) { return path; };
      ModalDriver driver{ConfirmReadSettings(2, 1)};
      Find<QAction>(&w, "ToolButtonOpenData")->trigger();
      QVERIFY(driver.done());
    }
    QCOMPARE(w.charts()->data->count(), 100000);

    QCustomPlot* scatter = Find<QCustomPlot>(&w, "ChartScatter");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i) scatter->replot();
    qInfo("scatter chart of 100000 points: %.1f ms per replot", clock.nsecsElapsed() / 5e6);

    chooseModel(w, 2);
    // Far from the answer, so that the fit needs many steps.
    setInitialValues(w, {"1", "1", "0.1"});
    QAction* stop = Find<QAction>(&w, "ToolButtonStop");
    int stepsSeenRunning = 0;
    QTimer stopper;
    connect(&stopper, &QTimer::timeout, &w, [&] {
      if (!w.analysis().s.isRunning() || !stop->isEnabled()) return;
      if (++stepsSeenRunning == 2) stop->trigger();
    });
    stopper.start(0);
    // Paint events reaching the status bar while the fit runs.
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
      }
    } counter;
    QWidget* panel2 = Find<QWidget>(&w, "StatusPanel2");
    panel2->installEventFilter(&counter);
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    stopper.stop();
    QCOMPARE(stepsSeenRunning >= 2, true);
    const QString status = w.panelText(2);
    QVERIFY2(!status.endsWith(U("(収束)")), qPrintable(status));
    const int steps = status.mid(QString(U("反復回数：")).size()).toInt();
    // Stopped: neither converged nor at the iteration limit.
    QVERIFY2(steps >= 1 && steps < 100, qPrintable(status));
    QVERIFY(counter.paints > 0);
    QVERIFY(Find<QAction>(&w, "ToolButtonRun")->isEnabled());
    QVERIFY(!stop->isEnabled());
    // The tables show the last accepted step and the charts use its coefficients.
    auto* coef = Find<StringGrid>(&w, "StringGridCoefficients");
    QVERIFY(!coef->cell(1, 1).isEmpty());
    QVERIFY(w.charts()->regression->visible());
    QCOMPARE(w.charts()->residuals->count(), 100000);
  }
};

int RunMainJourneyTest(int argc, char** argv) {
  MainJourneyTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "MainJourneyTest.moc"
