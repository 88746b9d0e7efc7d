#pragma once
// Inline part of Fit.h: the refinement rule of one finite-difference derivative.
#include <cmath>

namespace curvalon {

namespace fit_detail {

// One refinement pair at increment h: ra = r(C + h), rb = r(C + h/10).
struct TDiffState {
    double bestDiff = INFINITY;
    double bestD2 = 0;
    int pair = 0;
    bool done = false;
    double result = 0;
};

// Decides after pair number st.pair. The pair agrees when |d1 − d2| < tol (its d2 is taken).
// From the second pair on, a perturbed residual equal to the unperturbed one means the
// increment has fallen below the resolution of the residual: refining further would only
// yield zeros, so the d2 of the closest pair so far is taken. The same holds when the increment
// falls below 1e-20 without agreement. Returns the next increment.
inline double StepDiff(TDiffState& st, double r0, double h, double ra, double rb, double tol) {
    const double d1 = (ra - r0) / h;
    const double d2 = (rb - r0) / (h / 10);
    if (st.pair > 0 && (ra == r0 || rb == r0)) {
        st.done = true;
        st.result = st.bestD2;
        return h;
    }
    const double diff = std::fabs(d1 - d2);
    if (diff < tol) {
        st.done = true;
        st.result = d2;
        return h;
    }
    if (diff < st.bestDiff) {
        st.bestDiff = diff;
        st.bestD2 = d2;
    }
    ++st.pair;
    h = h / 10;
    if (h < 1e-20) {
        st.done = true;
        st.result = st.bestD2;
    }
    return h;
}

}  // namespace fit_detail

template <class R>
double RefinedDifference(double r0, double h0, double tol, R residualAt) {
    fit_detail::TDiffState st;
    double h = h0;
    double ra = residualAt(h);
    while (!st.done) {
        const double rb = residualAt(h / 10);
        h = fit_detail::StepDiff(st, r0, h, ra, rb, tol);
        ra = rb;
    }
    return st.result;
}

}  // namespace curvalon
