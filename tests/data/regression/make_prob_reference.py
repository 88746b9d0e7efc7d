#!/usr/bin/python3
"""Writes prob_reference.csv: reference values of the tail probabilities and upper points
computed with scipy.stats, for the distribution tests in tests/core/regression/.

Run once with Debian's python3-scipy:  /usr/bin/python3 make_prob_reference.py
Columns: func, x (argument or probability), nu1, nu2, expected, approx.
  Qnor  x=u                 -> norm.sf(u)
  Pnor  x=p                 -> the root of norm.sf(x) = p (see upper_point)
  Qt    x=t, nu1=nu         -> t.sf(t, nu)
  Pt    x=p, nu1=nu         -> the root of t.sf(x, nu) = p
  Qchi2 x=chi2, nu1=nu      -> chi2.sf(x, nu)
  Pchi2 x=p, nu1=nu         -> the root of chi2.sf(x, nu) = p
  QF    x=F, nu1, nu2       -> f.sf(F, nu1, nu2)
  PF    x=p, nu1, nu2       -> the root of f.sf(x, nu1, nu2) = p
  PF_appr                   -> the same
and approx: for the functions that use an approximation formula (Pnor, Pt above 30 df, Pchi2,
PF above 30 df in either, PF_appr), the formula itself evaluated here in Python floats, with
scipy's tails where the formula calls a tail (the Newton steps); empty for the others. The
tests hold the program to it within rounding, so that a mistyped constant or term shows even
where the approximation is far from the exact point.
"""
import csv
import math
import os

import scipy
from scipy import optimize, stats

# Significance levels the program asks for (coefficient table, ANOVA, user-chosen levels).
LEVELS = [0.25, 0.1, 0.05, 0.025, 0.01, 0.005, 0.0025, 0.001, 0.0005]

rows = []


def upper_point(dist, p, *df):
    """The x with dist.sf(x) = p. scipy's isf is only a start: for t it is off by up to 1e-9
    relative (t.isf(0.0005, 1) misses cot(pi/2000) by 7e-7), while the tail functions are
    accurate to a few ulp, so the point is refined on the tail by bisection to full precision."""
    x0 = dist.isf(p, *df)
    w = 1e-6 * (1 + abs(x0))
    return optimize.brentq(lambda x: dist.sf(x, *df) - p, x0 - w, x0 + w,
                           xtol=1e-300, rtol=4 * 2.0 ** -52, maxiter=500)


# ---- The approximation formulas, written out from their description ----------------------

def pnor_approx(p):
    """Hastings' approximation to the upper normal point with one Newton step."""
    a = p if p <= 0.5 else 1 - p
    c = math.sqrt(-2 * math.log(a))
    c = c - (0.27061 * c + 2.30753) / ((0.04481 * c + 0.99229) * c + 1)
    z = c + (stats.norm.sf(c) - a) / (0.398942 * math.exp(-c * c / 2))
    return z if p <= 0.5 else -z


def pt_approx(p, nu):
    """Cornish-Fisher expansion of the upper t point (used above 30 df)."""
    u = pnor_approx(p)
    g = u * u
    n = float(nu)
    return u * (1 + (g + 1) / (4 * n)
                + (5 * g**2 + 16 * g + 3) / (96 * n**2)
                + (3 * g**3 + 19 * g**2 + 17 * g - 15) / (384 * n**3)
                + (79 * g**4 + 776 * g**3 + 1482 * g**2 - 1920 * g - 945) / (92160 * n**4)
                + (27 * g**5 + 339 * g**4 + 930 * g**3 - 1782 * g**2 - 765 * g + 17955)
                / (368640 * n**5))


def pchi2_approx(p, nu):
    if nu == 1:
        return pnor_approx(p / 2) ** 2
    if nu == 2:
        return -2 * math.log(p)
    u = pnor_approx(p)
    x = nu * (1 - 2 / (9 * nu) + u * math.sqrt(2 / (9 * nu))) ** 3
    x = max(x, 0.0)
    if nu > 10:
        return x
    gam = 1.0
    for h in range(1, math.ceil(nu / 2)):
        gam *= nu / 2 - h
    if nu % 2:
        gam *= 1.772454
    f = (x / 2) ** (nu / 2 - 1) * math.exp(-x / 2) / (2 * gam)
    return x + (stats.chi2.sf(x, nu) - p) / f


def expand_f(a, b, c, e):
    return (a / b) * (1 + (a - e) / (2 * c)
                      + (4 * a * a - 11 * e * a + e * (7 * b - 10)) / (24 * c * c)
                      + (2 * a**3 - 10 * e * a * a + e * (17 * b - 26) * a - e * e * (9 * b - 6))
                      / (48 * c**3))


def pf_approx(p, n1, n2):
    if n2 == 1:
        A = 2 / math.pi if n1 % 2 else 1.0
        if n1 > 2:
            c = (n1 - 1) / 2
            for _ in range((n1 - 1) // 2):
                A = A * c / (c - 0.5)
                c -= 1
        return (A / p) ** 2 / n1
    if n2 == 2:
        return 1 / expand_f(pchi2_approx(1 - p, 2), 2, n1, 0)
    if n1 == 1:
        assert n2 > 30, "the t point of 30 df or less comes from the search"
        return pt_approx(p / 2, n2) ** 2
    if n1 > n2:
        return 1 / expand_f(pchi2_approx(1 - p, n2), n2, n1, n2 - 2)
    r = expand_f(pchi2_approx(p, n1), n1, n2, n1 - 2)
    if n2 > 10:
        return r
    c, e = 2 / (9 * n1), 2 / (9 * n2)
    f, g = 1 - c, 1 - e
    u = pnor_approx(p)
    h = math.sqrt(f * f * e + g * g * c - c * e * u * u)
    l = ((f * g + u * h) / (g * g - e * u * u)) ** 3
    return (r + l) / 2


def approx(func, x, nu1, nu2):
    if func == "Pnor":
        return pnor_approx(x)
    if func == "Pt" and nu1 > 30:
        return pt_approx(x, nu1)
    if func == "Pchi2":
        return pchi2_approx(x, nu1)
    if (func == "PF" and (nu1 > 30 or nu2 > 30)) or func == "PF_appr":
        return pf_approx(x, nu1, nu2)
    return None


def add(func, x, nu1, nu2, value):
    a = approx(func, x, nu1, nu2)
    rows.append((func, repr(float(x)), nu1, nu2, repr(float(value)),
                 "" if a is None else repr(float(a))))


# Standard normal: both tails, down to tail probabilities far below 1e-10.
for u in [-8, -6, -4, -3, -2, -1.96, -1, -0.5, -0.1, 0, 0.1, 0.5, 1, 1.281551565545,
          1.644853626951, 1.959963984540, 2.326347874041, 2.575829303549, 3, 3.290526731492,
          4, 5, 6, 6.361340902404, 7, 7.5, 8]:
    add("Qnor", u, 0, 0, stats.norm.sf(u))
for p in [1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 5e-4, 1e-3, 2.5e-3, 5e-3, 0.01, 0.025,
          0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.45, 0.5, 0.55, 0.6, 0.75, 0.9, 0.95, 0.975,
          0.99, 0.999, 0.9995, 0.9999, 1 - 1e-6]:
    add("Pnor", p, 0, 0, upper_point(stats.norm, p))

# Student's t: integration up to 200 df, normal tail above.
T_ARGS = [-10, -3, -1, -0.5, 0, 0.25, 0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 7, 10, 15, 20, 30, 50]
for nu in [1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50, 75, 100, 150, 200,
           201, 250, 300, 500, 1000]:
    for t in T_ARGS:
        add("Qt", t, nu, 0, stats.t.sf(t, nu))
for nu in list(range(1, 31)) + [31, 35, 40, 50, 60, 80, 100, 120, 150, 200, 300, 500, 1000]:
    for p in LEVELS:
        add("Pt", p, nu, 0, upper_point(stats.t, p, nu))
# Beyond 30 df the series also gives the lower points.
for nu in [31, 50, 200, 1000]:
    for p in [0.5, 0.75, 0.9, 0.975]:
        add("Pt", p, nu, 0, upper_point(stats.t, p, nu))

# Chi-square.
for nu in [1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50, 100]:
    xs = sorted(set([0.001, 0.5, 1, 3.841458820694, 10, 30, 60] +
                    [nu * f for f in [0.01, 0.1, 0.5, 1, 1.5, 2, 3, 5]]))
    for x in xs:
        add("Qchi2", x, nu, 0, stats.chi2.sf(x, nu))
for nu in list(range(1, 13)) + [15, 20, 30, 50, 100]:
    for p in [0.9995, 0.999, 0.99, 0.95, 0.9, 0.5] + LEVELS[1:]:
        add("Pchi2", p, nu, 0, upper_point(stats.chi2, p, nu))

# F: tail probabilities up to a total of 343 df, 341 with one numerator df (the normalising
# constant's gamma function leaves the double range above that).
F_PAIRS = [(1, 1), (1, 2), (1, 5), (1, 10), (1, 30), (1, 100), (1, 300), (1, 341),
           (2, 1), (2, 2), (2, 5), (2, 10), (2, 30), (2, 100), (2, 300), (2, 341),
           (3, 7), (4, 20), (5, 5), (5, 50), (10, 10), (10, 100), (20, 20), (30, 30),
           (50, 200), (100, 100), (100, 200), (99, 244)]
for n1, n2 in F_PAIRS:
    for f in [0.01, 0.1, 0.5, 1, 2, 3, 5, 10, 20, 50, 100]:
        add("QF", f, n1, n2, stats.f.sf(f, n1, n2))

# F upper points: decimal search (both df <= 30) and the series (either above 30), one pair
# for each branch of the series.
PF_SEARCH = [(1, 2), (1, 5), (1, 10), (1, 30), (2, 2), (2, 10), (2, 30), (3, 3), (3, 12),
             (5, 10), (10, 5), (10, 30), (20, 20), (30, 30)]
PF_SERIES = [(31, 1), (40, 1), (100, 1),            # nu2 = 1
             (31, 2), (50, 2), (200, 2),            # nu2 = 2
             (1, 31), (1, 50), (1, 100), (1, 1000),  # nu1 = 1
             (40, 5), (50, 31), (100, 30), (200, 50), (1000, 100),  # nu1 > nu2
             (2, 31), (2, 100), (3, 50), (5, 1000), (10, 40), (31, 31), (31, 40),
             (50, 100), (100, 1000), (30, 31)]
for n1, n2 in PF_SEARCH + PF_SERIES:
    for p in [0.1, 0.05, 0.025, 0.01, 0.005, 0.001]:
        add("PF", p, n1, n2, upper_point(stats.f, p, n1, n2))
# One denominator df only at moderate levels: the search integrates up to the point, in pieces
# shorter than 1, and the point is 4e5 to 6e5 at 0.001 (a minute per call).
for n1, n2, levels in [(1, 1, [0.1, 0.05]), (4, 1, [0.1, 0.05, 0.025]),
                       (30, 1, [0.1, 0.05, 0.025])]:
    for p in levels:
        add("PF", p, n1, n2, upper_point(stats.f, p, n1, n2))
# The series' last branch for a denominator df of 10 or less; PF itself never gets there (it
# uses the series only when a df exceeds 30).
for n1, n2 in [(3, 5), (4, 10), (5, 7), (6, 6), (3, 3)]:
    for p in [0.1, 0.05, 0.025, 0.01, 0.005, 0.001]:
        add("PF_appr", p, n1, n2, upper_point(stats.f, p, n1, n2))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "prob_reference.csv")
with open(out, "w", newline="") as fh:
    fh.write("# scipy %s; see make_prob_reference.py\n" % scipy.__version__)
    w = csv.writer(fh, lineterminator="\n")
    w.writerow(["func", "x", "nu1", "nu2", "expected", "approx"])
    w.writerows(rows)
print("%d rows -> %s" % (len(rows), out))
