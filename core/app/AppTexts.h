#pragma once
// Texts of the analysis run.
#include <limits>
#include <string>

namespace curvalon::app_text {

inline constexpr const char* kNoValidData = "有効なデータの組がありません。";
inline constexpr const char* kWrongVariableCount = "説明変数を正しく設定して下さい。";
inline constexpr const char* kTooFewDataHead = "データ数が足りません。\n推定すべきパラメータ数 ";
inline constexpr const char* kTooFewDataTail = " より多くして下さい。";
inline constexpr const char* kCalculating = "ただ今，計算中.....";
inline constexpr const char* kNoResults = "計算結果がありません。";

// The significance level in percent must leave both tails something: 0 < level < 100. Half of
// it is the tail probability of the confidence limits' t point, which needs a probability in
// the normal range of doubles to be told from its neighbours: from 4.46E-306 % on.
inline constexpr const char* kBadLevel = "有意水準(%)は0より大きく100より小さい値にして下さい。";
inline constexpr const char* kLevelTooSmall =
    "有意水準(%)が小さすぎて信頼限界のt値を求められません。\n4.46E-306 以上の値にして下さい。";
// The message for a level that cannot be used, nullptr for one that can.
inline const char* SignificanceLevelProblem(double percent) {
    if (!(percent > 0 && percent < 100)) return kBadLevel;
    if (!(percent / 100 / 2 >= std::numeric_limits<double>::min())) return kLevelTooSmall;
    return nullptr;
}
inline bool IsSignificanceLevel(double percent) {
    return SignificanceLevelProblem(percent) == nullptr;
}
inline constexpr const char* kBadMaxIteration = "最大繰り返し数は1以上1000000000以下の整数にして下さい。";
inline constexpr double kMaxIterationLimit = 1e9;
inline constexpr const char* kBadTolerance = "許容誤差は0以上の値にして下さい。";

// Memory that could not be had: the work asked for is given up, nothing else changes.
inline constexpr const char* kOutOfMemory = "メモリーが不足したため処理を中止しました。";
inline std::string ObservationsTooLarge(long long rows, int columns) {
    return "データが大きすぎてメモリーに入りません (" + std::to_string(rows) + " 行 × " + std::to_string(columns) + " 列)。";
}

// Weights are divided by their sum: a sum of zero (or one that is not a number) leaves no
// weights to fit with.
inline std::string WeightSumUnusable(const std::string& sum) {
    return "重みの合計が " + sum + " になるため、重みを正規化できません。\n重みの定義式を確認して下さい。";
}

// A weight below zero (or not a number) cannot weight a square: the load stops and names it.
inline std::string WeightUnusable(long long row, const std::string& value) {
    return std::to_string(row) + " 行目の重みが " + value +
           " です。重みには0以上の値が必要です。\n重みの定義式を確認して下さい。";
}

// Rows left out because a cell held a number above 1e38 (beyond what an observation may hold):
// the first of them, and how many there were.
inline std::string RowsOverRange(long long rows, long long row, int column,
                                 const std::string& value) {
    std::string t = std::to_string(row) + " 行目 " + std::to_string(column) + " 列目の値 " + value +
                    " は 1E38 を超えるため、その行をデータから除きました。";
    if (rows > 1) t += "\n同じ理由で除いた行は全部で " + std::to_string(rows) + " 行です。";
    return t;
}

// A count field that does not hold a whole number: 「text」 then the tail.
inline constexpr const char* kNotIntegerTail = "」は有効な整数ではありません。";
inline std::string NotIntegerText(const std::string& field) { return "「" + field + kNotIntegerTail; }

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
