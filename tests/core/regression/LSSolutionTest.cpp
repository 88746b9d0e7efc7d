// Least-squares solver and matrix inverse.
#include <cfenv>
#include <cmath>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "regression/LSSolution.h"
#include "regression/RegressionText.h"
#include "support/FpFault.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

using ::testing::ElementsAre;

TMatrix fromRows(const std::vector<std::vector<double>>& rows) { return rows; }

// Gaussian elimination with partial pivoting on a small dense system: the independent route
// the solver's answers are compared with.
std::vector<double> solveDense(std::vector<std::vector<double>> M, std::vector<double> b) {
    const int n = static_cast<int>(b.size());
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(M[r][c]) > std::fabs(M[piv][c])) piv = r;
        std::swap(M[c], M[piv]);
        std::swap(b[c], b[piv]);
        for (int r = c + 1; r < n; ++r) {
            const double f = M[r][c] / M[c][c];
            for (int k = c; k < n; ++k) M[r][k] -= f * M[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= M[r][k] * x[k];
        x[r] = s / M[r][r];
    }
    return x;
}

// Solution of the normal equations AᵀA x = Aᵀy.
std::vector<double> normalEquations(const TMatrix& A, const std::vector<double>& y, int n, int p) {
    std::vector<std::vector<double>> N(p, std::vector<double>(p, 0.0));
    std::vector<double> b(p, 0.0);
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j < p; ++j)
            for (int k = 0; k < n; ++k) N[i][j] += A[k][i] * A[k][j];
        for (int k = 0; k < n; ++k) b[i] += A[k][i] * y[k];
    }
    return solveDense(N, b);
}

struct Solved {
    bool ok;
    std::vector<double> x, y;
    LSDiagnostics diag;
    TMatrix A;
};

Solved solve(TMatrix A, std::vector<double> y, double xFill = 0.0) {
    const int n = static_cast<int>(y.size());
    const int p = static_cast<int>(A.at(0).size());
    Solved s;
    s.x.assign(p, xFill);
    std::vector<double> work(p, 0.0);
    s.ok = SolveLeastSquares(n, p, A, s.x, y, work, &s.diag);
    s.y = y;
    s.A = std::move(A);
    return s;
}

TEST(SolveLeastSquares, SquareSystemGivesExactSolutionAndZeroResidual) {
    const TMatrix A = fromRows({{4, -2, 1}, {3, 6, -4}, {2, 1, 8}});
    const std::vector<double> want = {1.5, -2, 0.25};
    std::vector<double> y(3, 0.0);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) y[k] += A[k][c] * want[c];
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    Solved s = solve(A, y);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.diag.rank, 3);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(s.x[c], want[c], 1e-13) << c;
    for (double r : s.y) EXPECT_NEAR(r, 0.0, 1e-13);
    EXPECT_TRUE(pr.shown.empty());
}

TEST(SolveLeastSquares, OverdeterminedMatchesNormalEquations) {
    // Quadratic in t with an extra regressor, seven observations, not an exact fit.
    const TMatrix A = fromRows({{1, 0, 0, 0.3},
                                {1, 1, 1, -1.2},
                                {1, 2, 4, 0.7},
                                {1, 3, 9, 2.1},
                                {1, 4, 16, -0.4},
                                {1, 5, 25, 1.6},
                                {1, 6, 36, 0.0}});
    const std::vector<double> y = {1.1, 2.9, 7.2, 12.8, 21.3, 30.7, 43.4};
    const int n = 7, p = 4;
    const std::vector<double> want = normalEquations(A, y, n, p);

    Solved s = solve(A, y);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.diag.rank, p);
    for (int c = 0; c < p; ++c) EXPECT_NEAR(s.x[c], want[c], 1e-11 * (1 + std::fabs(want[c]))) << c;

    // y comes back as the residual y − A·x, orthogonal to every column of the original A.
    for (int k = 0; k < n; ++k) {
        double fit = 0;
        for (int c = 0; c < p; ++c) fit += A[k][c] * s.x[c];
        EXPECT_NEAR(s.y[k], y[k] - fit, 1e-11) << k;
    }
    for (int c = 0; c < p; ++c) {
        double d = 0;
        for (int k = 0; k < n; ++k) d += A[k][c] * s.y[k];
        EXPECT_NEAR(d, 0.0, 1e-10) << c;
    }
    // A now holds orthonormal columns.
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            double d = 0;
            for (int k = 0; k < n; ++k) d += s.A[k][i] * s.A[k][j];
            EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
}

TEST(SolveLeastSquares, SingleColumnIsProjection) {
    const TMatrix A = fromRows({{1}, {2}, {-1}, {3}});
    const std::vector<double> y = {2, 3, 1, 7};
    Solved s = solve(A, y);
    ASSERT_TRUE(s.ok);
    const double aa = 1 + 4 + 1 + 9, ay = 2 + 6 - 1 + 21;
    EXPECT_NEAR(s.x[0], ay / aa, 1e-15);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(s.y[k], y[k] - A[k][0] * ay / aa, 1e-14);
}

TEST(SolveLeastSquares, ColumnOfZerosGoesLastAndGetsZero) {
    // Column 1 is zero; the others are those of the reduced problem.
    const TMatrix A = fromRows({{1, 0, 2}, {1, 0, -1}, {1, 0, 0.5}, {1, 0, 3}, {1, 0, 1}});
    const std::vector<double> y = {4.1, -0.9, 2.2, 6.8, 3.1};
    const TMatrix reduced = fromRows({{1, 2}, {1, -1}, {1, 0.5}, {1, 3}, {1, 1}});
    const std::vector<double> want = normalEquations(reduced, y, 5, 2);

    Solved s = solve(A, y, 99.0);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.diag.rank, 2);
    EXPECT_EQ(s.diag.perm.back(), 1);
    EXPECT_EQ(s.x[1], 0.0);
    EXPECT_NEAR(s.x[0], want[0], 1e-13);
    EXPECT_NEAR(s.x[2], want[1], 1e-13);
}

TEST(SolveLeastSquares, DuplicateColumnIsDependentAndTheEarlierIsKept) {
    // Columns 0 and 2 are equal and have the largest norm: the tie keeps column 0.
    const TMatrix A = fromRows({{3, 1, 3}, {1, 0, 1}, {2, 1, 2}, {4, 0, 4}});
    const std::vector<double> y = {2, 1, 0, 5};
    const TMatrix reduced = fromRows({{3, 1}, {1, 0}, {2, 1}, {4, 0}});
    const std::vector<double> want = normalEquations(reduced, y, 4, 2);

    Solved s = solve(A, y, 99.0);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.diag.rank, 2);
    EXPECT_THAT(s.diag.perm, ElementsAre(0, 1, 2));
    EXPECT_EQ(s.x[2], 0.0);
    EXPECT_NEAR(s.x[0], want[0], 1e-13);
    EXPECT_NEAR(s.x[1], want[1], 1e-13);
}

TEST(SolveLeastSquares, EqualRatiosAtALaterStepKeepTheEarlierPosition) {
    // Column 2 = column 0 + column 1 is the first pivot (largest norm); the swap moves column 0
    // to position 2. Columns 0 and 1 then keep exactly half their length: the tie goes to the
    // earlier position, which now holds column 1, and column 0 is the one dropped.
    const TMatrix A = fromRows({{1, 0, 1}, {0, 1, 1}, {0, 0, 0}});
    const std::vector<double> y = {3, 5, 7};
    Solved s = solve(A, y, 99.0);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.diag.rank, 2);
    EXPECT_THAT(s.diag.perm, ElementsAre(2, 1, 0));
    EXPECT_EQ(s.x[0], 0.0);
    EXPECT_NEAR(s.x[1], 2.0, 1e-14);
    EXPECT_NEAR(s.x[2], 3.0, 1e-14);
    EXPECT_NEAR(s.y[0], 0.0, 1e-14);
    EXPECT_NEAR(s.y[1], 0.0, 1e-14);
    EXPECT_EQ(s.y[2], 7.0);
}

TEST(SolveLeastSquares, RankTestsAtTheirThresholds) {
    // At step 0 the largest squared norm is compared with 1e-50; later, the squared fraction
    // of a column's length left over is compared with (1e-14)².
    struct Case {
        const char* what;
        TMatrix A;
        int rank;
    } cases[] = {
        {"squared norm 1e-52", fromRows({{1e-26, 0}, {0, 0}}), 0},
        {"squared norm 1e-48", fromRows({{1e-24, 0}, {0, 0}}), 1},
        {"leftover fraction 2.5e-29", fromRows({{1, 1}, {0, 5e-15}}), 1},
        {"leftover fraction 9e-28", fromRows({{1, 1}, {0, 3e-14}}), 2},
    };
    for (Case& c : cases) {
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        Solved s = solve(c.A, {1, 1});
        EXPECT_TRUE(s.ok) << c.what;
        EXPECT_EQ(s.diag.rank, c.rank) << c.what;
        EXPECT_EQ(pr.shown.size(), c.rank == 0 ? 1u : 0u) << c.what;
    }
}

TEST(SolveLeastSquares, RankZeroShowsTheErrorBoxAndLeavesXAndYAlone) {
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    const TMatrix A = NewMatrix(4, 3);
    const std::vector<double> y = {1, 2, 3, 4};
    Solved s = solve(A, y, 7.5);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.diag.rank, 0);
    EXPECT_THAT(s.x, ElementsAre(7.5, 7.5, 7.5));
    EXPECT_EQ(s.y, y);
    ASSERT_EQ(pr.shown.size(), 1u);
    EXPECT_FALSE(pr.shown[0].isQuestion);
    EXPECT_EQ(pr.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(pr.shown[0].text, "ヤコビアンが0に近くなりました。");
    EXPECT_EQ(pr.shown[0].text, regression_text::kJacobianNearZero);
}

TEST(SolveLeastSquares, ArithmeticFaultGivesFalseAndDoesNotLeak) {
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    std::feclearexcept(FE_ALL_EXCEPT);
    // Squared column norms overflow.
    Solved s = solve(fromRows({{1e200, 1}, {1e200, 2}, {3, 4}}), {1, 2, 3});
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(pr.shown.empty());
    EXPECT_EQ(fpTest(), FpKind::None);
}

TEST(SolveLeastSquares, StaleFlagsOfTheCallerNeitherFailTheSolveNorGetLost) {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_DIVBYZERO);
    Solved s = solve(fromRows({{2, 0}, {0, 4}}), {1, 1});
    const bool stillSet = std::fetestexcept(FE_DIVBYZERO) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(stillSet);
    EXPECT_NEAR(s.x[0], 0.5, 1e-15);
    EXPECT_NEAR(s.x[1], 0.25, 1e-15);
}

TEST(SolveLeastSquares, UsesOnlyTheGivenPartOfLargerArrays) {
    // n = 3 rows and p = 2 columns of a 4 x 3 array; the rest must be neither read nor written.
    TMatrix A = fromRows({{1, 1, 1e300}, {1, 2, 1e300}, {1, 3, 1e300}, {1e300, 1e300, 1e300}});
    std::vector<double> x = {0, 0, -1}, y = {1, 2, 4, -1}, work = {0, 0, -1};
    ASSERT_TRUE(SolveLeastSquares(3, 2, A, x, y, work));
    EXPECT_NEAR(x[0], -2.0 / 3, 1e-14);
    EXPECT_NEAR(x[1], 1.5, 1e-14);
    EXPECT_EQ(x[2], -1.0);
    EXPECT_EQ(y[3], -1.0);
    EXPECT_EQ(work[2], -1.0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(A[k][2], 1e300);
    EXPECT_EQ(A[3][0], 1e300);
}

// ---- HouseholderR ----------------------------------------------------------------------------

TEST(HouseholderR, TriangularFactorAgainstAnIndependentQR) {
    // R from numpy's QR (LAPACK); rows are unique up to their sign, so both are compared with
    // a positive diagonal. With fewer rows than columns the rows from n on are zero.
    struct Case {
        const char* what;
        std::vector<std::vector<double>> a, r;
    } cases[] = {
        {"4x3",
         {{1, 2, 0}, {2, 1, 1}, {0, 1, 3}, {1, 0, 1}},
         {{2.449489742783178, 1.6329931618554525, 1.2247448713915892},
          {0, 1.825741858350554, 1.0954451150103321},
          {0, 0, 2.880972058177587}}},
        {"2x3", {{3, 1, 4}, {1, 5, 9}},
         {{3.1622776601683795, 2.529822128134704, 6.640783086353599},
          {0, 4.427188724235731, 7.273238618387272},
          {0, 0, 0}}},
        // A zero column is left without a reflection.
        {"zero column", {{0, 1}, {0, 2}}, {{0, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.a.size()), p = static_cast<int>(c.a[0].size());
        TMatrix A = fromRows(c.a), R;
        ASSERT_TRUE(HouseholderR(n, p, A, R)) << c.what;
        ASSERT_EQ(static_cast<int>(R.size()), p) << c.what;
        for (int i = 0; i < p; ++i) {
            const double sign = R[i][i] < 0 ? -1 : 1;
            for (int j = 0; j < p; ++j)
                EXPECT_NEAR(sign * R[i][j], c.r[i][j], 1e-14) << c.what << " " << i << "," << j;
        }
    }
}

TEST(HouseholderR, OverflowReportsFalseWithoutLeakingFlags) {
    std::feclearexcept(FE_ALL_EXCEPT);
    TMatrix A = fromRows({{1e300, 1}, {1e300, 2}}), R;
    EXPECT_FALSE(HouseholderR(2, 2, A, R));
    EXPECT_EQ(fpTest(), FpKind::None);
}

// ---- InvertMatrix ----------------------------------------------------------------------------

// Augmented n x 2n array (plus `extra` trailing columns) holding `a` in its left block.
TMatrix augmented(const std::vector<std::vector<double>>& a, int extra = 0) {
    const int n = static_cast<int>(a.size());
    TMatrix M = NewMatrix(n, 2 * n + extra);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) M[i][j] = a[i][j];
        for (int j = 0; j < extra; ++j) M[i][2 * n + j] = -77;
    }
    return M;
}

TEST(InvertMatrix, HandCheckedInverses) {
    struct Case {
        const char* what;
        std::vector<std::vector<double>> a, inv;
    } cases[] = {
        {"1x1", {{4}}, {{0.25}}},
        {"3x3 with integer inverse",
         {{1, 2, 3}, {0, 1, 4}, {5, 6, 0}},
         {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}}},
        {"zero leading pivot borrows row 1", {{0, 1}, {1, 1}}, {{-1, 1}, {1, 0}}},
        // The middle pivot vanishes after the first elimination and borrows row 2.
        {"zero pivot mid-way", {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}},
         {{1, -3, 2}, {-3, 3, -1}, {2, -1, 0}}},
        // 1e-16 is below the pivot threshold: without the borrowed row the result is wrong.
        {"pivot below 1e-15", {{1e-16, 1}, {1, 1}}, {{-1, 1}, {1, -1e-16}}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.a.size());
        TMatrix M = augmented(c.a, 1);
        InvertMatrix(M, n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(M[i][n + j], c.inv[i][j], 1e-12) << c.what << " " << i << "," << j;
            EXPECT_EQ(M[i][2 * n], -77) << c.what << ": column past the array's block touched";
        }
    }
}

TEST(InvertMatrix, SingularMatrixRaisesFpErrorWithoutLeakingFlags) {
    std::feclearexcept(FE_ALL_EXCEPT);
    for (auto a : {std::vector<std::vector<double>>{{1, 2}, {2, 4}},
                   std::vector<std::vector<double>>{{0}},
                   std::vector<std::vector<double>>{{0, 0, 1}, {0, 0, 2}, {1, 2, 3}}}) {
        TMatrix M = augmented(a);
        EXPECT_THROW(InvertMatrix(M, static_cast<int>(a.size())), FpError);
        EXPECT_EQ(fpTest(), FpKind::None);
    }
}

}  // namespace
}  // namespace curvalon
