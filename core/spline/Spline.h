#pragma once
// Smoothing curves through the observations of a one-variable analysis: the Bayesian spline
// whose smoothness minimises ABIC, and the interpolating cubic spline. TSpline holds what the
// spline dialog holds (method, range, point count, knot intervals) and the curve it produced.
#include <span>
#include <string>
#include <vector>

#include "regression/DefType.h"

namespace curvalon {

enum TSplineMethod { smBayes = 0, smCubic = 1 };

// Quadratic B-splines on the uniform grid XCmin + k·ds, each scaled to unit area. For x the
// non-zero ones are B(e-1), B(e), B(e+1) with e the 1-based interval of x; value[0..2] are
// their values in that order.
struct TQuadBasis {
    int e = 0;
    double value[3] = {0, 0, 0};
};
TQuadBasis QuadBasisAt(double x, double XCmin, double ds);

// Slope at nodes[at] of the polynomial interpolating (nodes[i], values[i]) (Lagrange form).
double InterpolatingSlope(std::span<const double> nodes, std::span<const double> values, int at);

// One trial of the ABIC search.
struct TSplineTrial {
    double v = 0;        // weight of the roughness penalty
    bool solved = false;  // false: the band solve failed and the trial was skipped
    double SSR = 0, R = 0, sigma2 = 0, logDet = 0, ABIC = 0;
};

// The setting a refusal concerns, for the dialog to put the focus on.
enum class TSplineField { None, Intervals, Points, Lower, Upper };

class TSpline {
public:
    // Settings, as the dialog passes them.
    int Method = smBayes;
    static constexpr int kMaxPoints = 1000000;
    static constexpr int kMaxIntervals = 100000;
    int ND = 100;   // knot intervals of the Bayesian spline
    int Np = 500;   // output intervals: the curve has Np + 1 points
    double XRmin = 0, XRmax = 0;

    // The curve: Xest[k] = XRmin + k·(XRmax - XRmin)/Np, Yest[k] the spline there.
    std::vector<double> Xest, Yest;

    // Bayesian spline: knot spacing, extended range, coefficients of B1 … BM of the best trial,
    // the seven trials, and the best ABIC and residual standard error of the selected points.
    double ds = 0, XCmin = 0, XCmax = 0;
    std::vector<double> Abest;
    std::vector<TSplineTrial> trials;
    int bestTrial = -1;
    double bestABIC = 0, stdError = 0;
    int nSelected = 0;

    // Cubic spline: the sorted points inside the range and per interval (b, c, d) so that
    // S(x) = y_i + t·(b + t·(c + t·d)) with t = x - x_i.
    std::vector<double> xs, ys;
    TMatrix c;

    // The data range of the n values of x: sets XRmin and XRmax (the "データ範囲" choice).
    void SetDataRange(int n, const double* x);

    // Computes Xest and Yest from the n observations with the chosen method; true when a curve
    // was produced. Messages (the report of the Bayesian spline, every refusal) go through the
    // prompter. The weights are accepted and not used by either method.
    bool Calculate(int n, const double* x, const double* y, const double* w);
    // The checks of the settings Calculate makes before it computes: the setting refused (its
    // message shown through the prompter), or None when they can be used.
    TSplineField CheckSettings() const;

    // The report of the last Bayesian spline ("推定値の標準誤差：…\nベイズ型情報量規準：…").
    std::string ReportText() const;

    // Value of the last cubic spline at x.
    double CubicAt(double x) const;
    // Value of the last Bayesian spline at x.
    double BayesAt(double x) const;

private:
    bool BayesSpline(int n, const double* x, const double* y);
    bool CubicSpline(int n, const double* x, const double* y);
};

}  // namespace curvalon
