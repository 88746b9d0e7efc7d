/*
 * Checks ComputeFactorAnova against independent results and covers the level-grid files it reads
 * its breaks from. Each test turns rows of x1…xm, y, weight into normalised observations with
 * makeObs, puts the break values as text into a level grid with gridWith, and compares the
 * optional result's numbers (SS, MS, F, P, df, balance) and its display cells. The references are
 * a table from make_anova_table.py, R's aov on public data, and small layouts worked by hand. A
 * ScriptedPrompter installed with ScopedPrompter collects any message, so refusals can be checked
 * by kind and text. The rest exercises saving, loading and parsing level files, naming them, and
 * the empty result grid.
 */
#include "analyses/FactorAnova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/AnalysesTexts.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {
namespace {

namespace at = analyses_text;

// Observations with raw weights, handed over as the run holds them: normalised, plus the sum.
struct Obs {
    // x holds the m factor values of each observation one after another (row-major), y one value
    // per observation, Wt the weights scaled to sum to 1, and Wsum the sum of the raw weights.
    int m = 0;
    std::vector<double> x, y, Wt;
    double Wsum = 0;
    TAnalysisInput input() const {
        TAnalysisInput in;
        // n is taken from y, so x must hold n × m values.
        in.n = static_cast<int>(y.size());
        in.m = m;
        in.y = y;
        in.x = x;
        in.Wt = Wt;
        in.Wsum = Wsum;
        return in;
    }
};

// Each row is x1 … xm, y, w; a one-factor row {5, 1, 1} is x = 5, y = 1, weight 1.
Obs makeObs(int m, const std::vector<std::vector<double>>& rows /* x1 … xm y w */) {
    Obs o;
    o.m = m;
    for (const auto& r : rows) {
        for (int k = 0; k < m; ++k) o.x.push_back(r[k]);
        o.y.push_back(r[m]);
        o.Wt.push_back(r[m + 1]);
        o.Wsum += r[m + 1];
    }
    // Weights are divided by their sum; six weights of 1 become 1/6 each, with Wsum = 6 kept
    // aside.
    for (double& w : o.Wt) w /= o.Wsum;
    return o;
}

// Writes factor k's break texts down column k + 1 from row 1; row 0 and column 0 keep the headings
// and row numbers NewLevelGrid put there, and each list must fit in the grid's rows.
TLevelGrid gridWith(int m, const std::vector<std::vector<std::string>>& columns) {
    TLevelGrid g = NewLevelGrid(m);
    for (std::size_t k = 0; k < columns.size(); ++k)
        for (std::size_t r = 0; r < columns[k].size(); ++r) g.cells[r + 1][k + 1] = columns[k][r];
    return g;
}

// ---------------------------------------------------------------------------------------------
// Against tests/data/analyses/make_anova_table.py (numpy, scipy.stats.f).

struct AnovaCase {
    std::string name;
    int m = 0;
    std::vector<std::vector<double>> breaks;
    std::vector<std::vector<double>> rows;
    // Whole-table figures from the "expect" line; balanced is read as 0 or 1.
    double SST = 0, SSE = 0, MSE = 0;
    long long dfE = 0, dfT = 0;
    bool balanced = true;
    std::vector<double> SS, MS, F, P;
    // One entry per factor, in the order the "factor" lines come; beyond is nonzero when the
    // probability falls below the displayed bound.
    std::vector<int> df, beyond;
};

// Each line starts with a keyword: "case" opens a case (name and m), and the other keywords fill
// the latest case. A missing file yields no cases, which the caller's size check catches.
std::vector<AnovaCase> loadAnovaTable() {
    std::ifstream f(std::string(CURVALON_TEST_DATA) + "/analyses/anova_table.txt");
    std::vector<AnovaCase> cases;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        // Reads every remaining number on the line.
        auto numbers = [&] {
            std::vector<double> v;
            double d;
            while (in >> d) v.push_back(d);
            return v;
        };
        // Only "case" creates a case; every other keyword adds to cases.back().
        if (key == "case") {
            cases.emplace_back();
            in >> cases.back().name >> cases.back().m;
            continue;
        }
        AnovaCase& c = cases.back();
        if (key == "breaks") {
            // The factor index k is read and dropped, so breaks lines must come in factor order.
            int k;
            in >> k;
            c.breaks.push_back(numbers());
        } else if (key == "obs") {
            c.rows.push_back(numbers());
        } else if (key == "expect") {
            int balanced;
            in >> c.SST >> c.SSE >> c.dfE >> c.MSE >> c.dfT >> balanced;
            c.balanced = balanced != 0;
        } else if (key == "factor") {
            int k, df, beyond;
            double ss, ms, F, P;
            in >> k >> ss >> df >> ms >> F >> P >> beyond;
            c.SS.push_back(ss);
            c.df.push_back(df);
            c.MS.push_back(ms);
            c.F.push_back(F);
            c.P.push_back(P);
            c.beyond.push_back(beyond);
        }
    }
    return cases;
}

TEST(FactorAnova, TableAgreesWithAWeightedAnovaComputedIndependently) {
    const std::vector<AnovaCase> cases = loadAnovaTable();
    // Guards against a missing or empty table, where the loop would pass without checking
    // anything.
    ASSERT_GE(cases.size(), 4u);
    for (const AnovaCase& c : cases) {
        const Obs o = makeObs(c.m, c.rows);
        std::vector<std::vector<std::string>> cols;
        for (const auto& b : c.breaks) {
            cols.emplace_back();
            // Break values go in as text with 15 significant digits, as a user would type them.
            for (double v : b) cols.back().push_back(FormatGeneral(v, 15, 0));
        }
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        const auto r = ComputeFactorAnova(o.input(), gridWith(c.m, cols));
        ASSERT_TRUE(r.has_value()) << c.name;
        // A layout that gives a result must not also show a message.
        EXPECT_TRUE(sp.shown.empty()) << c.name;
        // Absolute tolerance near zero, relative for large values: for b = 1000 the bound is about
        // 1e-6.
        auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * (1 + std::fabs(b)); };
        EXPECT_PRED2(near, r->SST, c.SST) << c.name;
        EXPECT_PRED2(near, r->SSE, c.SSE) << c.name;
        EXPECT_PRED2(near, r->MSE, c.MSE) << c.name;
        EXPECT_EQ(r->dfE, c.dfE) << c.name;
        EXPECT_EQ(r->dfT, c.dfT) << c.name;
        EXPECT_EQ(r->balanced, c.balanced) << c.name;
        const auto& cells = r->cells;
        // An unbalanced layout ends in the note that its sums of squares are sequential.
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.m + 3 + (c.balanced ? 0 : 1))) << c.name;
        if (!c.balanced) {
            EXPECT_EQ(cells.back(),
                      (std::vector<std::string>{at::kAnovaUnbalancedNote, "", "", "", "", ""}));
        }
        for (int k = 0; k < c.m; ++k) {
            EXPECT_PRED2(near, r->SS[k], c.SS[k]) << c.name << " X" << k + 1;
            EXPECT_PRED2(near, r->MS[k], c.MS[k]) << c.name << " X" << k + 1;
            const auto& row = cells[k + 1];
            EXPECT_EQ(row[0], "X" + std::to_string(k + 1));
            EXPECT_EQ(row[1], FormatGeneral(c.SS[k], 7)) << c.name;
            EXPECT_EQ(row[2], std::to_string(c.df[k])) << c.name;
            EXPECT_EQ(row[3], FormatGeneral(c.MS[k], 5)) << c.name;
            // F and its probability are only defined with a positive error mean square.
            if (c.MSE > 0) {
                EXPECT_PRED2(near, r->F[k], c.F[k]) << c.name;
                EXPECT_EQ(row[4], FormatGeneral(c.F[k], 5)) << c.name;
                // beyond must agree with the reference's flag for every factor.
                EXPECT_EQ(r->beyond[k], c.beyond[k] != 0) << c.name << " X" << k + 1;
                if (c.beyond[k]) {
                    EXPECT_EQ(row[5], "P<0.001") << c.name;
                    // The number behind the bound is the tail itself.
                    EXPECT_NEAR(r->P[k], c.P[k], 1e-9 * c.P[k]) << c.name << " X" << k + 1;
                } else {
                    // The program's F distribution is its own quadrature: close, not identical.
                    EXPECT_NEAR(std::strtod(row[5].c_str(), nullptr), c.P[k], 2e-5 * (1 + c.P[k]))
                        << c.name << " X" << k + 1 << " cell " << row[5];
                }
            } else {
                // No F without a positive error mean square.
                EXPECT_EQ(row[4], "") << c.name;
                EXPECT_EQ(row[5], "") << c.name;
            }
        }
        // The error row sits after the m factor rows: label, SSE and MSE to 5 significant digits,
        // dfE, and empty F and P cells.
        const auto& err = cells[c.m + 1];
        EXPECT_EQ(err, (std::vector<std::string>{at::kAnovaErrorRow, FormatGeneral(c.SSE, 5),
                                                 std::to_string(c.dfE), FormatGeneral(c.MSE, 5), "", ""}))
            << c.name;
        // The total row follows it, with only SST and dfT filled.
        const auto& tot = cells[c.m + 2];
        EXPECT_EQ(tot, (std::vector<std::string>{at::kAnovaTotalRow, FormatGeneral(c.SST, 5),
                                                 std::to_string(c.dfT), "", "", ""}))
            << c.name;
    }
}

TEST(FactorAnova, SmallLayoutGivesTheCellsAsTheUserSeesThem) {
    // Levels x < 10, 10 <= x < 20, 20 <= x: means 2, 5, 8 around a grand mean of 5;
    // SST = 42, SS = 36, SSE = 6 on 3 df. x = 10 and 20 fall into the level above their break.
    const Obs o = makeObs(1, {{5, 1, 1}, {6, 3, 1}, {10, 4, 1}, {15, 6, 1}, {20, 7, 1}, {25, 9, 1}});
    // Break texts "10" and "20" split x into three levels; x = 5 and 6 give mean 2, x = 10 and 15
    // give mean 5, x = 20 and 25 give mean 8. Weights of 1 are normalised to 1/6 with Wsum 6, yet
    // the sums come out in unit-weight terms: SST = 16+4+1+1+4+16 = 42, SS = 2·(9+0+9) = 36, MS =
    // 36/2 = 18, MSE = 6/3 = 2, F = 9.
    const auto r = ComputeFactorAnova(o.input(), gridWith(1, {{"10", "20"}}));
    ASSERT_TRUE(r.has_value());
    const TStringGrid expected = {
        {"変動要因", "2乗和SS", "自由度DF", "平均2乗MS", "F値", "有意確率"},
        // Q_F(9; 2, 3) = 7^-1.5 = 0.0539949…
        {"X1", "36", "2", "18", "9", "0.053995"},
        {"誤差", "6", "3", "2", "", ""},
        {"計", "42", "5", "", "", ""},
    };
    EXPECT_EQ(r->cells, expected);
}

TEST(FactorAnova, AVeryLargeFShowsTheBoundInsteadOfAProbability) {
    std::vector<std::vector<double>> rows;
    // x runs 0…11; the first six y are near 0 and the last six near 100, each off by 0, 0.001 or
    // 0.002, so the error sum is tiny and F enormous.
    for (int j = 0; j < 12; ++j) rows.push_back({double(j), (j < 6 ? 0.0 : 100.0) + 0.001 * (j % 3), 1});
    const Obs o = makeObs(1, rows);
    // One break at 5.5 puts x = 0…5 and 6…11 into two levels.
    const auto r = ComputeFactorAnova(o.input(), gridWith(1, {{"5.5"}}));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->beyond[0]);
    EXPECT_EQ(r->cells[1][5], "P<0.001");
    // With one factor, row 3 is the total row; 12 observations give 11 df.
    EXPECT_EQ(r->cells[3][2], "11");  // all weights 1: n - 1
}

TEST(FactorAnova, TwoFactorsWithOneAndTwoBreaksLeaveTheErrorDfOfTheAdditiveModel) {
    // 2 x 3 cells of three observations each: SSE = SST − SS1 − SS2 is the residual of the
    // model with an intercept and 1 + 2 level effects, on 18 − 4 df (not 18 − 6, the df of the
    // model with the interaction as well).
    std::vector<std::vector<double>> rows;
    // x1 = j % 2 and x2 = j % 3 cycle together over 6 combinations, since 2 and 3 are coprime, so
    // each cell gets 18 / 6 = 3 observations.
    for (int j = 0; j < 18; ++j) rows.push_back({double(j % 2), double(j % 3), std::sin(j) + j % 2, 1});
    const Obs o = makeObs(2, rows);
    // Break "1" splits x1 into 0 and 1; breaks "1" and "2" split x2 into 0, 1 and 2, giving df 1
    // and 2.
    const auto r = ComputeFactorAnova(o.input(), gridWith(2, {{"1"}, {"1", "2"}}));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->balanced);
    EXPECT_EQ(r->dfE, 18 - 4);
    EXPECT_EQ(r->df, (std::vector<int>{1, 2}));
    // Balanced, so there are m + 3 = 5 rows and no note row.
    EXPECT_EQ(r->cells.size(), 5u);
}

// Public data sets as R ships them (tests/data/analyses/*.csv written by R), against R's aov
// with the factors in the same order:
//   aov(len ~ factor(dose) + factor(supp), ToothGrowth)           balanced
//   the same without rows 1, 2 and 35 of ToothGrowth              unbalanced
//   aov(mpg ~ factor(cyl) + factor(am) [+ factor(gear)], mtcars)  unbalanced, in both orders
// (R 4.2, summary(a)[[1]]; supp coded VC = 1, OJ = 0).
std::vector<std::vector<double>> readCsv(const std::string& name) {
    // The first line is skipped; each later line splits on commas, and std::stod throws on a cell
    // that is not a number.
    std::ifstream f(std::string(CURVALON_TEST_DATA) + "/analyses/" + name);
    std::vector<std::vector<double>> rows;
    std::string line;
    std::getline(f, line);  // names
    while (std::getline(f, line)) {
        std::vector<double> row;
        std::istringstream in(line);
        std::string cell;
        while (std::getline(in, cell, ',')) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

TEST(FactorAnova, AgreesWithRsAovOnPublicDataBalancedOrNot) {
    // column is the 0-based CSV column of the factor; df, SS, F and P are R's figures for that
    // factor.
    struct Factor {
        int column;
        std::vector<std::string> breaks;
        int df;
        double SS, F, P;
    };
    struct Case {
        const char* what;
        const char* file;
        int yColumn;
        std::vector<int> dropRows;  // 1-based, as R counts them
        std::vector<Factor> factors;
        long long dfE;
        double SSE;
        bool balanced;
    };
    const Case cases[] = {
        {"ToothGrowth dose + supp",
         "toothgrowth.csv",
         0,
         {},
         {{1, {"0.75", "1.5"}, 2, 2426.43433333333269, 82.810934982884845, 1.8711626362930581e-17},
          {2, {"0.5"}, 1, 205.34999999999994, 14.016637718255774, 4.2927927678531279e-04}},
         56,
         820.42500000000030,
         true},
        {"ToothGrowth without rows 1, 2, 35",
         "toothgrowth.csv",
         0,
         {1, 2, 35},
         {{1, {"0.75", "1.5"}, 2, 2185.86502631578878, 73.537644965309354, 5.1485387932454413e-16},
          {2, {"0.5"}, 1, 180.92794421487594, 12.173683887885844, 9.8403110176143046e-04}},
         53,
         787.69755578512400,
         false},
        {"mtcars cyl + am",
         "mtcars_cyl_am_gear.csv",
         0,
         {},
         {{1, {"5", "7"}, 2, 824.784590097402088, 43.6566085034116043, 2.4768813511728522e-09},
          {2, {"0.5"}, 1, 36.766919492544375, 3.8922138687700447, 5.8457167926814040e-02}},
         28,
         264.495677910052848,
         false},
        {"mtcars am + cyl",
         "mtcars_cyl_am_gear.csv",
         0,
         {},
         {{2, {"0.5"}, 1, 405.15058830971640, 42.889988079615776, 4.2326064187384428e-07},
          {1, {"5", "7"}, 2, 456.40092128023076, 24.157721397988780, 8.0101092765969443e-07}},
         28,
         264.49567791005279,
         false},
        {"mtcars cyl + am + gear",
         "mtcars_cyl_am_gear.csv",
         0,
         {},
         {{1, {"5", "7"}, 2, 824.7845900974020878, 41.59785577816526825, 7.9064394462232158e-09},
          {2, {"0.5"}, 1, 36.7669194925443747, 3.70866534807023562, 6.5132426658056658e-02},
          {3, {"3.5", "4.5"}, 2, 6.7372076550953475, 0.33978980178462237, 7.1503410588750138e-01}},
         26,
         257.7584702549575582,
         false},
    };
    auto near = [](double a, double b, double rel) {
        return std::fabs(a - b) <= rel * std::fabs(b);
    };
    for (const Case& c : cases) {
        const auto data = readCsv(c.file);
        const int m = static_cast<int>(c.factors.size());
        std::vector<std::vector<double>> rows;
        // i + 1 is the row number as R counts it, so dropRows {1, 2, 35} removes the first two
        // rows and the 35th.
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (std::find(c.dropRows.begin(), c.dropRows.end(), static_cast<int>(i) + 1) !=
                c.dropRows.end())
                continue;
            std::vector<double> row;
            // Factors go in the case's order, which sets the sequential sums: cyl gives 824.78
            // entered first and 456.40 entered after am, while SSE stays 264.4957 either way.
            for (const Factor& f : c.factors) row.push_back(data[i][f.column]);
            row.push_back(data[i][c.yColumn]);
            // Every observation is weighted 1, as aov without weights.
            row.push_back(1);
            rows.push_back(row);
        }
        std::vector<std::vector<std::string>> cols;
        for (const Factor& f : c.factors) cols.push_back(f.breaks);
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        const auto r = ComputeFactorAnova(makeObs(m, rows).input(), gridWith(m, cols));
        ASSERT_TRUE(r.has_value()) << c.what;
        EXPECT_EQ(r->balanced, c.balanced) << c.what;
        EXPECT_EQ(r->dfE, c.dfE) << c.what;
        EXPECT_PRED3(near, r->SSE, c.SSE, 1e-12) << c.what;
        // The error row's df cell is the plain integer text.
        EXPECT_EQ(r->cells[m + 1][2], std::to_string(c.dfE)) << c.what;
        EXPECT_EQ(r->cells.size(), static_cast<std::size_t>(m + 3 + (c.balanced ? 0 : 1)))
            << c.what;
        for (int k = 0; k < m; ++k) {
            const Factor& f = c.factors[k];
            EXPECT_EQ(r->df[k], f.df) << c.what << " X" << k + 1;
            EXPECT_PRED3(near, r->SS[k], f.SS, 1e-12) << c.what << " X" << k + 1;
            // F is checked to 1e-11 relative, the SS and SSE to 1e-12.
            EXPECT_PRED3(near, r->F[k], f.F, 1e-11) << c.what << " X" << k + 1;
            EXPECT_EQ(r->cells[k + 1][4], FormatGeneral(f.F, 5)) << c.what << " X" << k + 1;
            // Shown as "P<0.001" or from the program's own F distribution (5 digits); the
            // number behind the bound is the tail itself.
            if (f.P < 1e-3) {
                EXPECT_EQ(r->cells[k + 1][5], "P<0.001") << c.what;
                EXPECT_PRED3(near, r->P[k], f.P, 1e-9) << c.what << " X" << k + 1;
            } else {
                EXPECT_PRED3(near, r->P[k], f.P, 1e-5) << c.what << " X" << k + 1;
            }
        }
    }
}

TEST(FactorAnova, AFactorTheOthersAlreadyDetermineAddsNoDegreeOfFreedom) {
    // X2 cuts the same observations into the same two groups as X1 (at other values) and the
    // layout is unbalanced: X2 adds nothing after X1, so it has 0 df and no mean square or F.
    const Obs o = makeObs(2, {{1, 10, 1.0, 1},
                              {1, 10, 1.5, 1},
                              {1, 10, 0.7, 1},
                              {2, 20, 3.0, 1},
                              {2, 20, 2.2, 1},
                              {3, 20, 3.1, 1},
                              {3, 20, 2.9, 1}});
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    // Breaks 1.5 and 2.5 give X1 three levels of 3, 2 and 2 observations; break 15 gives X2 the
    // groups {first three} and {last four}, which X1's levels already separate. That leaves 7 − 1
    // − 2 = 4 error df.
    const auto r = ComputeFactorAnova(o.input(), gridWith(2, {{"1.5", "2.5"}, {"15"}}));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->balanced);
    EXPECT_EQ(r->df, (std::vector<int>{2, 0}));
    EXPECT_NEAR(r->SS[1], 0.0, 1e-12);
    EXPECT_EQ(r->dfE, 7 - 3);
    // Row 2 is X2: a df of "0" and empty MS, F and P cells.
    EXPECT_EQ(r->cells[2][2], "0");
    EXPECT_EQ(r->cells[2][3], "");
    EXPECT_EQ(r->cells[2][4], "");
    EXPECT_EQ(r->cells[2][5], "");
}

TEST(FactorAnova, LayoutsWithoutAResultAreRefusedWithTheirMessage) {
    // One factor with x = 5, 6, 10, 15, 20, 25, the same six points as the small-layout test.
    const Obs one = makeObs(1, {{5, 1, 1}, {6, 3, 1}, {10, 4, 1}, {15, 6, 1}, {20, 7, 1}, {25, 9, 1}});
    // Two factors over five observations, used for the case where X2 has no breaks.
    const Obs two = makeObs(2, {{1, 0, 1, 1}, {2, 1, 2, 1}, {3, 0, 2, 1}, {4, 1, 5, 1}, {5, 0, 3, 1}});
    struct Case {
        const char* what;
        const Obs& obs;
        std::vector<std::vector<std::string>> columns;
        std::string message;
    };
    // Each layout must fail with exactly one Error message. Breaks 6, 10, 15, 20 and 25 make six
    // levels of one observation each, so the error df is 6 − 1 − 5 = 0.
    const Case cases[] = {
        {"a factor without break values",
         two,
         {{"3"}, {}},
         "X2 の水準区分値が入力されていません。"},
        {"a break that is not a number",
         one,
         {{"10", "2O"}},
         "X1 の 2 行目の水準区分値「2O」は数値ではありません。"},
        {"break values out of order",
         one,
         {{"20", "10"}},
         "X1 の水準区分値が小さい方から順に並んでいません。"},
        {"equal break values",
         one,
         {{"10", "10"}},
         "X1 の水準区分値が小さい方から順に並んでいません。"},
        {"a level without observations",
         one,
         {{"10", "20", "30"}},
         "X1 の水準4（30 ≦ x）に該当するデータがありません。水準区分値を見直して下さい。"},
        {"an inner empty level",
         one,
         {{"7", "8", "20"}},
         "X1 の水準2（7 ≦ x < 8）に該当するデータがありません。水準区分値を見直して下さい。"},
        {"no error degree of freedom: a level for each of 6 observations",
         one,
         {{"6", "10", "15", "20", "25"}},
         at::kAnovaNoErrorDf},
    };
    for (const Case& c : cases) {
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        // No result may come back together with the message.
        EXPECT_FALSE(ComputeFactorAnova(c.obs.input(), gridWith(c.obs.m, c.columns)).has_value()) << c.what;
        ASSERT_EQ(sp.shown.size(), 1u) << c.what;
        EXPECT_EQ(sp.shown[0].kind, MsgKind::Error) << c.what;
        EXPECT_EQ(sp.shown[0].text, c.message) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Grids and level files.

class LevelFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name make the folder unique across parallel runs and
        // across tests.
        dir_ = std::filesystem::temp_directory_path() /
               ("curvalon_lsv_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // Removes the folder and everything the test wrote in it.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(LevelFile, TheEmptyDefaultGridForTwoFactorsSavesAHeaderAndNineCommas) {
    const TLevelGrid g = NewLevelGrid(2);
    ASSERT_EQ(g.rows(), 10);
    ASSERT_EQ(g.cols(), 3);
    EXPECT_EQ(g.cells[0], (std::vector<std::string>{"No.", "X1", "X2"}));
    EXPECT_EQ(g.cells[9][0], "9");
    // Only factor names are saved, without "No." or row numbers, followed by one line of two empty
    // cells per value row.
    ASSERT_TRUE(SaveLevelFile(path("levels.lsv"), g));
    std::string expected = "X1,X2\n";
    for (int i = 0; i < 9; ++i) expected += ",\n";
    EXPECT_EQ(ReadFileBytes(path("levels.lsv"), nullptr).value_or("?"), expected);
}

TEST_F(LevelFile, SavedBreakValuesReadBackAndGiveTheSameTable) {
    const Obs o = makeObs(2, {{1, 0, 1, 1}, {2, 1, 2, 2}, {3, 0, 2, 1}, {4, 1, 5, 1}, {5, 0, 3, 1},
                              {6, 1, 4, 1}, {7, 0, 6, 3}, {8, 1, 5, 1}});
    const TLevelGrid g = gridWith(2, {{"2.5", "6"}, {"0.5"}});
    ASSERT_TRUE(SaveLevelFile(path("a.lsv"), g));
    // Each row holds X1's and X2's break for that row; row 2 has only X1's "6", so it reads "6,",
    // and the empty rows are still written.
    EXPECT_EQ(ReadFileBytes(path("a.lsv"), nullptr).value_or("?"),
              "X1,X2\n2.5,0.5\n6,\n,\n,\n,\n,\n,\n,\n,\n");
    TLevelGrid back = NewLevelGrid(2);
    // Loads into a fresh grid; the cells must equal the saved grid, and both must give the same
    // table. The weights of 2 and 3 among the observations keep the weighting exercised.
    ASSERT_TRUE(LoadLevelFile(path("a.lsv"), back));
    EXPECT_EQ(back.cells, g.cells);
    const auto r1 = ComputeFactorAnova(o.input(), g), r2 = ComputeFactorAnova(o.input(), back);
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->cells, r2->cells);
}

TEST_F(LevelFile, LoadingSetsTheColumnsFromTheFirstLineAndARowPerFurtherLine) {
    // Three factor columns into a grid of two, CR LF line ends, short and long lines.
    {
        std::ofstream f(path("b.lsv"), std::ios::binary);
        f << "A,B,C\r\n1,10,100\r\n2\r\n3,30,300,3000\r\n";
    }
    TLevelGrid g = NewLevelGrid(2);
    ASSERT_TRUE(LoadLevelFile(path("b.lsv"), g));
    // The first line sets three value columns, so the grid grows to four, keeping its own header
    // texts with an empty fourth one. The short line leaves blanks, the fourth value 3000 is
    // dropped, the CR of each line end is removed, and only the three rows read are present.
    const TStringGrid expected = {
        {"No.", "X1", "X2", ""},  // the header row keeps its texts
        {"1", "1", "10", "100"},
        {"2", "2", "", ""},
        {"3", "3", "30", "300"},
    };
    EXPECT_EQ(g.cells, expected);
}

TEST(LevelFileText, RowsOfEmptyCellsCountOnlyBeforeAValue) {
    struct Case {
        const char* what;
        std::string text;
        int rows;         // grid rows including the header
        bool accepted;
    };
    // A million newlines, which must not turn into a million rows.
    const std::string flood(1000000, '\n');
    const std::vector<Case> cases = {
        {"a million empty lines after the header: the usual nine rows", "X1,X2\n" + flood, 10, true},
        {"three empty lines", "X1\n\n\n\n", 4, true},
        {"an empty row between values stays", "X1\n1\n\n3\n" + flood, 10, true},
        {"a value after the flood is a row beyond the room", "X1\n" + flood + "5\n", 0, false},
        {"values up to the last row of the room", "X1\n" + std::string(kMaxLevelRows - 1, '\n') + "5\n",
         static_cast<int>(kMaxLevelRows) + 1, true},
    };
    for (const Case& c : cases) {
        TLevelGrid g = NewLevelGrid(2);
        std::string error;
        // The error text is only filled on refusal, where it must name kMaxLevelRows.
        EXPECT_EQ(ReadLevelFileText(c.text, g, &error), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(g.rows(), c.rows) << c.what;
            // Column 0 of the last row holds its row number, rows − 1.
            EXPECT_EQ(g.cells.back()[0], std::to_string(c.rows - 1)) << c.what;
        } else {
            EXPECT_EQ(error, at::FillIn(at::kLevelFileTooManyRows, {FormatInt(kMaxLevelRows)})) << c.what;
        }
    }
    TLevelGrid g = NewLevelGrid(1);
    // The error pointer can be left out.
    ASSERT_TRUE(ReadLevelFileText("X1\n1\n\n3\n", g));
    EXPECT_EQ(g.cells[1][1], "1");
    // An empty line between two values stays as a row of empty cells, so 3 stays in row 3.
    EXPECT_EQ(g.cells[2][1], "");
    EXPECT_EQ(g.cells[3][1], "3");
}

TEST_F(LevelFile, AFileThatCannotBeReadOrWrittenIsReported) {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TLevelGrid g = NewLevelGrid(1);
    const TLevelGrid before = g;
    // A failed load must leave the grid as it was.
    EXPECT_FALSE(LoadLevelFile(path("missing.lsv"), g));
    EXPECT_EQ(g.cells, before.cells);
    EXPECT_FALSE(SaveLevelFile(path("no_such_folder/x.lsv"), g));
    ASSERT_EQ(sp.shown.size(), 2u);
    // Only the first 30 characters of each message text are compared, as a prefix, so whatever
    // follows them is not checked.
    EXPECT_EQ(sp.shown[0].text.rfind(std::string(at::kLevelFileReadFailed).substr(0, 30), 0), 0u);
    EXPECT_EQ(sp.shown[1].text.rfind(std::string(at::kLevelFileWriteFailed).substr(0, 30), 0), 0u);
}

TEST(LevelFileName, TheChosenNameGetsTheLsvExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"levels", "levels.lsv"},
        {"levels.lsv", "levels.lsv"},
        {"/data/levels.txt", "/data/levels.lsv"},
        {"/data.d/levels", "/data.d/levels.lsv"},
        {"C:\\work.1\\lv", "C:\\work.1\\lv.lsv"},
    };
    // Whatever follows the last dot of the final name is replaced by lsv, or ".lsv" is added; dots
    // in folder names ("data.d", "work.1") do not count, with either separator.
    for (const auto& [in, out] : cases) EXPECT_EQ(LevelFileName(in), out) << in;
}

TEST(AnovaGrid, StartsWithHeadersAndEmptyValues) {
    const TStringGrid g = NewAnovaGrid(2);
    // Two factors give a header, X1, X2, an error row and a total row.
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0], (std::vector<std::string>{"変動要因", "2乗和SS", "自由度DF", "平均2乗MS", "F値", "有意確率"}));
    EXPECT_EQ(g[1], (std::vector<std::string>{"X1", "", "", "", "", ""}));
    EXPECT_EQ(g[3][0], "誤差");
    EXPECT_EQ(g[4][0], "計");
}

}  // namespace
}  // namespace curvalon
