#pragma once
// Every text of the data-input subsystem that a user sees: message boxes, questions, status
// texts and captions. Tests refer to these names, never to copies of the texts.
namespace curvalon::data_text {

// Read-settings dialog: confirming.
inline constexpr const char* kSelectAllX = "説明変数をすべて選択して下さい。";
inline constexpr const char* kEnterIndexFormula = "インデックスの計算式を入力して下さい。";
inline constexpr const char* kSaveModifiedFile = "データが変更されました。ファイルに保存しますか。";
inline constexpr const char* kSaveNewTable = "データをファイルに保存しておきますか。";
inline constexpr const char* kResetSettings = "設定を初期化しますが、よろしいですか。";
inline constexpr const char* kMaskMissing =
    "マスキングデータが見当たりません。\nデータが変更された可能性があります。";

// Read-settings dialog: status texts.
inline constexpr const char* kUnchanged = "変更なし";
inline constexpr const char* kChanged = "変更あり";
inline constexpr const char* kCaptionPrefix = "データの読み込み設定 - ";

// Compilation of the read settings (settings-pane status bar).
inline constexpr const char* kNoRows = "該当するデータ行がありません。";
inline constexpr const char* kUndefinedVariable = "定義されていない変数が含まれています。";
inline constexpr const char* kBadObjective = "目的変数の変換式が不正です。";
inline constexpr const char* kBadExplanatory = "説明変数の変換式が不正です。";
inline constexpr const char* kBadWeight = "重みの定義式が不正です。";
inline constexpr const char* kBadIndexFormula = "インデックスデータの計算式が不正です。";

// Extraction.
inline constexpr const char* kStopCalculation = "計算を中止しますか。";
inline constexpr const char* kIndexConvertError = "インデックスの変換エラー\n続けますか。";

// Comma-separated files.
inline constexpr const char* kLargeFile =
    "1000行を超える大きいファイルです。\nデータを編集するためには大きなメモリーが必要です。\n"
    "編集を行わなくてよろしいですか。";
inline constexpr const char* kCsvFilter = "CSV file(*.csv)|*.csv";
inline constexpr const char* kExcelFilter = "Excel file(*.xls;*.xlsx)|*.xls;*.xlsx";
inline constexpr const char* kOpenFilter =
    "データファイル(*.xlsx;*.xls;*.csv;*.sdf;*.tsd)|*.xlsx;*.xls;*.csv;*.sdf;*.tsd|"
    "Excelファイル (*.xlsx;*.xls)|*.xlsx;*.xls|カンマ区切りファイル (*.csv)|*.csv|"
    "時系列ファイル(*.sdf;*.tsd)|*.sdf;*.tsd|すべてのファイル (*.*)|*.*";

// Our own texts for failures the program did not foresee (loading guards and progress).
inline constexpr const char* kLoadingCsv = "CSVファイルの読み込み中...";
inline constexpr const char* kLoadCancelled = "読み込みを中止しました。";
inline constexpr const char* kTooManyColumns = "列の数が多すぎます (上限 10000 列)。";
inline constexpr const char* kTableTooLarge = "データ表が大きすぎます (上限 1000万セル)。";
inline constexpr const char* kUnsupportedKind = "この種類のファイルはまだ読み込めません。";

// CopySettings.
inline constexpr const char* kCopyDataFile = "データファイル\t";
inline constexpr const char* kCopyUnknownFile = "不明";
inline constexpr const char* kCopySheet = " / Sheet:";
inline constexpr const char* kCopyBurst = " / BurstID=";
inline constexpr const char* kCopyObjective = "目的変数 y";
inline constexpr const char* kCopyExplanatory = "説明変数 x";
inline constexpr const char* kCopyCondition = "条件式";

// Small tables of the dialog.
inline constexpr const char* kExpVarHeader[3] = {"変数", "列番号", "定義"};
inline constexpr const char* kVarDefHeader[3] = {"記号", "定義", "表示（備考）"};

// New data table.
inline constexpr const char* kMakeDataCaption = "データファイルの作成";

}  // namespace curvalon::data_text
