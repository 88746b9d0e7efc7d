// Settings files through the window: a fitted analysis is saved under a new name, the window
// is closed, the file is read back through the open command (with the read-settings dialog
// confirmed), and a second run gives the same coefficients from the same model and initial
// values. The save commands follow the window's state: new save only after a load, overwrite
// save only once a settings file is current; the overwrite save writes the current file.
// The program ini carries conditions, initial values and the two recent-file lists from one
// window to the next; the recent entries open their files, and a vanished file's entry goes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/Analysis.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ReadDataDialog.h"
#include "files/ProgramIni.h"
#include "grids/StringGrid.h"
#include "gui/GuiTestSupport.h"
#include "support/Prompter.h"
#include "window/MainWindow.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {

QAction* ActionByText(QWidget& w, const char* text) {
  for (QAction* a : w.findChildren<QAction*>())
    if (a->text() == U(text)) return a;
  return nullptr;
}

// Waits for the read-settings dialog to come up modal and confirms it with "読み込む"; the
// y and x columns are set first when given (a data file opened by itself has none yet).
class ReadSettingsConfirmer : public QObject {
 public:
  ReadSettingsConfirmer(int yCol = 0, int xCol = 0) : yCol_(yCol), xCol_(xCol) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* dlg = qobject_cast<TFrmReadData*>(QApplication::activeModalWidget());
      if (!dlg || !dlg->isVisible()) return;
      timer_.stop();
      if (yCol_ > 0) {
        auto* editY = Find<QLineEdit>(dlg, "EditY");
        editY->selectAll();
        QTest::keyClicks(editY, QString::number(yCol_));
        Find<StringGrid>(dlg, "StringGridExpVar")->item(1, 1)->setText(QString::number(xCol_));
      }
      ++confirmed_;
      QTimer::singleShot(0, dlg, [dlg] { Find<QToolButton>(dlg, "ButtonRead")->click(); });
    });
    timer_.start(20);
  }
  int confirmed() const { return confirmed_; }

 private:
  int yCol_, xCol_;
  int confirmed_ = 0;
  QTimer timer_;
};

QStringList Column(const StringGrid* g, int col) {
  QStringList texts;
  for (int r = 1; r < g->rowCount(); ++r) texts << g->cell(r, col);
  return texts;
}

// The captions of a submenu's items after its fixed ones ("-" for a separator).
QStringList ItemsAfter(QMenu* menu, int fixed) {
  QStringList texts;
  const QList<QAction*> items = menu->actions();
  for (int i = fixed; i < items.size(); ++i) texts << (items[i]->isSeparator() ? QStringLiteral("-") : items[i]->text());
  return texts;
}

}  // namespace

class SettingsJourneyTest : public QObject {
  Q_OBJECT

  QTemporaryDir programDir_;
  QTemporaryDir work_;
  QByteArray oldProgramDir_;

 private slots:
  void initTestCase() {
    QVERIFY(programDir_.isValid());
    QVERIFY(work_.isValid());
    oldProgramDir_ = UseProgramDir(programDir_.path());
  }
  void cleanupTestCase() {
    RestoreProgramDir(oldProgramDir_);
  }

  void saveCloseReadAndRunAgain() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    auto* toolSave = Find<QAction>(&w, "ToolButtonSaveSettingsNew");
    auto* toolResave = Find<QAction>(&w, "ToolButtonSaveSettingsOver");
    auto* menuSave = Find<QAction>(&w, "MenuSaveSettingsNew");
    auto* menuResave = Find<QAction>(&w, "MenuSaveSettingsOver");
    auto* toolOpen = Find<QAction>(&w, "ToolButtonOpenSettings");
    auto* menuOpen = Find<QAction>(&w, "MenuOpenSettings");
    // Nothing to save before a load; a settings file can always be read.
    QVERIFY(!toolSave->isEnabled() && !menuSave->isEnabled());
    QVERIFY(!toolResave->isEnabled() && !menuResave->isEnabled());
    QVERIFY(toolOpen->isEnabled() && menuOpen->isEnabled());

    w.chooseDataFile = [](int) { return kGrowth; };
    {
      ReadSettingsConfirmer confirm(2, 1);
      Find<QAction>(&w, "ToolButtonOpenData")->trigger();
      QCOMPARE(confirm.confirmed(), 1);
    }
    QVERIFY(toolSave->isEnabled() && menuSave->isEnabled());
    QVERIFY(!toolResave->isEnabled() && !menuResave->isEnabled());

    auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    const QString model = combo->currentText();
    auto* init = Find<StringGrid>(&w, "StringGridCoefInit");
    QCOMPARE(init->rowCount(), 4);
    const QStringList initial{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("0.5")};
    for (int k = 0; k < 3; ++k) init->item(k + 1, 2)->setText(initial[k]);
    auto* memo = Find<QPlainTextEdit>(&w, "Memo");
    memo->setPlainText(U("増殖曲線\nロジスティック当てはめ"));
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    auto* coef = Find<StringGrid>(&w, "StringGridCoefficients");
    const QStringList estimates = Column(coef, 1);
    const QStringList errors = Column(coef, 2);
    QCOMPARE(estimates.size(), 3);
    // The logistic fit of growth.csv: C0 near 1.836 (a wrong model or start would miss it).
    QVERIFY2(std::abs(estimates[0].toDouble() - 1.836199165) < 1e-5, qPrintable(estimates[0]));
    QVERIFY2(sp.shown.empty(), Said(sp).constData());

    // New save: the dialog starts at the data file's folder and name; a ".rft" answer is
    // written as ".crft".
    QString presetFolder, presetName;
    const QString chosen = work_.filePath(QStringLiteral("growth.rft"));
    const QString saved = work_.filePath(QStringLiteral("growth.crft"));
    w.chooseSettingsSaveFile = [&](const QString& folder, const QString& name) {
      presetFolder = folder;
      presetName = name;
      return chosen;
    };
    toolSave->trigger();
    QCOMPARE(QFileInfo(presetFolder).canonicalFilePath(), QFileInfo(kGrowth).canonicalPath());
    QCOMPARE(presetName, QStringLiteral("growth.crft"));
    QVERIFY(QFileInfo::exists(saved));
    QVERIFY(!QFileInfo::exists(chosen));
    QCOMPARE(QString::fromStdString(w.analysis().s.rftFL), saved);
    QVERIFY(toolResave->isEnabled() && menuResave->isEnabled());
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon - growth.crft / growth.csv"));
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    // The saved file heads the recent settings files, and the submenu lists it.
    QVERIFY(!w.programIni().paraFiles.Empty());
    QCOMPARE(QString::fromStdString(w.programIni().paraFiles.Entries().front()), saved);
    QCOMPARE(ItemsAfter(Find<QMenu>(&w, "MenuOpenSettingsList"), 1).mid(0, 2),
             (QStringList{QStringLiteral("-"), QStringLiteral("&0:growth.crft")}));
    QCOMPARE(ItemsAfter(Find<QMenu>(&w, "MenuOpenData"), 4).mid(0, 2),
             (QStringList{QStringLiteral("-"), QStringLiteral("&0:growth.csv")}));

    // Close: the window is back at its start state.
    QAction* close = ActionByText(w, "閉じる(&C)");
    QVERIFY(close);
    close->trigger();
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(!toolSave->isEnabled() && !toolResave->isEnabled());
    memo->setPlainText(QString());

    // Read it back through the open command; the dialog starts in the file's folder.
    QString openFolder;
    w.chooseSettingsOpenFile = [&](const QString& folder) {
      openFolder = folder;
      return saved;
    };
    {
      ReadSettingsConfirmer confirm;
      toolOpen->trigger();
      QCOMPARE(confirm.confirmed(), 1);
    }
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    QCOMPARE(openFolder, work_.path());
    QCOMPARE(combo->currentIndex(), 2);
    QCOMPARE(combo->currentText(), model);
    QCOMPARE(init->rowCount(), 4);
    QCOMPARE(Column(init, 2), initial);
    QCOMPARE(memo->toPlainText(), U("増殖曲線\nロジスティック当てはめ"));
    QVERIFY(toolSave->isEnabled() && menuSave->isEnabled());
    QVERIFY(toolResave->isEnabled() && menuResave->isEnabled());
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon - growth.crft / growth.csv"));
    QVERIFY(Find<QAction>(&w, "ToolButtonRun")->isEnabled());
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    QCOMPARE(Column(coef, 1), estimates);
    QCOMPARE(Column(coef, 2), errors);

    // Overwrite save: the current file takes the changed memo and initial values, no question.
    memo->setPlainText(U("二回目"));
    init->item(1, 2)->setText(QStringLiteral("1.75"));
    toolResave->trigger();
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The memo is one line now (the second line's old key stays in the file, unread).
    QVERIFY2(text.contains(U("Number of lines=1\nline #1=二回目\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("initial C0=1.75")), qPrintable(text));

    // An empty memo is saved as no lines at all.
    memo->setPlainText(QString());
    toolResave->trigger();
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString emptied = QString::fromUtf8(f.readAll());
    QVERIFY2(emptied.contains(QStringLiteral("Number of lines=0\n")), qPrintable(emptied));
  }

  // What one window keeps at close the next one starts with: conditions, the recent lists
  // (as submenu entries); choosing an entry opens it, a vanished file's entry can be removed.
  void programIniAndRecentMenus() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    // No program ini yet: the window keeps its own start-up fields.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(ProgramIniPath())));
    {
      MainWindow fresh;
      // (the ini record's own default increment differs from the window's)
      QVERIFY(TProgramIni{}.initialIncrement != TConditionFields{}.increment);
      QCOMPARE(Find<QLineEdit>(&fresh, "EditIncrement")->text(), QString::fromStdString(TConditionFields{}.increment));
    }
    const QString settingsA = work_.filePath(QStringLiteral("a.crft"));
    const QString settingsB = work_.filePath(QStringLiteral("b.crft"));
    {
      MainWindow w;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      w.chooseDataFile = [](int) { return kGrowth; };
      {
        ReadSettingsConfirmer confirm(2, 1);
        Find<QAction>(&w, "ToolButtonOpenData")->trigger();
        QCOMPARE(confirm.confirmed(), 1);
      }
      auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
      combo->setCurrentIndex(2);
      emit combo->activated(2);
      auto* init = Find<StringGrid>(&w, "StringGridCoefInit");
      QCOMPARE(init->rowCount(), 4);
      const QStringList initial{QStringLiteral("1.5"), QStringLiteral("3.5"), QStringLiteral("0.75")};
      for (int k = 0; k < 3; ++k) init->item(k + 1, 2)->setText(initial[k]);
      Find<QLineEdit>(&w, "EditMaxIteration")->setText(QStringLiteral("250"));
      Find<QLineEdit>(&w, "EditConfidence")->setText(QStringLiteral("1"));
      for (const QString& path : {settingsA, settingsB}) {
        w.chooseSettingsSaveFile = [path](const QString&, const QString&) { return path; };
        Find<QAction>(&w, "MenuSaveSettingsNew")->trigger();
        QVERIFY(QFileInfo::exists(path));
      }
      // Newest first.
      QCOMPARE(ItemsAfter(Find<QMenu>(&w, "MenuOpenSettingsList"), 1),
               (QStringList{QStringLiteral("-"), QStringLiteral("&0:b.crft"), QStringLiteral("&1:a.crft")}));
      w.close();
    }
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    QVERIFY(QFileInfo::exists(QString::fromStdString(ProgramIniPath())));
    QVERIFY(QFileInfo(QString::fromStdString(ProgramIniPath())).absolutePath() ==
            QFileInfo(programDir_.path()).absoluteFilePath());

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(Find<QLineEdit>(&w, "EditMaxIteration")->text(), QStringLiteral("250"));
    QCOMPARE(Find<QLineEdit>(&w, "EditConfidence")->text(), QStringLiteral("1"));
    QCOMPARE(QString::fromStdString(w.analysis().s.rftFL), settingsB);
    auto* settingsMenu = Find<QMenu>(&w, "MenuOpenSettingsList");
    QCOMPARE(ItemsAfter(settingsMenu, 1),
             (QStringList{QStringLiteral("-"), QStringLiteral("&0:b.crft"), QStringLiteral("&1:a.crft")}));
    QCOMPARE(ItemsAfter(Find<QMenu>(&w, "MenuOpenData"), 4),
             (QStringList{QStringLiteral("-"), QStringLiteral("&0:growth.csv")}));

    // The logistic model's initial values of the last session come back with the model.
    {
      auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
      QCOMPARE(combo->currentIndex(), 0);
      combo->setCurrentIndex(2);
      emit combo->activated(2);
      QCOMPARE(Column(Find<StringGrid>(&w, "StringGridCoefInit"), 2),
               (QStringList{QStringLiteral("1.5"), QStringLiteral("3.5"), QStringLiteral("0.75")}));
    }

    // b.crft has gone: choosing it asks, and Yes removes the entry.
    QVERIFY(QFile::remove(settingsB));
    sp.answers = {true};
    settingsMenu->actions()[2]->trigger();
    QCOMPARE(sp.shown.size(), std::size_t{1});
    QVERIFY(sp.shown[0].isQuestion);
    QTRY_COMPARE(ItemsAfter(settingsMenu, 1), (QStringList{QStringLiteral("-"), QStringLiteral("&0:a.crft")}));

    // a.crft opens through its entry, with the read-settings dialog confirmed.
    {
      ReadSettingsConfirmer confirm;
      settingsMenu->actions()[2]->trigger();
      QCOMPARE(confirm.confirmed(), 1);
    }
    QCOMPARE(sp.shown.size(), std::size_t{1});
    QCOMPARE(Find<QComboBox>(&w, "ComboBoxEq")->currentIndex(), 2);
    QCOMPARE(QString::fromStdString(w.analysis().s.rftFL), settingsA);
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon - a.crft / growth.csv"));

    // The data entry opens growth.csv by itself again (through the read-settings dialog).
    {
      ReadSettingsConfirmer confirm(2, 1);
      Find<QMenu>(&w, "MenuOpenData")->actions()[5]->trigger();
      QCOMPARE(confirm.confirmed(), 1);
    }
    QCOMPARE(sp.shown.size(), std::size_t{1});
    QCOMPARE(Find<QLineEdit>(&w, "EditSampleCount")->text(), QStringLiteral("25"));
    QVERIFY(w.windowTitle().endsWith(QStringLiteral("growth.csv")));
  }

  // A settings file named at start: the progress dialog counts while it is read and is gone
  // once the read-settings dialog is up; the window then holds the file's analysis. A file
  // that cannot be read reports false (the program then closes the window).
  void startupSettingsFile() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const QString file = QStringLiteral(CURVALON_TEST_DATA "/../../examples/logistic/growth.crft");
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* progress = w.findChild<TProgressDialog*>();
    QVERIFY(progress);
    QString titleSeen;
    bool progressShownWithDialog = true;
    guitest::ModalDriver driver{[&](QWidget* widget) {
      auto* dlg = qobject_cast<TFrmReadData*>(widget);
      if (!dlg) return false;
      titleSeen = progress->windowTitle();
      QTest::qWait(200);
      progressShownWithDialog = progress->isVisible();
      Find<QToolButton>(dlg, "ButtonRead")->click();
      return true;
    }};
    QVERIFY(w.openStartupSettingsFile(file));
    QVERIFY(driver.done());
    QCOMPARE(titleSeen, U("ただ今データの読込み中"));
    QVERIFY(!progressShownWithDialog);
    QVERIFY(!progress->isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon - growth.crft / growth.csv"));
    QCOMPARE(Find<QLineEdit>(&w, "EditSampleCount")->text(), QStringLiteral("25"));
    // The file heads the recent settings files (earlier tests' entries follow it).
    QCOMPARE(ItemsAfter(Find<QMenu>(&w, "MenuOpenSettingsList"), 1).mid(0, 2),
             (QStringList{QStringLiteral("-"), QStringLiteral("&0:growth.crft")}));
    QVERIFY2(sp.shown.empty(), Said(sp).constData());

    MainWindow other;
    QVERIFY(!other.openStartupSettingsFile(work_.filePath(QStringLiteral("missing.crft"))));
    QVERIFY(!other.findChild<TProgressDialog*>()->isVisible());
    QVERIFY(!sp.shown.empty());
  }

  // A settings file whose data file has moved: the box says so, the open dialog is preset to
  // the stored name, and the chosen file is loaded; Cancel reads nothing.
  void movedDataFileIsAskedFor() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const QString data = work_.filePath(QStringLiteral("moved.csv"));
    const QString elsewhere = work_.filePath(QStringLiteral("elsewhere.csv"));
    const QString settings = work_.filePath(QStringLiteral("moved.crft"));
    QFile::remove(data);
    QFile::remove(elsewhere);
    QVERIFY(QFile::copy(kGrowth, data));
    {
      MainWindow w;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      w.chooseDataFile = [data](int) { return data; };
      {
        ReadSettingsConfirmer confirm(2, 1);
        Find<QAction>(&w, "ToolButtonOpenData")->trigger();
        QCOMPARE(confirm.confirmed(), 1);
      }
      auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
      combo->setCurrentIndex(2);
      emit combo->activated(2);
      w.chooseSettingsSaveFile = [settings](const QString&, const QString&) { return settings; };
      Find<QAction>(&w, "MenuSaveSettingsNew")->trigger();
      QVERIFY(QFileInfo::exists(settings));
    }
    QVERIFY(QFile::rename(data, elsewhere));
    QVERIFY2(sp.shown.empty(), Said(sp).constData());

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString askedFolder, askedName, askedFilter;
    w.chooseSettingsDataFile = [&](const QString& folder, const QString& name, const QString& filter) {
      askedFolder = folder;
      askedName = name;
      askedFilter = filter;
      return QString();
    };
    QVERIFY(!w.openSettingsFile(settings));
    QCOMPARE(sp.shown.size(), std::size_t{1});
    QVERIFY(!sp.shown[0].isQuestion);
    QVERIFY2(QString::fromStdString(sp.shown[0].text).contains(QStringLiteral("moved.csv")), Said(sp).constData());
    QCOMPARE(askedName, QStringLiteral("moved.csv"));
    QCOMPARE(askedFolder, work_.path());
    QVERIFY2(askedFilter.contains(QStringLiteral("moved.csv")), qPrintable(askedFilter));
    QVERIFY(!Find<QAction>(&w, "ToolButtonRun")->isEnabled());

    w.chooseSettingsDataFile = [&](const QString&, const QString&, const QString&) { return elsewhere; };
    {
      ReadSettingsConfirmer confirm;
      QVERIFY(w.openSettingsFile(settings));
      QCOMPARE(confirm.confirmed(), 1);
    }
    QCOMPARE(sp.shown.size(), std::size_t{2});
    QCOMPARE(Find<QComboBox>(&w, "ComboBoxEq")->currentIndex(), 2);
    QCOMPARE(Find<QLineEdit>(&w, "EditSampleCount")->text(), QStringLiteral("25"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Curvalon - moved.crft / elsewhere.csv"));
  }

  // Saving under the name of an existing file asks first; No leaves the file as it was.
  void newSaveOverExistingFileAsks() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.chooseDataFile = [](int) { return kGrowth; };
    {
      ReadSettingsConfirmer confirm(2, 1);
      Find<QAction>(&w, "ToolButtonOpenData")->trigger();
      QCOMPARE(confirm.confirmed(), 1);
    }
    const QString path = work_.filePath(QStringLiteral("existing.crft"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("[Keep]\nMe=1\n");
    }
    w.chooseSettingsSaveFile = [&](const QString&, const QString&) { return path; };
    sp.answers = {false};
    Find<QAction>(&w, "MenuSaveSettingsNew")->trigger();
    QCOMPARE(sp.shown.size(), std::size_t{1});
    QVERIFY(sp.shown[0].isQuestion);
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), QByteArray("[Keep]\nMe=1\n"));
    }
    QVERIFY(!Find<QAction>(&w, "MenuSaveSettingsOver")->isEnabled());

    sp.answers = {true};
    Find<QAction>(&w, "MenuSaveSettingsNew")->trigger();
    QCOMPARE(sp.shown.size(), std::size_t{2});
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Keys of the file that the save does not write stay.
    QVERIFY2(text.contains(QStringLiteral("Me=1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("growth.csv")), qPrintable(text));
    QVERIFY(Find<QAction>(&w, "MenuSaveSettingsOver")->isEnabled());
  }
};

int RunSettingsJourneyTest(int argc, char** argv) {
  SettingsJourneyTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "SettingsJourneyTest.moc"
