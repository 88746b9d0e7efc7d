#include "regression/LSSolution.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "regression/RegressionText.h"
#include "support/FpFault.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

// Below this squared norm every column counts as zero.
constexpr double kZeroNormSq = 1e-50;
// Relative tolerance of the rank test; a column is dependent when the squared fraction of its
// initial length left after removing the previous pivot directions is below kTol².
constexpr double kTol = 1e-14;
constexpr double kTolSq = kTol * kTol;

// Column-major copy of the used part of A: the orthogonalisation walks columns, and rows of
// a TMatrix are separate allocations.
class Columns {
public:
    Columns(const TMatrix& A, int n, int p) : n_(n), data_(static_cast<std::size_t>(n) * p) {
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < p; ++c) at(c)[k] = A[k][c];
    }
    double* at(int c) { return data_.data() + static_cast<std::size_t>(c) * n_; }
    void writeBack(TMatrix& A, int p) {
        for (int k = 0; k < n_; ++k)
            for (int c = 0; c < p; ++c) A[k][c] = at(c)[k];
    }
private:
    int n_;
    std::vector<double> data_;
};

double dot(const double* a, const double* b, int n) {
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += a[k] * b[k];
    return s;
}

}  // namespace

bool SolveLeastSquares(int n, int p, TMatrix& A, std::span<double> x, std::span<double> y,
                       std::span<double> work, LSDiagnostics* diag) {
    if (n < 0) n = 0;
    if (p < 0) p = 0;
    FpGuard guard;
    Columns a(A, n, p);
    TIntVector perm(static_cast<std::size_t>(p));
    TMatrix R = NewMatrix(p, p);
    for (int j = 0; j < p; ++j) perm[j] = j;

    int rank = p;
    for (int i = 0; i < p; ++i) {
        int h = i;
        double best = 0.0;  // largest squared norm (step 0) or ratio (later steps)
        double g = 0.0;     // current squared norm of the pivot column
        for (int j = i; j < p; ++j) {
            const double* col = a.at(perm[j]);
            double s = dot(col, col, n);
            double key;
            if (i == 0) {
                work[j] = s;
                key = s;
            } else {
                key = work[j] == 0.0 ? 0.0 : s / work[j];
            }
            // Ties keep the earliest position.
            if (j == i || key > best) {
                best = key;
                h = j;
                g = s;
            }
        }
        // work keeps following its column; position i keeps the pivot's key.
        work[h] = work[i];
        work[i] = best;
        std::swap(perm[i], perm[h]);
        if (h != i)
            for (int r = 0; r < i; ++r) std::swap(R[r][i], R[r][h]);

        if (i == 0 ? g < kZeroNormSq : best < kTolSq) {
            rank = i;
            break;
        }

        double rii = std::sqrt(g);
        R[i][i] = rii;
        double* q = a.at(perm[i]);
        for (int k = 0; k < n; ++k) q[k] /= rii;
        for (int m = i + 1; m < p; ++m) {
            double* col = a.at(perm[m]);
            double r = dot(q, col, n);
            R[i][m] = r;
            for (int k = 0; k < n; ++k) col[k] -= r * q[k];
        }
    }
    if (diag) {
        diag->rank = rank;
        diag->perm = perm;
    }
    // A fault during the factorisation ends the call before anything is shown.
    if (guard.test() != FpKind::None) {
        a.writeBack(A, p);
        return false;
    }

    if (rank == 0) {
        prompter().message(MsgKind::Error, regression_text::kJacobianNearZero);
        return true;
    }

    for (int i = 0; i < rank; ++i) {
        int c = perm[i];
        const double* q = a.at(c);
        double xc = 0.0;
        for (int k = 0; k < n; ++k) xc += q[k] * y[k];
        x[c] = xc;
        for (int k = 0; k < n; ++k) y[k] -= xc * q[k];
    }
    for (int i = rank - 1; i >= 0; --i) {
        double s = x[perm[i]];
        for (int l = i + 1; l < rank; ++l) s -= R[i][l] * x[perm[l]];
        x[perm[i]] = s / R[i][i];
    }
    for (int j = rank; j < p; ++j) x[perm[j]] = 0.0;

    a.writeBack(A, p);
    return guard.test() == FpKind::None;
}

bool HouseholderR(int n, int p, TMatrix& A, TMatrix& R) {
    if (n < 0) n = 0;
    if (p < 0) p = 0;
    FpGuard guard;
    Columns a(A, n, p);
    R = NewMatrix(p, p);
    const int steps = std::min(n, p);
    for (int j = 0; j < steps; ++j) {
        double* v = a.at(j) + j;
        const int len = n - j;
        const double sigma = std::sqrt(dot(v, v, len));
        if (sigma == 0.0) {  // nothing left of this column: no reflection, R[j][j] = 0
            for (int c = j + 1; c < p; ++c) R[j][c] = a.at(c)[j];
            continue;
        }
        // The reflection maps v to (alpha, 0, …); alpha takes the sign opposite to v[0] so
        // that v[0] - alpha adds magnitudes. vᵀv of the reflector is 2·sigma·(sigma + |v[0]|).
        const double alpha = v[0] >= 0 ? -sigma : sigma;
        const double beta = 1.0 / (sigma * (sigma + std::fabs(v[0])));
        v[0] -= alpha;
        R[j][j] = alpha;
        for (int c = j + 1; c < p; ++c) {
            double* col = a.at(c) + j;
            const double f = beta * dot(v, col, len);
            for (int k = 0; k < len; ++k) col[k] -= f * v[k];
            R[j][c] = col[0];
        }
    }
    a.writeBack(A, p);
    return guard.test() == FpKind::None;
}

void InvertMatrix(TMatrix& M, int n) {
    FpGuard guard;
    const int w = 2 * n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) M[i][n + j] = i == j ? 1.0 : 0.0;
    if (n == 1) {
        M[0][1] = 1.0 / M[0][0];
        guard.check();
        return;
    }
    if (n < 1) return;

    constexpr double kSmallPivot = 1e-15;
    for (int l = 0; l < n - 1; ++l) {
        std::vector<double>& rl = M[l];
        if (std::fabs(rl[l]) < kSmallPivot) {
            for (int m = l + 1; m < n; ++m) {
                if (std::fabs(M[m][l]) > kSmallPivot) {
                    for (int k = l; k < w; ++k) rl[k] += M[m][k];
                    break;
                }
            }
        }
        const double piv = rl[l];
        for (int k = 0; k < w; ++k) rl[k] /= piv;
        guard.check();
        for (int m = l + 1; m < n; ++m) {
            std::vector<double>& rm = M[m];
            const double f = rm[l];
            for (int k = 0; k < w; ++k) rm[k] -= f * rl[k];
        }
        guard.check();
    }
    {
        std::vector<double>& rl = M[n - 1];
        const double piv = rl[n - 1];
        for (int k = n - 1; k < w; ++k) rl[k] /= piv;
        guard.check();
    }
    for (int m = 1; m < n; ++m) {
        const std::vector<double>& rm = M[m];
        for (int o = 0; o < m; ++o) {
            std::vector<double>& ro = M[o];
            const double f = ro[m];
            for (int k = m; k < w; ++k) ro[k] -= f * rm[k];
        }
    }
    guard.check();
}

}  // namespace curvalon
