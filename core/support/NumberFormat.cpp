#include "support/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace curvalon {

namespace {

// std::to_chars gives correctly rounded digits of the exact binary value and ignores the
// C locale (the desktop program runs under the user's locale, where printf may write ",").
// Its rounding of an exact tie is to even; ties are found separately and rounded away from zero.

const char* nonFinite(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    return nullptr;
}

// True when a (finite, > 0) is exactly an odd multiple of 10^s / 2, that is, exactly halfway
// between two multiples of 10^s. With a = M * 2^k, M odd: 2a / 10^s is an odd integer exactly
// when k == s - 1 and, for s > 0, 5^s divides M (impossible beyond 5^22 > 2^53).
bool isHalfway(double a, int s) {
    int ex = 0;
    double f = std::frexp(a, &ex);
    auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    int k = ex - 53;
    if (m == 0) return false;
    while ((m & 1u) == 0) {
        m >>= 1;
        ++k;
    }
    if (k != s - 1) return false;
    if (s <= 0) return true;
    if (s > 22) return false;
    std::uint64_t p5 = 1;
    for (int i = 0; i < s; ++i) p5 *= 5;
    return m % p5 == 0;
}

// Adds one unit in the last place to a string of decimal digits; true when it carried out of
// the first digit (the string then reads "000...", the caller puts the leading 1).
bool incrementDigits(std::string& d) {
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
        if (*it == '.') continue;
        if (*it == '9') {
            *it = '0';
        } else {
            ++*it;
            return false;
        }
    }
    return true;
}

struct SigDigits {
    std::string digits;  // exactly the requested count, first one nonzero
    int exp = 0;         // value = 0.d1d2d3... * 10^(exp + 1), i.e. d1.d2d3... * 10^exp
};

// `n` significant digits of a (finite, > 0) as printed by to_chars, ties to even.
SigDigits scientificDigits(double a, int n) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, n - 1);
    SigDigits r;
    const char* p = buf;
    for (; p != res.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') r.digits.push_back(*p);
    if (p != res.ptr) std::from_chars(p[1] == '+' ? p + 2 : p + 1, res.ptr, r.exp);
    return r;
}

// `n` significant digits of a (finite, > 0), correctly rounded, exact ties away from zero.
SigDigits roundSignificant(double a, int n) {
    SigDigits r = scientificDigits(a, n);
    // Rounding may have carried into a new leading digit, so the unrounded exponent is r.exp
    // or r.exp - 1. Only when a is halfway at one of those scales can it be a tie.
    if (!isHalfway(a, r.exp - n + 1) && !isHalfway(a, r.exp - n)) return r;
    // A tie has exactly n + 1 significant digits ending in 5, so n + 1 digits print it exactly
    // and give the true exponent.
    SigDigits q = scientificDigits(a, n + 1);
    if (q.digits.back() != '5' || !isHalfway(a, q.exp - n + 1)) return r;
    q.digits.pop_back();
    if (incrementDigits(q.digits)) {
        q.digits.insert(q.digits.begin(), '1');
        q.digits.pop_back();
        ++q.exp;
    }
    return q;
}

}  // namespace

std::string FormatGeneral(double v, int precision, int expDigits) {
    if (const char* s = nonFinite(v)) return s;
    if (v == 0) return "0";
    const int p = std::clamp(precision, 1, 17);
    const int ed = std::clamp(expDigits, 0, 10);

    SigDigits r = roundSignificant(std::fabs(v), p);
    std::string& d = r.digits;
    while (d.size() > 1 && d.back() == '0') d.pop_back();

    std::string out;
    if (v < 0) out.push_back('-');
    const int e = r.exp;
    if (e >= -5 && e < p) {
        if (e < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += d;
        } else {
            const auto intLen = static_cast<std::size_t>(e) + 1;
            if (d.size() <= intLen) {
                out += d;
                out.append(intLen - d.size(), '0');
            } else {
                out.append(d, 0, intLen);
                out.push_back('.');
                out.append(d, intLen, std::string::npos);
            }
        }
        return out;
    }
    out.push_back(d[0]);
    if (d.size() > 1) {
        out.push_back('.');
        out.append(d, 1, std::string::npos);
    }
    out.push_back('E');
    if (e < 0) out.push_back('-');
    std::string ex = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(ex.size()) < ed) out.append(static_cast<std::size_t>(ed) - ex.size(), '0');
    out += ex;
    return out;
}

std::string FormatFixed(double v, int decimals) {
    if (const char* s = nonFinite(v)) return s;
    const int dec = std::clamp(decimals, 0, 40);
    const double a = std::fabs(v);
    char buf[400];
    std::string body;
    if (a != 0 && isHalfway(a, -dec)) {
        // The value has exactly dec + 1 decimals, the last a 5: print it exactly and round up.
        auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, dec + 1);
        body.assign(buf, res.ptr);
        body.pop_back();
        if (!body.empty() && body.back() == '.') body.pop_back();
        if (incrementDigits(body)) body.insert(body.begin(), '1');
    } else {
        auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, dec);
        body.assign(buf, res.ptr);
    }
    const bool allZero = body.find_first_not_of("0.") == std::string::npos;
    return (v < 0 && !allZero) ? "-" + body : body;
}

std::string FormatInt(long long v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

}  // namespace curvalon
