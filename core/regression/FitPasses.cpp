// Passes over the observations: weighted residuals, their sums of squares and the sums of the
// goodness-of-fit table.
#include "regression/FitPasses.h"

#include <algorithm>

#include "support/Wide.h"

namespace curvalon::fit_detail {

void residualsAll(TModelEvaluator& ev, const double* C, std::size_t n, double* out) {
    for (std::size_t i0 = 0; i0 < n; i0 += kChunk)
        ev.Residuals(C, i0, std::min(kChunk, n - i0), out + i0);
}

// Σ r² of a block.
CURVALON_WIDE double blockSumOfSquares(const double* r, std::size_t n) {
    return SumOfSquares(r, n);
}

// r[j] = w·(y − f) of observations i0 .. i0+n-1.
CURVALON_WIDE void TRowWeights::Residuals(const double* y, const double* f, std::size_t i0,
                                          std::size_t n, double* r) const {
    y += i0;
    if (equal) {
        const double c = common;
        for (std::size_t j = 0; j < n; ++j) r[j] = c * (y[j] - f[j]);
    } else {
        const double* wi = w + i0;
        for (std::size_t j = 0; j < n; ++j) r[j] = wi[j] * (y[j] - f[j]);
    }
}

// col[j] = −w·col[j]: derivatives of the model into those of the weighted residuals.
CURVALON_WIDE void TRowWeights::Negate(std::size_t i0, std::size_t n, double* col) const {
    if (equal) {
        const double c = common;
        for (std::size_t j = 0; j < n; ++j) col[j] = -c * col[j];
    } else {
        const double* wi = w + i0;
        for (std::size_t j = 0; j < n; ++j) col[j] = -wi[j] * col[j];
    }
}

CURVALON_WIDE double TRowWeights::RoundingSum(const double* r, const double* y, std::size_t i0,
                                              std::size_t n, double* negR) const {
    if (equal) return fit_detail::RoundingSum(r, common, y + i0, n, negR);
    return fit_detail::RoundingSum(r, w + i0, y + i0, n, negR);
}

// The weighted residuals r of every observation at C and, with sums, the sums of the
// goodness-of-fit table over the model values. Returns the sum of squares of r.
double residualsAndSums(TFitState& s, const TRowWeights& W, TModelEvaluator& ev, const double* C,
                        double* r, TFitSums* sums) {
    const std::size_t n = static_cast<std::size_t>(s.NS);
    double f[kChunk];
    if (sums) *sums = TFitSums{};
    double ssq = 0;
    for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
        const std::size_t cn = std::min(kChunk, n - i0);
        ev.Values(C, i0, cn, f);
        W.Residuals(s.y.data(), f, i0, cn, r + i0);
        ssq += blockSumOfSquares(r + i0, cn);
        if (sums) AddFitSums(s, f, i0, cn, *sums);
    }
    return ssq;
}

}  // namespace curvalon::fit_detail
