// curvalon-cli run: the real binary on the example settings files and on settings files written
// here by the program's writer. Every run gets a program folder of its own, so the machine's
// registry of user equations is never touched.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/Analysis.h"
#include "chartlook/ChartLook.h"
#include "files/SettingsFile.h"
#include "files/SettingsTexts.h"
#include "support/Prompter.h"

namespace {

namespace fs = std::filesystem;
using namespace curvalon;
using clitest::Result;
using clitest::readAll;

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of its own for each test, removed afterwards.
class Scratch {
public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "curvalon-run-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Runs curvalon-cli with the arguments; programDir becomes its program folder.
Result run(const std::vector<std::string>& args, const std::string& programDir) {
    fs::create_directories(programDir);
    return clitest::RunCli(args, "", programDir);
}

std::string examples() { return std::string(CURVALON_TEST_DATA) + "/../../examples"; }

// The example data sets, and the fit options that describe the same analysis.
struct Example {
    const char* settings;
    const char* data;
    std::vector<std::string> fitOptions;
};
const std::vector<Example>& Examples() {
    static const std::vector<Example> v = {
        {"logistic/growth.crft", "logistic/growth.csv", {"--y", "2", "--x", "1", "--model", "2", "--init", "2,4,0.5"}},
        {"enzyme/kinetics.crft", "enzyme/kinetics.csv", {"--y", "2", "--x", "1", "--model", "3", "--init", "10,1"}},
        {"decay/plasma.crft", "decay/plasma.csv", {"--y", "2", "--x", "1", "--model", "6", "--init", "3,40,-0.02"}},
    };
    return v;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads a settings file in this process, lets `change` alter the analysis, and writes it to
// `to` with the program's writer.
template <class Change>
void Rewrite(const std::string& from, const std::string& to, const std::string& programDir, Change change) {
    fs::create_directories(programDir);
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    TAnalysis a(programDir);
    TChartLook look;
    TSettingsMemo memo;
    TSettingsWindow w{a, look, memo};
    ASSERT_TRUE(ReadParametersForDataFile(w, from)) << from;
    change(a);
    ASSERT_TRUE(SaveParametersForDataFile(w, to));
    EXPECT_TRUE(pr.shown.empty());
}

TEST(CliRun, ExamplesReproduceFitWithTheSameOptions) {
    Scratch tmp;
    for (const Example& ex : Examples()) {
        SCOPED_TRACE(ex.settings);
        const Result byRun = run({"run", examples() + "/" + ex.settings, "--json"}, tmp.file("p-run"));
        const Result byFit = run(Concat({"fit", examples() + "/" + ex.data, "--json"}, ex.fitOptions), tmp.file("p-fit"));
        EXPECT_EQ(byRun.status, 0) << byRun.err;
        EXPECT_EQ(byRun.err, "");
        EXPECT_NE(byRun.out.find("\"status\":\"converged\""), std::string::npos) << byRun.out;
        EXPECT_EQ(byRun.out, byFit.out);

        // The summary text too.
        const Result textRun = run({"run", examples() + "/" + ex.settings}, tmp.file("p-run"));
        const Result textFit = run(Concat({"fit", examples() + "/" + ex.data}, ex.fitOptions), tmp.file("p-fit"));
        EXPECT_EQ(textRun.status, 0);
        EXPECT_EQ(textRun.out, textFit.out);
    }
}

TEST(CliRun, SettingsWrittenReopenedAndRunAgainGiveTheSameResults) {
    Scratch tmp;
    for (const Example& ex : Examples()) {
        SCOPED_TRACE(ex.settings);
        const std::string original = examples() + "/" + ex.settings;
        // Written elsewhere: the data file is then stored by its full path.
        const std::string copy = tmp.file(fs::path(ex.settings).filename().string());
        Rewrite(original, copy, tmp.file("p-write"), [](TAnalysis&) {});
        if (HasFailure()) return;
        EXPECT_NE(readAll(copy).find("Filename=/"), std::string::npos);
        const Result a = run({"run", original, "--json"}, tmp.file("p-a"));
        const Result b = run({"run", copy, "--json"}, tmp.file("p-b"));
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(a.out, b.out);
    }
}

TEST(CliRun, MaskedRowsAreLeftOutAsIfTheyWereNotInTheFile) {
    // Masking data rows 3, 8 and 20 of the growth curve must give the fit of a copy of the
    // data without those lines (data row k is line k of the file, the header being row 0).
    Scratch tmp;
    const Example& ex = Examples()[0];
    const std::vector<long long> masked = {3, 8, 20};
    const std::string settings = tmp.file("masked.crft");
    fs::copy_file(examples() + "/" + ex.data, tmp.file("growth.csv"));
    Rewrite(examples() + "/" + ex.settings, settings, tmp.file("p-write"), [&](TAnalysis& a) {
        a.s.InputData = tmp.file("growth.csv");
        for (long long r : masked) a.rd.Mask[static_cast<std::size_t>(r)] = rpMasked;
    });
    if (HasFailure()) return;
    EXPECT_NE(readAll(settings).find("Number of masked data=3\nData ID 1=3 8 20\n"), std::string::npos);

    std::istringstream lines(readAll(examples() + "/" + ex.data));
    std::string line, reduced;
    for (long long row = 0; std::getline(lines, line); ++row)
        if (row != 3 && row != 8 && row != 20) reduced += line + "\n";
    writeAll(tmp.file("reduced.csv"), reduced);

    const Result byRun = run({"run", settings, "--json"}, tmp.file("p-run"));
    const Result byFit = run(Concat({"fit", tmp.file("reduced.csv"), "--json"}, ex.fitOptions), tmp.file("p-fit"));
    EXPECT_EQ(byRun.status, 0) << byRun.err;
    EXPECT_NE(byRun.out.find("\"n\":22,"), std::string::npos) << byRun.out;
    EXPECT_EQ(byRun.out, byFit.out);
}

TEST(CliRun, UserEquationIsRegisteredInTheProgramFolderAndFitsAsTyped) {
    Scratch tmp;
    const Example& ex = Examples()[2];
    const std::string formula = "C0+C1*EXP(C2*X1)";
    const std::string settings = tmp.file("user.crft");
    fs::copy_file(examples() + "/" + ex.data, tmp.file("plasma.csv"));
    Rewrite(examples() + "/" + ex.settings, settings, tmp.file("p-write"), [&](TAnalysis& a) {
        a.s.InputData = tmp.file("plasma.csv");
        ASSERT_EQ(a.engine.ReformFunc(formula), formula);
        TEquationEntry e{"y = " + formula, "漸近", {}};
        ASSERT_TRUE(a.dialog.registry.Append(e));
        ASSERT_TRUE(a.dialog.SelectEquationNumber(static_cast<int>(a.dialog.registry.entries.size())));
        a.eq.SetUserEquation(formula, "漸近", 1);
        ASSERT_TRUE(a.SetUpCoefficients());
    });
    if (HasFailure()) return;
    const std::string prog = tmp.file("p-run");
    const Result byRun = run({"run", settings, "--json"}, prog);
    const Result byFit =
        run({"fit", tmp.file("plasma.csv"), "--json", "--y", "2", "--x", "1", "--model", formula, "--init", "3,40,-0.02"},
            tmp.file("p-fit"));
    EXPECT_EQ(byRun.status, 0) << byRun.err;
    EXPECT_NE(byRun.out.find("\"model\":9"), std::string::npos) << byRun.out;
    EXPECT_EQ(byRun.out, byFit.out);
    EXPECT_NE(readAll(prog + "/Equation.txt").find("y = " + formula), std::string::npos);
}

TEST(CliRun, ExportsUseTheFilesCurveRange) {
    Scratch tmp;
    const Example& ex = Examples()[0];
    fs::copy_file(examples() + "/" + ex.data, tmp.file("growth.csv"));
    std::string text = readAll(examples() + "/" + ex.settings);
    auto set = [&](const std::string& key, const std::string& value) {
        const std::size_t p = text.find(key + "=");
        ASSERT_NE(p, std::string::npos) << key;
        text.replace(p, text.find('\n', p) - p, key + "=" + value);
    };
    set("Full Range", "0");
    set("Lower Limit of Range", "0");
    set("Upper Limit of Range", "10");
    set("Number of Divisions", "10");
    writeAll(tmp.file("range.crft"), text);

    const Result r = run({"run", tmp.file("range.crft"), "--export-curve", tmp.file("curve"), "--export-used",
                          tmp.file("used-run.csv")},
                         tmp.file("p"));
    EXPECT_EQ(r.status, 0) << r.err;
    // The regression line from 0 to 10 in ten steps: a title line and eleven points.
    std::istringstream curve(readAll(tmp.file("curve.CSV")));
    std::string line;
    std::vector<std::string> xs;
    for (int i = 0; std::getline(curve, line); ++i)
        if (i > 0) xs.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(xs, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    // The used data are those of fit with the same options.
    const Result f = run(Concat({"fit", tmp.file("growth.csv"), "--export-used", tmp.file("used-fit.csv")}, ex.fitOptions),
                         tmp.file("p"));
    EXPECT_EQ(f.status, 0);
    EXPECT_FALSE(readAll(tmp.file("used-run.csv")).empty());
    EXPECT_EQ(readAll(tmp.file("used-run.csv")), readAll(tmp.file("used-fit.csv")));
}

TEST(CliRun, FailuresAndQuestions) {
    Scratch tmp;
    fs::copy_file(examples() + "/logistic/growth.csv", tmp.file("growth.csv"));
    const std::string good = readAll(examples() + "/logistic/growth.crft");

    // A data file that is not there: reported, no dialog to pick another, exit 1.
    std::string missing = good;
    missing.replace(missing.find("Filename=growth.csv"), 19, "Filename=gone.csv");
    writeAll(tmp.file("missing.crft"), missing);
    Result r = run({"run", tmp.file("missing.crft")}, tmp.file("p"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find("\ncurvalon-cli:") + 1),
              "message: データファイルgone.csvが見つかりません。\\nファイルを指定して下さい。\n");

    // An old file without a version: the question is answered Yes and the data file named in
    // it is used.
    std::string old = good;
    old.erase(0, old.find("[Data]"));
    writeAll(tmp.file("old.rft"), old);
    r = run({"run", tmp.file("old.rft"), "--json"}, tmp.file("p"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "message: " + StderrPrompter::escapeLine(settings_text::OldFileQuestion("old.rft")) + " -> yes\n");
    writeAll(tmp.file("new.crft"), good);
    EXPECT_EQ(r.out, run({"run", tmp.file("new.crft"), "--json"}, tmp.file("p")).out);

    // A value the reading cannot take.
    std::string bad = good;
    bad.replace(bad.find("Step=1"), 6, "Step=x");
    writeAll(tmp.file("bad.crft"), bad);
    r = run({"run", tmp.file("bad.crft")}, tmp.file("p"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("message: " + StderrPrompter::escapeLine(settings_text::NotAnInteger("Conditions", "Step", "x"))),
              std::string::npos)
        << r.err;

    // No such settings file; usage errors.
    EXPECT_EQ(run({"run", tmp.file("none.crft")}, tmp.file("p")).status, 1);
    EXPECT_EQ(run({"run"}, tmp.file("p")).status, 2);
    EXPECT_EQ(run({"run", tmp.file("new.crft"), tmp.file("new.crft")}, tmp.file("p")).status, 2);
    EXPECT_EQ(run({"run", tmp.file("new.crft"), "--model", "2"}, tmp.file("p")).status, 2);
}

}  // namespace
