/*
 * Finds the columns of a matrix that lie in the span of the columns before them, and says which
 * earlier columns each one is made of. It does this by Gram–Schmidt with a second orthogonalising
 * pass, then turns the result into the message of a refused fit. LinearRankText retries
 * DependentColumns with looser tolerances until the solver's count of dependent columns is
 * reached. JacobianRankText uses one fixed tolerance on a square factor. Both name columns through
 * RankDeficientText, which groups columns that depend on the same others.
 */
#include "regression/RankCheck.h"

#include <cmath>
#include <map>

#include "regression/FitTexts.h"

namespace curvalon {

std::vector<TDependentColumn> DependentColumns(int n, int p, const TMatrix& A, double tol) {
    std::vector<TDependentColumn> out;
    std::vector<std::vector<double>> Q;  // orthonormal directions of the independent columns
    std::vector<int> independent;
    std::vector<double> length;  // of each independent column
    TMatrix R;                   // R[i][j]: column independent[j] along Q[i], i <= j
    for (int k = 0; k < p; ++k) {
        std::vector<double> v(static_cast<std::size_t>(n));
        double len = 0;
        for (int i = 0; i < n; ++i) {
            v[i] = A[i][k];
            len += v[i] * v[i];
        }
        len = std::sqrt(len);
        // The negated test also catches NaN: a zero or NaN column is recorded as dependent on
        // nothing.
        if (!(len > 0)) {
            out.push_back({k, {}});
            continue;
        }
        // h sums the components along each Q over both passes, so it holds the column's full
        // projection even though the second pass only removes what rounding left after the first.
        std::vector<double> h(Q.size(), 0.0);
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t q = 0; q < Q.size(); ++q) {
                double d = 0;
                for (int i = 0; i < n; ++i) d += Q[q][i] * v[i];
                for (int i = 0; i < n; ++i) v[i] -= d * Q[q][i];
                h[q] += d;
            }
        double left = 0;
        for (double e : v) left += e * e;
        left = std::sqrt(left);
        // Dependent when what is left is at most tol of the length: with tol 1e-8 and len 2, left
        // ≤ 2e-8 qualifies, and so does a NaN left.
        if (!(left > tol * len)) {
            // v ≈ Σ c_j·column_j: back-substitution in the triangle of the independent columns.
            const std::size_t r = Q.size();
            std::vector<double> c(r, 0.0);
            // Runs i from r−1 down to 0 without unsigned wrap-around. R[i][i] is a left that
            // passed the test above, so it is positive.
            for (std::size_t i = r; i-- > 0;) {
                double a = h[i];
                for (std::size_t j = i + 1; j < r; ++j) a -= R[i][j] * c[j];
                c[i] = a / R[i][i];
            }
            TDependentColumn d{k, {}};
            for (std::size_t j = 0; j < r; ++j)
                if (std::fabs(c[j]) * length[j] > 1e-6 * len) d.on.push_back(independent[j]);
            out.push_back(std::move(d));
            continue;
        }
        for (double& e : v) e /= left;
        Q.push_back(std::move(v));
        independent.push_back(k);
        length.push_back(len);
        // Appending h as a new column and a row with the diagonal left keeps R upper triangular in
        // the order of `independent`.
        for (std::size_t i = 0; i < R.size(); ++i) R[i].push_back(h[i]);
        R.emplace_back(Q.size(), 0.0);
        R.back().back() = left;
    }
    return out;
}

std::string RankDeficientText(const std::vector<TDependentColumn>& dependent,
                              std::span<const int> coef, TRankSource source) {
    auto name = [&](int column) {
        return "C" + std::to_string(coef[static_cast<std::size_t>(column)]);
    };
    auto list = [&](const std::vector<int>& columns) {
        std::string s;
        for (std::size_t i = 0; i < columns.size(); ++i) s += (i ? ", " : "") + name(columns[i]);
        return s;
    };
    // Columns that depend on the same others are named together.
    std::map<std::vector<int>, std::vector<int>> groups;
    // The map sorts its keys, so `order` keeps the groups in the order they first appear.
    std::vector<std::vector<int>> order;
    for (const TDependentColumn& d : dependent) {
        auto [it, added] = groups.try_emplace(d.on);
        if (added) order.push_back(d.on);
        it->second.push_back(d.column);
    }
    std::string text = fit_text::kRankDeficientHead;
    for (const auto& on : order) {
        text += "\n";
        text += on.empty() ? fit_text::NoEffectText(list(groups[on]))
                           : fit_text::CannotTellApartText(list(groups[on]), list(on));
    }
    text += "\n";
    text += source == TRankSource::rsMultipleLinear ? fit_text::kRankHintLinear
            : source == TRankSource::rsPolynomial   ? fit_text::kRankHintPolynomial
                                                    : fit_text::kRankHintJacobian;
    return text;
}

std::string LinearRankText(const TMatrix& A, int n, int p, int missing, TRankSource source) {
    std::vector<TDependentColumn> dep;
    // Tightest first. If no tolerance reaches `missing`, the result at 1e-6 is used.
    for (double tol : {1e-14, 1e-12, 1e-10, 1e-8, 1e-6}) {
        dep = DependentColumns(n, p, A, tol);
        if (static_cast<int>(dep.size()) >= missing) break;
    }
    std::vector<int> coef(static_cast<std::size_t>(p));
    // Linear designs name each column by its own index.
    for (int j = 0; j < p; ++j) coef[j] = j;
    return RankDeficientText(dep, coef, source);
}

std::string JacobianRankText(const TMatrix& R, int np, std::span<const std::uint16_t> iv) {
    const std::vector<TDependentColumn> dep = DependentColumns(np, np, R, 1e-7);
    if (dep.empty()) return {};
    std::vector<int> coef(iv.begin(), iv.end());
    return RankDeficientText(dep, coef, TRankSource::rsJacobian);
}

}  // namespace curvalon
