/*
 * Turns data values and dialog fields into axis settings and the span the regression line is drawn
 * over. RoundRange snaps a range onto a round step. AdjustAxisRange uses it, with five steps, for
 * optimised axes and passes manual and automatic records through. CurveRange reads the symbol
 * dialog's range and point-count fields and reports a bad field through the prompter.
 * DrawableCurveRange runs CurveRange under a scoped prompter and, on refusal, falls back to the
 * initial settings with a single warning.
 */
#include "chartlook/AxisScaling.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chartlook/ChartLookTexts.h"
#include "data/CellText.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

// 10^e held in single precision, widened back.
double singlePowerOfTen(int e) {
    // A very large exponent overflows the float to infinity and a very small one flushes it to 0;
    // RoundRange skips both.
    return static_cast<double>(static_cast<float>(std::pow(10.0, e)));
}

// Exponent of the power of ten below x = r / f. For L <= 0 the exponent is rounded towards 0
// unless |L| is at least 0.001 past a whole number, so 0.09995 still counts as "about 0.1".
int decadeExponent(double L) {
    if (L > 0) return static_cast<int>(std::floor(L));
    // Examples: L = -1.0002 (x = 0.09995) gives 1.9992, truncated to 1, so exponent -1 and p =
    // 0.1; L = -1.5 gives 2.499, so -2.
    return -static_cast<int>(std::trunc(std::fabs(L) + 0.999));
}

// Trims, allows one leading '+', and leaves '-' to from_chars; " +12 " gives 12, while "12a" and
// "" give nullopt.
std::optional<int> parseInt(std::string_view text) {
    std::string_view t = TrimView(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

void reportConversionError(const std::string& field) {
    prompter().message(MsgKind::Error, chartlook_text::ConversionErrorText(field));
}

}  // namespace

bool RoundRange(double& lo, double& hi, int& n) {
    const double r = hi - lo;
    // A NaN range fails every comparison, so the test on the next line catches it.
    if (r == 0) return false;
    if (!(r > 0) || !std::isfinite(r) || n < 2) return false;

    double best = 0;
    double step = 0;
    // Worked case lo = 0, hi = 7.3, n = 5: f = 4 gives x = 1.825, p = 1, k = 2, so step = 2; f = 5
    // and f = 6 round to k = 1, which does not beat 2.
    for (int f = n - 1; f <= n + 1; ++f) {
        const double x = r / f;
        const double p = singlePowerOfTen(decadeExponent(std::log10(x)));
        // Skips exponents whose single-precision power became 0 or infinity.
        if (!(p > 0) || !std::isfinite(p)) continue;
        double k = std::round(x / p);  // halves away from zero
        // Factors 6 to 9 are not round, so they are lifted to 10, for example x / p = 6.5 becomes
        // step 10p.
        if (k > 5) k = 10;
        if (k > best) {
            best = k;
            step = k * p;
        }
    }
    // Reached only when every tried power of ten was skipped.
    if (best == 0) return false;

    const double q = lo / step;
    // A negative quotient rounds away from zero unless it is within 0.001 of a whole number; lo =
    // -3.7 with step 2 gives q = -1.85, h = -2, lo = -4.
    const double h = q >= 0 ? std::trunc(q) : -std::trunc(std::fabs(q) + 0.999);
    lo = step * h;
    // In the worked case (7.3 - 0) / 2 + 0.999 truncates to 4, so n = 4 and hi = 8.
    n = static_cast<int>(std::trunc((hi - lo) / step + 0.999));
    hi = lo + n * step;
    return true;
}

TAxisRange AdjustAxisRange(const TMyAxis& axis, std::span<const double> values) {
    TAxisRange out;
    switch (axis.scaling) {
    case asOptimised: {
        double lo = 0, hi = 0;
        if (!values.empty()) {
            const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
            lo = *mn;
            hi = *mx;
        }
        int n = 5;
        // When RoundRange refuses, for example when all values are equal, lo, hi and n stay as
        // they are, so the increment below becomes 0.
        RoundRange(lo, hi, n);
        out.automatic = false;
        out.minimum = lo;
        out.maximum = hi;
        out.increment = (hi - lo) / n;
        break;
    }
    case asManual:
        out.automatic = false;
        out.minimum = std::min(axis.minimum, axis.maximum);
        out.maximum = std::max(axis.minimum, axis.maximum);
        // The increment stays 0 here; incrementRefused tells the caller to keep the axis's own
        // increment.
        if (axis.increment < 0) {
            prompter().message(MsgKind::Error, chartlook_text::kNegativeIncrement);
            out.incrementRefused = true;
        } else {
            out.increment = axis.increment;
        }
        break;
    default:  // automatic, and anything unknown read from a file
        out.automatic = true;
        out.increment = 0;
        break;
    }
    return out;
}

void TCurveRangeSettings::Clear() {
    fullRange = true;
    lower.clear();
    upper.clear();
}

std::optional<TCurveSpan> CurveRange(const TCurveRangeSettings& settings, double axisMinimum,
                                     double axisMaximum, TCurveField* bad) {
    // Records the failing field for DrawableCurveRange, which names it in its warning.
    auto refused = [bad](TCurveField field) -> std::optional<TCurveSpan> {
        if (bad) *bad = field;
        return std::nullopt;
    };
    // Reset first so that a success leaves None.
    if (bad) *bad = TCurveField::None;
    TCurveSpan span;
    if (settings.fullRange) {
        span.a = axisMinimum;
        span.b = axisMaximum;
    } else {
        const auto a = ParseCellNumber(settings.lower);
        if (!a) {
            reportConversionError(settings.lower);
            return refused(TCurveField::Lower);
        }
        const auto b = ParseCellNumber(settings.upper);
        if (!b) {
            reportConversionError(settings.upper);
            return refused(TCurveField::Upper);
        }
        span.a = *a;
        span.b = *b;
    }
    // The point count is read in both modes, so a bad count refuses even the full range.
    const auto N = parseInt(settings.points);
    if (!N) {
        reportConversionError(settings.points);
        return refused(TCurveField::Points);
    }
    // Each step is a point of the line in memory and in the curve file: a count beyond what a
    // chart can show is refused before anything is sized by it.
    if (*N > kMaxCurveSteps) {
        prompter().message(MsgKind::Error, chartlook_text::kTooManyCurveSteps);
        return refused(TCurveField::Points);
    }
    span.N = *N;
    return span;
}

TCurveSpan DrawableCurveRange(const TCurveRangeSettings& settings, double axisMinimum,
                              double axisMaximum) {
    TCurveField bad = TCurveField::None;
    std::optional<TCurveSpan> span;
    {
        ScriptedPrompter quiet;  // the one warning below says it all
        ScopedPrompter scope(quiet);
        // While scope is alive, the conversion reports of this call go to quiet instead of
        // reaching the user.
        span = CurveRange(settings, axisMinimum, axisMaximum, &bad);
    }
    if (span) return *span;
    // Default settings: full range and the initial point count.
    const TCurveRangeSettings initial;
    const std::string& value = bad == TCurveField::Lower   ? settings.lower
                               : bad == TCurveField::Upper ? settings.upper
                                                           : settings.points;
    const char* name = bad == TCurveField::Lower   ? chartlook_text::kCurveLowerName
                       : bad == TCurveField::Upper ? chartlook_text::kCurveUpperName
                                                   : chartlook_text::kCurvePointsName;
    prompter().message(MsgKind::Warning,
                       chartlook_text::CurveSettingUnusable(name, value, initial.points));
    // With the full range only the point count can fail, and the initial "500" parses, so value_or
    // is a last guard.
    return CurveRange(initial, axisMinimum, axisMaximum)
        .value_or(TCurveSpan{axisMinimum, axisMaximum, 500});
}

}  // namespace curvalon
