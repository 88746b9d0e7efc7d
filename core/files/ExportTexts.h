#pragma once
// Texts of the export commands, character for character as the user sees them, and the fixed
// words of the export files. Tests refer to these names.

namespace curvalon::export_text {

// Menu and pop-up commands.
inline constexpr const char* kUsedDataCommand = "使用データ・予測値の保存(&S)";
inline constexpr const char* kRegressionCurveCommand = "回帰曲線データの保存(&R)";
inline constexpr const char* kSplineCurveCommand = "スプライン回帰曲線データの保存(&S)";
inline constexpr const char* kImageCommand = "グラフ画面の保存(&G)";
inline constexpr const char* kScreenCopyMenu = "画面コピー(&C)";
inline constexpr const char* kCopyEnhancedMetafile = "Enhancedメタファイル(&E)";
inline constexpr const char* kCopyWindowsMetafile = "Windowsメタファイル(&W)";
inline constexpr const char* kCopyBitmapFile = "ビットマップファイル(&B)";
inline constexpr const char* kChartCopyMetafile = "メタファイルにコピー(&M)";
inline constexpr const char* kChartCopyBitmap = "ビットマップにコピー(&B)";
inline constexpr const char* kCopyPlotData = "プロットデータのコピー(&P)";
inline constexpr const char* kCopyTable = "表のコピー(&T)";
inline constexpr const char* kCopySelection = "指定範囲のコピー(&C)";
inline constexpr const char* kCopySummary = "コピー";
inline constexpr const char* kCopySummaryHint = "結果をクリップボードにコピーします";
inline constexpr const char* kCopyResultsToInit = "計算結果のコピー";
inline constexpr const char* kPrint = "印刷(&P)";
inline constexpr const char* kPrintPreview = "印刷プレビュー(&V)";

// The used-data dialog and its file.
inline constexpr const char* kUsedDataCaption = "使用データ・予測値の保存";
inline constexpr const char* kFieldVariables = "変数(Yobs, Xi, W)";
inline constexpr const char* kFieldPredicted = "予測値(Ypred)";
inline constexpr const char* kFieldSource = "ソースデータ（使用している行データのみ）";
inline constexpr const char* kUsedDataFilter = "カンマ区切りファイル(*.csv)|*.csv";
inline constexpr const char* kUsedDataExtension = ".csv";
inline constexpr const char* kHeadObserved = "Yobs";
inline constexpr const char* kHeadX = "X";  // followed by the variable number
inline constexpr const char* kHeadWeight = "W";
inline constexpr const char* kHeadPredicted = "Ypred";
// The weight definition that leaves the W column out.
inline constexpr const char* kUnitWeight = "1";

// Curve files (regression line and spline).
inline constexpr const char* kCurveFilter =
    "カンマ区切りファイル (*.csv)|*.CSV|すべてのファイル (*.*)|*.*";
inline constexpr const char* kCurveExtension = ".CSV";

// Image file of the scatter chart.
inline constexpr const char* kImageFilter =
    "Enhanced Metafiles (*.wmf)|*.wmf|Bitmap files (*.bmp)|*.bmp";

// Boxes.
inline constexpr const char* kOverwriteQuestion = "同名のファイルが存在します。\n上書きしてよろしいですか。";
inline constexpr const char* kSaved = "保存しました。";

// Results summary.
inline constexpr const char* kEquationLabel = "回帰式\t";
inline constexpr const char* kAnovaLabel = "分散分析ANOVA";

// Line end of every clipboard text.
inline constexpr const char* kCrLf = "\r\n";
// Line end of the export files (comma-separated files are written like the program's other
// text files).
inline constexpr const char* kFileLineEnd = "\n";

// Digits of the general format: tables, used data and plotted points 7, curve files 5.
inline constexpr int kDigits = 7;
inline constexpr int kCurveDigits = 5;

}  // namespace curvalon::export_text
