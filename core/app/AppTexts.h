#pragma once
// Texts of the analysis run.
#include <string>

namespace curvalon::app_text {

inline constexpr const char* kNoValidData = "有効なデータの組がありません。";
inline constexpr const char* kWrongVariableCount = "説明変数を正しく設定して下さい。";
inline constexpr const char* kTooFewDataHead = "データ数が足りません。\n推定すべきパラメータ数 ";
inline constexpr const char* kTooFewDataTail = " より多くして下さい。";
inline constexpr const char* kCalculating = "ただ今，計算中.....";
inline constexpr const char* kNoResults = "計算結果がありません。";

inline std::string TooFewData(int np) { return kTooFewDataHead + std::to_string(np) + kTooFewDataTail; }

// Initial-value grid.
inline constexpr const char* kInitHeaders[4] = {"係数", "定数化", "初期値/定数", "許容誤差"};
inline constexpr const char* kDefaultInit = "1";
inline constexpr const char* kDefaultTol = "0.000001";
inline constexpr const char* kDefaultIncrement = "0.000001";
inline constexpr const char* kDefaultLambda = "2500";
inline constexpr const char* kDefaultMaxIter = "100";
inline constexpr const char* kDefaultLevel = "5";

}  // namespace curvalon::app_text
