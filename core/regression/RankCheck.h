#pragma once
// Coefficients that a design cannot tell apart: columns of a design (or Jacobian) that lie in
// the span of the columns before them, and the words that say so.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "regression/DefType.h"

namespace curvalon {

// Column `column` is a combination of the independent columns `on` (all before it); `on` is
// empty when the column is zero.
struct TDependentColumn {
    int column = 0;
    std::vector<int> on;
};

// The columns of A (n x p, not changed) that are dependent on the columns before them: taken
// in order, each column is orthogonalised (twice) against the independent ones before it, and
// counts as dependent when less than tol of its length is left. The independent columns it is
// made of are those that carry more than a millionth of its length. Earlier columns are kept
// in preference to later ones, so the coefficients named first are the ones a user reads as
// estimated.
std::vector<TDependentColumn> DependentColumns(int n, int p, const TMatrix& A, double tol);

// The message of a fit refused for dependent columns; coef[j] is the coefficient number of
// column j. Which hint ends it depends on where the columns come from.
enum class TRankSource { rsMultipleLinear, rsPolynomial, rsJacobian };
std::string RankDeficientText(const std::vector<TDependentColumn>& dependent,
                              std::span<const int> coef, TRankSource source);

// The message for a linear design A (n x p) in which the solver found `missing` dependent
// columns: they are looked for in order, with the solver's tolerance first and looser ones
// until as many are found (rounding of long columns can leave a little more than the
// solver's own test would).
std::string LinearRankText(const TMatrix& A, int n, int p, int missing, TRankSource source);

// The message for a Jacobian whose triangular factor R (np x np, JᵀJ = RᵀR: its columns have
// the lengths and angles of the Jacobian's) has a column with less than 1e-7 of its length
// outside the span of the columns before it; iv[v] is the coefficient of column v. Empty
// when there is none. The tolerance is that of finite differences, whose derivatives keep
// about half the digits.
std::string JacobianRankText(const TMatrix& R, int np, std::span<const std::uint16_t> iv);

}  // namespace curvalon
