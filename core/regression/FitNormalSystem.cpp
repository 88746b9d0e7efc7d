// The triangular factor of the Jacobian, block by block, and the normal matrix from it.
#include "regression/FitNormalSystem.h"

#include <cmath>

#include "regression/FitPasses.h"
#include "support/FpFault.h"
#include "support/Wide.h"

namespace curvalon::fit_detail {

namespace {

// Largest |a| over every fourth value from 0, 1, 2 and 3, the rest into the first.
CURVALON_INLINE void LaneMax(const double* a, std::size_t cn, double* lane) {
    double m0 = 0, m1 = 0, m2 = 0, m3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= cn; i += 4) {
        m0 = std::max(m0, std::fabs(a[i]));
        m1 = std::max(m1, std::fabs(a[i + 1]));
        m2 = std::max(m2, std::fabs(a[i + 2]));
        m3 = std::max(m3, std::fabs(a[i + 3]));
    }
    for (; i < cn; ++i) m0 = std::max(m0, std::fabs(a[i]));
    lane[0] = m0;
    lane[1] = m1;
    lane[2] = m2;
    lane[3] = m3;
}

// c -= d·a, with the lane maxima of the updated c.
CURVALON_INLINE void UpdateWithMax(double* __restrict c, const double* __restrict a, double d,
                                   std::size_t cn, double* lane) {
    double m0 = 0, m1 = 0, m2 = 0, m3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= cn; i += 4) {
        c[i] -= d * a[i];
        c[i + 1] -= d * a[i + 1];
        c[i + 2] -= d * a[i + 2];
        c[i + 3] -= d * a[i + 3];
        m0 = std::max(m0, std::fabs(c[i]));
        m1 = std::max(m1, std::fabs(c[i + 1]));
        m2 = std::max(m2, std::fabs(c[i + 2]));
        m3 = std::max(m3, std::fabs(c[i + 3]));
    }
    for (; i < cn; ++i) {
        c[i] -= d * a[i];
        m0 = std::max(m0, std::fabs(c[i]));
    }
    lane[0] = m0;
    lane[1] = m1;
    lane[2] = m2;
    lane[3] = m3;
}

// out[q] = Dot(a, c[q], cn) for K columns in one pass, with Dot's order of additions.
template <int K>
CURVALON_INLINE void Dots(const double* a, double* const* c, std::size_t cn, double* out) {
    double s[K][4] = {};
    std::size_t i = 0;
    for (; i + 4 <= cn; i += 4)
        for (int q = 0; q < K; ++q) {
            s[q][0] += a[i] * c[q][i];
            s[q][1] += a[i + 1] * c[q][i + 1];
            s[q][2] += a[i + 2] * c[q][i + 2];
            s[q][3] += a[i + 3] * c[q][i + 3];
        }
    for (; i < cn; ++i)
        for (int q = 0; q < K; ++q) s[q][0] += a[i] * c[q][i];
    for (int q = 0; q < K; ++q) out[q] = (s[q][0] + s[q][1]) + (s[q][2] + s[q][3]);
}

}  // namespace

// J: NP columns of cn rows at stride kChunk (destroyed); b: cn right-hand sides (destroyed).
// The products of a reflection's vector with every column it applies to are taken in one
// pass, and the largest magnitude of the next column, which scales its norm, in the pass
// that updates it: the same operations as one column at a time, in the same order.
CURVALON_WIDE void TNormalSystem::AddBlock(double* J, std::size_t cn, double* b) {
    auto col = [&](int c) { return J + static_cast<std::size_t>(c) * kChunk; };
    double lane[4] = {0, 0, 0, 0};
    bool haveLanes = false;
    for (int j = 0; j < NP_; ++j) {
        const double* a = col(j);
        const double x0 = R[j][j];
        if (!haveLanes) LaneMax(a, cn, lane);
        haveLanes = false;
        const double scale = std::max(std::max(std::max(std::fabs(x0), lane[0]), lane[1]),
                                      std::max(lane[2], lane[3]));
        if (scale == 0) continue;
        const double inv = 1 / scale;
        const double nrm =
            scale * std::sqrt((x0 * inv) * (x0 * inv) + Sum4(cn, [&](std::size_t k) {
                                  const double t = a[k] * inv;
                                  return t * t;
                              }));
        const double alpha = x0 > 0 ? -nrm : nrm;
        const double v0 = x0 - alpha;
        const double beta = 1.0 / (alpha * (alpha - x0));
        int m = 0;
        for (int c = j + 1; c < NP_; ++c, ++m) {
            cols_[m] = col(c);
            tops_[m] = &R[j][c];
        }
        cols_[m] = b;
        tops_[m] = &z[static_cast<std::size_t>(j)];
        ++m;
        for (int g = 0; g < m; g += 4) {
            double* const* cg = cols_.data() + g;
            double* out = dots_.data() + g;
            switch (std::min(4, m - g)) {
            case 4: Dots<4>(a, cg, cn, out); break;
            case 3: Dots<3>(a, cg, cn, out); break;
            case 2: Dots<2>(a, cg, cn, out); break;
            default: Dots<1>(a, cg, cn, out); break;
            }
        }
        for (int q = 0; q < m; ++q) {
            const double d = (v0 * *tops_[q] + dots_[q]) * beta;
            *tops_[q] -= d * v0;
            double* c = cols_[q];
            if (q == 0 && j + 1 < NP_) {
                UpdateWithMax(c, a, d, cn, lane);
                haveLanes = true;
            } else {
                for (std::size_t k = 0; k < cn; ++k) c[k] -= d * a[k];
            }
        }
        R[j][j] = alpha;
    }
}

void TNormalSystem::Finish() {
    for (int u = 0; u < NP_; ++u)
        for (int v = 0; v <= u; ++v) {
            double d = 0;
            for (int r = 0; r <= v; ++r) d += R[r][u] * R[r][v];
            N[u][v] = N[v][u] = d;
        }
}

bool InvertTriangular(const TMatrix& R, TMatrix& Rinv, int n) {
    FpGuard guard;
    for (int j = 0; j < n; ++j)
        if (R[j][j] == 0) return false;
    for (int c = n - 1; c >= 0; --c) {
        for (int r = n - 1; r >= 0; --r) Rinv[r][c] = 0;
        Rinv[c][c] = 1 / R[c][c];
        for (int r = c - 1; r >= 0; --r) {
            double a = 0;
            for (int k = r + 1; k <= c; ++k) a += R[r][k] * Rinv[k][c];
            Rinv[r][c] = -a / R[r][r];
        }
    }
    return guard.test() == FpKind::None;
}

}  // namespace curvalon::fit_detail
