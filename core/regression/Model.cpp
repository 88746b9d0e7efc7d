#include "regression/Model.h"

#include <cmath>

#include "formula/FormulaEngine.h"
#include "support/FpFault.h"

namespace curvalon {

double CatalogueYest(int idEq, const double* X, int m, const double* C, int NC) {
    switch (idEq) {
    case 0: {
        double v = C[0];
        for (int k = 1; k <= m; ++k) v += C[k] * X[k];
        return v;
    }
    case 1: {
        double v = C[0], p = 1.0;
        for (int t = 1; t < NC; ++t) {
            p *= X[1];
            v += C[t] * p;
        }
        return v;
    }
    case 2: return C[0] / (1 + std::exp(C[1] - C[2] * X[1]));
    case 3: return C[0] * X[1] / (C[1] + X[1]);
    case 4: return C[0] * (1 - std::exp(-C[1] * X[1]));
    case 5: return X[1] == 0 ? 0.0 : C[0] * LangPower(X[1], C[1]);
    case 6: return C[0] + C[1] * std::exp(C[2] * X[1]);
    case 7: return C[0] * std::exp(-std::exp(-C[1] * (X[1] - C[2])));
    case 8: return C[0] / (1 + std::exp(-(X[1] - C[1]) / C[2]));
    default: return 0.0;
    }
}

double Yest(TFitState& s, std::span<const double> Xi, std::span<const double> C) {
    if (s.idEq >= kUserEquationIdForFit) return s.engine->Func(s.Equ, Xi, C);
    FpGuard guard;
    const double v = CatalogueYest(s.idEq, Xi.data(), s.ni, C.data(), s.NC);
    guard.check();
    return v;
}

double WeightedResidual(TFitState& s, int i, std::span<const double> C) {
    const int m = s.ni;
    s.Xi.resize(static_cast<std::size_t>(m) + 1);
    for (int k = 1; k <= m; ++k) s.Xi[k] = s.X(i, k);
    return s.Wt2[i] * (s.y[i] - Yest(s, s.Xi, C));
}

TModelEvaluator::TModelEvaluator(TFitState& s) : s_(s) {}

// rows: n consecutive rows of m values (row j's xk at rows[j*m + k - 1]).
void TModelEvaluator::run(const std::string* formula, const double* C, const double* rows,
                          std::size_t n, double* out) {
    const int m = s_.ni;
    if (!formula) {
        FpGuard guard;
        double X[64];
        std::vector<double> big;
        double* xp = X;
        if (m + 1 > 64) {
            big.resize(static_cast<std::size_t>(m) + 1);
            xp = big.data();
        }
        xp[0] = 0.0;
        if (m == 1) {
            for (std::size_t j = 0; j < n; ++j) {
                xp[1] = rows[j];
                out[j] = CatalogueYest(s_.idEq, xp, m, C, s_.NC);
            }
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                for (int k = 1; k <= m; ++k) xp[k] = rows[j * m + k - 1];
                out[j] = CatalogueYest(s_.idEq, xp, m, C, s_.NC);
            }
        }
        guard.check();
        return;
    }
    static const double zero = 0.0;
    VarColumns Xc;
    Xc.ptr.resize(static_cast<std::size_t>(m) + 1);
    Xc.stride.resize(static_cast<std::size_t>(m) + 1);
    Xc.ptr[0] = &zero;
    Xc.stride[0] = 0;
    for (int k = 1; k <= m; ++k) {
        Xc.ptr[k] = rows + (k - 1);
        Xc.stride[k] = m;
    }
    const VarColumns Cc = VarColumns::constant(std::span<const double>(C, s_.NC));
    const std::size_t done = s_.engine->FuncBatch(*formula, n, Xc, Cc, out);
    if (done < n) throw s_.engine->lastError();
}

void TModelEvaluator::Values(const double* C, std::size_t first, std::size_t n, double* out) {
    if (n == 0) return;
    const double* rows = s_.x.data() + first * s_.ni;
    run(s_.idEq >= kUserEquationIdForFit ? &s_.Equ : nullptr, C, rows, n, out);
}

void TModelEvaluator::ValuesAt(const double* C, const int* idx, std::size_t n, double* out) {
    if (n == 0) return;
    const int m = s_.ni;
    gather_.resize(n * m);
    for (std::size_t j = 0; j < n; ++j)
        for (int k = 0; k < m; ++k)
            gather_[j * m + k] = s_.x[static_cast<std::size_t>(idx[j]) * m + k];
    run(s_.idEq >= kUserEquationIdForFit ? &s_.Equ : nullptr, C, gather_.data(), n, out);
}

void TModelEvaluator::Residuals(const double* C, std::size_t first, std::size_t n,
                                double* out) {
    Values(C, first, n, out);
    for (std::size_t j = 0; j < n; ++j) out[j] = s_.Wt2[first + j] * (s_.y[first + j] - out[j]);
}

void TModelEvaluator::ResidualsAt(const double* C, const int* idx, std::size_t n, double* out) {
    ValuesAt(C, idx, n, out);
    for (std::size_t j = 0; j < n; ++j) out[j] = s_.Wt2[idx[j]] * (s_.y[idx[j]] - out[j]);
}

void TModelEvaluator::Deriv(int k, const double* C, std::size_t first, std::size_t n,
                            double* out) {
    if (n == 0) return;
    run(&s_.DerivFunc[k], C, s_.x.data() + first * s_.ni, n, out);
}

}  // namespace curvalon
