// curvalon-cli run: read a settings file and its data source, take up the analysis it describes
// as the desktop program does after opening it (the read settings confirmed, the observations
// loaded, the coefficients set up) and run it.
#include <cstdio>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CliSession.h"
#include "app/Analysis.h"
#include "chartlook/ChartLook.h"
#include "files/SettingsFile.h"
#include "support/ProgramFolder.h"
#include "support/Progress.h"

namespace curvalon::cli {

namespace {
int Failed(const std::string& why) {
    std::fprintf(stderr, "curvalon-cli: %s\n", why.c_str());
    return kExitFailed;
}
}  // namespace

int RunRun(const std::vector<std::string>& args) {
    StderrPrompter pr(&CliAnswer);
    ScopedPrompter scope(pr);
    TOptions o;
    if (!ParseOptions(args, {"--export-used", "--fields", "--export-curve", "--predict"}, {"--json", "--convert-old"}, o))
        return kExitUsage;
    if (o.positional.size() != 1) {
        std::fprintf(stderr, "usage: curvalon-cli run SETTINGS.crft [--json] [--predict POINTS] [exports]\n%s%s",
                     PredictHelpText(), ExportHelpText());
        return kExitUsage;
    }
    const std::string path = o.positional[0];

    // The registry of user equations is the program's own, as for the desktop program: a file
    // naming a new equation registers it there.
    TAnalysis a(ProgramFolder());
    TChartLook look;
    TSettingsMemo memo;
    NullProgress progress;
    // Without a window every file dialog is cancelled: a missing data file ends the command.
    TSettingsWindow w{a, look, memo, nullptr, nullptr, &progress};
    // An old SDF file the settings name is read as it is unless its conversion was asked for:
    // the file may be anywhere, and it is the user's.
    a.series.sdf.ConvertOldFiles = o.has("--convert-old");
    if (!ReadParametersForDataFile(w, path)) return Failed("cannot take up the settings file " + path);
    if (!a.rd.isOpenFile) return Failed("no data source was loaded from " + path);
    if (a.rd.PartSubstituted) return Failed("the sheet or burst named in " + path + " is not in its data file");

    // "読み込む" in the read-settings dialog, then what the window does after it.
    if (a.rd.Confirm() != TConfirm::Confirmed) {
        if (!a.rd.StatusText.empty())
            std::fprintf(stderr, "message: %s\n", StderrPrompter::escapeLine(a.rd.StatusText).c_str());
        return Failed("the read settings were rejected");
    }
    if (!ConditionTaken(a)) return Failed("the condition in " + path + " was rejected");
    a.s.InputData = a.rd.ConfirmedFileName();
    if (!a.LoadObservations()) return Failed("no observations");
    if (!a.SetUpCoefficients()) return Failed("no model");
    // The curve export draws with the file's X axis record and regression-line range.
    return FinishRun(a, o, TExportChart{look.axisProperty[0], look.curveRange});
}

}  // namespace curvalon::cli
