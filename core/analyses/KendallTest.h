#pragma once
// Kendall's rank correlation test of y against each explanatory variable: the score K, its
// normal approximation with the tie correction, and the exact permutation probability for
// small samples.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analyses/AnalysisInput.h"
#include "support/Progress.h"

namespace curvalon {

enum TSortOrder { ascent, descent };

// Heap sort of a[0 .. count-1] in place (descent: the ascending result reversed).
void Sort(TSortOrder order, int count, double* a);

// Tie statistics over the groups of equal values (t the size of a group):
// A = Σ t(t-1)(2t+5), B = Σ t(t-1)(t-2), C = Σ t(t-1).
struct TTieStats {
    double A = 0, B = 0, C = 0;
};
TTieStats TieStats(std::span<const double> a);

// K = Σ over pairs i < j of sign((x_i - x_j)(y_i - y_j)).
std::int64_t KendallScore(std::span<const double> x, std::span<const double> y);

// Variance of K under independence with the tie correction. Every product is formed in
// floating point, so large n cannot overflow.
double KendallVariance(int n, const TTieStats& tx, const TTieStats& ty);

// Normal approximation with a continuity correction of 1: Q((|K| - 1)/√Var). A variance of 0
// (one of the two variables entirely tied, or fewer than two observations) gives P = 1.
double KendallNormalP(int n, std::int64_t K, const TTieStats& tx, const TTieStats& ty);

// Exact one-sided probability by enumerating the n! orderings of y against x, the observed one
// first: the share of orderings whose score is at least as far as the observed one in its
// direction (K >= Kobs when Kobs >= 0, K <= Kobs otherwise). P = -1 when stopped through the
// progress dialog. 2 <= n <= 20.
struct TKendallExact {
    double P = -1;
    std::int64_t K = 0;
    std::int64_t visits = 0, hits = 0;
};
TKendallExact KendallExactP(std::span<const double> x, std::span<const double> y,
                            Progress& progress);

// The menu command: asks for the exact method when n < 12, tests every variable and shows the
// result text in a box ("相関のKendallの検定"). Returns nothing when nothing was shown: stopped by
// the user, or refused (n < 2, with a message).
struct TKendallRow {
    std::int64_t K = 0;
    double P = 0;
};
struct TKendallOutcome {
    bool exact = false;
    std::vector<TKendallRow> rows;  // one per explanatory variable
    std::string text;               // the text shown
};
std::optional<TKendallOutcome> KendallTest(const TAnalysisInput& in, Progress& progress);

}  // namespace curvalon
