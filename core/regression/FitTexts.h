#pragma once
// User-visible texts of the fit and the result tables, character for character.
#include <string>

namespace curvalon::fit_text {

// Messages of the iterative fit.
inline constexpr const char* kBadStart = "式型または初期値を修正して下さい。";
inline constexpr const char* kLambdaLimit =
    "λが大きくなり過ぎました。\n初期値を変更して下さい。\n初期値に計算結果をコピーすると\nうまく行くことがあります。";
inline constexpr const char* kCalcFailed = "計算エラー！\n計算条件を変更して下さい。";

// A design or Jacobian whose columns are linearly dependent: the coefficients are not
// determined by the data, and the fit is refused. The head, a line per group of coefficients,
// then the hint of the model kind.
inline constexpr const char* kRankDeficientHead =
    "係数を区別して推定できないため、計算を中止しました。";
inline std::string CannotTellApartText(const std::string& coefs, const std::string& others) {
    return coefs + " は " + others + " と区別できません。";
}
inline std::string NoEffectText(const std::string& coefs) {
    return coefs + " の値を変えても式の値が変わりません。";
}
inline constexpr const char* kRankHintLinear = "同じ列や一次従属な列を説明変数から除いて下さい。";
inline constexpr const char* kRankHintPolynomial = "次数をxの異なる値の数より小さくして下さい。";
inline constexpr const char* kRankHintJacobian =
    "式型または初期値を見直すか、係数を定数化して下さい。";

// Status-bar panel 2.
inline constexpr const char* kIterations = "反復回数：";
inline constexpr const char* kConverged = "(収束)";

// Cells.
inline constexpr const char* kConstant = "(Constant)";
inline constexpr const char* kNotPossible = "不能";
inline constexpr const char* kSampleSize = "サンプル数：";

// Goodness-of-fit table, column 0.
inline constexpr const char* kResultLabels[10] = {
    "寄与率 R2",           "重相関係数 |R|",          "補正寄与率 R2_adj",
    "AIC",                 "サンプル数 n",            "残差平方和 SSR",
    "残差標準偏差 RSD",    "相対誤差の平均 REm",      "相対誤差の標準偏差 REsd",
    "相対誤差のrms RErms"};

// Analysis-of-variance table.
inline constexpr const char* kAnovaHeader[6] = {"変動要因", "自由度 DF", "平方和 SS",
                                                "分散 V",   "分散比 F",  "P値"};
inline constexpr const char* kAnovaRegression = "回帰";
inline constexpr const char* kAnovaResidual = "残差";
inline constexpr const char* kAnovaTotal = "全体";

// Coefficient table; columns 5 and 6 are "下側"/"上側" + (100 - level) + "%CL".
inline constexpr const char* kCoefHeader[5] = {"係数", "推定値", "標準誤差", "t", "P値"};
inline constexpr const char* kLower = "下側";
inline constexpr const char* kUpper = "上側";
inline constexpr const char* kCL = "%CL";

// Basic statistics.
inline constexpr const char* kBasicHeader[6] = {"変数",     "平均",   "分散",
                                                "標準偏差", "最小値", "最大値"};
inline constexpr const char* kCorrelationTitle =
    "相関行列（上三角）と分散・共分散行列（下三角）";

}  // namespace curvalon::fit_text
