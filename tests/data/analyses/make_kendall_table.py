#!/usr/bin/python3
"""Reference values for Kendall's rank correlation test.

For each case: K = sum over pairs i < j of sign(x_i - x_j) * sign(y_i - y_j) counted directly,
checked against scipy.stats.kendalltau's tau-b (K = tau_b * sqrt((n0 - n1)(n0 - n2))); the
tie-corrected variance of K, checked against kendalltau's asymptotic two-sided p-value
2 * Q(|K| / sqrt(var)); the program's one-sided normal approximation with a continuity
correction, Q((|K| - 1) / sqrt(var)); and, for n <= 8, the exact probability by going through
every permutation of y (itertools.permutations): hits = orderings at least as far as the
observed K in its direction (K >= Kobs when Kobs >= 0, else K <= Kobs), visits = n!.

Writes kendall_table.txt: "case name n", "x ...", "y ...", "K k", "var v", "pnormal p" and,
for small n, "exact hits visits".

Run: /usr/bin/python3 make_kendall_table.py   (Debian's python3-scipy)
"""
import itertools
import math

import numpy as np
from scipy import stats

rng = np.random.default_rng(7)


def sgn(v):
    return (v > 0) - (v < 0)


def score(x, y):
    n = len(x)
    return sum(sgn(x[i] - x[j]) * sgn(y[i] - y[j]) for i in range(n) for j in range(i + 1, n))


def ties(a):
    _, counts = np.unique(a, return_counts=True)
    t = counts[counts > 1].astype(float)
    return (t * (t - 1) * (2 * t + 5)).sum(), (t * (t - 1) * (t - 2)).sum(), (t * (t - 1)).sum()


def case(name, x, y):
    x = [float(v) for v in x]
    y = [float(v) for v in y]
    n = len(x)
    K = score(x, y)
    Ax, Bx, Cx = ties(x)
    Ay, By, Cy = ties(y)
    var = (n * (n - 1) * (2 * n + 5) - Ax - Ay) / 18.0
    if n > 2:
        var += Bx * By / (9.0 * n * (n - 1) * (n - 2))
    var += Cx * Cy / (2.0 * n * (n - 1))
    lines = [f"case {name} {n}", "x " + " ".join(repr(v) for v in x),
             "y " + " ".join(repr(v) for v in y), f"K {K}"]
    if var > 0:
        n0 = n * (n - 1) / 2
        tau, p2 = stats.kendalltau(x, y, variant="b", method="asymptotic")
        if not math.isnan(tau):
            assert abs(tau * math.sqrt((n0 - Cx / 2) * (n0 - Cy / 2)) - K) < 1e-6, name
            assert abs(2 * stats.norm.sf(abs(K) / math.sqrt(var)) - p2) < 1e-9, name
        pn = stats.norm.sf((abs(K) - 1) / math.sqrt(var))
    else:
        pn = 1.0  # one variable entirely tied: no variance, K = 0
    lines += [f"var {var!r}", f"pnormal {float(pn)!r}"]
    if n <= 8:
        upper = K >= 0
        hits = visits = 0
        for p in itertools.permutations(range(n)):
            k = score(x, [y[i] for i in p])
            visits += 1
            hits += (k >= K) if upper else (k <= K)
        lines.append(f"exact {hits} {visits}")
    return "\n".join(lines) + "\n"


out = [
    case("identical_4", [1, 2, 3, 4], [1, 2, 3, 4]),
    case("ties_both_6", [1, 2, 2, 3, 3, 3], [2, 1, 2, 5, 4, 4]),
    case("negative_8", [1, 2, 3, 4, 5, 6, 7, 8], [8.5, 6, 7, 3, 5, 2, 4, 0.5]),
    case("y_all_tied_7", [3, 1, 4, 1, 5, 9, 2], [2, 2, 2, 2, 2, 2, 2]),
    case("uncorrelated_8", [0.3, 1.7, -2, 4.4, 0.9, 2.5, -1.1, 3.3], [5, 1, 4, 2, 2, 6, 3, 1]),
    case("ties_30", rng.integers(0, 6, 30), rng.integers(0, 4, 30)),
    case("ties_700", rng.integers(0, 50, 700), rng.integers(0, 40, 700) + rng.integers(0, 50, 700) // 5),
]
open("kendall_table.txt", "w").write("".join(out))
