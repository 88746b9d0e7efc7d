#include "regression/CalProb.h"

#include <cmath>
#include <limits>

#include "support/FpFault.h"

namespace curvalon {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrtPi = 1.77245385090551602730;
constexpr double kSqrt2Pi = 2.50662827463100050242;

// Nodes and weights of the nine-point rule on [-1, 1], outside in; the middle node is 0.
constexpr double kNode[5] = {0.9681602395076261, 0.8360311073266358, 0.6133714327005904,
                             0.3242534234038089, 0.0};
constexpr double kWeight[5] = {0.08127438836157441, 0.1806481606948574, 0.26061069640293544,
                               0.31234707704000286, 0.3302393550012598};

constexpr double kIntegTol = 1e-14;

template <class G>
double gauss9(double a, double b, const G& g) {
    const double h = (b - a) / 2;
    const double mid = (a + b) / 2;
    double s = 0.0;
    for (int k = 0; k < 4; ++k) {
        s += kWeight[k] * g(-h * kNode[k] + mid);
        s += kWeight[k] * g(h * kNode[k] + mid);
    }
    s += kWeight[4] * g(mid);
    return h * s;
}

// prev is the estimate for [a, b] from the level above (0 for the whole interval).
template <class G>
double adapt(double a, double b, double prev, const G& g) {
    const double c = (a + b) / 2;
    const double l = gauss9(a, c, g);
    const double r = gauss9(c, b, g);
    // Stop at the first fault, as a trap would: an infinite piece would otherwise turn into
    // NaN below and hide the overflow, and a NaN bound would refine forever.
    fpCheck();
    const double lr = l + r;
    if (b - a < 1.0 &&
        (std::fabs(prev - l - r) < kIntegTol * std::fabs(lr) ||
         std::fabs(prev) + std::fabs(lr) < kIntegTol))
        return lr;
    return adapt(a, c, l, g) + adapt(c, b, r, g);
}

template <class G>
double integrate(double a, double b, const G& g) {
    return adapt(a, b, 0.0, g);
}

// a^b as the kernels form it.
inline double powExpLn(double a, double b) { return std::exp(b * std::log(a)); }

// Γ(x) = (x − 1)·Γ(x − 1) down to Γ(1) = 1 or Γ(1/2) = √π. The factors are multiplied from
// the innermost outwards, as the recursion would, but in a loop: a large df must not cost
// one stack frame per unit.
double gammaHalf(double x) {
    double y = x;
    long k = 0;
    while (y > 1.25) {
        y -= 1;
        ++k;
    }
    double r = y > 0.75 ? 1.0 : kSqrtPi;
    double f = y;
    for (long j = 0; j < k; ++j) {
        r = f * r;
        f += 1;
    }
    return r;
}

// The gamma function as the constants use it; beyond about 171 it overflows, and the fault
// must surface as the overflow it is rather than as the NaN of inf/inf further on.
double gammaChecked(double x) {
    const double g = gammaHalf(x);
    fpCheck();
    return g;
}

// Γ(x) as gammaHalf, in extended precision: the constants below are ratios of gamma values
// whose factors leave the double range long before the ratio does.
long double gammaHalfL(long double x) {
    long double y = x;
    long k = 0;
    while (y > 1.25L) {
        y -= 1;
        ++k;
    }
    long double r = y > 0.75L ? 1.0L : static_cast<long double>(kSqrtPi);
    long double f = y;
    for (long j = 0; j < k; ++j) {
        r = f * r;
        f += 1;
    }
    return r;
}

// Γ(num) / (Γ(den1)·Γ(den2)) (den2 = 0: absent). Up to arguments of 1700 the products are
// formed in extended precision, which holds Γ(1700) ≈ 1e4750; beyond, through the logarithm
// of the gamma function, whose ratio is the same number to about twelve digits at a million
// degrees of freedom.
double gammaRatio(double num, double den1, double den2) {
    constexpr double kDirectLimit = 1700;
    long double r;
    if (num <= kDirectLimit && den1 <= kDirectLimit && den2 <= kDirectLimit) {
        r = gammaHalfL(num) / gammaHalfL(den1);
        if (den2 > 0) r /= gammaHalfL(den2);
    } else {
        long double lg = std::lgamma(static_cast<long double>(num)) -
                         std::lgamma(static_cast<long double>(den1));
        if (den2 > 0) lg -= std::lgamma(static_cast<long double>(den2));
        r = std::exp(lg);
    }
    const double d = static_cast<double>(r);
    fpCheck();
    return d;
}

double cdfNor(double x) {
    auto k = [](double t) { return std::exp(-t * t / 2); };
    if (x == 0) return 0.5;
    if (x > 0) return 0.5 + integrate(0.0, x, k) / kSqrt2Pi;
    return 0.5 - integrate(x, 0.0, k) / kSqrt2Pi;
}

// Above this many degrees of freedom 1 + t²/ν keeps too few digits of t²/ν: raised to the
// power ν/2 its rounding becomes noise the adaptive rule cannot converge through. log1p keeps
// them. Below, the kernels are formed as they always were.
constexpr double kLog1pFrom = 1000;

struct TKernel {
    double nu;
    double operator()(double t) const {
        if (nu > kLog1pFrom) return std::exp(-(nu + 1) / 2 * std::log1p(t * t / nu));
        return powExpLn(1 + t * t / nu, -(nu + 1) / 2);
    }
};

double tConst(int nu) {
    const double ratio = gammaRatio((nu + 1) / 2.0, nu / 2.0, 0);
    const double den = std::sqrt(nu * kPi);
    fpCheck();
    return ratio / den;
}

// Above this F value the distribution function is integrated in the beta variable.
constexpr double kBetaFormFrom = 1000;

// P(F <= x) after t -> u = n1·t/(n1·t + n2), over [0, u(x)] ⊂ [0, 1): pieces shorter than 1
// no longer mean one piece per unit of x (a near-perfect fit has F of 1e30).
double betaForm(double x, int nu1, int nu2) {
    const double n1 = nu1, n2 = nu2;
    const double g = gammaRatio((n1 + n2) / 2, n1 / 2, n2 / 2);
    const double a1 = n1 / 2 - 1, b1 = n2 / 2 - 1;
    const double ux = n1 * x / (n1 * x + n2);
    auto k = [=](double u) { return powExpLn(u, a1) * powExpLn(1 - u, b1); };
    return g * integrate(0.0, ux, k);
}

double cdfT(double x, int nu) {
    if (std::fabs(x) > kBetaFormFrom) {
        const double inner = betaForm(x * x, 1, nu) / 2;
        return x > 0 ? 0.5 + inner : 0.5 - inner;
    }
    const TKernel k{static_cast<double>(nu)};
    const double K = tConst(nu);
    if (x == 0) return 0.5;
    if (x > 0) return 0.5 + K * integrate(0.0, x, k);
    return 0.5 - K * integrate(x, 0.0, k);
}

double cdfChi2(double x, int nu) {
    if (x <= 0) return 0.0;
    if (nu > 1) {
        const double e = nu / 2.0 - 1;
        auto k = [e](double t) { return powExpLn(t, e) * std::exp(-t / 2); };
        const double norm = gammaChecked(nu / 2.0) * std::pow(2.0, nu / 2.0);
        fpCheck();
        return integrate(0.0, x, k) / norm;
    }
    const double r = std::sqrt(x);
    return integrate(-r, r, [](double t) { return std::exp(-t * t / 2); }) / kSqrt2Pi;
}

double cdfF(double x, int nu1, int nu2) {
    if (x <= 0) return 0.0;
    if (nu1 > 1) {
        const double n1 = nu1, n2 = nu2;
        if (x > kBetaFormFrom) return betaForm(x, nu1, nu2);
        const double g = gammaRatio((n1 + n2) / 2, n1 / 2, n2 / 2);
        const double c = g * std::pow(n1 / n2, n1 / 2);
        fpCheck();
        const double e1 = n1 / 2 - 1, e2 = -(n1 + n2) / 2, ratio = n1 / n2;
        if (n2 > kLog1pFrom) {
            auto k = [=](double t) { return powExpLn(t, e1) * std::exp(e2 * std::log1p(ratio * t)); };
            return c * integrate(0.0, x, k);
        }
        auto k = [=](double t) { return powExpLn(t, e1) * powExpLn(1 + ratio * t, e2); };
        return c * integrate(0.0, x, k);
    }
    // One numerator df: F = T² with T on nu2 df.
    if (x > kBetaFormFrom) return betaForm(x, 1, nu2);
    const double r = std::sqrt(x);
    return tConst(nu2) * integrate(-r, r, TKernel{static_cast<double>(nu2)});
}

double qnor(double u) { return 1 - cdfNor(u); }

double pnor(double p) {
    const double a = p <= 0.5 ? p : 1 - p;
    double c = std::sqrt(-2 * std::log(a));
    fpCheck();  // p of 0 or 1 (division by zero), outside [0, 1] (invalid)
    c = c - (0.27061 * c + 2.30753) / ((0.04481 * c + 0.99229) * c + 1);
    const double z = c + (qnor(c) - a) / (0.398942 * std::exp(-c * c / 2));
    return p <= 0.5 ? z : -z;
}

double qchi2(double x, int nu) { return 1 - cdfChi2(x, nu); }

double pt(double p, int nu, const FpGuard& guard) {
    if (nu > 30) {
        const double u = pnor(p);
        const double g = u * u, n = nu;
        const double g2 = g * g, g3 = g2 * g, g4 = g3 * g, g5 = g4 * g;
        return u * (1 + (g + 1) / (4 * n) + (5 * g2 + 16 * g + 3) / (96 * n * n) +
                    (3 * g3 + 19 * g2 + 17 * g - 15) / (384 * n * n * n) +
                    (79 * g4 + 776 * g3 + 1482 * g2 - 1920 * g - 945) / (92160 * n * n * n * n) +
                    (27 * g5 + 339 * g4 + 930 * g3 - 1782 * g2 - 765 * g + 17955) /
                        (368640 * n * n * n * n * n));
    }
    // No point for a probability of zero or less (or NaN): the search below would climb for
    // ever towards a distribution function that never reaches 1 − p.
    if (!(p > 0)) throw FpError(FpKind::Invalid);
    const double target = 1 - p;
    double s = 0.0, d = 10.0;
    // Points of ordinary probabilities take at most a few dozen steps of 10. A tiny p puts the
    // point far out (1e11 for p = 1e-12 on 1 df): after a hundred steps in a row the step grows
    // tenfold with each further one, and a point beyond the double range ends in the overflow
    // it is. A step that no longer moves s means s is as close as a double can be.
    constexpr int kStepsBeforeGrowing = 100;
    int run = 0;
    while (d >= 1e-7) {
        const double next = s + d;
        if (next == s) break;
        const double v = cdfT(next, nu);
        const bool below = v < target, above = v > target;
        guard.check();
        if (below) {
            s = next;
            if (++run > kStepsBeforeGrowing) d *= 10;
        } else if (above) {
            d /= 10;
            run = 0;
        } else {
            break;
        }
    }
    return s;
}

double pchi2(double p, int nu) {
    if (nu == 1) {
        const double u = pnor(p / 2);
        return u * u;
    }
    if (nu == 2) {
        const double x = -2 * std::log(p);
        fpCheck();
        return x;
    }
    const double u = pnor(p);
    const double h = 2.0 / (9.0 * nu);
    const double b = 1 - h + u * std::sqrt(h);
    double x = nu * (b * b * b);
    if (x < 0) x = 0;
    if (nu > 10) return x;
    // One Newton step on the exact tail.
    double gam = 1.0;
    const int hmax = (nu + 1) / 2 - 1;  // ceil(nu/2) - 1
    for (int k = 1; k <= hmax; ++k) gam *= nu / 2.0 - k;
    if (nu % 2 != 0) gam *= 1.772454;
    const double f = powExpLn(x / 2, nu / 2.0 - 1) * std::exp(-x / 2) / (2 * gam);
    fpCheck();  // a point clipped to 0 has no density to divide by
    return x + (qchi2(x, nu) - p) / f;
}

// The expansion of an F point in terms of a chi-square point a on b df, c being the other df.
double expandF(double a, double b, double c, double e) {
    return (a / b) * (1 + (a - e) / (2 * c) +
                      (4 * a * a - 11 * e * a + e * (7 * b - 10)) / (24 * c * c) +
                      (2 * a * a * a - 10 * e * a * a + e * (17 * b - 26) * a -
                       e * e * (9 * b - 6)) /
                          (48 * c * c * c));
}

double pfAppr(double p, int nu1, int nu2, const FpGuard& guard) {
    if (nu2 == 1) {
        double A = nu1 % 2 != 0 ? 2 / kPi : 1.0;
        if (nu1 > 2) {
            double c = (nu1 - 1) / 2.0;
            for (int k = 0; k < (nu1 - 1) / 2; ++k) {
                A = A * c / (c - 0.5);
                c = c - 1;
            }
        }
        return (A / p) * (A / p) / nu1;
    }
    if (nu2 == 2) return 1 / expandF(pchi2(1 - p, 2), 2, nu1, 0);
    if (nu1 == 1) {
        const double t = pt(p / 2, nu2, guard);
        return t * t;
    }
    if (nu1 > nu2) return 1 / expandF(pchi2(1 - p, nu2), nu2, nu1, nu2 - 2);
    const double r = expandF(pchi2(p, nu1), nu1, nu2, nu1 - 2);
    if (nu2 > 10) return r;
    const double c = 2.0 / (9.0 * nu1), e = 2.0 / (9.0 * nu2);
    const double f = 1 - c, g = 1 - e;
    const double u = pnor(p);
    const double h = std::sqrt(f * f * e + g * g * c - c * e * u * u);
    const double q = (f * g + u * h) / (g * g - e * u * u);
    const double l = q * q * q;
    return (r + l) / 2;
}

// The value of f with the faults it raises reported as FpError, the caller's flags untouched.
template <class F>
double Guarded(F f) {
    FpGuard guard;
    const double r = f();
    guard.check();
    return r;
}

}  // namespace

namespace calprob {

double Gauss9(double a, double b, const std::function<double(double)>& g) {
    return Guarded([&] { return gauss9(a, b, g); });
}
double Integrate(double a, double b, const std::function<double(double)>& g) {
    return Guarded([&] { return integrate(a, b, g); });
}
double GammaHalf(double x) {
    return Guarded([&] { return gammaHalf(x); });
}
double CdfNor(double x) {
    return Guarded([&] { return cdfNor(x); });
}
double CdfT(double x, int nu) {
    return Guarded([&] { return cdfT(x, nu); });
}
double CdfChi2(double x, int nu) {
    return Guarded([&] { return cdfChi2(x, nu); });
}
double CdfF(double x, int nu1, int nu2) {
    return Guarded([&] { return cdfF(x, nu1, nu2); });
}

}  // namespace calprob

namespace {

// An upper tail formed as 1 minus the distribution function: where that function rounds to
// just above 1, far in the tail, the difference is rounding noise below 0, and the tail is 0.
double tailOf(double oneMinusCdf) { return oneMinusCdf < 0 ? 0.0 : oneMinusCdf; }

}  // namespace

double Qnor(double u) {
    return Guarded([&] { return tailOf(qnor(u)); });
}

double Pnor(double p) {
    return Guarded([&] { return pnor(p); });
}

double Qt(double t, int nu) {
    return Guarded([&] { return tailOf(nu <= 200 ? 1 - cdfT(t, nu) : qnor(t)); });
}

namespace {

// I_x(a, b) for x below (a + 1)/(a + b + 2), where its continued fraction converges quickly
// (modified Lentz); front = x^a (1-x)^b / (a B(a, b)).
double incompleteBetaFraction(double x, double a, double b, double front) {
    constexpr double tiny = 1e-300;
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double num = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        for (int half = 0; half < 2; ++half) {
            d = 1 + num * d;
            if (std::fabs(d) < tiny) d = tiny;
            c = 1 + num / c;
            if (std::fabs(c) < tiny) c = tiny;
            d = 1 / d;
            const double step = d * c;
            h *= step;
            if (half == 1 && std::fabs(step - 1) < 4e-16) return front * h;
            num = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        }
    }
    return front * h;
}

}  // namespace

double UpperTailF(double f, double nu1, double nu2) {
    if (std::isnan(f) || !(nu1 > 0) || !(nu2 > 0)) return std::numeric_limits<double>::quiet_NaN();
    if (f <= 0) return 1.0;
    // P(F > f) = I_x(nu2/2, nu1/2), x = nu2/(nu2 + nu1 f); x and 1 - x = nu1 f/(nu2 + nu1 f)
    // each formed without cancellation.
    const double a = nu2 / 2, b = nu1 / 2;
    const double g = nu1 * f;
    if (std::isinf(g)) return 0.0;
    const double x = nu2 / (nu2 + g), y = g / (nu2 + g);
    if (x == 0) return 0.0;
    const double lbeta = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
    const double logFront = a * std::log(x) + b * std::log(y) - lbeta;
    if (x < (a + 1) / (a + b + 2)) return incompleteBetaFraction(x, a, b, std::exp(logFront) / a);
    return 1 - incompleteBetaFraction(y, b, a, std::exp(logFront) / b);
}

double UpperTailNormal(double z) {
    if (std::isnan(z)) return z;
    return 0.5 * std::erfc(z / 1.41421356237309504880);
}

double TwoSidedTailT(double t, int nu) {
    if (std::isnan(t) || nu <= 0) return std::numeric_limits<double>::quiet_NaN();
    return UpperTailF(t * t, 1, nu);
}

namespace {

// P(T > t) for t >= 0 on nu df: ½·I_x(nu/2, ½), x = nu/(nu + t²), with x carried as its
// logarithm where t² leaves the double range (the tail of 1 df at t = 1e300 is still 3e-301).
double upperTailT(double t, double nu) {
    const double a = nu / 2, b = 0.5;
    const double lbeta = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
    double x, y, logx, logy;
    if (t < 1e150) {
        const double t2 = t * t;
        x = nu / (nu + t2);
        y = t2 / (nu + t2);
        logx = std::log(x);
        logy = std::log(y);
    } else {
        logx = std::log(nu) - 2 * std::log(t);
        x = std::exp(logx);
        y = 1;
        logy = 0;
    }
    const double logFront = a * logx + b * logy - lbeta;
    if (x < (a + 1) / (a + b + 2))
        return incompleteBetaFraction(x, a, b, std::exp(logFront) / a) / 2;
    return (1 - incompleteBetaFraction(y, b, a, std::exp(logFront) / b)) / 2;
}

}  // namespace

double UpperPointT(double p, int nu) {
    // Quiet comparisons: a NaN must not leave the invalid flag behind.
    if (std::isnan(p) || !std::isgreater(p, 0.0) || !std::isless(p, 0.5) || nu <= 0) {
        if (p == 0.5 && nu > 0) return 0.0;
        throw FpError(FpKind::Invalid);
    }
    // A probability below the normal range of doubles carries too few digits to name a point.
    if (p < std::numeric_limits<double>::min()) throw FpError(FpKind::Invalid);
    const double n = nu;
    // Bracket the point by doubling, then halve the bracket (geometrically while it spans
    // more than a factor of four) until its ends are neighbours; the tail is monotone and
    // formed to full relative precision, so the point is too.
    double lo = 0, hi = 1;
    while (upperTailT(hi, n) > p) {
        lo = hi;
        if (hi > std::numeric_limits<double>::max() / 2) throw FpError(FpKind::Overflow);
        hi *= 2;
    }
    for (int i = 0; i < 2000; ++i) {
        const double mid = lo > 0 && hi / lo > 4    ? std::sqrt(lo) * std::sqrt(hi)
                           : lo == 0 && hi > 1e-300 ? hi / 4
                                                    : lo + (hi - lo) / 2;
        if (!(mid > lo && mid < hi)) break;
        if (upperTailT(mid, n) > p) lo = mid;
        else hi = mid;
    }
    return lo + (hi - lo) / 2;
}

double Pt(double p, int nu) {
    FpGuard guard;
    const double r = pt(p, nu, guard);
    guard.check();
    return r;
}

double Qchi2(double chi2, int nu) {
    return Guarded([&] { return tailOf(qchi2(chi2, nu)); });
}

double Pchi2(double p, int nu) {
    return Guarded([&] { return pchi2(p, nu); });
}

double QF(double f, int nu1, int nu2) {
    return Guarded([&] { return tailOf(1 - cdfF(f, nu1, nu2)); });
}

double PF_appr(double p, int nu1, int nu2) {
    FpGuard guard;
    const double r = pfAppr(p, nu1, nu2, guard);
    guard.check();
    return r;
}

double PF(double p, int nu1, int nu2) {
    FpGuard guard;
    if (nu1 > 30 || nu2 > 30) {
        const double r = pfAppr(p, nu1, nu2, guard);
        guard.check();
        return r;
    }
    // As for Pt: no point for p <= 0, whose tail the distribution never gets below.
    if (!(p > 0)) throw FpError(FpKind::Invalid);
    // The step grows by tens until the first overshoot, then shrinks by tens; a step that no
    // longer moves s ends the search.
    double s = 0.0, d = 10.0;
    bool overshot = false;
    while (d >= 1e-7) {
        if (s + d == s) break;
        const double q = 1 - cdfF(s + d, nu1, nu2);
        const bool above = q > p, below = q < p;
        guard.check();
        if (!overshot && above) d = 10 * d;
        else if (below) {
            d = d / 10;
            overshot = true;
        } else s = s + d;
    }
    return s;
}

}  // namespace curvalon
