#include "analyses/KendallTest.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "analyses/AnalysesTexts.h"
#include "regression/CalProb.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

inline int sign(double v) { return (v > 0) - (v < 0); }

// Sifts the value at heap node i (1-based, heap of size n) down along the larger child.
void siftDown(double* a1, int i, int n) {
    const double held = a1[i];
    while (2 * i <= n) {
        int ch = 2 * i;
        if (ch < n && a1[ch + 1] > a1[ch]) ++ch;
        if (!(a1[ch] > held)) break;
        a1[i] = a1[ch];
        i = ch;
    }
    a1[i] = held;
}

}  // namespace

void Sort(TSortOrder order, int count, double* a) {
    if (count < 2) return;
    double* a1 = a - 1;  // heap arithmetic is 1-based
    for (int i = count; i >= 1; --i) siftDown(a1, i, count);
    for (int j = count; j >= 2; --j) {
        std::swap(a1[1], a1[j]);
        siftDown(a1, 1, j - 1);
    }
    if (order == descent)
        for (int i = 1; i <= count / 2; ++i) std::swap(a1[i], a1[count + 1 - i]);
}

TTieStats TieStats(std::span<const double> a) {
    std::vector<double> s(a.begin(), a.end());
    Sort(ascent, static_cast<int>(s.size()), s.data());
    TTieStats r;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] == s[i]) ++j;
        const double t = static_cast<double>(j - i);
        if (t > 1) {
            r.A += t * (t - 1) * (2 * t + 5);
            r.B += t * (t - 1) * (t - 2);
            r.C += t * (t - 1);
        }
        i = j;
    }
    return r;
}

namespace {

// Pairs i < j with a[i] > a[j], a sorted ascending on return (merge sort through tmp).
std::int64_t countInversions(std::vector<double>& a, std::vector<double>& tmp, std::size_t lo, std::size_t hi) {
    if (hi - lo < 2) return 0;
    const std::size_t mid = lo + (hi - lo) / 2;
    std::int64_t inv = countInversions(a, tmp, lo, mid) + countInversions(a, tmp, mid, hi);
    std::size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
        if (a[j] < a[i]) {
            inv += static_cast<std::int64_t>(mid - i);
            tmp[k++] = a[j++];
        } else {
            tmp[k++] = a[i++];
        }
    }
    while (i < mid) tmp[k++] = a[i++];
    while (j < hi) tmp[k++] = a[j++];
    std::copy(tmp.begin() + static_cast<std::ptrdiff_t>(lo), tmp.begin() + static_cast<std::ptrdiff_t>(hi),
              a.begin() + static_cast<std::ptrdiff_t>(lo));
    return inv;
}

// Σ t(t-1)/2 over the runs of equal values of a sorted sequence, as eq says equal.
template <class It, class Eq>
std::int64_t tiedPairs(It first, It last, Eq eq) {
    std::int64_t pairs = 0;
    while (first != last) {
        It run = first + 1;
        while (run != last && eq(*run, *first)) ++run;
        const auto t = static_cast<std::int64_t>(run - first);
        pairs += t * (t - 1) / 2;
        first = run;
    }
    return pairs;
}

}  // namespace

std::int64_t KendallScore(std::span<const double> x, std::span<const double> y) {
    // K = Σ_{i<j} sign(x_i - x_j)·sign(y_i - y_j), counted in O(n log n): with the pairs sorted
    // by x and then y, K = all pairs − pairs tied in x − pairs tied in y + pairs tied in both
    // − 2·(pairs out of order in y). For doubles sign(a - b) is the comparison of a and b
    // (a difference of distinct values is never 0, and ∞ - ∞ is NaN, a tie), so this is the
    // same integer as the sum over pairs. A NaN difference counts 0 in every pair: an
    // observation with a NaN takes part in none.
    const std::size_t n = std::min(x.size(), y.size());
    std::vector<std::pair<double, double>> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(x[i]) && !std::isnan(y[i])) v.emplace_back(x[i], y[i]);
    std::sort(v.begin(), v.end());
    const auto m = static_cast<std::int64_t>(v.size());
    const std::int64_t all = m * (m - 1) / 2;
    const std::int64_t tiedX = tiedPairs(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
    const std::int64_t tiedXY = tiedPairs(v.begin(), v.end(), [](const auto& a, const auto& b) { return a == b; });
    std::vector<double> ys(v.size()), tmp(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) ys[i] = v[i].second;
    const std::int64_t discordant = countInversions(ys, tmp, 0, ys.size());
    const std::int64_t tiedY = tiedPairs(ys.begin(), ys.end(), [](double a, double b) { return a == b; });
    return all - tiedX - tiedY + tiedXY - 2 * discordant;
}

double KendallVariance(int n, const TTieStats& tx, const TTieStats& ty) {
    const double d = n;
    double var = (d * (d - 1) * (2 * d + 5) - tx.A - ty.A) / 18;
    const double d3 = 9 * d * (d - 1) * (d - 2);
    if (d3 > 0) var += tx.B * ty.B / d3;  // with fewer than three values B is 0 anyway
    const double d2 = 2 * d * (d - 1);
    if (d2 > 0) var += tx.C * ty.C / d2;
    return var;
}

double KendallNormalP(int n, std::int64_t K, const TTieStats& tx, const TTieStats& ty) {
    const double var = KendallVariance(n, tx, ty);
    if (!(var > 0)) return 1.0;
    const double z = (std::fabs(static_cast<double>(K)) - 1) / std::sqrt(var);
    // The tail itself, not 1 − Φ(z): a strong correlation puts z where Φ(z) rounds to 1.
    return UpperTailNormal(z);
}

TKendallExact KendallExactP(std::span<const double> x, std::span<const double> y,
                            Progress& progress) {
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    if (n < 2 || n > 20) throw std::out_of_range("KendallExactP: n outside 2..20");
    // Signs by position for x and by element for y; the score of an ordering p is
    // Σ_{i<j} sx[i][j]·sy[p[i]][p[j]].
    signed char sx[20][20], sy[20][20];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            sx[i][j] = static_cast<signed char>(sign(x[i] - x[j]));
            sy[i][j] = static_cast<signed char>(sign(y[i] - y[j]));
        }
    int p[20], c[20];
    // saved[L]: the score when the current cycle of level L began. A level's cycle ends with a
    // rotation that brings p[L..n-1] back to where the cycle began, so its score comes back too.
    std::int64_t saved[20];
    for (int i = 0; i < n; ++i) {
        p[i] = i;
        c[i] = 0;
    }
    TKendallExact r;
    r.K = KendallScore(x.first(n), y.first(n));
    const std::int64_t Kobs = r.K;
    const bool upper = Kobs >= 0;
    std::int64_t K = Kobs;
    for (int i = 0; i < n; ++i) saved[i] = Kobs;

    progress.Reset(analyses_text::kKendallProgress);
    std::int64_t N = 1;
    for (int i = 2; i <= n; ++i) N *= i;
    std::int64_t visits = 0, hits = 0;
    // Counts one complete ordering of score k; false once the user has stopped.
    bool stop = progress.isCancel();
    auto visit = [&](std::int64_t k) {
        ++visits;
        // The stop flag can only change while the bar lets pending events run: read it then.
        if (visits % 100 == 1) {
            progress.BarPosition(static_cast<int>(
                std::lround(static_cast<double>(visits) * 100.0 / static_cast<double>(N))));
            stop = progress.isCancel();
        }
        if (upper ? k >= Kobs : k <= Kobs) ++hits;
        return !stop;
    };
    // The last level only ever swaps the last two positions and rotates them back: its two
    // orderings are taken together, and p, c and K stay as they were.
    const int a2 = n - 2, b2 = n - 1;
    int leafWeight[20];
    for (int k = 0; k < a2; ++k) leafWeight[k] = sx[a2][k] - sx[b2][k];
    const int leafPair = -2 * sx[a2][b2];
    while (!stop) {
        if (!visit(K)) break;
        const signed char* syu = sy[p[a2]];
        const signed char* syv = sy[p[b2]];
        int leaf = leafPair * syu[p[b2]];
        for (int k = 0; k < a2; ++k) leaf += leafWeight[k] * (syv[p[k]] - syu[p[k]]);
        if (!visit(K + leaf)) break;
        // Climb to the next level that still has a swap to make, rotating the finished ones
        // back; a level's cycle ends where it began, and so does its score.
        int level = n - 3;
        for (;;) {
            if (level < 0) break;
            ++c[level];
            if (c[level] < n - level) break;
            std::rotate(p + level, p + level + 1, p + n);
            c[level] = 0;
            K = saved[level];
            --level;
        }
        if (level < 0) {
            r.P = static_cast<double>(hits) / static_cast<double>(visits);
            break;
        }
        const int a = level, b = level + c[level];
        const int u = p[a], v = p[b];
        // Only the pairs that hold position a or b change.
        const signed char* sxa = sx[a];
        const signed char* sxb = sx[b];
        const signed char* su = sy[u];
        const signed char* sv = sy[v];
        int delta = -2 * sxa[b] * su[v];
        for (int k = 0; k < a; ++k) delta += (sxa[k] - sxb[k]) * (sv[p[k]] - su[p[k]]);
        for (int k = a + 1; k < b; ++k) delta += (sxa[k] - sxb[k]) * (sv[p[k]] - su[p[k]]);
        for (int k = b + 1; k < n; ++k) delta += (sxa[k] - sxb[k]) * (sv[p[k]] - su[p[k]]);
        K += delta;
        p[a] = v;
        p[b] = u;
        for (int L = level + 1; L <= n - 2; ++L) saved[L] = K;
    }
    r.visits = visits;
    r.hits = hits;
    progress.Finish();
    return r;
}

std::optional<TKendallOutcome> KendallTest(const TAnalysisInput& in, Progress& progress) {
    namespace tx = analyses_text;
    const int n = in.n;
    if (n < 2) {
        prompter().message(MsgKind::Error, tx::kKendallTooFew);
        return std::nullopt;
    }
    TKendallOutcome out;
    if (n < 12) out.exact = prompter().question(tx::kKendallAskExact);
    out.text = std::string(out.exact ? tx::kKendallExactHead : tx::kKendallNormalHead) + "\n" +
               tx::kKendallCount + FormatInt(n);
    const std::span<const double> y = in.y.first(static_cast<std::size_t>(n));
    const TTieStats ty = TieStats(y);
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int k = 1; k <= in.m; ++k) {
        for (int j = 0; j < n; ++j) w[j] = in.xAt(j, k);
        TKendallRow row;
        if (out.exact) {
            const TKendallExact e = KendallExactP(w, y, progress);
            if (e.P < 0) return std::nullopt;
            row.K = e.K;
            row.P = e.P;
        } else {
            row.K = KendallScore(w, y);
            row.P = KendallNormalP(n, row.K, TieStats(w), ty);
        }
        const std::string xName = k - 1 < static_cast<int>(in.xNames.size())
                                      ? in.xNames[k - 1]
                                      : std::string(tx::kFactorPrefix).append(FormatInt(k));
        out.text += "\n" + in.yName + tx::kKendallVs + xName + "\n" + tx::kKendallK +
                    FormatInt(row.K) + tx::kKendallP + FormatGeneral(row.P, 5) + tx::kKendallClose;
        out.rows.push_back(row);
    }
    prompter().captioned(MsgKind::Information, tx::kKendallCaption, out.text);
    return out;
}

}  // namespace curvalon
