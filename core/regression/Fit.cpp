#include "regression/Fit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <exception>
#include <limits>

#include "formula/FormulaEngine.h"
#include "regression/FitTexts.h"
#include "regression/LSSolution.h"
#include "regression/Model.h"
#include "regression/RankCheck.h"
#include "regression/Statistics.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Progress.h"
#include "support/Sums.h"
#include "support/Wide.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

// Observations per evaluation call and per block of the Jacobian: large enough to amortise
// the call, small enough that a block of the Jacobian and the finite-difference scratch stay
// in cache.
constexpr std::size_t kChunk = 1024;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

template <class V>
double sumSquares(const V& r) {
    return SumOfSquares(r.data(), r.size());
}

void residualsAll(TModelEvaluator& ev, const double* C, std::size_t n, double* out) {
    for (std::size_t i0 = 0; i0 < n; i0 += kChunk)
        ev.Residuals(C, i0, std::min(kChunk, n - i0), out + i0);
}

// Σ r² of a block.
CURVALON_WIDE double blockSumOfSquares(const double* r, std::size_t n) {
    return SumOfSquares(r, n);
}

// The square roots of the normalised weights as the passes over the observations read them:
// one number when all are equal (every unweighted fit), which spares reading the array.
struct TRowWeights {
    const double* w = nullptr;
    bool equal = false;
    double common = 0;

    explicit TRowWeights(const TFitState& s) : w(s.Wt2.data()) {
        const std::size_t n = s.Wt2.size();
        common = n ? w[0] : 0.0;
        equal = true;
        for (std::size_t i = 0; i < n && equal; ++i) equal = w[i] == common;
    }
    // r[j] = w·(y − f) of observations i0 .. i0+n-1.
    CURVALON_WIDE void Residuals(const double* y, const double* f, std::size_t i0, std::size_t n,
                                 double* r) const {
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
    CURVALON_WIDE void Negate(std::size_t i0, std::size_t n, double* col) const {
        if (equal) {
            const double c = common;
            for (std::size_t j = 0; j < n; ++j) col[j] = -c * col[j];
        } else {
            const double* wi = w + i0;
            for (std::size_t j = 0; j < n; ++j) col[j] = -wi[j] * col[j];
        }
    }
    CURVALON_WIDE double RoundingSum(const double* r, const double* y, std::size_t i0,
                                     std::size_t n, double* negR) const {
        if (equal) return fit_detail::RoundingSum(r, common, y + i0, n, negR);
        return fit_detail::RoundingSum(r, w + i0, y + i0, n, negR);
    }
};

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

// The point the goodness-of-fit table is still to be filled for, when the fit has no
// listener to show each accepted point to: the sums over the model values are then formed once,
// at the point the fit ends with, instead of in every pass.
struct TShownPoint {
    bool pending = false;
    // The residuals of the point the fit ends at are still to be formed (see
    // residualsWithJacobian).
    bool residualsStale = false;
    std::vector<double> C;
    double SSQ = 0;
    // Why the standard errors shown cannot be formed: the Jacobian they come from has
    // coefficients it cannot tell apart (empty when it has none).
    std::string rankText;
};

void fillShownGoodness(TFitState& s, const TShownPoint& shown) {
    TModelEvaluator ev(s);
    const std::size_t n = static_cast<std::size_t>(s.NS);
    TFitSums sums;
    try {
        double f[kChunk];
        for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
            const std::size_t cn = std::min(kChunk, n - i0);
            ev.Values(shown.C.data(), i0, cn, f);
            AddFitSums(s, f, i0, cn, sums);
        }
    } catch (const std::exception&) {
        return;  // the point was evaluated before; nothing to show if it no longer can be
    }
    const double ssq = s.SSQ;
    s.SSQ = shown.SSQ;
    FillGoodnessOfFit(s, s.NS - s.NP, &sums);
    s.SSQ = ssq;
}

// One block of rows of the Jacobian of the weighted residuals, column-major:
// J[v*kChunk + j] = ∂r_(i0+j)/∂C_iv[v].
class TJacobian {
public:
    TJacobian(TFitState& s, TModelEvaluator& ev, bool kernels) : s_(s), ev_(ev), kernels_(kernels) {
        ks_.assign(s.iv.begin(), s.iv.end());
    }

    void Block(std::size_t i0, std::size_t cn, double* J) {
        // The closed form starts from the kernels of the block at C, which come with the values.
        if (kernels_) {
            double f[kChunk], K[kChunk];
            ev_.ValuesWithKernel(s_.C.data(), i0, cn, f, K);
            ev_.Derivs(s_.C.data(), ks_.data(), s_.NP, i0, cn, K, -1.0, J, kChunk);
            return;
        }
        // Derivative formulas all in one pass when they can be; one by one otherwise, which
        // also reports a fault as evaluating each alone does.
        if (!s_.isAutoDerivative &&
            ev_.DerivsTogether(ks_.data(), s_.NP, s_.C.data(), i0, cn, J, kChunk)) {
            for (int v = 0; v < s_.NP; ++v) {
                double* col = J + static_cast<std::size_t>(v) * kChunk;
                for (std::size_t j = 0; j < cn; ++j) col[j] = -s_.Wt2[i0 + j] * col[j];
            }
            return;
        }
        for (int v = 0; v < s_.NP; ++v) {
            double* col = J + static_cast<std::size_t>(v) * kChunk;
            if (s_.isAutoDerivative) differences(s_.iv[v], i0, cn, col);
            else formulas(s_.iv[v], i0, cn, col);
        }
    }

private:
    void formulas(int k, std::size_t i0, std::size_t cn, double* col) {
        ev_.Deriv(k, s_.C.data(), i0, cn, col);
        for (std::size_t j = 0; j < cn; ++j) col[j] = -s_.Wt2[i0 + j] * col[j];
    }

    // Every observation starts from dC[k] and divides its increment by ten in step with the
    // others, so one perturbed coefficient vector serves all observations still refining, and
    // the residual at C + h/10 of one pair is the residual at C + h of the next.
    void differences(int k, std::size_t i0, std::size_t cn, double* col) {
        state_.assign(cn, fit_detail::TDiffState{});
        idx_.resize(cn);
        slot_.resize(cn);
        ra_.resize(cn);
        rb_.resize(cn);
        for (std::size_t j = 0; j < cn; ++j) {
            idx_[j] = static_cast<int>(i0 + j);
            slot_[j] = static_cast<int>(j);
        }
        Cp_ = s_.C;
        double h = s_.dC[k];
        const double tol = s_.TolC[k];
        Cp_[k] = s_.C[k] + h;
        ev_.Residuals(Cp_.data(), i0, cn, ra_.data());
        std::size_t na = cn;
        while (na > 0) {
            Cp_[k] = s_.C[k] + h / 10;
            // While no observation has finished, the rows are still the contiguous block.
            if (na == cn) ev_.Residuals(Cp_.data(), i0, cn, rb_.data());
            else ev_.ResidualsAt(Cp_.data(), idx_.data(), na, rb_.data());
            std::size_t keep = 0;
            for (std::size_t j = 0; j < na; ++j) {
                auto& st = state_[slot_[j]];
                const int i = idx_[j];
                fit_detail::StepDiff(st, s_.Rsdl[i],
                                     fit_detail::ResidualScale(s_.Wt2[i] * s_.y[i], s_.Rsdl[i]), h,
                                     ra_[j], rb_[j], tol);
                if (st.done) {
                    col[slot_[j]] = st.result;
                } else {
                    idx_[keep] = idx_[j];
                    slot_[keep] = slot_[j];
                    ra_[keep] = rb_[j];
                    ++keep;
                }
            }
            na = keep;
            h = h / 10;
        }
    }

    TFitState& s_;
    TModelEvaluator& ev_;
    bool kernels_;
    std::vector<int> ks_;
    std::vector<fit_detail::TDiffState> state_;
    std::vector<int> idx_, slot_;
    std::vector<double> ra_, rb_, Cp_;
};

// A triangular factor of the Jacobian J and the normal matrix N = JᵀJ, gathered block by block
// so that the Jacobian is never held whole. R and z are the triangle and the rotated right-hand
// side of the Householder QR of [J | b]: the damped system [J; D] δ ≈ [b; 0] has the same
// least-squares solution as [R; D] δ ≈ [z; 0], which the solver then takes in 2·NP rows instead of
// NS + NP for every trial λ. Each block of rows is folded into (R, z) by reflections that touch
// only row j of R and the block (the rows of R below j are zero in column j).
class TNormalSystem {
public:
    explicit TNormalSystem(int NP)
        : NP_(NP),
          cols_(static_cast<std::size_t>(NP) + 1),
          tops_(static_cast<std::size_t>(NP) + 1),
          dots_(static_cast<std::size_t>(NP) + 1) {
        N = NewMatrix(NP, NP);
        R = NewMatrix(NP, NP);
        z.assign(static_cast<std::size_t>(NP), 0.0);
    }

    void Clear() {
        for (int u = 0; u < NP_; ++u)
            for (int v = 0; v < NP_; ++v) N[u][v] = R[u][v] = 0;
        std::fill(z.begin(), z.end(), 0.0);
    }

    // J: NP columns of cn rows at stride kChunk (destroyed); b: cn right-hand sides (destroyed).
    // The products of a reflection's vector with every column it applies to are taken in one
    // pass, and the largest magnitude of the next column, which scales its norm, in the pass
    // that updates it: the same operations as one column at a time, in the same order.
    CURVALON_WIDE void AddBlock(double* J, std::size_t cn, double* b) {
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

    // Largest |a| over every fourth value from 0, 1, 2 and 3, the rest into the first.
    CURVALON_INLINE static void LaneMax(const double* a, std::size_t cn, double* lane) {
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
    CURVALON_INLINE static void UpdateWithMax(double* __restrict c, const double* __restrict a,
                                              double d, std::size_t cn, double* lane) {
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
    CURVALON_INLINE static void Dots(const double* a, double* const* c, std::size_t cn,
                                     double* out) {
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

    // After the last block: N = JᵀJ = RᵀR.
    void Finish() {
        for (int u = 0; u < NP_; ++u)
            for (int v = 0; v <= u; ++v) {
                double d = 0;
                for (int r = 0; r <= v; ++r) d += R[r][u] * R[r][v];
                N[u][v] = N[v][u] = d;
            }
    }

    TMatrix N, R;
    std::vector<double> z;

private:
    int NP_;
    // The columns a reflection applies to, their top elements and products: NP + 1 at most.
    std::vector<double*> cols_, tops_;
    std::vector<double> dots_;
};
// Inverse of the upper triangle of R (n × n) into Rinv by back substitution; false when a
// diagonal element is zero or the inverse is not finite.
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

}  // namespace

void SetObservations(TFitState& s, std::vector<double> y, std::vector<double> x, int m,
                     const std::vector<double>& weights) {
    s.NS = static_cast<int>(y.size());
    s.ni = static_cast<std::int16_t>(m);
    s.y = std::move(y);
    s.x = std::move(x);
    s.Xi.assign(static_cast<std::size_t>(m) + 1, 0.0);
    s.Wt.assign(weights.begin(), weights.end());
    s.Wt.resize(s.y.size(), 1.0);
    s.Wt2.resize(s.y.size());
    {
        FpGuard guard;
        s.Wsum = 0;
        for (double w : s.Wt) s.Wsum += w;
        s.WWsum = s.YYsum = s.Ymean = 0;
        // Equal weights (every unweighted fit) give one normalised weight and one root: formed
        // once instead of for each observation, the sums as ever.
        bool equal = true;
        for (int i = 1; i < s.NS; ++i)
            equal &= std::bit_cast<std::uint64_t>(s.Wt[i]) == std::bit_cast<std::uint64_t>(s.Wt[0]);
        const double wEqual = s.NS > 0 ? s.Wt[0] / s.Wsum : 0.0;
        const double rootEqual = std::sqrt(wEqual);
        for (int i = 0; i < s.NS; ++i) {
            if (equal) {
                s.Wt[i] = wEqual;
                s.Wt2[i] = rootEqual;
            } else {
                s.Wt[i] /= s.Wsum;
                s.Wt2[i] = std::sqrt(s.Wt[i]);
            }
            s.WWsum += s.Wt[i] * s.Wt[i];
            s.YYsum += s.Wt[i] * s.y[i] * s.y[i];
            s.Ymean += s.Wt[i] * s.y[i];
        }
        s.YYsum -= s.Ymean * s.Ymean;
        s.VT = s.YYsum / ((1 - s.WWsum) * s.NS);
    }
    ComputeBasicStatistics(s);
    WriteTotalRow(s);
    s.isRegressOK = false;
}

TFitOutcome LinearFit(TFitState& s, Progress& progress) {
    TFitOutcome out;
    s.isRegressOK = false;
    const int n = s.NS, nc = s.NC;
    TMatrix A = NewMatrix(n, nc);
    std::vector<double> b(static_cast<std::size_t>(n)), sol(static_cast<std::size_t>(nc), 0.0),
        work(static_cast<std::size_t>(nc));
    auto element = [&](int i, int j) {
        if (j == 0) return s.Wt2[i];
        if (s.idEq == 0) return s.Wt2[i] * s.X(i, j);
        return s.Wt2[i] * LangPower(s.X(i, 1), j);
    };
    {
        FpGuard guard;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < nc; ++j) {
                if (progress.isCancel()) {
                    out.status = TFitStatus::fsCancelled;
                    out.reason = "cancelled";
                    return out;
                }
                A[i][j] = element(i, j);
            }
            if (progress.isCancel()) {
                out.status = TFitStatus::fsCancelled;
                out.reason = "cancelled";
                return out;
            }
            b[i] = s.Wt2[i] * s.y[i];
        }
        guard.check();
    }
    LSDiagnostics diag;
    if (!SolveLeastSquares(n, nc, A, sol, b, work, &diag)) {
        out.reason = "arithmetic fault in the least-squares solve";
        return out;
    }
    // Columns the solver left out have no estimate; the degrees of freedom, F and standard
    // errors of the tables would all belong to coefficients that do not exist.
    if (diag.rank < nc) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < nc; ++j) A[i][j] = element(i, j);
        out.reason =
            LinearRankText(A, n, nc, nc - diag.rank,
                           s.idEq == 0 ? TRankSource::rsMultipleLinear : TRankSource::rsPolynomial);
        prompter().message(MsgKind::Error, out.reason);
        return out;
    }
    s.C.assign(sol.begin(), sol.end());
    {
        TModelEvaluator ev(s);
        std::vector<double> r(static_cast<std::size_t>(n));
        residualsAll(ev, s.C.data(), static_cast<std::size_t>(n), r.data());
        s.SSQ = sumSquares(r);
    }
    FillGoodnessOfFit(s, (1 - s.WWsum) * n - nc + 1);
    if (static_cast<int>(s.tables.Coefficients.size()) < nc + 1)
        SetCoefficientRowCount(s.tables, nc);
    for (int k = 0; k < nc; ++k) s.tables.Coefficients[k + 1][1] = CellGeneral(s.C[k]);
    s.isRegressOK = true;
    out.status = TFitStatus::fsConverged;
    return out;
}

std::vector<std::string> LogLinearStart(TFitState& s, Progress& progress) {
    auto x = s.x, y = s.y, Wt = s.Wt, Wt2 = s.Wt2;
    const int NS = s.NS, idEq = s.idEq, m = s.ni;
    std::vector<double> nx, ny, nw, nw2;
    {
        FpGuard guard;
        for (int i = 0; i < NS; ++i) {
            const double xi = x[static_cast<std::size_t>(i) * m];
            if (xi > 0 && y[i] > 0) {
                nx.push_back(std::log(xi));
                ny.push_back(std::log(y[i]));
                nw.push_back(Wt[i]);
                nw2.push_back(Wt2[i]);
            }
        }
    }
    s.x = std::move(nx);
    s.y = std::move(ny);
    s.Wt = std::move(nw);
    s.Wt2 = std::move(nw2);
    s.NS = static_cast<int>(s.y.size());
    s.ni = 1;
    s.idEq = 0;
    std::vector<std::string> texts;
    auto restore = [&] {
        s.x = std::move(x);
        s.y = std::move(y);
        s.Wt = std::move(Wt);
        s.Wt2 = std::move(Wt2);
        s.NS = NS;
        s.idEq = idEq;
        s.ni = static_cast<std::int16_t>(m);
    };
    try {
        const TFitOutcome o = LinearFit(s, progress);
        if (o.status == TFitStatus::fsConverged) {
            FpGuard guard;
            s.C[0] = std::exp(s.C[0]);
            guard.check();
            texts = {FormatGeneral(s.C[0], 7), FormatGeneral(s.C[1], 7)};
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return texts;
}

std::vector<double> FitJacobian(TFitState& s) {
    const std::size_t n = static_cast<std::size_t>(s.NS);
    TModelEvaluator ev(s);
    const bool kernels = !s.isAutoDerivative && ev.ClosedFormDerivs();
    std::vector<double> J(n * static_cast<std::size_t>(s.NP)),
        block(static_cast<std::size_t>(s.NP) * kChunk);
    TJacobian jac(s, ev, kernels);
    FpGuard guard;
    for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
        const std::size_t cn = std::min(kChunk, n - i0);
        jac.Block(i0, cn, block.data());
        for (int v = 0; v < s.NP; ++v)
            std::copy_n(block.data() + static_cast<std::size_t>(v) * kChunk, cn,
                        J.data() + static_cast<std::size_t>(v) * n + i0);
    }
    guard.check();
    return J;
}

namespace {

TFitOutcome marquardt(TFitState& s, TFitListener* listener, TShownPoint& shown) {
    TFitOutcome out;
    s.isRegressOK = false;
    const int NS = s.NS, NP = s.NP, NC = s.NC;
    const std::size_t n = static_cast<std::size_t>(NS);
    TModelEvaluator ev(s);
    s.Rsdl.resize(n);
    s.NScal = NS;
    TFitSums sumsCur, sumsTrial;
    // Whether those sums have been formed (always when each step is shown; otherwise for a
    // trial that ends the fit when accepted, whose pass forms them anyway).
    bool sumsCurFormed = false, sumsTrialFormed = false;
    const bool kernels = !s.isAutoDerivative && ev.ClosedFormDerivs();
    const bool sumsEachStep = listener != nullptr;
    const TRowWeights W(s);
    // The derivative formulas of the user's equation share their subexpressions with it, and
    // the closed-form derivatives of a catalogue model start from the kernels its values are
    // formed with: the Jacobian at a point is then formed in the pass that evaluates its
    // residuals, while the block is in cache, and folded into a triangular factor of its own,
    // which an accepted trial hands on to the next iteration (the same numbers as forming it
    // there; a rejected trial wastes it, a trial that ends the fit when accepted does without).
    // Where the one pass cannot be taken, or a derivative faults, the next iteration forms its
    // Jacobian as ever and reports what it finds.
    const bool speculate = !s.isAutoDerivative && (kernels || s.idEq >= kUserEquationIdForFit);
    auto badStart = [&] {
        prompter().message(MsgKind::Information, fit_text::kBadStart);
        out.reason = fit_text::kBadStart;
        return out;
    };
    double ssqStart = 0;
    if (!speculate) {
        try {
            ssqStart = residualsAndSums(s, W, ev, s.C.data(), s.Rsdl.data(),
                                        sumsEachStep ? &sumsCur : nullptr);
            sumsCurFormed = sumsEachStep;
        } catch (const std::exception&) {
            return badStart();
        }
    }
    std::vector<double> Cp = s.C;
    for (int k = 0; k < NC; ++k)
        if (k < static_cast<int>(s.ConstChecked.size()) && s.ConstChecked[k]) {
            Cp[k] = s.C[k];
            WriteConstantRow(s, k);
        }

    s.rTrial.resize(n);
    TBigVector& rTrial = s.rTrial;
    std::vector<double> delta(static_cast<std::size_t>(NP), 0.0),
        work(static_cast<std::size_t>(NP)), b2(2 * static_cast<std::size_t>(NP)),
        Jb(static_cast<std::size_t>(NP) * kChunk), rb(kChunk);
    TMatrix M, Ninv = NewMatrix(NP, NP), Rinv = NewMatrix(NP, NP);
    TNormalSystem sys(NP);
    const TMatrix& N = sys.N;
    const TMatrix& R = sys.R;
    const std::vector<double>& rhs = sys.z;
    TJacobian jac(s, ev, kernels);
    double lambda = 0, lambdaC = 0;
    std::string ninvRank;  // JacobianRankText of the Jacobian Ninv comes from
    int it = 0;
    auto withinTolerance = [&](const std::vector<double>& d) {
        for (int v = 0; v < NP; ++v)
            if (!(std::fabs(d[v]) <= s.TolC[s.iv[v]])) return false;
        return true;
    };
    // The step of the damped system at damping l from the current triangular factor, and the
    // rank the solver found (zero: it has said so).
    auto solveStep = [&](double l, std::vector<double>& d) {
        TMatrix A = NewMatrix(2 * NP, NP);
        for (int u = 0; u < NP; ++u) {
            for (int v = u; v < NP; ++v) A[u][v] = R[u][v];
            A[NP + u][u] = std::sqrt(N[u][u] * l);
            b2[u] = rhs[u];
            b2[NP + u] = 0;
        }
        LSDiagnostics diag;
        if (!SolveLeastSquares(2 * NP, NP, A, d, b2, work, &diag)) throw FpError(FpKind::Invalid);
        return diag.rank;
    };
    // The tables of the point reached, as after an accepted step.
    auto showPoint = [&] {
        s.tables.Status2 = std::string(fit_text::kIterations) + FormatInt(it);
        if (sumsCurFormed) {
            shown.pending = false;
            FillGoodnessOfFit(s, NS - NP, &sumsCur);
        } else {
            shown.pending = true;
            shown.C = s.C;
            shown.SSQ = s.SSQ;
        }
        FillMarquardtCoefficients(s, Ninv);
        shown.rankText = ninvRank;
        s.isRegressOK = true;
        if (listener) listener->StepAccepted(s);
    };
    auto converge = [&] {
        s.tables.Status2 += fit_text::kConverged;
        if (listener) listener->StatusChanged(s.tables.Status2);
        out.status = TFitStatus::fsConverged;
        out.iterations = it;
        out.lambda = lambda;
    };
    // A small step taken with damping only says that the damping held it small. Such a fit
    // has converged when the undamped (Gauss–Newton) step at the point reached is within the
    // tolerances too; that step is solved from the next Jacobian, which the iteration needs
    // anyway when it is not.
    // A point is also the minimum when the undamped step from it promises no more decrease of
    // SSQ than rounding can hide: no step can then be told better than none, and the
    // tolerances asked for lie below what the arithmetic (or the accuracy of the
    // finite differences) resolves. That is looked at when a trial step fails.
    bool confirmPending = false;
    std::vector<double> gnStep(static_cast<std::size_t>(NP), 0.0);
    // Whether the current point is the minimum by the undamped step from it: within the
    // tolerances, or promising no more than rounding. Only a Jacobian of full rank says so (a
    // step without components along the directions it cannot see would pass for small), and
    // a step that cannot be formed says nothing.
    double ssqRounding = 0;
    auto atMinimum = [&](const std::vector<double>* undamped) {
        FpGuard local;
        try {
            if (undamped) gnStep = *undamped;
            else if (solveStep(0, gnStep) < NP) return false;
            if (withinTolerance(gnStep)) return true;
            const double gain = fit_detail::NormalGain(R, gnStep, NP);
            return local.test() == FpKind::None && gain <= ssqRounding;
        } catch (const std::exception&) {
            return false;
        }
    };
    double ssqTrial = 0;
    TNormalSystem sysTrial(speculate ? NP : 0);
    bool trialSystem = false, systemReady = false;
    double trialRoundSum = 0, readyRoundSum = 0;
    std::vector<int> ks(s.iv.begin(), s.iv.end());
    // With no listener to show each point, the one pass keeps the residuals of a block only
    // while it folds it: the Jacobian at the next point needs no more than that, and the
    // residuals of the point the fit ends at are formed once, at the end (the same numbers).
    // Where a Jacobian has to be formed on its own after all, they are formed first.
    bool trialResidualsKept = true;
    bool& residualsStale = shown.residualsStale;
    auto residualsWithJacobian = [&](const double* C) {
        double f[kChunk];
        sumsTrial = TFitSums{};
        sumsTrialFormed = sumsEachStep;
        sysTrial.Clear();
        bool formed = true;
        double roundSum = 0;
        ssqTrial = 0;
        trialResidualsKept = sumsEachStep;
        double rBlock[kChunk];
        for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
            const std::size_t cn = std::min(kChunk, n - i0);
            double* const r = trialResidualsKept ? rTrial.data() + i0 : rBlock;
            bool scaled = false;
            if (formed && kernels) {
                double K[kChunk];
                ev.ValuesWithKernel(C, i0, cn, f, K);
                try {
                    ev.Derivs(C, ks.data(), NP, i0, cn, K, -1.0, Jb.data(), kChunk,
                              W.equal ? &W.common : nullptr);
                    scaled = true;
                } catch (const FpError&) {
                    formed = false;
                }
            } else if (formed) {
                formed = ev.ValuesAndDerivsTogether(ks.data(), NP, C, i0, cn, f, Jb.data(), kChunk);
            }
            if (!formed) ev.Values(C, i0, cn, f);
            W.Residuals(s.y.data(), f, i0, cn, r);
            ssqTrial += blockSumOfSquares(r, cn);
            if (sumsEachStep) AddFitSums(s, f, i0, cn, sumsTrial);
            if (!formed) continue;
            // A fault while folding is the next iteration's to report, not the trial's.
            FpGuard foldGuard;
            for (int v = 0; v < NP && !scaled; ++v)
                W.Negate(i0, cn, Jb.data() + static_cast<std::size_t>(v) * kChunk);
            roundSum += W.RoundingSum(r, s.y.data(), i0, cn, rb.data());
            sysTrial.AddBlock(Jb.data(), cn, rb.data());
            if (foldGuard.test() != FpKind::None) formed = false;
        }
        trialRoundSum = roundSum;
        return formed;
    };
    // The trial coefficients C + step and their residuals; false when they cannot be evaluated
    // (an overflow far from the data, a division by zero). last: the fit ends at the trial when
    // it is accepted, and needs no Jacobian there.
    auto evaluateTrial = [&](const std::vector<double>& step, bool last) {
        for (int v = 0; v < NP; ++v) Cp[s.iv[v]] = s.C[s.iv[v]] + step[v];
        ++it;
        bool evaluated = true;
        trialSystem = false;
        FpGuard trialGuard;
        try {
            if (speculate && !last) {
                trialSystem = residualsWithJacobian(Cp.data());
            } else {
                ssqTrial = residualsAndSums(s, W, ev, Cp.data(), rTrial.data(),
                                            sumsEachStep || last ? &sumsTrial : nullptr);
                trialResidualsKept = true;
                sumsTrialFormed = sumsEachStep || last;
            }
        } catch (const std::exception&) {
            evaluated = false;
        }
        if (trialGuard.test() != FpKind::None || !std::isfinite(ssqTrial)) evaluated = false;
        return evaluated;
    };
    // Takes the trial as the new point; false when the stop command ends the fit there.
    auto acceptTrial = [&] {
        for (int v = 0; v < NP; ++v) s.C[s.iv[v]] = Cp[s.iv[v]];
        std::swap(s.Rsdl, rTrial);
        residualsStale = !trialResidualsKept;
        sumsCur = sumsTrial;
        sumsCurFormed = sumsTrialFormed;
        s.SSQ = ssqTrial;
        systemReady = trialSystem;
        if (systemReady) {
            std::swap(sys, sysTrial);
            readyRoundSum = trialRoundSum;
        }
        ++out.accepted;
        if (s.isCalStop) {
            out.status = TFitStatus::fsStopped;
            out.iterations = it;
            out.lambda = lambda;
            out.reason = "stopped";
            return false;
        }
        showPoint();
        return true;
    };
    // At the minimum. With derivative formulas the undamped step is still the best estimate
    // of the rest of the way, so it is taken as the last step when it leaves SSQ within its
    // rounding, as a converging fit takes its last small step; with finite differences it is
    // mostly their noise, and the point stays. Then the fit ends. tried: the undamped step has
    // just been evaluated as the trial.
    auto finish = [&](bool tried, bool evaluated) {
        const bool take = !s.isAutoDerivative;
        if (take && !tried) evaluated = evaluateTrial(gnStep, true);
        if (take && evaluated && ssqTrial <= s.SSQ + ssqRounding) {
            if (!acceptTrial()) return;
        } else if (!s.isRegressOK || out.accepted == 0) {
            showPoint();
        } else {
            s.tables.Status2 = std::string(fit_text::kIterations) + FormatInt(it);
        }
        converge();
    };
    if (speculate) {
        try {
            systemReady = residualsWithJacobian(s.C.data());
        } catch (const std::exception&) {
            return badStart();
        }
        std::swap(s.Rsdl, rTrial);
        residualsStale = !trialResidualsKept;
        sumsCur = sumsTrial;
        sumsCurFormed = sumsTrialFormed;
        ssqStart = ssqTrial;
        if (systemReady) {
            std::swap(sys, sysTrial);
            readyRoundSum = trialRoundSum;
        }
    }
    try {
        FpGuard guard;
        s.SSQ = ssqStart;
        if (!std::isfinite(s.SSQ)) throw FpError(FpKind::Overflow);
        for (;;) {
            double roundSum = readyRoundSum;
            if (!systemReady) {
                sys.Clear();
                roundSum = 0;
                if (residualsStale) {
                    residualsAndSums(s, W, ev, s.C.data(), s.Rsdl.data(), nullptr);
                    residualsStale = false;
                }
            }
            for (std::size_t i0 = 0; i0 < n && !systemReady; i0 += kChunk) {
                const std::size_t cn = std::min(kChunk, n - i0);
                jac.Block(i0, cn, Jb.data());
                roundSum += W.RoundingSum(s.Rsdl.data() + i0, s.y.data(), i0, cn, rb.data());
                sys.AddBlock(Jb.data(), cn, rb.data());
            }
            // What rounding can make of SSQ at this point: each residual is off by a few units
            // in the last place of its scale, and the sum by a few of its own.
            ssqRounding = 2 * fit_detail::kResidualRounding * roundSum + 8 * kEpsilon * s.SSQ;
            bool gnTried = false;
            sys.Finish();
            systemReady = false;
            // Coefficients the Jacobian cannot tell apart here have no standard errors. The
            // damped steps can still move on from such a point, but a fit that ends at one is
            // refused (MarquardtFit), and one that cannot invert its normal matrix here says why.
            const std::string rankNow = JacobianRankText(R, NP, s.iv);
            // N⁻¹ = R⁻¹R⁻ᵀ from the triangular factor, which does not square the condition of
            // the Jacobian as inverting N would; a factor with a zero on its diagonal is
            // singular, and the inversion of N says so as ever.
            if (!InvertTriangular(R, Rinv, NP)) {
                M = NewMatrix(NP, 2 * NP);
                for (int u = 0; u < NP; ++u)
                    for (int v = 0; v < NP; ++v) M[u][v] = N[u][v];
                try {
                    InvertMatrix(M, NP);
                } catch (const FpError&) {
                    if (rankNow.empty()) throw;
                    prompter().message(MsgKind::Error, rankNow);
                    ClearResultTables(s);
                    s.isRegressOK = false;
                    out.status = TFitStatus::fsFailed;
                    out.iterations = it;
                    out.lambda = lambda;
                    out.reason = rankNow;
                    return out;
                }
                for (int u = 0; u < NP; ++u)
                    for (int v = 0; v < NP; ++v) Ninv[u][v] = M[u][NP + v];
            } else {
                for (int u = 0; u < NP; ++u)
                    for (int v = u; v < NP; ++v) {
                        double a = 0;
                        for (int k = v; k < NP; ++k) a += Rinv[u][k] * Rinv[v][k];
                        Ninv[u][v] = Ninv[v][u] = a;
                    }
            }
            ninvRank = rankNow;
            // The cut-off λ in the units the damping rows use (λ·N_vv): one over the trace of
            // the inverse of the normal matrix scaled to a unit diagonal. It stays positive for
            // a Jacobian too close to singular for that trace to be formed, so that a rejected
            // step always raises λ.
            {
                FpGuard local;
                double trace = 0;
                for (int u = 0; u < NP; ++u) trace += Ninv[u][u] * N[u][u];
                lambdaC = 1 / trace;
                if (local.test() != FpKind::None || !(lambdaC >= kEpsilon)) lambdaC = kEpsilon;
            }
            guard.check();

            if (confirmPending) {
                confirmPending = false;
                if (atMinimum(nullptr)) {
                    finish(false, false);
                    guard.check();
                    return out;
                }
                if (it > s.itmax) {
                    out.status = TFitStatus::fsIterationLimit;
                    out.reason = "iteration limit";
                    return out;
                }
            }

            double ratio = 0, lambdaStep = 0;
            for (;;) {
                const int rankStep = solveStep(lambda, delta);
                if (rankStep == 0) {
                    // The solver has said so; a zero step would only fail further on.
                    out.status = TFitStatus::fsFailed;
                    out.iterations = it;
                    out.lambda = lambda;
                    out.reason = "rank-zero damped system";
                    return out;
                }
                lambdaStep = lambda;
                bool evaluated = evaluateTrial(delta, lambda == 0 && withinTolerance(delta));
                // Predicted change of the sum of squares for the linearised model: the
                // damping rows add λ·N_vv·δ_v² to the normal equations' diagonal. A step too
                // large for the prediction to be formed is a rejected one as well.
                {
                    FpGuard ratioGuard;
                    const double P = fit_detail::PredictedChange(R, N, delta, lambda, NP);
                    if (evaluated && std::isfinite(P)) {
                        const double change = ssqTrial - s.SSQ;
                        // No predicted and no actual change (a zero step) agree perfectly.
                        ratio = P == 0 ? (change == 0 ? 1.0 : (change < 0 ? INFINITY : -INFINITY))
                                       : change / P;
                    } else {
                        evaluated = false;
                        ratio = -INFINITY;
                    }
                }
                if (evaluated && ssqTrial <= s.SSQ) break;
                if (!gnTried) {
                    gnTried = true;
                    const bool undamped = lambdaStep == 0 && rankStep == NP;
                    if (atMinimum(undamped ? &delta : nullptr)) {
                        finish(undamped, evaluated);
                        guard.check();
                        return out;
                    }
                }
                const double nu = std::max(std::min(2 - ratio, 10.0), 2.0);
                lambda = lambda == 0 ? lambdaC : nu * lambda;
                if (lambda >= s.ramdamx) {
                    prompter().message(MsgKind::Warning, fit_text::kLambdaLimit);
                    out.status = TFitStatus::fsLambdaLimit;
                    out.iterations = it;
                    out.lambda = lambda;
                    out.reason = fit_text::kLambdaLimit;
                    return out;
                }
            }
            if (!acceptTrial()) return out;
            guard.check();

            if (ratio >= 0.75) {
                lambda = lambda / 2;
                if (lambda < lambdaC) lambda = 0;
            } else if (ratio <= 0.25) {
                const double nu = std::max(std::min(2 - ratio, 10.0), 2.0);
                lambda = lambda == 0 ? lambdaC : nu * lambda;
            }
            guard.check();
            out.iterations = it;
            out.lambda = lambda;
            if (withinTolerance(delta)) {
                if (lambdaStep == 0) {
                    converge();
                    return out;
                }
                confirmPending = true;
                continue;
            }
            if (it > s.itmax) {
                out.status = TFitStatus::fsIterationLimit;
                out.reason = "iteration limit";
                return out;
            }
        }
    } catch (const std::exception& e) {
        prompter().message(MsgKind::Error, fit_text::kCalcFailed);
        out.status = TFitStatus::fsFailed;
        out.iterations = it;
        out.lambda = lambda;
        out.reason = std::string(fit_text::kCalcFailed) + " (" + e.what() + ")";
        return out;
    }
}

}  // namespace

TFitOutcome MarquardtFit(TFitState& s, TFitListener* listener) {
    TShownPoint shown;
    const TFitOutcome out = marquardt(s, listener, shown);
    if (shown.residualsStale) {
        TModelEvaluator ev(s);
        try {
            residualsAndSums(s, TRowWeights(s), ev, s.C.data(), s.Rsdl.data(), nullptr);
        } catch (const std::exception&) {
            // evaluated at this point before; nothing better to leave if it no longer can be
        }
    }
    if (shown.pending) fillShownGoodness(s, shown);
    // The point the fit ends at: coefficients its Jacobian cannot tell apart are not estimates.
    if (s.isRegressOK && !shown.rankText.empty()) {
        prompter().message(MsgKind::Error, shown.rankText);
        ClearResultTables(s);
        s.isRegressOK = false;
        TFitOutcome refused = out;
        refused.status = TFitStatus::fsFailed;
        refused.reason = shown.rankText;
        return refused;
    }
    return out;
}

}  // namespace curvalon
