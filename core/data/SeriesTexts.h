/*
 * Holds, as named constants, the user-facing texts of the time-series readers (SDF, TSD) and of
 * the workbook readers and writers, grouped by the file kind that shows them. Most are whole
 * messages. Some end in a line break or a label and wait for a path, a cell text, a count text or
 * a reason that the caller appends. One text is built by a function, because the sheet name sits
 * inside the sentence. The TSD reader passes them to the prompter as error messages or questions,
 * so changing the wording changes what the user sees.
 */
#pragma once
// Every text a user sees from the time-series files (SDF, TSD) and the Excel workbooks:
// message boxes, questions, progress titles, status texts. Tests refer to these names.
#include <string>

namespace curvalon::series_text {

// ---- Time-series header and SDF files ----------------------------------------------------------
inline constexpr const char* kHeaderCaption = "時系列ファイルの読込み";
inline constexpr const char* kSeriesFilter = "標準時系列ファイル(*.sdf;*.tsd)|*.sdf;*tsd";
// ReadTSDParameters shows this when the first line lacks the magic text, or when the character at
// index 33 of that line is not the digit 1 or 2.
inline constexpr const char* kFormatError = "フォーマットが違います。";
inline constexpr const char* kOldFormat = "データの形式が旧式です。更新してよろしいですか。";
inline constexpr const char* kConverting = "ただ今、データ形式の更新中．．．．";
inline constexpr const char* kLoadingData = "ただ今データの読み込み中....";
inline constexpr const char* kIntervalNotInteger =
    "正の整数を入力して下さい。\n少数点のある数の場合は時間の単位を変更して下さい。";
inline constexpr const char* kSaveChangedHeader = "パラメータが修正されました。\n保存しておきますか。";
inline constexpr const char* kTsdCannotSave =
    "パラメータが変更されましたが、TSD形式では変更を保存できません。\nSDF形式に変換することをお薦めします。";
inline constexpr const char* kLargeSeries =
    "サンプル数が5000を超える大きいファイルです。\nデータを編集するためには大きなメモリーが必要です。\n"
    "編集を行わなくてよろしいですか。";
inline constexpr const char* kReloadAfterHeader =
    "ヘッダー情報が変更されたため、ファイルを読み込み直します。\nよろしいですか。";
// The same text LoadTSDData treats like an empty item: a sample whose trimmed text equals it
// becomes the error value instead of a number.
inline constexpr const char* kErrorValueText = "=";

// Header dialog labels (for the dialog and for summaries).
inline constexpr const char* kMemo = "メモ：";
inline constexpr const char* kPeriod = "計測期間：";
inline constexpr const char* kIntervalRecord = "インターバル記録";
inline constexpr const char* kMeasurements = "計測回数：";
inline constexpr const char* kChannels = "チャンネル数：";
inline constexpr const char* kSamplingInterval = "計測時間間隔：";
inline constexpr const char* kBurstRecord = "バースト記録";
inline constexpr const char* kRepeats = "リピート回数：";
inline constexpr const char* kBurstInterval = "バースト時間間隔：";
inline constexpr const char* kFileName = "ファイル名：";
inline constexpr const char* kBrowse = "参照";
inline constexpr const char* kLoadButton = "読込み";
// One header per column of the channel grid, in this order; the array length fixes that grid at
// five columns.
inline constexpr const char* kChannelGridHeader[5] = {"No.", "Item", "Unit", "A", "B"};

// ---- TSD files -----------------------------------------------------------------------------------
inline constexpr const char* kBlockBroken = "ブロックデータ異常";
inline constexpr const char* kNoData = "データがありません。";
inline constexpr const char* kShortData = "データが足りません。";
// LoadTSDData asks this at most once per call. Yes turns this and every later out-of-range sample
// of the burst into the error value; no ends the load.
inline constexpr const char* kOutOfRange =
    "単精度整数を超えるデータを発見しました。\nエラーデータに変換してよろしいですか。";

// ---- Our own texts for damaged or hostile files ----------------------------------------------------
inline constexpr const char* kCannotOpen = "ファイルを開けません。\n";          // + path
// Ends in a line break, like kCannotOpen, so that the appended path stands on a line of its own.
inline constexpr const char* kCannotWrite = "ファイルに書き込めません。\n";     // + path
inline constexpr const char* kUnknownVersion = "このバージョンのSDFファイルには対応していません。";
// Used both for a header line that is missing and for a sample count larger than the file's size
// in bytes.
inline constexpr const char* kTruncated =
    "ファイルが途中で切れています。\nヘッダーの内容とファイルの長さが合いません。";
// Shown when CountsBackedByBursts rejects the channel, sample and burst counts read from a TSD
// header.
inline constexpr const char* kBadCounts =
    "ヘッダーのチャンネル数・サンプル数・バースト数が不正です。";
inline constexpr const char* kTooManyChannels = "チャンネル数が多すぎます (上限 1000)。";
inline constexpr const char* kBurstTooLarge = "1バーストのデータが大きすぎます。";
// LoadTSDData shows this for a burst index outside 0 .. Iteration - 1, before it opens the file.
inline constexpr const char* kNoSuchBurst = "指定されたバーストがありません。";
inline constexpr const char* kNotANumber = "数値に変換できません: ";           // + the text
// toInt shows this for a whole number outside the bounds of its header field; texts that are no
// whole number get kNotANumber instead.
inline constexpr const char* kCountOutOfRange = "値が範囲外です: ";           // + the text (a header count)
inline constexpr const char* kBadDate = "日付・時刻に変換できません: ";        // + the text
inline constexpr const char* kConvertFailed =
    "データ形式を更新できませんでした。\n元のファイルはそのままです。";

// ---- Excel workbooks ---------------------------------------------------------------------------------
inline constexpr const char* kReadingExcel = "エクセルファイルの読み込み中";
inline constexpr const char* kReadingStatus = "読込み中...";
inline constexpr const char* kReadingRowsPrefix = "データの読み込み中 ";  // + r + "/" + R
inline constexpr const char* kSheetListInitial = "data";
inline constexpr const char* kExcelTab = "Excel";
inline constexpr const char* kItemsInFirstRow = "変数名が第１行に記載";
inline constexpr const char* kErrorCellText = "NA";
// The name is inserted unchanged between the two fixed parts of the sentence.
inline std::string SheetNotFound(const std::string& name) {
    return "シート名" + name +
           "が見つかりませんでした。\nシート名が変更された可能性があります。\nシートを指定し直して下さい。";
}

// Our own texts for workbooks the program cannot read or write.
inline constexpr const char* kNotWorkbook =
    "Excelブックとして読み込めません。\nファイルが壊れているか、形式が違います。";
inline constexpr const char* kWorkbookTooLarge =
    "Excelブックの内容が大きすぎます (展開後の大きさが上限を超えています)。";
inline constexpr const char* kWorkbookTooComplex =
    "Excelブックの内容が大きすぎます (XMLの要素や属性が多すぎるか、入れ子が深すぎます)。";
inline constexpr const char* kTooManySheets = "Excelブックのシートが多すぎます (上限 65536 シート)。";
inline constexpr const char* kSheetTextTooLarge = "シートの文字列が大きすぎます (合計の上限 128MB)。";
inline constexpr const char* kNoSheets = "ブックにワークシートがありません。";
inline constexpr const char* kXlsReadOnly =
    "Excel 97-2003 形式 (.xls) のブックには書き込めません。\n"
    ".xlsx 形式のブック (同じ名前で拡張子 .xlsx) に保存しますか。";
inline constexpr const char* kBadSheetName =
    "シート名が不正です。\n31文字以内で、 : \\ / ? * [ ] を含まない名前にして下さい。";
// The trailing line break puts the reason that the caller appends on its own line.
inline constexpr const char* kWorkbookWriteFailed =
    "Excelブックに保存できませんでした。\n元のファイルはそのままです。\n";  // + reason

}  // namespace curvalon::series_text
