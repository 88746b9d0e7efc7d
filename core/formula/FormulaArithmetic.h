/*
 * Per-value arithmetic of the formula language: a table of function names indexed by function
 * number, applyFunc which maps a number from 1 to 37 and an argument to its result, helper forms
 * of hyperbolic and inverse trigonometric functions, and powWhole for whole exponents. Invalid
 * operations do not throw. They raise the floating-point invalid flag and return NaN, so a caller
 * that clears and tests the flags around a run, as the block evaluator does, can detect a fault
 * afterwards. Position 0 of the name table is empty, so table positions equal applyFunc's case
 * numbers.
 */
#pragma once
// The language's functions and powers on one value, shared by every evaluator (inline, so that the
// block loops keep calling them without a jump into another unit).
#include <array>
#include <cfenv>
#include <cmath>

#include "formula/FormulaEngine.h"

namespace curvalon::formula_detail {

constexpr double kPi = 3.141592653589793;

// Position i holds the name of function number i. functionNumber searches from position 1, so the
// empty entry 0 never matches and a result of 0 can mean "not a function".
inline constexpr std::array<const char*, 38> kFuncNames = {
    "",        "EXP",     "LN",      "SIN",     "COS",     "TAN",    "LOG10",  "SINH",
    "COSH",    "TANH",    "SQR",     "SQRT",    "ABS",     "H0",     "USF",    "ARCCOS",
    "ARCSIN",  "ARCTAN",  "ARCCSC",  "ARCSEC",  "ARCCOT",  "SGN",    "SEC",    "CSC",
    "COT",     "SECH",    "CSCH",    "COTH",    "ARCSINH", "ARCCOSH", "ARCTANH", "ARCCSCH",
    "ARCSECH", "ARCCOTH", "ROUND",   "INT",     "CEIL",    "FLOOR"};

inline double langSinh(double x) {
    // Arguments within 1e-12 of zero give exactly 0 instead of the difference of two nearly equal
    // exponentials; langCosh gives exactly 1 there.
    if (std::fabs(x) <= 1e-12) return 0.0;
    return (std::exp(x) - std::exp(-x)) / 2.0;
}
inline double langCosh(double x) {
    if (std::fabs(x) <= 1e-12) return 1.0;
    return (std::exp(x) + std::exp(-x)) / 2.0;
}
// Through atan2, x = 1 gives exactly pi/2 (atan2(1, 0)) and x = -1 gives -pi/2. For |x| > 1 the
// square root of a negative product is NaN, and that propagates.
inline double langArcSin(double x) { return std::atan2(x, std::sqrt((1.0 + x) * (1.0 - x))); }
inline double langArcCos(double x) { return std::atan2(std::sqrt((1.0 + x) * (1.0 - x)), x); }
inline double raiseInvalid() {
    std::feraiseexcept(FE_INVALID);
    return std::nan("");
}
// CEIL and FLOOR deliver 32-bit integers; a value outside that range (or NaN) cannot be
// delivered and counts as an invalid operation.
inline double toInt32(double v) {
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return raiseInvalid();
    return v;
}

// Function numbers match kFuncNames positions. Any number outside 1..37 falls out of the switch
// and raises invalid.
inline double applyFunc(int fn, double x) {
    switch (fn) {
    case 1: return std::exp(x);
    case 2: return std::log(x);
    case 3: return std::sin(x);
    case 4: return std::cos(x);
    case 5: return std::tan(x);
    case 6: return std::log(x) * (1.0 / std::log(10.0));
    case 7: return langSinh(x);
    case 8: return langCosh(x);
    case 9: return std::tanh(x);
    case 10: return x * x;
    case 11: return std::sqrt(x);
    case 12: return std::fabs(x);
    // Cases 13 and 14 are unit steps that differ only at zero: case 13 gives 0 there and case 14
    // gives 1.
    case 13: return x > 0 ? 1.0 : 0.0;
    case 14: return x >= 0 ? 1.0 : 0.0;
    case 15: return langArcCos(x);
    case 16: return langArcSin(x);
    case 17: return std::atan(x);
    // Near zero the reciprocal 1/x would blow up, so cases 18 and 19 return +infinity and case 20
    // returns pi/2 directly.
    case 18: return std::fabs(x) <= 1e-12 ? HUGE_VAL : langArcSin(1.0 / x);
    case 19: return std::fabs(x) <= 1e-12 ? HUGE_VAL : langArcCos(1.0 / x);
    case 20: return std::fabs(x) <= 1e-12 ? kPi / 2.0 : std::atan(1.0 / x);
    case 21: return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
    case 22: return 1.0 / std::cos(x);
    case 23: return 1.0 / std::sin(x);
    case 24: return 1.0 / std::tan(x);
    case 25: return 1.0 / langCosh(x);
    case 26: return 1.0 / langSinh(x);
    case 27: return 1.0 / std::tanh(x);
    case 28: return std::log(x + std::sqrt(x * x + 1.0));
    // The product (x + 1) * sqrt((x - 1)/(x + 1)) equals sqrt(x^2 - 1) for x ≥ 1. For x below 1
    // the root's argument is negative and the result is NaN.
    case 29: return std::log(x + (x + 1.0) * std::sqrt((x - 1.0) / (x + 1.0)));
    case 30:
        if (std::fabs(x - 1.0) <= 1e-12) return HUGE_VAL;
        if (std::fabs(x + 1.0) <= 1e-12) return -HUGE_VAL;
        return 0.5 * std::log((1.0 + x) / (1.0 - x));
    case 31:
        if (std::fabs(x) <= 1e-12) return HUGE_VAL;
        if (x < 0) return std::log((1.0 - std::sqrt(x * x + 1.0)) / x);
        return std::log((1.0 + std::sqrt(x * x + 1.0)) / x);
    case 32:
        if (std::fabs(x) <= 1e-12) return HUGE_VAL;
        if (std::fabs(x - 1.0) <= 1e-12) return 0.0;
        return std::log((1.0 + std::sqrt(1.0 - x * x)) / x);
    case 33:
        if (std::fabs(x - 1.0) <= 1e-12) return HUGE_VAL;
        if (std::fabs(x + 1.0) <= 1e-12) return -HUGE_VAL;
        return 0.5 * std::log((x + 1.0) / (x - 1.0));
    case 34: {
        // r is 0.01, so ROUND keeps two decimals and rounds halves away from zero. For example
        // 1.234 → trunc(123.9) = 123 → 1.23, and -0.126 → trunc(-13.1) = -13 → -0.13.
        const double r = 1.0 / (10.0 * 10.0);
        if (x >= 0) return std::trunc(x / r + 0.5) * r;
        return std::trunc(x / r - 0.5) * r;
    }
    case 35: return std::trunc(x);
    // CEIL and FLOOR go through toInt32, so a result outside the 32-bit range, or NaN, raises
    // invalid instead of being returned.
    case 36: return toInt32(std::ceil(x));
    case 37: return toInt32(std::floor(x));
    }
    return raiseInvalid();
}


// x^n for a whole n ≥ 1 exactly as LangPower computes it (repeated squaring; 0 for x = 0).
inline double powWhole(double x, unsigned long n) {
    // With x nonzero and n = 0 the loop would return 1, so callers pass n ≥ 1. Example x = 3, n =
    // 5: the low bit sets r = 3, b squares to 9 and then 81, and the top bit gives r = 3 * 81 =
    // 243.
    if (x == 0) return 0.0;
    double r = 1.0, b = x;
    for (;;) {
        if (n & 1) r *= b;
        n >>= 1;
        if (!n) break;
        b *= b;
    }
    return r;
}


}  // namespace curvalon::formula_detail
