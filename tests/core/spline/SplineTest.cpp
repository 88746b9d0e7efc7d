/*
 * Tests TSpline in its cubic and Bayesian methods. The cubic spline is compared with a reference
 * table read from the test data, and checked for interpolation, for using only points inside
 * [XRmin, XRmax], and for refusing repeated x. Each setting that leaves no curve must be refused
 * with one message and leave Xest empty. For the Bayesian spline, the quadratic basis from
 * QuadBasisAt is checked, the seven penalty trials are rebuilt densely, and failing band solves
 * must skip single trials or give one error. Messages are captured by a ScriptedPrompter installed
 * through ScopedPrompter.
 */
#include "spline/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "spline/BandSolver.h"
#include "spline/SplineTexts.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

namespace st = spline_text;

// ---------------------------------------------------------------------------------------------
// Cubic spline against scipy's clamped CubicSpline (tests/data/spline/make_cubic_table.py).

struct CubicCase {
    std::string name;
    // The output range. The expected Xest runs from xrmin in np equal steps.
    double xrmin = 0, xrmax = 0;
    int np = 0;
    // x and y are the input points, and yest holds the reference values at the output abscissae.
    std::vector<double> x, y, yest;
};

// Reads until extraction fails, so the list ends at the line's end or at the first non-number.
std::vector<double> readNumbers(std::istringstream& in) {
    std::vector<double> v;
    double d;
    while (in >> d) v.push_back(d);
    return v;
}

// Each line starts with a key. "case" opens a new case with its name, range and np, and "x", "y"
// and "yest" fill the most recent case. Other keys are ignored.
std::vector<CubicCase> loadCubicTable() {
    // If the file cannot be opened, the loop reads nothing and the size assertion in the test
    // fails.
    std::ifstream f(std::string(CURVALON_TEST_DATA) + "/spline/cubic_table.txt");
    std::vector<CubicCase> cases;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "case") {
            cases.emplace_back();
            in >> cases.back().name >> cases.back().xrmin >> cases.back().xrmax >> cases.back().np;
        } else if (key == "x") {
            cases.back().x = readNumbers(in);
        } else if (key == "y") {
            cases.back().y = readNumbers(in);
        } else if (key == "yest") {
            cases.back().yest = readNumbers(in);
        }
    }
    return cases;
}

TEST(CubicSpline, AgreesWithAnIndependentClampedSplineWithTheSameEndSlopes) {
    const std::vector<CubicCase> cases = loadCubicTable();
    ASSERT_GE(cases.size(), 6u);
    for (const CubicCase& c : cases) {
        TSpline s;
        s.Method = smCubic;
        s.Np = c.np;
        s.XRmin = c.xrmin;
        s.XRmax = c.xrmax;
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        const int n = static_cast<int>(c.x.size());
        ASSERT_TRUE(s.Calculate(n, c.x.data(), c.y.data(), nullptr)) << c.name;
        EXPECT_TRUE(sp.shown.empty()) << c.name;
        ASSERT_EQ(s.Yest.size(), c.yest.size()) << c.name;
        double scale = 0;
        // The tolerance below is scaled by the largest reference magnitude, so values near zero
        // are not held to relative precision.
        for (double v : c.yest) scale = std::max(scale, std::fabs(v));
        for (std::size_t k = 0; k < c.yest.size(); ++k) {
            // Example: range 0..4 with np = 8 gives Xest[3] = 0 + 3·0.5 = 1.5.
            EXPECT_DOUBLE_EQ(s.Xest[k], c.xrmin + k * ((c.xrmax - c.xrmin) / c.np)) << c.name;
            EXPECT_NEAR(s.Yest[k], c.yest[k], 1e-11 * scale) << c.name << " k=" << k;
        }
        // The curve passes exactly through every point it was built from.
        for (std::size_t i = 0; i < s.xs.size(); ++i) EXPECT_EQ(s.CubicAt(s.xs[i]), s.ys[i]) << c.name;
    }
}

TEST(CubicSpline, UsesOnlyThePointsInsideTheOutputRange) {
    // A wild point just outside the range would bend the curve if it took part.
    const std::vector<double> x = {-0.01, 0, 1, 2, 3, 4, 4.01};
    const std::vector<double> y = {1e6, 0, 1, 8, 27, 64, -1e6};
    TSpline s;
    s.Method = smCubic;
    s.Np = 8;
    s.XRmin = 0;
    s.XRmax = 4;
    ASSERT_TRUE(s.Calculate(7, x.data(), y.data(), nullptr));
    // Only the five points inside the range are kept as knots.
    EXPECT_EQ(s.xs, (std::vector<double>{0, 1, 2, 3, 4}));
    // Five points of x³: the end polynomials are exact cubics, so the spline is x³ itself.
    for (std::size_t k = 0; k < s.Xest.size(); ++k)
        EXPECT_NEAR(s.Yest[k], std::pow(s.Xest[k], 3), 1e-9) << k;
}

TEST(CubicSpline, EqualXIsRefusedAndThePreviousCurveKept) {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TSpline s;
    s.Method = smCubic;
    s.Np = 4;
    s.XRmin = 0;
    s.XRmax = 3;
    const std::vector<double> x1 = {0, 1, 2, 3}, y1 = {0, 1, 0, 1};
    ASSERT_TRUE(s.Calculate(4, x1.data(), y1.data(), nullptr));
    // The curve from a successful call is saved to compare with the one after the refused call.
    const std::vector<double> prevX = s.Xest, prevY = s.Yest;

    // x = 2 occurs twice, which the cubic method refuses.
    const std::vector<double> x2 = {0, 2, 1, 2, 3}, y2 = {0, 1, 2, 3, 4};
    // A kept curve could not have the size of a fresh one: 4 intervals before, 10 asked for now.
    s.Np = 10;
    EXPECT_FALSE(s.Calculate(5, x2.data(), y2.data(), nullptr));
    ASSERT_EQ(sp.texts(), std::vector<std::string>{st::kEqualX});
    EXPECT_EQ(sp.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(s.Xest, prevX);
    EXPECT_EQ(s.Yest, prevY);

    // The Bayesian spline takes the same points.
    sp.clear();
    // The Bayesian method fits rather than interpolates, so it accepts the repeated x and shows
    // only its report.
    s.Method = smBayes;
    s.ND = 10;
    EXPECT_TRUE(s.Calculate(5, x2.data(), y2.data(), nullptr));
    ASSERT_EQ(sp.shown.size(), 1u);
    EXPECT_EQ(sp.shown[0].kind, MsgKind::Information);
    EXPECT_EQ(sp.shown[0].caption, st::kReportCaption);
    EXPECT_EQ(sp.shown[0].text, s.ReportText());
    // 10 output intervals give 11 points.
    EXPECT_EQ(s.Yest.size(), 11u);
}

// ---------------------------------------------------------------------------------------------
// Settings that leave nothing to compute.

TEST(Spline, SettingsWithoutACurveAreRefusedWithTheirMessage) {
    struct Case {
        const char* what;
        int method, nd, np;
        double xrmin, xrmax;
        std::vector<double> x, y;
        const char* message;
    };
    const std::vector<double> x5 = {0, 1, 2, 3, 4}, y5 = {1, 3, 2, 5, 4};
    // Np ≤ 0 gives kBadPointCount, ND = 0 in the Bayesian method gives kBadIntervalCount, and
    // XRmin ≥ XRmax gives kBadRange. [0.5, 2.5] holds only x = 1 and 2, too few for the cubic.
    // [100, 110] is far from all data.
    const Case cases[] = {
        {"no output intervals", smBayes, 100, 0, 0, 4, x5, y5, st::kBadPointCount},
        {"negative output intervals", smCubic, 100, -5, 0, 4, x5, y5, st::kBadPointCount},
        {"no knot intervals", smBayes, 0, 500, 0, 4, x5, y5, st::kBadIntervalCount},
        {"equal limits", smBayes, 100, 500, 2, 2, x5, y5, st::kBadRange},
        {"equal limits, cubic", smCubic, 100, 500, 2, 2, x5, y5, st::kBadRange},
        {"limits reversed", smCubic, 100, 500, 4, 0, x5, y5, st::kBadRange},
        {"two points in the range", smCubic, 100, 50, 0.5, 2.5, x5, y5, st::kCubicTooFewPoints},
        {"no point at all", smCubic, 100, 50, 0, 4, {}, {}, st::kCubicTooFewPoints},
        {"nothing near the range", smBayes, 10, 50, 100, 110, x5, y5, st::kBayesNoPoints},
    };
    for (const Case& c : cases) {
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        TSpline s;
        s.Method = c.method;
        s.ND = c.nd;
        s.Np = c.np;
        s.XRmin = c.xrmin;
        s.XRmax = c.xrmax;
        EXPECT_FALSE(s.Calculate(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), nullptr))
            << c.what;
        EXPECT_EQ(sp.texts(), std::vector<std::string>{c.message}) << c.what;
        // Xest stays empty on every refusal of a fresh TSpline.
        EXPECT_TRUE(s.Xest.empty()) << c.what;
    }
    // The knot count is not looked at by the cubic spline.
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TSpline s;
    s.Method = smCubic;
    s.ND = 0;
    s.Np = 4;
    s.XRmin = 0;
    s.XRmax = 4;
    // ND = 0 with the cubic method still succeeds.
    EXPECT_TRUE(s.Calculate(5, x5.data(), y5.data(), nullptr));
}

// ---------------------------------------------------------------------------------------------
// Bayesian spline.

TEST(BayesSpline, QuadraticBasisIsContinuousWithUnitAreaAndSumsToOneOverDs) {
    const double XCmin = -1.3, ds = 0.37;
    // Σ_k B_k(x)·ds = 1 at every x (the three pieces of a uniform quadratic B-spline).
    for (double x = XCmin + 0.001; x < XCmin + 8 * ds; x += 0.0173) {
        const TQuadBasis q = QuadBasisAt(x, XCmin, ds);
        // The basis has unit area, so the three non-zero values at any x sum to 1/ds.
        EXPECT_NEAR((q.value[0] + q.value[1] + q.value[2]) * ds, 1.0, 1e-12) << x;
        for (double v : q.value) EXPECT_GE(v, 0.0);
    }
    // Function k as a function of x: continuous at the grid points and of unit area.
    auto Bk = [&](int k, double x) {
        const TQuadBasis q = QuadBasisAt(x, XCmin, ds);
        const int a = k - (q.e - 1);
        return a >= 0 && a <= 2 ? q.value[a] : 0.0;
    };
    const int k = 4;  // centred on interval 4: support intervals 3, 4, 5
    for (int g = 2; g <= 6; ++g) {
        const double xg = XCmin + g * ds;
        // Values just left and right of each grid point around the support must agree.
        EXPECT_NEAR(Bk(k, xg - 1e-9), Bk(k, xg + 1e-9), 1e-6) << "grid point " << g;
    }
    double area = 0;
    const int steps = 30000;
    // A midpoint rule over intervals 1 to 7 with 30000 steps covers the whole support of function
    // 4.
    const double a = XCmin + 1 * ds, b = XCmin + 7 * ds, h = (b - a) / steps;
    for (int i = 0; i < steps; ++i) area += Bk(k, a + (i + 0.5) * h) * h;
    EXPECT_NEAR(area, 1.0, 1e-6);
}

TEST(BayesSpline, DefaultsGiveFiveHundredAndOnePointsOverTheDataRange) {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> x(60), y(60);
    for (int j = 0; j < 60; ++j) {
        // 37 and 60 share no factor, so (j·37) mod 60 visits each of 0..59 once, and x covers
        // 2.0..7.9 unsorted.
        x[j] = 2.0 + 0.1 * ((j * 37) % 60);  // 2 … 7.9 in scrambled order
        y[j] = std::sin(x[j]) + noise(rng);
    }
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TSpline s;
    // SetDataRange sets the output range to the data's minimum and maximum.
    s.SetDataRange(60, x.data());
    EXPECT_DOUBLE_EQ(s.XRmin, 2.0);
    EXPECT_DOUBLE_EQ(s.XRmax, 7.9);
    ASSERT_TRUE(s.Calculate(60, x.data(), y.data(), nullptr));
    // The default gives 501 output points, so 500 intervals.
    ASSERT_EQ(s.Xest.size(), 501u);
    EXPECT_DOUBLE_EQ(s.Xest.front(), 2.0);
    EXPECT_NEAR(s.Xest.back(), 7.9, 1e-12);
    EXPECT_EQ(s.Abest.size(), 106u);  // ND + 6 basis functions
    // Seven trials, v = 0.5 … 32, the kept one the first with the smallest ABIC.
    ASSERT_EQ(s.trials.size(), 7u);
    for (int e = 0; e < 7; ++e) {
        // v = 2^(e−1): 0.5, 1, 2, 4, 8, 16, 32.
        EXPECT_DOUBLE_EQ(s.trials[e].v, std::ldexp(1.0, e - 1));
        EXPECT_TRUE(s.trials[e].solved);
    }
    for (int e = 0; e < 7; ++e) {
        // Earlier trials must be strictly worse, so a tie goes to the first trial with the
        // smallest ABIC.
        if (e < s.bestTrial) EXPECT_GT(s.trials[e].ABIC, s.bestABIC);
        else EXPECT_GE(s.trials[e].ABIC, s.bestABIC);
    }
    EXPECT_EQ(s.bestABIC, s.trials[s.bestTrial].ABIC);
    // The smoothed curve follows sin x within the noise.
    for (std::size_t k = 0; k < s.Xest.size(); k += 25)
        EXPECT_NEAR(s.Yest[k], std::sin(s.Xest[k]), 0.15) << s.Xest[k];
    // The standard error is sqrt(SSR / n) of the kept trial over all 60 points.
    EXPECT_NEAR(s.stdError, std::sqrt(s.trials[s.bestTrial].SSR / 60), 1e-12);
    // The report: two lines, five significant digits, shown as information.
    ASSERT_EQ(sp.shown.size(), 1u);
    EXPECT_EQ(sp.shown[0].kind, MsgKind::Information);
    EXPECT_EQ(sp.shown[0].text, std::string(st::kReportStdError) + FormatGeneral(s.stdError, 5) +
                                    "\n" + st::kReportAbic + FormatGeneral(s.bestABIC, 5));
    EXPECT_EQ(sp.shown[0].text, s.ReportText());
}

TEST(BayesSpline, ReproducesAStraightLine) {
    // Second differences of coefficients that follow a line are zero, and unit-area quadratic
    // B-splines with linear coefficients sum to a line: every trial fits exactly.
    std::vector<double> x, y;
    for (int j = 0; j < 25; ++j) {
        // The 0.01·(j mod 3) jitter makes the spacing uneven.
        x.push_back(-3.0 + 0.25 * j + 0.01 * (j % 3));
        y.push_back(1.5 - 0.8 * x.back());
    }
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TSpline s;
    s.ND = 12;
    s.Np = 40;
    s.SetDataRange(25, x.data());
    ASSERT_TRUE(s.Calculate(25, x.data(), y.data(), nullptr));
    for (std::size_t k = 0; k < s.Xest.size(); ++k)
        EXPECT_NEAR(s.Yest[k], 1.5 - 0.8 * s.Xest[k], 1e-8) << s.Xest[k];
    EXPECT_LT(s.stdError, 1e-8);
}

// The ABIC of one trial computed densely: B as a full matrix, the (M+2)-unknown system solved by
// elimination with pivoting, ln det(G + vP) from a dense LU.
double denseLogAbsDet(std::vector<std::vector<double>> a) {
    // The same pivoted elimination as denseSolve below, without a right-hand side, accumulating
    // ln|pivot|.
    const int n = static_cast<int>(a.size());
    double ld = 0;
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        std::swap(a[k], a[p]);
        ld += std::log(std::fabs(a[k][k]));
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j < n; ++j) a[i][j] -= f * a[k][j];
        }
    }
    return ld;
}

// Plain Gaussian elimination with partial pivoting and back substitution.
std::vector<double> denseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const int n = static_cast<int>(b.size());
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j < n; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

TEST(BayesSpline, EveryTrialMatchesADenseComputation) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> ux(0.0, 10.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> x, y;
    for (int j = 0; j < 40; ++j) {
        x.push_back(ux(rng));
        y.push_back(std::exp(-0.3 * x.back()) * 4 + noise(rng));
    }
    // Points up to 2·ds outside the output range still take part: ds = 0.5 here.
    x.push_back(-0.95);   // inside XCmin = -1
    y.push_back(4.2);
    x.push_back(11.05);   // outside XCmax = 11
    y.push_back(100.0);
    const int n = static_cast<int>(x.size());
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TSpline s;
    s.ND = 20;
    s.Np = 10;
    s.XRmin = 0;
    s.XRmax = 10;
    ASSERT_TRUE(s.Calculate(n, x.data(), y.data(), nullptr));
    // ds = (10 − 0) / 20 = 0.5, and the fitting range reaches 2·ds past each end: −1 to 11.
    EXPECT_DOUBLE_EQ(s.ds, 0.5);
    EXPECT_DOUBLE_EQ(s.XCmin, -1.0);
    EXPECT_DOUBLE_EQ(s.XCmax, 11.0);
    // Of the 42 points, −0.95 lies inside [−1, 11] and 11.05 does not, so 41 are selected.
    EXPECT_EQ(s.nSelected, n - 1);

    // 20 knot intervals give 26 basis functions.
    const int M = s.ND + 6;
    std::vector<double> xs, ys;
    for (int j = 0; j < n; ++j)
        if (x[j] >= s.XCmin && x[j] <= s.XCmax) {
            xs.push_back(x[j]);
            ys.push_back(y[j]);
        }
    const int np = static_cast<int>(xs.size());
    // Dense basis matrix, columns for B1 … BM.
    std::vector<std::vector<double>> B(np, std::vector<double>(M, 0.0));
    for (int j = 0; j < np; ++j) {
        const TQuadBasis q = QuadBasisAt(xs[j], s.XCmin, s.ds);
        for (int a = 0; a < 3; ++a) {
            const int k = q.e - 1 + a;
            // Basis functions are numbered 1..M, and any index outside that range has no column.
            if (k >= 1 && k <= M) B[j][k - 1] = q.value[a];
        }
    }
    // Second-difference operator on z0 … zM+1 (M rows) and the fixed penalty P on M unknowns.
    std::vector<std::vector<double>> D(M, std::vector<double>(M + 2, 0.0));
    for (int i = 1; i <= M; ++i) {
        D[i - 1][i - 1] = -1;
        D[i - 1][i] = 2;
        D[i - 1][i + 1] = -1;
    }
    for (int e = 0; e < 7; ++e) {
        const double v = std::ldexp(1.0, e - 1);
        std::vector<std::vector<double>> A(M + 2, std::vector<double>(M + 2, 0.0)), GP(M, std::vector<double>(M, 0.0));
        std::vector<double> r(M + 2, 0.0);
        // The penalty part of the normal matrix is v·DᵀD on all M+2 unknowns.
        for (int i = 0; i < M + 2; ++i)
            for (int k = 0; k < M + 2; ++k)
                for (int l = 0; l < M; ++l) A[i][k] += v * D[l][i] * D[l][k];
        for (int i = 0; i < M; ++i) {
            for (int k = 0; k < M; ++k) {
                double g = 0;
                for (int j = 0; j < np; ++j) g += B[j][i] * B[j][k];
                // BᵀB enters the block for z2..z_{M+1}, shifted by two. GP takes the same BᵀB plus
                // v times the banded pattern 6, −4, 1.
                A[i + 2][k + 2] += g;
                GP[i][k] = g;
                const int d = std::abs(i - k);
                GP[i][k] += v * (d == 0 ? 6 : d == 1 ? -4 : d == 2 ? 1 : 0);
            }
            // The right-hand side Bᵀy, also shifted by two.
            for (int j = 0; j < np; ++j) r[i + 2] += B[j][i] * ys[j];
        }
        const std::vector<double> z = denseSolve(A, r);
        double ssr = 0, R = 0;
        for (int j = 0; j < np; ++j) {
            double f = 0;
            for (int k = 0; k < M; ++k) f += B[j][k] * z[k + 2];
            ssr += (ys[j] - f) * (ys[j] - f);
        }
        for (int i = 1; i <= M; ++i) R += std::pow(2 * z[i] - z[i - 1] - z[i + 1], 2);
        // The variance estimate adds the weighted penalty to the sum of squared residuals and
        // divides by the number of points.
        const double sigma2 = (ssr + v * R) / np;
        // ABIC = np·(ln 2π + 1 + ln σ²) + ln|det(BᵀB + vP)| − M·ln v.
        const double abic = np * (std::log(2 * M_PI) + 1 + std::log(sigma2)) + denseLogAbsDet(GP) - M * std::log(v);
        const TSplineTrial& t = s.trials[e];
        ASSERT_TRUE(t.solved);
        EXPECT_NEAR(t.SSR, ssr, 1e-9 * ssr) << "v=" << v;
        // Adding 1e-12 keeps the bound non-zero if the penalty sum is near zero.
        EXPECT_NEAR(t.R, R, 1e-8 * (R + 1e-12)) << "v=" << v;
        EXPECT_NEAR(t.ABIC, abic, 1e-9 * std::fabs(abic)) << "v=" << v;
        if (e == s.bestTrial) {
            // The kept coefficients must equal z2..z_{M+1} of the best trial.
            for (int k = 0; k < M; ++k) EXPECT_NEAR(s.Abest[k], z[k + 2], 1e-9 * (1 + std::fabs(z[k + 2])));
        }
    }
}

TEST(BayesSpline, AFailedBandSolveSkipsThatTrialOnly) {
    // Knot spacing 1.5e7: the pivots that the data make fall below the solver's tolerance for
    // the larger penalty weights only.
    std::vector<double> x, y;
    for (int j = 0; j < 30; ++j) {
        x.push_back(1.5e7 * j * 3.3);
        y.push_back(std::sin(j));
    }
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TSpline s;
    s.ND = 100;
    s.Np = 20;
    s.SetDataRange(30, x.data());
    ASSERT_TRUE(s.Calculate(30, x.data(), y.data(), nullptr));
    ASSERT_EQ(s.trials.size(), 7u);
    int solved = 0;
    // The bool adds 1 for each solved trial.
    for (const TSplineTrial& t : s.trials) solved += t.solved;
    EXPECT_GT(solved, 0);
    EXPECT_LT(solved, 7);
    ASSERT_GE(s.bestTrial, 0);
    EXPECT_TRUE(s.trials[s.bestTrial].solved);
    for (const TSplineTrial& t : s.trials)
        if (t.solved) {
            // The best ABIC is the least over solved trials only.
            EXPECT_GE(t.ABIC, s.bestABIC);
        }
    // No error box: only the report.
    ASSERT_EQ(sp.shown.size(), 1u);
    EXPECT_EQ(sp.shown[0].kind, MsgKind::Information);
    // 20 output intervals still give 21 points from the trials that solved.
    EXPECT_EQ(s.Yest.size(), 21u);
}

TEST(BayesSpline, WhenEveryBandSolveFailsOneMessageIsShownAndNothingDrawn) {
    // Knot spacing 1e8: BᵀB is of order 1e-16, so the pivots that only the data can make
    // non-zero fall below the solver's tolerance in every trial.
    std::vector<double> x, y;
    for (int j = 0; j < 30; ++j) {
        x.push_back(1e8 * j * 3.3);
        y.push_back(std::sin(j));
    }
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TSpline s;
    s.ND = 100;
    s.Np = 20;
    s.SetDataRange(30, x.data());
    // With no trial solved there is no curve, and Calculate returns false.
    EXPECT_FALSE(s.Calculate(30, x.data(), y.data(), nullptr));
    ASSERT_EQ(s.trials.size(), 7u);
    for (const TSplineTrial& t : s.trials) EXPECT_FALSE(t.solved);
    ASSERT_EQ(sp.shown.size(), 1u);
    EXPECT_EQ(sp.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(sp.shown[0].text, st::kCalculationError);
    EXPECT_TRUE(s.Xest.empty());
}

}  // namespace
}  // namespace curvalon
