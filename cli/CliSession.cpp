/*
 * Sets an analysis up from command-line options. ParseOptions sorts the arguments into named
 * values and positionals. PrepareData opens the data file, with an optional sheet or burst, fills
 * the read settings from the options, confirms them and loads the observations. CliAnswer gives
 * the fixed answers the command line uses for the program's questions, and a file-level flag set
 * by SetExactAnswer widens them for one more question. ScratchFolder owns a temporary folder for
 * as long as the object lives. A failure prints one line on standard error and returns false.
 */
#include "CliSession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "CliCommands.h"
#include "data/CellText.h"
#include "data/DataTexts.h"
#include "data/SeriesTexts.h"
#include "files/SettingsTexts.h"
#include "support/Progress.h"

namespace curvalon::cli {

namespace {
// Read only by CliAnswer; set through SetExactAnswer and kept for the rest of the process.
bool exactAnswer = false;

// Base-10 integer with nothing after it, within ±1000000000: "12" passes, while "12a", "" and
// "3000000000" fail.
bool ToInt(const std::string& s, int& v) {
    char* end = nullptr;
    long x = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || x < -1000000000L || x > 1000000000L) return false;
    v = static_cast<int>(x);
    return true;
}

// Prints the reason after the program name and returns false, so callers can write return
// Fail(...).
bool Fail(const std::string& why) {
    std::fprintf(stderr, "curvalon-cli: %s\n", why.c_str());
    return false;
}
}  // namespace

// Three cases count as taken: the condition is off, it is only whitespace, or the engine produced
// a non-empty Discriminant from it.
bool ConditionTaken(const TAnalysis& a) {
    const TReadSettings& st = a.rd.Settings;
    return !st.ConditionOn || TrimView(st.Condition).empty() || !a.rd.Discriminant.empty();
}

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the six X characters with a unique suffix and creates the folder; when it
    // fails, path stays empty.
    std::string tmpl = (std::filesystem::temp_directory_path() / "curvalon-cli-XXXXXX").string();
    if (char* p = mkdtemp(tmpl.data())) path = p;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing, and an empty path (creation
    // failed) removes nothing.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

// Only arguments starting with "--" and longer than two characters are options, so "-" and "--"
// are positionals. A flag wins over a value option of the same name, a value option takes the next
// argument whatever it looks like, and a repeated option keeps its last value.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                  const std::vector<std::string>& flags, TOptions& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            bool isValue = false, isFlag = false;
            for (const auto& v : valueOptions) isValue = isValue || v == a;
            for (const auto& f : flags) isFlag = isFlag || f == a;
            if (isFlag) {
                out.values[a] = "";
            } else if (isValue) {
                if (i + 1 >= args.size()) {
                    std::fprintf(stderr, "curvalon-cli: %s needs a value\n", a.c_str());
                    return false;
                }
                out.values[a] = args[++i];
            } else {
                std::fprintf(stderr, "curvalon-cli: unknown option %s\n", a.c_str());
                return false;
            }
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

// Exact texts first, then fixed prefixes, then the old-settings-file question; the text checked
// only after SetExactAnswer(true) is the last chance for Yes, and everything else gets No.
bool CliAnswer(const std::string& q) {
    static const char* yes[] = {series_text::kOldFormat, data_text::kLargeFile, data_text::kIndexConvertError};
    for (const char* y : yes)
        if (q == y) return true;
    // The 5000-sample and the out-of-range questions begin with their fixed texts.
    static const char* prefixes[] = {"サンプル数が5000を超える", "単精度整数を超えるデータを発見しました。"};
    // A prefix match, since these questions go on with text that varies.
    for (const char* p : prefixes)
        if (q.compare(0, std::strlen(p), p) == 0) return true;
    // The old-settings-file question names the file: the data file named in it is used.
    if (settings_text::IsOldFileQuestion(q)) return true;
    if (exactAnswer && q.find("データ数が少ないので") != std::string::npos) return true;
    return false;
}

void SetExactAnswer(bool yes) { exactAnswer = yes; }

bool PrepareData(TAnalysis& a, const TOptions& o) {
    if (o.positional.empty()) return Fail("no data file given");
    // Only the first positional argument is read as the source.
    std::string source = o.positional[0];
    // Both options join a part name; the checks after opening reject the one that does not fit the
    // file kind.
    if (o.has("--sheet")) source = JoinCombinedFileName(source, o.get("--sheet"));
    if (o.has("--burst")) source = JoinCombinedFileName(source, o.get("--burst"));
    std::vector<long long> masked;
    NullProgress progress;
    // Set before OpenSource, so the open already sees it.
    a.series.sdf.ConvertOldFiles = o.has("--convert-old");
    if (!a.rd.OpenSource(source, masked, &progress)) return Fail("cannot read " + source);
    // Never other data than those asked for: a sheet or burst that is not there ends the command.
    const bool series = a.rd.FLkind == fkSDF || a.rd.FLkind == fkTSD;
    if (o.has("--sheet") && a.rd.FLkind != fkXLS) return Fail("--sheet needs a workbook");
    if (o.has("--burst") && !series) return Fail("--burst needs an SDF or TSD file");
    // The message names the burst for SDF or TSD files and the sheet otherwise.
    if (a.rd.PartSubstituted) return Fail(series ? "no burst " + o.get("--burst") + " in " + o.positional[0]
                                                 : "no sheet " + o.get("--sheet") + " in " + o.positional[0]);

    // Read settings: the dialog's defaults, then the options.
    std::vector<int> xcols;
    if (o.has("--x")) {
        for (const auto& f : SplitFields(o.get("--x"), ',')) {
            int c;
            if (!ToInt(f, c)) return Fail("bad --x " + o.get("--x"));
            xcols.push_back(c);
        }
    }
    std::vector<std::string> xf;
    if (o.has("--x-formula")) xf = SplitFields(o.get("--x-formula"), ';');
    // The variable count is the longer of the --x and --x-formula lists, at least 1: "--x 2,3"
    // with one formula gives 2, the second formula keeping the value InitializeSettings gave it.
    const std::size_t nx = std::max<std::size_t>({std::size_t{1}, xcols.size(), xf.size()});
    if (nx > static_cast<std::size_t>(kMaxExplanatory))
        return Fail("too many explanatory variables (" + std::to_string(nx) + "): at most " +
                    std::to_string(kMaxExplanatory) + " in --x and --x-formula");
    const int m = static_cast<int>(nx);
    // Defaults first, so the option values below overwrite them.
    a.rd.InitializeSettings(m);
    TReadSettings& st = a.rd.Settings;
    for (int i = 1; i <= m; ++i) {
        // The settings arrays count from 1: the first --x column goes to Xcol[1].
        if (static_cast<std::size_t>(i - 1) < xcols.size()) st.Xcol[static_cast<std::size_t>(i)] = xcols[static_cast<std::size_t>(i - 1)];
        if (static_cast<std::size_t>(i - 1) < xf.size()) st.XFunc[static_cast<std::size_t>(i)] = xf[static_cast<std::size_t>(i - 1)];
    }
    // An absent option keeps the default; a present but bad number makes the whole read fail.
    auto intOpt = [&](const char* name, int& field) {
        if (!o.has(name)) return true;
        return ToInt(o.get(name), field);
    };
    if (!intOpt("--y", st.Ycol) || !intOpt("--skip", st.SkipRow) || !intOpt("--step", st.StepRow) ||
        !intOpt("--last", st.LastRow))
        return Fail("bad number in the read settings");
    if (o.has("--y-formula")) st.YFunc = o.get("--y-formula");
    if (o.has("--weight")) st.WtFunc = o.get("--weight");
    if (o.has("--where")) {
        st.ConditionOn = true;
        st.Condition = o.get("--where");
    }
    if (o.has("--var")) {
        auto vars = SplitFields(o.get("--var"), ';');
        if (vars.size() > static_cast<std::size_t>(kMaxVariables)) return Fail("too many --var formulas");
        // VarDef also counts from 1: the first formula goes to VarDef[1].
        for (std::size_t j = 0; j < vars.size(); ++j) st.VarDef[j + 1] = vars[j];
    }
    if (a.rd.Confirm() != TConfirm::Confirmed) {
        // The engine's status text is shown, escaped to one line, before the general reason.
        if (!a.rd.StatusText.empty()) std::fprintf(stderr, "message: %s\n", StderrPrompter::escapeLine(a.rd.StatusText).c_str());
        return Fail("the read settings were rejected");
    }
    // A condition the engine could not take (its message shown) would select every row.
    if (!ConditionTaken(a)) return Fail("the --where condition was rejected");
    // Observations load only after the settings were confirmed and the condition taken.
    if (!a.LoadObservations()) return Fail("no observations");
    return true;
}

}  // namespace curvalon::cli
