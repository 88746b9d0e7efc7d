#include "CliOutput.h"
#include "formula/EquCurves.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "CliCommands.h"
#include "files/Exports.h"
#include "regression/CalProb.h"
#include "support/Progress.h"

namespace curvalon::cli {

namespace {

const char* StatusWord(TFitStatus st) {
    switch (st) {
    case TFitStatus::fsConverged: return "converged";
    case TFitStatus::fsIterationLimit: return "iteration-limit";
    case TFitStatus::fsLambdaLimit: return "lambda-limit";
    default: return "failed";
    }
}

std::string Num(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string Str(const std::string& s) {
    std::string out = "\"";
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
    explicit RecordingPrompter(Prompter& inner) : inner_(inner) {}
    std::vector<std::string> texts;
    void message(MsgKind k, const std::string& t) override {
        texts.push_back(t);
        inner_.message(k, t);
    }
    bool question(const std::string& t) override {
        texts.push_back(t);
        return inner_.question(t);
    }
private:
    Prompter& inner_;
};

std::string Json(TAnalysis& a, const TRunOutcome& r, const std::vector<std::string>& messages) {
    const TAnalysisState& s = a.s;
    const bool ok = r.started && s.isRegressOK;
    const TFitNumbers& g = s.numbers;
    std::string j = "{";
    j += "\"status\":" + Str(r.started ? StatusWord(r.fit.status) : "failed");
    j += ",\"iterations\":" + std::to_string(r.fit.iterations);
    j += ",\"model\":" + std::to_string(a.eq.idEq);
    j += ",\"formula\":" + Str(a.eq.idEq == 9 ? a.eq.Equ : EquFromEntryText(a.eq.modelList[static_cast<std::size_t>(a.eq.idEq)]));
    j += ",\"n\":" + std::to_string(s.NS);
    j += ",\"df\":" + (ok ? Num(g.df) : "null");
    j += ",\"coefficients\":[";
    for (int k = 0; k < s.NC; ++k) {
        const bool fixed = k < static_cast<int>(s.ConstChecked.size()) && s.ConstChecked[static_cast<std::size_t>(k)];
        const auto& c = k < static_cast<int>(g.coef.size()) ? g.coef[static_cast<std::size_t>(k)] : TCoefNumbers{};
        if (k) j += ",";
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
    j += ",\"messages\":[";
    for (std::size_t i = 0; i < messages.size(); ++i) j += (i ? "," : "") + Str(messages[i]);
    j += "]}";
    return j;
}

}  // namespace

bool ParseExportFields(const std::string& text, TUsedDataFields& out) {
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

int Usage(const std::string& why) {
    std::fprintf(stderr, "curvalon-cli: %s\n", why.c_str());
    return kExitUsage;
}

void SayWrittenAs(const std::string& given, const std::string& written) {
    if (written != given) std::fprintf(stderr, "curvalon-cli: written as %s\n", written.c_str());
}

// The exports after the run; false when one was asked for and not written.
bool WriteExports(TAnalysis& a, const TOptions& o, const TUsedDataFields& fields, const TExportChart& chart) {
    bool ok = true;
    if (o.has("--export-used")) {
        const std::string given = o.get("--export-used");
        std::string written;
        if (SaveUsedData(a, fields, given, /*askOverwrite=*/false, &written) == TExportResult::Written)
            SayWrittenAs(given, written);
        else
            ok = false;
    }
    if (o.has("--export-curve")) {
        const std::string given = o.get("--export-curve");
        if (!a.s.isRegressOK) {
            std::fprintf(stderr, "curvalon-cli: no regression line to export to %s: the fit did not succeed\n",
                         given.c_str());
            return false;
        }
        const auto drawn = DrawScatterChart(a, chart.bottomAxis, chart.range);
        std::string written;
        if (drawn && SaveCurveFile(given, drawn->titles.bottom, drawn->titles.left, drawn->regression, &written) ==
                         TExportResult::Written)
            SayWrittenAs(given, written);
        else
            ok = false;
    }
    return ok;
}

}  // namespace

int FinishRun(TAnalysis& a, const TOptions& o, const TExportChart& chart) {
    // The export options are checked before anything runs.
    TUsedDataFields fields{true, true, true};
    if (o.has("--fields")) {
        if (!o.has("--export-used")) return Usage("--fields needs --export-used");
        if (!ParseExportFields(o.get("--fields"), fields))
            return Usage("--fields takes a comma-separated list of vars, pred, source");
    }
    if (o.has("--export-used") && o.get("--export-used").empty()) return Usage("--export-used needs a file name");
    if (o.has("--export-curve") && o.get("--export-curve").empty()) return Usage("--export-curve needs a file name");

    TRunOutcome r;
    {
        RecordingPrompter rec(prompter());
        ScopedPrompter scope(rec);
        NullProgress progress;
        r = a.Run(nullptr, progress);
        if (o.has("--json")) {
            std::string j = Json(a, r, rec.texts);
            std::printf("%s\n", j.c_str());
        } else {
            std::string text = ResultsSummaryText(a);
            std::fwrite(text.data(), 1, text.size(), stdout);
            if (!a.s.tables.Status2.empty()) std::printf("%s\r\n", a.s.tables.Status2.c_str());
        }
    }
    std::fflush(stdout);
    const bool ok = r.started && a.s.isRegressOK && r.fit.status != TFitStatus::fsFailed;
    const bool exported = WriteExports(a, o, fields, chart);
    return ok && exported ? kExitOk : kExitFailed;
}

}  // namespace curvalon::cli
