#pragma once
// Symmetric band matrices of half-width 2 and the two operations the Bayesian spline needs on
// them: a square-root-free Cholesky (LDLᵀ) solve and the log-determinant.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace curvalon {

// An n x n symmetric matrix with A(i, j) = 0 for |i - j| > 2, kept as its lower diagonals:
// row i holds A(i, i), A(i, i-1), A(i, i-2); the entries left of column 0 are unused.
class TBandMatrix {
public:
    explicit TBandMatrix(int n = 0) : d_(static_cast<std::size_t>(n < 0 ? 0 : n), {0, 0, 0}) {}
    int size() const { return static_cast<int>(d_.size()); }
    // Element (i, i - k) for k = 0, 1, 2 (the same as (i - k, i)).
    double& at(int i, int k) { return d_[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]; }
    double at(int i, int k) const { return d_[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]; }
    // Element (i, j) of the full matrix, zero outside the band.
    double full(int i, int j) const;

private:
    std::vector<std::array<double, 3>> d_;
};

// Tolerance used when the caller passes a negative one.
inline constexpr double kBandDefaultTolerance = 1e-14;

enum class TBandStatus {
    bsOk,
    bsFirstPivotSmall,  // |A(0, 0)| <= tolerance
    bsPivotSmall,       // a later pivot of the factorisation below the tolerance in magnitude
};

// Solves A z = r without messages: factorises a copy of A as L D Lᵀ and substitutes forward and
// back. rhs holds r on entry and z on a successful return (it is left partly overwritten on
// failure). A negative tolerance selects kBandDefaultTolerance.
TBandStatus SolveBandQuiet(const TBandMatrix& A, std::span<double> rhs, double tolerance);

// The same, showing the error box of a failure: kFirstPivotTooSmall or kCalculationError.
bool SolveBand(const TBandMatrix& A, std::span<double> rhs, double tolerance);

// The text shown for a failed solve (empty for bsOk).
const char* BandStatusText(TBandStatus status);

// ln det A by Gaussian elimination on the band without pivoting: the sum of the natural
// logarithms of the pivots. Meant for positive definite matrices; a pivot <= 0 yields -inf or NaN.
double LogDetBand(const TBandMatrix& A);

}  // namespace curvalon
