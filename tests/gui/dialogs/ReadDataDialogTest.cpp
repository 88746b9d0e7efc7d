// The read-settings dialog driven through its widgets: a comma-separated file opened through
// the read settings, y, x and a condition typed into the controls, "読み込む" pressed; what the
// grid, the status bars and the row labels show, and what core received. Cancel, grid editing
// (rows, columns, masks, typing, repeated paste), the time-series and workbook tabs, the
// progress dialog and the message boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/Analysis.h"
#include "data/DataTexts.h"
#include "data/ExcelFile.h"
#include "data/SdfFile.h"
#include "data/SeriesTexts.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ReadDataDialog.h"
#include "grids/DataGrid.h"
#include "grids/StringGrid.h"
#include "qt/QtPrompter.h"
#include "qt/StatusPanels.h"
#include "support/Prompter.h"

using namespace curvalon;

namespace {

namespace dx = data_text;
using grid_edit::TCellRect;

const std::string kLine = CURVALON_TEST_DATA "/app/line.csv";
const std::string kKinds = CURVALON_TEST_DATA "/sources/kinds.xlsx";

template <class T>
T* Find(QObject* parent, const char* name) {
  T* t = parent->findChild<T*>(QString::fromLatin1(name));
  if (!t) qFatal("widget %s not found", name);
  return t;
}

QString Panel(QObject* dlg, const char* name) { return Find<StatusPanel>(dlg, name)->text(); }

// Runs script inside the dialog's modal loop; a script that leaves the dialog open has it
// cancelled, so that a failing check never hangs the test.
int RunModal(TFrmReadData& dlg, const std::function<int()>& open, const std::function<void()>& script) {
  bool ran = false;
  QTimer::singleShot(0, &dlg, [&] {
    ran = true;
    script();
    if (dlg.isVisible()) dlg.reject();
  });
  const int r = open();
  if (!ran) qWarning("the dialog was never shown");
  return r;
}

// Answers the next modal window other than `except` with step (polled, 5 s at most).
void OnNextModal(QWidget* except, std::function<void(QWidget*)> step) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, except, step, tries] {
    QWidget* w = QApplication::activeModalWidget();
    if ((w && w != except) || ++*tries > 250) {
      timer->stop();
      timer->deleteLater();
      if (w && w != except) step(w);
    }
  });
  timer->start(20);
}

// The colour painted in the middle of the label cell of a grid row (left of its text).
QColor LabelColour(TDataGrid* grid, int gridRow) {
  QHeaderView* vh = grid->verticalHeader();
  const QImage img = vh->grab().toImage();
  const int y = vh->sectionViewportPosition(gridRow - 1) + vh->sectionSize(gridRow - 1) / 2;
  return img.pixelColor(2, y);
}

QString Cell(TDataGrid* grid, int gridRow, int gridCol) {
  return grid->model()->index(gridRow - 1, gridCol - 1).data().toString();
}

void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  emit edit->editingFinished();
}

// A small two-channel SDF file with three bursts: sample s of channel j in burst k holds
// raw value 100 k + 10 j + s, scaled by A = 0.5, B = 1.
std::string MakeSdf(const QString& folder) {
  const std::string path = (folder + "/three.sdf").toStdString();
  TSDFdata d;
  d.Comment = "test";
  d.Nch = 2;
  d.NS = 4;
  d.DT = 1;
  d.SampInterUnit = 2;
  d.Iteration = 3;
  d.BurstInterval = 1;
  d.BurstInterUnit = 3;
  d.StartTime = 45366.5;
  d.ChItem = {"press", "temp"};
  d.ChScale = {"kPa", "K"};
  d.A = {0.5f, 0.5f};
  d.B = {1, 1};
  d.ReserveMemArea();
  if (!d.SaveSDFHeader(path)) return {};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 2; ++j)
      for (int s = 0; s < 4; ++s) d.DataInt[j][s] = static_cast<std::int16_t>(100 * k + 10 * j + s);
    if (!d.WriteSDFData(path, k)) return {};
  }
  return path;
}

}  // namespace

class ReadDataDialogTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;

  // line.csv opened as a source, as the main window's open command does.
  void open(TAnalysis& a, const std::string& name = kLine) {
    std::vector<long long> masks;
    QVERIFY(a.rd.OpenSource(name, masks));
  }

  // line.csv opened and confirmed with the default settings: what the input screen then shows
  // (opening keeps the table before the source as the backup; the input screen takes its own).
  void openConfirmed(TAnalysis& a, TFrmReadData& dlg) {
    open(a);
    const int r = RunModal(dlg, [&] { return dlg.execForSource(); },
                           [&] { Find<QToolButton>(&dlg, "ButtonRead")->click(); });
    QCOMPARE(r, int(QDialog::Accepted));
  }

 private slots:

  // y = column 2, x1 = column 1, condition A1<>3 typed into the controls, then "読み込む": the
  // grid shows the file, the settings reach core, the run takes five of the six rows, and the
  // label cells show the row states the runs left when the dialog opens again.
  void confirmTakesTypedSettings() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TAnalysis a(folder_.path().toStdString());
    open(a);
    TFrmReadData dlg(a);
    const int r = RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
      QCOMPARE(dlg.windowTitle(), QStringLiteral("データの読み込み設定 - line.csv"));
      TDataGrid* grid = dlg.dataGrid();
      QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A1"));
      QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("A3"));
      QCOMPARE(grid->model()->headerData(6, Qt::Vertical).toString(), QStringLiteral("7"));
      QCOMPARE(Cell(grid, 1, 2), QStringLiteral("y"));
      QCOMPARE(Cell(grid, 7, 3), QStringLiteral("0.5"));
      QCOMPARE(Panel(&dlg, "TablePanel0"), QString::fromUtf8(dx::kUnchanged));
      // Only the tab of a comma-separated source is shown.
      auto* tabs = Find<QTabWidget>(&dlg, "TabSource");
      QVERIFY(tabs->isTabVisible(0));
      QVERIFY(!tabs->isTabVisible(1) && !tabs->isTabVisible(2));

      // Skip, step and last row are taken without counting as a change.
      TypeInto(Find<QLineEdit>(&dlg, "EditSkipRow"), "1");
      QCOMPARE(Panel(&dlg, "TablePanel0"), QString::fromUtf8(dx::kUnchanged));
      TypeInto(Find<QLineEdit>(&dlg, "EditY"), "2");
      QCOMPARE(Panel(&dlg, "TablePanel0"), QString::fromUtf8(dx::kChanged));
      Find<StringGrid>(&dlg, "StringGridExpVar")->item(1, 1)->setText("1");
      Find<QCheckBox>(&dlg, "CheckBoxConditionalEq")->click();
      TypeInto(Find<QLineEdit>(&dlg, "EditConditionalEq"), "A1<>3");
      Find<QToolButton>(&dlg, "ButtonRead")->click();
      QVERIFY(!dlg.isVisible());
    });
    QCOMPARE(r, int(QDialog::Accepted));
    QVERIFY(dlg.dataOrSettingsChanged());
    QVERIFY(sp.shown.empty());
    QCOMPARE(a.rd.Ycol, 2);
    QCOMPARE(int(a.rd.Xcol[1]), 1);
    QVERIFY(a.rd.Settings.ConditionOn);
    QCOMPARE(a.rd.Settings.Condition, std::string("A1<>3"));
    QCOMPARE(a.rd.nofdata, 6LL);
    QVERIFY(!a.rd.TempTable);  // the backup went with the dialog

    QVERIFY(a.LoadObservations());
    QCOMPARE(a.s.NS, 5);
    const std::vector<double> y{2.1, 3.9, 7.8, 10.1, 12.2};
    for (int i = 0; i < 5; ++i) QCOMPARE(a.s.y[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);

    // Row 1 (item names) was never a candidate and row 4 (x = 3) failed the condition: both
    // stay unset. Confirmed again with the condition A1<>4, row 4 is used and row 5, used
    // before, is only looked at.
    QCOMPARE(a.rd.Mask[3], rpUnset);
    RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
      TypeInto(Find<QLineEdit>(&dlg, "EditConditionalEq"), "A1<>4");
      Find<QToolButton>(&dlg, "ButtonRead")->click();
    });
    QVERIFY(a.LoadObservations());
    RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
      TDataGrid* grid = dlg.dataGrid();
      QCOMPARE(LabelColour(grid, 1), FixedCellColor());
      QCOMPARE(LabelColour(grid, 2), QColor(0, 255, 255));
      QCOMPARE(LabelColour(grid, 4), QColor(0, 255, 255));
      QCOMPARE(LabelColour(grid, 5), QColor(Qt::white));
      QCOMPARE(Panel(&dlg, "TablePanel0"), QString::fromUtf8(dx::kUnchanged));
      Find<QToolButton>(&dlg, "ButtonCancel")->click();
    });
  }

  // Settings that do not compile keep the dialog open with the message on the yellow bar and
  // the focus on the control to correct; the two refusals by box say so in a box.
  void rejectedConfirmations() {
    struct Case {
      const char* what;
      std::function<void(TFrmReadData&)> edit;
      const char* status;   // settings-pane status, or nullptr
      const char* box;      // box text, or nullptr
      const char* focused;  // object name of the widget that gets the focus, or nullptr
      int focusRow;
    };
    const Case cases[] = {
        {"objective", [](TFrmReadData& d) { TypeInto(Find<QLineEdit>(&d, "EditYFunc"), "Y+A7"); }, dx::kBadObjective,
         nullptr, "EditYFunc", 0},
        {"weight", [](TFrmReadData& d) { TypeInto(Find<QLineEdit>(&d, "EditWtFunc"), "Y*X9"); }, dx::kBadWeight,
         nullptr, "EditWtFunc", 0},
        {"explanatory", [](TFrmReadData& d) { Find<StringGrid>(&d, "StringGridExpVar")->item(1, 2)->setText("X*Q"); },
         dx::kBadExplanatory, nullptr, "StringGridExpVar", 1},
        {"variable", [](TFrmReadData& d) { Find<StringGrid>(&d, "StringGridConst")->item(2, 1)->setText("V1*2"); },
         dx::kUndefinedVariable, nullptr, "StringGridConst", 2},
        {"x column not chosen",
         [](TFrmReadData& d) { Find<StringGrid>(&d, "StringGridExpVar")->item(1, 1)->setText("abc"); }, nullptr,
         dx::kSelectAllX, nullptr, 0},
    };
    for (const Case& c : cases) {
      ScriptedPrompter sp;
      ScopedPrompter scope(sp);
      TAnalysis a(folder_.path().toStdString());
      open(a);
      TFrmReadData dlg(a);
      RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
        c.edit(dlg);
        Find<QToolButton>(&dlg, "ButtonRead")->click();
        QVERIFY2(dlg.isVisible(), c.what);
        QCOMPARE(Panel(&dlg, "SettingsPanel"), c.status ? QString::fromUtf8(c.status) : QString());
        if (c.status) {
          // Black on yellow while it has a message.
          auto* panel = Find<StatusPanel>(&dlg, "SettingsPanel");
          QCOMPARE(panel->grab().toImage().pixelColor(panel->width() - 4, panel->height() / 2), QColor(Qt::yellow));
        }
        QCOMPARE(sp.texts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        if (c.focused) {
          QVERIFY2(dlg.focusWidget() == Find<QWidget>(&dlg, c.focused), c.what);
          if (auto* g = qobject_cast<StringGrid*>(dlg.focusWidget())) QCOMPARE(g->currentRow(), c.focusRow);
        }
      });
    }
  }

  // Typing with Enter moving right, an inserted row, a set mask, a paste: Cancel puts the table
  // and the masks back exactly, size included.
  void cancelRestoresTableAndMasks() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TAnalysis a(folder_.path().toStdString());
    TFrmReadData dlg(a);
    openConfirmed(a, dlg);
    const TDataTable before = a.rd.Table;
    const std::vector<TRowProperty> masks = a.rd.Mask;
    const int r = RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
      TDataGrid* grid = dlg.dataGrid();
      grid->setFocus();
      grid->setCurrentGridCell(3, 2);
      // The first key opens the cell editor and goes into it; Enter commits.
      QTest::keyClick(grid, Qt::Key_9);
      auto* editor = grid->viewport()->findChild<QLineEdit*>();
      QVERIFY(editor);
      QTest::keyClick(editor, Qt::Key_9);
      QTest::keyClick(editor, Qt::Key_Return);
      QApplication::processEvents();  // the delegate commits on the next turn of the loop
      QCOMPARE(Cell(grid, 3, 2), QStringLiteral("99"));
      QCOMPARE(grid->currentGridCol(), 3);  // Enter moved one cell to the right
      QCOMPARE(Panel(&dlg, "TablePanel0"), QString::fromUtf8(dx::kChanged));
      QVERIFY(a.rd.isDataModified);
      grid->insertRow();
      grid->setCurrentGridCell(5, 1);
      grid->setMask();
      QApplication::clipboard()->setText("a\tb\r\n");
      grid->selectGridRect({1, 1, 1, 1});
      grid->pasteBlock();
      QCOMPARE(Cell(grid, 1, 2), QStringLiteral("b"));
      QCOMPARE(a.rd.Table.RowCount(), before.RowCount() + 1);
      Find<QToolButton>(&dlg, "ButtonCancel")->click();
    });
    QCOMPARE(r, int(QDialog::Rejected));
    QVERIFY(a.rd.Table == before);
    QVERIFY(a.rd.Mask == masks);
    QVERIFY(!a.rd.TempTable);
  }

  // Rows: an inserted row is empty, labelled and used; a deleted row takes its mask with it and
  // the masks below move up by exactly one. Columns keep the "A" + number headers. The masks'
  // menu entries follow the row's state.
  void rowsColumnsAndMasks() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TAnalysis a(folder_.path().toStdString());
    open(a);
    TFrmReadData dlg(a);
    RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
      TDataGrid* grid = dlg.dataGrid();
      TReadData& rd = a.rd;
      grid->setCurrentGridCell(6, 1);  // data row index 5: x = 5
      grid->setMask();
      QCOMPARE(rd.Mask[5], rpMasked);
      QCOMPARE(LabelColour(grid, 6), QColor(Qt::red));
      QVERIFY(rd.isMaskModified);
      QMenu* menu = grid->contextMenu();
      auto action = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
      QVERIFY(!action("MenuSetMask")->isEnabled());
      QVERIFY(action("MenuRemoveMask")->isEnabled());

      // Insert below grid row 2: the new row 3 is empty, used, and rows from there renumber.
      grid->setCurrentGridCell(2, 1);
      action("MenuInsertRow")->trigger();
      QCOMPARE(rd.Table.RowCount(), 9);
      QCOMPARE(Cell(grid, 3, 1), QString());
      QCOMPARE(rd.Mask.size(), std::size_t(8));
      QCOMPARE(rd.Mask[2], rpUsed);
      QCOMPARE(rd.Mask[6], rpMasked);  // the masked row moved down with its row
      QCOMPARE(grid->model()->headerData(7, Qt::Vertical).toString(), QStringLiteral("8"));
      QCOMPARE(Cell(grid, 7, 1), QStringLiteral("5"));

      // Delete grid row 2 (x = 1) after the question: the mask moves up by one.
      sp.answers = {true};
      grid->setCurrentGridCell(2, 1);
      action("MenuDeleteRow")->trigger();
      QCOMPARE(sp.texts(), std::vector<std::string>{"削除しますか。"});
      QCOMPARE(rd.Table.RowCount(), 8);
      QCOMPARE(rd.Mask[5], rpMasked);
      QCOMPARE(Cell(grid, 6, 1), QStringLiteral("5"));
      QCOMPARE(LabelColour(grid, 6), QColor(Qt::red));
      // A No keeps the row.
      sp.clear();
      sp.answers = {false};
      action("MenuDeleteRow")->trigger();
      QCOMPARE(rd.Table.RowCount(), 8);

      // Removing the mask: used again, the label its plain row number.
      grid->setCurrentGridCell(6, 1);
      grid->removeMask();
      QCOMPARE(rd.Mask[5], rpUsed);
      QCOMPARE(grid->model()->headerData(5, Qt::Vertical).toString(), QStringLiteral("6"));

      // A column right of column 1: column 2 is empty, the old column 2 (y) moved to 3.
      grid->setCurrentGridCell(1, 1);
      action("MenuInsertCol")->trigger();
      QCOMPARE(rd.Table.ColCount(), 5);
      QCOMPARE(grid->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("A4"));
      QCOMPARE(Cell(grid, 1, 2), QString());
      QCOMPARE(Cell(grid, 1, 3), QStringLiteral("y"));
      sp.answers = {true};
      grid->setCurrentGridCell(1, 2);
      action("MenuDeleteCol")->trigger();
      QCOMPARE(rd.Table.ColCount(), 4);
      QCOMPARE(Cell(grid, 1, 2), QStringLiteral("y"));
      QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("A3"));

      // Whole-row selection disables the column commands.
      grid->setWholeRowSelection(true);
      grid->contextMenu();
      QVERIFY(!action("MenuInsertCol")->isEnabled());
      QVERIFY(!action("MenuDeleteCol")->isEnabled());
      QVERIFY(action("MenuInsertRow")->isEnabled());
    });
  }

  // The paste rule on its own: a block repeated over a larger selection, each repetition
  // starting inside it; cells beyond the table are skipped; the clipboard text of a block.
  void pasteRepetition() {
    using grid_edit::ParseBlock;
    using grid_edit::PasteRepeated;
    const auto block = ParseBlock("a\tb\r\nc\td\r\n");
    QCOMPARE(block.size(), std::size_t(2));
    struct Case {
      const char* what;
      TCellRect sel;
      int rows, cols;
      std::vector<std::string> expected;  // the grid row by row, "." for unwritten
    };
    const Case cases[] = {
        {"2x2 into 4x4: four copies", {0, 0, 3, 3}, 4, 4, {"abab", "cdcd", "abab", "cdcd"}},
        {"2x2 into one cell", {1, 1, 1, 1}, 4, 4, {"....", ".ab.", ".cd.", "...."}},
        {"near the edge", {2, 3, 2, 3}, 4, 4, {"....", "....", "...a", "...c"}},
        {"3x3 selection: starts inside, written whole", {0, 0, 2, 2}, 5, 5,
         {"abab.", "cdcd.", "abab.", "cdcd.", "....."}},
    };
    for (const Case& c : cases) {
      std::vector<std::string> g(static_cast<std::size_t>(c.rows), std::string(static_cast<std::size_t>(c.cols), '.'));
      PasteRepeated(block, c.sel, c.rows, c.cols,
                    [&](int r, int col, const std::string& t) { g[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] = t[0]; });
      QVERIFY2(g == c.expected, c.what);
    }
    const std::string text = grid_edit::BlockText([](int r, int c) { return std::to_string(10 * r + c); }, {1, 1, 3, 2});
    QCOMPARE(text, std::string("11\t12\r\n21\t22\r\n31\t32\r\n"));
  }

  // The same through the grid: Ctrl+C of a block and Ctrl+V over a larger selection of a new
  // table; confirming the typed table asks whether to save it.
  void newTablePasteAndConfirm() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TAnalysis a(folder_.path().toStdString());
    TFrmReadData dlg(a);
    const int r = RunModal(dlg, [&] { return dlg.execForNewTable(TMakeDataSize{}); }, [&] {
      TDataGrid* grid = dlg.dataGrid();
      QCOMPARE(a.rd.Table.ColCount(), 3);
      QCOMPARE(a.rd.Table.RowCount(), 11);
      QCOMPARE(Cell(grid, 1, 1), QString());
      QCOMPARE(Find<QTabWidget>(&dlg, "TabSource")->currentIndex(), 0);
      a.rd.Table.SetCell(1, 1, "x");
      a.rd.Table.SetCell(2, 1, "y");
      a.rd.Table.SetCell(1, 2, "1");
      a.rd.Table.SetCell(2, 2, "2");
      a.rd.Table.SetCell(1, 3, "3");
      a.rd.Table.SetCell(2, 3, "5");
      grid->gridModel()->reload();
      grid->setFocus();
      grid->selectGridRect({2, 1, 3, 2});
      QTest::keySequence(grid, QKeySequence::Copy);
      QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1\t2\r\n3\t5\r\n"));
      grid->selectGridRect({4, 1, 10, 2});
      QTest::keySequence(grid, QKeySequence::Paste);
      for (int row = 4; row <= 10; ++row) {
        const bool odd = (row - 4) % 2 == 0;
        QCOMPARE(Cell(grid, row, 1), odd ? QStringLiteral("1") : QStringLiteral("3"));
        QCOMPARE(Cell(grid, row, 2), odd ? QStringLiteral("2") : QStringLiteral("5"));
      }
      QVERIFY(a.rd.isDataModified);
      Find<StringGrid>(&dlg, "StringGridExpVar")->item(1, 1)->setText("1");
      TypeInto(Find<QLineEdit>(&dlg, "EditY"), "2");
      sp.answers = {false};
      Find<QToolButton>(&dlg, "ButtonRead")->click();
    });
    QCOMPARE(r, int(QDialog::Accepted));
    QCOMPARE(sp.texts(), std::vector<std::string>{dx::kSaveNewTable});
    QCOMPARE(a.rd.isDataSource, dsTable);
    QVERIFY(a.LoadObservations());
    QCOMPARE(a.s.NS, 9);
  }

  // Opened from a chart point: the row is selected whole and the table cannot be edited; a
  // click into it leaves the row selection.
  void openedAtRow() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TAnalysis a(folder_.path().toStdString());
    TFrmReadData dlg(a);
    openConfirmed(a, dlg);
    RunModal(dlg, [&] { return dlg.execForRow(4); }, [&] {
      TDataGrid* grid = dlg.dataGrid();
      QCOMPARE(grid->currentGridRow(), 4);
      QVERIFY(grid->wholeRowSelection());
      QVERIFY(grid->selectionModel()->isRowSelected(3, {}));
      QVERIFY(!(grid->model()->flags(grid->model()->index(3, 1)) & Qt::ItemIsEditable));
      grid->insertRow();
      QCOMPARE(a.rd.Table.RowCount(), 8);  // refused while read-only
      QApplication::clipboard()->setText("z");
      grid->pasteBlock();
      QCOMPARE(Cell(grid, 4, 1), QStringLiteral("3"));
      const QRect cell = grid->visualRect(grid->model()->index(1, 1));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
      QVERIFY(!grid->wholeRowSelection());
      Find<QToolButton>(&dlg, "ButtonCancel")->click();
    });
    // Shown for a source again, the table is editable.
    RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
      QVERIFY(dlg.dataGrid()->model()->flags(dlg.dataGrid()->model()->index(3, 1)) & Qt::ItemIsEditable);
    });
  }

  // A time-series file: the header dialog first (its "読込み"), then the table with the item
  // and unit rows; the burst scroll bar reloads the rows and the start time.
  void timeSeriesTab() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const std::string path = MakeSdf(folder_.path());
    QVERIFY(!path.empty());
    TAnalysis a(folder_.path().toStdString());
    TFrmReadData dlg(a);
    bool headerShown = false;
    OnNextModal(nullptr, [&](QWidget* w) {
      headerShown = w->objectName() == "FrmSDFdata";
      QCOMPARE(w->windowTitle(), QString::fromUtf8(series_text::kHeaderCaption));
      QCOMPARE(Find<StringGrid>(w, "StringGridCh")->cell(2, 1), QStringLiteral("temp"));
      Find<QPushButton>(w, "ButtonLoad")->click();
    });
    std::vector<long long> masks;
    QVERIFY(a.rd.OpenSource(path + "/Burst:1", masks));
    QVERIFY(headerShown);
    RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
      TDataGrid* grid = dlg.dataGrid();
      auto* tabs = Find<QTabWidget>(&dlg, "TabSource");
      QVERIFY(tabs->isTabVisible(2) && !tabs->isTabVisible(0));
      QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("Item"));
      QCOMPARE(Cell(grid, 1, 1), QStringLiteral("press"));
      QCOMPARE(Cell(grid, 2, 2), QStringLiteral("K"));
      // Burst 1 (position 2): raw 100 + s -> 0.5 * raw + 1.
      auto* bar = Find<QScrollBar>(&dlg, "ScrollBarBurst");
      QCOMPARE(bar->minimum(), 1);
      QCOMPARE(bar->maximum(), 3);
      QCOMPARE(bar->value(), 2);
      QCOMPARE(Cell(grid, 3, 1), QStringLiteral("51"));
      QCOMPARE(Find<QLineEdit>(&dlg, "EditStartTime")->text(), QStringLiteral("2024/03/15 12:01:00 000"));
      bar->setValue(3);
      QCOMPARE(Cell(grid, 3, 1), QStringLiteral("101"));
      QCOMPARE(Cell(grid, 6, 2), QStringLiteral("107.5"));
      QCOMPARE(Find<QLineEdit>(&dlg, "EditStartTime")->text(), QStringLiteral("2024/03/15 12:02:00 000"));
      QCOMPARE(a.rd.BurstID, std::uint16_t(2));
      // The third panel: the time of the current sample (1 s apart).
      grid->setCurrentGridCell(5, 1);
      QCOMPARE(Panel(&dlg, "TablePanel1"), QStringLiteral("3行,1列"));
      QCOMPARE(Panel(&dlg, "TablePanel2"), QStringLiteral("2024/03/15 12:02:02 000"));
      Find<StringGrid>(&dlg, "StringGridExpVar")->item(1, 1)->setText("2");
      Find<QToolButton>(&dlg, "ButtonRead")->click();
    });
    QCOMPARE(a.rd.ConfirmedFileName(), path + "/Burst:2");
  }

  // A workbook: the sheet list holds the sheets, the one asked for is shown; choosing another
  // reads it into the grid.
  void workbookSheets() {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TAnalysis a(folder_.path().toStdString());
    open(a, kKinds + "/Sheet:Second");
    std::vector<std::string> names;
    QVERIFY(ListWorkbookSheets(kKinds, names, nullptr));
    TSheetRange first;
    QVERIFY(ReadWorkbookSheet(kKinds, 0, first, nullptr));
    TFrmReadData dlg(a);
    RunModal(dlg, [&] { return dlg.execForSource(); }, [&] {
      auto* combo = Find<QComboBox>(&dlg, "ComboBoxSheet");
      QCOMPARE(combo->count(), int(names.size()));
      QCOMPARE(combo->currentText(), QStringLiteral("Second"));
      QVERIFY(Find<QTabWidget>(&dlg, "TabSource")->isTabVisible(1));
      combo->setCurrentIndex(0);
      emit combo->activated(0);
      QCOMPARE(a.rd.SheetName, names[0]);
      TDataGrid* grid = dlg.dataGrid();
      QCOMPARE(grid->model()->rowCount(), int(first.rows));
      QCOMPARE(grid->model()->columnCount(), int(first.cols));
      for (long long r = 0; r < first.rows; ++r)
        for (long long c = 0; c < first.cols; ++c)
          QCOMPARE(Cell(grid, int(r) + 1, int(c) + 1), QString::fromStdString(first.at(r, c)));
    });
  }

  void progressDialog() {
    TProgressDialog p;
    p.Reset("作業中");
    QVERIFY(p.isVisible());
    QCOMPARE(p.windowTitle(), QStringLiteral("作業中"));
    p.BarPosition(100);
    QCOMPARE(p.percentLabel()->text(), QStringLiteral("100 %"));
    QCOMPARE(p.bar()->value(), 100);
    QTest::mouseClick(p.cancelButton(), Qt::LeftButton);
    QVERIFY(p.isCancel());
    QVERIFY(!p.isVisible());
    // A new piece of work starts uncancelled, at 0.
    p.Reset("次");
    QVERIFY(!p.isCancel());
    QCOMPARE(p.percentLabel()->text(), QStringLiteral("0 %"));
    p.Finish();
    QVERIFY(!p.isVisible());
  }

  // The boxes: a question with "はい" / "いいえ", a message with "OK".
  void messageBoxes() {
    QtPrompter qp;
    ScopedPrompter scope(qp);
    for (bool yes : {true, false}) {
      QStringList buttons;
      QString text;
      OnNextModal(nullptr, [&, yes](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        text = box->text();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        for (QAbstractButton* b : box->buttons())
          if (b->text() == (yes ? "はい" : "いいえ")) b->click();
      });
      QCOMPARE(prompter().question("削除しますか。"), yes);
      QCOMPARE(text, QStringLiteral("削除しますか。"));
      QCOMPARE(buttons, (QStringList{"はい", "いいえ"}));
    }
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextModal(nullptr, [&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY(box);
      icon = box->icon();
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      box->buttons().first()->click();
    });
    prompter().message(MsgKind::Warning, dx::kMaskMissing);
    QCOMPARE(buttons, QStringList{"OK"});
    QCOMPARE(icon, QMessageBox::Warning);
  }
};

int RunReadDataDialogTest(int argc, char** argv) {
  ReadDataDialogTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "ReadDataDialogTest.moc"
