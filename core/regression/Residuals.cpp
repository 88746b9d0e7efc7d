/*
 * Builds the points and axes of the residual chart and the normal Q-Q chart from a fit's plain
 * arrays. MakeResidualChart computes each observation's fitted value, residual and, for
 * studentised residuals, its leverage, checking arithmetic faults one observation at a time.
 * MakeQQChart sorts the values while carrying their indices with HeapSortWithIndex. It pairs each
 * value with the normal quantile of its plotting position, then scatters both back into
 * observation order. Both charts round their ranges with RoundRange. ReadPlottingConstants
 * supplies the α and β that MakeQQChart needs.
 */
#include "regression/Residuals.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "chartlook/AxisScaling.h"
#include "chartlook/ChartLookTexts.h"
#include "data/CellText.h"
#include "formula/FormulaEngine.h"
#include "regression/ResidualTexts.h"
#include "support/FpFault.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

// Coefficients of the quantile polynomial in c = -ln(4a(1 - a)).
constexpr double kQuantileK[9] = {1.570796288,     0.03706987906,  -0.0008364353589,
                                  -0.0002250947176, 6.841218299e-6, 5.824238515e-6,
                                  -1.04527497e-6,   8.360937017e-8, -3.231081277e-9};

// A residual-chart axis over [lo, hi] of the plotted values: lo and hi rounded with n steps, the
// axis maximum nudged up so that the chart draws the last tick.
TFixedAxis residualAxis(double& lo, double& hi, int n) {
    // RoundRange rewrites lo and hi through the references, so the caller sees the rounded range.
    // The step is taken from the unscaled hi.
    RoundRange(lo, hi, n);
    return TFixedAxis{lo, hi * 1.000000001, (hi - lo) / n};
}

}  // namespace

std::vector<std::string> ResidualXItems(const std::string& yName,
                                        std::span<const std::string> xNames) {
    std::vector<std::string> items;
    items.reserve(xNames.size() + 1);
    items.push_back(residual_text::kPredictedHead + yName);
    items.insert(items.end(), xNames.begin(), xNames.end());
    return items;
}

int KeepXItem(int previous, int count) {
    // A negative index or one past the new list falls back to the first entry: previous 3 with
    // count 3 gives 0.
    return previous >= 0 && previous < count ? previous : 0;
}

double Leverage(const TResidualInput& in, int i) {
    double s = 0;
    for (int j = 1; j <= in.m; ++j) {
        // j starts at 1 because index 0 of dmean and covDiag belongs to y. Variable j sits at
        // offset j − 1 in the row.
        const double d = in.x[static_cast<std::size_t>(i) * in.m + j - 1] - in.dmean[j];
        s += d * d * in.wt[i] / in.covDiag[j];
    }
    // With every x at its mean, s is 0 and the leverage is 1/n, for example 0.25 for n = 4.
    return 1.0 / in.n + s / (1.0 - in.WWsum);
}

double ResidualValue(double e, TResidualItem item, double RSD, double leverage) {
    switch (item) {
    case riStandardized: return e / RSD;
    case riStudentized: return e / (RSD * std::sqrt(1.0 - leverage));
    // riResidual and any other value return the raw residual.
    default: return e;
    }
}

double PlottingPosition(int k, int n, double alpha, double beta) {
    // Example: k 0, n 10, α 0.5, β 0 gives 0.05; k 9 gives 0.95.
    return (k + 1 - alpha) / (n + beta);
}

double NormalQuantileUpper(double p) {
    FpGuard guard;
    // Folds p into the lower half so that c ≥ 0. At p = 0.5, c = −ln 1 = 0 and z = 0.
    const double a = p <= 0.5 ? p : 1.0 - p;
    const double c = -std::log(4.0 * a * (1.0 - a));
    double s = 0;
    for (int i = 0; i <= 8; ++i) s += kQuantileK[i] * LangPower(c, i);
    const double z = std::sqrt(c * s);
    // Faults raised by the log or the square root are checked once, after the whole computation.
    guard.check();
    // Upper-tail convention: p below one half gives a positive z.
    return p <= 0.5 ? z : -z;
}

void HeapSortWithIndex(std::vector<double>& ra, std::vector<int>& rb) {
    // The classic heap sort on 1-based positions; ra[q - 1] is position q.
    const int n = static_cast<int>(ra.size());
    if (n < 2) return;
    auto A = [&](int q) -> double& { return ra[q - 1]; };
    auto B = [&](int q) -> int& { return rb[q - 1]; };
    // Build phase: l walks down from n/2 + 1. Once l reaches 1, each round moves the largest value
    // to position ir and shrinks the heap.
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
        double rra;
        int rrb;
        if (l > 1) {
            --l;
            rra = A(l);
            rrb = B(l);
        } else {
            rra = A(ir);
            rrb = B(ir);
            A(ir) = A(1);
            B(ir) = B(1);
            // When only position 1 is left, the held value goes there and the array is sorted.
            if (--ir == 1) {
                A(1) = rra;
                B(1) = rrb;
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= ir) {
            // Sift down towards the larger child. Setting j past ir ends the loop once rra is not
            // smaller.
            if (j < ir && A(j) < A(j + 1)) ++j;
            if (rra < A(j)) {
                A(i) = A(j);
                B(i) = B(j);
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        A(i) = rra;
        B(i) = rrb;
    }
}

TResidualChart MakeResidualChart(const TResidualInput& in, int xItem, TResidualItem yItem,
                                 const std::string& xItemText) {
    TResidualChart chart;
    chart.bottomTitle = xItemText;
    chart.leftTitle = yItem == riStandardized   ? residual_text::kTitleStandardized
                      : yItem == riStudentized ? residual_text::kTitleStudentized
                                               : residual_text::kTitleResidual;
    const int n = in.n;
    chart.xs.reserve(n);
    chart.ys.reserve(n);
    // The fitted array is used only when it holds exactly n values; otherwise yest is called for
    // each observation.
    const bool haveFitted = in.fitted.size() == static_cast<std::size_t>(n);

    FpGuard guard;
    for (int i = 0; i < n; ++i) {
        // Clearing the fault flags first means the check after this observation concerns only its
        // own arithmetic.
        fpClear();
        const double f = haveFitted ? in.fitted[i] : in.yest(i);
        const double e = in.y[i] - f;
        // Leverage is computed only for studentised residuals, where it is used.
        const double h = yItem == riStudentized ? Leverage(in, i) : 0.0;
        const double v = ResidualValue(e, yItem, in.RSD, h);
        const double xv = xItem == 0 ? f : in.x[static_cast<std::size_t>(i) * in.m + xItem - 1];
        guard.check();
        chart.xs.push_back(xv);
        chart.ys.push_back(v);
    }
    // With no points the axes stay at their defaults; minmax_element on an empty range would give
    // end iterators.
    if (n == 0) return chart;

    const auto [xlo, xhi] = std::minmax_element(chart.xs.begin(), chart.xs.end());
    const auto [ylo, yhi] = std::minmax_element(chart.ys.begin(), chart.ys.end());
    double lo = *xlo, hi = *xhi;
    chart.bottom = residualAxis(lo, hi, 5);
    // The zero line spans the rounded x range.
    chart.zeroFrom = lo;
    chart.zeroTo = hi;
    double vlo = *ylo, vhi = *yhi;
    chart.left = residualAxis(vlo, vhi, 7);
    return chart;
}

TQQChart MakeQQChart(std::span<const double> residuals, TResidualItem item, double RSD,
                     double alpha, double beta) {
    TQQChart chart;
    if (item == riResidual) {
        chart.bottomTitle = residual_text::kTitleEstimatedResidual;
        chart.leftTitle = residual_text::kTitleObservedResidual;
    } else {
        chart.bottomTitle = residual_text::kTitleNormalQuantile;
        chart.leftTitle = item == riStandardized ? residual_text::kTitleStandardized
                                                 : residual_text::kTitleStudentized;
    }
    const int n = static_cast<int>(residuals.size());
    // With no values only the titles are set.
    if (n == 0) return chart;

    std::vector<double> sorted(residuals.begin(), residuals.end());
    std::vector<int> index(n);
    for (int i = 0; i < n; ++i) index[i] = i;
    // After sorting, index[k] is the observation that holds the k-th smallest value.
    HeapSortWithIndex(sorted, index);

    FpGuard guard;
    std::vector<double> theo(n);
    for (int k = 0; k < n; ++k) {
        const double F = PlottingPosition(k, n, alpha, beta);
        // The upper-tail quantile of 1 − F is the lower quantile of F. With n 10, α 0.5, β 0, the
        // smallest value gets the quantile of 0.05, about −1.645.
        const double z = NormalQuantileUpper(1.0 - F);
        // For raw residuals the quantile is scaled by RSD into residual units.
        theo[k] = item == riResidual ? z * RSD : z;
    }
    guard.check();

    chart.theoretical.assign(n, 0.0);
    chart.observed.assign(n, 0.0);
    for (int k = 0; k < n; ++k) {
        // Scatters the pairs back, so point i belongs to observation i.
        chart.theoretical[index[k]] = theo[k];
        chart.observed[index[k]] = sorted[k];
    }

    // With n + β positive, theo rises with k as sorted does, so the fronts and backs are the
    // extremes.
    double lo = std::min(theo.front(), sorted.front());
    double hi = std::max(theo.back(), sorted.back());
    int steps = 7;
    RoundRange(lo, hi, steps);
    // Seven steps whatever the rule made of n, as the chart has always been drawn.
    chart.axis = TFixedAxis{lo, hi, (hi - lo) / 7};
    chart.lo = lo;
    chart.hi = hi;
    return chart;
}

bool ReadPlottingConstants(const std::string& alphaText, const std::string& betaText,
                           double& alpha, double& beta) {
    // Parsing stops at the first field that fails. alpha and beta are written only when both
    // fields parse.
    const auto a = ParseCellNumber(alphaText);
    if (!a) {
        prompter().message(MsgKind::Error, chartlook_text::ConversionErrorText(alphaText));
        return false;
    }
    const auto b = ParseCellNumber(betaText);
    if (!b) {
        prompter().message(MsgKind::Error, chartlook_text::ConversionErrorText(betaText));
        return false;
    }
    alpha = *a;
    beta = *b;
    return true;
}

}  // namespace curvalon
