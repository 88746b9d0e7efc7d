// "初期値の推定" on page "条件１": on each bundled example, with the grid set to ones, the button
// fills the grid with start values from the data, and the run from them reaches the fit the
// example's own start values reach. Constants ("定数化") keep their grid values.
#include <QAction>
#include <QPushButton>
#include <QTest>

#include "app/Analysis.h"
#include "grids/StringGrid.h"
#include "gui/GuiTestSupport.h"
#include "window/MainWindow.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {

const char* const kExamples[] = {"logistic/growth.crft", "decay/plasma.crft", "enzyme/kinetics.crft"};

QString Example(const char* name) { return QStringLiteral(CURVALON_TEST_DATA "/../../examples/") + QString::fromLatin1(name); }

void Open(MainWindow& w, const char* name) {
  ModalDriver driver{ConfirmReadSettings(2, 1)};
  QVERIFY(w.openSettingsFile(Example(name)));
  QVERIFY(driver.done());
}

double RelDiff(double a, double b) { return std::abs(a - b) / std::max(std::abs(b), 1e-300); }

}  // namespace

class StartValuesWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void estimateFromOnesOnEachExample() {
    for (const char* name : kExamples) {
      MainWindow w;
      w.show();
      Open(w, name);
      TAnalysis& a = w.analysis();
      const int NC = a.s.NC;
      QVERIFY2(a.eq.idEq >= 2, name);
      // The fit from the example's own start values.
      Find<QAction>(&w, "ToolButtonRun")->trigger();
      QVERIFY2(a.s.isRegressOK, name);
      const std::vector<double> reference = a.s.C;

      auto* grid = Find<StringGrid>(&w, "StringGridCoefInit");
      for (int k = 1; k <= NC; ++k) grid->item(k, 2)->setText(QStringLiteral("1"));
      auto* button = Find<QPushButton>(&w, "ButtonEstimateInit");
      QCOMPARE(button->text(), U("初期値の推定"));
      button->click();
      for (int k = 1; k <= NC; ++k) QVERIFY2(grid->cell(k, 2) != QStringLiteral("1"), name);
      // The values shown are the ones the run starts from: the user may still change them.
      Find<QAction>(&w, "ToolButtonRun")->trigger();
      QVERIFY2(a.s.isRegressOK, name);
      QVERIFY2(w.panelText(2).contains(U("(収束)")), qPrintable(w.panelText(2)));
      for (int k = 0; k < NC; ++k) QVERIFY2(RelDiff(a.s.C[k], reference[k]) < 1e-5, name);
      QVERIFY(Find<QAction>(&w, "ToolButtonRun")->isEnabled());
      QVERIFY(!Find<QAction>(&w, "ToolButtonStop")->isEnabled());
      QVERIFY(w.panelText(0).isEmpty());
    }
  }

  void constantsKeepTheirGridValues() {
    MainWindow w;
    w.show();
    Open(w, kExamples[0]);
    auto* grid = Find<StringGrid>(&w, "StringGridCoefInit");
    grid->item(1, 1)->setCheckState(Qt::Checked);
    grid->item(1, 2)->setText(QStringLiteral("1.25"));
    for (int k = 2; k <= 3; ++k) grid->item(k, 2)->setText(QStringLiteral("1"));
    Find<QPushButton>(&w, "ButtonEstimateInit")->click();
    QCOMPARE(grid->cell(1, 2), QStringLiteral("1.25"));
    QVERIFY(grid->cell(2, 2) != QStringLiteral("1"));
  }
};

int RunStartValuesWindowTest(int argc, char** argv) {
  StartValuesWindowTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "StartValuesWindowTest.moc"
