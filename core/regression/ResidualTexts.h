#pragma once
// Texts of the residual and Q-Q charts and of the prediction dialog, character for character as
// the user sees them. Tests refer to these names.

namespace curvalon::residual_text {

// Residual page controls.
inline constexpr const char* kXItemLabel = "横軸の表示変数：";
inline constexpr const char* kYItemLabel = "縦軸の表示項目";
inline constexpr const char* kYItemResidual = "残差";
inline constexpr const char* kYItemStandardized = "標準化残差";
inline constexpr const char* kYItemStudentized = "スチューデント化残差";
inline constexpr const char* kAlphaLabel = "α=";
inline constexpr const char* kBetaLabel = "β=";
inline constexpr const char* kAlphaDefault = "0.5";
inline constexpr const char* kBetaDefault = "0";
inline constexpr const char* kDefaultCheck = "デフォルト値";
inline constexpr const char* kApplyButton = "設定";

// First entry of the x-item list: this head, then y's item name.
inline constexpr const char* kPredictedHead = "Predicted ";

// Axis titles of the residual chart (left axis, by y item).
inline constexpr const char* kTitleResidual = "Residual";
inline constexpr const char* kTitleStandardized = "Standardized Residual";
inline constexpr const char* kTitleStudentized = "Studentized Residual";
// Axis titles of the Q-Q chart.
inline constexpr const char* kTitleEstimatedResidual = "Estimated Residual";
inline constexpr const char* kTitleObservedResidual = "Observed Residual";
inline constexpr const char* kTitleNormalQuantile = "Normal Quantile";

}  // namespace curvalon::residual_text

namespace curvalon::prediction_text {

inline constexpr const char* kMenuCommand = "回帰式による予測(&P)";
inline constexpr const char* kCaption = "回帰式による予測";
inline constexpr const char* kValueHeader = "値";
inline constexpr const char* kResultLabel = "予測値";
inline constexpr const char* kCalcButton = "計算";
inline constexpr const char* kCloseButton = "閉じる";
// Row labels are this head and the variable number: "X1" ... "Xm".
inline constexpr const char* kRowLabelHead = "X";
// A value cell empty when the dialog is shown gets this.
inline constexpr const char* kEmptyValue = "0";

// The uncertainty of the predicted value shown beside it: its standard error, and at the
// significance level of the main window the confidence interval of the mean response and the
// prediction interval of a new observation of weight 1.
inline constexpr const char* kSELabel = "標準誤差";
inline constexpr const char* kLowerLabel = "下限";
inline constexpr const char* kUpperLabel = "上限";
// "平均値の" / "予測値の" + (100 − level) in 5 digits + "%信頼区間" / "%予測区間".
inline constexpr const char* kConfidenceHead = "平均値の";
inline constexpr const char* kConfidenceTail = "%信頼区間";
inline constexpr const char* kPredictionHead = "新たな観測値の";
inline constexpr const char* kPredictionTail = "%予測区間";

inline constexpr const char* kInputError = "説明変数の入力エラー";
inline constexpr const char* kCalcError = "予測値の計算エラー";

}  // namespace curvalon::prediction_text
