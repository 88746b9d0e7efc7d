// Exact Kendall probability for n = 11 (39 916 800 orderings): the program's enumeration, which
// updates the score by the pairs a swap touches, against the same enumeration recomputing all
// 55 pairs for every ordering (the baseline). Both must count the same hits and visits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "analyses/KendallTest.h"
#include "support/Progress.h"

using namespace curvalon;

namespace {

// The ties in both columns (three 5s and two each of 1 and 3 in kX; pairs of 1.8, 2.8 and 4.5 in
// kY) give pairs whose product is zero, so they add nothing to K.
const std::vector<double> kX = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
const std::vector<double> kY = {2.7, 1.8, 2.8, 1.8, 2.8, 4.5, 0.9, 4.5, 2.3, 5.3, 6.0};

// The described enumeration, every pair recomputed per ordering.
TKendallExact recomputeEveryOrdering(const std::vector<double>& x, const std::vector<double>& y,
                                     Progress& progress) {
    const int n = static_cast<int>(x.size());
    // p is the current ordering of the y indices; c[level] counts how many swaps have been made at
    // each level of the enumeration.
    std::vector<int> p(n), c(n, 0);
    for (int i = 0; i < n; ++i) p[i] = i;
    // Sign of (x_i - x_j)(y_p[i] - y_p[j]) summed over all i < j, which is 55 pairs for n = 11.
    auto score = [&] {
        std::int64_t K = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const double d = (x[i] - x[j]) * (y[p[i]] - y[p[j]]);
                K += (d > 0) - (d < 0);
            }
        return K;
    };
    TKendallExact r;
    r.K = score();
    // The count is one-sided in the direction of the observed score: K >= 0 counts orderings
    // scoring at least K, otherwise those scoring at most K, ties included.
    const bool upper = r.K >= 0;
    progress.Reset("");
    // N = n! = 39 916 800; it only scales the progress bar to a percentage.
    std::int64_t N = 1;
    for (int i = 2; i <= n; ++i) N *= i;
    std::int64_t visits = 0, hits = 0;
    int level = n - 2;
    bool stop = progress.isCancel();
    while (!stop) {
        if (level == n - 2) {
            ++visits;
            // Progress and cancellation are checked on visits 1, 101, 201, … to keep them out of
            // the inner cost.
            if (visits % 100 == 1) {
                progress.BarPosition(static_cast<int>(std::lround(visits * 100.0 / N)));
                stop = progress.isCancel();
            }
            const std::int64_t K = score();
            if (upper ? K >= r.K : K <= r.K) ++hits;
        }
        ++c[level];
        // A level is done after n - level - 1 swaps; with 4 elements [a,b,c,d] at that level, the
        // swaps give [b,a,c,d], [c,a,b,d], [d,a,b,c].
        if (c[level] >= n - level) {
            if (level == 0) {
                // P is set only when level 0 finishes, after all n! orderings have been visited.
                r.P = static_cast<double>(hits) / visits;
                break;
            }
            // Rotating left by one restores this suffix, so [d,a,b,c] becomes [a,b,c,d] again
            // before the outer level swaps.
            std::rotate(p.begin() + level, p.begin() + level + 1, p.end());
            c[level] = 0;
            --level;
        } else {
            std::swap(p[level], p[level + c[level]]);
            level = n - 2;
        }
    }
    r.visits = visits;
    r.hits = hits;
    return r;
}

void BM_KendallExact11_Recompute(benchmark::State& st) {
    NullProgress progress;
    TKendallExact r;
    for (auto _ : st) {
        r = recomputeEveryOrdering(kX, kY, progress);
        benchmark::DoNotOptimize(r);
    }
    st.counters["hits"] = static_cast<double>(r.hits);
    st.counters["visits"] = static_cast<double>(r.visits);
}

void BM_KendallExact11_Incremental(benchmark::State& st) {
    NullProgress progress;
    TKendallExact r;
    for (auto _ : st) {
        r = KendallExactP(kX, kY, progress);
        benchmark::DoNotOptimize(r);
    }
    // The check runs once, outside the timed loop; any difference in K, hits or visits marks the
    // run as an error.
    const TKendallExact base = recomputeEveryOrdering(kX, kY, progress);
    if (base.hits != r.hits || base.visits != r.visits || base.K != r.K)
        st.SkipWithError("counts differ from the baseline");
    st.counters["hits"] = static_cast<double>(r.hits);
    st.counters["visits"] = static_cast<double>(r.visits);
}

}  // namespace

BENCHMARK(BM_KendallExact11_Recompute)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KendallExact11_Incremental)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
