/*
 * Holds every main-window text as a UTF-8 narrow-string constant, which callers turn into a
 * QString with QString::fromUtf8, as main.cpp does with kAppTitle. The constants are inline
 * constexpr, so each file that includes the header shares one definition. Plain texts are const
 * char*, while column titles, item lists and help items are std::array, whose length is part of
 * the type.
 */
#pragma once
// Every text the main window shows, character for character, in one place so that the window
// and its tests read the same strings.
#include <array>

namespace curvalon::gui_text {

// Titles.
inline constexpr const char* kAppTitle = "回帰分析 Curvalon";
// The bare program name, shorter than kAppTitle, which main.cpp sets as the application display
// name.
inline constexpr const char* kCaption = "Curvalon";

// Menu bar.
inline constexpr const char* kMenuFile = "ファイル(&F)";
inline constexpr const char* kMenuData = "データ(&D)";
inline constexpr const char* kMenuGraph = "グラフ(&G)";
inline constexpr const char* kMenuAnalysis = "解析(&T)";
inline constexpr const char* kMenuHelp = "ヘルプ(&H)";

// ファイル: data sources (the four fixed items of the data-open submenu; recent files follow).
inline constexpr const char* kMenuOpenData = "データの読み込み(&O)";
// These item texts join several patterns with ";" inside the parentheses, a different form from
// kDataOpenFilter, which separates patterns with spaces and filters with ";;".
inline constexpr const char* kOpenAllFiles = "読込み可能なすべてのファイル(&A)";
inline constexpr const char* kOpenExcel = "エクセルファイル(*.xlsx;*.xls)";
inline constexpr const char* kOpenSdf = "標準時系列ファイル(*.sdf)";
inline constexpr const char* kOpenCsv = "カンマ区切りファイル(*.csv)";
// ファイル: settings files (one fixed item in the settings submenu; recent files follow).
inline constexpr const char* kMenuOpenSettings = "設定ファイルの読み込み(&A)";
inline constexpr const char* kOpenSettings = "設定ファイルの読み込み(*.crft;*.rft)";
inline constexpr const char* kSaveSettingsNew = "設定ファイルの新規保存(&I)";
inline constexpr const char* kSaveSettingsOver = "設定ファイルの上書き保存(&B)";
inline constexpr const char* kMakeData = "データの作成(&P)";
// ファイル: exports, printing, close and quit.
inline constexpr const char* kSaveUsedData = "使用データ・予測値の保存(&S)";
inline constexpr const char* kSaveRegressionCurve = "回帰曲線データの保存(&R)";
inline constexpr const char* kSaveSplineCurve = "スプライン回帰曲線データの保存(&S)";
inline constexpr const char* kSaveChartImage = "グラフ画面の保存(&G)";
inline constexpr const char* kPrintPreview = "印刷プレビュー(&V)";
inline constexpr const char* kPrint = "印刷(&P)";
inline constexpr const char* kClose = "閉じる(&C)";
inline constexpr const char* kQuit = "終了(&Q)";

// データ.
inline constexpr const char* kInputScreen = "入力画面(&F)";
inline constexpr const char* kMasking = "マスキング(&M)";
inline constexpr const char* kUnmask = "マスクの解除(&U)";

// グラフ.
inline constexpr const char* kChartTitle = "タイトル(&T)";
inline constexpr const char* kChartLegend = "凡例(&L)";
inline constexpr const char* kChartAxes = "軸の設定(&A)";
inline constexpr const char* kChartSymbols = "記号・曲線の設定(&B)";
inline constexpr const char* kChartRefresh = "グラフのリフレッシュ(&R)";
// Off at start: the scatter chart shows the confidence and prediction bands around the curve.
inline constexpr const char* kShowBands = "信頼区間・予測区間の表示(&I)";
inline constexpr const char* kMenuScreenCopy = "画面コピー(&C)";
inline constexpr const char* kCopyEnhancedMetafile = "Enhancedメタファイル(&E)";
inline constexpr const char* kCopyWindowsMetafile = "Windowsメタファイル(&W)";
inline constexpr const char* kCopyBitmapFile = "ビットマップファイル(&B)";
inline constexpr const char* kLoadGraphFormat = "グラフ様式の読み込み(&F)";
inline constexpr const char* kSaveGraphFormat = "グラフ様式の保存(&S)";

// 解析.
inline constexpr const char* kRun = "回帰分析の実行(&E)";
inline constexpr const char* kEquationMenu = "定義式の設定(&E)";
inline constexpr const char* kPredict = "回帰式による予測(&P)";
inline constexpr const char* kSpline = "スプラインの描画(&S)";
inline constexpr const char* kKendall = "相関のKendallの検定(&K)";
inline constexpr const char* kAnova = "分散分析(&A)";

// ヘルプ: items and the help topics they open.
struct THelpItem {
  const char* text;
  const char* topic;
};
// The 9 in the type must match the entries: more is a compile error, and fewer would leave
// trailing items with null text and topic. The first and last items both open AboutProgram. Topics
// are used unchanged as file names, so their spelling and case, such as the lowercase "history",
// have to match the page files.
inline constexpr std::array<THelpItem, 9> kHelpItems{{
    {"目次(&C)", "AboutProgram"},
    {"基本的な使い方(&U)", "HowToUse"},
    {"データの読み込み設定(&R)", "ReadData"},
    {"定義式の設定(&G)", "GeneralEquation"},
    {"グラフの操作(&G)", "HandingGraph"},
    {"式の記述(&E)", "Equation"},
    {"困ったとき(&T)", "TroubleShooting"},
    {"履歴(&H)", "history"},
    {"本ソフトウェアについて(&A)", "AboutProgram"},
}};
inline constexpr const char* kHelpTopicExplanation = "ExplanationOfVariables";

// Tool bar hints, in the order of the buttons.
inline constexpr const char* kToolOpenData = "データの読み込み";
inline constexpr const char* kToolReadSettings = "データの読み込み設定";
inline constexpr const char* kToolMaskingStart = "マスキング開始";
inline constexpr const char* kToolMaskingEnd = "マスキング終了";
inline constexpr const char* kToolMakeData = "データの作成";
inline constexpr const char* kToolOpenSettings = "設定ファイルの読み込み";
inline constexpr const char* kToolSaveSettingsNew = "設定の新規保存";
inline constexpr const char* kToolSaveSettingsOver = "設定の上書き保存";
inline constexpr const char* kToolSymbols = "記号・線の設定";
inline constexpr const char* kToolRefresh = "グラフのリフレッシュ";
inline constexpr const char* kToolHelp = "ヘルプ";
inline constexpr const char* kToolRun = "回帰分析の実行";
inline constexpr const char* kToolStop = "計算の中止";

// Pop-up menus of the charts and the tables.
inline constexpr const char* kPopupCopyMetafile = "メタファイルにコピー(&M)";
inline constexpr const char* kPopupCopyBitmap = "ビットマップにコピー(&B)";
inline constexpr const char* kPopupCopyPlotData = "プロットデータのコピー(&P)";
inline constexpr const char* kPopupCopyTable = "表のコピー(&T)";
inline constexpr const char* kPopupCopySelection = "指定範囲のコピー(&C)";

// Equation bar.
inline constexpr const char* kEquationLabel = "回帰式：";
inline constexpr const char* kDimLabel = "m =";
inline constexpr const char* kEquationButton = "定義式の設定";


// Chart pages (left).
inline constexpr const char* kPageScatter = "散布図";
inline constexpr const char* kPageResidual = "残差プロット";
inline constexpr const char* kPageQQ = "Q-Qプロット";
inline constexpr const char* kResidualXLabel = "横軸の表示変数：";
inline constexpr const char* kResidualYGroup = "縦軸の表示項目";
// The 3 in the type has to change with the list, as with every std::array here, or missing entries
// become null pointers.
inline constexpr std::array<const char*, 3> kResidualYItems{"残差", "標準化残差", "スチューデント化残差"};
inline constexpr const char* kPlottingPositionGroup = "プロッティングポジション";
// The formula is shown as text. With the defaults α = 0.5 and β = 0 below, point i = 1 of n = 10
// gets F1 = (1 − 0.5)/(10 + 0) = 0.05, and point 10 gets 0.95.
inline constexpr const char* kPlottingPositionFormula = "Fi = (i-α)/(n+β)";
inline constexpr const char* kAlphaLabel = "α=";
// Defaults are kept as strings in the form NumberField in QtParts takes, not as numbers, so any
// code that needs the value has to parse it.
inline constexpr const char* kAlphaDefault = "0.5";
inline constexpr const char* kBetaLabel = "β=";
inline constexpr const char* kBetaDefault = "0";
inline constexpr const char* kPlottingPositionDefault = "デフォルト値";
inline constexpr const char* kPlottingPositionSet = "設定";

// Condition and result pages (right).
inline constexpr const char* kPageCondition1 = "条件１";
inline constexpr const char* kPageCondition2 = "条件２";
inline constexpr const char* kPageBasicStats = "基本統計";
inline constexpr const char* kPageResults = "結果";
inline constexpr const char* kPageMemo = "メモ";

// 条件１.
inline constexpr std::array<const char*, 4> kCoefInitHeader{"係数", "定数化", "初期値/定数", "許容誤差"};
inline constexpr const char* kCoefInitValue = "1";
inline constexpr const char* kCoefInitTolerance = "0.000001";
inline constexpr const char* kCopyEstimatesToInit = "計算結果のコピー";
inline constexpr const char* kInitDefault = "デフォルト";
inline constexpr const char* kEstimateInit = "初期値の推定";
inline constexpr const char* kDrawInitialLine = "初期値を用いた式の描画";
inline constexpr const char* kOptimizeInit = "初期値の最適化";

// 条件２.
inline constexpr const char* kDerivativeGroup = "偏微分係数の計算方法";
inline constexpr const char* kDerivativeApprox = "近似計算";
inline constexpr const char* kDerivativeFormulas = "偏導関数から計算";
inline constexpr const char* kIncrementLabel = "初期微分増分：";
// Like the 条件１ defaults, the 条件２ defaults (0.00001, 2500, 100, 0.001) are texts, not numbers.
inline constexpr const char* kIncrementDefault = "0.00001";
inline constexpr const char* kLambdaMaxLabel = "λの上限：";
inline constexpr const char* kLambdaMaxDefault = "2500";
inline constexpr const char* kMaxIterationLabel = "最大繰り返し数：";
inline constexpr const char* kMaxIterationDefault = "100";
inline constexpr const char* kAnovaLevelLabel = "分散分析の有意水準：";
inline constexpr const char* kAnovaLevelDefault = "0.001";

// 基本統計.
inline constexpr const char* kSampleCountLabel = "サンプル数：";
// Six titles: the variable name first, then five statistics.
inline constexpr std::array<const char*, 6> kBasicStatsHeader{"変数", "平均", "分散", "標準偏差", "最小値", "最大値"};
inline constexpr const char* kCorrelationTitle = "相関行列（上三角）と分散・共分散行列（下三角）";
inline constexpr const char* kVariableY = "y";
inline constexpr const char* kVariableXPrefix = "x";

// 結果.
inline constexpr std::array<const char*, 10> kFitLabels{
    "寄与率 R2",          "重相関係数 |R|",       "補正寄与率 R2_adj", "AIC",
    "サンプル数 n",       "残差平方和 SSR",       "残差標準偏差 RSD",  "相対誤差の平均 REm",
    "相対誤差の標準偏差 REsd", "相対誤差のrms RErms"};
inline constexpr const char* kCopyResults = "コピー";
inline constexpr const char* kCopyResultsHint = "結果をクリップボードにコピーします";
inline constexpr const char* kExplanation = "解　説";
// The six ANOVA titles go with the three names in kAnovaRows.
inline constexpr std::array<const char*, 6> kAnovaHeader{"変動要因", "自由度 DF", "平方和 SS", "分散 V", "分散比 F", "P値"};
inline constexpr std::array<const char*, 3> kAnovaRows{"回帰", "残差", "全体"};
inline constexpr std::array<const char*, 7> kCoefHeader{"係数", "推定値", "標準誤差", "t", "P値", "下側95%CL", "上側95%CL"};
inline constexpr const char* kCoefPrefix = "C";
inline constexpr const char* kConfidenceLabel = "有意水準(%)：";
// The default is a percentage, matching the (%) in kConfidenceLabel; a 5 % level corresponds to
// the 95 % bounds named in kCoefHeader.
inline constexpr const char* kConfidenceDefault = "5";

// メモ.
inline constexpr const char* kMemoDefault = "ここにメモを記入できます。";
inline constexpr const char* kMemoFont = "フォント";

// Status and questions of the charts.
inline constexpr const char* kMaskingPrompt = "マスクをかけるプロット点をクリックして下さい。";
inline constexpr const char* kAskInputScreen = "入力画面を参照しますか。";
inline constexpr const char* kReadingData = "データの読込み中...";
// Title of the progress dialog while a settings file named at start is read.
inline constexpr const char* kStartupReading = "ただ今データの読込み中";

// File dialogs.
inline constexpr const char* kDataOpenFilter =
    "読み込み可能なすべてのファイル(*.xlsx *.xls *.sdf *.csv *.XLSX *.XLS *.SDF *.CSV);;"
    "Excelファイル (*.xlsx *.xls *.XLSX *.XLS);;標準時系列ファイル (*.sdf *.SDF);;"
    "カンマ区切りファイル(*.csv *.CSV)";
// The settings-file open and save dialogs.
inline constexpr const char* kSettingsFilter = "読込み設定ファイル(*.crft *.rft *.CRFT *.RFT)";
// Ends in .rft, one of the extensions the filter above accepts.
inline constexpr const char* kSettingsDefaultName = "Default.rft";

// Equation dialog "定義式の設定".
inline constexpr const char* kEquDialogCaption = "定義式の設定";
inline constexpr const char* kEquFormulaLabel = "関数式： y =";
inline constexpr const char* kEquNameLabel = "関数名：";
inline constexpr const char* kEquConfirm = "式の確定";
inline constexpr const char* kEquOk = "OK";
inline constexpr const char* kEquCancel = "キャンセル";
inline constexpr const char* kEquHelp = "ヘルプ";
inline constexpr const char* kEquRegistryTitle = "登録関数一覧";
inline constexpr const char* kEquGenerateDerivs = "偏導関数の自動生成";
inline constexpr const char* kEquPopupCopy = "コピー(&C)";
inline constexpr const char* kEquPopupCut = "切り取り(&T)";
inline constexpr const char* kEquPopupPaste = "貼り付け(&P)";
inline constexpr const char* kEquPopupInsert = "挿入(&I)";
inline constexpr const char* kEquPopupDelete = "削除(&E)";
inline constexpr const char* kEquEnterFormula = "式を入力して下さい。";
inline constexpr const char* kEquNoCoefficient = "係数がない式です。係数のある式を設定して下さい。";
// The "\n" in these texts splits the message onto two lines in its box; the escaped quotes in
// kEquGridReadOnly are part of the text.
inline constexpr const char* kEquDiscardChanges = "式が変更されています。\n保存しなくてよろしいですか。";
inline constexpr const char* kEquGridReadOnly =
    "ここには書き込めません。\n上のテキストボックス\"関数式\"と\"関数名\"に記入して下さい。";
// Same topic name as the GeneralEquation entry of kHelpItems.
inline constexpr const char* kHelpTopicGeneralEquation = "GeneralEquation";
// HelpWindow's constructor uses this as its window title.
inline constexpr const char* kHelpWindowTitle = "Curvalon ヘルプ";

}  // namespace curvalon::gui_text
