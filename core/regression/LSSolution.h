#pragma once
// Dense linear algebra of the regression engine: the least-squares solver used for every
// trial step of the fit and for the linear models, and the inverse used for standard errors.
#include <span>

#include "regression/DefType.h"

namespace curvalon {

// What the solver found, for callers that want to know (the fit itself does not ask).
struct LSDiagnostics {
    int rank = 0;      // number of pivot steps taken into the solution
    TIntVector perm;   // pivot order: perm[i] is the column chosen at step i (length p)
};

// Least-squares solution of A·x ≈ y by column-pivoted modified Gram–Schmidt with rank detection.
//  n, p  rows and columns used;
//  A     at least n x p; destroyed (its columns are replaced by the orthonormalised ones);
//  x     length >= p; receives the solution, components of dependent columns set to 0;
//  y     length >= n; on return the residual y - A·x;
//  work  length >= p; scratch.
// Returns true when the solve ran to its end, including the rank-zero case, in which the
// error box kJacobianNearZero is shown and x is left untouched. Returns false when an
// arithmetic fault (invalid, division by zero, overflow) occurred; x is then undefined and the
// fault does not leak into the caller's floating-point flags.
bool SolveLeastSquares(int n, int p, TMatrix& A, std::span<double> x, std::span<double> y,
                       std::span<double> work, LSDiagnostics* diag = nullptr);

// Triangular factor of the Householder QR factorisation A = Q·R, without column exchanges.
// AᵀA = RᵀR, so quantities of (AᵀA)⁻¹ can be formed from R with the condition number of A
// instead of its square.
//  n, p  rows and columns used;
//  A     at least n x p; destroyed;
//  R     receives p x p, upper triangular; the diagonal may be negative. When n < p the rows
//        from n on are zero.
// Returns false when an arithmetic fault (overflow, invalid) occurred; R is then undefined and
// the fault does not leak into the caller's floating-point flags.
bool HouseholderR(int n, int p, TMatrix& A, TMatrix& R);

// Gauss–Jordan inverse without exchange of rows. M is n x 2n with the matrix in its left
// n x n block; on return M[i][n + j] is element (i, j) of the inverse and the left block holds
// work values. A pivot below 1e-15 in magnitude borrows the first later row that has a usable
// entry in its column. Throws FpError when an arithmetic fault occurs (an exactly zero pivot,
// overflow); M is then undefined.
void InvertMatrix(TMatrix& M, int n);

}  // namespace curvalon
