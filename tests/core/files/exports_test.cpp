// The export texts and files, byte for byte, on small analyses whose fits are known in closed
// form: four points (1,1), (2,3), (3,2), (4,4) with equal weights give y = 0.5 + 0.8 x, so the
// fitted values are 1.3, 2.1, 2.9 and 3.7. The fixture has a fifth row, an outlier, that is
// masked: no export may show it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <tuple>
#include <unistd.h>

#include "app/Analysis.h"
#include "app/RegressionLine.h"
#include "chartlook/ChartLookTexts.h"
#include "files/ExportTexts.h"
#include "files/Exports.h"
#include "support/Progress.h"
#include "support/Prompter.h"

using namespace curvalon;
namespace fs = std::filesystem;
namespace tx = curvalon::export_text;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct ExportFixture : ::testing::Test {
    ScriptedPrompter pr;
    std::optional<ScopedPrompter> scope;
    std::string folder;
    std::unique_ptr<TAnalysis> a;
    NullProgress progress;

    void SetUp() override {
        scope.emplace(pr);
        folder = (fs::path(::testing::TempDir()) /
                  ("exports_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // four.csv: x in column 1, y in column 2, the weight formula as given, data row 3 masked.
    void LoadFour(const std::string& weight = "1", int fixedRows = 1) {
        a = std::make_unique<TAnalysis>(folder);
        std::vector<long long> masked{3};
        ASSERT_TRUE(a->rd.OpenSource(std::string(CURVALON_TEST_DATA) + "/exports/four.csv", masked, &progress));
        a->rd.InitializeSettings(1);
        a->rd.Settings.Ycol = 2;
        a->rd.Settings.Xcol[1] = 1;
        a->rd.Settings.WtFunc = weight;
        a->rd.Settings.FixedRows = fixedRows;
        ASSERT_EQ(a->rd.Confirm(), TConfirm::Confirmed) << a->rd.StatusText;
        ASSERT_TRUE(a->LoadObservations());
        ASSERT_EQ(a->s.NS, 4);
    }

    // three_x.csv: y in column 4, x1 .. x3 in columns 1 .. 3.
    void LoadThree() {
        a = std::make_unique<TAnalysis>(folder);
        std::vector<long long> masked;
        ASSERT_TRUE(a->rd.OpenSource(std::string(CURVALON_TEST_DATA) + "/exports/three_x.csv", masked, &progress));
        a->rd.InitializeSettings(3);
        a->rd.Settings.Ycol = 4;
        for (int i = 1; i <= 3; ++i) a->rd.Settings.Xcol[static_cast<std::size_t>(i)] = i;
        ASSERT_EQ(a->rd.Confirm(), TConfirm::Confirmed) << a->rd.StatusText;
        ASSERT_TRUE(a->LoadObservations());
        ASSERT_EQ(a->s.NS, 7);
    }

    void FitModel(int id) {
        a->eq.m = a->rd.Settings.Nx;
        a->eq.SelectModel(id, a->rd.Settings.Nx);
        ASSERT_TRUE(a->SetUpCoefficients());
        const TRunOutcome r = a->Run(nullptr, progress);
        ASSERT_TRUE(r.started);
        ASSERT_TRUE(a->s.isRegressOK);
    }

    // A user equation, fitted from the initial values given.
    void FitEquation(const std::string& formula, const std::vector<std::string>& init) {
        const std::string t = a->engine.ReformFunc(formula);
        ASSERT_FALSE(t.empty());
        TEquationEntry e;
        e.formulaCell = "y = " + t;
        e.dYdC.resize(static_cast<std::size_t>(FormulaEngine::CountPrm(t)));
        ASSERT_TRUE(a->dialog.registry.Append(e));
        a->dialog.SelectEquationNumber(static_cast<int>(a->dialog.registry.entries.size()));
        a->eq.SetUserEquation(t, "", a->rd.Settings.Nx);
        ASSERT_TRUE(a->SetUpCoefficients());
        for (std::size_t k = 0; k < init.size(); ++k) a->initGrid[k].init = init[k];
        const TRunOutcome r = a->Run(nullptr, progress);
        ASSERT_TRUE(r.started);
        ASSERT_TRUE(a->s.isRegressOK);
    }
};

}  // namespace

// The header rules and the lines of the used-data file: which groups, W only for a weight
// definition other than the text "1", the fixed rows of the table under the source group, the
// numbers in general format against the source cells as typed ("1.0" and "4.00" stay).
TEST_F(ExportFixture, UsedDataTextByFieldsWeightAndFixedRows) {
    struct Case {
        const char* name;
        const char* weight;
        int fixedRows;
        TUsedDataFields fields;
        const char* expected;
    };
    const Case cases[] = {
        {"predicted only", "1", 1, {false, true, false}, "Ypred\n1.3\n2.1\n2.9\n3.7\n"},
        {"variables, weight 1", "1", 1, {true, false, false}, "Yobs,X1\n1,1\n3,2\n2,3\n4,4\n"},
        // Raw weights, not the normalised ones (0.25 each).
        {"variables, weight column", "A3", 1, {true, false, false}, "Yobs,X1,W\n1,1,2\n3,2,2\n2,3,2\n4,4,2\n"},
        // The rule looks at the text: "1.0" is another definition.
        {"variables and predicted, weight 1.0", "1.0", 1, {true, true, false},
         "Yobs,X1,W,Ypred\n1,1,1,1.3\n3,2,1,2.1\n2,3,1,2.9\n4,4,1,3.7\n"},
        {"variables and source, one fixed row", "1", 1, {true, false, true},
         "Yobs,X1,A1,A2,A3,A4\n1,1,1,1.0,2,first\n3,2,2,3,2,second\n2,3,3,2,2,third\n4,4,4,4.00,2,fourth\n"},
        // k = 4: the second fixed row stands under the source header.
        {"all, two fixed rows", "A3", 2, {true, true, true},
         "Yobs,X1,W,Ypred,A1,A2,A3,A4\n"
         ",,,,x,y,w,note\n"
         "1,1,2,1.3,1,1.0,2,first\n"
         "3,2,2,2.1,2,3,2,second\n"
         "2,3,2,2.9,3,2,2,third\n"
         "4,4,2,3.7,4,4.00,2,fourth\n"},
        // k = 0: no leading comma on either header line.
        {"source only, two fixed rows", "1", 2, {false, false, true},
         "A1,A2,A3,A4\nx,y,w,note\n1,1.0,2,first\n2,3,2,second\n3,2,2,third\n4,4.00,2,fourth\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadFour(c.weight, c.fixedRows);
        FitModel(0);
        pr.clear();
        const auto text = UsedDataText(*a, c.fields);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.expected);
        EXPECT_TRUE(pr.shown.empty());
    }
}

// Predicted values come from the current coefficients of the current model: a refit with
// another model changes them; with no coefficients yet the field stays empty.
TEST_F(ExportFixture, UsedDataPredictionFollowsTheCurrentCoefficients) {
    LoadFour();
    a->eq.SelectModel(0, 1);
    ASSERT_TRUE(a->SetUpCoefficients());
    EXPECT_EQ(UsedDataText(*a, {false, true, false}), "Ypred\n\n\n\n\n");

    // y = C0 * x through the origin: C0 = sum(xy) / sum(x^2) = 29 / 30.
    FitEquation("C0*X1", {"1"});
    EXPECT_EQ(UsedDataText(*a, {true, true, false}),
              "Yobs,X1,Ypred\n1,1,0.9666667\n3,2,1.933333\n2,3,2.9\n4,4,3.866667\n");
}

// Saving: the ".csv" rule, the overwrite question and its answers, the closing box, and a
// failed write that leaves the previous file as it was.
TEST_F(ExportFixture, SaveUsedDataAsksBeforeReplacingAndReports) {
    LoadFour();
    FitModel(0);
    const TUsedDataFields pred{false, true, false};
    const std::string expected = "Ypred\n1.3\n2.1\n2.9\n3.7\n";

    // A new file: the name gets ".csv", nothing is asked, "保存しました。" follows.
    std::string written;
    EXPECT_EQ(SaveUsedData(*a, pred, Path("out.txt"), true, &written), TExportResult::Written);
    EXPECT_EQ(written, Path("out.csv"));
    EXPECT_FALSE(fs::exists(Path("out.txt")));
    EXPECT_EQ(ReadAll(Path("out.csv")), expected);
    ASSERT_EQ(pr.shown.size(), 1u);
    EXPECT_FALSE(pr.shown[0].isQuestion);
    EXPECT_EQ(pr.shown[0].kind, MsgKind::Information);
    EXPECT_EQ(pr.shown[0].text, tx::kSaved);

    struct Case {
        const char* name;
        bool ask;
        bool answer;
        TExportResult result;
        bool replaced;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"No keeps the file", true, false, TExportResult::Cancelled, false, {tx::kOverwriteQuestion}},
        {"Yes replaces it", true, true, TExportResult::Written, true, {tx::kOverwriteQuestion, tx::kSaved}},
        {"not asked", false, false, TExportResult::Written, true, {tx::kSaved}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path("out.csv"), "old\n");
        pr.clear();
        pr.answers = {c.answer};
        EXPECT_EQ(SaveUsedData(*a, pred, Path("out.csv"), c.ask), c.result);
        EXPECT_EQ(ReadAll(Path("out.csv")), c.replaced ? expected : "old\n");
        EXPECT_EQ(pr.texts(), c.shown);
    }

    // No box checked: nothing asked, nothing written.
    pr.clear();
    EXPECT_EQ(SaveUsedData(*a, {}, Path("none.csv")), TExportResult::Cancelled);
    EXPECT_FALSE(fs::exists(Path("none.csv")));
    EXPECT_TRUE(pr.shown.empty());

    // The temporary file beside a name this long cannot be created: the write fails, the
    // existing file keeps its contents and the error is reported instead of "保存しました。".
    const std::string longName = Path(std::string(250, 'u') + ".csv");
    WriteAll(longName, "previous\n");
    pr.clear();
    EXPECT_EQ(SaveUsedData(*a, pred, longName, false), TExportResult::Failed);
    EXPECT_EQ(ReadAll(longName), "previous\n");
    ASSERT_EQ(pr.shown.size(), 1u);
    EXPECT_EQ(pr.shown[0].kind, MsgKind::Error);
    EXPECT_NE(pr.shown[0].text, tx::kSaved);
}

// The regression line of one x: the axis titles, N + 1 points over the curve range (the range
// fields, or the bottom axis's range with "すべての範囲"), 5 digits in the file.
TEST_F(ExportFixture, CurveFileOfTheRegressionLine) {
    LoadFour();
    FitModel(0);

    TCurveRangeSettings range;
    range.fullRange = false;
    range.lower = "0";
    range.upper = "1";
    range.points = "3";
    auto chart = DrawScatterChart(*a, TMyAxis{}, range);
    EXPECT_EQ(chart.titles.bottom, "x");
    EXPECT_EQ(chart.titles.left, "y");
    EXPECT_EQ(CurveFileText(chart.titles.bottom, chart.titles.left, chart.regression),
              "x,y\n0,0.5\n0.33333,0.76667\n0.66667,1.0333\n1,1.3\n");

    // Full range on an automatic axis: the data's x from 1 to 4 (the masked 2.5 row aside),
    // 500 steps.
    chart = DrawScatterChart(*a, TMyAxis{}, TCurveRangeSettings{});
    ASSERT_EQ(chart.regression.size(), 501u);
    EXPECT_EQ(chart.regression.front().x, 1);
    EXPECT_NEAR(chart.regression.front().y, 1.3, 1e-12);
    EXPECT_NEAR(chart.regression.back().x, 4, 1e-12);
    EXPECT_NEAR(chart.regression.back().y, 3.7, 1e-12);
    EXPECT_NEAR(chart.regression[250].x, 2.5, 1e-12);
    EXPECT_NEAR(chart.regression[250].y, 2.5, 1e-12);

    // Full range on a manual axis: the axis record's range.
    TMyAxis manual;
    manual.scaling = asManual;
    manual.minimum = 10;  // exchanged, as the chart does
    manual.maximum = 0;
    TCurveRangeSettings two;
    two.points = "2";
    chart = DrawScatterChart(*a, manual, two);
    EXPECT_EQ(CurveFileText(chart.titles.bottom, chart.titles.left, chart.regression),
              "x,y\n0,0.5\n5,4.5\n10,8.5\n");

    // The file: a ".txt" name is written as ".CSV".
    std::string written;
    EXPECT_EQ(SaveCurveFile(Path("curve.txt"), "x", "y", chart.regression, &written),
              TExportResult::Written);
    EXPECT_EQ(written, Path("curve.CSV"));
    EXPECT_FALSE(fs::exists(Path("curve.txt")));
    EXPECT_EQ(ReadAll(Path("curve.CSV")), "x,y\n0,0.5\n5,4.5\n10,8.5\n");
    EXPECT_TRUE(pr.shown.empty());

    // A stored range setting that is not a number: the line is drawn over the full range with
    // the initial 500 steps, and one warning names the setting and its value.
    for (const auto& [field, value, name] :
         {std::tuple{&TCurveRangeSettings::upper, "abc", chartlook_text::kCurveUpperName},
          std::tuple{&TCurveRangeSettings::lower, "", chartlook_text::kCurveLowerName},
          std::tuple{&TCurveRangeSettings::points, "2000000", chartlook_text::kCurvePointsName},
          std::tuple{&TCurveRangeSettings::points, "many", chartlook_text::kCurvePointsName}}) {
        pr.clear();
        TCurveRangeSettings bad = range;
        bad.upper = "1";
        bad.*field = value;
        const auto drawn = DrawScatterChart(*a, TMyAxis{}, bad);
        ASSERT_EQ(drawn.regression.size(), 501u) << value;
        EXPECT_EQ(drawn.regression.front().x, 1) << value;
        EXPECT_NEAR(drawn.regression.back().x, 4, 1e-12) << value;
        ASSERT_EQ(pr.shown.size(), 1u) << value;
        EXPECT_EQ(pr.shown[0].kind, MsgKind::Warning);
        EXPECT_EQ(pr.shown[0].text, chartlook_text::CurveSettingUnusable(name, value, "500"));
    }
}

// Points where the model cannot be evaluated are left out of the line; no fit, no line.
TEST_F(ExportFixture, RegressionLineSkipsFailedPointsAndNeedsAFit) {
    LoadFour();
    EXPECT_TRUE(RegressionLinePoints(*a, {-1, 1, 2}).empty());
    FitEquation("C0*LN(X1)+C1", {"1", "1"});
    // LN(-1) and LN(0) fail; at x = 1 the value is C1.
    const auto line = RegressionLinePoints(*a, {-1, 1, 2});
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].x, 1);
    EXPECT_EQ(line[0].y, a->s.C[1]);
    EXPECT_TRUE(RegressionLinePoints(*a, {-1, 1, 0}).empty());
}

// Several x: observed against fitted values, the diagonal as the regression line, and the
// "(m=3)" behind the equation of the summary.
TEST_F(ExportFixture, SeveralVariablesPlotObservedAgainstPredicted) {
    LoadThree();
    a->eq.m = 3;
    a->eq.SelectModel(0, 3);
    ASSERT_TRUE(a->SetUpCoefficients());
    auto before = DrawScatterChart(*a, TMyAxis{}, TCurveRangeSettings{});
    EXPECT_TRUE(before.data.empty());
    EXPECT_TRUE(before.regression.empty());

    FitModel(0);
    TCurveRangeSettings range;
    range.fullRange = false;
    range.lower = "0";
    range.upper = "10";
    range.points = "4";
    const auto chart = DrawScatterChart(*a, TMyAxis{}, range);
    EXPECT_EQ(CurveFileText(chart.titles.bottom, chart.titles.left, chart.regression),
              "Predicted y,Observed y\n0,0\n2.5,2.5\n5,5\n7.5,7.5\n10,10\n");
    ASSERT_EQ(chart.data.size(), 7u);
    const auto& C = a->s.C;
    for (int i = 0; i < 7; ++i) {
        const double fitted = C[0] + C[1] * a->s.X(i, 1) + C[2] * a->s.X(i, 2) + C[3] * a->s.X(i, 3);
        EXPECT_NEAR(chart.data[static_cast<std::size_t>(i)].x, fitted, 1e-12);
        EXPECT_EQ(chart.data[static_cast<std::size_t>(i)].y, a->s.y[static_cast<std::size_t>(i)]);
    }

    const std::string summary = ResultsSummaryText(*a);
    EXPECT_EQ(summary.rfind(std::string(tx::kEquationLabel) + a->eq.modelList[0] + "\t(m=3)\r\n\r\n", 0), 0u);
    EXPECT_NE(summary.find(std::string("\r\n") + tx::kAnovaLabel + "\r\n"), std::string::npos);
    EXPECT_EQ(UsedDataText(*a, {true, false, false})->substr(0, 15), "Yobs,X1,X2,X3\n8");
}

// Catalogue models other than 0 and 1 carry no "(m=…)".
TEST_F(ExportFixture, SummaryOfACatalogueModelHasNoDimension) {
    LoadFour();
    a->eq.SelectModel(2, 1);
    const std::string summary = ResultsSummaryText(*a);
    EXPECT_EQ(summary.rfind(std::string(tx::kEquationLabel) + a->eq.modelList[2] + "\r\n\r\n", 0), 0u);
}

// Clipboard texts: tab between cells, CR LF after every row; plotted points in 7 digits with
// the short exponent.
TEST_F(ExportFixture, ClipboardTexts) {
    LoadFour();
    const TScatterTitles titles = ScatterAxisTitles(a->rd);
    EXPECT_EQ(PlottedPointsText(titles.bottom, titles.left, DataSeriesPoints(*a)),
              "x\ty\r\n1\t1\r\n2\t3\r\n3\t2\r\n4\t4\r\n");
    const TChartPoint odd[] = {{1.5e-7, 123456789.0}, {-1.0 / 3, 0}};
    EXPECT_EQ(PlottedPointsText("a", "b", odd), "a\tb\r\n1.5E-7\t1.234568E8\r\n-0.3333333\t0\r\n");

    const TTextGrid grid = {{"a", "b", "c"}, {"d", "e", "f"}};
    struct Case {
        TCellRect sel;
        const char* expected;
    };
    const Case cases[] = {
        {{1, 0, 1, 0}, "b\r\n"},
        {{0, 0, 1, 1}, "a\tb\r\nd\te\r\n"},
        {{1, 1, 0, 0}, "a\tb\r\nd\te\r\n"},
        {{2, 1, 3, 2}, "f\t\r\n\t\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(SelectedCellsText(grid, c.sel), c.expected);
    EXPECT_EQ(SelectedCellsText(a->rd.Table, {4, 1, 4, 1}), "note\r\n");
    EXPECT_EQ(TableText(TTextGrid{{"a", ""}, {"b"}}), "a\t\r\nb\r\n");
}

TEST(ExportNames, ChangeExtension) {
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    };
    const Case cases[] = {
        {"dir/out.txt", ".csv", "dir/out.csv"},
        {"dir/out", ".CSV", "dir/out.CSV"},
        {"dir.d/out", ".csv", "dir.d/out.csv"},
        {"out.csv", ".CSV", "out.CSV"},
        {"a.b.c", ".csv", "a.b.csv"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChangeExtension(c.path, c.ext), c.expected) << c.path;
}
