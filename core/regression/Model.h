#pragma once
// Model values and weighted residuals. Catalogue models (idEq 0..8) are evaluated in closed
// form; the user's equation (idEq 9) through the formula engine, many observations per call.
// Failures surface as FormulaError (the user's formula) or FpError (closed forms).
#include <cstddef>
#include <span>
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

private:
    void run(const std::string* formula, const double* C, const double* rows, std::size_t n,
             double* out);
    TFitState& s_;
    std::vector<double> gather_;
};

}  // namespace curvalon
