#pragma once
// Text exports of the results: the used-data file, the curve files, and the clipboard texts
// (table text, selected cells, plotted points, the results summary).
//
// Clipboard texts put a tab between cells and CR LF after every row, the last too. The export
// files join their fields by "," without quoting and end every line with a line feed, like the
// program's other comma-separated files; they are UTF-8 and always written anew through a
// temporary file, so a failed write leaves an existing file as it was.
//
// Numbers are written in general format (7 significant digits, curve files 5) with the
// exponent as short as it goes: 1.5E-7.
#include <span>
#include <string>

#include "app/RegressionLine.h"
#include "files/ExportTexts.h"
#include "regression/FitState.h"
#include "regression/Prediction.h"

namespace curvalon {

class TAnalysis;
class TDataTable;

// A number as the export files and the plotted-points copy write it.
std::string ExportNumber(double v, int digits);

// The path with its extension replaced by ext (or ext appended when it has none): the rule
// the save dialogs apply to the chosen name.
std::string ChangeExtension(const std::string& path, const std::string& ext);

// ---- Clipboard texts ---------------------------------------------------------------------

// Every row of a grid, fixed rows and columns included: cells joined by a tab, every row (the
// last too) ended by CR LF.
std::string TableText(const TTextGrid& grid);
std::string TableText(const TDataTable& table);

// A selected rectangle of cells, columns left ... right and rows top ... bottom (inclusive,
// in either order): each row's cells joined by a tab and ended by CR LF. Cells outside the
// grid read as empty.
struct TCellRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
std::string SelectedCellsText(const TTextGrid& grid, const TCellRect& sel);
std::string SelectedCellsText(const TDataTable& table, const TCellRect& sel);

// "プロットデータのコピー(&P)": the chart's two axis titles, then x and y of every point of
// the data series, 7 digits; tab-separated, CR LF after every line.
std::string PlottedPointsText(const std::string& bottomTitle, const std::string& leftTitle,
                              std::span<const TChartPoint> points);

// The result page's "コピー": the equation entry (with "(m=…)" for models 0 and 1), the read
// settings summary, the goodness-of-fit, analysis-of-variance and coefficient tables.
std::string ResultsSummaryText(TAnalysis& a);

// ---- Used-data file ----------------------------------------------------------------------

// The check boxes of the dialog "使用データ・予測値の保存".
struct TUsedDataFields {
    bool variables = false;  // "変数(Yobs, Xi, W)"
    bool predicted = false;  // "予測値(Ypred)"
    bool source = false;     // "ソースデータ（使用している行データのみ）"
    bool any() const { return variables || predicted || source; }
};

// The file's text: the header (one line, and with the source box one more line for every
// further fixed row of the data table, led by k empty fields), then one line per row the
// extraction accepts as an observation. The predicted value is the model at the current
// coefficients; the field stays empty when there are none for this model or the evaluation
// fails. nullopt when the extraction stopped (a box said why, or the user chose to stop).
std::optional<std::string> UsedDataText(TAnalysis& a, const TUsedDataFields& fields);

enum class TExportResult {
    Written,
    Cancelled,  // nothing to do, or the user said No; no file touched
    Failed,     // the text could not be made or the file not written (a box said why)
};

// "使用データ・予測値の保存(&S)" once the fields and the name are chosen: the name gets the
// extension ".csv"; an existing file is replaced only after "同名のファイルが存在します。…" was
// answered Yes (askOverwrite false: replaced without asking); the file is written and "保存しま
// した。" shown. *writtenPath (when given) receives the name used.
TExportResult SaveUsedData(TAnalysis& a, const TUsedDataFields& fields, const std::string& chosenPath,
                           bool askOverwrite = true, std::string* writtenPath = nullptr);

// ---- Curve files -------------------------------------------------------------------------

// The bottom-axis title, ",", the left-axis title; then x,y of every point, 5 digits.
std::string CurveFileText(const std::string& bottomTitle, const std::string& leftTitle,
                          std::span<const TChartPoint> points);

// The bands around the regression line as the scatter chart shows them: one entry per curve
// point (its y is the point's), at the significance level given in percent.
struct TCurveBands {
    double levelPercent = 5;
    std::vector<TPredictedValue> values;
};
// The same with four more columns per point: the confidence limits of the mean response and
// the prediction limits of a new observation, headed "平均値の95%信頼区間 下限" and so on; a
// limit that cannot be formed is left empty.
std::string CurveFileText(const std::string& bottomTitle, const std::string& leftTitle,
                          std::span<const TChartPoint> points, const TCurveBands& bands);

// "回帰曲線データの保存(&R)" and "スプライン回帰曲線データの保存(&S)" once the name is chosen:
// the name gets the extension ".CSV" and the file is written (a failure is reported in an
// error box). *writtenPath (when given) receives the name used.
TExportResult SaveCurveFile(const std::string& chosenPath, const std::string& bottomTitle,
                            const std::string& leftTitle, std::span<const TChartPoint> points,
                            std::string* writtenPath = nullptr);
// With the bands' columns when bands is given.
TExportResult SaveCurveFile(const std::string& chosenPath, const std::string& bottomTitle,
                            const std::string& leftTitle, std::span<const TChartPoint> points,
                            const TCurveBands* bands, std::string* writtenPath = nullptr);

}  // namespace curvalon
