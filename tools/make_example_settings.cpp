// Writes the settings files of the example data sets (examples/*/*.crft) with the program's
// own writer: each data set opened and read as the read-settings dialog's defaults plus the
// columns below, the model chosen, its initial values and a memo that describes the data.
//
// Usage: make_example_settings EXAMPLES_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Analysis.h"
#include "chartlook/ChartLook.h"
#include "files/SettingsFile.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace {

using namespace curvalon;

// One data set to write: both paths are joined to the examples folder given on the command line, y
// and x become Ycol and Xcol[1], and model is passed to SelectModel.
struct Example {
    const char* settings;  // relative to the examples folder
    const char* data;
    int y, x;
    int model;
    // Entry k is copied into initGrid row k. Rows past the end of this list keep whatever
    // SetUpCoefficients left in them.
    std::vector<std::string> init;
    std::vector<std::string> memo;
};

const Example kExamples[] = {
    {"logistic/growth.crft", "logistic/growth.csv", 2, 1, 2, {"2", "4", "0.5"},
     {"大腸菌の培養における濁度 (OD600) の経時変化 (25 点、1 時間ごと)。",
      "ロジスティックモデル y = C0/(1+exp(C1-C2*x1)) で、飽和濁度 C0 と増殖速度 C2 を求める。",
      "初期値は C0 = 2, C1 = 4, C2 = 0.5。"}},
    {"enzyme/kinetics.crft", "enzyme/kinetics.csv", 2, 1, 3, {"10", "1"},
     {"酵素反応の初速度と基質濃度 (各濃度 2 回の反復測定、Shift_JIS のファイル)。",
      "Michaelis-Menten 式 y = C0*x1/(C1+x1) で、最大速度 Vmax (C0) と Km (C1) を求める。",
      "初期値は C0 = 10, C1 = 1。"}},
    {"decay/plasma.crft", "decay/plasma.csv", 2, 1, 6, {"3", "40", "-0.02"},
     {"静脈内投与後の血漿中濃度 (ng/mL) の推移 (0 分から 5 分ごと)。",
      "漸近回帰モデル y = C0+C1*exp(C2*x1) で、基線濃度 C0、初期の上乗せ分 C1、消失速度定数 -C2 を求める。",
      "初期値は C0 = 3, C1 = 40, C2 = -0.02。"}},
};

// Goes through open, default settings, columns, confirm, load, model, coefficients and save in
// that order. It returns false at the first step that fails, so nothing is saved for that data
// set.
bool Write(const std::filesystem::path& folder, const Example& ex, const std::string& scratch) {
    const std::string data = (folder / ex.data).string();
    const std::string settings = (folder / ex.settings).string();
    TAnalysis a(scratch);
    std::vector<long long> masked;
    NullProgress progress;
    if (!a.rd.OpenSource(data, masked, &progress)) return false;
    // The defaults are set first so that the two column choices below override them.
    a.rd.InitializeSettings(1);
    a.rd.Settings.Ycol = ex.y;
    a.rd.Settings.Xcol[1] = ex.x;
    // The || skips LoadObservations when confirmation is not Confirmed.
    if (a.rd.Confirm() != TConfirm::Confirmed || !a.LoadObservations()) return false;
    a.s.InputData = a.rd.ConfirmedFileName();
    // The model is chosen with Nx taken from the settings as they stand after confirmation.
    a.eq.SelectModel(ex.model, a.rd.Settings.Nx);
    if (!a.SetUpCoefficients()) return false;
    for (std::size_t k = 0; k < ex.init.size(); ++k) a.initGrid[k].init = ex.init[k];

    TChartLook look;
    // The axis titles are the item names read from the data file.
    look.Axis(caBottom).title = a.rd.ItemName.x[1];
    look.Axis(caLeft).title = a.rd.ItemName.y;
    TSettingsMemo memo;
    memo.lines = ex.memo;
    TSettingsWindow w{a, look, memo};
    a.s.rftFL = settings;
    return SaveParametersForDataFile(w, settings);
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage, and 1 means the scratch folder or at least one settings
    // file failed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_settings EXAMPLES_FOLDER\n");
        return 2;
    }
    curvalon::StderrPrompter pr;
    curvalon::ScopedPrompter scope(pr);
    // mkdtemp replaces the trailing XXXXXX in place, so tmpl then names the created folder that
    // each TAnalysis is given.
    std::string tmpl = (std::filesystem::temp_directory_path() / "make-examples-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    int rc = 0;
    for (const Example& ex : kExamples) {
        // A failure is reported on stderr and does not stop the remaining data sets. Each written
        // path goes to stdout.
        if (!Write(argv[1], ex, tmpl)) {
            std::fprintf(stderr, "make_example_settings: %s not written\n", ex.settings);
            rc = 1;
        } else {
            std::printf("%s\n", ex.settings);
        }
    }
    std::filesystem::remove_all(tmpl);
    return rc;
}
