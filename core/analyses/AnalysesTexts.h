#pragma once
// Texts of Kendall's rank correlation test and of the analysis of variance by factor levels,
// character for character as the user sees them. Tests refer to these names.

#include <initializer_list>
#include <string>
#include <string_view>

namespace curvalon::analyses_text {

// Kendall's rank correlation test.
inline constexpr const char* kKendallCommand = "相関のKendallの検定(&K)";
inline constexpr const char* kKendallCaption = "相関のKendallの検定";
inline constexpr const char* kKendallAskExact =
    "データ数が少ないので、並べ替え理論を適用して確率を計算しますか。";
inline constexpr const char* kKendallExactHead = "並べかえ理論による確率計算";
inline constexpr const char* kKendallNormalHead = "正規近似による確率計算";
inline constexpr const char* kKendallCount = "n = ";
inline constexpr const char* kKendallVs = " vs. ";
inline constexpr const char* kKendallK = "  K = ";
inline constexpr const char* kKendallP = " (P = ";
inline constexpr const char* kKendallClose = ")";
inline constexpr const char* kKendallProgress = "ただ今、並べ替え検定の実行中．．．．";
// Fewer than two observations: there is no pair to compare.
inline constexpr const char* kKendallTooFew =
    "データ数が２未満のため、Kendallの検定を行うことができません。";

// Analysis of variance by factor levels: dialog.
inline constexpr const char* kAnovaCommand = "分散分析(&A)";
inline constexpr const char* kAnovaCaption = "分散分析";
inline constexpr const char* kAnovaLevelPage = "各要因の水準区分値";
inline constexpr const char* kAnovaTablePage = "分散分析表";
inline constexpr const char* kAnovaCompute = "計算";
inline constexpr const char* kAnovaClose = "閉じる";
inline constexpr const char* kAnovaLoad = "水準区分値の読込み";
inline constexpr const char* kAnovaSave = "水準区分値の保存";
inline constexpr const char* kAnovaFileFilter = "水準区切値ファイル(*.lsv)|*.lsv";
inline constexpr const char* kAnovaFileExt = ".lsv";
inline constexpr const char* kAnovaLevelHint = "要因ごとに水準区分値を小さい方から入力して下さい。";
inline constexpr const char* kLevelGridNo = "No.";
inline constexpr const char* kFactorPrefix = "X";  // followed by k: "X1", "X2", …

// Analysis of variance: the result table.
inline constexpr const char* kAnovaHeaders[6] = {"変動要因", "2乗和SS", "自由度DF",
                                                 "平均2乗MS", "F値",     "有意確率"};
inline constexpr const char* kAnovaErrorRow = "誤差";
inline constexpr const char* kAnovaTotalRow = "計";
inline constexpr const char* kAnovaPBelow = "P<";
// The last row of a table whose factors do not meet in proportional numbers.
inline constexpr const char* kAnovaUnbalancedNote =
    "※不釣合い型データ：2乗和は X1 から順に要因を加えた逐次平方和";

// Analysis of variance: refusals. "{1}", "{2}", … are filled in by FillIn.
inline constexpr const char* kAnovaNotNumber =
    "{1} の {2} 行目の水準区分値「{3}」は数値ではありません。";
inline constexpr const char* kAnovaNoBreaks = "{1} の水準区分値が入力されていません。";
inline constexpr const char* kAnovaNotAscending =
    "{1} の水準区分値が小さい方から順に並んでいません。";
inline constexpr const char* kAnovaEmptyLevel =
    "{1} の水準{2}（{3}）に該当するデータがありません。水準区分値を見直して下さい。";
inline constexpr const char* kLevelBelow = "x < {1}";
inline constexpr const char* kLevelBetween = "{1} ≦ x < {2}";
inline constexpr const char* kLevelAbove = "{1} ≦ x";
inline constexpr const char* kAnovaNoErrorDf =
    "誤差の自由度が0以下になるため、分散分析表を計算できません。\n"
    "水準の数を減らすか、データを増やして下さい。";
inline constexpr const char* kLevelFileReadFailed = "水準区分値ファイルを読み込めませんでした。\n{1}";
inline constexpr const char* kLevelFileWriteFailed = "水準区分値ファイルを保存できませんでした。\n{1}";
// The reason given with kLevelFileReadFailed for a file of more factor columns than variables.
inline constexpr const char* kLevelFileTooManyFactors = "要因（列）の数が多すぎます (上限 {1})。";
// … and for a file whose values go on beyond the grid's room.
inline constexpr const char* kLevelFileTooManyRows = "水準区分値の行が多すぎます (上限 {1} 行)。";

// The pattern with "{1}" … "{9}" replaced by the arguments in order.
inline std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t a = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (a < args.size()) out += *(args.begin() + a);
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace curvalon::analyses_text
