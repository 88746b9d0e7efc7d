#pragma once
// Every text of the read-settings dialog, the data grid, the progress dialog, the time-series
// header dialog, the new-table dialog and the message boxes, character for character, so that
// the dialogs and their tests read the same strings. Texts that core shows (messages, status
// texts, table headers) stay in core's text headers and are used from there.
#include <array>

namespace curvalon::dialog_text {

// Message boxes.
inline constexpr const char* kYes = "はい";
inline constexpr const char* kNo = "いいえ";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kBoxTitle = "Curvalon";

// Read-settings dialog: tool bar of the settings pane.
inline constexpr const char* kSaveData = "データの保存";
inline constexpr const char* kResetSettings = "設定の初期化";
inline constexpr const char* kHelp = "ヘルプ";
inline constexpr const char* kCancel = "キャンセル";
inline constexpr const char* kRead = "読み込む";
inline constexpr const char* kHelpTopic = "ReadData";

// Read-settings dialog: source tabs above the table.
inline constexpr const char* kCsvTab = "CSV file";
inline constexpr const char* kExcelTab = "Excel";
inline constexpr const char* kSeriesTab = "時系列データ";
inline constexpr const char* kSheetLabel = "シート：";
inline constexpr const char* kBurstStartLabel = "バースト開始時刻：";
inline constexpr const char* kBurstLabel = "バースト：";
inline constexpr const char* kHeaderButton = "Header";
inline constexpr const char* kFixedCols = "固定列数：";
inline constexpr const char* kFixedRows = "固定行数：";
inline constexpr const char* kPrevPage = "前頁へ";
inline constexpr const char* kNextPage = "次頁へ";
// Second status panel of the table pane: row, "行,", column, "列".
inline constexpr const char* kRowSuffix = "行,";
inline constexpr const char* kColSuffix = "列";

// Read-settings dialog: settings pane.
inline constexpr const char* kVarDefTitle = "定数と変数の定義：";
inline constexpr const char* kObjectiveGroup = "目的変数 y";
inline constexpr const char* kColumnNo = "列番号：";
inline constexpr const char* kFormula = "変換式：";
inline constexpr const char* kExplanatoryGroup = "説明変数";
inline constexpr const char* kDimLabel = "変数の数 m：";
inline constexpr const char* kWeightLabel = "重み：";
inline constexpr const char* kIndexShown = "インデックスの表示";
inline constexpr const char* kConditionsTab = "読み込み条件";
inline constexpr const char* kIndexTab = "インデックスデータ";
inline constexpr const char* kSkipLabel = "先頭のスキップ行数：";
inline constexpr const char* kStepLabel = "読み込み間隔（行）：";
inline constexpr const char* kLastLabel = "最終行（1未満は最後まで）：";
inline constexpr const char* kConditionOn = "条件式：";
inline constexpr const char* kIndexColumn = "列番号：";
inline constexpr const char* kNumericalTreatment = "数値処理を行う";
inline constexpr const char* kIndexFormula = "計算式：";
inline constexpr const char* kDecimals = "表示データの少数点以下桁数：";
// Row titles of the two small tables: "X" + i and "v" + i + "=".
inline constexpr const char* kExpVarRowPrefix = "X";
inline constexpr const char* kVarDefRowPrefix = "v";
inline constexpr const char* kVarDefRowSuffix = "=";

// Data grid: context menu and question.
inline constexpr const char* kInsertRow = "行の挿入(&C)";
inline constexpr const char* kDeleteRow = "行の削除(&E)";
inline constexpr const char* kInsertCol = "列の挿入(&R)";
inline constexpr const char* kDeleteCol = "列の削除(&M)";
inline constexpr const char* kSetMask = "マスクの設定(&S)";
inline constexpr const char* kRemoveMask = "マスクの解除(&U)";
inline constexpr const char* kConfirmDelete = "削除しますか。";
// Clipboard menu of the small tables and the channel table.
inline constexpr const char* kCopy = "コピー(&C)";
inline constexpr const char* kCut = "切り取り(&C)";
inline constexpr const char* kPaste = "貼り付け(&P)";
inline constexpr const char* kDelete = "削除(&D)";

// Progress dialog.
inline constexpr const char* kPercentSuffix = " %";
inline constexpr const char* kProgressCancel = "キャンセル";

// Time-series header dialog (the other labels are core's series texts).
inline constexpr const char* kPeriodTo = "～";
inline constexpr const char* kUnitLabel = "単位：";
inline constexpr const char* kHeaderCancel = "キャンセル";
inline constexpr const char* kOpenSeriesFilter = "標準時系列ファイル (*.sdf *.tsd)";

// New data table.
inline constexpr const char* kColCountLabel = "列（項目）数： ";
inline constexpr const char* kRowCountLabel = "行数： ";
inline constexpr const char* kRowCountHint = "データ数＋１";
inline constexpr const char* kMakeDataCancel = "ｷｬﾝｾﾙ";
inline constexpr const char* kMakeDataHelp = "ヘルプ";
inline constexpr const char* kMakeDataHelpTopic = "CreateDataFile";

}  // namespace curvalon::dialog_text
