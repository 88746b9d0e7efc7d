// Columns of a design that lie in the span of the columns before them, and the message that
// names their coefficients.
#include "regression/RankCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "regression/FitTexts.h"

namespace curvalon {
namespace {

// Builds an n x p matrix from column vectors. Every column must be as long as the first.
TMatrix columns(const std::vector<std::vector<double>>& cols) {
    const int n = static_cast<int>(cols[0].size()), p = static_cast<int>(cols.size());
    TMatrix A = NewMatrix(n, p);
    for (int j = 0; j < p; ++j)
        for (int i = 0; i < n; ++i) A[i][j] = cols[j][i];
    return A;
}

TEST(DependentColumns, NamesLaterColumnsByTheEarlierOnesTheyAreMadeOf) {
    const std::vector<double> one = {1, 1, 1, 1, 1}, x = {1, 2, 3, 4, 6}, z = {0.5, -1, 2, 0, 1};
    std::vector<double> x2(5), sum(5), zero(5, 0.0), third(5);
    for (int i = 0; i < 5; ++i) {
        x2[i] = x[i] * x[i];
        // sum = 3·one − 0.1·z, so it lies in the span of columns 0 and 2.
        sum[i] = 3 * one[i] - 0.1 * z[i];
        third[i] = 1e-3 * x[i];
    }
    struct Case {
        const char* what;
        std::vector<std::vector<double>> cols;
        std::vector<TDependentColumn> expected;
    } cases[] = {
        {"independent", {one, x, x2, z}, {}},
        {"a repeated column", {one, x, x, x}, {{2, {1}}, {3, {1}}}},
        {"a constant column is the intercept's", {one, x, one}, {{2, {0}}}},
        {"a combination of two", {one, x, z, sum}, {{3, {0, 2}}}},
        {"a zero column", {one, zero, x}, {{1, {}}}},
        {"a scaled copy, however small", {one, x, third}, {{2, {1}}}},
    };
    for (const Case& c : cases) {
        const TMatrix A = columns(c.cols);
        // Each result names a dependent column and the earlier columns that make it up; a zero
        // column has an empty list.
        const auto dep = DependentColumns(5, static_cast<int>(c.cols.size()), A, 1e-14);
        ASSERT_EQ(dep.size(), c.expected.size()) << c.what;
        for (std::size_t k = 0; k < dep.size(); ++k) {
            EXPECT_EQ(dep[k].column, c.expected[k].column) << c.what;
            EXPECT_EQ(dep[k].on, c.expected[k].on) << c.what;
        }
    }
    // Nearly but not exactly dependent: independent at the solver's tolerance, dependent at a
    // looser one.
    std::vector<double> near = x;
    // A perturbation of 1e-9 in one entry leaves the column only slightly outside the span of the
    // earlier columns.
    near[2] += 1e-9;
    const TMatrix A = columns({one, x, near});
    EXPECT_TRUE(DependentColumns(5, 3, A, 1e-14).empty());
    EXPECT_EQ(DependentColumns(5, 3, A, 1e-7).size(), 1u);
}

TEST(RankDeficientText, GroupsCoefficientsThatDependOnTheSameOnes) {
    const std::vector<TDependentColumn> dep = {{2, {1}}, {3, {1}}, {4, {0, 1}}, {5, {}}};
    // Maps column positions to coefficient numbers, so column 5 is reported as C7.
    const std::vector<int> coef = {0, 1, 2, 3, 4, 7};
    // Columns with the same list of earlier columns share one line. A column with an empty list
    // gets the line saying its value changes nothing.
    EXPECT_EQ(RankDeficientText(dep, coef, TRankSource::rsMultipleLinear),
              "係数を区別して推定できないため、計算を中止しました。\n"
              "C2, C3 は C1 と区別できません。\n"
              "C4 は C0, C1 と区別できません。\n"
              "C7 の値を変えても式の値が変わりません。\n"
              "同じ列や一次従属な列を説明変数から除いて下さい。");
    // The Jacobian's columns are those of the free coefficients: C1 held constant.
    TMatrix R = NewMatrix(2, 2);
    R[0][0] = 2;
    R[0][1] = 4;  // the second column is twice the first
    // Jacobian columns 0 and 1 belong to C0 and C2.
    const std::uint16_t iv[] = {0, 2};
    EXPECT_EQ(JacobianRankText(R, 2, iv), std::string(fit_text::kRankDeficientHead) + "\n" +
                                              fit_text::CannotTellApartText("C2", "C0") + "\n" +
                                              fit_text::kRankHintJacobian);
    // Giving the second column its own component makes R full rank, and the text is empty.
    R[1][1] = 1e-3;
    EXPECT_EQ(JacobianRankText(R, 2, iv), "");
}

}  // namespace
}  // namespace curvalon
