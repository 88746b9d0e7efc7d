#pragma once
// Texts of axis scaling and of the regression line's range, character for character as the user
// sees them. Tests refer to these names.
#include <string>
#include <string_view>

namespace curvalon::chartlook_text {

// Scaling modes of an axis record, in the order of their numbers 0, 1, 2.
inline constexpr const char* kScalingAuto = "自動";
inline constexpr const char* kScalingOptimised = "最適化";
inline constexpr const char* kScalingManual = "手動";

// The chart refuses a negative major-tick increment with this report.
inline constexpr const char* kNegativeIncrement = "Axis increment must be >= 0";
// The axis dialog refuses it before it reaches the chart.
inline constexpr const char* kIncrementNotNegative = "間隔には0以上の値を入力して下さい。";

// Range of the regression line.
inline constexpr const char* kFullRange = "すべての範囲";
inline constexpr const char* kRangeLabel = "範囲：";
inline constexpr const char* kRangeTo = "～";
inline constexpr const char* kPointsLabel = "出力点数：";
inline constexpr const char* kDefaultPoints = "500";

// Report of a field that does not hold a number: 「text」 then the tail.
inline constexpr const char* kConversionErrorTail = "」は有効な数値ではありません。";
inline constexpr const char* kTooManyCurveSteps = "回帰曲線の分割数が多すぎます (上限 1000000)。";
// A stored setting of the regression line's range that cannot be used: the line is drawn
// over the full range instead.
inline constexpr const char* kCurveLowerName = "描画範囲の下限";
inline constexpr const char* kCurveUpperName = "描画範囲の上限";
inline constexpr const char* kCurvePointsName = "出力点数";
inline std::string CurveSettingUnusable(std::string_view name, std::string_view value,
                                        std::string_view points) {
    return "回帰曲線の" + std::string(name) + "「" + std::string(value) +
           "」は使えないため、すべての範囲を出力点数 " + std::string(points) +
           " で描画しました。\n「記号・曲線の設定」の「Regression」で設定し直して下さい。";
}
inline std::string ConversionErrorText(std::string_view field) {
    return std::string("「") + std::string(field) + kConversionErrorTail;
}

}  // namespace curvalon::chartlook_text
