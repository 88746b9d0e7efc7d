#pragma once
// Residual analysis after a fit: raw, standardised and studentised residuals against a chosen
// variable, and the normal Q-Q plot of the same values, with the ranges of both charts. The
// charts only show what these functions return.
//
// Arithmetic faults (a zero RSD, a leverage of 1 or more, a plotting position of 0 or 1) end the
// computation with FpError, as the evaluation of a formula would; failures of the model
// evaluation (FormulaError, FpError) pass through.
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace curvalon {

// Kinds of residual (the y item of the residual page).
enum TResidualItem { riResidual = 0, riStandardized = 1, riStudentized = 2 };

// What the fit holds, as plain arrays.
struct TResidualInput {
    int n = 0;                      // observations (NS)
    int m = 0;                      // explanatory variables (ni)
    std::span<const double> y;      // n objective values
    std::span<const double> x;      // n*m: observation i's variable k (1..m) at i*m + k - 1
    std::span<const double> wt;     // n normalised weights (sum 1)
    // Fitted value fi of each observation: `fitted` when it holds n values, otherwise `yest(i)`.
    std::span<const double> fitted;
    std::function<double(int i)> yest;
    double RSD = 0;                 // residual standard deviation
    std::span<const double> dmean;  // m+1 weighted means: [0] y, [j] xj
    std::span<const double> covDiag;  // m+1 variances cov[j][j]: [0] y, [j] xj
    double WWsum = 0;               // sum of squared normalised weights
};

// The x-item list: "Predicted " + y's item name, then the item names of x1 ... xm.
std::vector<std::string> ResidualXItems(const std::string& yName,
                                        std::span<const std::string> xNames);
// The entry selected after the list is rebuilt: the previous one when still valid, else 0.
int KeepXItem(int previous, int count);

// Leverage of observation i: 1/n + (sum over j of (xij - dmean_j)^2 * wi / cov[j][j]) / (1 - WWsum).
double Leverage(const TResidualInput& in, int i);

// One value of the residual chart from the raw residual e = y - f.
double ResidualValue(double e, TResidualItem item, double RSD, double leverage);

// Plotting position of the k-th smallest of n values (k from 0): (k + 1 - alpha) / (n + beta).
double PlottingPosition(int k, int n, double alpha, double beta);

// Standard normal quantile z with upper-tail probability p, by the program's closed-form
// approximation: within about 2e-8 for p in [0.05, 0.95], 1e-6 at p = 0.01, 2e-4 at 0.001; its
// polynomial turns over near p = 2e-6 (|z| = 4.3645), so smaller tails come out too small
// (4.3154 at p = 1e-6). p of 0 or 1, or outside [0, 1], fails with FpError.
double NormalQuantileUpper(double p);

// Sorts values ascending and carries index along (heap sort: equal values come out in the
// order the heap leaves them, not necessarily their original order).
void HeapSortWithIndex(std::vector<double>& values, std::vector<int>& index);

// An axis with a fixed range.
struct TFixedAxis {
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
};

struct TResidualChart {
    std::vector<double> xs, ys;   // points in observation order
    TFixedAxis bottom, left;
    double zeroFrom = 0, zeroTo = 0;  // the zero line from (zeroFrom, 0) to (zeroTo, 0)
    std::string title;            // chart title: empty
    std::string bottomTitle, leftTitle;
};

// The residual chart. xItem 0 plots against the fitted values, k against xk; xItemText is the
// selected entry's text (the bottom axis title). The x range goes through the round-number rule
// with n = 5, the y range with n = 7; each axis then runs from the rounded minimum to the
// rounded maximum times 1.000000001 (so that the last tick is drawn) in (max - min)/n steps.
TResidualChart MakeResidualChart(const TResidualInput& in, int xItem, TResidualItem yItem,
                                 const std::string& xItemText);

struct TQQChart {
    std::vector<double> theoretical, observed;  // point i belongs to observation i
    TFixedAxis axis;            // both axes alike
    double lo = 0, hi = 0;      // the reference line from (lo, lo) to (hi, hi)
    std::string bottomTitle, leftTitle;
};

// The normal Q-Q chart of the residual chart's y values. The k-th smallest value is paired with
// the normal quantile of its plotting position (times RSD for raw residuals). Both axes span the
// smallest to the largest of the two extremes, rounded with n = 7, in seven equal steps.
TQQChart MakeQQChart(std::span<const double> residuals, TResidualItem item, double RSD,
                     double alpha, double beta);

// Reads the plotting-position fields α and β. A field that is not a number is reported through
// the prompter (conversion error) and the result is false; the Q-Q chart is then not drawn.
bool ReadPlottingConstants(const std::string& alphaText, const std::string& betaText,
                           double& alpha, double& beta);

}  // namespace curvalon
