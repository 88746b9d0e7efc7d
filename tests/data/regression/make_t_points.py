#!/usr/bin/python3
"""Reference upper points of Student's t for CalProbTest (UpperPointT).

Upper points of Student's t at 60 digits: P(T > t) = I_x(nu/2, 1/2)/2, x = nu/(nu + t^2),
solved for t with mpmath (betainc regularized) by bisection in log t.
Prints the rows of the test's table.

Run: /usr/bin/python3 make_t_points.py   (Debian's python3-mpmath)
"""
import mpmath as mp
mp.mp.dps = 60
def tail(t, nu):
    x = nu / (nu + t * t)
    return mp.betainc(nu / 2, mp.mpf(1) / 2, 0, x, regularized=True) / 2
def point(p, nu):
    p = mp.mpf(p); nu = mp.mpf(nu)
    lo, hi = mp.mpf(0), mp.mpf(1)
    while tail(hi, nu) > p:
        lo, hi = hi, hi * 2
    for _ in range(400):
        mid = mp.sqrt(lo * hi) if lo > 0 and hi / lo > 4 else (lo + hi) / 2
        if tail(mid, nu) > p: lo = mid
        else: hi = mid
    return (lo + hi) / 2
cases = [(0.45,1),(0.025,1),(5e-17,1),(5e-23,1),(1e-300,1),(2.2250738585072014e-308,1),(0.25,2),(5e-23,2),(1e-300,2),
         (0.45,5),(0.025,5),(5e-17,5),(5e-23,5),(2.2250738585072014e-308,5),(0.025,22),(0.0005,22),(5e-17,22),(5e-23,22),
         (1e-300,22),(0.25,30),(0.025,31),(0.005,40),(1e-300,40),(0.45,1000),(5e-23,1000),(2.2250738585072014e-308,1000),
         (0.025,100000),(5e-23,100000),(2.2250738585072014e-308,100000)]
for p, nu in cases:
    print("{%r, %d, %s}," % (p, nu, mp.nstr(point(p, nu), 17)))
