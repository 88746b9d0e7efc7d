// The Jacobian of the weighted residuals: from derivative formulas, closed-form kernels or
// finite differences.
#include "regression/FitPasses.h"

#include <algorithm>

#include "support/FpFault.h"

namespace curvalon {

namespace fit_detail {

void TJacobian::Block(std::size_t i0, std::size_t cn, double* J) {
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

void TJacobian::formulas(int k, std::size_t i0, std::size_t cn, double* col) {
    ev_.Deriv(k, s_.C.data(), i0, cn, col);
    for (std::size_t j = 0; j < cn; ++j) col[j] = -s_.Wt2[i0 + j] * col[j];
}

// Every observation starts from dC[k] and divides its increment by ten in step with the
// others, so one perturbed coefficient vector serves all observations still refining, and
// the residual at C + h/10 of one pair is the residual at C + h of the next.
void TJacobian::differences(int k, std::size_t i0, std::size_t cn, double* col) {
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

}  // namespace fit_detail

using namespace fit_detail;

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

}  // namespace curvalon
