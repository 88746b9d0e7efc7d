// Taking results out of the window after a fit: the used-data file through its field dialog
// and the save dialog, the regression-curve file, the clipboard texts of the result page, the
// tables, the charts and the memo; the tool bar and read-settings layout the window restores.
//
// Expected numbers are computed here from the data file and the reference estimates of a
// separate fit, not taken from the program's own output.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <cmath>

#include <qcustomplot.h>

#include "app/Analysis.h"
#include "charts/Charts.h"
#include "dialogs/EquationDialog.h"
#include "dialogs/ReadDataDialog.h"
#include "files/EquationFormIni.h"
#include "files/ProgramIni.h"
#include "grids/StringGrid.h"
#include "gui/GuiTestSupport.h"
#include "support/Prompter.h"
#include "window/MainWindow.h"

using namespace curvalon;
using namespace curvalon::guitest;

namespace {

// Estimates of the logistic model C0/(1+exp(C1-C2*x)) for growth.csv (separate Gauss-Newton fit).
constexpr double kC[3] = {1.836199165, 4.176933477, 0.6304328995};
double Logistic(double x) { return kC[0] / (1 + std::exp(kC[1] - kC[2] * x)); }

bool Near(double a, double b, double rel) { return std::abs(a - b) <= rel * std::max(std::abs(b), 1e-12); }

// The data lines of growth.csv as they stand (without the header and the empty last line).
QStringList GrowthLines() {
  QFile f(kGrowth);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')).mid(1))
    if (!l.trimmed().isEmpty()) lines << l.trimmed();
  return lines;
}

QStringList FileLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The field dialog of the used-data export: the three boxes as given, then OK or Cancel.
ModalDriver::Step AnswerSaveData(bool variables, bool predicted, bool source, bool ok) {
  return [=](QWidget* w) {
    if (w->objectName() != QStringLiteral("FrmSaveData")) return false;
    const std::pair<const char*, bool> boxes[] = {
        {"CheckBoxVariables", variables}, {"CheckBoxPredicted", predicted}, {"CheckBoxSource", source}};
    for (const auto& [name, on] : boxes) {
      auto* box = Find<QCheckBox>(w, name);
      if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    Find<QPushButton>(w, ok ? "ButtonOk" : "ButtonCancel")->click();
    return true;
  };
}

QAction* Popup(QWidget* owner, const char* name) {
  for (QAction* a : owner->findChildren<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) return a;
  qFatal("pop-up command %s not found", name);
  return nullptr;
}

}  // namespace

class ExportsJourneyTest : public QObject {
  Q_OBJECT

  QTemporaryDir programDir_;
  QTemporaryDir work_;
  QByteArray oldProgramDir_;

  // growth.csv opened, the logistic model fitted from 2, 4, 0.5.
  void openAndFit(MainWindow& w) {
    OpenGrowth(w);
    if (QTest::currentTestFailed()) return;
    auto* combo = Find<QComboBox>(&w, "ComboBoxEq");
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    auto* init = Find<StringGrid>(&w, "StringGridCoefInit");
    const char* start[] = {"2", "4", "0.5"};
    for (int k = 0; k < 3; ++k) init->item(k + 1, 2)->setText(QString::fromLatin1(start[k]));
    Find<QAction>(&w, "ToolButtonRun")->trigger();
    QVERIFY(w.analysis().s.isRegressOK);
  }

 private slots:
  void initTestCase() {
    QVERIFY(programDir_.isValid());
    QVERIFY(work_.isValid());
    oldProgramDir_ = UseProgramDir(programDir_.path());
  }
  void cleanupTestCase() {
    RestoreProgramDir(oldProgramDir_);
  }

  // "使用データ・予測値の保存(&S)" and "回帰曲線データの保存(&R)" from the file menu.
  void usedDataAndCurveFiles() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* usedData = Find<QAction>(&w, "MenuSaveUsedData");
    auto* curve = Find<QAction>(&w, "MenuSaveRegressionCurve");
    QVERIFY(!usedData->isEnabled());
    QVERIFY(!curve->isEnabled());

    openAndFit(w);
    if (QTest::currentTestFailed()) return;
    QVERIFY(usedData->isEnabled());
    QVERIFY(curve->isEnabled());
    QVERIFY2(sp.shown.empty(), Said(sp).constData());

    QStringList askedFilters;
    QString askedName;
    QString answer;
    int asked = 0;
    w.chooseExportFile = [&](const QStringList& filters, const QString& name) {
      ++asked;
      askedFilters = filters;
      askedName = name;
      return answer;
    };

    // Every field: the variables (no W with the weight "1"), the predicted value and the
    // source cells; a name ending in .txt is written as .csv.
    answer = work_.filePath(QStringLiteral("used.txt"));
    {
      ModalDriver driver{AnswerSaveData(true, true, true, true)};
      usedData->trigger();
      QVERIFY(driver.done());
    }
    QCOMPARE(asked, 1);
    QCOMPARE(askedFilters, QStringList{U("カンマ区切りファイル (*.csv *.CSV)")});
    QCOMPARE(askedName, QString());
    const QString usedPath = work_.filePath(QStringLiteral("used.csv"));
    QVERIFY(!QFileInfo::exists(answer));
    QCOMPARE(sp.texts(), std::vector<std::string>{"保存しました。"});
    const QStringList source = GrowthLines();
    QCOMPARE(source.size(), 25);
    const QStringList used = FileLines(usedPath);
    QCOMPARE(used.size(), 26);
    // The table's header row names the columns A1, A2, ...
    QCOMPARE(used[0], QStringLiteral("Yobs,X1,Ypred,A1,A2,A3"));
    for (int i = 0; i < 25; ++i) {
      const QStringList f = used[i + 1].split(QLatin1Char(','));
      const QStringList cells = source[i].split(QLatin1Char(','));
      QCOMPARE(f.size(), 6);
      QCOMPARE(f[0].toDouble(), cells[1].toDouble());
      QCOMPARE(f[1].toDouble(), cells[0].toDouble());
      // 7 significant digits of the fitted curve.
      QVERIFY2(Near(f[2].toDouble(), Logistic(cells[0].toDouble()), 2e-6), qPrintable(used[i + 1]));
      QCOMPARE(f.mid(3), cells);
    }

    // The same name again: the box asks, and No leaves the file alone.
    sp.clear();
    answer = usedPath;
    {
      QFile f(usedPath);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("kept\n");
    }
    sp.answers = {false};
    {
      ModalDriver driver{AnswerSaveData(false, true, false, true)};
      usedData->trigger();
      QVERIFY(driver.done());
    }
    QCOMPARE(sp.texts(), std::vector<std::string>{"同名のファイルが存在します。\n上書きしてよろしいですか。"});
    QCOMPARE(FileLines(usedPath), QStringList{QStringLiteral("kept")});
    // Yes replaces it: only the predicted values.
    sp.clear();
    sp.answers = {true};
    {
      ModalDriver driver{AnswerSaveData(false, true, false, true)};
      usedData->trigger();
      QVERIFY(driver.done());
    }
    const QStringList predicted = FileLines(usedPath);
    QCOMPARE(predicted.size(), 26);
    QCOMPARE(predicted[0], QStringLiteral("Ypred"));
    QVERIFY(Near(predicted[1].toDouble(), Logistic(0), 2e-6));

    // Cancel, or no box checked: no save dialog, no file.
    asked = 0;
    for (bool ok : {false, true}) {
      ModalDriver driver{AnswerSaveData(false, false, false, ok)};
      usedData->trigger();
      QVERIFY(driver.done());
    }
    QCOMPARE(asked, 0);

    // The curve file's dialog comes up as the used-data export left it; .txt becomes .CSV.
    sp.clear();
    answer = work_.filePath(QStringLiteral("curve.txt"));
    curve->trigger();
    QCOMPARE(asked, 1);
    QCOMPARE(askedFilters, QStringList{U("カンマ区切りファイル (*.csv *.CSV)")});
    QCOMPARE(askedName, QStringLiteral("used.csv"));
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
    const QStringList lines = FileLines(work_.filePath(QStringLiteral("curve.CSV")));
    QCOMPARE(lines.size(), 1 + w.charts()->regression->dataCount());
    QCOMPARE(lines[0], U("時間(h),濁度(OD600)"));
    QCustomPlot* scatter = Find<QCustomPlot>(&w, "ChartScatter");
    QCOMPARE(lines[1].split(QLatin1Char(','))[0].toDouble(), scatter->xAxis->range().lower);
    for (int i = 1; i < lines.size(); ++i) {
      const QStringList xy = lines[i].split(QLatin1Char(','));
      QCOMPARE(xy.size(), 2);
      // 5 significant digits.
      QVERIFY2(Near(xy[1].toDouble(), Logistic(xy[0].toDouble()), 2e-4), qPrintable(lines[i]));
    }
    // Cancel writes nothing.
    answer.clear();
    QVERIFY(QFile::remove(work_.filePath(QStringLiteral("curve.CSV"))));
    curve->trigger();
    QVERIFY(!QFileInfo::exists(work_.filePath(QStringLiteral("curve.CSV"))));

    // Without the regression line there is no curve to save.
    Find<QAction>(&w, "ToolButtonRefresh")->trigger();
    QVERIFY(!curve->isEnabled());
    QVERIFY(usedData->isEnabled());
    // "閉じる(&C)" takes the data away.
    Find<QAction>(&w, "MenuClose")->trigger();
    QVERIFY(!usedData->isEnabled());
  }

  // The clipboard commands of the result page, the tables, the charts and the memo.
  void clipboardCopies() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* init = Find<StringGrid>(&w, "StringGridCoefInit");
    auto* coef = Find<StringGrid>(&w, "StringGridCoefficients");
    QCustomPlot* residual = Find<QCustomPlot>(&w, "ChartResidual");
    for (const char* chart : {"ChartScatter", "ChartResidual", "ChartQQ"})
      QVERIFY2(!Popup(Find<QCustomPlot>(&w, chart), "PopupCopyPlotData")->isEnabled(), chart);

    openAndFit(w);
    if (QTest::currentTestFailed()) return;
    for (const char* chart : {"ChartScatter", "ChartResidual", "ChartQQ"})
      QVERIFY2(Popup(Find<QCustomPlot>(&w, chart), "PopupCopyPlotData")->isEnabled(), chart);

    // "コピー": the equation, the read settings, then the three tables.
    Find<QPushButton>(&w, "ButtonCopyResults")->click();
    const QString summary = clipboard->text();
    QVERIFY2(summary.startsWith(U("回帰式\t") + Find<QComboBox>(&w, "ComboBoxEq")->currentText() +
                                QStringLiteral("\r\n\r\n")),
             qPrintable(summary.left(80)));
    QVERIFY(summary.contains(U("\r\n分散分析ANOVA\r\n")));
    QVERIFY(summary.contains(QStringLiteral("\r\nC0\t") + coef->cell(1, 1) + QLatin1Char('\t')));
    QVERIFY(summary.endsWith(QStringLiteral("\r\n")));

    // "表のコピー(&T)" on the coefficient table: every row, the header row too.
    Popup(coef, "PopupCopyTable")->trigger();
    const QStringList rows = clipboard->text().split(QStringLiteral("\r\n"));
    QCOMPARE(rows.size(), coef->rowCount() + 1);
    QCOMPARE(rows.last(), QString());
    QCOMPARE(rows[0].split(QLatin1Char('\t')).size(), coef->columnCount());
    QCOMPARE(rows[2].split(QLatin1Char('\t')).mid(0, 2), (QStringList{QStringLiteral("C1"), coef->cell(2, 1)}));

    // "指定範囲のコピー(&C)": one cell, then a block of two by two.
    coef->setCurrentCell(2, 1);
    Popup(coef, "PopupCopySelection")->trigger();
    QCOMPARE(clipboard->text(), coef->cell(2, 1) + QStringLiteral("\r\n"));
    coef->clearSelection();
    coef->setRangeSelected(QTableWidgetSelectionRange(1, 1, 2, 2), true);
    Popup(coef, "PopupCopySelection")->trigger();
    QCOMPARE(clipboard->text(), coef->cell(1, 1) + QLatin1Char('\t') + coef->cell(1, 2) + QStringLiteral("\r\n") +
                                    coef->cell(2, 1) + QLatin1Char('\t') + coef->cell(2, 2) + QStringLiteral("\r\n"));

    // "計算結果のコピー": the estimates become the initial values.
    Find<QPushButton>(&w, "ButtonCopyEstimates")->click();
    for (int k = 1; k <= 3; ++k) QCOMPARE(init->cell(k, 2), coef->cell(k, 1));

    // While a cell is being edited the selection command copies the editor's selected text.
    Find<QTabWidget>(&w, "PageControlMain")->setCurrentWidget(Find<QWidget>(&w, "TabSheetCondition1"));
    init->setCurrentCell(1, 2);
    init->editItem(init->item(1, 2));
    QLineEdit* editor = init->cellEditor();
    QVERIFY(editor);
    editor->setText(QStringLiteral("12345"));
    editor->setSelection(1, 3);
    Popup(init, "PopupCopySelection")->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("234"));
    QTest::keyClick(editor, Qt::Key_Escape);

    // "プロットデータのコピー(&P)" on the residual chart: its axis titles over the scatter
    // chart's data points (time and turbidity), not the residuals.
    Popup(residual, "PopupCopyPlotData")->trigger();
    const QStringList plotted = clipboard->text().split(QStringLiteral("\r\n"));
    QCOMPARE(plotted.size(), 27);
    QCOMPARE(plotted[0], residual->xAxis->label() + QLatin1Char('\t') + residual->yAxis->label());
    const QStringList source = GrowthLines();
    for (int i = 0; i < 25; ++i) {
      const QStringList cells = source[i].split(QLatin1Char(','));
      const QStringList xy = plotted[i + 1].split(QLatin1Char('\t'));
      QCOMPARE(xy.size(), 2);
      QCOMPARE(xy[0].toDouble(), cells[0].toDouble());
      QCOMPARE(xy[1].toDouble(), cells[1].toDouble());
    }

    // The memo's "表のコピー(&T)" copies its text.
    auto* memo = Find<QPlainTextEdit>(&w, "Memo");
    memo->setPlainText(U("培養ロット LB\n2回目"));
    Popup(memo, "PopupCopyTable")->trigger();
    QCOMPARE(clipboard->text(), U("培養ロット LB\n2回目"));

    // Before any fit "計算結果のコピー" has nothing to copy and says so.
    sp.clear();
    Find<QAction>(&w, "MenuClose")->trigger();
    combo(w)->setCurrentIndex(2);
    emit combo(w)->activated(2);
    const QString before = init->cell(1, 2);
    Find<QPushButton>(&w, "ButtonCopyEstimates")->click();
    QCOMPARE(sp.texts(), std::vector<std::string>{"計算結果がありません。"});
    QCOMPARE(init->cell(1, 2), before);
  }

  // Masking switches the file tool buttons off and gives them back as they were.
  void maskingGivesBackTheToolButtons() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openAndFit(w);
    if (QTest::currentTestFailed()) return;
    struct Case {
      const char* name;
      bool afterMasking;
    };
    // The overwrite save needs a current settings file.
    const Case cases[] = {{"ToolButtonOpenSettings", true},   {"ToolButtonOpenData", true},
                          {"ToolButtonSaveSettingsNew", true}, {"ToolButtonSaveSettingsOver", false},
                          {"ToolButtonRun", true},             {"ToolButtonReadSettings", true},
                          {"ToolButtonMakeData", true}};
    auto* masking = Find<QAction>(&w, "ToolButtonMasking");
    masking->trigger();
    for (const Case& c : cases) QVERIFY2(!Find<QAction>(&w, c.name)->isEnabled(), c.name);
    masking->trigger();
    for (const Case& c : cases) QVERIFY2(Find<QAction>(&w, c.name)->isEnabled() == c.afterMasking, c.name);
    // Removing all masks passes through masking mode too.
    masking->trigger();
    QTest::mouseClick(Find<QCustomPlot>(&w, "ChartScatter"), Qt::LeftButton, {},
                      w.charts()->scatterView->pixelOf(*w.charts()->data, 3).toPoint());
    masking->trigger();
    Find<QAction>(&w, "MenuUnmask")->trigger();
    QCOMPARE(w.charts()->data->count(), 25);
    for (const Case& c : cases) QVERIFY2(Find<QAction>(&w, c.name)->isEnabled() == c.afterMasking, c.name);
    QVERIFY2(sp.shown.empty(), Said(sp).constData());
  }

  // The run and stop buttons stand above the right-hand pages, wherever the splitter is.
  void runButtonsAboveTheRightPages() {
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* toolBar = Find<QToolBar>(&w, "ToolBarMain");
    auto* pages = Find<QTabWidget>(&w, "PageControlMain");
    auto* splitter = Find<QSplitter>(&w, "Splitter");
    auto runLeft = [&] {
      QWidget* run = toolBar->widgetForAction(Find<QAction>(&w, "ToolButtonRun"));
      return run->isVisible() ? run->mapTo(&w, QPoint(0, 0)).x() : -1;
    };
    auto pagesLeft = [&] { return pages->mapTo(&w, QPoint(0, 0)).x(); };
    QTRY_VERIFY2(std::abs(runLeft() - pagesLeft()) <= 3, qPrintable(QStringLiteral("%1 %2").arg(runLeft()).arg(pagesLeft())));
    for (int right : {420, 700}) {
      const int total = splitter->sizes()[0] + splitter->sizes()[1];
      splitter->setSizes({total - right, right});
      QTRY_VERIFY2(std::abs(runLeft() - pagesLeft()) <= 3,
                   qPrintable(QStringLiteral("%1 %2").arg(runLeft()).arg(pagesLeft())));
    }
    w.resize(1100, 800);
    QTRY_VERIFY2(std::abs(runLeft() - pagesLeft()) <= 3, qPrintable(QStringLiteral("%1 %2").arg(runLeft()).arg(pagesLeft())));
  }

  // The read-settings dialog's table pane: at least the stored width, written back at close.
  void readSettingsPaneWidthFromIni() {
    const std::string iniPath = ProgramIniPath();
    // A dialog size that fits the test screen, with and without a stored pane width.
    auto writeIni = [&](int paneWidth) {
      QFile::remove(QString::fromStdString(iniPath));
      TProgramIni ini;
      ini.inputWidth = 780;
      ini.inputHeight = 560;
      ini.inputPanel1Width = paneWidth;
      return SaveProgramIniFile(iniPath, ini, nullptr);
    };
    // The table pane's width on the screen once the dialog is shown.
    auto shownWidth = [](MainWindow& w) {
      TFrmReadData* dialog = w.readDataDialog();
      dialog->show();
      if (!QTest::qWaitForWindowExposed(dialog)) return -1;
      const int width = Find<QSplitter>(dialog, "SplitterReadData")->widget(0)->width();
      dialog->hide();
      return width;
    };
    auto writtenWidth = [&] {
      TProgramIni written;
      return LoadProgramIniFile(iniPath, written, nullptr) ? written.inputPanel1Width : -1;
    };
    QVERIFY(writeIni(0));
    int designed = 0;
    {
      MainWindow w;
      QCOMPARE(w.readDataDialog()->width(), 780);
      designed = shownWidth(w);
    }
    QVERIFY(designed > 100);
    for (int stored : {designed - 100, designed + 20}) {
      QVERIFY(writeIni(stored));
      MainWindow w;
      QCOMPARE(shownWidth(w), std::max(stored, designed));
      w.close();
      QCOMPARE(writtenWidth(), std::max(stored, designed));
    }
    // A session that never shows the dialog keeps the stored width.
    QVERIFY(writeIni(designed + 20));
    {
      MainWindow w;
      w.close();
    }
    QCOMPARE(writtenWidth(), designed + 20);
    QFile::remove(QString::fromStdString(iniPath));
  }

  // The equation dialog's size, column widths and registered-equation number between runs.
  void equationDialogSettingsFromIni() {
    const std::string iniPath = ProgramIniPath();
    QFile::remove(QString::fromStdString(iniPath));
    TProgramIni ini;
    ini.generalModelNo = 2;
    QVERIFY(SaveProgramIniFile(iniPath, ini, nullptr));
    TEquationFormIni form;
    form.width = 820;
    form.height = 300;  // below the smallest height
    form.formColumn = 280;
    form.nameColumn = 150;
    form.derivColumn = 240;
    QVERIFY(SaveEquationFormIniFile(iniPath, form, nullptr));
    int shownName = 0, shownDeriv = 0;
    {
      MainWindow w;
      TFrmEquSet* dialog = w.equationDialog();
      QCOMPARE(dialog->size(), QSize(820, TEquationFormIni::kMinHeight));
      QCOMPARE(dialog->registryGrid()->columnWidth(1), 280);
      QCOMPARE(int(w.analysis().dialog.iEq), 2);
      // The name and derivative columns are the grids' last and fill them: what is written
      // is the width they have.
      dialog->registryGrid()->setColumnWidth(1, 300);
      shownName = dialog->registryGrid()->columnWidth(2);
      shownDeriv = dialog->derivativeGrid()->columnWidth(1);
      w.analysis().dialog.iEq = 1;
      w.close();
    }
    TEquationFormIni written;
    QVERIFY(LoadEquationFormIniFile(iniPath, written, nullptr));
    QCOMPARE(written.width, std::optional<int>(820));
    QCOMPARE(written.height, std::optional<int>(TEquationFormIni::kMinHeight));
    QCOMPARE(written.formColumn, std::optional<int>(300));
    QCOMPARE(written.nameColumn, std::optional<int>(shownName));
    QCOMPARE(written.derivColumn, std::optional<int>(shownDeriv));
    TProgramIni writtenIni;
    QVERIFY(LoadProgramIniFile(iniPath, writtenIni, nullptr));
    QCOMPARE(int(writtenIni.generalModelNo), 1);
    QFile::remove(QString::fromStdString(iniPath));
  }

 private:
  static QComboBox* combo(MainWindow& w) { return Find<QComboBox>(&w, "ComboBoxEq"); }
};

int RunExportsJourneyTest(int argc, char** argv) {
  ExportsJourneyTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "ExportsJourneyTest.moc"
