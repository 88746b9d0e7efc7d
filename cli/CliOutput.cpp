/*
 * Turns a prepared analysis into the command's result. FinishRun checks the export and --predict
 * options before anything runs. It then runs the analysis while a RecordingPrompter copies every
 * message and question into a list, and prints either one JSON object built by Json or the summary
 * text followed by the prediction table. Last it writes the requested exports. Json and
 * PredictionText read the same TAnalysisState and the flat point list in TPredictions, where each
 * point takes ni consecutive values. The exit code joins the fit outcome with the export outcome.
 */
#include "CliOutput.h"
#include "formula/EquCurves.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "CliCommands.h"
#include "files/Exports.h"
#include "regression/CalProb.h"
#include "regression/Prediction.h"
#include "regression/ResidualTexts.h"
#include "regression/Statistics.h"
#include "support/NumberFormat.h"
#include "support/Progress.h"

namespace curvalon::cli {

namespace {

// Maps the fit status to the JSON "status" word; fsFailed and any status not listed fall to
// "failed".
const char* StatusWord(TFitStatus st) {
    switch (st) {
    case TFitStatus::fsConverged: return "converged";
    case TFitStatus::fsIterationLimit: return "iteration-limit";
    case TFitStatus::fsLambdaLimit: return "lambda-limit";
    default: return "failed";
    }
}

// JSON number text: 17 significant digits so the double reads back to the same value (0.1 prints
// as 0.10000000000000001); NaN and infinities, which JSON cannot hold, become null.
std::string Num(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string Str(const std::string& s) {
    std::string out = "\"";
    // Read as unsigned char so bytes from 0x80 up are not negative and do not hit the < 0x20 test.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                out += b;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Records the boxes shown during the run for the JSON "messages".
class RecordingPrompter : public Prompter {
public:
    // Keeps a reference to the prompter that was active; that prompter must outlive this object.
    explicit RecordingPrompter(Prompter& inner) : inner_(inner) {}
    std::vector<std::string> texts;
    // Records the text, then passes it on so the message is still shown as usual.
    void message(MsgKind k, const std::string& t) override {
        texts.push_back(t);
        inner_.message(k, t);
    }
    // The question is recorded too, and the inner prompter's answer is returned unchanged.
    bool question(const std::string& t) override {
        texts.push_back(t);
        return inner_.question(t);
    }
private:
    Prompter& inner_;
};

// The points of --predict (m values each) and what was predicted there.
struct TPredictions {
    // Set only when --predict was given; decides whether "predictions" appears at all.
    bool asked = false;
    // Coordinates of all points in one list, ni per point: with ni = 2, point i is X[2i] and
    // X[2i+1].
    std::vector<double> X;
    // Filled only after a successful fit, one entry per point.
    std::vector<TPredictedValue> values;
};

// Builds the whole object in one string. Every statistic is null unless the run started and
// isRegressOK holds, so a failed fit still gives status, iterations, model, formula, n, the
// coefficient names and their constant flags.
std::string Json(TAnalysis& a, const TRunOutcome& r, const std::vector<std::string>& messages,
                 const TPredictions& pred, const std::vector<double>* start) {
    const TAnalysisState& s = a.s;
    const bool ok = r.started && s.isRegressOK;
    const TFitNumbers& g = s.numbers;
    std::string j = "{";
    // A run that never started reports "failed" whatever r.fit.status holds.
    j += "\"status\":" + Str(r.started ? StatusWord(r.fit.status) : "failed");
    j += ",\"iterations\":" + std::to_string(r.fit.iterations);
    j += ",\"model\":" + std::to_string(a.eq.idEq);
    // Model 9 reports the equation text kept in a.eq.Equ; any other model reports its modelList
    // entry through EquFromEntryText.
    j += ",\"formula\":" + Str(a.eq.idEq == 9 ? a.eq.Equ : EquFromEntryText(a.eq.modelList[static_cast<std::size_t>(a.eq.idEq)]));
    j += ",\"n\":" + std::to_string(s.NS);
    // Only a caller with start values passes them; otherwise the key is left out.
    if (start) {
        j += ",\"start\":[";
        for (std::size_t k = 0; k < start->size(); ++k) j += (k ? "," : "") + Num((*start)[k]);
        j += "]";
    }
    j += ",\"df\":" + (ok ? Num(g.df) : "null");
    j += ",\"coefficients\":[";
    for (int k = 0; k < s.NC; ++k) {
        // Guarded index: a coefficient beyond the end of ConstChecked counts as not constant.
        const bool fixed = k < static_cast<int>(s.ConstChecked.size()) && s.ConstChecked[static_cast<std::size_t>(k)];
        // A coefficient past the end of g.coef gets default numbers instead of an out-of-range
        // read.
        const auto& c = k < static_cast<int>(g.coef.size()) ? g.coef[static_cast<std::size_t>(k)] : TCoefNumbers{};
        if (k) j += ",";
        // Names run C0, C1, … in coefficient order, so NC = 3 gives C0, C1, C2.
        j += "{\"name\":\"C" + std::to_string(k) + "\"";
        j += ",\"estimate\":" + (ok ? Num(s.C[static_cast<std::size_t>(k)]) : "null");
        j += ",\"se\":" + (ok ? Num(c.se) : "null");
        j += ",\"t\":" + (ok ? Num(c.t) : "null");
        j += ",\"p\":" + (ok ? Num(c.p) : "null");
        j += ",\"lower\":" + (ok ? Num(c.lower) : "null");
        j += ",\"upper\":" + (ok ? Num(c.upper) : "null");
        j += std::string(",\"constant\":") + (fixed ? "true" : "false") + "}";
    }
    j += "]";
    // Appends one statistic under its key, null when the fit did not succeed.
    auto field = [&](const char* name, double v) { j += std::string(",\"") + name + "\":" + (ok ? Num(v) : "null"); };
    field("r2", g.R2);
    field("r", g.absR);
    field("r2adj", g.R2adj);
    field("aic", g.AIC);
    field("ssr", g.ssq);
    field("rsd", s.RSD);
    field("rem", g.REm);
    field("resd", g.REsd);
    field("rerms", g.RErms);
    j += ",\"anova\":";
    if (ok) {
        j += "{\"regression\":{\"df\":" + Num(g.anova.dfReg) + ",\"ss\":" + Num(g.anova.ssReg) + ",\"ms\":" +
             Num(g.anova.msReg) + "},\"residual\":{\"df\":" + Num(g.anova.dfRes) + ",\"ss\":" + Num(g.anova.ssRes) +
             ",\"ms\":" + Num(g.anova.msRes) + "},\"f\":" + Num(g.anova.F) + ",\"p\":" + Num(g.anova.P) + "}";
    } else {
        j += "null";
    }
    // The key is present whenever --predict was given and holds null after a failed fit, so a
    // reader can tell "not asked" from "not computed".
    if (pred.asked) {
        j += ",\"predictions\":";
        if (ok) {
            const std::size_t m = static_cast<std::size_t>(s.ni);
            j += "[";
            for (std::size_t i = 0; i < pred.values.size(); ++i) {
                const TPredictedValue& p = pred.values[i];
                j += i ? ",{\"x\":[" : "{\"x\":[";
                // Point i's coordinates are the m values starting at X[i*m].
                for (std::size_t k = 0; k < m; ++k) j += (k ? "," : "") + Num(pred.X[i * m + k]);
                j += "],\"y\":" + Num(p.y) + ",\"se\":" + Num(p.se) + ",\"lower\":" + Num(p.lower) +
                     ",\"upper\":" + Num(p.upper) + ",\"pred_lower\":" + Num(p.predLower) +
                     ",\"pred_upper\":" + Num(p.predUpper) + "}";
            }
            j += "]";
        } else {
            j += "null";
        }
    }
    j += ",\"messages\":[";
    // The recorded texts in the order they came up during the run.
    for (std::size_t i = 0; i < messages.size(); ++i) j += (i ? "," : "") + Str(messages[i]);
    j += "]}";
    return j;
}

// The prediction block of the text output: one row per point, cells joined by a tab and rows
// ended by CR LF as in the summary above it; values in the tables' general format.
std::string PredictionText(const TAnalysisState& s, const TPredictions& pred) {
    namespace pt = prediction_text;
    // One label per explanatory variable heads the row, then six result columns; the interval
    // labels carry the level from levelPercent.
    const std::size_t m = static_cast<std::size_t>(s.ni);
    const std::string ci = ConfidenceIntervalLabel(s.levelPercent), pi = PredictionIntervalLabel(s.levelPercent);
    // The block begins with CR LF before its caption.
    std::string t = "\r\n";
    t += pt::kCaption;
    t += "\r\n";
    for (std::size_t k = 1; k <= m; ++k) t += TPrediction::RowLabel(static_cast<int>(k)) + "\t";
    t += std::string(pt::kResultLabel) + "\t" + pt::kSELabel + "\t" + ci + " " + pt::kLowerLabel + "\t" + ci + " " +
         pt::kUpperLabel + "\t" + pi + " " + pt::kLowerLabel + "\t" + pi + " " + pt::kUpperLabel + "\r\n";
    for (std::size_t i = 0; i < pred.values.size(); ++i) {
        const TPredictedValue& p = pred.values[i];
        // Each row reads its m coordinates from the same list the JSON uses.
        for (std::size_t k = 0; k < m; ++k) t += FormatGeneral(pred.X[i * m + k]) + "\t";
        t += CellGeneral(p.y) + "\t" + CellGeneral(p.se) + "\t" + CellGeneral(p.lower) + "\t" + CellGeneral(p.upper) +
             "\t" + CellGeneral(p.predLower) + "\t" + CellGeneral(p.predUpper) + "\r\n";
    }
    return t;
}

}  // namespace

// The object fit --json prints without predictions: the empty TPredictions has asked false, so
// that key is left out.
std::string FitJson(TAnalysis& a, const TRunOutcome& r, const std::vector<std::string>& messages,
                    const std::vector<double>* start) {
    return Json(a, r, messages, TPredictions{}, start);
}

// Splits on ';' into points and on ',' into values, skipping spaces around a value: "1, 2; 3,4"
// gives {1,2} and {3,4}. An empty value (as in "1,,2" or a trailing ';'), trailing text, inf or
// nan fails with the field quoted in why. The count of values per point is not checked here.
bool ParsePredictPoints(const std::string& text, std::vector<std::vector<double>>& points, std::string& why) {
    // Cleared first so earlier contents never mix with the points of this text.
    points.clear();
    if (text.empty()) {
        why = "--predict needs at least one point";
        return false;
    }
    for (const std::string& group : SplitFields(text, ';')) {
        std::vector<double> point;
        for (const std::string& f : SplitFields(group, ',')) {
            const char* b = f.c_str();
            while (*b == ' ') ++b;
            char* end = nullptr;
            const double v = std::strtod(b, &end);
            while (end && *end == ' ') ++end;
            // !*b rejects a value that is empty or only spaces; *end rejects trailing characters
            // such as the x of "2x".
            if (!*b || !end || *end || !std::isfinite(v)) {
                why = "--predict: '" + f + "' is not a number (points are x1[,x2...] separated by ';')";
                return false;
            }
            point.push_back(v);
        }
        points.push_back(std::move(point));
    }
    return true;
}

// Each comma-separated name must match exactly, without spaces; repeats are accepted, and an
// unknown name or an empty text returns false. "vars,pred" sets two of the three groups.
bool ParseExportFields(const std::string& text, TUsedDataFields& out) {
    // Reset so only the named groups end up set.
    out = TUsedDataFields{};
    std::size_t start = 0;
    for (;;) {
        const std::size_t c = text.find(',', start);
        const std::string f = text.substr(start, c == std::string::npos ? std::string::npos : c - start);
        if (f == "vars") out.variables = true;
        else if (f == "pred") out.predicted = true;
        else if (f == "source") out.source = true;
        else return false;
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return out.any();
}

const char* PredictHelpText() {
    return "prediction (fit, run):\n"
           "  --predict \"x1[,x2...][;x1[,x2...]...]\"\n"
           "      the fitted equation at each point, one value per explanatory variable: the\n"
           "      predicted value, its standard error, the confidence interval of the mean response\n"
           "      and the prediction interval of a new observation of weight 1 at the --level\n"
           "      significance (with --json an array \"predictions\" of x, y, se, lower, upper,\n"
           "      pred_lower, pred_upper).\n";
}

const char* ExportHelpText() {
    return "exports (fit, run):\n"
           "  --export-used FILE [--fields vars,pred,source]\n"
           "      used data and predicted values; all three groups unless --fields names some.\n"
           "      FILE gets the extension .csv; an existing file is replaced without asking.\n"
           "  --export-curve FILE\n"
           "      points of the regression line (only after a successful fit); FILE gets the\n"
           "      extension .CSV.\n";
}

namespace {

// Prints the reason and returns exit code 2.
int Usage(const std::string& why) {
    std::fprintf(stderr, "curvalon-cli: %s\n", why.c_str());
    return kExitUsage;
}

// Reports the name only when the export changed it, such as after an extension was added.
void SayWrittenAs(const std::string& given, const std::string& written) {
    if (written != given) std::fprintf(stderr, "curvalon-cli: written as %s\n", written.c_str());
}

// The exports after the run; false when one was asked for and not written.
bool WriteExports(TAnalysis& a, const TOptions& o, const TUsedDataFields& fields, const TExportChart& chart) {
    // The used data are written first, so a failing curve export never prevents them; each failure
    // only turns the result false.
    bool ok = true;
    if (o.has("--export-used")) {
        const std::string given = o.get("--export-used");
        std::string written;
        // askOverwrite false: the file named on the command line replaces an existing one without
        // a question.
        if (SaveUsedData(a, fields, given, /*askOverwrite=*/false, &written) == TExportResult::Written)
            SayWrittenAs(given, written);
        else
            ok = false;
    }
    if (o.has("--export-curve")) {
        const std::string given = o.get("--export-curve");
        // Without a fitted curve there is nothing to draw; returns false at once, after the
        // used-data export above has already run.
        if (!a.s.isRegressOK) {
            std::fprintf(stderr, "curvalon-cli: no regression line to export to %s: the fit did not succeed\n",
                         given.c_str());
            return false;
        }
        // The curve points are those of the scatter chart drawn with the given bottom axis and
        // range, so the file holds what the chart shows.
        const auto drawn = DrawScatterChart(a, chart.bottomAxis, chart.range);
        std::string written;
        if (SaveCurveFile(given, drawn.titles.bottom, drawn.titles.left, drawn.regression,
                          &written) == TExportResult::Written)
            SayWrittenAs(given, written);
        else
            ok = false;
    }
    return ok;
}

}  // namespace

// Everything that can be wrong in the options is checked before the analysis runs, so a usage
// error (exit 2) or a bad point (exit 1) costs no fit.
int FinishRun(TAnalysis& a, const TOptions& o, const TExportChart& chart, const std::vector<double>* start) {
    // The export options are checked before anything runs.
    TUsedDataFields fields{true, true, true};
    // --fields without --export-used is a usage error; without --fields all three groups stay on.
    if (o.has("--fields")) {
        if (!o.has("--export-used")) return Usage("--fields needs --export-used");
        if (!ParseExportFields(o.get("--fields"), fields))
            return Usage("--fields takes a comma-separated list of vars, pred, source");
    }
    // An empty file name is a usage error here, before any run.
    if (o.has("--export-used") && o.get("--export-used").empty()) return Usage("--export-used needs a file name");
    if (o.has("--export-curve") && o.get("--export-curve").empty()) return Usage("--export-curve needs a file name");
    // So are the prediction points: each must have one value per explanatory variable.
    TPredictions pred;
    if (o.has("--predict")) {
        std::vector<std::vector<double>> points;
        std::string why;
        if (!ParsePredictPoints(o.get("--predict"), points, why)) {
            std::fprintf(stderr, "curvalon-cli: %s\n", why.c_str());
            return kExitFailed;
        }
        // Each point must carry exactly ni values: with two explanatory variables "1,2;3" fails on
        // the second point.
        const std::size_t m = static_cast<std::size_t>(a.s.ni);
        for (const auto& p : points) {
            if (p.size() != m) {
                std::fprintf(stderr, "curvalon-cli: --predict: a point has %zu values where the model has %zu explanatory variables\n",
                             p.size(), m);
                return kExitFailed;
            }
            pred.X.insert(pred.X.end(), p.begin(), p.end());
        }
        pred.asked = true;
    }

    // Declared outside the block because the exit code needs it after the prompter scope ends.
    TRunOutcome r;
    {
        // While this block lasts every box of the run goes through rec, so the JSON can list them;
        // the earlier prompter is back before the exports.
        RecordingPrompter rec(prompter());
        ScopedPrompter scope(rec);
        NullProgress progress;
        r = a.Run(nullptr, progress);
        const bool fitted = r.started && a.s.isRegressOK;
        // Predictions only after a successful fit, at the level in a.s.CL.
        if (pred.asked && fitted) pred.values = PredictAt(a.s, pred.X, a.s.CL);
        if (o.has("--json")) {
            std::string j = Json(a, r, rec.texts, pred, start);
            std::printf("%s\n", j.c_str());
        } else {
            std::string text = ResultsSummaryText(a);
            std::fwrite(text.data(), 1, text.size(), stdout);
            // The Status2 line follows the summary when it is not empty, ended by CR LF like it.
            if (!a.s.tables.Status2.empty()) std::printf("%s\r\n", a.s.tables.Status2.c_str());
            if (pred.asked && fitted) {
                const std::string p = PredictionText(a.s, pred);
                std::fwrite(p.data(), 1, p.size(), stdout);
            }
        }
    }
    // Flushed so the result is out before any standard-error notes from the exports.
    std::fflush(stdout);
    // Iteration-limit and lambda-limit endings still count as done; only a run that did not start,
    // did not succeed or ended fsFailed gives exit 1.
    const bool ok = r.started && a.s.isRegressOK && r.fit.status != TFitStatus::fsFailed;
    // Exports are attempted even after a failed fit; either a failed fit or a failed export gives
    // exit 1.
    const bool exported = WriteExports(a, o, fields, chart);
    return ok && exported ? kExitOk : kExitFailed;
}

}  // namespace curvalon::cli
