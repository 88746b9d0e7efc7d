#pragma once
// Sums over long arrays. A single running sum waits for the previous addition at every
// element; four interleaved partial sums keep the adder busy and are no less accurate (each
// partial sum collects a quarter of the rounding). The order of additions is fixed, so the
// result does not depend on anything but the values.
#include <cstddef>

namespace curvalon {

// Σ term(i) for i in [0, n).
template <class Term>
inline double Sum4(std::size_t n, Term term) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += term(i);
        s1 += term(i + 1);
        s2 += term(i + 2);
        s3 += term(i + 3);
    }
    for (; i < n; ++i) s0 += term(i);
    return (s0 + s1) + (s2 + s3);
}

inline double Dot(const double* a, const double* b, std::size_t n) {
    return Sum4(n, [=](std::size_t i) { return a[i] * b[i]; });
}

inline double SumOfSquares(const double* a, std::size_t n) {
    return Sum4(n, [=](std::size_t i) { return a[i] * a[i]; });
}

}  // namespace curvalon
