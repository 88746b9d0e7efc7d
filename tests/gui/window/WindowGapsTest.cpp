// Smaller faults of the main window: the caption and the overwrite target after a data source
// follows a settings file, the row count while a workbook is first read, the clipboard menu of
// the derivative grid, one click on "定数化", and a status text too long for its panel.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include "app/Analysis.h"
#include "dialogs/EquationDialog.h"
#include "grids/StringGrid.h"
#include "gui/GuiTestSupport.h"
#include "qt/StatusPanels.h"
#include "support/Prompter.h"
#include "window/MainWindow.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {

// The bundled settings file whose caption reads "growth.crft / growth.csv"; opening it makes a
// settings file current, so the overwrite save is enabled before the data source is replaced.
const QString kGrowthSettings = QStringLiteral(CURVALON_TEST_DATA "/../../examples/logistic/growth.crft");
const QString kWorkbook = QStringLiteral(CURVALON_TEST_DATA "/sources/values.xlsx");

// The texts panel 0 showed, each as it was painted.
class PaintedTexts : public QObject {
 public:
  // The filter sits on the panel itself, so each paint event of that panel passes through
  // eventFilter before the panel draws.
  explicit PaintedTexts(StatusPanel* panel) : panel_(panel) { panel->installEventFilter(this); }
  // Only consecutive repeats collapse: paints showing a, a, b, a are recorded as a, b, a.
  QStringList texts;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == panel_ && e->type() == QEvent::Paint && (texts.isEmpty() || texts.last() != panel_->text()))
      texts << panel_->text();
    // Returning false lets every paint reach the panel, so watching never stops it from drawing.
    return false;
  }

 private:
  StatusPanel* panel_;
};

}  // namespace

class WindowGapsTest : public QObject {
  Q_OBJECT

 private slots:
  void dataSourceAfterSettingsFileDropsItsName() {
    MainWindow w;
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    {
      ModalDriver driver{ConfirmReadSettings(2, 1)};
      QVERIFY(w.openSettingsFile(kGrowthSettings));
      QVERIFY(driver.done());
    }
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon - growth.crft / growth.csv"));
    QVERIFY(Find<QAction>(&w, "MenuSaveSettingsOver")->isEnabled());
    // Loading a data source after a settings file must drop the settings name: the caption, rftFL
    // and both overwrite-save actions are checked, so an overwrite save cannot write growth.crft
    // with the new source.
    OpenGrowth(w);
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon - growth.csv"));
    QVERIFY(w.analysis().s.rftFL.empty());
    QVERIFY(!Find<QAction>(&w, "MenuSaveSettingsOver")->isEnabled());
    QVERIFY(!Find<QAction>(&w, "ToolButtonSaveSettingsOver")->isEnabled());
  }

  void firstReadOfAWorkbookCountsRows() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    auto* panels = w.findChild<StatusPanels*>();
    PaintedTexts painted(panels->panel(0));
    // Rejecting the read dialog leaves only the first read of the workbook; any other modal widget
    // is not handled here (false).
    ModalDriver driver{[](QWidget* m) {
      if (!qobject_cast<TFrmReadData*>(m)) return false;
      static_cast<QDialog*>(m)->reject();
      return true;
    }};
    w.openDataSource(kWorkbook);
    QVERIFY(driver.done());
    const int R = w.analysis().rd.NumberOfRow;
    QVERIFY(R >= 1);
    // With R rows the panel must have painted the message followed by R/R, e.g. "12/12" for twelve
    // rows, so a count that stops short of the total fails.
    QVERIFY2(painted.texts.contains(U("データの読み込み中 ") + QStringLiteral("%1/%1").arg(R)),
             qPrintable(painted.texts.join(QLatin1Char('|'))));
    // Cleared when the read ends.
    QVERIFY(w.panelText(0).isEmpty());
  }

  void derivativeGridHasTheClipboardMenu() {
    MainWindow w;
    // The grid lives in the equation dialog, so the window need not be shown.
    auto* grid = Find<StringGrid>(w.equationDialog(), "StringGridDerivatives");
    QCOMPARE(grid->contextMenuPolicy(), Qt::CustomContextMenu);
    QStringList texts;
    // Captions of every QMenu child are gathered, so a second or extra menu would show up as extra
    // entries.
    for (QMenu* menu : grid->findChildren<QMenu*>())
      for (QAction* a : menu->actions()) texts << a->text();
    QCOMPARE(texts, (QStringList{U("コピー(&C)"), U("切り取り(&C)"), U("貼り付け(&P)"), U("削除(&D)")}));
  }

  // One click on a "定数化" cell turns it on, the next one off, on the mark or beside it.
  void constantCheckTakesOneClick() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    OpenGrowth(w);
    auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    auto* grid = Find<StringGrid>(&w, "StringGridCoefInit");
    auto* tabs = Find<QTabWidget>(&w, "PageControlMain");
    tabs->setCurrentIndex(0);
    // Lets the tab switch lay out the grid before visualItemRect is read for the click points.
    QApplication::processEvents();
    for (int row : {1, 2}) {
      const QRect cell = grid->visualItemRect(grid->item(row, 1));
      for (const QPoint at : {cell.center(), QPoint(cell.left() + 8, cell.center().y())}) {
        const bool before = grid->item(row, 1)->checkState() == Qt::Checked;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(grid->item(row, 1)->checkState() == Qt::Checked, !before);
        // initGrid counts from 0 while the grid's first coefficient row is 1, hence row - 1.
        QCOMPARE(w.analysis().initGrid[static_cast<std::size_t>(row - 1)].constant, !before);
      }
    }
  }

  void longStatusTextHasItsTooltip() {
    MainWindow w;
    auto* panel = w.findChild<StatusPanels*>()->panel(0);
    w.setPanelText(0, QStringLiteral("x=1, y=2"));
    QVERIFY(panel->toolTip().isEmpty());
    // Twenty repeats of the reading message are too wide for the panel, so the tooltip must carry
    // the whole text; clearing the text clears the tooltip again.
    const QString longText = QString(U("データの読み込み中 ")).repeated(20);
    w.setPanelText(0, longText);
    QCOMPARE(panel->toolTip(), longText);
    w.setPanelText(0, QString());
    QVERIFY(panel->toolTip().isEmpty());
  }
};

// Runs each private slot of WindowGapsTest in declaration order and returns QTest::qExec's result,
// zero when all pass.
int RunWindowGapsTest(int argc, char** argv) {
  WindowGapsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "WindowGapsTest.moc"
