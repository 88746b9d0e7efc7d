#pragma once
// Prediction of y by the fitted equation at explanatory values the user types: the state of the
// prediction dialog (its value cells and result field) and its two operations.
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace curvalon {

struct TFitState;

// The fitted equation at one point with its uncertainty. se = √(gᵀVg), g = ∂f/∂C at the fitted
// coefficients, V the covariance behind the coefficient table's standard errors; the
// confidence limits of the mean response are y ± t·se and the prediction limits of a new
// observation of weight 1 are y ± t·√(σ̂² + se²), σ̂² = Wsum·SSQ/df the residual variance of
// an observation of weight 1 and t the upper CL/2 point of t with the coefficient table's df.
// NaN where a quantity cannot be formed (the model fails at the point, no fit, a
// covariance that could not be formed).
struct TPredictedValue {
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    double y = kNone, se = kNone, lower = kNone, upper = kNone, predLower = kNone, predUpper = kNone;
};

// The predicted values at n points whose explanatory values are X[i·m .. i·m + m − 1]
// (m = s.ni), at significance level CL (the "有意水準(%)" value / 100). The derivatives are
// those the fit takes: the linear models' regressors, the derivative formulas or the closed
// forms when the fit used them, otherwise the fit's finite differences from its increments.
// Points are independent: one that fails does not spoil the others.
std::vector<TPredictedValue> PredictAt(TFitState& s, std::span<const double> X, double CL);

// The heading of the two interval rows: "平均値の95%信頼区間", "新たな観測値の95%予測区間".
std::string ConfidenceIntervalLabel(double levelPercent);
std::string PredictionIntervalLabel(double levelPercent);

// The model value at explanatory values Xi[1..m] (Xi[0] unused) with the current coefficients.
// A failure is thrown as FormulaError or FpError; a fault flag left set counts as a failure too.
using TYestFunc = std::function<double(std::span<const double> Xi)>;

class TPrediction {
public:
    // Value cells of rows 1..m (values[k - 1] belongs to Xk).
    std::vector<std::string> values;
    // The read-only result field.
    std::string result;
    // The read-only fields beside it: standard error and the two intervals' limits.
    std::string se, lower, upper, predLower, predUpper;

    // Showing the dialog for m explanatory variables: m value cells, values typed earlier kept,
    // empty cells "0"; the result field emptied.
    void Show(int m);
    // Row label of Xk: "X1" ... "Xm".
    static std::string RowLabel(int k);

    // "計算": reads the cells into XI[1..m], evaluates the model and shows the value in general
    // format. A cell that is not a number reports "説明変数の入力エラー", a failed evaluation
    // "予測値の計算エラー" (error boxes through the prompter); either way the result field stays
    // as it was and the return is false.
    bool Calculate(const TYestFunc& yest);
    // The same with the fitted equation of s, and then the standard error and the intervals at
    // significance level CL; their fields read "不能" where a quantity cannot be formed. On
    // failure every field stays as it was.
    bool Calculate(TFitState& s, double CL);
};

}  // namespace curvalon
