#pragma once
// What the scatter chart holds after a run, as plain points: the axis titles, the data series
// ("Data") and the regression series ("Regression"). The desktop chart shows these; the curve
// file and the plotted-points copy write them; curvalon-cli exports them without a chart.
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chartlook/AxisScaling.h"

namespace curvalon {

class TAnalysis;
class TReadData;

struct TChartPoint {
    double x = 0;
    double y = 0;
    bool operator==(const TChartPoint&) const = default;
};

// First words of the axis titles with several explanatory variables.
inline constexpr const char* kPredictedTitleHead = "Predicted ";
inline constexpr const char* kObservedTitleHead = "Observed ";

struct TScatterTitles {
    std::string bottom;  // x1's item name, or "Predicted " + y's with m > 1
    std::string left;    // y's item name, or "Observed " + y's with m > 1
};
TScatterTitles ScatterAxisTitles(const TReadData& rd);

// The data series: (x1, y) of every observation with m = 1; with m > 1 (fitted value,
// observed y) once a fit has succeeded (an observation whose fitted value cannot be evaluated
// is left out), nothing before.
std::vector<TChartPoint> DataSeriesPoints(TAnalysis& a);

// The bottom axis's range as the chart shows the data series: the axis record applied; with
// automatic scaling, the smallest to the largest x (0 ... 0 without points).
std::pair<double, double> BottomAxisRange(const TMyAxis& axis, std::span<const TChartPoint> data);

// The regression series over the span: with m = 1 the N + 1 points (a + i(b - a)/N, Yest) at
// the fitted coefficients, points whose evaluation fails left out; with m > 1 the diagonal
// (v, v) at the same N + 1 abscissas. Empty when no fit has succeeded, or when N < 1 (the step
// (b - a)/N cannot be formed).
std::vector<TChartPoint> RegressionLinePoints(TAnalysis& a, const TCurveSpan& span);

// The scatter chart after "draw regression".
struct TScatterChart {
    TScatterTitles titles;
    std::vector<TChartPoint> data;
    std::vector<TChartPoint> regression;
};
// Draws (as data) the scatter chart after a run: titles, data series, the curve range from the
// settings and the bottom axis, and the regression series (over the full range with a warning
// where a stored range setting cannot be used, as the chart does).
TScatterChart DrawScatterChart(TAnalysis& a, const TMyAxis& bottomAxis,
                               const TCurveRangeSettings& range);

}  // namespace curvalon
