/*
 * Solves and measures symmetric matrices with at most two sub-diagonals, stored as their lower
 * band, where at(i, k) holds the entry k places left of the diagonal in row i. SolveBandQuiet
 * factors the matrix as L·D·Lᵀ and overwrites the right-hand side with the solution, reporting a
 * small pivot as a status. SolveBand adds an error message through the prompter for that status.
 * LogDetBand sums the logarithms of the elimination pivots.
 */
#include "spline/BandSolver.h"

#include <cmath>
#include <cstdlib>

#include "spline/SplineTexts.h"
#include "support/Prompter.h"

namespace curvalon {

// By symmetry either order of indices maps to the stored lower band; entries more than two places
// off the diagonal, or outside the matrix, read as zero.
double TBandMatrix::full(int i, int j) const {
    if (i < j) std::swap(i, j);
    const int k = i - j;
    if (k > 2 || j < 0 || i >= size()) return 0.0;
    return at(i, k);
}

TBandStatus SolveBandQuiet(const TBandMatrix& A, std::span<double> rhs, double tolerance) {
    // A negative tolerance selects the default.
    const double eps = tolerance < 0 ? kBandDefaultTolerance : tolerance;
    const int n = A.size();
    if (n == 0) return TBandStatus::bsOk;
    // L is unit lower triangular with two sub-diagonals: l1[i] = L(i, i-1), l2[i] = L(i, i-2).
    std::vector<double> dg(static_cast<std::size_t>(n)), l1(dg.size(), 0.0), l2(dg.size(), 0.0);
    // Row i of L and its pivot depend only on the two rows before it: for [[4,2],[2,5]], l1[1] =
    // 2/4 = 0.5 and the second pivot is 5 − 0.25·4 = 4.
    for (int i = 0; i < n; ++i) {
        double a2 = i >= 2 ? A.at(i, 2) : 0.0;
        double a1 = i >= 1 ? A.at(i, 1) : 0.0;
        double li2 = 0.0, li1 = 0.0;
        if (i >= 2) li2 = a2 / dg[i - 2];
        if (i >= 1) {
            double t = a1;
            if (i >= 2) t -= li2 * dg[i - 2] * l1[i - 1];
            li1 = t / dg[i - 1];
        }
        double d = A.at(i, 0);
        if (i >= 1) d -= li1 * li1 * dg[i - 1];
        if (i >= 2) d -= li2 * li2 * dg[i - 2];
        // The whole factorisation ends before rhs is written, so a failed pivot leaves rhs as it
        // was; only the first pivot also fails when it equals the tolerance.
        if (i == 0 && std::fabs(d) <= eps) return TBandStatus::bsFirstPivotSmall;
        if (i > 0 && std::fabs(d) < eps) return TBandStatus::bsPivotSmall;
        dg[i] = d;
        l1[i] = li1;
        l2[i] = li2;
    }
    // Solves L·z = rhs, then divides by D, then solves with Lᵀ, each step in place.
    for (int i = 1; i < n; ++i) {
        rhs[i] -= l1[i] * rhs[i - 1];
        if (i >= 2) rhs[i] -= l2[i] * rhs[i - 2];
    }
    for (int i = 0; i < n; ++i) rhs[i] /= dg[i];
    for (int i = n - 2; i >= 0; --i) {
        rhs[i] -= l1[i + 1] * rhs[i + 1];
        if (i + 2 < n) rhs[i] -= l2[i + 2] * rhs[i + 2];
    }
    return TBandStatus::bsOk;
}

const char* BandStatusText(TBandStatus status) {
    switch (status) {
        case TBandStatus::bsFirstPivotSmall: return spline_text::kFirstPivotTooSmall;
        case TBandStatus::bsPivotSmall: return spline_text::kCalculationError;
        case TBandStatus::bsOk: break;
    }
    // bsOk has no text.
    return "";
}

bool SolveBand(const TBandMatrix& A, std::span<double> rhs, double tolerance) {
    const TBandStatus st = SolveBandQuiet(A, rhs, tolerance);
    if (st == TBandStatus::bsOk) return true;
    prompter().message(MsgKind::Error, BandStatusText(st));
    return false;
}

double LogDetBand(const TBandMatrix& A) {
    // Elimination of column k changes only rows k+1 and k+2 within the band; the trailing block
    // stays symmetric, so the lower diagonals carry everything.
    TBandMatrix W = A;
    const int n = W.size();
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        // The determinant is the product of these pivots, so their logarithms add to its
        // logarithm; a zero pivot gives −∞ and a negative one NaN.
        const double p = W.at(k, 0);
        sum += std::log(p);
        const double a1 = k + 1 < n ? W.at(k + 1, 1) : 0.0;  // A(k+1, k)
        const double a2 = k + 2 < n ? W.at(k + 2, 2) : 0.0;  // A(k+2, k)
        if (k + 1 < n) W.at(k + 1, 0) -= a1 * a1 / p;
        if (k + 2 < n) {
            W.at(k + 2, 1) -= a2 * a1 / p;  // A(k+2, k+1)
            W.at(k + 2, 0) -= a2 * a2 / p;
        }
    }
    return sum;
}

}  // namespace curvalon
