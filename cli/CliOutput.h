#pragma once
#include "CliSession.h"
#include "chartlook/AxisScaling.h"
#include "files/Exports.h"

namespace curvalon::cli {

// The look of the scatter chart that the curve export draws with: the bottom axis record and
// the regression line's range. A fit from options uses the defaults (automatic axis, full
// range, 500 steps); a settings file may bring its own.
struct TExportChart {
    TMyAxis bottomAxis;
    TCurveRangeSettings range;
};

// Runs the prepared analysis, prints the summary (or JSON), then writes the exports the
// options ask for; the exit code.
//
// --export-used FILE [--fields vars,pred,source]: the used-data file with the named groups
//   (all three when --fields is not given). The name gets the extension ".csv" as in the
//   desktop program. A file named on the command line is meant to be written: an existing file
//   is replaced without the overwrite question. "保存しました。" is printed as a message.
// --export-curve FILE: the points of the regression line as the scatter chart draws them after
//   the run; the name gets the extension ".CSV". Only after a successful fit; otherwise the
//   reason goes to standard error and the exit status is 1.
// When the written name differs from the one given, "curvalon-cli: written as NAME" says so.
// A failed export makes the exit status 1; the other export is still attempted.
// start: the start values estimated from the data (--init auto), given in the JSON as "start".
int FinishRun(TAnalysis& a, const TOptions& o, const TExportChart& chart = {},
              const std::vector<double>* start = nullptr);

// The JSON object of a run, as fit --json prints it (without predictions).
std::string FitJson(TAnalysis& a, const TRunOutcome& r, const std::vector<std::string>& messages,
                    const std::vector<double>* start);

// --init auto: start values from the data into the initial-value grid, printed on standard
// error; false (the reason given) when none were found.
bool AutoStart(TAnalysis& a, std::vector<double>& start);
// --init auto, or auto:v,v,… (the values for the grid first: constants keep theirs).
bool IsAutoInit(const TOptions& o);

// --predict "x1[,x2...][;x1[,x2...]...]" (checked before the run: a text that is not a list of
//   points, or a point without one value per explanatory variable, ends the command with
//   exit status 1 and the reason on standard error): after a successful fit the predicted
//   value, its standard error and the confidence and prediction intervals at each point are
//   printed below the summary, or given as "predictions" in the JSON object.
// The --predict text as points of numbers; false with the reason.
bool ParsePredictPoints(const std::string& text, std::vector<std::vector<double>>& points, std::string& why);
const char* PredictHelpText();

// The --fields value as check boxes; false on an unknown or empty list.
bool ParseExportFields(const std::string& text, TUsedDataFields& out);

// The export options' lines for a --help text.
const char* ExportHelpText();

bool SetModel(TAnalysis& a, const TOptions& o);
bool SetConditions(TAnalysis& a, const TOptions& o);
const std::vector<std::string>& ReadSettingOptions();

}  // namespace curvalon::cli
