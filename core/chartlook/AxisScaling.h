#pragma once
// Axis scaling of the charts: the per-axis scaling record of the scatter chart, the round-number
// rule shared by the scatter, residual and Q-Q charts, and the range of the regression line.
// Plain records and functions; the charts apply what these return.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace curvalon {

// Scaling of an axis record.
enum TAxisScaling : std::uint8_t { asAuto = 0, asOptimised = 1, asManual = 2 };

// Font attributes of an axis title as the axis dialog's title edit holds them.
struct TTextAttr {
    std::string name;
    int size = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// Scaling record of one axis of the scatter chart.
struct TMyAxis {
    std::string title;
    TTextAttr textAttr;
    std::uint8_t scaling = asAuto;  // TAxisScaling
    double minimum = 0;             // manual range and major-tick increment
    double maximum = 0;
    double increment = 0;
};

// Entry 0: X on the bottom axis; entry 1: Y on the left axis.
using TAxisProperty = std::array<TMyAxis, 2>;

// Round-number rule: moves lo down and hi up onto multiples of a round step (1, 2, 3, 4 or 5
// times, or 10 times, a power of ten) and sets n to the number of steps between them. Three
// step counts n - 1, n, n + 1 are tried and the largest round factor wins (the first on a tie).
// The power of ten is held in single precision, as the charts always did, so steps below 1
// are a hair larger than their decimal value (10^-3 becomes 0.0010000000475).
// Returns false and changes nothing when hi - lo is 0; also (where the rule has no answer)
// when hi < lo, either is not finite, n < 2, or no power of ten fits in single precision.
bool RoundRange(double& lo, double& hi, int& n);

// What an axis is set to.
struct TAxisRange {
    bool automatic = true;  // the chart chooses; minimum and maximum unused
    double minimum = 0;
    double maximum = 0;
    double increment = 0;   // 0: the chart chooses the ticks
    // A manual increment below 0 is refused (reported through the prompter): the axis keeps
    // the increment it had, and `increment` is not to be applied.
    bool incrementRefused = false;
};

// Range adjustment of one axis from its record and the values of the data series on it:
// automatic; optimised (smallest to largest value through the round-number rule with n = 5,
// increment (hi - lo) / n; no values count as the range 0 ... 0); or manual (the record's range,
// the two exchanged when the minimum is above the maximum, and its increment).
TAxisRange AdjustAxisRange(const TMyAxis& axis, std::span<const double> values);

// Range of the regression line as the symbol dialog holds it.
struct TCurveRangeSettings {
    bool fullRange = true;  // "すべての範囲"
    std::string lower;      // "範囲："
    std::string upper;      // "～"
    std::string points = "500";  // "出力点数："
    // Opening a data source: full range again and the two range fields emptied; the number of
    // points stays.
    void Clear();
};

inline constexpr int kMaxCurveSteps = 1000000;

struct TCurveSpan {
    double a = 0;
    double b = 0;
    int N = 0;
};

// The field of TCurveRangeSettings a refusal concerns.
enum class TCurveField { None, Lower, Upper, Points };

// The range a ... b and the number of steps N of the regression line: a and b the bottom
// axis's current minimum and maximum with the full range, otherwise the two range fields. A
// field that does not hold a number is reported through the prompter (conversion error), named
// in *bad when given, and the result is empty.
std::optional<TCurveSpan> CurveRange(const TCurveRangeSettings& settings, double axisMinimum,
                                     double axisMaximum, TCurveField* bad = nullptr);

// The span the regression line is drawn over: CurveRange of the settings, or, where a stored
// setting cannot be used (a settings file, a field left as it was typed), the full range with
// the initial number of points and one warning that names the setting and its value; a
// stored value never takes the fitted curve away.
TCurveSpan DrawableCurveRange(const TCurveRangeSettings& settings, double axisMinimum,
                              double axisMaximum);

}  // namespace curvalon
