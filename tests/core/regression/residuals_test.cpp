// Residuals, leverage, plotting positions, the normal quantile and the two charts' ranges.
// Reference values: scipy's norm.isf (tests/data/residuals/make_quantile_reference.py), the
// closed form of the leverage for equal weights, and small sets worked out by hand.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chartlook/ChartLookTexts.h"
#include "formula/FormulaEngine.h"
#include "regression/ResidualTexts.h"
#include "regression/Residuals.h"
#include "support/FpFault.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

double sp(double v) { return static_cast<double>(static_cast<float>(v)); }

// ---------------------------------------------------------------------------------------------
// Normal quantile

struct QuantileRow {
    double p, z, approx;
};

std::vector<QuantileRow> quantileTable() {
    std::vector<QuantileRow> rows;
    std::ifstream in(std::string(CURVALON_TEST_DATA) + "/residuals/normal_quantile_reference.csv");
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::istringstream ss(line);
        std::string p, z, a;
        std::getline(ss, p, ',');
        std::getline(ss, z, ',');
        std::getline(ss, a, ',');
        rows.push_back({std::stod(p), std::stod(z), std::stod(a)});
    }
    return rows;
}

TEST(NormalQuantile, AgainstScipyByBand) {
    const auto rows = quantileTable();
    ASSERT_GE(rows.size(), 80u);
    // The approximation is fine in the middle and loses accuracy towards the tails; each band
    // of a = min(p, 1 - p) gets a bound a little above the error measured in it.
    struct Band {
        double aLo, aHi, tol;
        double maxErr = 0;
        int count = 0;
    };
    Band bands[] = {{0.05, 0.5, 3e-8}, {0.01, 0.05, 2e-6}, {1e-3, 0.01, 3e-4}, {0.0, 1e-3, 0.5}};
    double maxErr = 0, maxAt = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE("p = " + std::to_string(r.p));
        const double z = NormalQuantileUpper(r.p);
        // The same closed form evaluated independently (Python floats): a wrong constant or
        // branch shows here even where the approximation itself is poor.
        EXPECT_NEAR(z, r.approx, 1e-12 * std::max(1.0, std::fabs(r.approx)));
        const double a = std::min(r.p, 1.0 - r.p);
        const double err = std::fabs(z - r.z);
        for (auto& b : bands) {
            if (a >= b.aLo && a <= b.aHi) {
                EXPECT_LE(err, b.tol);
                b.maxErr = std::max(b.maxErr, err);
                ++b.count;
                break;
            }
        }
        if (err > maxErr) {
            maxErr = err;
            maxAt = r.p;
        }
    }
    for (const auto& b : bands) {
        EXPECT_GT(b.count, 0);
        std::printf("normal quantile: a in [%g, %g]: %d points, max |z - isf| = %.3g\n", b.aLo,
                    b.aHi, b.count, b.maxErr);
    }
    std::printf("normal quantile: max |z - isf| over the table = %.3g at p = %g\n", maxErr, maxAt);
    RecordProperty("max_abs_error", std::to_string(maxErr));
}

TEST(NormalQuantile, DecreasesWithPAndIsZeroAtHalf) {
    // The polynomial in c turns over near a = 2.0e-6 (z = 4.3645): below that the approximation
    // runs back towards 0. Above it (n up to about 250000 with Hazen positions) the quantile
    // falls strictly with p.
    const auto rows = quantileTable();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (std::min(rows[i - 1].p, 1 - rows[i - 1].p) < 2.5e-6) continue;
        if (std::min(rows[i].p, 1 - rows[i].p) < 2.5e-6) continue;
        EXPECT_LT(NormalQuantileUpper(rows[i].p), NormalQuantileUpper(rows[i - 1].p))
            << "p = " << rows[i].p;
    }
    EXPECT_LT(NormalQuantileUpper(1e-6), NormalQuantileUpper(2.5e-6));
    EXPECT_NEAR(NormalQuantileUpper(2.0e-6), 4.3645, 1e-4);
    EXPECT_EQ(NormalQuantileUpper(0.5), 0.0);
}

TEST(NormalQuantile, ProbabilitiesOfZeroOneOrBeyondFail) {
    for (double p : {0.0, 1.0, -0.25, 1.25}) {
        SCOPED_TRACE(p);
        EXPECT_THROW(NormalQuantileUpper(p), FpError);
    }
    // Faults of the quantile do not leak into the flags of the code around it.
    std::feclearexcept(kFpFaultFlags);
    EXPECT_THROW(NormalQuantileUpper(0.0), FpError);
    EXPECT_EQ(fpTest(), FpKind::None);
}

// ---------------------------------------------------------------------------------------------
// Plotting positions and sorting

TEST(PlottingPosition, HazenAndOthers) {
    for (int n : {1, 4, 9, 50}) {
        for (int k = 0; k < n; ++k) {
            EXPECT_DOUBLE_EQ(PlottingPosition(k, n, 0.5, 0), (k + 0.5) / n) << n << " " << k;
            EXPECT_DOUBLE_EQ(PlottingPosition(k, n, 0, 1), (k + 1.0) / (n + 1)) << n << " " << k;
        }
    }
    EXPECT_DOUBLE_EQ(PlottingPosition(0, 10, 0.375, 0.25), 0.625 / 10.25);
}

TEST(HeapSortWithIndex, SortsAndCarriesTheIndex) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int n : {0, 1, 2, 3, 8, 31, 200}) {
        SCOPED_TRACE(n);
        std::vector<double> original(n);
        for (auto& v : original) v = u(gen);
        std::vector<double> values = original;
        std::vector<int> index(n);
        std::iota(index.begin(), index.end(), 0);
        HeapSortWithIndex(values, index);
        std::vector<double> expected = original;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(values, expected);
        std::vector<int> seen = index;
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(seen[i], i);
            EXPECT_EQ(values[i], original[index[i]]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Fit quantities as the basic statistics define them: weighted means and variances with the
// factor 1 / (1 - WWsum).

struct Fit {
    int n, m;
    std::vector<double> y, x, wt, fitted, dmean, cov;
    double RSD = 0, WWsum = 0;

    TResidualInput input() const {
        TResidualInput in;
        in.n = n;
        in.m = m;
        in.y = y;
        in.x = x;
        in.wt = wt;
        in.fitted = fitted;
        in.RSD = RSD;
        in.dmean = dmean;
        in.covDiag = cov;
        in.WWsum = WWsum;
        return in;
    }
};

Fit makeFit(int m, std::vector<double> y, std::vector<double> x, std::vector<double> rawWeights,
            std::vector<double> fitted, double RSD) {
    Fit f;
    f.n = static_cast<int>(y.size());
    f.m = m;
    f.y = std::move(y);
    f.x = std::move(x);
    f.fitted = std::move(fitted);
    f.RSD = RSD;
    const double wsum = std::accumulate(rawWeights.begin(), rawWeights.end(), 0.0);
    for (double w : rawWeights) {
        f.wt.push_back(w / wsum);
        f.WWsum += (w / wsum) * (w / wsum);
    }
    f.dmean.assign(m + 1, 0.0);
    f.cov.assign(m + 1, 0.0);
    for (int v = 0; v <= m; ++v) {
        auto val = [&](int i) { return v == 0 ? f.y[i] : f.x[i * m + v - 1]; };
        double mean = 0, sq = 0;
        for (int i = 0; i < f.n; ++i) {
            mean += f.wt[i] * val(i);
            sq += f.wt[i] * val(i) * val(i);
        }
        f.dmean[v] = mean;
        f.cov[v] = (sq - mean * mean) / (1 - f.WWsum);
    }
    return f;
}

TEST(Leverage, EqualWeightsMatchTheClosedForm) {
    const int m = 2;
    const std::vector<double> x = {1.0, 7.5, 2.5, 3.0, 4.0, 8.0, 4.5, 1.0, 6.0, 2.0, 8.5, 5.5, 9.0, 0.5};
    const int n = 7;
    const Fit f = makeFit(m, std::vector<double>(n, 1.0), x, std::vector<double>(n, 1.0),
                          std::vector<double>(n, 0.0), 1.0);
    const TResidualInput in = f.input();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        double closed = 1.0 / n;
        for (int j = 0; j < m; ++j) {
            double mean = 0;
            for (int k = 0; k < n; ++k) mean += x[k * m + j] / n;
            double ss = 0;
            for (int k = 0; k < n; ++k) ss += (x[k * m + j] - mean) * (x[k * m + j] - mean);
            closed += (x[i * m + j] - mean) * (x[i * m + j] - mean) / ss;
        }
        EXPECT_NEAR(Leverage(in, i), closed, 1e-13) << "observation " << i;
        sum += Leverage(in, i);
    }
    // Each variable contributes 1 to the sum, the constant 1.
    EXPECT_NEAR(sum, 1.0 + m, 1e-12);
}

TEST(Leverage, UnequalWeightsByHand) {
    // x = 0, 1, 3 with raw weights 1, 2, 1: w = 1/4, 1/2, 1/4, WWsum = 0.375, mean 1.25,
    // variance (2.75 - 1.5625) / 0.625 = 1.9; h_i = 1/3 + (x_i - 1.25)^2 w_i / (1.9 * 0.625).
    const Fit f = makeFit(1, {0, 0, 0}, {0, 1, 3}, {1, 2, 1}, {0, 0, 0}, 1.0);
    const TResidualInput in = f.input();
    EXPECT_DOUBLE_EQ(f.WWsum, 0.375);
    EXPECT_NEAR(Leverage(in, 0), 1.0 / 3 + 0.390625 / 1.1875, 1e-14);
    EXPECT_NEAR(Leverage(in, 1), 1.0 / 3 + 0.03125 / 1.1875, 1e-14);
    EXPECT_NEAR(Leverage(in, 2), 1.0 / 3 + 0.765625 / 1.1875, 1e-14);
}

// ---------------------------------------------------------------------------------------------
// Residual chart

// x = 1..4, fitted 2x, residuals +-0.5, RSD 0.5. Leverage 0.7, 0.3, 0.3, 0.7 (x mean 2.5,
// sum of squares 5), so the studentised residuals are +-1/sqrt(0.3) at the ends and
// +-1/sqrt(0.7) inside.
Fit lineFit() {
    return makeFit(1, {2.5, 3.5, 6.5, 7.5}, {1, 2, 3, 4}, {1, 1, 1, 1}, {2, 4, 6, 8}, 0.5);
}

TEST(ResidualChart, ThreeKindsOnAHandCheckedSet) {
    const Fit f = lineFit();
    const double a = 1 / std::sqrt(0.3), b = 1 / std::sqrt(0.7);
    struct Case {
        TResidualItem item;
        std::vector<double> values;
        const char* title;
    };
    const Case cases[] = {
        {riResidual, {0.5, -0.5, 0.5, -0.5}, "Residual"},
        {riStandardized, {1, -1, 1, -1}, "Standardized Residual"},
        {riStudentized, {a, -b, b, -a}, "Studentized Residual"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const TResidualChart chart = MakeResidualChart(f.input(), 0, c.item, "Predicted y");
        ASSERT_EQ(chart.ys.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(chart.ys[i], c.values[i], 1e-12) << i;
        EXPECT_EQ(chart.xs, (std::vector<double>{2, 4, 6, 8}));
        EXPECT_EQ(chart.leftTitle, c.title);
        EXPECT_EQ(chart.bottomTitle, "Predicted y");
        EXPECT_EQ(chart.title, "");
    }
}

TEST(ResidualChart, FittedValuesFromTheModelOrFromAnArray) {
    Fit f = lineFit();
    TResidualInput in = f.input();
    in.fitted = {};
    std::vector<int> asked;
    in.yest = [&](int i) {
        asked.push_back(i);
        return 2.0 * f.x[i];
    };
    const TResidualChart viaModel = MakeResidualChart(in, 0, riStudentized, "P");
    const TResidualChart viaArray = MakeResidualChart(f.input(), 0, riStudentized, "P");
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(viaModel.xs, viaArray.xs);
    EXPECT_EQ(viaModel.ys, viaArray.ys);

    // A model that fails for an observation ends the chart with its error.
    in.yest = [](int i) -> double {
        if (i == 2) throw FormulaError(FormulaErrorKind::Calc);
        return 0.0;
    };
    EXPECT_THROW(MakeResidualChart(in, 0, riResidual, "P"), FormulaError);
}

TEST(ResidualChart, RangesByTheRoundNumberRule) {
    const Fit f = lineFit();
    // Against the fitted values 2..8 with n = 5: step 2, lo 2, three steps to 8.
    TResidualChart c = MakeResidualChart(f.input(), 0, riStandardized, "P");
    EXPECT_DOUBLE_EQ(c.bottom.minimum, 2);
    EXPECT_DOUBLE_EQ(c.bottom.maximum, 8 * 1.000000001);
    EXPECT_DOUBLE_EQ(c.bottom.increment, 2);
    EXPECT_DOUBLE_EQ(c.zeroFrom, 2);
    EXPECT_DOUBLE_EQ(c.zeroTo, 8);
    // Standardised -1..1 with n = 7: step 3 * 0.1f, lo -4 steps, eight steps up.
    const double s3 = 3 * sp(0.1);
    EXPECT_DOUBLE_EQ(c.left.minimum, -4 * s3);
    EXPECT_DOUBLE_EQ(c.left.maximum, 4 * s3 * 1.000000001);
    EXPECT_NEAR(c.left.increment, s3, 1e-15);

    // Against x1 = 1..4: the step is 10 * 0.1f, a hair above 1, so 1 / step truncates to 0
    // and the axis starts at 0; four steps end a hair above 4.
    c = MakeResidualChart(f.input(), 1, riResidual, "x1");
    const double s10 = 10 * sp(0.1);
    EXPECT_EQ(c.xs, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(c.bottomTitle, "x1");
    EXPECT_DOUBLE_EQ(c.bottom.minimum, 0);
    EXPECT_DOUBLE_EQ(c.bottom.maximum, 4 * s10 * 1.000000001);
    EXPECT_DOUBLE_EQ(c.bottom.increment, s10);
    EXPECT_DOUBLE_EQ(c.zeroTo, 4 * s10);
}

TEST(ResidualChart, SelectedVariableOfSeveral) {
    // Two variables interleaved per observation: entry 2 must read the second of each pair.
    const Fit f = makeFit(2, {1, 2, 3}, {10, -1, 20, -2, 30, -3}, {1, 1, 1}, {1, 2, 3}, 1.0);
    EXPECT_EQ(MakeResidualChart(f.input(), 1, riResidual, "a").xs,
              (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(MakeResidualChart(f.input(), 2, riResidual, "b").xs,
              (std::vector<double>{-1, -2, -3}));
}

TEST(ResidualChart, ArithmeticFaultsEndTheChart) {
    Fit f = lineFit();
    f.RSD = 0;  // a perfect fit: raw residuals still plot, divided ones cannot
    const TResidualChart raw = MakeResidualChart(f.input(), 0, riResidual, "P");
    EXPECT_EQ(raw.xs, (std::vector<double>{2, 4, 6, 8}));
    EXPECT_EQ(raw.ys, (std::vector<double>{0.5, -0.5, 0.5, -0.5}));
    EXPECT_THROW(MakeResidualChart(f.input(), 0, riStandardized, "P"), FpError);

    // Leverage of 1 (two observations, one variable) leaves nothing to studentise by.
    const Fit two = makeFit(1, {1, 2}, {0, 1}, {1, 1}, {1.5, 1.5}, 1.0);
    EXPECT_NEAR(Leverage(two.input(), 0), 1.0, 1e-15);
    EXPECT_THROW(MakeResidualChart(two.input(), 0, riStudentized, "P"), FpError);
    EXPECT_EQ(fpTest(), FpKind::None);
}

TEST(ResidualXItems, ListAndSelection) {
    const std::vector<std::string> xs = {"温度", "Time"};
    EXPECT_EQ(ResidualXItems("収量", xs),
              (std::vector<std::string>{"Predicted 収量", "温度", "Time"}));
    EXPECT_EQ(ResidualXItems("y", {}), (std::vector<std::string>{"Predicted y"}));
    const int cases[][3] = {{0, 3, 0}, {2, 3, 2}, {3, 3, 0}, {2, 1, 0}, {-1, 3, 0}};
    for (const auto& c : cases) EXPECT_EQ(KeepXItem(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

// ---------------------------------------------------------------------------------------------
// Q-Q chart

const double kZ125 = -1.1503493803760079;  // scipy norm.isf(0.875)
const double kZ375 = -0.31863936396437514;  // scipy norm.isf(0.625)
const double kZ25 = 0.6744897501960817;     // scipy norm.isf(0.25)

TEST(QQChart, HazenPositionsPairedInObservationOrder) {
    // Sorted: -1.2 (obs 1), -0.4 (obs 3), 0.3 (obs 0), 2.0 (obs 2); Hazen positions 1/8, 3/8,
    // 5/8, 7/8.
    const std::vector<double> r = {0.3, -1.2, 2.0, -0.4};
    const TQQChart c = MakeQQChart(r, riStandardized, 99.0, 0.5, 0);
    const double theo[] = {-kZ375, kZ125, -kZ125, kZ375};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.theoretical[i], theo[i], 3e-8) << i;
    EXPECT_EQ(c.observed, r);
    EXPECT_EQ(c.bottomTitle, "Normal Quantile");
    EXPECT_EQ(c.leftTitle, "Standardized Residual");

    // lo = min(-1.150, -1.2), hi = max(1.150, 2.0); n = 7: step 5 * 0.1f, lo -3 steps, 7 steps.
    const double step = 5 * sp(0.1);
    EXPECT_DOUBLE_EQ(c.lo, -3 * step);
    EXPECT_DOUBLE_EQ(c.hi, -3 * step + 7 * step);
    EXPECT_DOUBLE_EQ(c.axis.minimum, c.lo);
    EXPECT_DOUBLE_EQ(c.axis.maximum, c.hi);
    EXPECT_DOUBLE_EQ(c.axis.increment, (c.hi - c.lo) / 7);
}

TEST(QQChart, RawResidualsScaleTheQuantilesByRSD) {
    const std::vector<double> r = {0.6, -2.4, 4.0, -0.8};
    const TQQChart c = MakeQQChart(r, riResidual, 2.0, 0.5, 0);
    const double theo[] = {-2 * kZ375, 2 * kZ125, -2 * kZ125, 2 * kZ375};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.theoretical[i], theo[i], 6e-8) << i;
    EXPECT_EQ(c.bottomTitle, "Estimated Residual");
    EXPECT_EQ(c.leftTitle, "Observed Residual");
    // -2.4 .. 4.0 with n = 7: step 10 * 0.1f, lo -3 steps, 7 steps.
    const double step = 10 * sp(0.1);
    EXPECT_DOUBLE_EQ(c.lo, -3 * step);
    EXPECT_DOUBLE_EQ(c.hi, -3 * step + 7 * step);

    const TQQChart s = MakeQQChart(r, riStudentized, 2.0, 0.5, 0);
    EXPECT_NEAR(s.theoretical[1], kZ125, 3e-8);
    EXPECT_EQ(s.leftTitle, "Studentized Residual");
}

TEST(QQChart, TiesTakeTheHeapOrderAndSevenStepsStay) {
    // Traced by hand through the heap sort: the sorted positions hold observations 1, 3, 2, 0.
    const std::vector<double> r = {1, -1, 1, -1};
    const TQQChart c = MakeQQChart(r, riStandardized, 1.0, 0.5, 0);
    EXPECT_NEAR(c.theoretical[0], -kZ125, 3e-8);
    EXPECT_NEAR(c.theoretical[1], kZ125, 3e-8);
    EXPECT_NEAR(c.theoretical[2], -kZ375, 3e-8);
    EXPECT_NEAR(c.theoretical[3], kZ375, 3e-8);
    // -1.150 .. 1.150: step 4 * 0.1f, lo -3 steps, six steps; the ticks still split the range
    // into seven.
    const double step = 4 * sp(0.1);
    EXPECT_DOUBLE_EQ(c.lo, -3 * step);
    EXPECT_DOUBLE_EQ(c.hi, 3 * step);
    EXPECT_DOUBLE_EQ(c.axis.increment, 6 * step / 7);
}

TEST(QQChart, EdgeSizesAndFailingPositions) {
    TQQChart c = MakeQQChart(std::vector<double>{0.7}, riStandardized, 1.0, 0.5, 0);
    ASSERT_EQ(c.theoretical.size(), 1u);
    EXPECT_EQ(c.theoretical[0], 0.0);
    EXPECT_EQ(c.observed[0], 0.7);

    c = MakeQQChart({}, riResidual, 1.0, 0.5, 0);
    EXPECT_TRUE(c.theoretical.empty());

    // alpha = 0, beta = 0 puts the largest value at position 1 (p = 0); alpha = 1 the smallest
    // at 0 (p = 1): no quantile there.
    const std::vector<double> r = {0.1, -0.2, 0.3};
    EXPECT_THROW(MakeQQChart(r, riStandardized, 1.0, 0, 0), FpError);
    EXPECT_THROW(MakeQQChart(r, riStandardized, 1.0, 1, 0), FpError);
    // alpha = 0, beta = 1: positions (k + 1)/4, so the middle value (observation 0) sits at
    // z = 0 and the outer ones at the quartiles.
    c = MakeQQChart(r, riStandardized, 1.0, 0, 1);
    ASSERT_EQ(c.theoretical.size(), 3u);
    EXPECT_EQ(c.theoretical[0], 0.0);
    EXPECT_NEAR(c.theoretical[1], -kZ25, 3e-8);
    EXPECT_NEAR(c.theoretical[2], kZ25, 3e-8);
    EXPECT_EQ(c.observed, r);
}

TEST(PlottingConstants, FieldsReadAsNumbers) {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    double alpha = -1, beta = -1;
    EXPECT_TRUE(ReadPlottingConstants(residual_text::kAlphaDefault, residual_text::kBetaDefault,
                                      alpha, beta));
    EXPECT_EQ(alpha, 0.5);
    EXPECT_EQ(beta, 0.0);
    EXPECT_TRUE(sp.shown.empty());

    EXPECT_FALSE(ReadPlottingConstants("0.4", "b", alpha, beta));
    EXPECT_EQ(alpha, 0.5);  // nothing changed
    ASSERT_EQ(sp.shown.size(), 1u);
    EXPECT_EQ(sp.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(sp.shown[0].text, chartlook_text::ConversionErrorText("b"));
}

}  // namespace
}  // namespace curvalon
