#!/usr/bin/python3
"""Reference values for the analysis of variance by factor levels, computed with numpy.

Level of x for a factor with break values b: the number of break values <= x
(numpy.searchsorted(b, x, side="right")), so a value equal to a break belongs to the level
above it. With W = sum w and ybar = sum w*y / W:
  SST  = sum w (y - ybar)^2
  SS_k = sum over the levels c of W_c (ybar_c - ybar)^2   (weighted between-level sum)
  SSE  = SST - sum SS_k,  dfE = round(W) - prod(L_k + 1),  MSE = SSE / dfE
  F_k  = (SS_k / L_k) / MSE,  P_k = scipy.stats.f.sf(F_k, L_k, dfE),
  beyond_k = F_k > scipy.stats.f.isf(0.001, L_k, dfE)

Writes anova_table.txt: "case name m", "breaks k b1 b2 ..." per factor, "obs x1 .. xm y w" per
observation (w as the weight definition gives it), then "expect SST SSE dfE MSE dfT" and
"factor k SS MS F P beyond" per factor.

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
    ss = []
    for k, b in enumerate(breaks):
        lev = np.searchsorted(np.asarray(b, float), X[:, k], side="right")
        s = 0.0
        for c in range(len(b) + 1):
            sel = lev == c
            Wc = w[sel].sum()
            assert Wc > 0, (name, k, c)
            s += Wc * ((w[sel] * y[sel]).sum() / Wc - ybar) ** 2
        ss.append(s)
    sse = sst - sum(ss)
    dfe = int(round(W)) - int(np.prod([len(b) + 1 for b in breaks]))
    mse = sse / dfe
    lines.append(f"expect {sst!r} {sse!r} {dfe} {mse!r} {int(round(W)) - 1}")
    for k, b in enumerate(breaks):
        L = len(b)
        F = ss[k] / L / mse
        P = stats.f.sf(F, L, dfe)
        beyond = int(F > stats.f.isf(0.001, L, dfe))
        lines.append(f"factor {k + 1} {ss[k]!r} {ss[k] / L!r} {F!r} {float(P)!r} {beyond}")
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
# confounded factors the error sum of squares comes out negative (the program then shows no F).
X4 = np.column_stack([rng.uniform(0, 4, 30), np.zeros(30)])
X4[:, 1] = np.floor(X4[:, 0]) + (rng.uniform(0, 1, 30) < 0.15)
y4 = 4.0 * np.floor(X4[:, 0]) + rng.normal(0, 0.3, 30)
out.append(case("negative_sse", X4, y4, np.ones(30), [[1, 2, 3], [1, 2, 3]]))
open("anova_table.txt", "w").write("".join(out))
