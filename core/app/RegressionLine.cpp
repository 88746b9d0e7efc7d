/*
 * Turns the fitted analysis into chart points. HasFit decides whether the fitted coefficients
 * belong to the loaded observations, and TryYest evaluates the model at one observation, turning
 * formula and floating-point errors into a missing value. DrawScatterChart builds the titles and
 * the data series first. Only after a fit does it take the bottom axis range from those data
 * points and sample the regression series over the drawable curve range derived from it.
 */
#include "app/RegressionLine.h"

#include <algorithm>
#include <array>

#include "app/Analysis.h"
#include "formula/FormulaEngine.h"
#include "regression/Model.h"
#include "support/FpFault.h"

namespace curvalon {

namespace {

// The fitted coefficients can be used for this analysis's observations.
bool HasFit(const TAnalysis& a) {
    const TAnalysisState& s = a.s;
    // The ni check refuses coefficients fitted with a different number of explanatory variables
    // than the current read settings, so a fit is not drawn against observations it was not made
    // for.
    return s.isRegressOK && s.NC > 0 && static_cast<int>(s.C.size()) >= s.NC && s.ni == a.rd.Settings.Nx;
}

// Yest at one observation; nullopt when the evaluation fails.
std::optional<double> TryYest(TAnalysisState& s, std::span<const double> Xi) {
    try {
        return Yest(s, Xi, s.C);
    } catch (const FormulaError&) {
    } catch (const FpError&) {
    }
    return std::nullopt;
}

}  // namespace

TScatterTitles ScatterAxisTitles(const TReadData& rd) {
    if (rd.Settings.Nx > 1)
        return {kPredictedTitleHead + rd.ItemName.y, kObservedTitleHead + rd.ItemName.y};
    return {rd.ItemName.x[1], rd.ItemName.y};
}

std::vector<TChartPoint> DataSeriesPoints(TAnalysis& a) {
    TAnalysisState& s = a.s;
    std::vector<TChartPoint> out;
    const int m = s.ni;
    // Arrays that are too short give an empty series instead of being read past their end; x must
    // hold NS rows of m values.
    if (static_cast<int>(s.y.size()) < s.NS || static_cast<int>(s.x.size()) < s.NS * m) return out;
    if (m == 1) {
        out.reserve(static_cast<std::size_t>(s.NS));
        for (int i = 0; i < s.NS; ++i) out.push_back({s.X(i, 1), s.y[static_cast<std::size_t>(i)]});
        return out;
    }
    if (!HasFit(a)) return out;
    // Position 0 stays 0, and x1..xm go to positions 1..m, the layout Yest is called with here.
    std::vector<double> Xi(static_cast<std::size_t>(m) + 1, 0.0);
    for (int i = 0; i < s.NS; ++i) {
        for (int k = 1; k <= m; ++k) Xi[static_cast<std::size_t>(k)] = s.X(i, k);
        if (auto f = TryYest(s, Xi)) out.push_back({*f, s.y[static_cast<std::size_t>(i)]});
    }
    return out;
}

std::pair<double, double> BottomAxisRange(const TMyAxis& axis, std::span<const TChartPoint> data) {
    std::vector<double> xs;
    xs.reserve(data.size());
    for (const auto& p : data) xs.push_back(p.x);
    const TAxisRange r = AdjustAxisRange(axis, xs);
    if (!r.automatic) return {r.minimum, r.maximum};
    if (xs.empty()) return {0.0, 0.0};
    const auto [mn, mx] = std::minmax_element(xs.begin(), xs.end());
    return {*mn, *mx};
}

std::vector<TChartPoint> RegressionLinePoints(TAnalysis& a, const TCurveSpan& span) {
    std::vector<TChartPoint> out;
    if (!HasFit(a) || span.N < 1) return out;
    TAnalysisState& s = a.s;
    // Example: a = 0, b = 10, N = 4 gives step 2.5 and the five abscissas 0, 2.5, 5, 7.5 and 10.
    const double step = (span.b - span.a) / span.N;
    out.reserve(static_cast<std::size_t>(span.N) + 1);
    if (s.ni > 1) {
        for (int i = 0; i <= span.N; ++i) {
            const double v = span.a + i * step;
            out.push_back({v, v});
        }
        return out;
    }
    std::array<double, 2> Xi{0.0, 0.0};
    for (int i = 0; i <= span.N; ++i) {
        Xi[1] = span.a + i * step;
        if (auto y = TryYest(s, Xi)) out.push_back({Xi[1], *y});
    }
    return out;
}

TScatterChart DrawScatterChart(TAnalysis& a, const TMyAxis& bottomAxis,
                               const TCurveRangeSettings& range) {
    TScatterChart chart;
    chart.titles = ScatterAxisTitles(a.rd);
    chart.data = DataSeriesPoints(a);
    // Without a fit the chart keeps its titles and data series but gets no regression series.
    if (!HasFit(a)) return chart;
    const auto [lo, hi] = BottomAxisRange(bottomAxis, chart.data);
    chart.regression = RegressionLinePoints(a, DrawableCurveRange(range, lo, hi));
    return chart;
}

}  // namespace curvalon
