#pragma once
// The one number formatter. Tables, readouts, exports, curve files and ini files all print a
// value through these functions, so the same value reads the same everywhere.
//
// Digits come from the exact binary value of the double, correctly rounded to the requested
// number of digits; a value exactly halfway between two candidates (0.125 to two digits,
// 2.5 to one) rounds away from zero, as people and spreadsheets round. The output never
// depends on the C locale: the decimal mark is always ".".
//
// Infinities and NaN print as "INF", "-INF" and "NAN" in every function below.
#include <string>

namespace curvalon {

// General format with `precision` significant digits (clamped to 1..17):
//  - the value is rounded to `precision` significant digits first;
//  - fixed notation when the rounded magnitude is at least 0.00001 and its integer part has at
//    most `precision` digits: "3.141593", "1234567", "0.00001", "-2.5";
//  - scientific notation otherwise: mantissa, "E", "-" for a negative exponent and no sign for
//    a positive one, the exponent padded with zeros to at least `expDigits` digits:
//    "1.234568E07", "1.234E-06", "1E20" (expDigits 2), "1.5E-7" (expDigits 0);
//  - trailing zeros of the fraction, and a "." left bare, are removed in both notations;
//  - zero (either sign) is "0".
// Result tables use the defaults, curve files precision 5, ini files precision 15 with
// expDigits 0.
std::string FormatGeneral(double v, int precision = 7, int expDigits = 2);

// Fixed notation with exactly `decimals` digits after the point (clamped to 0..40) and at least
// one digit before it, like the pattern "0.00000": FormatFixed(0.0123456, 5) is "0.01235".
// A value that rounds to zero prints without a sign.
std::string FormatFixed(double v, int decimals);

// Decimal integer, "-" for negatives, no grouping.
std::string FormatInt(long long v);

}  // namespace curvalon
