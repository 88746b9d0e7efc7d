// curvalon-cli spline, kendall, anova: the secondary analyses on the observations that the same
// source and read-settings options as fit select.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CliSession.h"
#include "analyses/FactorAnova.h"
#include "analyses/KendallTest.h"
#include "app/SecondaryAnalyses.h"
#include "files/Exports.h"
#include "spline/Spline.h"
#include "support/Progress.h"

namespace curvalon::cli {

namespace {

// Formats a number for the JSON output. A non-finite value becomes the literal null, because JSON
// has no NaN or Infinity. %.17g prints enough digits to read back the same double, so 0.1 prints
// as 0.10000000000000001.
std::string Num(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string JsonStr(const std::string& s) {
    std::string out = "\"";
    // The bytes are read as unsigned char so that bytes of 0x80 and up stay above 0x20 and are
    // copied, not escaped.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Parses the options and prepares the observations; 0 when ready, else the exit code.
int Prepare(const std::vector<std::string>& args, std::vector<std::string> extraValues,
            std::vector<std::string> extraFlags, const char* usage, std::unique_ptr<TAnalysis>& a,
            const ScratchFolder& scratch, TOptions& o) {
    // Every command takes the shared read-setting options; the command's own value options are
    // added after them.
    std::vector<std::string> values = ReadSettingOptions();
    values.insert(values.end(), extraValues.begin(), extraValues.end());
    // All three commands accept --json and --convert-old as flags, whatever their own extra flags
    // are.
    extraFlags.push_back("--json");
    extraFlags.push_back("--convert-old");
    if (!ParseOptions(args, values, extraFlags, o)) return kExitUsage;
    // Exactly one positional argument, the data source, is allowed; none or two prints the usage
    // line and exits with the usage code.
    if (o.positional.size() != 1) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return kExitUsage;
    }
    // The analysis is built on the scratch folder's path, so the folder must live at least as long
    // as the analysis does.
    a = std::make_unique<TAnalysis>(scratch.path);
    // A failure to read or prepare the data exits with the failed code, kept apart from usage
    // errors.
    if (!PrepareData(*a, o)) return kExitFailed;
    return kExitOk;
}

// What each command keeps for its run: the scratch registry folder outlives the analysis.
struct Session {
    // Declared before `a`, so it is destroyed after the analysis: members are destroyed in reverse
    // order of declaration.
    ScratchFolder scratch;
    std::unique_ptr<TAnalysis> a;
};

}  // namespace

int RunKendall(const std::vector<std::string>& args) {
    TOptions o;
    Session c;
    // The exact setting is reset and then taken from the raw arguments before parsing; --exact is
    // also passed as a flag below so ParseOptions accepts it.
    SetExactAnswer(false);
    for (const auto& s : args)
        if (s == "--exact") SetExactAnswer(true);
    StderrPrompter pr(&CliAnswer);
    ScopedPrompter scope(pr);
    if (int rc = Prepare(args, {}, {"--exact"}, "curvalon-cli kendall DATA [read settings] [--exact] [--json]", c.a, c.scratch, o))
        return rc;
    NullProgress progress;
    // `in` refers into `obs`, so `obs` must stay alive for as long as `in` is used.
    const TAnalysisObservations obs(*c.a);
    const TAnalysisInput& in = obs.input();
    auto r = KendallTest(in, progress);
    if (!r) return kExitFailed;
    if (o.has("--json")) {
        // The method word follows the result: "exact" when the test used the exact distribution,
        // "normal" otherwise.
        std::string j = "{\"method\":" + JsonStr(r->exact ? "exact" : "normal") + ",\"n\":" + std::to_string(in.n) + ",\"tests\":[";
        for (std::size_t k = 0; k < r->rows.size(); ++k) {
            if (k) j += ",";
            // The x name is taken by row position; a row beyond the known names gets an empty name
            // instead of an out-of-range read.
            j += "{\"y\":" + JsonStr(in.yName) + ",\"x\":" + JsonStr(k < in.xNames.size() ? in.xNames[k] : "") +
                 ",\"k\":" + std::to_string(r->rows[k].K) + ",\"p\":" + Num(r->rows[k].P) + "}";
        }
        j += "],\"text\":" + JsonStr(r->text) + "}";
        std::printf("%s\n", j.c_str());
    } else {
        std::printf("%s\n", r->text.c_str());
    }
    return kExitOk;
}

int RunAnova(const std::vector<std::string>& args) {
    TOptions o;
    Session c;
    StderrPrompter pr(&CliAnswer);
    ScopedPrompter scope(pr);
    if (int rc = Prepare(args, {"--breaks", "--levels"}, {},
                         "curvalon-cli anova DATA [read settings] --breaks \"b,b,...;b,...\" | --levels FILE.lsv [--json]",
                         c.a, c.scratch, o))
        return rc;
    const TAnalysisObservations obs(*c.a);
    const TAnalysisInput& in = obs.input();
    TLevelGrid grid = NewLevelGrid(in.m);
    // When both --levels and --breaks are given, --levels wins and --breaks is ignored.
    if (o.has("--levels")) {
        if (!LoadLevelFile(o.get("--levels"), grid)) return kExitFailed;
    } else if (o.has("--breaks")) {
        // Semicolons separate factors and commas separate the break values of one factor. For
        // example, "1,2,3;5" gives factor 0 three breaks and factor 1 one break.
        auto factors = SplitFields(o.get("--breaks"), ';');
        if (static_cast<int>(factors.size()) > in.m) {
            std::fprintf(stderr, "curvalon-cli: --breaks names %zu factors, the data have %d\n", factors.size(), in.m);
            return kExitUsage;
        }
        for (std::size_t f = 0; f < factors.size(); ++f) {
            auto values = SplitFields(factors[f], ',');
            // Splitting an empty factor yields one empty field; it is turned into no breaks so the
            // factor's column stays empty.
            if (values.size() == 1 && values[0].empty()) values.clear();
            // Row 0 of the grid is its header and column 0 holds each row's index, so the grid
            // grows until it has a row for every break. With three breaks it reaches four rows,
            // labelled "1", "2" and "3" below the header.
            while (grid.rows() <= static_cast<int>(values.size())) {
                grid.cells.push_back(std::vector<std::string>(static_cast<std::size_t>(grid.cols())));
                grid.cells.back()[0] = std::to_string(grid.rows() - 1);
            }
            // Break r of factor f goes to row r+1, column f+1, past the header row and the label
            // column.
            for (std::size_t r = 0; r < values.size(); ++r) grid.cells[r + 1][f + 1] = values[r];
        }
    } else {
        std::fprintf(stderr, "curvalon-cli: anova needs --breaks or --levels\n");
        return kExitUsage;
    }
    auto r = ComputeFactorAnova(in, grid);
    if (!r) return kExitFailed;
    if (o.has("--json")) {
        std::string j = "{\"factors\":[";
        for (std::size_t f = 0; f < r->SS.size(); ++f) {
            if (f) j += ",";
            j += "{\"x\":" + JsonStr(f < in.xNames.size() ? in.xNames[f] : "") + ",\"df\":" + std::to_string(r->df[f]) +
                 ",\"ss\":" + Num(r->SS[f]) + ",\"ms\":" + Num(r->MS[f]) + ",\"f\":" + Num(r->F[f]) +
                 ",\"p\":" + Num(r->P[f]) + "}";
        }
        j += "],\"error\":{\"df\":" + std::to_string(r->dfE) + ",\"ss\":" + Num(r->SSE) +
             ",\"ms\":" + Num(r->MSE) + "},\"total\":{\"df\":" + std::to_string(r->dfT) +
             ",\"ss\":" + Num(r->SST) + "}" + ",\"balanced\":" + (r->balanced ? "true" : "false") +
             "}";
        std::printf("%s\n", j.c_str());
    } else {
        std::string t = TableText(r->cells);
        std::fwrite(t.data(), 1, t.size(), stdout);
    }
    return kExitOk;
}

int RunSpline(const std::vector<std::string>& args) {
    TOptions o;
    Session c;
    StderrPrompter pr(&CliAnswer);
    ScopedPrompter scope(pr);
    if (int rc = Prepare(args, {"--method", "--intervals", "--points", "--range"}, {},
                         "curvalon-cli spline DATA [read settings] [--method bayes|cubic] [--intervals ND] "
                         "[--points Np] [--range MIN,MAX] [--json]",
                         c.a, c.scratch, o))
        return rc;
    TAnalysis& a = *c.a;
    // The spline is fitted on one x only; data with several explanatory variables are refused
    // here, after preparation.
    if (a.s.ni != 1) {
        std::fprintf(stderr, "curvalon-cli: a spline needs exactly one explanatory variable\n");
        return kExitFailed;
    }
    TSpline sp;
    // Without --method the Bayes spline is used; any word other than bayes or cubic is a usage
    // error.
    const std::string method = o.get("--method", "bayes");
    if (method == "bayes") sp.Method = smBayes;
    else if (method == "cubic") sp.Method = smCubic;
    else {
        std::fprintf(stderr, "curvalon-cli: --method takes bayes or cubic\n");
        return kExitUsage;
    }
    // An absent option leaves the spline's own default and succeeds. The text must be a whole
    // base-10 number within ±1e9, so "12x" or "" is refused and the value fits in an int.
    auto intOpt = [&](const char* name, int& v) {
        if (!o.has(name)) return true;
        // The text must outlive `end`, which points into it.
        const std::string text = o.get(name);
        char* end = nullptr;
        long x = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end || x < -1000000000L || x > 1000000000L) return false;
        v = static_cast<int>(x);
        return true;
    };
    if (!intOpt("--intervals", sp.ND) || !intOpt("--points", sp.Np)) {
        std::fprintf(stderr, "curvalon-cli: --intervals and --points take whole numbers\n");
        return kExitUsage;
    }
    // The range is first set from the data's x values and then overwritten by --range. Swapping
    // the two steps would lose the user's range.
    sp.SetDataRange(a.s.NS, a.s.x.data());
    if (o.has("--range")) {
        auto r = SplitFields(o.get("--range"), ',');
        char *e1 = nullptr, *e2 = nullptr;
        // Both bounds must be present: "3," or a single number is refused before conversion.
        if (r.size() != 2 || r[0].empty() || r[1].empty()) {
            std::fprintf(stderr, "curvalon-cli: --range takes MIN,MAX\n");
            return kExitUsage;
        }
        const double lo = std::strtod(r[0].c_str(), &e1), hi = std::strtod(r[1].c_str(), &e2);
        // A bound with trailing characters, such as "2a", is refused.
        if (*e1 || *e2) {
            std::fprintf(stderr, "curvalon-cli: --range takes MIN,MAX\n");
            return kExitUsage;
        }
        sp.XRmin = lo;
        sp.XRmax = hi;
    }
    // The fit uses the prepared weights as well as x and y; a failed calculation exits with the
    // failed code.
    if (!sp.Calculate(a.s.NS, a.s.x.data(), a.s.y.data(), a.s.Wt.data())) return kExitFailed;
    // Only the Bayes method produces a report. For cubic the report is empty, so the text output
    // is just the x,y pairs.
    const std::string report = sp.Method == smBayes ? sp.ReportText() : std::string();
    if (o.has("--json")) {
        std::string j = "{\"method\":" + JsonStr(method) + ",\"report\":" + JsonStr(report);
        // The standard error and ABIC belong to the Bayes fit alone, so cubic JSON omits them.
        if (sp.Method == smBayes) j += ",\"stderr\":" + Num(sp.stdError) + ",\"abic\":" + Num(sp.bestABIC);
        j += ",\"points\":[";
        for (std::size_t k = 0; k < sp.Xest.size(); ++k)
            j += (k ? ",[" : "[") + Num(sp.Xest[k]) + "," + Num(sp.Yest[k]) + "]";
        j += "]}";
        std::printf("%s\n", j.c_str());
    } else {
        if (!report.empty()) std::printf("%s\n", report.c_str());
        for (std::size_t k = 0; k < sp.Xest.size(); ++k) std::printf("%.17g,%.17g\n", sp.Xest[k], sp.Yest[k]);
    }
    return kExitOk;
}

}  // namespace curvalon::cli
