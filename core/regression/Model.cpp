/*
 * Evaluates the regression models for the fit: models 0 and 1 by direct sums, models 2..8 as
 * closed forms split at a shared kernel, and the user's equation and derivative formulas through
 * the formula engine. The free functions work on one observation; TModelEvaluator works on runs or
 * index lists of observations, reading x, y and Wt2 from the TFitState it holds by reference. For
 * models 2..8, withModel picks the per-id templates once, outside the loops. Derivs reads kernels
 * that ValuesWithKernel must first have written for the same C and observations.
 */
#include "regression/Model.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "formula/EquCurves.h"
#include "formula/FormulaEngine.h"
#include "support/FpFault.h"
#include "support/Wide.h"

namespace curvalon {

// Model 0 is C0 plus one coefficient per explanatory variable, model 1 a polynomial in X1 of
// degree NC − 1, and 2..8 go through the kernel; any other id gives 0. Example, model 0 with m =
// 2, C = {1, 2, 3}, X1 = 4, X2 = 5: 1 + 8 + 15 = 24.
double CatalogueYest(int idEq, const double* X, int m, const double* C, int NC) {
    switch (idEq) {
    case 0: {
        double v = C[0];
        for (int k = 1; k <= m; ++k) v += C[k] * X[k];
        return v;
    }
    case 1: {
        // p carries X1^t, one multiply per term: C = {1, 2, 3} at X1 = 2 gives 1 + 4 + 12 = 17.
        double v = C[0], p = 1.0;
        for (int t = 1; t < NC; ++t) {
            p *= X[1];
            v += C[t] * p;
        }
        return v;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return CatalogueValueFromKernel(idEq, X[1], C, CatalogueKernel(idEq, X[1], C));
    default: return 0.0;
    }
}

double Yest(TFitState& s, std::span<const double> Xi, std::span<const double> C) {
    // Ids from kUserEquationIdForFit on are the user's formula, which the engine evaluates and
    // reports on itself, so no guard is set here.
    if (s.idEq >= kUserEquationIdForFit) return s.engine->Func(s.Equ, Xi, C);
    // The guard watches the closed form's arithmetic and check reports a fault it saw, so the
    // fault surfaces as a failure instead of being returned as a value.
    FpGuard guard;
    const double v = CatalogueYest(s.idEq, Xi.data(), s.ni, C.data(), s.NC);
    guard.check();
    return v;
}

double WeightedResidual(TFitState& s, int i, std::span<const double> C) {
    const int m = s.ni;
    // s.Xi is scratch shared through the state: slot 0 stays unused and slots 1..m get observation
    // i's values, which Yest then reads.
    s.Xi.resize(static_cast<std::size_t>(m) + 1);
    for (int k = 1; k <= m; ++k) s.Xi[k] = s.X(i, k);
    return s.Wt2[i] * (s.y[i] - Yest(s, s.Xi, C));
}

namespace {

// The closed forms per model, resolved at compile time so the loops over observations below
// carry no switch.
template <int Id>
inline double kernelOf(double x, const double* C) {
    // Model 2 at x with C1 = C2·x gives k = e^0 = 1. Model 3 has no transcendental part and takes
    // the final branch, which returns 0; valueOf<3> ignores that k.
    if constexpr (Id == 2) return std::exp(C[1] - C[2] * x);
    else if constexpr (Id == 4) return std::exp(-C[1] * x);
    else if constexpr (Id == 5) return x == 0 ? 0.0 : LangPower(x, C[1]);
    else if constexpr (Id == 6) return std::exp(C[2] * x);
    else if constexpr (Id == 7) return std::exp(-C[1] * (x - C[2]));
    else if constexpr (Id == 8) return std::exp(-(x - C[1]) / C[2]);
    else return 0.0;
}

template <int Id>
inline double valueOf(double x, const double* C, double k) {
    // Models 2 and 8 share C0/(1 + k) with different kernels; at k = 1 the value is C0/2.
    if constexpr (Id == 2 || Id == 8) return C[0] / (1 + k);
    else if constexpr (Id == 3) return C[0] * x / (C[1] + x);
    else if constexpr (Id == 4) return C[0] * (1 - k);
    else if constexpr (Id == 5) return x == 0 ? 0.0 : C[0] * k;
    else if constexpr (Id == 6) return C[0] + C[1] * k;
    else if constexpr (Id == 7) return C[0] * std::exp(-k);
    else return 0.0;
}

template <int Id>
inline void derivativesOf(double x, const double* C, double k, double* d) {
    // By the chain rule through k. Model 2: with r = 1/(1 + k), ∂k/∂C1 = k and ∂k/∂C2 = −x·k turn
    // C0·r into −C0·k·r² and +C0·x·k·r². At k = 1 these are −C0/4 and C0·x/4. Models 3, 4 and 5
    // write only d[0] and d[1].
    if constexpr (Id == 2) {
        const double r = 1 / (1 + k), r2 = r * r;
        d[0] = r;
        d[1] = -C[0] * k * r2;
        d[2] = C[0] * x * k * r2;
    } else if constexpr (Id == 3) {
        const double q = C[1] + x;
        d[0] = x / q;
        d[1] = -C[0] * x / (q * q);
    } else if constexpr (Id == 4) {
        d[0] = 1 - k;
        d[1] = C[0] * x * k;
    } else if constexpr (Id == 5) {
        // X1^C1 of the derivative formula is 0 at X1 = 0 only for C1 > 0, as the power says.
        const double p = x == 0 ? LangPower(x, C[1]) : k;
        d[0] = p;
        d[1] = C[0] * p * std::log(x);
    } else if constexpr (Id == 6) {
        d[0] = 1;
        d[1] = k;
        d[2] = C[1] * x * k;
    } else if constexpr (Id == 7) {
        // Model 7 is C0·exp(−k), so each derivative is e1 = exp(−k) times −C0·∂k/∂Cj, with ∂k/∂C1
        // = −k·(x − C2) and ∂k/∂C2 = k·C1.
        const double e1 = std::exp(-k);
        d[0] = e1;
        d[1] = C[0] * e1 * k * (x - C[2]);
        d[2] = -C[0] * e1 * k * C[1];
    } else if constexpr (Id == 8) {
        // Model 8: ∂k/∂C1 = k/C2 and ∂k/∂C2 = k·u/C2², each scaled by −C0/q². w folds C2 into q,
        // so the last term divides once by (q·C2)².
        const double u = x - C[1];
        const double q = 1 + k;
        d[0] = 1 / q;
        d[1] = -C[0] * k / C[2] / (q * q);
        const double w = q * C[2];
        d[2] = -C[0] * k * u / (w * w);
    }
}

// Calls f with the id as a compile-time constant so f can instantiate the templates above. Ids
// outside 2..8 call nothing, and the callers then return their zero-initialised result.
template <class F>
void withModel(int idEq, F f) {
    switch (idEq) {
    case 2: f(std::integral_constant<int, 2>{}); break;
    case 3: f(std::integral_constant<int, 3>{}); break;
    case 4: f(std::integral_constant<int, 4>{}); break;
    case 5: f(std::integral_constant<int, 5>{}); break;
    case 6: f(std::integral_constant<int, 6>{}); break;
    case 7: f(std::integral_constant<int, 7>{}); break;
    case 8: f(std::integral_constant<int, 8>{}); break;
    default: break;
    }
}

}  // namespace

double CatalogueKernel(int idEq, double x, const double* C) {
    double k = 0;
    withModel(idEq, [&](auto id) { k = kernelOf<id()>(x, C); });
    return k;
}

double CatalogueValueFromKernel(int idEq, double x, const double* C, double k) {
    double v = 0;
    withModel(idEq, [&](auto id) { v = valueOf<id()>(x, C, k); });
    return v;
}

void CatalogueDerivativesFromKernel(int idEq, double x, const double* C, double k, double* d) {
    withModel(idEq, [&](auto id) { derivativesOf<id()>(x, C, k, d); });
}

void CatalogueDerivatives(int idEq, double x, const double* C, int NC, double* d) {
    (void)NC;
    CatalogueDerivativesFromKernel(idEq, x, C, CatalogueKernel(idEq, x, C), d);
}

TModelEvaluator::TModelEvaluator(TFitState& s) : s_(s) {
    const int id = s.idEq;
    // Closed-form derivatives apply only to models 2..8 with one explanatory variable. Every early
    // return leaves closedDerivs_ false, so derivatives go through the engine.
    if (id < 2 || id >= kUserEquationIdForFit || s.ni != 1) return;
    // At most the first three texts are compared. A state with fewer derivative texts than that
    // keeps the engine path.
    const int nk = std::min(s.NC, 3);
    if (nk < 1 || static_cast<int>(s.DerivFunc.size()) < nk) return;
    for (int k = 0; k < nk; ++k) {
        const std::string ref = CatalogueDeriv(id, k);
        const std::string& have = s.DerivFunc[static_cast<std::size_t>(k)];
        // An empty catalogue text, or any difference from the state's derivative text, keeps the
        // engine path, so an edited formula is never replaced by a closed form.
        if (ref.empty()) return;
        if (have != ref) return;
    }
    closedDerivs_ = s.NC <= 3;
}

CURVALON_INLINE void TModelEvaluator::valuesWithKernelIn(const double* C, std::size_t first,
                                                         std::size_t n, double* out, double* K) {
    FpGuard guard;
    const double* x = s_.x.data() + first;
    // The kernels first (a call of the exponential each), then the values in a loop the
    // compiler can take several at a time.
    withModel(s_.idEq, [&](auto id) {
        for (std::size_t j = 0; j < n; ++j) K[j] = kernelOf<id()>(x[j], C);
        for (std::size_t j = 0; j < n; ++j) out[j] = valueOf<id()>(x[j], C, K[j]);
    });
    guard.check();
}

void TModelEvaluator::ValuesWithKernel(const double* C, std::size_t first, std::size_t n,
                                       double* out, double* K) {
    // UseWidePasses chooses at each call between two copies of the same pass body, one of them
    // marked CURVALON_AVX2.
    if (UseWidePasses()) valuesWithKernelAvx2(C, first, n, out, K);
    else valuesWithKernelBase(C, first, n, out, K);
}
CURVALON_AVX2 void TModelEvaluator::valuesWithKernelAvx2(const double* C, std::size_t first,
                                                         std::size_t n, double* out, double* K) {
    valuesWithKernelIn(C, first, n, out, K);
}
void TModelEvaluator::valuesWithKernelBase(const double* C, std::size_t first, std::size_t n,
                                           double* out, double* K) {
    valuesWithKernelIn(C, first, n, out, K);
}

CURVALON_INLINE void TModelEvaluator::derivsIn(const double* C, const int* ks, int nk,
                                               std::size_t first, std::size_t n, const double* K,
                                               double factor, double* cols, std::size_t stride,
                                               const double* equalWeight) {
    FpGuard guard;
    const double* x = s_.x.data() + first;
    const double* w = s_.Wt2.data() + first;
    // Every coefficient free, in order (the usual case): the columns are written with no
    // indirection, their count known to the compiler.
    bool inOrder = nk == 2 || nk == 3;
    // ks = {0, 1, 2} with nk = 3 takes the three-column loop. ks = {0, 2}, or nk = 1, takes the
    // general loop, which picks d[ks[v]].
    for (int v = 0; v < nk; ++v) inOrder = inOrder && ks[v] == v;
    withModel(s_.idEq, [&](auto id) {
        double d[3] = {0, 0, 0};
        auto all = [&](auto count) {
            constexpr int NK = decltype(count)::value;
            if (equalWeight) {
                const double f = factor * *equalWeight;
                for (std::size_t j = 0; j < n; ++j) {
                    derivativesOf<id()>(x[j], C, K[j], d);
                    for (int v = 0; v < NK; ++v)
                        cols[static_cast<std::size_t>(v) * stride + j] = f * d[v];
                }
                return;
            }
            for (std::size_t j = 0; j < n; ++j) {
                derivativesOf<id()>(x[j], C, K[j], d);
                const double f = factor * w[j];
                // Column v starts at cols + v·stride and holds observation j at offset j, so the
                // columns overlap unless stride ≥ n.
                for (int v = 0; v < NK; ++v)
                    cols[static_cast<std::size_t>(v) * stride + j] = f * d[v];
            }
        };
        if (inOrder && nk == 3) {
            all(std::integral_constant<int, 3>{});
        } else if (inOrder) {
            all(std::integral_constant<int, 2>{});
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                derivativesOf<id()>(x[j], C, K[j], d);
                const double f = factor * w[j];
                for (int v = 0; v < nk; ++v)
                    cols[static_cast<std::size_t>(v) * stride + j] = f * d[ks[v]];
            }
        }
    });
    guard.check();
}

void TModelEvaluator::Derivs(const double* C, const int* ks, int nk, std::size_t first,
                             std::size_t n, const double* K, double factor, double* cols,
                             std::size_t stride, const double* equalWeight) {
    if (UseWidePasses()) derivsAvx2(C, ks, nk, first, n, K, factor, cols, stride, equalWeight);
    else derivsBase(C, ks, nk, first, n, K, factor, cols, stride, equalWeight);
}
CURVALON_AVX2 void TModelEvaluator::derivsAvx2(const double* C, const int* ks, int nk,
                                               std::size_t first, std::size_t n, const double* K,
                                               double factor, double* cols, std::size_t stride,
                                               const double* equalWeight) {
    derivsIn(C, ks, nk, first, n, K, factor, cols, stride, equalWeight);
}
void TModelEvaluator::derivsBase(const double* C, const int* ks, int nk, std::size_t first,
                                 std::size_t n, const double* K, double factor, double* cols,
                                 std::size_t stride, const double* equalWeight) {
    derivsIn(C, ks, nk, first, n, K, factor, cols, stride, equalWeight);
}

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
        // One variable with a model from 2 on runs the kernel templates straight over the rows.
        // Model 0 or 1 with one variable, and any model with several variables, go through
        // CatalogueYest row by row.
        if (m == 1 && s_.idEq >= 2) {
            withModel(s_.idEq, [&](auto id) {
                for (std::size_t j = 0; j < n; ++j) out[j] = valueOf<id()>(rows[j], C, kernelOf<id()>(rows[j], C));
            });
        } else if (m == 1) {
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
    // For the engine, variable 0 is a stride-0 column over one static zero, so it reads 0 on every
    // row. xk's column starts at rows + k − 1 and steps m values, so row j's xk is read in place
    // with no copy.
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
    // FuncBatch returns how many rows it finished. A short count rethrows the engine's last error.
    if (done < n) throw s_.engine->lastError();
}

void TModelEvaluator::Values(const double* C, std::size_t first, std::size_t n, double* out) {
    if (n == 0) return;
    const double* rows = s_.x.data() + first * s_.ni;
    // A null formula sends catalogue models to the closed forms.
    run(s_.idEq >= kUserEquationIdForFit ? &s_.Equ : nullptr, C, rows, n, out);
}

void TModelEvaluator::ValuesAt(const double* C, const int* idx, std::size_t n, double* out) {
    if (n == 0) return;
    const int m = s_.ni;
    // gather_ is reused between calls. The chosen rows are copied into it back to back so run sees
    // the same layout as a run of observations: for idx = {4, 1} with m = 2 it holds x[8], x[9],
    // x[2], x[3].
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

bool TModelEvaluator::DerivsTogether(const int* ks, int nk, const double* C, std::size_t first,
                                     std::size_t n, double* cols, std::size_t stride) {
    return ValuesAndDerivsTogether(ks, nk, C, first, n, nullptr, cols, stride);
}

bool TModelEvaluator::ValuesAndDerivsTogether(const int* ks, int nk, const double* C, std::size_t first,
                                              std::size_t n, double* out, double* cols, std::size_t stride) {
    if (n == 0) return true;
    const bool value = out != nullptr;
    // Catalogue values come from closed forms, not the engine, so a request for values with a
    // catalogue model returns false and the caller takes its own path.
    if (value && s_.idEq < kUserEquationIdForFit) return false;
    // The formula list is rebuilt only when ks or the values flag differs from the previous call.
    // Its order, the equation first if asked for and then one text per ks entry, matches outs_.
    if (value != togetherValue_ || togetherKs_.size() != static_cast<std::size_t>(nk) ||
        !std::equal(ks, ks + nk, togetherKs_.begin())) {
        togetherKs_.assign(ks, ks + nk);
        togetherValue_ = value;
        together_.clear();
        if (value) together_.push_back(s_.Equ);
        for (int v = 0; v < nk; ++v) together_.push_back(s_.DerivFunc[static_cast<std::size_t>(ks[v])]);
    }
    // outs_ is refilled every call because out and cols may change even when the formula list is
    // reused.
    outs_.clear();
    if (value) outs_.push_back(out);
    for (int v = 0; v < nk; ++v) outs_.push_back(cols + static_cast<std::size_t>(v) * stride);
    const int m = s_.ni;
    static const double zero = 0.0;
    VarColumns Xc;
    Xc.ptr.resize(static_cast<std::size_t>(m) + 1);
    Xc.stride.resize(static_cast<std::size_t>(m) + 1);
    Xc.ptr[0] = &zero;
    Xc.stride[0] = 0;
    const double* rows = s_.x.data() + first * m;
    for (int k = 1; k <= m; ++k) {
        Xc.ptr[k] = rows + (k - 1);
        Xc.stride[k] = m;
    }
    const VarColumns Cc = VarColumns::constant(std::span<const double>(C, s_.NC));
    return s_.engine->FuncBatchFused(together_, n, Xc, Cc, outs_.data());
}

void TModelEvaluator::Deriv(int k, const double* C, std::size_t first, std::size_t n,
                            double* out) {
    if (n == 0) return;
    // The derivative text always goes through the engine, even for a catalogue model.
    run(&s_.DerivFunc[k], C, s_.x.data() + first * s_.ni, n, out);
}

}  // namespace curvalon
