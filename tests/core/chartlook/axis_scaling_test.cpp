// Round-number rule, axis range adjustment and the regression line's range. Expected ranges
// were worked out by hand from the rule (step candidates for f = n-1, n, n+1, then the floor
// and ceiling of the range on that step); steps below 1 carry the single-precision power of ten.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chartlook/AxisScaling.h"
#include "chartlook/ChartLookTexts.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

// A power of ten as the rule holds it: single precision, widened.
double sp(double v) { return static_cast<double>(static_cast<float>(v)); }

struct RoundCase {
    const char* what;
    double lo, hi;
    int n;
    bool changed;
    double expLo, expHi;
    int expN;
};

TEST(RoundRange, TableOfRanges) {
    const double step3 = 3 * sp(0.1);       // -1 .. 1 with n = 7
    const double step5c = 5 * sp(0.01);     // 0 .. 0.09995 with n = 2
    const std::vector<RoundCase> cases = {
        {"0.3..9.7: step 2 from all three candidates", 0.3, 9.7, 5, true, 0, 10, 5},
        {"12..87: 1.875 and 1.5 round to 2 at p = 10", 12, 87, 5, true, 0, 100, 5},
        {"-3.2..9.7: negative lo rounds away from zero", -3.2, 9.7, 5, true, -6, 12, 6},
        {"-87..-12: mirror of 12..87", -87, -12, 5, true, -100, 0, 5},
        {"20..80: ends already on the step stay", 20, 80, 5, true, 20, 80, 3},
        {"0..36: a factor above 5 becomes 10", 0, 36, 5, true, 0, 40, 4},
        {"0..10: 2.5 rounds half away from zero to 3", 0, 10, 5, true, 0, 12, 4},
        {"-1..1, n = 7: step 3 * 0.1f", -1, 1, 7, true, -4 * step3, -4 * step3 + 8 * step3, 8},
        // r/f = 0.09995 sits within 0.001 decades below 0.1: the power stays 0.1 (k = 1) and
        // f = 2 wins with 5 * 0.01f; a plain floor would have taken step 0.1 and one interval.
        {"0..0.09995, n = 2: near-decade exponent", 0, 0.09995, 2, true, 0, 2 * step5c, 2},
        {"all values equal: unchanged", 5, 5, 5, false, 5, 5, 5},
        {"hi below lo: unchanged", 9, 1, 5, false, 9, 1, 5},
        {"n = 1 has no f = 0 candidate: unchanged", 0, 10, 1, false, 0, 10, 1},
        {"beyond single precision: unchanged", 0, 1e300, 5, false, 0, 1e300, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double lo = c.lo, hi = c.hi;
        int n = c.n;
        EXPECT_EQ(RoundRange(lo, hi, n), c.changed);
        EXPECT_DOUBLE_EQ(lo, c.expLo);
        EXPECT_DOUBLE_EQ(hi, c.expHi);
        EXPECT_EQ(n, c.expN);
    }
}

TEST(RoundRange, SmallStepsUseTheSinglePrecisionPower) {
    // 0.0012 .. 0.0087: p = 10^-3 in single precision (a hair above 0.001), k = 2 for f = 4
    // only (1.5 / 1.00000005 rounds down for f = 5), so hi is ten times that p, not 0.01.
    double lo = 0.0012, hi = 0.0087;
    int n = 5;
    ASSERT_TRUE(RoundRange(lo, hi, n));
    const double p = sp(1e-3);
    EXPECT_GT(p, 0.001);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(n, 5);
    EXPECT_DOUBLE_EQ(hi, 10 * p);
    EXPECT_NE(hi, 0.01);
}

TEST(RoundRange, RoundedRangeCoversTheDataOnStepMultiples) {
    // Whatever the data, the result is n whole steps, starts on a multiple of the step and
    // encloses the data. Ends within 0.001 steps of a multiple are excluded here: the rule's
    // tolerance may leave such a value a hair outside (-0.004 with step 10 * 0.0001f gives
    // lo = -0.0039999999).
    const double ranges[][2] = {{0.31, 0.77}, {-5.5, 123.4}, {1e5, 3.3e5}, {-0.0042, -0.0011},
                                {17, 18}, {-2.2, 2.9}};
    for (int n0 : {5, 7}) {
        for (const auto& r : ranges) {
            SCOPED_TRACE(std::to_string(r[0]) + " .. " + std::to_string(r[1]) + " n=" +
                         std::to_string(n0));
            double lo = r[0], hi = r[1];
            int n = n0;
            ASSERT_TRUE(RoundRange(lo, hi, n));
            const double step = (hi - lo) / n;
            EXPECT_LE(lo, r[0]);
            EXPECT_GE(hi, r[1]);
            EXPECT_NEAR(lo / step, std::round(lo / step), 1e-6);
            EXPECT_GE(n, n0 - 2);
            EXPECT_LE(n, 2 * n0 + 2);
        }
    }
}

TEST(AdjustAxisRange, ByScaling) {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    const std::vector<double> data = {4.0, 9.7, 0.3, 6.1};

    TMyAxis axis;
    axis.scaling = asAuto;
    axis.minimum = 1;
    axis.maximum = 2;
    axis.increment = 0.5;
    TAxisRange r = AdjustAxisRange(axis, data);
    EXPECT_TRUE(r.automatic);
    EXPECT_EQ(r.increment, 0.0);

    axis.scaling = asOptimised;
    r = AdjustAxisRange(axis, data);
    EXPECT_FALSE(r.automatic);
    EXPECT_EQ(r.minimum, 0.0);
    EXPECT_EQ(r.maximum, 10.0);
    EXPECT_EQ(r.increment, 2.0);

    axis.scaling = asManual;
    r = AdjustAxisRange(axis, data);
    EXPECT_FALSE(r.automatic);
    EXPECT_EQ(r.minimum, 1.0);
    EXPECT_EQ(r.maximum, 2.0);
    EXPECT_EQ(r.increment, 0.5);
    EXPECT_FALSE(r.incrementRefused);
    EXPECT_TRUE(sp.shown.empty());
}

TEST(AdjustAxisRange, OptimisedWithoutSpread) {
    TMyAxis axis;
    axis.scaling = asOptimised;
    const std::vector<double> equal = {3.5, 3.5, 3.5};
    TAxisRange r = AdjustAxisRange(axis, equal);
    EXPECT_FALSE(r.automatic);
    EXPECT_EQ(r.minimum, 3.5);
    EXPECT_EQ(r.maximum, 3.5);
    EXPECT_EQ(r.increment, 0.0);

    r = AdjustAxisRange(axis, {});
    EXPECT_EQ(r.minimum, 0.0);
    EXPECT_EQ(r.maximum, 0.0);
    EXPECT_EQ(r.increment, 0.0);
}

TEST(AdjustAxisRange, ManualFaults) {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TMyAxis axis;
    axis.scaling = asManual;
    axis.minimum = 8;
    axis.maximum = -2;
    axis.increment = 2;
    TAxisRange r = AdjustAxisRange(axis, {});
    EXPECT_EQ(r.minimum, -2.0);
    EXPECT_EQ(r.maximum, 8.0);
    EXPECT_EQ(r.increment, 2.0);
    EXPECT_TRUE(sp.shown.empty());

    axis.increment = -1;
    r = AdjustAxisRange(axis, {});
    EXPECT_TRUE(r.incrementRefused);
    EXPECT_EQ(r.minimum, -2.0);
    ASSERT_EQ(sp.shown.size(), 1u);
    EXPECT_EQ(sp.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(sp.shown[0].text, "Axis increment must be >= 0");
}

TEST(CurveRange, FullRangeAndFields) {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TCurveRangeSettings s;
    EXPECT_TRUE(s.fullRange);
    EXPECT_EQ(s.points, chartlook_text::kDefaultPoints);

    auto span = CurveRange(s, -1.5, 12);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->a, -1.5);
    EXPECT_EQ(span->b, 12.0);
    EXPECT_EQ(span->N, 500);

    s.fullRange = false;
    s.lower = " 2.5";
    s.upper = "1e1 ";
    s.points = "40";
    span = CurveRange(s, -1.5, 12);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->a, 2.5);
    EXPECT_EQ(span->b, 10.0);
    EXPECT_EQ(span->N, 40);
    EXPECT_TRUE(sp.shown.empty());
}

TEST(CurveRange, FieldsThatAreNotNumbers) {
    struct Case {
        const char* lower;
        const char* upper;
        const char* points;
        bool full;
        const char* bad;
        TCurveField field;  // the one the symbol dialog puts the focus on
    };
    const Case cases[] = {
        {"", "5", "500", false, "", TCurveField::Lower},  // an emptied field read while unchecked
        {"1", "abc", "500", false, "abc", TCurveField::Upper},
        {"1", "5", "5.5", false, "5.5",
         TCurveField::Points},  // the number of points is a whole number
        {"x", "y", "many", true, "many",
         TCurveField::Points},  // with the full range only the points are read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lower) + "|" + c.upper + "|" + c.points);
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        TCurveRangeSettings s;
        s.fullRange = c.full;
        s.lower = c.lower;
        s.upper = c.upper;
        s.points = c.points;
        TCurveField field = TCurveField::None;
        EXPECT_FALSE(CurveRange(s, 0, 1, &field));
        EXPECT_EQ(field, c.field);
        ASSERT_EQ(sp.shown.size(), 1u);
        EXPECT_EQ(sp.shown[0].kind, MsgKind::Error);
        EXPECT_EQ(sp.shown[0].text, chartlook_text::ConversionErrorText(c.bad));
    }
}

TEST(CurveRange, StepCountsBeyondTheLimitAreRefusedBeforeAnythingIsSized) {
    for (const char* points : {"1000001", "2000000000"}) {
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        TCurveRangeSettings s;
        s.points = points;
        EXPECT_FALSE(CurveRange(s, 0, 1)) << points;
        ASSERT_EQ(sp.shown.size(), 1u);
        EXPECT_EQ(sp.shown[0].text, chartlook_text::kTooManyCurveSteps);
    }
    TCurveRangeSettings s;
    s.points = "1000000";
    const auto span = CurveRange(s, 0, 1);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->N, kMaxCurveSteps);
}

TEST(CurveRange, ClearKeepsThePointCount) {
    TCurveRangeSettings s;
    s.fullRange = false;
    s.lower = "1";
    s.upper = "2";
    s.points = "120";
    s.Clear();
    EXPECT_TRUE(s.fullRange);
    EXPECT_EQ(s.lower, "");
    EXPECT_EQ(s.upper, "");
    EXPECT_EQ(s.points, "120");
}

}  // namespace
}  // namespace curvalon
