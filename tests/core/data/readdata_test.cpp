// Read settings: defaults, confirmation and its messages, compilation of the formulas, the
// columns read as numbers, candidate rows, masks, display names, the backup, new tables, and
// extraction checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "DataTestUtil.h"
#include "data/DataTexts.h"
#include "data/MakeData.h"

namespace curvalon {
namespace {

using testutil::DataFixture;
using testutil::Extract;
using testutil::Open;
using testutil::Rows;

// A table typed in: item names in row 1, then numbered rows of values.
void FillTable(TReadData& rd, const std::vector<std::vector<std::string>>& rows) {
    std::size_t cols = 0;
    for (const auto& r : rows) cols = std::max(cols, r.size());
    MakeNewTable(rd, {static_cast<int>(std::max<std::size_t>(cols, 2)), static_cast<int>(std::max<std::size_t>(rows.size(), 3))});
    rd.Table.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            rd.Table.SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
}

class ReadDataTest : public ::testing::Test {
protected:
    FormulaEngine engine;
    ScriptedPrompter prompts;
    ScopedPrompter scope{prompts};
    TReadData rd{engine};
};

TEST_F(ReadDataTest, DefaultsAndTheNumberOfExplanatoryVariables) {
    rd.InitializeSettings(3);
    const TReadSettings& s = rd.Settings;
    EXPECT_EQ(s.Ycol, 1);
    EXPECT_EQ(s.YFunc, "Y");
    EXPECT_EQ(s.WtFunc, "1");
    EXPECT_EQ(s.SkipRow, 1);
    EXPECT_EQ(s.StepRow, 1);
    EXPECT_EQ(s.LastRow, -1);
    EXPECT_FALSE(s.ConditionOn);
    EXPECT_FALSE(s.IndexShown);
    EXPECT_EQ(s.IndexCol, -1);
    EXPECT_EQ(s.Decimals, 0);
    EXPECT_TRUE(s.ItemExist);
    ASSERT_EQ(s.Nx, 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(s.Xcol[static_cast<std::size_t>(i)], i + 1);
        EXPECT_EQ(s.XFunc[static_cast<std::size_t>(i)], "x");
    }
    // Changing m keeps the rows already set and gives new rows their defaults.
    rd.Settings.XFunc[1] = "LN(X)";
    rd.SetNx(5);
    EXPECT_EQ(rd.Settings.XFunc[1], "LN(X)");
    EXPECT_EQ(rd.Settings.Xcol[5], 6);
    rd.SetNx(500);
    EXPECT_EQ(rd.m(), kMaxExplanatory);
    // The reset asks first; No keeps the settings.
    prompts.answers = {false, true};
    EXPECT_FALSE(rd.ResetSettingsAsked(1));
    EXPECT_EQ(rd.m(), kMaxExplanatory);
    EXPECT_TRUE(rd.ResetSettingsAsked(1));
    EXPECT_EQ(rd.m(), 1);
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{data_text::kResetSettings, data_text::kResetSettings}));
}

TEST_F(ReadDataTest, ChangeFlagsAndCaption) {
    rd.InputFile = "/some/folder/data.csv";
    EXPECT_EQ(rd.Caption(), std::string(data_text::kCaptionPrefix) + "data.csv");
    rd.isDataModified = rd.isMaskModified = true;
    rd.SettingEdited();
    EXPECT_STREQ(rd.ChangeText(), data_text::kChanged);
    rd.BeginShow();
    EXPECT_FALSE(rd.isDataModified || rd.isMaskModified || rd.isSettingChanged);
    EXPECT_STREQ(rd.ChangeText(), data_text::kUnchanged);
}

// Candidate rows for skip / step / last row over a table of 11 rows (item names + 10 data).
TEST_F(ReadDataTest, CandidateRows) {
    std::vector<std::vector<std::string>> rows = {{"y", "x"}};
    for (int i = 1; i <= 10; ++i) rows.push_back({std::to_string(i), std::to_string(i * 10)});
    FillTable(rd, rows);
    struct Case {
        int skip, step, last;
        std::vector<long long> rows;  // 1-based row numbers = data row index + 1
    } cases[] = {
        {1, 1, -1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {1, 2, -1, {2, 4, 6, 8, 10}},
        {1, 2, 6, {2, 4}},
        {1, 1, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {1, 1, 50, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {3, 3, -1, {4, 7}},  // (11 - 3) / 3 = 2 candidates: rows 3 and 6
        {0, 5, -1, {6}},  // rows 0 (the names: no number) and 5
    };
    for (const auto& c : cases) {
        rd.Settings.SkipRow = c.skip;
        rd.Settings.StepRow = c.step;
        rd.Settings.LastRow = c.last;
        ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
        EXPECT_EQ(Rows(Extract(rd)), c.rows) << "skip " << c.skip << " step " << c.step << " last " << c.last;
    }
    // No candidate at all.
    rd.Settings.SkipRow = 11;
    rd.Settings.StepRow = 1;
    rd.Settings.LastRow = -1;
    EXPECT_EQ(rd.Confirm(), TConfirm::Rejected);
    EXPECT_EQ(rd.StatusText, data_text::kNoRows);
}

// How the user's names become the engine's names.
TEST_F(ReadDataTest, FormulaTranslation) {
    FillTable(rd, {{"a", "b", "c", "d"}, {"1", "2", "3", "4"}, {"5", "6", "7", "8"}});
    rd.SetNx(2);
    rd.Settings.Ycol = 2;
    rd.Settings.YFunc = "ln(y)";
    rd.Settings.Xcol[1] = 3;
    rd.Settings.XFunc[1] = "exp(x)";
    rd.Settings.Xcol[2] = 3;
    rd.Settings.XFunc[2] = "max(x, 1)+a4";
    rd.Settings.WtFunc = "Y*X1";
    rd.Settings.Condition = "A3=\"aXy\" and x2 <= 3 OR y<>A1";
    rd.Settings.VarDef[1] = "'A1+A2'";
    rd.Settings.VarDef[3] = "v1*2";
    rd.Settings.IndexShown = true;
    rd.Settings.NumericalTreatment = true;
    rd.Settings.IndexFormula = " v3 / a1 ";
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    EXPECT_EQ(rd.Cmax, 4);
    EXPECT_EQ(rd.Vmax, 3);
    EXPECT_EQ(rd.YFunc, "LN(X2)");
    EXPECT_EQ(rd.XFunc[1], "EXP(X3)");
    EXPECT_EQ(rd.XFunc[2], "MAX(X3,1)+X4");
    EXPECT_EQ(rd.WtFunc, "C0*C1");
    // Quoted text is left alone; Y and Xi are the transformed values.
    EXPECT_EQ(rd.Discriminant, "X3EQ\"aXy\"ANDC2LE3ORC0NEX1");
    EXPECT_EQ(rd.VFunc[0], "X1+X2");
    EXPECT_EQ(rd.VFunc[2], "X5*2");
    EXPECT_EQ(rd.IndexFunc, "X7/X1");
    EXPECT_EQ((std::array<bool, 3>{rd.isDefVar[0], rd.isDefVar[1], rd.isDefVar[2]}),
              (std::array<bool, 3>{true, false, true}));
}

// Columns read as numbers: only those some formula uses; a text comparison does not count.
TEST_F(ReadDataTest, ColumnsReadAsNumbers) {
    std::vector<std::string> header;
    for (int c = 1; c <= 11; ++c) header.push_back("h" + std::to_string(c));
    FillTable(rd, {header, header});
    struct Case {
        std::string condition;
        bool on;
        std::vector<int> numeric;
    } cases[] = {
        {"", false, {1, 2}},
        {"A3=\"abc\"", true, {1, 2}},
        {"\"abc\"=A3", true, {1, 2}},
        {"A3<>\"abc\"", true, {1, 2}},
        {"A3>2", true, {1, 2, 3}},
        {"A3>2", false, {1, 2}},
        {"A10>3 AND A1<2", true, {1, 2, 10}},
        {"A0>3", true, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        rd.Settings.Condition = c.condition;
        rd.Settings.ConditionOn = c.on;
        ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
        std::vector<int> numeric;
        for (int col = 0; col <= rd.Cmax; ++col)
            if (rd.isData[static_cast<std::size_t>(col)]) numeric.push_back(col);
        EXPECT_EQ(numeric, c.numeric) << c.condition;
    }
}

// Every compilation failure: its status text, where the focus goes, and that the dialog stays.
TEST_F(ReadDataTest, CompilationFailures) {
    struct Case {
        const char* what;
        std::function<void(TReadSettings&)> set;
        const char* message;
        TFocus focus;
        int row;
    } cases[] = {
        {"variable uses an undefined one", [](TReadSettings& s) { s.VarDef[2] = "V1*2"; },
         data_text::kUndefinedVariable, TFocus::VarDef, 2},
        {"variable uses a later one",
         [](TReadSettings& s) {
             s.VarDef[1] = "V2+1";
             s.VarDef[2] = "A1";
         },
         data_text::kUndefinedVariable, TFocus::VarDef, 1},
        {"objective names a column beyond the table", [](TReadSettings& s) { s.YFunc = "Y+A7"; },
         data_text::kBadObjective, TFocus::Objective, 0},
        {"objective names an undefined variable", [](TReadSettings& s) { s.YFunc = "V4"; },
         data_text::kBadObjective, TFocus::Objective, 0},
        {"objective is empty", [](TReadSettings& s) { s.YFunc = "  "; }, data_text::kBadObjective,
         TFocus::Objective, 0},
        {"explanatory names an unknown operand", [](TReadSettings& s) { s.XFunc[1] = "X*Q"; },
         data_text::kBadExplanatory, TFocus::Explanatory, 1},
        {"explanatory names an unknown function", [](TReadSettings& s) { s.XFunc[1] = "FOO(X)"; },
         data_text::kBadExplanatory, TFocus::Explanatory, 1},
        {"weight names a column beyond the table", [](TReadSettings& s) { s.WtFunc = "Y*X9"; }, data_text::kBadWeight,
         TFocus::Weight, 0},
        {"index formula", [](TReadSettings& s) {
             s.IndexShown = true;
             s.NumericalTreatment = true;
             s.IndexFormula = "Q1";
         },
         data_text::kBadIndexFormula, TFocus::None, 0},
    };
    FillTable(rd, {{"y", "x", "z"}, {"1", "2", "3"}, {"4", "5", "6"}});
    for (const auto& c : cases) {
        rd.InitializeSettings(1);
        c.set(rd.Settings);
        EXPECT_EQ(rd.Confirm(), TConfirm::Rejected) << c.what;
        EXPECT_EQ(rd.StatusText, c.message) << c.what;
        EXPECT_EQ(rd.Focus, c.focus) << c.what;
        if (c.focus == TFocus::VarDef || c.focus == TFocus::Explanatory) {
            EXPECT_EQ(rd.FocusRow, c.row) << c.what;
        }
    }
    // None of them opened a box.
    EXPECT_TRUE(prompts.shown.empty());
    // An unbalanced parenthesis is reported by the engine's box too.
    rd.InitializeSettings(1);
    rd.Settings.YFunc = "LN(Y";
    EXPECT_EQ(rd.Confirm(), TConfirm::Rejected);
    EXPECT_EQ(rd.StatusText, data_text::kBadObjective);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{formula_text::kParenCount});
}

TEST_F(ReadDataTest, ConfirmationBoxes) {
    FillTable(rd, {{"y", "x"}, {"1", "2"}, {"3", "4"}});
    rd.SetNx(2);
    rd.Settings.Xcol[2] = -1;
    EXPECT_EQ(rd.Confirm(), TConfirm::Rejected);
    rd.Settings.Xcol[2] = 1;
    rd.Settings.IndexShown = true;
    rd.Settings.NumericalTreatment = true;
    rd.Settings.IndexFormula = "   ";
    EXPECT_EQ(rd.Confirm(), TConfirm::Rejected);
    EXPECT_EQ(rd.Focus, TFocus::IndexTab);
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{data_text::kSelectAllX, data_text::kEnterIndexFormula}));
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);

    // A modified table: a new table asks whether to keep it in a file, a loaded one whether to
    // save the changes. Yes runs the save command; No makes the table the source.
    rd.Settings.IndexShown = false;
    int saves = 0;
    auto save = [&] { return ++saves, true; };
    struct Case {
        bool fromFile, answer;
        const char* question;
        int saves;
    } cases[] = {{false, true, data_text::kSaveNewTable, 1}, {true, false, data_text::kSaveModifiedFile, 0}};
    for (const auto& c : cases) {
        prompts.clear();
        saves = 0;
        rd.isOpenFile = c.fromFile;
        rd.isDataModified = true;
        rd.isDataSource = dsFile;
        prompts.answers = {c.answer};
        EXPECT_EQ(rd.Confirm(save), TConfirm::Confirmed);
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.question});
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(rd.isDataSource == dsTable, !c.answer);
    }
    // Unmodified: no question.
    prompts.clear();
    rd.isDataModified = false;
    EXPECT_EQ(rd.Confirm(save), TConfirm::Confirmed);
    EXPECT_TRUE(prompts.shown.empty());
}

// The small file: y = LN(c), x1 = t*t+1 on column t, weight Y*X1, condition on a text column
// and a numeric one, index from the name column. Values worked out by hand.
TEST_F(ReadDataTest, ExtractionWithTransformsWeightAndCondition) {
    ASSERT_TRUE(Open(rd, DataFixture("small.csv")));
    EXPECT_EQ(rd.Table.ColCount(), 5);
    EXPECT_EQ(rd.NumberOfRow, 7);
    rd.Settings.Ycol = 3;
    rd.Settings.YFunc = "LN(Y)";
    rd.Settings.Xcol[1] = 2;
    rd.Settings.XFunc[1] = "X*X+1";
    rd.Settings.WtFunc = "Y*X1";
    rd.Settings.ConditionOn = true;
    rd.Settings.Condition = "(A4=\"ok\") AND (A2<6)";
    rd.Settings.IndexShown = true;
    rd.Settings.IndexCol = 1;
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    EXPECT_EQ(rd.nofdata, 6);
    for (bool rowByRow : {false, true}) {
        rd.forceRowByRow = rowByRow;
        const auto run = Extract(rd);
        // Row 4 (c = NA) has no number, row 5 fails "ok", row 7 fails t < 6.
        ASSERT_EQ(Rows(run), (std::vector<long long>{2, 3, 6}));
        const double ys[] = {std::log(2.0), std::log(4.5), std::log(10.0)};
        const double xs[] = {2, 5, 26};
        const char* names[] = {"a", "b", "e"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(run.obs[i].y, ys[i]);
            EXPECT_DOUBLE_EQ(run.obs[i].x[0], xs[i]);
            EXPECT_DOUBLE_EQ(run.obs[i].w, ys[i] * xs[i]);
            EXPECT_EQ(run.obs[i].indx, names[i]);
        }
        // The run driver's mask: rows that gave observations are used.
        EXPECT_EQ(rd.Mask[1], rpUsed);
        EXPECT_EQ(rd.Mask[3], rpUnset);
    }
    // Transformed variables are named by their formulas.
    EXPECT_EQ(rd.ItemName.y, "LN(Y)");
    EXPECT_EQ(rd.ItemName.x[1], "X*X+1");
    EXPECT_EQ(rd.CopySettings(),
              "データファイル\tsmall.csv\r\n目的変数 y\tLN(Y)\r\n説明変数 x1\tX*X+1\r\n条件式\t(A4=\"ok\") AND (A2<6)");
}

// Variables, a numeric index, A0 (the row number) and a masked row.
TEST_F(ReadDataTest, VariablesNumericIndexAndMasks) {
    FillTable(rd, {{"p", "q"}, {"1", "10"}, {"2", "20"}, {"3", "30"}, {"4", "40"}});
    rd.Settings.VarDef[1] = "A1+A2";
    rd.Settings.VarDef[2] = "V1*A0";
    rd.Settings.YFunc = "V2";
    rd.Settings.XFunc[1] = "X/4";
    rd.Settings.WtFunc = "1/Y";
    rd.Settings.IndexShown = true;
    rd.Settings.NumericalTreatment = true;
    rd.Settings.IndexFormula = "V1/3";
    rd.Settings.Decimals = 2;
    rd.Mask[3] = rpMasked;  // data row 3 (row number 4)
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    const auto run = Extract(rd);
    ASSERT_EQ(Rows(run), (std::vector<long long>{2, 3, 5}));
    // Row 2: V1 = 11, V2 = 22; row 3: V1 = 22, V2 = 66; row 5: V1 = 44, V2 = 220.
    const double ys[] = {22, 66, 220}, xs[] = {2.5, 5, 10};
    const char* idx[] = {"3.67", "7.33", "14.67"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(run.obs[i].y, ys[i]);
        EXPECT_DOUBLE_EQ(run.obs[i].x[0], xs[i]);
        EXPECT_DOUBLE_EQ(run.obs[i].w, 1 / ys[i]);
        EXPECT_EQ(run.obs[i].indx, idx[i]);
    }
    EXPECT_EQ(rd.Mask[3], rpMasked);
}

// Texts that are not numbers drop the row only where a formula needs the column.
TEST_F(ReadDataTest, MissingValuesDropOnlyRowsThatNeedThem) {
    FillTable(rd, {{"y", "x", "note"}, {"1", "2", "NA"}, {"NA", "2", "x"}, {"3", "=", ""}, {"4", "", "5"},
                   {"5", "word", "6"}, {"6", "1e39", "7"}, {"7", "-1e39", "8"}, {"8", "8", "9"}});
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    // Column 3 is never used, so its "NA" and empty cells do not matter; -1e39 is not too large.
    EXPECT_EQ(Rows(Extract(rd)), (std::vector<long long>{2, 8, 9}));
}

// A formula that fails for some rows (logarithm of a negative number, division by zero) drops
// just those rows, in the batch and row by row alike.
TEST_F(ReadDataTest, FailingEvaluationsDropRows) {
    std::vector<std::vector<std::string>> rows = {{"y", "x"}};
    for (int i = 0; i < 700; ++i) rows.push_back({std::to_string(i % 7 - 2), std::to_string(i % 5)});
    FillTable(rd, rows);
    rd.Settings.YFunc = "LN(Y)";
    rd.Settings.XFunc[1] = "1/X";
    rd.Settings.WtFunc = "SQRT(X1-0.3)";
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    const auto batch = Extract(rd);
    rd.forceRowByRow = true;
    const auto single = Extract(rd);
    EXPECT_EQ(batch.obs, single.obs);
    // Kept: y in {1, 2, 3, 4} (i % 7 in 3..6) and x in {1, 2, 3} (x = 4 gives 1/x - 0.3 < 0).
    std::size_t expected = 0;
    for (int i = 0; i < 700; ++i)
        if (i % 7 >= 3 && i % 5 >= 1 && i % 5 <= 3) ++expected;
    EXPECT_EQ(batch.obs.size(), expected);
    for (const auto& o : batch.obs) EXPECT_DOUBLE_EQ(o.w, std::sqrt(o.x[0] - 0.3));
}

// A formula that reads a value before its row has computed it gets the previous row's value:
// the block evaluation must notice and give the same result as row by row.
TEST_F(ReadDataTest, FormulasReadingEarlierRowsMatchRowByRow) {
    std::vector<std::vector<std::string>> rows = {{"y", "x"}};
    for (int i = 1; i <= 600; ++i) rows.push_back({std::to_string(i), std::to_string(i % 3 == 0 ? -i : i)});
    FillTable(rd, rows);
    rd.SetNx(2);
    rd.Settings.Xcol[2] = 2;
    rd.Settings.YFunc = "Y+C2";      // C2 is x2 of the previous row that reached it
    rd.Settings.XFunc[1] = "X+C1";   // its own previous value
    rd.Settings.XFunc[2] = "SQRT(X)";
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    rd.forceRowByRow = true;
    const auto single = Extract(rd);
    rd.forceRowByRow = false;
    // Start from the same state: C as a fresh compilation leaves it.
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    rd.forceRowByRow = true;
    const auto again = Extract(rd);
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    const auto batch = Extract(rd);
    EXPECT_EQ(single.obs, again.obs);
    EXPECT_EQ(batch.obs, single.obs);
    ASSERT_GE(single.obs.size(), 3u);
    // Row 2 (i = 1): x2 = 1, y = 1 + 0 (nothing before it), x1 = 2 + 0.
    EXPECT_DOUBLE_EQ(single.obs[0].y, 1.0);
    EXPECT_DOUBLE_EQ(single.obs[1].y, 2.0 + 1.0);  // i = 2: C2 was x2 of row i = 1
}

// A condition the engine cannot work out shows its message once and stops the run; one whose
// formula fails reaches the caller of get.
TEST_F(ReadDataTest, BrokenConditionStopsTheRun) {
    FillTable(rd, {{"y", "x"}, {"1", "2"}, {"3", "4"}, {"5", "6"}});
    rd.Settings.ConditionOn = true;
    rd.Settings.Condition = "A1";
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    const auto run = Extract(rd);
    EXPECT_TRUE(run.stopped);
    EXPECT_TRUE(run.obs.empty());
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{formula_text::kConditionError});

    rd.Settings.Condition = "A1/0>1";  // division by zero
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    rd.ReadyReadData();
    double y, w;
    std::vector<double> x(2);
    std::vector<std::string> Str(3);
    std::string indx;
    bool isErr = false;
    EXPECT_THROW(rd.get(2, y, w, x, Str, indx, isErr), FormulaError);
    rd.EndReadData();
}

TEST_F(ReadDataTest, DisplayNames) {
    FillTable(rd, {{"'温度'", "濃度", "時間"}, {"'t'", "c", "h"}, {"1", "2", "3"}, {"4", "5", "6"}});
    rd.SetNx(3);
    rd.Settings.VarRemark[2] = "合計";
    rd.Settings.VarDef[2] = "A1+A2";
    rd.Settings.XFunc[1] = "x";
    rd.Settings.XFunc[2] = "A3";
    rd.Settings.XFunc[3] = "V2";
    struct Case {
        bool itemExist;
        int skip;
        const char* yFunc;
        const char* y;
        const char* x1;
        const char* x2;
        const char* x3;
    } cases[] = {
        // Item row on: y from row 1; x1 from the row above the first row read (quotes removed);
        // A3 from row 1; V2 by its remark.
        {true, 1, "y", "'温度'", "濃度", "時間", "合計"},
        {true, 2, "y", "'温度'", "c", "時間", "合計"},
        // Off: y from the row above the first row read, A3 stays a formula text.
        {false, 2, "y", "t", "c", "A3", "合計"},
        {false, 1, "LN(Y)", "LN(Y)", "濃度", "A3", "合計"},
        {true, 1, "A2", "濃度", "濃度", "時間", "合計"},
    };
    for (const auto& c : cases) {
        rd.Settings.ItemExist = c.itemExist;
        rd.Settings.SkipRow = c.skip;
        rd.Settings.YFunc = c.yFunc;
        ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
        EXPECT_EQ(rd.ItemName.y, c.y);
        EXPECT_EQ(rd.ItemName.x[1], c.x1);
        EXPECT_EQ(rd.ItemName.x[2], c.x2);
        EXPECT_EQ(rd.ItemName.x[3], c.x3);
    }
}

TEST_F(ReadDataTest, CancelRestoresTheTableExactly) {
    ASSERT_TRUE(Open(rd, DataFixture("small.csv")));
    rd.ReservedTable();
    const TDataTable before = rd.Table;
    const std::string file = rd.InputFile;
    rd.Table.SetCell(2, 3, "999");
    rd.Table.SetColCount(9);
    rd.Table.SetRowCount(3);
    rd.InputFile = "other.csv";
    rd.Settings.YFunc = "LN(Y)";
    rd.Cancel();
    EXPECT_TRUE(rd.Table == before);
    EXPECT_EQ(rd.Table.RowCount(), before.RowCount());
    EXPECT_EQ(rd.Table.ColCount(), before.ColCount());
    EXPECT_EQ(rd.InputFile, file);
    EXPECT_EQ(rd.Settings.YFunc, "LN(Y)");  // settings keep their edits
    rd.ReleaseBackup();
    EXPECT_FALSE(rd.TempTable.has_value());
}

TEST_F(ReadDataTest, OpeningAppliesSavedMasks) {
    std::vector<long long> masks = {1, 3};
    ASSERT_TRUE(rd.OpenSource(DataFixture("small.csv"), masks));
    EXPECT_TRUE(masks.empty());
    EXPECT_EQ(rd.Mask, (std::vector<TRowProperty>{rpUnset, rpMasked, rpUnset, rpMasked, rpUnset, rpUnset, rpUnset}));
    EXPECT_TRUE(prompts.shown.empty());
    // A mask beyond the loaded rows warns once and stops; those before it stay.
    masks = {2, 7, 4};
    ASSERT_TRUE(rd.OpenSource(DataFixture("small.csv"), masks));
    EXPECT_EQ(rd.Mask[2], rpMasked);
    EXPECT_EQ(rd.Mask[4], rpUnset);
    ASSERT_EQ(prompts.texts(), std::vector<std::string>{data_text::kMaskMissing});
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(rd.ConfirmedFileName(), DataFixture("small.csv"));
}

TEST_F(ReadDataTest, SourceKindFromTheExtension) {
    // Another extension keeps the kind; a kind without a loader says so.
    rd.FLkind = fkCSV;
    std::vector<long long> none;
    EXPECT_FALSE(rd.OpenSource("/nonexistent/a.txt", none));  // read as comma-separated: cannot open
    EXPECT_EQ(rd.FLkind, fkCSV);
    prompts.clear();
    EXPECT_FALSE(rd.OpenSource("/nonexistent/b.sdf/Burst:2", none));
    EXPECT_EQ(rd.FLkind, fkSDF);
    EXPECT_EQ(rd.Ninit, 3);
    EXPECT_EQ(rd.BurstID, 2);
    EXPECT_EQ(rd.Table.Cell(0, 1), "Item");
    EXPECT_EQ(rd.Settings.FixedRows, 3);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{data_text::kUnsupportedKind});
    EXPECT_EQ(rd.ConfirmedFileName(), "/nonexistent/b.sdf/Burst:2");
    EXPECT_EQ(rd.CopySettings().substr(0, std::string("データファイル\tb.sdf / BurstID=2").size()),
              "データファイル\tb.sdf / BurstID=2");
}

TEST_F(ReadDataTest, NewTable) {
    MakeNewTable(rd, {});
    EXPECT_EQ(rd.Table.ColCount(), 3);
    EXPECT_EQ(rd.Table.RowCount(), 11);
    EXPECT_EQ(rd.Table.Cell(2, 0), "A2");
    EXPECT_EQ(rd.Table.Cell(0, 10), "10");
    EXPECT_EQ(rd.Table.Cell(1, 1), "");
    EXPECT_EQ(rd.Mask.size(), 11u);
    EXPECT_EQ(rd.FLkind, fkCSV);
    EXPECT_EQ(rd.isDataSource, dsTable);
    EXPECT_FALSE(rd.isOpenFile);
    EXPECT_EQ(rd.CopySettings().substr(0, std::string("データファイル\t不明\r\n").size()), "データファイル\t不明\r\n");
    // Sizes are held to the dialog's ranges.
    MakeNewTable(rd, {5000, 1});
    EXPECT_EQ(rd.Table.ColCount(), TMakeDataSize::kMaxCols + 1);
    EXPECT_EQ(rd.Table.RowCount(), TMakeDataSize::kMinRows + 1);
    // Typed data then confirmed: the table came from no file, so keeping it is offered.
    MakeNewTable(rd, {});
    for (int r = 2; r <= 10; ++r) {
        rd.Table.SetCell(1, r, std::to_string(r));
        rd.Table.SetCell(2, r, std::to_string(2 * r));
    }
    rd.isDataModified = true;
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{data_text::kSaveNewTable});
    EXPECT_EQ(Extract(rd).obs.size(), 9u);
}

}  // namespace
}  // namespace curvalon
