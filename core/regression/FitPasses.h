#pragma once
// Inside the fits: the passes over the observations (residuals, weights, sums) that the linear
// fit, the iteration and the end of a fit share, and the Jacobian of the weighted residuals.
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "regression/Fit.h"
#include "regression/Model.h"
#include "regression/Statistics.h"
#include "support/Sums.h"
#include "support/Wide.h"

namespace curvalon::fit_detail {

// Observations per evaluation call and per block of the Jacobian: large enough to amortise
// the call, small enough that a block of the Jacobian and the finite-difference scratch stay
// in cache.
constexpr std::size_t kChunk = 1024;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

template <class V>
double sumSquares(const V& r) {
    return SumOfSquares(r.data(), r.size());
}

void residualsAll(TModelEvaluator& ev, const double* C, std::size_t n, double* out);

// Σ r² of a block.
double blockSumOfSquares(const double* r, std::size_t n);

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
    void Residuals(const double* y, const double* f, std::size_t i0, std::size_t n,
                   double* r) const;
    // col[j] = −w·col[j]: derivatives of the model into those of the weighted residuals.
    void Negate(std::size_t i0, std::size_t n, double* col) const;
    double RoundingSum(const double* r, const double* y, std::size_t i0, std::size_t n,
                       double* negR) const;
};

// The weighted residuals r of every observation at C and, with sums, the sums of the
// goodness-of-fit table over the model values. Returns the sum of squares of r.
double residualsAndSums(TFitState& s, const TRowWeights& W, TModelEvaluator& ev, const double* C,
                        double* r, TFitSums* sums);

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

// The sums of the goodness-of-fit table at the point shown, formed once at the end.
void fillShownGoodness(TFitState& s, const TShownPoint& shown);

// The Levenberg–Marquardt iteration; the end of the fit is MarquardtFit's.
TFitOutcome marquardt(TFitState& s, TFitListener* listener, TShownPoint& shown);

// One block of rows of the Jacobian of the weighted residuals, column-major:
// J[v*kChunk + j] = ∂r_(i0+j)/∂C_iv[v].
class TJacobian {
public:
    TJacobian(TFitState& s, TModelEvaluator& ev, bool kernels) : s_(s), ev_(ev), kernels_(kernels) {
        ks_.assign(s.iv.begin(), s.iv.end());
    }

    void Block(std::size_t i0, std::size_t cn, double* J);

private:
    void formulas(int k, std::size_t i0, std::size_t cn, double* col);
    void differences(int k, std::size_t i0, std::size_t cn, double* col);

    TFitState& s_;
    TModelEvaluator& ev_;
    bool kernels_;
    std::vector<int> ks_;
    std::vector<fit_detail::TDiffState> state_;
    std::vector<int> idx_, slot_;
    std::vector<double> ra_, rb_, Cp_;
};

}  // namespace curvalon::fit_detail
