#!/usr/bin/python3
"""Reference values for the analysis of variance by factor levels, computed with numpy.

Level of x for a factor with break values b: the number of break values <= x
(numpy.searchsorted(b, x, side="right")), so a value equal to a break belongs to the level
above it. With W = sum w:
  the additive model of the main effects (intercept and the indicators of levels 1 .. L_k of
  every factor) is fitted by weighted least squares (numpy.linalg.lstsq on sqrt(w)-scaled
  columns), one factor more at a time, in factor order:
  RSS_k = residual sum of squares with factors 1 .. k, RSS_0 = SST = sum w (y - ybar)^2,
  SS_k  = RSS_{k-1} - RSS_k,  df_k = rank increase (numpy.linalg.matrix_rank),
  SSE   = RSS_m,  dfE = round(W) - rank of the whole model,  MSE = SSE / dfE,
  F_k = (SS_k / df_k) / MSE,  P_k = scipy.stats.f.sf(F_k, df_k, dfE),
  beyond_k = F_k > scipy.stats.f.isf(0.001, df_k, dfE);
  balanced = every two factors meet in proportional weights (W_cd * W == W_c * W_d), where the
  sequential sums of squares are those of each factor alone.

Writes anova_table.txt: "case name m", "breaks k b1 b2 ..." per factor, "obs x1 .. xm y w" per
observation (w as the weight definition gives it), then "expect SST SSE dfE MSE dfT balanced"
and "factor k SS df MS F P beyond" per factor.

Run: /usr/bin/python3 make_anova_table.py   (Debian's python3-scipy)
"""
import numpy as np
from scipy import stats

rng = np.random.default_rng(31)


def case(name, X, y, w, breaks):
    X = np.asarray(X, float)
    y = np.asarray(y, float)
    w = np.asarray(w, float)
    n, m = X.shape
    W = w.sum()
    ybar = (w * y).sum() / W
    sst = (w * (y - ybar) ** 2).sum()
    lines = [f"case {name} {m}"]
    for k, b in enumerate(breaks):
        lines.append(f"breaks {k + 1} " + " ".join(repr(float(v)) for v in b))
    for j in range(n):
        lines.append("obs " + " ".join(repr(float(v)) for v in X[j]) + f" {float(y[j])!r} {float(w[j])!r}")
    levels = [np.searchsorted(np.asarray(b, float), X[:, k], side="right") for k, b in enumerate(breaks)]
    for k, b in enumerate(breaks):
        for c in range(len(b) + 1):
            assert w[levels[k] == c].sum() > 0, (name, k, c)
    balanced = True
    for k in range(m):
        for l in range(k + 1, m):
            for c in range(len(breaks[k]) + 1):
                for d in range(len(breaks[l]) + 1):
                    Wcd = w[(levels[k] == c) & (levels[l] == d)].sum()
                    if abs(Wcd * W - w[levels[k] == c].sum() * w[levels[l] == d].sum()) > 1e-9 * W * W:
                        balanced = False
    sw = np.sqrt(w)
    cols = [np.ones(n)]
    rss_prev, rank_prev = sst, 1
    ss, dfs = [], []
    for k, b in enumerate(breaks):
        for c in range(1, len(b) + 1):
            cols.append((levels[k] == c).astype(float))
        A = np.column_stack(cols) * sw[:, None]
        beta = np.linalg.lstsq(A, sw * y, rcond=None)[0]
        rss = ((sw * y - A @ beta) ** 2).sum()
        rank = np.linalg.matrix_rank(A)
        ss.append(rss_prev - rss)
        dfs.append(rank - rank_prev)
        rss_prev, rank_prev = rss, rank
    sse = rss_prev
    dfe = int(round(W)) - rank_prev
    mse = sse / dfe
    lines.append(f"expect {sst!r} {sse!r} {dfe} {mse!r} {int(round(W)) - 1} {int(balanced)}")
    for k in range(m):
        L = dfs[k]
        F = ss[k] / L / mse
        P = stats.f.sf(F, L, dfe)
        beyond = int(F > stats.f.isf(0.001, L, dfe))
        lines.append(f"factor {k + 1} {ss[k]!r} {L} {ss[k] / L!r} {F!r} {float(P)!r} {beyond}")
    return "\n".join(lines) + "\n"


out = []
# One factor, weights 1, values on the breaks themselves.
x1 = rng.integers(0, 31, 24).astype(float)
x1[:4] = [10, 20, 10, 20]
y1 = 0.2 * x1 + rng.normal(0, 2.0, 24)
out.append(case("one_factor", x1[:, None], y1, np.ones(24), [[10, 20]]))
# Two factors with 1 and 2 break values (six cells), unequal weights.
n = 40
X2 = np.column_stack([rng.integers(0, 7, n), rng.integers(0, 8, n)]).astype(float)
y2 = 1.5 * (X2[:, 0] >= 3) - 0.7 * X2[:, 1] + rng.normal(0, 1.0, n)
w2 = rng.choice([0.5, 1.0, 2.0, 3.0], n)
out.append(case("two_factors_weighted", X2, y2, w2, [[3], [2, 5]]))
# Three factors, a strong first effect (probability below 0.001) and weak others.
n = 60
X3 = np.column_stack([rng.uniform(0, 4, n), rng.uniform(-1, 1, n), rng.integers(1, 5, n)])
y3 = 1.0 * np.floor(X3[:, 0]) + 0.3 * X3[:, 1] + rng.normal(0, 1.0, n)
out.append(case("three_factors", X3, y3, np.ones(n), [[1, 2, 3], [0], [2, 3]]))
# Main effects of an unbalanced layout are not orthogonal: with a strong effect shared by two
# confounded factors SST minus the factors' own sums of squares comes out negative; the
# sequential sums of squares leave the residual of the additive model.
X4 = np.column_stack([rng.uniform(0, 4, 30), np.zeros(30)])
X4[:, 1] = np.floor(X4[:, 0]) + (rng.uniform(0, 1, 30) < 0.15)
y4 = 4.0 * np.floor(X4[:, 0]) + rng.normal(0, 0.3, 30)
out.append(case("confounded_factors", X4, y4, np.ones(30), [[1, 2, 3], [1, 2, 3]]))
# Two factors crossed in equal numbers (3 x 2 cells of 4): balanced, the factors' own sums of
# squares with the error df of the additive model, N - 1 - 2 - 1.
X5 = np.array([[a, b] for a in (1.0, 2.0, 3.0) for b in (0.0, 1.0) for _ in range(4)])
y5 = 2.0 * X5[:, 0] - 1.0 * X5[:, 1] + rng.normal(0, 1.0, 24)
out.append(case("balanced_two_factors", X5, y5, np.ones(24), [[1.5, 2.5], [0.5]]))
open("anova_table.txt", "w").write("".join(out))
