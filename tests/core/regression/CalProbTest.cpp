// Tail probabilities and upper points against values computed independently with scipy
// (tests/data/regression/make_prob_reference.py): the exact distributions, which record how
// close each approximation comes, and the approximation formulas themselves evaluated there,
// which the program must reproduce to rounding. Plus the edge cases the program runs into.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regression/CalProb.h"
#include "support/FpFault.h"

namespace curvalon {
namespace {

struct RefRow {
    std::string func;
    double x;
    int nu1, nu2;
    double expected;
    // The approximation formula the function uses, evaluated independently (NaN when the
    // function has none: tails by quadrature, points by search).
    double approx;
};

const std::vector<RefRow>& referenceRows() {
    static const std::vector<RefRow> rows = [] {
        std::vector<RefRow> out;
        std::ifstream in(std::string(CURVALON_TEST_DATA) + "/regression/prob_reference.csv");
        std::string line;
        bool header = true;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (header) {
                header = false;
                continue;
            }
            std::istringstream ss(line);
            std::string f, x, n1, n2, e, a;
            std::getline(ss, f, ',');
            std::getline(ss, x, ',');
            std::getline(ss, n1, ',');
            std::getline(ss, n2, ',');
            std::getline(ss, e, ',');
            std::getline(ss, a, ',');
            out.push_back({f, std::stod(x), std::stoi(n1), std::stoi(n2), std::stod(e),
                           a.empty() ? std::nan("") : std::stod(a)});
        }
        return out;
    }();
    return rows;
}

double evaluate(const RefRow& r) {
    if (r.func == "Qnor") return Qnor(r.x);
    if (r.func == "Pnor") return Pnor(r.x);
    if (r.func == "Qt") return Qt(r.x, r.nu1);
    if (r.func == "Pt") return Pt(r.x, r.nu1);
    if (r.func == "Qchi2") return Qchi2(r.x, r.nu1);
    if (r.func == "Pchi2") return Pchi2(r.x, r.nu1);
    if (r.func == "QF") return QF(r.x, r.nu1, r.nu2);
    if (r.func == "PF") return PF(r.x, r.nu1, r.nu2);
    if (r.func == "PF_appr") return PF_appr(r.x, r.nu1, r.nu2);
    ADD_FAILURE() << "unknown function " << r.func;
    return 0;
}

// Relative errors are taken over rows whose reference value is at least this large in
// magnitude. Tail probabilities are formed as 1 − F, so tails far below 1e-10 are mostly
// rounding; upper points of 0 (p = 0.5) have no relative error.
constexpr double kTailFloor = 1e-10;
constexpr double kPointFloor = 1e-6;

// One group of reference rows, with the bounds its function is held to there.
struct Group {
    const char* name;
    const char* func;
    std::function<bool(const RefRow&)> take;
    double absBound;
    double relBound;
    double relFloor;
    // Points found by the decimal search stop below the true point, by less than the last
    // step of 1e-7: checked row by row in place of the bounds.
    bool truncatedSearch;
};

std::ostream& operator<<(std::ostream& os, const Group& g) { return os << g.name; }

bool always(const RefRow&) { return true; }

// Bounds: quadrature-based tails are held to 1e-14 absolute (the refinement tolerance) except
// F, whose unnormalised kernel can be so small for large df that pieces pass the absolute
// test of 1e-14 unrefined; points are held to the accuracy of the approximation they use
// (Hastings' formula with one Newton step, Wilson–Hilferty, the series for F).
const Group kGroups[] = {
    {"Qnor", "Qnor", always, 1e-14, 1e-5, kTailFloor, false},
    {"Pnor", "Pnor", always, 3e-5, 1e-5, kPointFloor, false},
    {"Qt_df_upto_200", "Qt", [](const RefRow& r) { return r.nu1 <= 200; }, 1e-14, 1e-5,
     kTailFloor, false},
    // Above 200 df the normal tail stands in for the t tail. Above 0 it is the thinner tail,
    // so the relative error stays below 1; below 0 both are close to 1.
    {"Qt_df_above_200_normal_tail", "Qt", [](const RefRow& r) { return r.nu1 > 200; }, 1e-3,
     1.0, kTailFloor, false},
    // At 1 df and p = 0.25 the search lands exactly on F(1) = 0.75 and stops at 0 (see
    // CalProbEdges.SearchStopsOnAnExactHit).
    {"Pt_df_upto_30_search", "Pt",
     [](const RefRow& r) { return r.nu1 <= 30 && !(r.nu1 == 1 && r.x == 0.25); }, 0, 0,
     kPointFloor, true},
    {"Pt_df_above_30_series", "Pt", [](const RefRow& r) { return r.nu1 > 30; }, 3e-5, 1e-5,
     kPointFloor, false},
    {"Qchi2", "Qchi2", always, 1e-14, 1e-5, kTailFloor, false},
    {"Pchi2_df_1_2", "Pchi2", [](const RefRow& r) { return r.nu1 <= 2; }, 2e-4, 2e-5,
     kPointFloor, false},
    {"Pchi2_df_from_3_upper_tail", "Pchi2", [](const RefRow& r) { return r.nu1 > 2 && r.x <= 0.5; },
     0.5, 1e-2, kPointFloor, false},
    // Wilson–Hilferty is poor in the lower tail at small df, and the single Newton step from
    // a point near 0 overshoots (3 df, p = 0.9995: 0.137 for 0.0153). The bound records that;
    // ApproximationFormulas.ReproducedToRounding checks the formula.
    {"Pchi2_df_from_3_lower_tail", "Pchi2", [](const RefRow& r) { return r.nu1 > 2 && r.x > 0.5; },
     0.2, 10, kPointFloor, false},
    {"QF", "QF", always, 1e-10, 1e-4, kTailFloor, false},
    {"PF_search", "PF", [](const RefRow& r) { return r.nu1 <= 30 && r.nu2 > 1 && r.nu2 <= 30; },
     0, 0, kPointFloor, true},
    // One denominator df: the kernel's integral is tiny for larger numerator df and the
    // absolute acceptance of the quadrature shows.
    {"PF_search_denominator_df_1", "PF", [](const RefRow& r) { return r.nu1 <= 30 && r.nu2 == 1; },
     2.0, 2e-3, kPointFloor, false},
    {"PF_series_denominator_df_1", "PF", [](const RefRow& r) { return r.nu1 > 30 && r.nu2 == 1; },
     0.5, 1e-2, kPointFloor, false},
    {"PF_series_denominator_df_2", "PF", [](const RefRow& r) { return r.nu1 > 30 && r.nu2 == 2; },
     1e-8, 1e-9, kPointFloor, false},
    {"PF_series_numerator_df_1", "PF", [](const RefRow& r) { return r.nu1 == 1 && r.nu2 > 30; },
     2e-4, 2e-5, kPointFloor, false},
    // Goes through the chi-square point's lower tail: inherits its error at small df.
    {"PF_series_numerator_larger_denominator_upto_10", "PF",
     [](const RefRow& r) { return r.nu1 > 30 && r.nu1 > r.nu2 && r.nu2 > 2 && r.nu2 <= 10; },
     3.0, 0.15, kPointFloor, false},
    {"PF_series_numerator_larger", "PF",
     [](const RefRow& r) { return r.nu1 > 30 && r.nu1 > r.nu2 && r.nu2 > 10; }, 0.05, 2e-2,
     kPointFloor, false},
    {"PF_series_other", "PF",
     [](const RefRow& r) { return r.nu1 > 1 && r.nu1 <= r.nu2 && r.nu2 > 30; }, 0.05, 1e-2,
     kPointFloor, false},
    // Reached only by calling PF_appr directly with small df; the bound records how poor the
    // series is there (3 and 3 df at 0.001: 764 for 141), ApproximationFormulas the formula.
    {"PF_appr_small_df", "PF_appr", always, 1e3, 5, kPointFloor, false},
};

class ReferenceTable : public ::testing::TestWithParam<Group> {};

std::string describe(const RefRow& r) {
    std::ostringstream os;
    os << std::setprecision(17) << r.func << "(" << r.x << ", " << r.nu1;
    if (r.nu2) os << ", " << r.nu2;
    os << ") expected " << r.expected;
    return os.str();
}

TEST_P(ReferenceTable, ErrorWithinBound) {
    const Group& g = GetParam();
    int count = 0;
    double maxAbs = 0, maxRel = 0;
    std::string worstAbs, worstRel;
    for (const RefRow& r : referenceRows()) {
        if (r.func != g.func || !g.take(r)) continue;
        ++count;
        double got = 0;
        try {
            got = evaluate(r);
        } catch (const FpError& e) {
            ADD_FAILURE() << describe(r) << ": " << e.what();
            continue;
        }
        const double absErr = std::fabs(got - r.expected);
        const double relErr = r.expected != 0 && std::fabs(r.expected) >= g.relFloor
                                  ? absErr / std::fabs(r.expected)
                                  : 0.0;
        std::ostringstream gotText;
        gotText << std::setprecision(17) << " got " << got;
        if (absErr > maxAbs) {
            maxAbs = absErr;
            worstAbs = describe(r) + gotText.str();
        }
        if (relErr > maxRel) {
            maxRel = relErr;
            worstRel = describe(r) + gotText.str();
        }
        // A tail is a probability, however close to 0 or 1 the reference lies.
        if (g.func[0] == 'Q') {
            EXPECT_GE(got, 0.0) << describe(r) << gotText.str();
            EXPECT_LE(got, 1.0) << describe(r) << gotText.str();
        }
        if (!g.truncatedSearch) {
            EXPECT_LE(absErr, g.absBound) << describe(r) << gotText.str();
            EXPECT_LE(relErr, g.relBound) << describe(r) << gotText.str();
        } else {
            // Slack for the reference's own rounding.
            const double slack = 1e-12 * (1 + std::fabs(r.expected));
            EXPECT_LE(got, r.expected + slack) << describe(r) << gotText.str();
            EXPECT_LT(r.expected - got, 1e-7 + slack) << describe(r) << gotText.str();
        }
    }
    EXPECT_GT(count, 0) << "no reference rows for " << g.name;
    std::ostringstream a, rl;
    a << std::setprecision(3) << maxAbs;
    rl << std::setprecision(3) << maxRel;
    RecordProperty("rows", count);
    RecordProperty("max_abs_error", a.str());
    RecordProperty("max_rel_error", rl.str());
    std::cout << "[ error    ] " << g.name << ": " << count << " rows, max abs " << a.str()
              << " (" << worstAbs << "), max rel " << rl.str() << " (" << worstRel << ")\n";
}

INSTANTIATE_TEST_SUITE_P(CalProb, ReferenceTable, ::testing::ValuesIn(kGroups),
                         [](const auto& group) { return std::string(group.param.name); });

TEST(ApproximationFormulas, ReproducedToRounding) {
    // Where a function computes an approximation (Hastings' normal point with its Newton step,
    // the Cornish–Fisher series for t, Wilson–Hilferty with its Newton step for chi-square,
    // the series for F), the bounds against the exact point above are as wide as the
    // approximation is poor: up to several times the point in the chi-square lower tail and
    // for F at small df. Against the same formula evaluated independently the program must
    // agree to rounding, so that a mistyped constant or term fails here. The formulas' Newton
    // steps take a tail that the program integrates to 1e-14 and the reference takes exactly;
    // for the normal point that difference is divided by the density at the point, which in
    // the far tail is tiny.
    constexpr double kRounding = 2e-13;
    const double invSqrt2Pi = 0.3989422804014327;
    for (const RefRow& r : referenceRows()) {
        if (std::isnan(r.approx)) continue;
        double got = 0;
        try {
            got = evaluate(r);
        } catch (const FpError& e) {
            ADD_FAILURE() << describe(r) << ": " << e.what();
            continue;
        }
        double tol = kRounding * std::max(1.0, std::fabs(r.approx));
        if (r.func == "Pnor") tol += 1e-14 / (invSqrt2Pi * std::exp(-r.approx * r.approx / 2));
        EXPECT_NEAR(got, r.approx, tol) << describe(r) << ", formula " << r.approx;
    }
    // Every function with an approximation path has rows.
    for (const char* f : {"Pnor", "Pt", "Pchi2", "PF", "PF_appr"}) {
        const auto& rows = referenceRows();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const RefRow& r) {
            return r.func == f && !std::isnan(r.approx);
        })) << f;
    }
}

bool isExactHitRow(const RefRow& r) { return r.func == "Pt" && r.nu1 == 1 && r.x == 0.25; }

TEST(ReferenceTableLayout, EveryRowBelongsToExactlyOneGroup) {
    for (const RefRow& r : referenceRows()) {
        int n = 0;
        for (const Group& g : kGroups)
            if (r.func == g.func && g.take(r)) ++n;
        EXPECT_EQ(n, isExactHitRow(r) ? 0 : 1) << describe(r);
    }
}

// ---- Edge cases ------------------------------------------------------------------------------

TEST(CalProbEdges, TailOfTAtZeroIsOneHalfAndAbove200DfIsTheNormalTail) {
    for (int nu : {1, 2, 7, 30, 200, 201, 1000, 100000}) EXPECT_EQ(Qt(0, nu), 0.5) << nu;
    for (double t : {-2.5, 0.3, 1.96, 4.0}) {
        EXPECT_EQ(Qt(t, 250), Qnor(t)) << t;
        EXPECT_EQ(Qt(t, 100000), Qnor(t)) << t;
        EXPECT_NE(Qt(t, 200), Qnor(t)) << t;
    }
}

TEST(CalProbEdges, SearchOnlyMovesUpFromZero) {
    // Up to 30 df a probability of one half or more has no positive point: the search stays
    // at 0. Above 30 df the series gives the lower points.
    for (int nu : {1, 5, 30})
        for (double p : {0.5, 0.75, 0.975}) EXPECT_EQ(Pt(p, nu), 0.0) << p << " " << nu;
    EXPECT_NEAR(Pt(0.975, 31), -Pt(0.025, 31), 1e-12);
    EXPECT_LT(Pt(0.75, 40), 0.0);
}

TEST(CalProbEdges, SearchReachesPointsFarOutForTinyProbabilities) {
    // On 2 df the upper point is (1 − 2p)/√(2p(1 − p)): a step of 10 would take 2000 steps
    // to 1e-9's; the growing step takes about a hundred and fifty. The accuracy is what 1 − p
    // keeps of p.
    const double p = 1e-9;
    EXPECT_NEAR(Pt(p, 2), (1 - 2 * p) / std::sqrt(2 * p * (1 - p)), 1e-3 * 22360.7);
    // 1 − p rounds to 1: the search ends where the distribution function has reached 1 in
    // double precision.
    for (int nu : {7, 30}) {
        const double t = Pt(1e-20, nu);
        EXPECT_NEAR(calprob::CdfT(t * (1 + 1e-6) + 1e-6, nu), 1.0, 4e-16) << nu << " " << t;
    }
}

TEST(CalProbEdges, SearchStopsOnAnExactHit) {
    // The Cauchy distribution function at 1 is 3/4 to the last bit, so at p = 0.25 the search
    // meets 1 − p exactly on its step to 1 and stops where it stands.
    ASSERT_EQ(calprob::CdfT(1.0, 1), 0.75);
    EXPECT_EQ(Pt(0.25, 1), 0.0);
}

TEST(CalProbEdges, NonPositiveArgumentsOfChiSquareAndF) {
    for (double x : {0.0, -1.0, -1e300}) {
        EXPECT_EQ(Qchi2(x, 1), 1.0) << x;
        EXPECT_EQ(Qchi2(x, 5), 1.0) << x;
        EXPECT_EQ(QF(x, 1, 4), 1.0) << x;
        EXPECT_EQ(QF(x, 3, 4), 1.0) << x;
    }
}

TEST(CalProbEdges, ClosedFormsAndPathChoice) {
    EXPECT_EQ(Pchi2(0.05, 2), -2 * std::log(0.05));
    EXPECT_NEAR(Pchi2(0.05, 2), 5.991, 5e-4);
    // Either df above 30 takes the series.
    for (auto [n1, n2] : {std::pair{3, 31}, {31, 3}, {1, 1000}, {40, 1}})
        EXPECT_EQ(PF(0.01, n1, n2), PF_appr(0.01, n1, n2)) << n1 << "," << n2;
    EXPECT_NE(PF(0.01, 30, 30), PF_appr(0.01, 30, 30));
    // With one numerator df the point is the square of the two-sided t point.
    const double t = Pt(0.005, 40);
    EXPECT_EQ(PF_appr(0.01, 1, 40), t * t);
}

TEST(CalProbEdges, ArgumentsOutsideTheDomainRaiseFpError) {
    struct Case {
        const char* what;
        std::function<double()> call;
        FpKind kind;
    } cases[] = {
        {"Pnor(0)", [] { return Pnor(0); }, FpKind::DivByZero},
        {"Pnor(1)", [] { return Pnor(1); }, FpKind::DivByZero},
        {"Pnor(1.5)", [] { return Pnor(1.5); }, FpKind::Invalid},
        {"Pchi2(0, 2)", [] { return Pchi2(0, 2); }, FpKind::DivByZero},
        {"Pchi2(-0.1, 2)", [] { return Pchi2(-0.1, 2); }, FpKind::Invalid},
        {"PF(0, 3, 40)", [] { return PF(0, 3, 40); }, FpKind::DivByZero},
        // The step searches have no point for p <= 0: refused instead of searching for ever.
        {"Pt(0, 5)", [] { return Pt(0, 5); }, FpKind::Invalid},
        {"Pt(-0.025, 5)", [] { return Pt(-0.025, 5); }, FpKind::Invalid},
        {"Pt(NaN, 3)", [] { return Pt(std::nan(""), 3); }, FpKind::Invalid},
        {"PF(0, 3, 4)", [] { return PF(0, 3, 4); }, FpKind::Invalid},
        {"PF(-1, 2, 5)", [] { return PF(-1, 2, 5); }, FpKind::Invalid},
        {"Qnor(NaN)", [] { return Qnor(std::nan("")); }, FpKind::Invalid},
        {"Qt(inf, 5)", [] { return Qt(HUGE_VAL, 5); }, FpKind::Invalid},
    };
    std::feclearexcept(FE_ALL_EXCEPT);
    for (const Case& c : cases) {
        try {
            const double v = c.call();
            ADD_FAILURE() << c.what << " returned " << v;
        } catch (const FpError& e) {
            EXPECT_EQ(e.kind, c.kind) << c.what;
        }
        EXPECT_EQ(fpTest(), FpKind::None) << c.what << ": fault flags leaked to the caller";
    }
}

TEST(CalProbEdges, FTailForLargeResidualDfAgainstClosedForms) {
    // The gamma constants are ratios formed in extended precision (by the log-gamma beyond):
    // an analysis of variance with hundreds of thousands of residual df must give its P.
    // With two numerator df the tail is (1 + 2f/n2)^(-n2/2); with one it is the t tail.
    for (int n2 : {341, 342, 344, 1000, 100000, 1000000}) {
        for (double f : {0.5, 3.0, 9.0}) {
            const double exact = std::pow(1 + 2 * f / n2, -n2 / 2.0);
            EXPECT_NEAR(QF(f, 2, n2), exact, 1e-10 * exact + 1e-13) << f << "," << n2;
        }
    }
    // F(1, n2) at 4 is P(|T| > 2); for n2 -> infinity 2*Q(2) = 0.0455003.
    EXPECT_NEAR(QF(4.0, 1, 1000000), 0.04550026389635842, 1e-6);
    EXPECT_THROW(Qchi2(400.0, 400), FpError);
    // Above 200 df the t tail is the normal tail: at 5000 df that is Q(2) (scipy norm.sf),
    // not the t tail 0.0227771 a quadrature would give.
    EXPECT_EQ(Qt(2.0, 5000), Qnor(2.0));
    EXPECT_NEAR(Qt(2.0, 5000), 0.022750131948179195, 1e-14);
}

TEST(CalProbEdges, UpperFPointWithOneDenominatorDf) {
    // With one denominator df the point lies near 5e5: the distribution function there is
    // integrated in the beta variable. F(2, 1): P(F > x) = (1 + 2x)^(-1/2).
    EXPECT_NEAR(PF(0.001, 2, 1), 499999.5, 1e-3);
    const double p5 = PF(0.001, 5, 1);
    EXPECT_NEAR(QF(p5, 5, 1), 0.001, 1e-9);
    EXPECT_NEAR(p5, PF_appr(0.001, 5, 1), 1.0);  // the series for one denominator df
}

TEST(CalProbEdges, FlagsSetByTheCallerStayAndDoNotFailTheCall) {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_OVERFLOW);
    const double q = Qt(2.0, 10);
    const double p = PF(0.05, 3, 12);
    const bool stillSet = std::fetestexcept(FE_OVERFLOW) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_TRUE(stillSet);
    EXPECT_NEAR(q, 0.036694017385370196, 1e-13);  // scipy t.sf(2, 10)
    EXPECT_NEAR(p, 3.490294819497605, 1e-7);      // scipy f.isf(0.05, 3, 12)
}

// ---- Building blocks -------------------------------------------------------------------------

TEST(CalProbParts, NinePointRuleIsExactUpToDegree17) {
    auto pow17 = [](double t) { return std::pow(t, 17); };
    auto pow18 = [](double t) { return std::pow(t, 18); };
    EXPECT_NEAR(calprob::Gauss9(0, 2, pow17), std::pow(2.0, 18) / 18, 1e-14 * std::pow(2.0, 18));
    EXPECT_GT(std::fabs(calprob::Gauss9(0, 2, pow18) - std::pow(2.0, 19) / 19), 1e-6);
}

TEST(CalProbParts, AdaptiveIntegral) {
    struct Case {
        const char* what;
        double a, b;
        std::function<double(double)> g;
        double want;
    } cases[] = {
        {"exp(-t) over [0, 10]", 0, 10, [](double t) { return std::exp(-t); }, 1 - std::exp(-10.0)},
        {"1/(1+t^2) over [-50, 50]", -50, 50, [](double t) { return 1 / (1 + t * t); },
         2 * std::atan(50.0)},
        {"sqrt(t) over [0, 3]", 0, 3, [](double t) { return std::sqrt(t); }, 2 * std::pow(3.0, 1.5) / 3},
        {"zero over [0, 7]", 0, 7, [](double) { return 0.0; }, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(calprob::Integrate(c.a, c.b, c.g), c.want, 1e-13 * (1 + std::fabs(c.want))) << c.what;
}

TEST(CalProbParts, GammaOfHalfIntegers) {
    const double sqrtPi = std::sqrt(3.14159265358979323846);
    struct Case {
        double x, want;
    } cases[] = {{0.5, sqrtPi}, {1, 1}, {1.5, sqrtPi / 2}, {2, 1}, {5, 24},
                 {10.5, 1133278.3889487855673}, {30, 8.841761993739701954e30}};
    for (const Case& c : cases) EXPECT_NEAR(calprob::GammaHalf(c.x), c.want, 1e-14 * c.want) << c.x;
}

}  // namespace
}  // namespace curvalon

namespace curvalon {
namespace {

// The two-sided t tail to full relative precision, against scipy.stats.t.sf(t, df) * 2,
// from the middle of the distribution out to where 1 - P(T <= t) is nothing but rounding.
TEST(TwoSidedTailT, MatchesAnIndependentLibraryIntoTheFarTail) {
    struct Case {
        double t;
        int df;
        double p;
    };
    const Case cases[] = {
        {0.5, 5, 0.638298871640929},
        {3.0, 10, 0.013343655022569565},
        {5, 3, 0.015392438073302296},
        {12.5, 3, 0.0011036313310960576},
        {636.62, 1, 0.0009999988199710273},
        {1000, 1, 0.0006366195601611177},
        {3.5, 200, 0.000573540074982999},
        {20.43694149683, 22, 8.47741390099427e-16},
        {130.6591038678, 22, 2.7006970914024932e-33},
        {50, 200, 5.4205754797824e-115},
        {10, 201, 2.291692847875462e-19},
        {6, 1000, 2.7553691733774674e-09},
        {40, 1000, 1.0478852155173472e-209},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t << ", df " << c.df);
        EXPECT_NEAR(TwoSidedTailT(c.t, c.df) / c.p, 1.0, 1e-11);
        EXPECT_EQ(TwoSidedTailT(-c.t, c.df), TwoSidedTailT(c.t, c.df));
    }
    EXPECT_EQ(TwoSidedTailT(0, 4), 1.0);
    EXPECT_EQ(TwoSidedTailT(1e300, 4), 0.0);
    EXPECT_EQ(TwoSidedTailT(std::numeric_limits<double>::infinity(), 4), 0.0);
    EXPECT_TRUE(std::isnan(TwoSidedTailT(std::nan(""), 4)));
}

// The F tail likewise, against scipy.stats.f.sf(f, nu1, nu2).
TEST(UpperTailF, MatchesAnIndependentLibraryIntoTheFarTail) {
    struct Case {
        double f, nu1, nu2, p;
    };
    const Case cases[] = {
        {2501.362345636001, 2, 22, 1.1334816759909482e-26},
        {0.5, 3, 10, 0.6906222455335576},
        {4.0, 2, 5, 0.0917416675955684},
        {30, 1, 3, 0.01196691229854743},
        {1000.0, 5, 1, 0.02400363456263389},
        {12, 4, 200, 9.257615714865654e-09},
        {7.5, 10, 1000, 1.3871951021874216e-11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "F " << c.f << " on " << c.nu1 << ", " << c.nu2);
        EXPECT_NEAR(UpperTailF(c.f, c.nu1, c.nu2) / c.p, 1.0, 1e-11);
    }
    EXPECT_EQ(UpperTailF(0, 2, 3), 1.0);
    EXPECT_EQ(UpperTailF(std::numeric_limits<double>::infinity(), 2, 3), 0.0);
}

}  // namespace
}  // namespace curvalon

namespace curvalon {
namespace {

// ---- Upper points of t to full precision ----------------------------------------------------

TEST(UpperPointT, AgreesWithAReferenceFromTheMiddleToTheSmallestNormalProbability) {
    // The t with I_x(ν/2, ½)/2 = p, x = ν/(ν + t²), solved at 60 digits with mpmath's betainc
    // (tests/data/regression/make_t_points.py). R's qt(p, df, lower.tail = FALSE) agrees to 1e-13
    // except at p = 2.2e-308 on 5 df, where it is 1.8e-9 high (its own pt gives 2.22507383843e-308
    // there); scipy's isf is off by up to 3e-4 at such p. Pt's search and series stop about 1e-7
    // short of the point (4e-6 above 30 df) and cannot resolve the small probabilities at all
    // (1 − p rounds to 1); the point found on the tail itself holds at every one of them.
    struct Case {
        double p;
        int df;
        double t;
    } cases[] = {
        {0.45, 1, 0.15838444032453626},
        {0.025, 1, 12.706204736174704},
        {5e-17, 1, 6366197723675813.6},
        {5e-23, 1, 6.3661977236758131e+21},
        {1e-300, 1, 3.1830988618379066e+299},
        {2.2250738585072014e-308, 1, 1.4305587428785141e+307},
        {0.25, 2, 0.81649658092772603},
        {5e-23, 2, 99999999999.999998},
        {1e-300, 2, 7.0710678118654752e+149},
        {0.45, 5, 0.13217517523168723},
        {0.025, 5, 2.5705818356363155},
        {5e-17, 5, 2855.3585989201842},
        {5e-23, 5, 45254.395901412411},
        {2.2250738585072014e-308, 5, 5.3209096787310792e+61},
        {0.025, 22, 2.0738730679040261},
        {0.0005, 22, 3.7921306716983909},
        {5e-17, 22, 22.622121806664427},
        {5e-23, 22, 43.009042858433641},
        {1e-300, 22, 181426478193616.24},
        {0.25, 30, 0.68275569332129255},
        {0.025, 31, 2.0395134463964085},
        {0.005, 40, 2.7044592674331624},
        {1e-300, 40, 186620412.89710914},
        {0.45, 1000, 0.12569326251871635},
        {5e-23, 1000, 10.055549219711736},
        {2.2250738585072014e-308, 1000, 55.579731648733258},
        {0.025, 100000, 1.9599877075346096},
        {5e-23, 100000, 9.8143535913758225},
        {2.2250738585072014e-308, 100000, 37.651902520438785},
    };
    for (const Case& c : cases) {
        const double t = UpperPointT(c.p, c.df);
        EXPECT_NEAR(t, c.t, 1e-9 * c.t) << "p " << c.p << ", " << c.df << " df";
    }
    EXPECT_EQ(UpperPointT(0.5, 7), 0.0);
}

TEST(UpperPointT, ProbabilitiesWithoutAPointRaiseFpError) {
    for (double p :
         {0.0, -1e-3, 0.75, 1e-310, std::numeric_limits<double>::denorm_min(), std::nan("")}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_THROW(UpperPointT(p, 3), FpError) << p;
        EXPECT_EQ(fpTest(), FpKind::None) << p;
    }
}

TEST(UpperTailNormal, FormsTheTailWhereOneMinusPhiCancels) {
    // 2·Q(z) = erfc(z/√2); reference values from R's pnorm(z, lower.tail = FALSE).
    struct Case {
        double z, q;
    } cases[] = {{0, 0.5},
                 {1.96, 2.4997895148220428e-02},
                 {-1, 0.84134474606854293},
                 {9.1574632089975481, 2.6565793950324372e-20},
                 {30, 4.9067139271481872e-198}};
    // z/√2 is rounded: the tail's relative error grows as z² times that of z.
    for (const Case& c : cases)
        EXPECT_NEAR(UpperTailNormal(c.z), c.q, 1e-14 * (1 + c.z * c.z) * c.q) << c.z;
    // The quadrature's 1 − Φ has nothing left there.
    EXPECT_LT(Qnor(9.1574632089975481), 1e-15);
}

}  // namespace
}  // namespace curvalon
