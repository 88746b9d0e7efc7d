/*
 * Keeps every user-visible text as an inline constexpr UTF-8 C string or fixed-size array, grouped
 * by the dialog or command that shows it. Dialogs turn them into QString with QString::fromUtf8,
 * as ChartSettingsDialog does, so the bytes must stay valid UTF-8. Where a list fills radio
 * buttons, a combo box or a file filter, an entry's place in the array is the index or id the code
 * reads back. Each array's length is fixed by its type, so adding or dropping an entry means
 * changing that count and every place that relies on it.
 */
#pragma once
// Texts of the chart-look dialogs and of the chart output commands, character for character as
// the user sees them. Tests refer to these names.
#include <array>

namespace curvalon::chart_text {

// "軸の設定"
inline constexpr const char* kAxisCaption = "軸の設定";
inline constexpr const char* kAxisChoice = "設定する座標軸";
// Two entries: the bottom axis first, then the left one.
inline constexpr std::array<const char*, 2> kAxisItems{"Ｘ（下）軸", "Ｙ（左）軸"};
inline constexpr const char* kScalingGroup = "目盛の設定";
// Three scaling modes in a fixed order; their index is what the axis dialog reads back.
inline constexpr std::array<const char*, 3> kScalingItems{"自動", "最適化", "手動"};
inline constexpr const char* kAxisTypeGroup = "軸タイプ";
inline constexpr std::array<const char*, 2> kAxisTypeItems{"線形", "対数"};
inline constexpr const char* kMinimum = "最小値：";
inline constexpr const char* kMaximum = "最大値：";
inline constexpr const char* kIncrement = "間隔：";
inline constexpr const char* kMajorTicks = "主目盛";
inline constexpr const char* kMinorTicks = "補助目盛";
inline constexpr const char* kOuterLength = "外側の長さ：";
inline constexpr const char* kInnerLength = "内側の長さ：";
inline constexpr const char* kDivisions = "分割数：";
inline constexpr const char* kGridGroup = "グリッド";
// Five grid entries; the first means no grid and the other four name line styles.
inline constexpr std::array<const char*, 5> kGridItems{"なし", "実線", "破線", "点線", "２点破線"};
inline constexpr const char* kMarginGroup = "余白(%)";
// Four margin labels in the order top, bottom, left, right, which differs from the QMargins order
// of left, top, right, bottom.
inline constexpr std::array<const char*, 4> kMarginItems{"上：", "下：", "左：", "右："};
inline constexpr const char* kAxisTitle = "タイトル：";
inline constexpr const char* kFontButton = "フォント";
inline constexpr const char* kLabelsLabel = "ラベル：";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "キャンセル";

// "記号・曲線の設定"
inline constexpr const char* kSymbolCaption = "記号・曲線の設定";
inline constexpr const char* kSeriesLabel = "系列：";
inline constexpr const char* kSymbolPage = "記号";
inline constexpr const char* kLinePage = "線";
inline constexpr const char* kShapeLabel = "種類：";
// Ten symbol shape names; the position of a name is the shape number a series' symbol carries.
inline constexpr std::array<const char*, 10> kShapeItems{"円",       "四角形",   "菱形",   "三角形", "逆三角形",
                                                         "右三角形", "左三角形", "クロス", "プラス", "星印"};
inline constexpr const char* kSymbolSize = "サイズ：";
inline constexpr const char* kSymbolPenWidth = "線幅：";
inline constexpr const char* kSymbolLineColor = "線の色";
inline constexpr const char* kSymbolInnerColor = "内部の色";
inline constexpr const char* kLineStyleGroup = "線のスタイル";
// Four line styles, one fewer than the frame pen editor offers.
inline constexpr std::array<const char*, 4> kLineStyleItems{"実線", "破線", "点線", "一点破線"};
inline constexpr const char* kLineWidth = "幅：";
inline constexpr const char* kLineColor = "色";
inline constexpr const char* kRangeGroup = "描画範囲";

// "グラフの設定"
inline constexpr const char* kChartSettingsCaption = "グラフの設定";
inline constexpr const char* kLegendPage = "凡例";
inline constexpr const char* kTitlePage = "タイトル";
inline constexpr const char* kVisible = "表示";
inline constexpr const char* kPositionGroup = "位置";
// Left, right, top, bottom; the dialog casts the radio id straight to TLegendPosition, so this
// order must match that enum.
inline constexpr std::array<const char*, 4> kPositionItems{"左側", "右側", "上側", "下側"};
inline constexpr const char* kFrameButton = "枠";
inline constexpr const char* kTextFontButton = "文字フォント";
inline constexpr const char* kTitleLabel = "グラフのタイトル：";
// The frame pen editor.
inline constexpr const char* kPenCaption = "枠の線";
inline constexpr const char* kPenColor = "色";
inline constexpr const char* kPenWidth = "幅：";
inline constexpr const char* kPenStyle = "スタイル：";
// penEditor fills its combo box in this order and passes the selected index to ToQtPenStyle, so
// index 0 is solid; indices outside 0..4 are shown as 0.
inline constexpr std::array<const char*, 5> kPenStyleItems{"実線", "破線", "点線", "一点破線", "２点破線"};

// "フォント"
inline constexpr const char* kFontCaption = "フォント";
inline constexpr const char* kFontName = "フォント名：";
inline constexpr const char* kFontStyle = "スタイル：";
inline constexpr const char* kFontSize = "サイズ：";
inline constexpr const char* kFontColor = "色";
inline constexpr const char* kFontSample = "サンプル";
inline constexpr const char* kSampleText = "abcdefg";
// Four style choices as combinations of bold and italic, the last one both.
inline constexpr std::array<const char*, 4> kFontStyles{"標準", "斜体", "太字", "太字　斜体"};

// Graph format files and chart images.
inline constexpr const char* kGraphFormatFilter = "Graph Format Files (*.gft)|*.gft";
inline constexpr const char* kSaveGraphFormatCaption = "グラフ様式の保存";
inline constexpr const char* kLoadGraphFormatCaption = "グラフ様式の読み込み";
inline constexpr const char* kSaveImageCaption = "グラフ画面の保存";
// Vector formats stand where metafiles stood; the chosen filter decides the extension. The
// bitmap entry is the program's own text of old; the three added types speak the window's
// language.
inline constexpr const char* kImageFilter =
    "SVG ファイル (*.svg)|*.svg|PDF ファイル (*.pdf)|*.pdf|PNG ファイル (*.png)|*.png|Bitmap files "
    "(*.bmp)|*.bmp";
// Same order as kImageFilter: svg, pdf, png, bmp.
inline constexpr std::array<const char*, 4> kImageExtensions{"svg", "pdf", "png", "bmp"};
// These three are prefixes; the file name or error text follows directly after the trailing space.
inline constexpr const char* kGraphFormatReadFailed = "グラフ様式ファイルを読み込めません: ";
inline constexpr const char* kGraphFormatWriteFailed = "グラフ様式ファイルを保存できません: ";
inline constexpr const char* kImageWriteFailed = "グラフ画面を保存できません: ";
inline constexpr const char* kPrintCaption = "印刷";

}  // namespace curvalon::chart_text
