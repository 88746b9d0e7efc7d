// curvalon-cli fit: read a source with read settings given as options, fit, print the summary.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliSession.h"
#include "BatchFit.h"
#include "CliOutput.h"
#include "app/StartEstimate.h"
#include "app/Analysis.h"
#include "app/AppTexts.h"
#include "files/Exports.h"
#include "formula/Derivative.h"
#include "formula/EquCurves.h"
#include "support/Progress.h"

namespace curvalon::cli {

namespace {

// Accepts exactly one character from '0' to '8' as a built-in model number. "5" gives id 5, while
// "9", "10" or "-1" return false, so SetModel treats them as an equation text.
bool IsModelNumber(const std::string& s, int& id) {
    if (s.size() != 1 || s[0] < '0' || s[0] > '8') return false;
    id = s[0] - '0';
    return true;
}

// Returning false lets each bool step below report its reason and stop in a single statement, such
// as `return Fail(...)`.
bool Fail(const std::string& why) {
    std::fprintf(stderr, "curvalon-cli: %s\n", why.c_str());
    return false;
}

}  // namespace

// The model comes first, then the derivative method, then the coefficients. --m is stored in
// a.eq.m before either kind of model is selected. A refusal at any step returns false, and RunFit
// then ends with kExitFailed.
bool SetModel(TAnalysis& a, const TOptions& o) {
    const int Nx = a.rd.Settings.Nx;
    const std::string model = o.get("--model", "0");
    int id;
    if (o.has("--m")) {
        // The text must outlive `end`, which points into it.
        const std::string text = o.get("--m");
        char* end = nullptr;
        // An empty text leaves `end` at its start, so *end is '\0' and m is 0, which the range
        // check then refuses. "3x" is refused because *end is 'x'.
        long m = std::strtol(text.c_str(), &end, 10);
        if (*end || m < 1 || m > 99) return Fail("bad --m " + text);
        a.eq.m = static_cast<int>(m);
    }
    if (IsModelNumber(model, id)) {
        a.eq.SelectModel(id, Nx);
    } else {
        // Any model text that is not a single digit from 0 to 8 is read as an equation. An empty
        // result means the engine refused it.
        std::string t = a.engine.ReformFunc(model);
        if (t.empty()) return Fail("the equation was rejected");
        TEquationEntry e;
        e.formulaCell = "y = " + t;
        // Formulas given with --deriv are split on ';' and take precedence over --derivative
        // formula.
        if (o.has("--deriv")) {
            e.dYdC = SplitFields(o.get("--deriv"), ';');
        } else if (o.get("--derivative") == "formula") {
            // No formulas given: the ones the program generates, as the equation dialog's
            // button fills them in.
            const TPDerivFormulas d = MakePDerivFormulas(a.engine, t, a.engine.NP - 1, a.engine.ni);
            // Each generation failure is shown as a message, including when d.ok() is true and the
            // run goes on.
            for (const std::string& m : d.failures) prompter().message(MsgKind::Error, m);
            if (!d.ok()) return Fail("no derivative formulas could be generated");
            e.dYdC = d.formulas;
        }
        // The list gets one entry per counted parameter. Surplus --deriv fields are dropped and
        // missing ones stay empty. With neither --deriv nor --derivative formula, every entry is
        // empty.
        e.dYdC.resize(static_cast<std::size_t>(FormulaEngine::CountPrm(t)));
        if (!a.dialog.registry.Append(e)) return Fail("the equation registry is full");
        // The new entry is the registry's last one, so its number is the registry size after
        // Append.
        a.dialog.SelectEquationNumber(static_cast<int>(a.dialog.registry.entries.size()));
        a.eq.SetUserEquation(t, "", Nx);
    }
    // This runs after the model is set, so the check below sees the selected equation's
    // derivChoiceEnabled and idEq. Any value other than numeric or formula is refused.
    if (o.has("--derivative")) {
        const std::string d = o.get("--derivative");
        if (d == "numeric") {
            a.eq.view.derivMethod = TDerivMethod::dmApproximate;
        } else if (d == "formula") {
            if (!a.eq.view.derivChoiceEnabled && a.eq.idEq == kUserEquationId)
                return Fail("derivative formulas are not available for this equation");
            a.eq.view.derivMethod = TDerivMethod::dmFromFormulas;
        } else {
            return Fail("--derivative takes numeric or formula");
        }
    }
    if (!a.SetUpCoefficients()) return Fail("no model");
    return true;
}

bool SetConditions(TAnalysis& a, const TOptions& o) {
    if (o.has("--init") && o.get("--init") != "auto") {
        // "auto:v,v,…": estimated from the data, the values given kept for the constants.
        const std::string text = o.get("--init");
        // "auto:" is five characters long, so "auto:1,2" leaves "1,2". Values beyond the grid's
        // size are ignored, and grid rows past the last value keep their init.
        auto v = SplitFields(IsAutoInit(o) ? text.substr(5) : text, ',');
        for (std::size_t k = 0; k < v.size() && k < a.initGrid.size(); ++k) a.initGrid[k].init = v[k];
    }
    if (o.has("--tol")) {
        auto v = SplitFields(o.get("--tol"), ',');
        // A single value sets every row. With "1e-8,1e-6" and three rows, rows 0 and 1 are set and
        // row 2 keeps its tolerance.
        for (std::size_t k = 0; k < a.initGrid.size(); ++k) a.initGrid[k].tol = v.size() == 1 ? v[0] : (k < v.size() ? v[k] : a.initGrid[k].tol);
    }
    if (o.has("--const")) {
        for (const auto& f : SplitFields(o.get("--const"), ',')) {
            char* end = nullptr;
            long k = std::strtol(f.c_str(), &end, 10);
            // The explicit empty check is needed because strtol on "" leaves *end at '\0' with k =
            // 0, which would otherwise pass as index 0.
            if (f.empty() || *end || k < 0 || k >= static_cast<long>(a.initGrid.size())) return Fail("bad --const " + f);
            a.initGrid[static_cast<std::size_t>(k)].constant = true;
        }
    }
    // These three values are stored as text without being checked here.
    if (o.has("--increment")) a.cond.increment = o.get("--increment");
    if (o.has("--lambda-max")) a.cond.lambdaMax = o.get("--lambda-max");
    if (o.has("--max-iter")) a.cond.maxIter = o.get("--max-iter");
    if (o.has("--level")) {
        // Refused here, before the data are read and the fit set up.
        const std::string text = o.get("--level");
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        const char* problem = app_text::SignificanceLevelProblem(v);
        // Only a text that parses completely as a number and that SignificanceLevelProblem objects
        // to is refused. Any other text is stored as given.
        if (!text.empty() && *end == '\0' && problem) {
            prompter().message(MsgKind::Error, problem);
            return Fail("bad --level " + text);
        }
        a.cond.level = text;
    }
    // This is set on every call, so it is false whenever the flag is absent.
    a.cond.optimiseStart = o.has("--optimise-start");
    return true;
}

bool IsAutoInit(const TOptions& o) {
    const std::string v = o.get("--init");
    // rfind at position 0 is a starts-with test. "automatic" is not auto, so its text would be
    // split as values.
    return v == "auto" || v.rfind("auto:", 0) == 0;
}

// The printed line reads the init texts of initGrid, one for each estimated value, not the doubles
// in start. For example: "curvalon-cli: start C0=1.5 C1=0.2".
bool AutoStart(TAnalysis& a, std::vector<double>& start) {
    NullProgress progress;
    const TStartResult r = EstimateInitialValues(a, progress);
    if (!r.ok) return Fail("no start values could be found from the data");
    start = r.C;
    std::string line = "curvalon-cli: start";
    for (std::size_t k = 0; k < start.size(); ++k) line += " C" + std::to_string(k) + "=" + a.initGrid[k].init;
    std::fprintf(stderr, "%s\n", line.c_str());
    return true;
}

// The list is built once. RunFit copies it before appending the options that only fit takes.
const std::vector<std::string>& ReadSettingOptions() {
    static const std::vector<std::string> v = {"--y", "--x", "--y-formula", "--x-formula", "--weight", "--skip",
                                               "--step", "--last", "--where", "--var", "--sheet", "--burst"};
    return v;
}

int RunFit(const std::vector<std::string>& args) {
    // Messages raised while the command runs go to this prompter until `scope` is destroyed.
    StderrPrompter pr(&CliAnswer);
    ScopedPrompter scope(pr);
    std::vector<std::string> valueOpts = ReadSettingOptions();
    for (const char* k : {"--model", "--m", "--init", "--const", "--tol", "--increment", "--derivative", "--deriv",
                          "--lambda-max", "--max-iter", "--level", "--export-used", "--fields", "--export-curve",
                          "--predict", "--jobs", "--summary"})
        valueOpts.push_back(k);
    TOptions o;
    if (!ParseOptions(args, valueOpts, {"--json", "--optimise-start", "--convert-old"}, o)) return kExitUsage;
    // Batch mode is checked before the single-path rule, so several data files can reach
    // RunBatchFit.
    if (!o.positional.empty() && IsBatch(o)) return RunBatchFit(o);
    if (o.positional.size() != 1) {
        std::fprintf(stderr, "usage: curvalon-cli fit DATA [options]\n%s%s%s", PredictHelpText(), ExportHelpText(),
                     BatchHelpText());
        return kExitUsage;
    }
    // `scratch` is declared before `a`, so it is destroyed after `a`, and its path stays valid for
    // as long as `a` exists.
    ScratchFolder scratch;
    TAnalysis a(scratch.path);
    // The || chain short-circuits, so the model is set only after the data were prepared, and the
    // conditions only after the model.
    if (!PrepareData(a, o) || !SetModel(a, o) || !SetConditions(a, o)) return kExitFailed;
    std::vector<double> start;
    if (IsAutoInit(o) && !AutoStart(a, start)) return kExitFailed;
    // `start` is empty unless --init asked for auto, and then null is passed instead of start
    // values.
    return FinishRun(a, o, {}, start.empty() ? nullptr : &start);
}

}  // namespace curvalon::cli
