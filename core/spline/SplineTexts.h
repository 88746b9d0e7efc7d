#pragma once
// Texts of the spline dialog and of the spline computation, character for character as the user
// sees them. Tests refer to these names.

namespace curvalon::spline_text {

// Dialog and command.
inline constexpr const char* kDrawCommand = "スプラインの描画(&S)";
inline constexpr const char* kDialogCaption = "スプラインの条件設定";
inline constexpr const char* kPageMethod = "方法";
inline constexpr const char* kPageRange = "範囲";
inline constexpr const char* kMethodGroup = "計算方法";
inline constexpr const char* kMethodBayes = "ベイズ型スプライン";
inline constexpr const char* kMethodCubic = "３次スプライン";
inline constexpr const char* kIntervalsLabel = "小区間数：";
inline constexpr const char* kRangeGroup = "出力範囲の設定方法";
inline constexpr const char* kRangeData = "データ範囲";
inline constexpr const char* kRangeManual = "手動設定";
inline constexpr const char* kRangeOptimise = "最適化";
inline constexpr const char* kMinLabel = "下限：";
inline constexpr const char* kMaxLabel = "上限：";
inline constexpr const char* kPointsLabel = "出力点数：";
inline constexpr const char* kPointsHint = "スプライン曲線データの数－１";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kClose = "閉じる";
inline constexpr const char* kDefaultIntervals = "100";
inline constexpr const char* kDefaultPoints = "500";
// Titles of the main window's spline series.
inline constexpr const char* kSeriesBayes = "Bayesian Spline";
inline constexpr const char* kSeriesCubic = "Cubic Spline";

// Report of the Bayesian spline (caption and the two lines' heads).
inline constexpr const char* kReportCaption = "計算結果";
inline constexpr const char* kReportStdError = "推定値の標準誤差：";
inline constexpr const char* kReportAbic = "ベイズ型情報量規準：";

// Band solver.
inline constexpr const char* kFirstPivotTooSmall = "対角要素が許容値より小さくなりました。";
inline constexpr const char* kCalculationError = "計算エラー";

// Cubic spline through points with a repeated x.
inline constexpr const char* kEqualX =
    "ｘの値に同じデータが２つ以上あるため、この方法は適用できません。";

// Settings that leave nothing to compute.
inline constexpr const char* kBadPointCount = "出力点数には1以上の整数を指定して下さい。";
inline constexpr const char* kBadIntervalCount = "小区間数には1以上の整数を指定して下さい。";
// Counts beyond these would only size arrays no chart can show.
inline constexpr const char* kTooManyPoints = "出力点数が多すぎます (上限 1000000)。";
inline constexpr const char* kTooManyIntervals = "小区間数が多すぎます (上限 100000)。";
inline constexpr const char* kBadRange = "出力範囲の下限には上限より小さい値を指定して下さい。";
inline constexpr const char* kCubicTooFewPoints =
    "出力範囲内のデータが３点未満のため、３次スプラインを計算できません。";
inline constexpr const char* kBayesNoPoints =
    "出力範囲の付近にデータがないため、ベイズ型スプラインを計算できません。";

}  // namespace curvalon::spline_text
