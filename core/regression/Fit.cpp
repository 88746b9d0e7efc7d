#include "regression/Fit.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "formula/FormulaEngine.h"
#include "regression/FitTexts.h"
#include "regression/LSSolution.h"
#include "regression/Model.h"
#include "regression/Statistics.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

// Observations per evaluation call: large enough to amortise the call, small enough that the
// scratch of the finite differences stays in cache.
constexpr std::size_t kChunk = 2048;

double sumSquares(const std::vector<double>& r) {
    double s = 0;
    for (double v : r) s += v * v;
    return s;
}

void residualsAll(TModelEvaluator& ev, const double* C, std::size_t n, double* out) {
    for (std::size_t i0 = 0; i0 < n; i0 += kChunk)
        ev.Residuals(C, i0, std::min(kChunk, n - i0), out + i0);
}

// The Jacobian of the weighted residuals, column-major: J[v*NS + i] = ∂r_i/∂C_iv[v].
class TJacobian {
public:
    TJacobian(TFitState& s, TModelEvaluator& ev) : s_(s), ev_(ev) {}

    void Compute(std::vector<double>& J) {
        const std::size_t n = static_cast<std::size_t>(s_.NS);
        J.resize(n * s_.NP);
        for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
            const std::size_t cn = std::min(kChunk, n - i0);
            for (int v = 0; v < s_.NP; ++v) {
                double* col = J.data() + static_cast<std::size_t>(v) * n + i0;
                if (s_.isAutoDerivative) differences(s_.iv[v], i0, cn, col);
                else formulas(s_.iv[v], i0, cn, col);
            }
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
            ev_.ResidualsAt(Cp_.data(), idx_.data(), na, rb_.data());
            std::size_t keep = 0;
            double next = h / 10;
            for (std::size_t j = 0; j < na; ++j) {
                auto& st = state_[slot_[j]];
                next = fit_detail::StepDiff(st, s_.Rsdl[idx_[j]], h, ra_[j], rb_[j], tol);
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
            (void)next;
        }
    }

    TFitState& s_;
    TModelEvaluator& ev_;
    std::vector<fit_detail::TDiffState> state_;
    std::vector<int> idx_, slot_;
    std::vector<double> ra_, rb_, Cp_;
};

// Householder QR of the column-major NS x NP matrix J (destroyed) applied to rhs; leaves the
// triangle in R (NP x NP) and Qᵀ·rhs in rhs[0..NP). The damped system [J; D] δ ≈ [b; 0] has
// the same least-squares solution as [R; D] δ ≈ [Qᵀb; 0], which the solver then takes in
// 2·NP rows instead of NS + NP for every trial λ.
void HouseholderQR(std::vector<double>& J, int NS, int NP, std::vector<double>& rhs, TMatrix& R) {
    const std::size_t n = static_cast<std::size_t>(NS);
    R = NewMatrix(NP, NP);
    for (int j = 0; j < NP && j < NS; ++j) {
        double* a = J.data() + j * n;
        double scale = 0;
        for (std::size_t i = j; i < n; ++i) scale = std::max(scale, std::fabs(a[i]));
        if (scale == 0) {
            for (int c = j; c < NP; ++c) R[j][c] = J[c * n + j];
            continue;
        }
        double nrm = 0;
        for (std::size_t i = j; i < n; ++i) {
            const double t = a[i] / scale;
            nrm += t * t;
        }
        nrm = scale * std::sqrt(nrm);
        const double alpha = a[j] > 0 ? -nrm : nrm;
        const double beta = 1.0 / (alpha * (alpha - a[j]));
        a[j] -= alpha;
        auto apply = [&](double* c) {
            double d = 0;
            for (std::size_t i = j; i < n; ++i) d += a[i] * c[i];
            d *= beta;
            for (std::size_t i = j; i < n; ++i) c[i] -= d * a[i];
        };
        for (int c = j + 1; c < NP; ++c) apply(J.data() + c * n);
        apply(rhs.data());
        R[j][j] = alpha;
        for (int c = j + 1; c < NP; ++c) R[j][c] = J[c * n + j];
    }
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
        for (int i = 0; i < s.NS; ++i) {
            s.Wt[i] /= s.Wsum;
            s.Wt2[i] = std::sqrt(s.Wt[i]);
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
    {
        FpGuard guard;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < nc; ++j) {
                if (progress.isCancel()) {
                    out.status = TFitStatus::fsCancelled;
                    out.reason = "cancelled";
                    return out;
                }
                if (j == 0) A[i][j] = s.Wt2[i];
                else if (s.idEq == 0) A[i][j] = s.Wt2[i] * s.X(i, j);
                else A[i][j] = s.Wt2[i] * LangPower(s.X(i, 1), j);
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
    if (!SolveLeastSquares(n, nc, A, sol, b, work)) {
        out.reason = "arithmetic fault in the least-squares solve";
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
    if (static_cast<int>(s.tables.Coefficients.size()) < nc + 1) SetCoefficientRowCount(s.tables, nc);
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

TFitOutcome MarquardtFit(TFitState& s, TFitListener* listener) {
    TFitOutcome out;
    s.isRegressOK = false;
    const int NS = s.NS, NP = s.NP, NC = s.NC;
    const std::size_t n = static_cast<std::size_t>(NS);
    TModelEvaluator ev(s);
    s.Rsdl.assign(n, 0.0);
    s.NScal = NS;
    try {
        residualsAll(ev, s.C.data(), n, s.Rsdl.data());
    } catch (const std::exception&) {
        prompter().message(MsgKind::Information, fit_text::kBadStart);
        out.reason = fit_text::kBadStart;
        return out;
    }
    std::vector<double> Cp = s.C;
    for (int k = 0; k < NC; ++k)
        if (k < static_cast<int>(s.ConstChecked.size()) && s.ConstChecked[k]) {
            Cp[k] = s.C[k];
            WriteConstantRow(s, k);
        }

    std::vector<double> J, rTrial(n), rhs, delta(static_cast<std::size_t>(NP), 0.0),
        work(static_cast<std::size_t>(NP)), b2(2 * static_cast<std::size_t>(NP));
    TMatrix N = NewMatrix(NP, NP), M, R, Ninv = NewMatrix(NP, NP);
    TJacobian jac(s, ev);
    double lambda = 0, lambdaC = 0;
    int it = 0;
    try {
        FpGuard guard;
        s.SSQ = sumSquares(s.Rsdl);
        for (;;) {
            jac.Compute(J);
            for (int u = 0; u < NP; ++u)
                for (int v = 0; v <= u; ++v) {
                    const double* a = J.data() + u * n;
                    const double* c = J.data() + v * n;
                    double d = 0;
                    for (std::size_t i = 0; i < n; ++i) d += a[i] * c[i];
                    N[u][v] = N[v][u] = d;
                }
            M = NewMatrix(NP, 2 * NP);
            for (int u = 0; u < NP; ++u)
                for (int v = 0; v < NP; ++v) M[u][v] = N[u][v];
            InvertMatrix(M, NP);
            double trace = 0;
            for (int u = 0; u < NP; ++u) {
                for (int v = 0; v < NP; ++v) Ninv[u][v] = M[u][NP + v];
                trace += Ninv[u][u];
            }
            lambdaC = 1 / trace;
            guard.check();

            rhs.resize(n);
            for (std::size_t i = 0; i < n; ++i) rhs[i] = -s.Rsdl[i];
            HouseholderQR(J, NS, NP, rhs, R);

            double ssqTrial = 0, ratio = 0;
            for (;;) {
                TMatrix A = NewMatrix(2 * NP, NP);
                for (int u = 0; u < NP; ++u) {
                    for (int v = u; v < NP; ++v) A[u][v] = R[u][v];
                    A[NP + u][u] = std::sqrt(N[u][u] * lambda);
                    b2[u] = rhs[u];
                    b2[NP + u] = 0;
                }
                LSDiagnostics diag;
                if (!SolveLeastSquares(2 * NP, NP, A, delta, b2, work, &diag))
                    throw FpError(FpKind::Invalid);
                if (diag.rank == 0) {
                    // The solver has said so; a zero step would only fail further on.
                    out.status = TFitStatus::fsFailed;
                    out.iterations = it;
                    out.reason = "rank-zero damped system";
                    return out;
                }
                for (int v = 0; v < NP; ++v) Cp[s.iv[v]] = s.C[s.iv[v]] + delta[v];
                ++it;
                residualsAll(ev, Cp.data(), n, rTrial.data());
                ssqTrial = sumSquares(rTrial);
                double quad = 0, dd = 0;
                for (int v = 0; v < NP; ++v) {
                    dd += delta[v] * delta[v];
                    for (int u = 0; u < NP; ++u)
                        quad += delta[v] * (N[v][u] + (u == v ? lambda : 0.0)) * delta[u];
                }
                const double P = -quad - lambda * dd;
                ratio = (ssqTrial - s.SSQ) / P;
                guard.check();
                if (ssqTrial <= s.SSQ) break;
                const double nu = std::max(std::min(2 - ratio, 10.0), 2.0);
                lambda = lambda == 0 ? lambdaC : nu * lambda;
                if (lambda >= s.ramdamx) {
                    prompter().message(MsgKind::Warning, fit_text::kLambdaLimit);
                    out.status = TFitStatus::fsLambdaLimit;
                    out.iterations = it;
                    out.reason = fit_text::kLambdaLimit;
                    return out;
                }
            }
            for (int v = 0; v < NP; ++v) s.C[s.iv[v]] = Cp[s.iv[v]];
            std::swap(s.Rsdl, rTrial);
            s.SSQ = ssqTrial;
            ++out.accepted;
            if (s.isCalStop) {
                out.status = TFitStatus::fsStopped;
                out.iterations = it;
                out.reason = "stopped";
                return out;
            }
            s.tables.Status2 = std::string(fit_text::kIterations) + FormatInt(it);
            FillGoodnessOfFit(s, NS - NP);
            FillMarquardtCoefficients(s, Ninv);
            guard.check();
            s.isRegressOK = true;
            if (listener) listener->StepAccepted(s);

            if (ratio >= 0.75) {
                lambda = lambda / 2;
                if (lambda < lambdaC) lambda = 0;
            } else if (ratio <= 0.25) {
                const double nu = std::max(std::min(2 - ratio, 10.0), 2.0);
                lambda = lambda == 0 ? lambdaC : nu * lambda;
            }
            bool converged = true;
            for (int v = 0; v < NP; ++v)
                if (!(std::fabs(delta[v]) <= s.TolC[s.iv[v]])) converged = false;
            guard.check();
            out.iterations = it;
            if (converged) {
                s.tables.Status2 += fit_text::kConverged;
                if (listener) listener->StatusChanged(s.tables.Status2);
                out.status = TFitStatus::fsConverged;
                return out;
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
        out.reason = std::string(fit_text::kCalcFailed) + " (" + e.what() + ")";
        return out;
    }
}

}  // namespace curvalon
