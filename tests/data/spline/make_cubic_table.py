#!/usr/bin/python3
"""Reference values for the cubic spline: scipy's CubicSpline with clamped ends.

The end slopes are the derivative, at the end point, of the polynomial through the (up to)
four points nearest that end; here that polynomial comes from numpy.polyfit and its
derivative from numpy.polyder, not from a Lagrange formula. Points outside [xrmin, xrmax]
take no part, and the curve is evaluated at xrmin + k*(xrmax - xrmin)/np for k = 0 .. np,
beyond the outer points by the outer pieces (CubicSpline's extrapolation).

Writes cubic_table.txt: per case a line "case name xrmin xrmax np", then lines "x ...",
"y ..." (the observations in input order, all of them) and "yest ...".

Run: /usr/bin/python3 make_cubic_table.py   (Debian's python3-scipy)
"""
import numpy as np
from scipy.interpolate import CubicSpline

rng = np.random.default_rng(20240611)


def end_slope(xs, ys, at_start):
    k = min(4, len(xs))
    px, py = (xs[:k], ys[:k]) if at_start else (xs[-k:], ys[-k:])
    poly = np.polyfit(px, py, k - 1)
    return np.polyval(np.polyder(poly), px[0] if at_start else px[-1])


def case(name, x, y, xrmin, xrmax, npts):
    x = np.asarray(x, float)
    y = np.asarray(y, float)
    inside = (x >= xrmin) & (x <= xrmax)
    order = np.argsort(x[inside], kind="stable")
    xs, ys = x[inside][order], y[inside][order]
    s0, sn = end_slope(xs, ys, True), end_slope(xs, ys, False)
    cs = CubicSpline(xs, ys, bc_type=((1, s0), (1, sn)), extrapolate=True)
    xe = xrmin + np.arange(npts + 1) * ((xrmax - xrmin) / npts)
    ye = cs(xe)
    fmt = lambda v: " ".join(repr(float(t)) for t in v)
    return (f"case {name} {xrmin!r} {xrmax!r} {npts}\n"
            f"x {fmt(x)}\ny {fmt(y)}\nyest {fmt(ye)}\n")


out = []
xs = np.sort(rng.uniform(0, 10, 9))
out.append(case("smooth", xs, np.sin(xs) + 0.1 * xs, xs.min(), xs.max(), 40))
perm = rng.permutation(9)
out.append(case("unsorted_input", xs[perm], (np.sin(xs) + 0.1 * xs)[perm], xs.min(), xs.max(), 40))
out.append(case("three_points", [1.0, 2.5, 4.0], [2.0, -1.0, 3.0], 1.0, 4.0, 12))
xw = np.arange(13, dtype=float)
yw = np.cos(xw / 3) * 5 + rng.normal(0, 0.2, 13)
# Points outside the range are dropped; the range reaches beyond the outer points kept
# (2 .. 9), so both ends are extrapolated by the outer pieces.
out.append(case("subrange", xw, yw, 1.5, 9.5, 32))
xb = np.array([-3e3, -1.2e3, 0.0, 450.0, 2.2e3, 5e3])
out.append(case("wide_scale", xb, xb ** 2 * 1e-3 - xb, -3e3, 5e3, 16))
out.append(case("cubic_is_reproduced", [0, 1, 3, 4, 6], [t ** 3 - 2 * t for t in [0, 1, 3, 4, 6]], 0.0, 6.0, 12))
open("cubic_table.txt", "w").write("".join(out))
