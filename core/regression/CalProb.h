#pragma once
// Upper-tail probabilities and upper percentage points of the normal, t, chi-square and F
// distributions, for the program's tests. Distribution functions are integrals of the density
// by adaptive nine-point Gauss–Legendre quadrature; percentage points come from decimal step
// searches on them for small degrees of freedom and from classical series for large ones.
// These are the program's own approximations, kept as they are so that its tables print the
// same figures; the accuracy of each is recorded by the tests against an independent library.
// Where a figure must hold to the digits shown at any argument (the t points of confidence
// limits, probabilities far in a tail), the functions below the approximations form it from
// the tail itself: UpperPointT, UpperTailNormal, TwoSidedTailT, UpperTailF.
//
// No messages. Arguments outside a function's domain (Pnor(0), Pchi2(0, 2), ...) and values
// beyond the double range (the gamma function of the normalising constants for very large
// degrees of freedom) end the call with FpError.
#include <functional>

namespace curvalon {

// Upper-tail probabilities P(X > x).
double Qnor(double u);
double Qt(double t, int nu);
double Qchi2(double chi2, int nu);
double QF(double f, int nu1, int nu2);

// P(Z > z) for the standard normal to full relative precision in the upper tail, where
// 1 - Φ(z) cancels to rounding from z of about 8 on: ½·erfc(z/√2).
double UpperTailNormal(double z);

// P(|T| > |t|) for Student's t with nu degrees of freedom to full relative precision, also far
// in the tail where 1 - P(T <= t) cancels to rounding (the regularised incomplete beta
// function I_x(nu/2, 1/2), x = nu/(nu + t²), by its continued fraction). For probabilities
// beyond what the tables print.
double TwoSidedTailT(double t, int nu);
// P(F > f) for the F distribution on (nu1, nu2) degrees of freedom, likewise (I_x(nu2/2, nu1/2),
// x = nu2/(nu2 + nu1 f)).
double UpperTailF(double f, double nu1, double nu2);

// The upper point of Student's t with nu degrees of freedom to full precision for every
// 0 < p <= 1/2 (the t with P(T > t) = p, found on the tail itself, which keeps its digits
// however small p is). FpError: p outside (0, 1/2] (Invalid), p below the smallest normal
// double (Invalid as well: too few digits to name a point), or a point beyond the double range
// (Overflow).
double UpperPointT(double p, int nu);

// Upper points: the x with P(X > x) = p.
double Pnor(double p);
double Pt(double p, int nu);
double Pchi2(double p, int nu);
double PF(double p, int nu1, int nu2);
// Series approximation of PF's upper point, used by PF when either df exceeds 30.
double PF_appr(double p, int nu1, int nu2);

// Building blocks, exposed for tests.
namespace calprob {

// Nine-point Gauss–Legendre rule on [a, b].
double Gauss9(double a, double b, const std::function<double(double)>& g);
// Adaptive integral of g over [a, b] (pieces refined until shorter than 1 and converged).
double Integrate(double a, double b, const std::function<double(double)>& g);
// Gamma function of a positive half-integer (or integer) x.
double GammaHalf(double x);
// Distribution functions P(X <= x).
double CdfNor(double x);
double CdfT(double x, int nu);
double CdfChi2(double x, int nu);
double CdfF(double x, int nu1, int nu2);

}  // namespace calprob

}  // namespace curvalon
