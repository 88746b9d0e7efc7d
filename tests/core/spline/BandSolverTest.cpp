/*
 * Tests the band solver against a dense reference. Random diagonally dominant band matrices with
 * two sub-diagonals are solved by SolveBandQuiet and by Gaussian elimination on a full copy, and
 * the solutions, the log-determinants and the residuals must agree. Further cases cover an
 * indefinite matrix, and pivots at or below the tolerance with the status and error text each
 * gives. A last case has a first pivot just above the tolerance. SolveBand's messages are captured
 * by a ScriptedPrompter that ScopedPrompter installs for the scope.
 */
#include "spline/BandSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "spline/SplineTexts.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

using Dense = std::vector<std::vector<double>>;

// Reads every entry through full(i, j), so the dense reference sees exactly the matrix the band
// type reports.
Dense toDense(const TBandMatrix& A) {
    const int n = A.size();
    Dense d(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) d[i][j] = A.full(i, j);
    return d;
}

// Gaussian elimination with partial pivoting on a dense copy: the solution and ln|det|.
std::vector<double> denseSolve(Dense a, std::vector<double> b, double* logAbsDet) {
    const int n = static_cast<int>(b.size());
    double ld = 0.0;
    // Each column's largest-magnitude entry is swapped up before eliminating. A row swap changes
    // only the determinant's sign, so summing ln|pivot| still gives ln|det|.
    for (int k = 0; k < n; ++k) {
        int piv = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[piv][k])) piv = i;
        std::swap(a[k], a[piv]);
        std::swap(b[k], b[piv]);
        ld += std::log(std::fabs(a[k][k]));
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j < n; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    // Back substitution on the upper triangle left in a, from the last row upward.
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    // The pointer may be null when only the solution is wanted, as in the indefinite test.
    if (logAbsDet) *logAbsDet = ld;
    return x;
}

// A symmetric positive definite band: random off-diagonals, dominant diagonal of varied size.
TBandMatrix randomSpdBand(int n, std::mt19937_64& rng, double scale) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    TBandMatrix A(n);
    for (int i = 0; i < n; ++i) {
        // Only the two sub-diagonals are written, and the diagonal is filled afterwards.
        if (i >= 1) A.at(i, 1) = scale * u(rng);
        if (i >= 2) A.at(i, 2) = scale * u(rng);
    }
    // The diagonal is set in a second pass so that each row's sum can read its neighbours on both
    // sides. Example at scale 1: off-diagonal magnitudes summing to 1.6 and |u| = 0.5 give 1.6 +
    // 0.1 + 1.5 = 3.2.
    for (int i = 0; i < n; ++i) {
        double off = 0;
        for (int j = i - 2; j <= i + 2; ++j)
            if (j != i) off += std::fabs(A.full(i, j));
        // The margin over the row sum lies between 0.1·scale and 3.1·scale, so every row stays
        // strictly dominant at any scale.
        A.at(i, 0) = off + scale * (0.1 + std::fabs(u(rng)) * 3);
    }
    return A;
}

TEST(BandSolver, SolutionAndLogDeterminantAgreeWithDenseElimination) {
    struct Case {
        int n;
        double scale;
    };
    // Sizes 1 and 2 are the smallest bands, and the scales from 1e-3 to 1e4 move the pivots far
    // from unity.
    const Case cases[] = {{1, 1.0}, {2, 1.0}, {3, 2.5}, {4, 1e-3}, {10, 1.0}, {57, 1e4}, {200, 0.7}};
    // A fixed seed makes every run see the same matrices and right-hand sides.
    std::mt19937_64 rng(5);
    for (const Case& c : cases) {
        const TBandMatrix A = randomSpdBand(c.n, rng, c.scale);
        std::vector<double> r(c.n);
        std::uniform_real_distribution<double> u(-5.0, 5.0);
        for (double& v : r) v = u(rng);
        double denseLogDet = 0;
        const std::vector<double> expected = denseSolve(toDense(A), r, &denseLogDet);
        // The solve works in place on z, so r is kept for the residual check below.
        std::vector<double> z = r;
        ASSERT_EQ(SolveBandQuiet(A, z, -1.0), TBandStatus::bsOk) << "n=" << c.n;
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(z[i], expected[i], 1e-10 * (1 + std::fabs(expected[i]))) << "n=" << c.n << " i=" << i;
        EXPECT_NEAR(LogDetBand(A), denseLogDet, 1e-10 * (1 + std::fabs(denseLogDet))) << "n=" << c.n;
        // The residual of the band solution in the full matrix.
        const Dense d = toDense(A);
        // The residual is checked against the full matrix, independently of the dense solver's
        // answer.
        for (int i = 0; i < c.n; ++i) {
            double s = 0;
            for (int j = 0; j < c.n; ++j) s += d[i][j] * z[j];
            EXPECT_NEAR(s, r[i], 1e-9 * (1 + std::fabs(r[i]))) << "n=" << c.n << " row " << i;
        }
    }
}

TEST(BandSolver, SolvesAnIndefiniteSystemWhosePivotsStayAwayFromZero) {
    // LDLᵀ needs no definiteness, only non-zero pivots: diag(2, -3, 4, -1, 5) plus a coupling.
    TBandMatrix A(5);
    const double diag[] = {2, -3, 4, -1, 5};
    for (int i = 0; i < 5; ++i) A.at(i, 0) = diag[i];
    for (int i = 1; i < 5; ++i) A.at(i, 1) = 0.5;
    for (int i = 2; i < 5; ++i) A.at(i, 2) = -0.25;
    const std::vector<double> r = {1, 2, 3, 4, 5};
    const std::vector<double> expected = denseSolve(toDense(A), r, nullptr);
    std::vector<double> z = r;
    ASSERT_EQ(SolveBandQuiet(A, z, -1.0), TBandStatus::bsOk);
    // The band result must match the dense pivoted solution.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(z[i], expected[i], 1e-12);
}

TEST(BandSolver, SmallPivotsStopTheSolveWithTheirMessages) {
    struct Case {
        const char* what;
        std::vector<double> diag, off1;
        double tolerance;
        TBandStatus status;
        const char* message;
    };
    // In "second pivot cancels out", rows 0 and 1 are both (1, 1, 0), so the second pivot is 1 −
    // 1·1/1 = 0. The last two cases pass 0.5: a first diagonal of 0.4 and an uncoupled second
    // diagonal of 0.3 each fall below it.
    const Case cases[] = {
        {"first diagonal at the tolerance", {1e-14, 1, 1}, {0, 0, 0}, -1.0,
         TBandStatus::bsFirstPivotSmall, spline_text::kFirstPivotTooSmall},
        {"first diagonal zero", {0, 1, 1}, {0, 0.5, 0}, -1.0, TBandStatus::bsFirstPivotSmall,
         spline_text::kFirstPivotTooSmall},
        {"first diagonal negative and small", {-1e-15, 1}, {0, 0}, -1.0,
         TBandStatus::bsFirstPivotSmall, spline_text::kFirstPivotTooSmall},
        {"second pivot cancels out: rows 0 and 1 equal", {1, 1, 1}, {0, 1, 0}, -1.0,
         TBandStatus::bsPivotSmall, spline_text::kCalculationError},
        {"caller's tolerance", {0.4, 1}, {0, 0}, 0.5, TBandStatus::bsFirstPivotSmall,
         spline_text::kFirstPivotTooSmall},
        {"later pivot below the caller's tolerance", {1, 0.3}, {0, 0}, 0.5,
         TBandStatus::bsPivotSmall, spline_text::kCalculationError},
    };
    for (const Case& c : cases) {
        TBandMatrix A(static_cast<int>(c.diag.size()));
        for (int i = 0; i < A.size(); ++i) {
            A.at(i, 0) = c.diag[i];
            // off1[0] is never read, because row 0 has no entry left of the diagonal.
            if (i >= 1) A.at(i, 1) = c.off1[i];
        }
        // Both solves use a right-hand side of ones, and the quiet call runs before any prompter
        // is installed.
        std::vector<double> z(c.diag.size(), 1.0);
        EXPECT_EQ(SolveBandQuiet(A, z, c.tolerance), c.status) << c.what;
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        std::vector<double> z2(c.diag.size(), 1.0);
        EXPECT_FALSE(SolveBand(A, z2, c.tolerance)) << c.what;
        // Exactly one message must be shown for a failed solve, and it must be an error.
        ASSERT_EQ(sp.shown.size(), 1u) << c.what;
        EXPECT_EQ(sp.shown[0].kind, MsgKind::Error) << c.what;
        EXPECT_EQ(sp.shown[0].text, c.message) << c.what;
    }
}

// A first diagonal of 1e-14 was refused above with a tolerance of −1.0, while 2e-14 must pass with
// no message.
TEST(BandSolver, FirstPivotJustAboveTheToleranceIsAccepted) {
    TBandMatrix A(2);
    A.at(0, 0) = 2e-14;
    A.at(1, 0) = 1;
    std::vector<double> z = {2e-14, 3};
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    ASSERT_TRUE(SolveBand(A, z, -1.0));
    EXPECT_TRUE(sp.shown.empty());
    // With no coupling, the solution is r over the diagonal: 2e-14 / 2e-14 = 1 and 3 / 1 = 3.
    EXPECT_DOUBLE_EQ(z[0], 1.0);
    EXPECT_DOUBLE_EQ(z[1], 3.0);
}

}  // namespace
}  // namespace curvalon
