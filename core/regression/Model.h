#pragma once
// Model values and weighted residuals. Catalogue models (idEq 0..8) are evaluated in closed
// form; the user's equation (idEq 9) through the formula engine, many observations per call.
// Failures surface as FormulaError (the user's formula) or FpError (closed forms).
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "regression/FitState.h"

namespace curvalon {

// Models from this number on are the user's formula, evaluated by the engine.
inline constexpr int kUserEquationIdForFit = 9;

// Closed form of catalogue model idEq at one observation; X[k] is xk (k = 1..m, X[0] unused).
double CatalogueYest(int idEq, const double* X, int m, const double* C, int NC);

// The model value of one observation (explanatory values at Xi[1..m]) for coefficients C.
double Yest(TFitState& s, std::span<const double> Xi, std::span<const double> C);

// Copies observation i's explanatory values into s.Xi and returns Wt2[i]·(y[i] − Yest).
double WeightedResidual(TFitState& s, int i, std::span<const double> C);

// Evaluates the model, the weighted residuals or a derivative formula for a run of
// observations, or for a listed subset of them, giving exactly what one call per observation
// would give. The user's formula is compiled once by the engine and replayed.
class TModelEvaluator {
public:
    explicit TModelEvaluator(TFitState& s);

    // out[j] = Yest of observation first + j.
    void Values(const double* C, std::size_t first, std::size_t n, double* out);
    // out[j] = Yest of observation idx[j].
    void ValuesAt(const double* C, const int* idx, std::size_t n, double* out);
    // Weighted residuals of observations first.. / idx[..].
    void Residuals(const double* C, std::size_t first, std::size_t n, double* out);
    void ResidualsAt(const double* C, const int* idx, std::size_t n, double* out);
    // out[j] = Func(DerivFunc[k]) at observation first + j.
    void Deriv(int k, const double* C, std::size_t first, std::size_t n, double* out);
    // cols[v*stride + j] = Func(DerivFunc[ks[v]]) at observation first + j for v = 0..nk-1,
    // all formulas in one pass over the subexpressions they share. False when that pass cannot
    // be taken (a formula with messages or failures) or an evaluation faults: the caller then
    // evaluates them one by one with Deriv, which reports the fault as ever.
    bool DerivsTogether(const int* ks, int nk, const double* C, std::size_t first, std::size_t n,
                        double* cols, std::size_t stride);
    // The same with the user's formula's values too (out[j] = Yest of observation first + j),
    // all in one pass.
    bool ValuesAndDerivsTogether(const int* ks, int nk, const double* C, std::size_t first,
                                 std::size_t n, double* out, double* cols, std::size_t stride);

    // True when the derivative formulas are the catalogue's own for a closed-form model: they
    // are then evaluated in closed form like the model, all of them in one pass (Derivs), from
    // the transcendental part the value and the derivatives share (the kernel), kept per
    // observation by ValuesWithKernel.
    bool ClosedFormDerivs() const { return closedDerivs_; }
    // out[j] = Yest and K[j] = kernel of observation first + j (closed form only).
    void ValuesWithKernel(const double* C, std::size_t first, std::size_t n, double* out, double* K);
    // cols[v*stride + j] = factor·Wt2[first + j]·∂f/∂C_ks[v] at observation first + j,
    // v = 0..nk-1, from the kernels K[j] of the same observations at the same C (closed form
    // only). The fit's Jacobian of the weighted residuals is factor = -1.
    // equalWeight: every Wt2 is this one number (read instead of the array).
    void Derivs(const double* C, const int* ks, int nk, std::size_t first, std::size_t n,
                const double* K, double factor, double* cols, std::size_t stride,
                const double* equalWeight = nullptr);

private:
    void run(const std::string* formula, const double* C, const double* rows, std::size_t n,
             double* out);
    // ValuesWithKernel and Derivs: the pass, and its versions for any processor and for AVX2.
    void valuesWithKernelIn(const double* C, std::size_t first, std::size_t n, double* out,
                            double* K);
    void valuesWithKernelAvx2(const double* C, std::size_t first, std::size_t n, double* out,
                              double* K);
    void valuesWithKernelBase(const double* C, std::size_t first, std::size_t n, double* out,
                              double* K);
    void derivsIn(const double* C, const int* ks, int nk, std::size_t first, std::size_t n,
                  const double* K, double factor, double* cols, std::size_t stride,
                  const double* equalWeight);
    void derivsAvx2(const double* C, const int* ks, int nk, std::size_t first, std::size_t n,
                    const double* K, double factor, double* cols, std::size_t stride,
                    const double* equalWeight);
    void derivsBase(const double* C, const int* ks, int nk, std::size_t first, std::size_t n,
                    const double* K, double factor, double* cols, std::size_t stride,
                    const double* equalWeight);
    TFitState& s_;
    std::vector<double> gather_;
    std::vector<std::string> together_;
    std::vector<int> togetherKs_;
    bool togetherValue_ = false;
    std::vector<double*> outs_;
    bool closedDerivs_ = false;
};

// Catalogue models 2..8 in closed form at x1 = x, split at the transcendental part (the
// kernel: the exponential, or the power of the allometric model) that the value and the
// derivative formulas share. CatalogueYest is CatalogueValueFromKernel of CatalogueKernel.
double CatalogueKernel(int idEq, double x, const double* C);
double CatalogueValueFromKernel(int idEq, double x, const double* C, double k);
// The catalogue's derivative formulas d[k] (k < NC) from the kernel at the same x and C.
void CatalogueDerivativesFromKernel(int idEq, double x, const double* C, double k, double* d);
void CatalogueDerivatives(int idEq, double x, const double* C, int NC, double* d);

}  // namespace curvalon
