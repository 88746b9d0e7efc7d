#pragma once
// Inline part of Fit.h: the refinement rule of one finite-difference derivative.
#include <cmath>
#include <limits>
#include <vector>

#include "regression/DefType.h"
#include "support/Sums.h"

namespace curvalon {

namespace fit_detail {

// Rounding error of one residual, per unit of its scale: the model value and the observation
// are each off by a few units in the last place.
inline constexpr double kResidualRounding = 4 * std::numeric_limits<double>::epsilon();

// The scale that decides the rounding error of a weighted residual r0 = w·(y − f): w·|y| + w·|f|,
// with wy = w·y. The residual itself is far smaller than that where the model fits.
inline double ResidualScale(double wy, double r0) { return std::fabs(wy) + std::fabs(wy - r0); }

// Σ |r|·ResidualScale over a block of n weighted residuals r with weights wt2 and observations
// y, and the negated residuals into negR: the right-hand side of the linearised system.
inline double RoundingSum(const double* r, const double* wt2, const double* y, std::size_t n,
                          double* negR) {
    return Sum4(n, [&](std::size_t j) {
        negR[j] = -r[j];
        return std::fabs(r[j]) * ResidualScale(wt2[j] * y[j], r[j]);
    });
}
// The same with one weight for all.
inline double RoundingSum(const double* r, double wt2, const double* y, std::size_t n,
                          double* negR) {
    return Sum4(n, [&](std::size_t j) {
        negR[j] = -r[j];
        return std::fabs(r[j]) * ResidualScale(wt2 * y[j], r[j]);
    });
}

// One refinement pair at increment h: ra = r(C + h), rb = r(C + h/10).
struct TDiffState {
    double bestErr = INFINITY;  // estimated error of the best estimate so far
    double best = 0;
    int pair = 0;
    bool done = false;
    double result = 0;
};

// Decides after pair number st.pair. The pair agrees when |d1 − d2| < tol (its d2 is taken).
// Otherwise the increment is divided by ten while truncation decides the difference between
// the two estimates; once rounding does (the difference is within what the rounding of the
// residuals can make of it at these increments), refining further only makes the estimates
// worse, and the estimate with the smallest estimated error so far is taken: truncation error
// from the difference of the pair (d2's about a ninth of it, d1's ten ninths), rounding error
// from the scale of the residual over the increment. The same estimate is taken when a
// perturbed residual equals the unperturbed one from the second pair on (the increment has
// fallen below the resolution of the residual), and when the increment falls below 1e-20.
// Returns the next increment.
inline double StepDiff(TDiffState& st, double r0, double scale, double h, double ra, double rb,
                       double tol) {
    const double d1 = (ra - r0) / h;
    const double d2 = (rb - r0) / (h / 10);
    if (st.pair > 0 && (ra == r0 || rb == r0)) {
        st.done = true;
        st.result = st.best;
        return h;
    }
    const double diff = std::fabs(d1 - d2);
    if (diff < tol) {
        st.done = true;
        st.result = d2;
        return h;
    }
    const double noise = kResidualRounding * scale;
    const double e1 = diff * (10.0 / 9) + noise / h;
    const double e2 = diff / 9 + noise / (h / 10);
    if (e1 < st.bestErr) {
        st.bestErr = e1;
        st.best = d1;
    }
    if (e2 < st.bestErr) {
        st.bestErr = e2;
        st.best = d2;
    }
    if (diff <= noise / h + noise / (h / 10)) {
        st.done = true;
        st.result = st.best;
        return h;
    }
    ++st.pair;
    h = h / 10;
    if (h < 1e-20) {
        st.done = true;
        st.result = st.best;
    }
    return h;
}

// ‖R·d‖² for the upper triangle R of the normal matrix's factor (N = RᵀR): dᵀNd without the
// cancellation of the quadratic form, never negative.
inline double NormalGain(const TMatrix& R, const std::vector<double>& d, int np) {
    double q = 0;
    for (int u = 0; u < np; ++u) {
        double t = 0;
        for (int v = u; v < np; ++v) t += R[u][v] * d[v];
        q += t * t;
    }
    return q;
}

// The change of the sum of squares that the linearised model predicts for the step d of the
// damped system at λ, whose damping rows add λ·N_vv to the diagonal of the normal equations:
// −dᵀNd − 2λ·Σ N_vv·d_v².
inline double PredictedChange(const TMatrix& R, const TMatrix& N, const std::vector<double>& d,
                              double lambda, int np) {
    double damp = 0;
    for (int v = 0; v < np; ++v) damp += N[v][v] * d[v] * d[v];
    return -NormalGain(R, d, np) - 2 * lambda * damp;
}

}  // namespace fit_detail

template <class R>
double RefinedDifference(double r0, double wy, double h0, double tol, R residualAt) {
    fit_detail::TDiffState st;
    const double scale = fit_detail::ResidualScale(wy, r0);
    double h = h0;
    double ra = residualAt(h);
    while (!st.done) {
        const double rb = residualAt(h / 10);
        h = fit_detail::StepDiff(st, r0, scale, h, ra, rb, tol);
        ra = rb;
    }
    return st.result;
}

}  // namespace curvalon
