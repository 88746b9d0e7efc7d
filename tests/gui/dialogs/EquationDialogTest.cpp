// The equation dialog's "偏導関数の自動生成": the button fills the derivative grid of the current
// equation with generated formulas, which can still be edited before OK stores them; a formula
// that cannot be generated is named in an error box and its row keeps what was typed.
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "dialogs/EquationDialog.h"
#include "formula/EquTexts.h"
#include "formula/FormulaEngine.h"
#include "gui/GuiTestSupport.h"
#include "qt/GuiTexts.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {
// Boxes as the scripted prompter records them, with a look at the dialog as each comes up.
struct WatchingPrompter : ScriptedPrompter {
  std::function<void()> onMessage;
  void message(MsgKind kind, const std::string& text) override {
    if (onMessage) onMessage();
    ScriptedPrompter::message(kind, text);
  }
};
}  // namespace

class EquationDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void generateButtonFillsTheDerivativeGrid() {
    WatchingPrompter sp;
    ScopedPrompter scope(sp);
    QTemporaryDir dir;
    FormulaEngine engine;
    TEquationDialogState st(engine);
    st.Create(dir.path().toStdString());
    TFrmEquSet dlg(st);
    QCOMPARE(dlg.generateDerivsButton()->text(), U(gui_text::kEquGenerateDerivs));

    bool enabledOnTrailingRow = true;
    QStringList generated, afterFailure;
    QString failureBox;
    ModalDriver driver{[&](QWidget* widget) {
      if (widget != &dlg) return false;
      StringGrid* reg = dlg.registryGrid();
      StringGrid* der = dlg.derivativeGrid();
      // Nothing to fill before a formula is confirmed.
      reg->setCurrentCell(reg->rowCount() - 1, 1);
      enabledOnTrailingRow = dlg.generateDerivsButton()->isEnabled();
      dlg.editEqu()->selectAll();
      QTest::keyClicks(dlg.editEqu(), QStringLiteral("c0/(1+exp(c1-c2*x1))"));
      dlg.confirmButton()->click();
      QTest::mouseClick(dlg.generateDerivsButton(), Qt::LeftButton);
      for (int r = 0; r < der->rowCount(); ++r) generated << der->cell(r, 1);
      // The user rewrites one of them in a form of their own.
      der->item(1, 1)->setText(QStringLiteral("-C0*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))/(1+EXP(C1-C2*X1))"));
      dlg.okButton()->click();
      return true;
    }};
    std::string equ;
    QVERIFY(dlg.Setting(equ));
    QVERIFY(driver.done());
    QVERIFY(!enabledOnTrailingRow);
    QCOMPARE(generated, (QStringList{QStringLiteral("1/(1+EXP(C1-C2*X1))"),
                                     QStringLiteral("-C0*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2"),
                                     QStringLiteral("C0*X1*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2")}));
    QCOMPARE(QString::fromStdString(equ), QStringLiteral("C0/(1+EXP(C1-C2*X1))"));
    const TEquationEntry& e = st.registry.entries.back();
    QCOMPARE(e.dYdC, (std::vector<std::string>{"1/(1+EXP(C1-C2*X1))",
                                               "-C0*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))/(1+EXP(C1-C2*X1))",
                                               "C0*X1*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2"}));
    QVERIFY2(sp.shown.empty(), Said(sp).constData());

    // A derivative too long for a formula: the box names its coefficient, the row is kept.
    std::string f = "C1*X1+SIN(C0+1)";
    for (int i = 2; i <= 40; ++i) f += "*SIN(C0+" + std::to_string(i) + ")";
    ModalDriver again{[&](QWidget* widget) {
      if (widget != &dlg) return false;
      StringGrid* der = dlg.derivativeGrid();
      dlg.editEqu()->setText(QString::fromStdString(f));
      dlg.confirmButton()->click();
      der->item(0, 1)->setText(QStringLiteral("typed"));
      // The grid shows the new rows by the time the box comes up.
      sp.onMessage = [&] {
        for (int r = 0; r < der->rowCount(); ++r) afterFailure << der->cell(r, 1);
      };
      QTest::mouseClick(dlg.generateDerivsButton(), Qt::LeftButton);
      sp.onMessage = nullptr;
      sp.answers = {true};
      dlg.cancelButton()->click();
      return true;
    }};
    QVERIFY(!dlg.Setting(equ));
    QVERIFY(again.done());
    QCOMPARE(afterFailure, (QStringList{QStringLiteral("typed"), QStringLiteral("X1")}));
    QVERIFY2(!sp.shown.empty(), "no error box");
    QCOMPARE(sp.shown[0].kind, MsgKind::Error);
    QCOMPARE(QString::fromStdString(sp.shown[0].text), U("∂y/∂C0") + U(equ_text::kDerivTooLong));
  }

  // A registry whose ninth line has an empty first field: the dialog shows eight entries, and OK
  // without an edit must leave the file as it was (it used to be rewritten with the eight).
  void okWithoutAnEditLeavesTheRegistryAsItWas() {
    WatchingPrompter sp;
    ScopedPrompter scope(sp);
    QTemporaryDir dir;
    std::string text = std::string(equ_text::kRegistryHeader) + "\n";
    for (int i = 1; i <= 1500; ++i)
      text += (i == 9 ? std::string() : "y = C0*X1+" + std::to_string(i)) + "\tn" + std::to_string(i) + "\tX1\n";
    const QString path = dir.filePath(QString::fromUtf8(equ_text::kRegistryFileName));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(text.data(), static_cast<qint64>(text.size()));
    }
    FormulaEngine engine;
    TEquationDialogState st(engine);
    st.Create(dir.path().toStdString());
    QCOMPARE(st.registry.entries.size(), std::size_t{8});
    TFrmEquSet dlg(st);
    ModalDriver driver{[&](QWidget* widget) {
      if (widget != &dlg) return false;
      dlg.registryGrid()->setCurrentCell(3, 1);
      dlg.okButton()->click();
      return true;
    }};
    std::string equ;
    QVERIFY(dlg.Setting(equ));
    QVERIFY(driver.done());
    QCOMPARE(QString::fromStdString(equ), QStringLiteral("C0*X1+3"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().toStdString() == text);
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
  }
};

int RunEquationDialogTest(int argc, char** argv) {
  EquationDialogTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "EquationDialogTest.moc"
