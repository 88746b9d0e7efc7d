/*
 * Tests the Kendall rank-correlation code from the bottom up: the heap sort and the tie sums
 * first, then the score K against a plain loop over all pairs, the variance and normal probability
 * against a reference table read from a text file, the exact permutation count against a
 * brute-force count, and last the whole KendallTest command. The table loader, PairLoopScore and
 * bruteForceExact are independent references the library results are compared to. ScriptedPrompter
 * and the progress objects record what the command asks and shows, how far its bar moves, and when
 * it is stopped.
 */
#include "analyses/KendallTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/AnalysesTexts.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

namespace at = analyses_text;

// ---------------------------------------------------------------------------------------------
// Sort and tie statistics.

TEST(KendallSort, HeapSortOrdersLikeTheStandardSort) {
    // A fixed seed makes every run draw the same arrays, so a failing count and order can be
    // reproduced.
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<int> u(-20, 20);
    // Sizes 0 and 1 have nothing to sort; the rest mix odd and even lengths, including 7 and 8 on
    // either side of a full binary tree.
    for (int count : {0, 1, 2, 3, 7, 8, 100, 101}) {
        std::vector<double> a(count);
        for (double& v : a) v = u(rng) * 0.5;  // plenty of equal values
        for (TSortOrder order : {ascent, descent}) {
            std::vector<double> s = a, expected = a;
            // Sort works in place on a raw pointer and count; comparing whole vectors with
            // std::sort's result is enough, because equal doubles cannot be told apart.
            Sort(order, count, s.data());
            if (order == ascent) std::sort(expected.begin(), expected.end());
            else std::sort(expected.begin(), expected.end(), std::greater<>());
            EXPECT_EQ(s, expected) << "count " << count << (order == ascent ? " ascent" : " descent");
        }
    }
}

// For each run of t equal values the expected sums are A = t(t−1)(2t+5), B = t(t−1)(t−2) and C =
// t(t−1); runs of one add nothing, so distinct values give all zeros.
TEST(KendallTies, SumsOverRunsOfEqualValues) {
    struct Case {
        std::vector<double> a;
        double A, B, C;
    };
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{4, 1, 3}, 0, 0, 0},
        // groups of 2 and 3 in any order: A = 2·1·9 + 3·2·11, B = 0 + 3·2·1, C = 2 + 6
        {{3, 1, 2, 3, 2, 3}, 84, 6, 8},
        {{5, 5, 5, 5}, 4 * 3 * 13, 4 * 3 * 2, 12},
    };
    for (const Case& c : cases) {
        // The inputs are unsorted, so TieStats must find the runs itself, whatever order the equal
        // values come in.
        const TTieStats t = TieStats(c.a);
        EXPECT_EQ(t.A, c.A);
        EXPECT_EQ(t.B, c.B);
        EXPECT_EQ(t.C, c.C);
    }
}

// ---------------------------------------------------------------------------------------------
// Against tests/data/analyses/make_kendall_table.py (scipy.stats.kendalltau, brute force).

struct KendallCase {
    std::string name;
    int n = 0;
    std::vector<double> x, y;
    long long K = 0;
    double var = 0, pnormal = 0;
    // -1 marks a case with no "exact" line, and the exact-enumeration test skips those cases.
    long long hits = -1, visits = -1;
};

// Each line starts with a key; "case" opens a new record, and the other keys fill the most recent
// one. Unknown keys are ignored. A missing file yields no cases, which the size assertions in the
// callers catch.
std::vector<KendallCase> loadKendallTable() {
    std::ifstream f(std::string(CURVALON_TEST_DATA) + "/analyses/kendall_table.txt");
    std::vector<KendallCase> cases;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        KendallCase* c = cases.empty() ? nullptr : &cases.back();
        auto numbers = [&] {
            std::vector<double> v;
            double d;
            while (in >> d) v.push_back(d);
            return v;
        };
        if (key == "case") {
            cases.emplace_back();
            in >> cases.back().name >> cases.back().n;
        } else if (key == "x") {
            c->x = numbers();
        } else if (key == "y") {
            c->y = numbers();
        } else if (key == "K") {
            in >> c->K;
        } else if (key == "var") {
            in >> c->var;
        } else if (key == "pnormal") {
            in >> c->pnormal;
        } else if (key == "exact") {
            in >> c->hits >> c->visits;
        }
    }
    return cases;
}

// The score as its definition states it, over all pairs.
std::int64_t PairLoopScore(const std::vector<double>& x, const std::vector<double>& y) {
    // (v > 0) − (v < 0) gives −1, 0 or 1 and gives 0 for NaN. So a difference that involves NaN,
    // or ∞ − ∞, adds nothing to K.
    auto sgn = [](double v) { return (v > 0) - (v < 0); };
    std::int64_t K = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = i + 1; j < x.size(); ++j) K += sgn(x[i] - x[j]) * sgn(y[i] - y[j]);
    return K;
}

TEST(Kendall, ScoreIsTheSameIntegerAsThePairLoop) {
    // Random samples with many ties in one, the other or both variables, signed zeros,
    // infinities (∞ − ∞ is a tie), NaN (no pair counts) and values too close for their
    // product of differences to be representable.
    std::mt19937_64 gen(20240315);
    const double specials[] = {0.0, -0.0, 1e-310, -1e-310, 1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")};
    for (int trial = 0; trial < 300; ++trial) {
        // n ranges from 1 to 200 and levels from 1 to 12; with one level every drawn value is 0,
        // so that variable is fully tied.
        const int n = 1 + static_cast<int>(gen() % 200);
        const int levels = 1 + static_cast<int>(gen() % 12);
        std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Trials with trial % 3 == 0 tie x, those with 1 tie y, and those with 2 leave both
            // variables on the finer grids.
            x[i] = trial % 3 == 0 ? static_cast<double>(gen() % levels) : static_cast<double>(gen() % 1000) / 7;
            y[i] = trial % 3 == 1 ? static_cast<double>(gen() % levels) : static_cast<double>(gen() % 1000) / 3;
            // About one value in ten is replaced by a special, independently for x and y.
            if (gen() % 10 == 0) x[i] = specials[gen() % std::size(specials)];
            if (gen() % 10 == 0) y[i] = specials[gen() % std::size(specials)];
        }
        EXPECT_EQ(KendallScore(x, y), PairLoopScore(x, y)) << "trial " << trial;
    }
}

// A million observations have about 5·10^11 pairs, too many for the pair loop, so the expected
// scores are worked out by hand.
TEST(Kendall, ScoreOfAMillionObservations) {
    // y = x with every 1000th pair swapped with its neighbour: K is all pairs less twice the
    // 1000 discordant pairs; with x constant in blocks of ten the tied pairs drop out too.
    const int n = 1000000;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) x[i] = y[i] = i;
    // The last swap is at i = 999000, so i + 1 stays inside the array; each swap makes exactly one
    // discordant pair.
    for (int i = 0; i < n; i += 1000) std::swap(y[i], y[i + 1]);
    // The 64-bit cast comes before the multiply, because 10^6·999999 overflows int; all =
    // 499999500000.
    const std::int64_t all = static_cast<std::int64_t>(n) * (n - 1) / 2;
    EXPECT_EQ(KendallScore(x, y), all - 2 * 1000);
    // Integer division makes blocks of ten equal x values, each with 45 tied pairs, 4,500,000
    // pairs in all. Each swapped pair (i, i+1), with i a multiple of 1000, falls inside one block.
    // So all 1000 discordant pairs become ties, and K = all − 4,500,000.
    for (int i = 0; i < n; ++i) x[i] = i / 10;
    // Pairs within a block of ten are tied in x; the swapped pairs sit inside blocks.
    EXPECT_EQ(KendallScore(x, y), all - static_cast<std::int64_t>(n / 10) * 45);
}

TEST(Kendall, ScoreVarianceAndNormalProbabilityAgreeWithTheReference) {
    const std::vector<KendallCase> cases = loadKendallTable();
    // Requiring at least seven cases stops a missing or empty table from passing with no checks at
    // all.
    ASSERT_GE(cases.size(), 7u);
    for (const KendallCase& c : cases) {
        ASSERT_EQ(static_cast<int>(c.x.size()), c.n) << c.name;
        EXPECT_EQ(KendallScore(c.x, c.y), c.K) << c.name;
        const TTieStats tx = TieStats(c.x), ty = TieStats(c.y);
        // The tolerance grows with the variance, so large-n cases are compared relatively.
        EXPECT_NEAR(KendallVariance(c.n, tx, ty), c.var, 1e-9 * (1 + c.var)) << c.name;
        // The program's normal distribution is its own quadrature.
        EXPECT_NEAR(KendallNormalP(c.n, c.K, tx, ty), c.pnormal, 1e-7) << c.name;
    }
}

TEST(Kendall, ExactEnumerationCountsLikeGoingThroughEveryPermutation) {
    int checked = 0;
    for (const KendallCase& c : loadKendallTable()) {
        // Only cases with an "exact" line are checked against the enumeration.
        if (c.visits < 0) continue;
        ScriptedProgress progress;
        const TKendallExact e = KendallExactP(c.x, c.y, progress);
        EXPECT_EQ(e.K, c.K) << c.name;
        EXPECT_EQ(e.visits, c.visits) << c.name;
        EXPECT_EQ(e.hits, c.hits) << c.name;
        // P must be exactly the share of orderings that were hits.
        EXPECT_DOUBLE_EQ(e.P, static_cast<double>(c.hits) / static_cast<double>(c.visits)) << c.name;
        EXPECT_EQ(progress.title, at::kKendallProgress);
        ++checked;
    }
    // Guards against a table that has no exact cases.
    EXPECT_GE(checked, 5);
}

// All n! orderings by std::next_permutation with every pair recomputed: the count of orderings
// at least as far as the observed score.
std::pair<long long, long long> bruteForceExact(const std::vector<double>& x, const std::vector<double>& y) {
    const int n = static_cast<int>(x.size());
    auto score = [&](const std::vector<int>& p) {
        long long K = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                // The sign of the product of differences decides concordance, and a tie in either
                // variable gives 0.
                const double d = (x[i] - x[j]) * (y[p[i]] - y[p[j]]);
                K += (d > 0) - (d < 0);
            }
        return K;
    };
    std::vector<int> p(n);
    // Starting from sorted indices makes the do/while with std::next_permutation visit all n!
    // orderings once, even when y has equal values, because the indices themselves are distinct.
    std::iota(p.begin(), p.end(), 0);
    const long long Kobs = score(p);
    long long hits = 0, visits = 0;
    do {
        // The first pass scores the observed ordering itself, so it always counts as a hit.
        const long long K = score(p);
        ++visits;
        hits += Kobs >= 0 ? K >= Kobs : K <= Kobs;
    } while (std::next_permutation(p.begin(), p.end()));
    return {hits, visits};
}

TEST(Kendall, ExactEnumerationForTenValuesWithTiesMatchesBruteForce) {
    // Ties in both variables (1, 3 and 5 twice in x; 1.8, 2.8 and 4.5 twice in y) test the tie
    // handling; 10! = 3,628,800 orderings.
    const std::vector<double> x = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
    const std::vector<double> y = {2.7, 1.8, 2.8, 1.8, 2.8, 4.5, 0.9, 4.5, 2.3, 5.3};
    const auto [hits, visits] = bruteForceExact(x, y);
    ScriptedProgress progress;
    const TKendallExact e = KendallExactP(x, y, progress);
    EXPECT_EQ(e.visits, visits);
    EXPECT_EQ(e.hits, hits);
    EXPECT_EQ(progress.last, 100);
    // One bar update per hundred orderings, the first at the first ordering.
    EXPECT_EQ(progress.calls, (visits + 99) / 100);
}

TEST(Kendall, StoppingTheEnumerationGivesMinusOne) {
    // Nine values give 9! = 362880 orderings.
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<double> y = {2, 1, 4, 3, 6, 5, 8, 7, 9};
    ScriptedProgress progress;
    // The scripted progress reports a stop once the bar reaches 40.
    progress.cancelAt = 40;
    const TKendallExact e = KendallExactP(x, y, progress);
    EXPECT_EQ(e.P, -1);
    EXPECT_TRUE(progress.cancelled);
    EXPECT_GE(progress.last, 40);
    // 362880·41/100 = 148780 orderings, plus 100 as the slack of one bar update: the enumeration
    // must not run much past the stop.
    EXPECT_LT(e.visits, 362880 * 41 / 100 + 100);
}

TEST(Kendall, LargeSamplesNeedSixtyFourBitCounts) {
    // At n = 700 the term 9·n(n-1)(n-2) no longer fits 32 bits.
    const long long n = 700;
    // n is long long, so this product is itself formed in 64 bits: 9·700·699·698 = 3,073,782,600 >
    // INT_MAX.
    ASSERT_GT(9 * n * (n - 1) * (n - 2), static_cast<long long>(INT_MAX));
    const TTieStats none;
    // A default TTieStats is used as "no ties", for which the variance is n(n−1)(2n+5)/18.
    EXPECT_DOUBLE_EQ(KendallVariance(700, none, none), 700.0 * 699 * 1405 / 18);
    // The whole command on the 700 observations of the reference table.
    for (const KendallCase& c : loadKendallTable()) {
        if (c.n != 700) continue;
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        NullProgress progress;
        TAnalysisInput in;
        in.n = c.n;
        in.m = 1;
        in.y = c.y;
        in.x = c.x;
        in.yName = "y";
        in.xNames = {"x"};
        const auto out = KendallTest(in, progress);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->rows[0].K, c.K);
        EXPECT_NEAR(out->rows[0].P, c.pnormal, 1e-7);
        // The only message shown is the result text, so no question is asked at n = 700.
        EXPECT_EQ(sp.texts(), std::vector<std::string>{out->text});
        // rfind(prefix, 0) == 0 is a starts-with test; the P digits come from the reference table.
        EXPECT_EQ(out->text.rfind("正規近似による確率計算\nn = 700\ny vs. x\n  K = " + std::to_string(c.K) + " (P = 0.1951", 0), 0u)
            << out->text;
    }
}

// ---------------------------------------------------------------------------------------------
// The command.

TAnalysisInput inputOf(const std::vector<double>& y, const std::vector<double>& x, int m) {
    TAnalysisInput in;
    in.n = static_cast<int>(y.size());
    in.m = m;
    in.y = y;
    in.x = x;
    in.yName = "収量";
    for (int k = 1; k <= m; ++k) in.xNames.push_back("温度" + std::to_string(k));
    return in;
}

// With x identical to y at n = 4, all 6 pairs are concordant, so K = 6. Only the identity ordering
// reaches 6, giving an exact P of 1/24 = 0.041667.
TEST(KendallCommand, SmallSamplesAskAndTheAnswerChoosesTheMethod) {
    const std::vector<double> y = {1, 2, 3, 4};
    const std::vector<double> x = {1, 2, 3, 4};  // one variable, identical to y
    struct Case {
        bool answer;
        const char* text;
    };
    const Case cases[] = {
        {true, "並べかえ理論による確率計算\nn = 4\n収量 vs. 温度1\n  K = 6 (P = 0.041667)"},
        // Var = 4·3·13/18 = 26/3; Q(5/√(26/3)) from the program's own normal distribution.
        {false, nullptr},
    };
    for (const Case& c : cases) {
        ScriptedPrompter sp;
        // The single scripted answer replies to the exact-or-normal question.
        sp.answers = {c.answer};
        ScopedPrompter scope(sp);
        NullProgress progress;
        const auto out = KendallTest(inputOf(y, x, 1), progress);
        ASSERT_TRUE(out.has_value());
        // One question is shown first, then one information message that holds the result.
        ASSERT_EQ(sp.shown.size(), 2u);
        EXPECT_TRUE(sp.shown[0].isQuestion);
        EXPECT_EQ(sp.shown[0].text, at::kKendallAskExact);
        EXPECT_FALSE(sp.shown[1].isQuestion);
        EXPECT_EQ(sp.shown[1].kind, MsgKind::Information);
        EXPECT_EQ(sp.shown[1].text, out->text);
        EXPECT_EQ(out->exact, c.answer);
        ASSERT_EQ(out->rows.size(), 1u);
        EXPECT_EQ(out->rows[0].K, 6);
        if (c.text) {
            EXPECT_EQ(out->text, c.text);
        } else {
            EXPECT_NEAR(out->rows[0].P, 0.044714679514496765, 1e-7);  // scipy, see the table
            EXPECT_EQ(out->text, "正規近似による確率計算\nn = 4\n収量 vs. 温度1\n  K = 6 (P = " +
                                     FormatGeneral(out->rows[0].P, 5) + ")");
        }
    }
}

TEST(KendallCommand, TwelveObservationsUseTheNormalApproximationWithoutAsking) {
    // x2 = 5j mod 12 is a permutation of 0 to 11 because 5 and 12 are coprime, so neither variable
    // has ties.
    std::vector<double> y(12), x(24);
    for (int j = 0; j < 12; ++j) {
        y[j] = j;
        x[2 * j] = 12 - j;           // x1 reversed
        x[2 * j + 1] = (j * 5) % 12;  // x2 scrambled
    }
    ScriptedPrompter sp;
    // Even a default answer of "yes" must not lead to a question at twelve observations, which is
    // why exactly one message is expected.
    sp.defaultAnswer = true;
    ScopedPrompter scope(sp);
    NullProgress progress;
    const auto out = KendallTest(inputOf(y, x, 2), progress);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(sp.shown.size(), 1u);
    EXPECT_FALSE(sp.shown[0].isQuestion);
    EXPECT_FALSE(out->exact);
    ASSERT_EQ(out->rows.size(), 2u);
    // x1 falls while y rises, so all 12·11/2 = 66 pairs are discordant.
    EXPECT_EQ(out->rows[0].K, -66);
    // Two "vs." blocks, in variable order.
    const std::string& t = out->text;
    EXPECT_EQ(t.rfind("正規近似による確率計算\nn = 12\n収量 vs. 温度1\n  K = -66 (P = ", 0), 0u) << t;
    EXPECT_NE(t.find("\n収量 vs. 温度2\n  K = "), std::string::npos) << t;
}

// Cancels during the second variable's enumeration.
class CancelSecondRun : public Progress {
public:
    // Counts Reset calls; the command test expects one per variable's enumeration.
    int resets = 0;
    bool cancelled = false;
    void Reset(const std::string&) override {
        ++resets;
        // Clearing the flag on each Reset limits a stop to the run in which it was raised.
        cancelled = false;
    }
    void BarPosition(int p) override {
        // Asks to stop halfway through the second run only.
        if (resets == 2 && p >= 50) cancelled = true;
    }
    bool isCancel() const override { return cancelled; }
};

// The single "yes" answers for both variables. A stop during the second variable discards the
// first variable's result too: only the question was ever shown.
TEST(KendallCommand, StoppingDuringTheSecondVariableShowsNothing) {
    std::vector<double> y(8), x(16);
    for (int j = 0; j < 8; ++j) {
        y[j] = j;
        x[2 * j] = j % 3;
        x[2 * j + 1] = 7 - j;
    }
    ScriptedPrompter sp;
    sp.answers = {true};
    ScopedPrompter scope(sp);
    CancelSecondRun progress;
    EXPECT_FALSE(KendallTest(inputOf(y, x, 2), progress).has_value());
    EXPECT_EQ(progress.resets, 2);
    EXPECT_EQ(sp.texts(), std::vector<std::string>{at::kKendallAskExact});
}

TEST(KendallCommand, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<double> y, x;
        bool exact;
        long long K;
        // An exact case with x all tied gives every ordering K = 0, so all n! are hits and P = 1.
        // The two-observation cases give P = 0.5 both ways: in exact mode one of the two orderings
        // reaches K = 1; in normal mode Var = 2·1·9/18 = 1, and the argument of Q is 0.
        double P;  // < 0: only "above 0.5" is checked
    };
    const Case cases[] = {
        {"x entirely tied, exact: every ordering is a hit", {1, 5, 2, 4}, {3, 3, 3, 3}, true, 0, 1.0},
        {"y entirely tied, normal: no variance", {2, 2, 2, 2, 2}, {1, 2, 3, 4, 5}, false, 0, 1.0},
        {"K = 0 gives a probability above one half", {1, 2, 3, 4}, {2, 4, 1, 3}, false, 0, -1},
        {"two observations, exact", {1, 2}, {5, 7}, true, 1, 0.5},
        {"two observations, normal: Q(0)", {1, 2}, {5, 7}, false, 1, 0.5},
    };
    for (const Case& c : cases) {
        ScriptedPrompter sp;
        sp.answers = {c.exact};
        ScopedPrompter scope(sp);
        NullProgress progress;
        const auto out = KendallTest(inputOf(c.y, c.x, 1), progress);
        ASSERT_TRUE(out.has_value()) << c.what;
        EXPECT_EQ(out->rows[0].K, c.K) << c.what;
        if (c.P >= 0) EXPECT_DOUBLE_EQ(out->rows[0].P, c.P) << c.what;
        else EXPECT_GT(out->rows[0].P, 0.5) << c.what;
    }
}

TEST(KendallCommand, FewerThanTwoObservationsAreRefused) {
    // Both sizes are refused with a single error message and no question, even though the default
    // answer is "yes".
    for (int n : {0, 1}) {
        const std::vector<double> y(n, 1.0), x(n, 2.0);
        ScriptedPrompter sp;
        sp.defaultAnswer = true;
        ScopedPrompter scope(sp);
        NullProgress progress;
        EXPECT_FALSE(KendallTest(inputOf(y, x, 1), progress).has_value());
        ASSERT_EQ(sp.shown.size(), 1u);
        EXPECT_EQ(sp.shown[0].kind, MsgKind::Error);
        EXPECT_EQ(sp.shown[0].text, at::kKendallTooFew);
    }
}

}  // namespace
}  // namespace curvalon
