/*
 * Exercises the settings-file reader and writer in a scratch folder holding a 40-row table.
 * SaveParametersForDataFile writes what a Session's analysis, chart look and memo hold.
 * ReadParametersForDataFile reads a file back through the settings window, and the tests compare
 * both sides field by field and byte by byte. Other tests use hand-written ini text to check which
 * keys each model writes, what missing or bad keys do, how the data path is stored, how mask IDs
 * split across keys, and that refused files stay untouched on disk. Questions and messages go to
 * the fixture's ScriptedPrompter, which cases clear, and file dialogs go to FakeHooks.
 */
#include "files/SettingsFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Analysis.h"
#include "core/support/SupportTestUtil.h"
#include "data/DataTexts.h"
#include "files/IniFile.h"
#include "files/IniTexts.h"
#include "files/RecentFiles.h"
#include "files/SettingsTexts.h"
#include "formula/EquTexts.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::ScratchDir;
using testutil::Slurp;
using testutil::Spit;

// A small comma-separated table: a header line and 40 data lines (data rows 1 .. 40).
std::string TableText() {
    // Gives the table a non-ASCII header line, so together with the 40 data lines the read table
    // has 41 rows, as later NumberOfRow checks expect.
    std::string t = "時間,濃度,群\n";
    // Odd i gives group A and even i gives B. The second column falls from about 45.45 at i=1 to
    // 10 at i=40.
    for (int i = 1; i <= 40; ++i)
        t += std::to_string(i) + "," + std::to_string(50.0 / (1 + 0.1 * i)) + "," + (i % 2 ? "A" : "B") + "\n";
    return t;
}

// The window's file dialogs, answered from a script (cancelled when it runs out).
struct FakeHooks : TSettingsWindowHooks {
    // Records every dialog opened, so tests can check the suggested file name, filter and folder.
    std::vector<TDataFileRequest> requests;
    // Answers are taken from the front; a queued nullopt and an empty queue both mean the dialog
    // was cancelled.
    std::deque<std::optional<std::string>> answers;
    std::string settled, taken;
    std::optional<std::string> OpenDataFileDialog(const TDataFileRequest& r) override {
        requests.push_back(r);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    // Each hook keeps only the last path passed to it; the round-trip test checks that settled
    // holds the data file and taken holds the settings file read.
    void DataFileSettled(const std::string& p) override { settled = p; }
    void SettingsFileTaken(const std::string& p) override { taken = p; }
};

// What the main window holds: the analysis, the chart look and the memo.
struct Session {
    // Sessions given different program folders do not share the equation registry, which the
    // round-trip test relies on for its fresh-registry cases.
    explicit Session(const std::string& programFolder) : a(programFolder) {}
    TAnalysis a;
    TChartLook look;
    TSettingsMemo memo;
    FakeHooks hooks;
    // Members are initialised in declaration order, so a, look, memo and hooks already exist when
    // w is built from them.
    TSettingsWindow w{a, look, memo, &hooks};
};

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts with the program folder created and data.csv written before anything
        // reads it.
        fs::create_directories(prog());
        Spit(data(), TableText());
    }
    std::string prog() const { return dir.file("prog"); }
    std::string data() const { return dir.file("data.csv"); }
    std::string crft(const std::string& name = "fit.crft") const { return dir.file(name); }
    std::unique_ptr<Session> NewSession(const std::string& programFolder = {}) {
        // An empty folder argument means the fixture's shared prog folder.
        return std::make_unique<Session>(programFolder.empty() ? prog() : programFolder);
    }
    // Writes a file of ini text and reads it into s.
    bool ReadText(Session& s, const std::string& text, const std::string& name = "in.crft") {
        // Creates the parent folder first, so names such as b/c/elsewhere.crft can be written.
        fs::create_directories(fs::path(crft(name)).parent_path());
        Spit(crft(name), text);
        return ReadParametersForDataFile(s.w, crft(name));
    }
    static TIniFile Ini(const std::string& path) {
        TIniFile ini;
        // A failed load fails the test through EXPECT_TRUE yet still returns the ini, so the
        // caller's own checks still run.
        EXPECT_TRUE(ini.Load(path));
        return ini;
    }
    // The smallest file that reads without a question: the version and the data file.
    static std::string Minimal(const std::string& extra = "") {
        // The filename is relative, so it resolves beside the settings file to the fixture's
        // data.csv.
        return "[Curvalon parameter file (rft file)]\nVersion=1.0\n[Data]\nFilename=data.csv\n" + extra;
    }

    ScratchDir dir;
    ScriptedPrompter pr;
    ScopedPrompter scope{pr};
};

// Returns the indices marked rpMasked, in rising order. These match the IDs given to OpenSource,
// so masking IDs 3 and 7 yields {3, 7}.
std::vector<long long> MaskedOf(const TReadData& rd) {
    std::vector<long long> ids;
    for (std::size_t i = 0; i < rd.Mask.size(); ++i)
        if (rd.Mask[i] == rpMasked) ids.push_back(static_cast<long long>(i));
    return ids;
}

// Compares the twelve stored fields of one axis look.
void ExpectSameAxisLook(const TChartAxisLook& x, const TChartAxisLook& y, const std::string& what) {
    EXPECT_EQ(x.title, y.title) << what;
    EXPECT_EQ(x.titleFontName, y.titleFontName) << what;
    EXPECT_EQ(x.titleFontSize, y.titleFontSize) << what;
    EXPECT_EQ(x.labelsFontName, y.labelsFontName) << what;
    EXPECT_EQ(x.labelsFontSize, y.labelsFontSize) << what;
    EXPECT_EQ(x.tickLength, y.tickLength) << what;
    EXPECT_EQ(x.tickInnerLength, y.tickInnerLength) << what;
    EXPECT_EQ(x.minorTickCount, y.minorTickCount) << what;
    EXPECT_EQ(x.minorTickLength, y.minorTickLength) << what;
    EXPECT_EQ(x.gridVisible, y.gridVisible) << what;
    EXPECT_EQ(x.gridStyle, y.gridStyle) << what;
    EXPECT_EQ(x.logarithmic, y.logarithmic) << what;
}

// Every field the file stores, compared one by one.
void ExpectSameStoredState(const Session& x, const Session& y, const std::string& what) {
    const TReadSettings& p = x.a.rd.Settings;
    const TReadSettings& q = y.a.rd.Settings;
    EXPECT_EQ(p.FixedCols, q.FixedCols) << what;
    EXPECT_EQ(p.FixedRows, q.FixedRows) << what;
    EXPECT_EQ(p.VarDef, q.VarDef) << what;
    EXPECT_EQ(p.VarRemark, q.VarRemark) << what;
    EXPECT_EQ(p.Ycol, q.Ycol) << what;
    EXPECT_EQ(p.YFunc, q.YFunc) << what;
    EXPECT_EQ(p.WtFunc, q.WtFunc) << what;
    EXPECT_EQ(p.SkipRow, q.SkipRow) << what;
    EXPECT_EQ(p.StepRow, q.StepRow) << what;
    EXPECT_EQ(p.LastRow, q.LastRow) << what;
    EXPECT_EQ(p.ConditionOn, q.ConditionOn) << what;
    EXPECT_EQ(p.Condition, q.Condition) << what;
    EXPECT_EQ(p.IndexShown, q.IndexShown) << what;
    EXPECT_EQ(p.IndexCol, q.IndexCol) << what;
    EXPECT_EQ(p.NumericalTreatment, q.NumericalTreatment) << what;
    EXPECT_EQ(p.IndexFormula, q.IndexFormula) << what;
    EXPECT_EQ(p.Decimals, q.Decimals) << what;
    EXPECT_EQ(p.Nx, q.Nx) << what;
    EXPECT_EQ(p.Xcol, q.Xcol) << what;
    EXPECT_EQ(p.XFunc, q.XFunc) << what;
    EXPECT_EQ(MaskedOf(x.a.rd), MaskedOf(y.a.rd)) << what;
    EXPECT_EQ(x.a.s.InputData, y.a.s.InputData) << what;

    EXPECT_EQ(x.a.eq.idEq, y.a.eq.idEq) << what;
    EXPECT_EQ(x.a.eq.Equ, y.a.eq.Equ) << what;
    EXPECT_EQ(x.a.eq.m, y.a.eq.m) << what;
    EXPECT_EQ(x.a.eq.NC, y.a.eq.NC) << what;
    EXPECT_EQ(x.a.eq.DerivFunc, y.a.eq.DerivFunc) << what;
    EXPECT_EQ(x.a.eq.view.derivMethod, y.a.eq.view.derivMethod) << what;
    EXPECT_EQ(x.a.cond.lambdaMax, y.a.cond.lambdaMax) << what;
    EXPECT_EQ(x.a.cond.maxIter, y.a.cond.maxIter) << what;
    EXPECT_EQ(x.a.cond.increment, y.a.cond.increment) << what;
    // Initial-value rows are compared only for model ids 2 and above, up to the writer's NC.
    // Tolerances are compared only with approximate derivatives, the only case in which increments
    // are written.
    const bool approximate = x.a.eq.view.derivMethod == TDerivMethod::dmApproximate;
    const int rows = x.a.eq.idEq >= 2 ? x.a.eq.NC : 0;
    for (int i = 0; i < rows; ++i) {
        const TInitRow& r = x.a.initGrid[static_cast<std::size_t>(i)];
        const TInitRow& t = y.a.initGrid[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.constant, t.constant) << what << " C" << i;
        EXPECT_EQ(r.init, t.init) << what << " C" << i;
        if (approximate) {
            EXPECT_EQ(r.tol, t.tol) << what << " C" << i;
        }
    }

    EXPECT_EQ(x.memo.fontName, y.memo.fontName) << what;
    EXPECT_EQ(x.memo.fontSize, y.memo.fontSize) << what;
    EXPECT_EQ(x.memo.lines, y.memo.lines) << what;

    // Both axis property entries are compared; entry 0 is stored under BottomAxis and entry 1
    // under LeftAxis, as the new-file test reads back.
    for (int e = 0; e < 2; ++e) {
        const TMyAxis& r = x.look.axisProperty[static_cast<std::size_t>(e)];
        const TMyAxis& t = y.look.axisProperty[static_cast<std::size_t>(e)];
        EXPECT_EQ(r.scaling, t.scaling) << what << " entry " << e;
        EXPECT_EQ(r.minimum, t.minimum) << what << " entry " << e;
        EXPECT_EQ(r.maximum, t.maximum) << what << " entry " << e;
        EXPECT_EQ(r.increment, t.increment) << what << " entry " << e;
    }
    // Only the right and the bottom chart axes are in the file.
    ExpectSameAxisLook(x.look.Axis(caRight), y.look.Axis(caRight), what + " right axis");
    ExpectSameAxisLook(x.look.Axis(caBottom), y.look.Axis(caBottom), what + " bottom axis");
    EXPECT_EQ(x.look.dataSymbol, y.look.dataSymbol) << what;
    EXPECT_EQ(x.look.regression, y.look.regression) << what;
    EXPECT_EQ(x.look.curveRange.fullRange, y.look.curveRange.fullRange) << what;
    EXPECT_EQ(x.look.curveRange.lower, y.look.curveRange.lower) << what;
    EXPECT_EQ(x.look.curveRange.upper, y.look.curveRange.upper) << what;
    EXPECT_EQ(x.look.curveRange.points, y.look.curveRange.points) << what;
}

// A three-coefficient user model with one derivative formula for each of C0 to C2; its name is
// non-ASCII, so that text must survive the file.
constexpr const char* kUserFormula = "C0+C1*EXP(C2*X1)";
constexpr const char* kUserName = "漸近式";
const std::vector<std::string> kUserDerivs = {"1", "EXP(C2*X1)", "C1*X1*EXP(C2*X1)"};

// Every setting away from its designed value; the model as the case says.
void Populate(Session& s, const std::string& dataPath, int model, bool approximate) {
    TAnalysis& a = s.a;
    // Twelve row IDs, including the run 11 to 19. Twelve is more than ten, so the save needs two
    // Data ID keys.
    std::vector<long long> masks = {3, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 30};
    ASSERT_TRUE(a.rd.OpenSource(dataPath, masks));
    TReadSettings& st = a.rd.Settings;
    st.FixedCols = 2;
    st.FixedRows = 3;
    // V1 and V3 have definitions while V2 has only a remark, so a row with a remark and no
    // definition must still be written.
    st.VarDef[1] = "A1*2";
    st.VarRemark[1] = "二倍の時間";
    st.VarRemark[2] = "定義のない行の備考";
    st.VarDef[3] = "LN(A2)";
    st.VarRemark[3] = "対数濃度";
    st.Ycol = 3;
    st.YFunc = "Y*1000";
    st.WtFunc = "1/Y";
    st.SkipRow = 2;
    st.StepRow = 3;
    st.LastRow = 35;
    st.ConditionOn = true;
    st.Condition = "(X1 GT 2) AND (X1 LT 30)";
    st.IndexShown = true;
    st.IndexCol = 3;
    st.NumericalTreatment = true;
    st.IndexFormula = "A1*10";
    st.Decimals = 2;
    a.rd.SetNx(2);
    st.Xcol = {0, 1, 3};
    st.XFunc = {"", "x", "LN(X)"};
    a.s.InputData = dataPath;

    // The user equation is registered and selected in the dialog before it is set on the model.
    // ReformFunc returns the formula unchanged, so it is already in the normalised form a read
    // would produce.
    if (model == kUserEquationId) {
        TEquationEntry e;
        e.formulaCell = std::string("y = ") + kUserFormula;
        e.name = kUserName;
        e.dYdC = kUserDerivs;
        ASSERT_TRUE(a.dialog.registry.Append(e));
        ASSERT_TRUE(a.dialog.SelectEquationNumber(static_cast<int>(a.dialog.registry.entries.size())));
        ASSERT_EQ(a.engine.ReformFunc(kUserFormula), kUserFormula);
        a.eq.SetUserEquation(kUserFormula, kUserName, st.Nx);
        // All three derivative formulas are present, so the derivative choice is enabled; compare
        // the one-formula case in the registry test.
        ASSERT_TRUE(a.eq.view.derivChoiceEnabled);
    } else {
        // Model 1 gets degree 4 before selection; the key test later reads Degree of equation back
        // as 4.
        if (model == 1) a.eq.m = 4;
        a.eq.SelectModel(model, st.Nx);
    }
    a.eq.view.derivMethod = approximate ? TDerivMethod::dmApproximate : TDerivMethod::dmFromFormulas;
    // SetUpCoefficients must succeed before the first three init-grid rows are filled.
    ASSERT_TRUE(a.SetUpCoefficients());
    const char* inits[] = {"1.5", "-2E-3", "40"};
    const char* tols[] = {"0.0001", "0.00002", "1E-7"};
    for (int i = 0; i < 3; ++i) {
        // C0 and C2 are held constant and only C1 is fitted.
        a.initGrid[static_cast<std::size_t>(i)].constant = i != 1;
        a.initGrid[static_cast<std::size_t>(i)].init = inits[i];
        a.initGrid[static_cast<std::size_t>(i)].tol = tols[i];
    }
    a.cond.lambdaMax = "10000";
    a.cond.maxIter = "250";
    a.cond.increment = "0.00005";

    s.memo.fontName = "IPAゴシック";
    s.memo.fontSize = 12;
    s.memo.lines = {"一行目のメモ", "", "三行目 a=b [x] ;c"};

    TChartLook& k = s.look;
    // Entry 0 is manual from -1.5 to 12.25 in steps of 2.5, and entry 1 is optimised from 0.001 to
    // 1000. These reappear as BottomAxis and LeftAxis values in the new-file test.
    k.axisProperty[0] = {"", {}, asManual, -1.5, 12.25, 2.5};
    k.axisProperty[1] = {"", {}, asOptimised, 0.001, 1000, 0};
    const TChartAxisLook right{"右軸の題", "MS Gothic", 11, "Courier", 8, 7, 3, 9, 4, false, psDot, true};
    const TChartAxisLook bottom{"時間 (h)", "Serif", 14, "Sans", 10, 6, 2, 1, 3, true, psSolid, false};
    // The left axis gets a look too; the file stores only the right and bottom axes, so the round
    // trip does not compare it.
    const TChartAxisLook left{"左軸", "Left", 15, "LeftLabels", 11, 8, 1, 2, 5, false, psClear, true};
    k.Axis(caRight) = right;
    k.Axis(caBottom) = bottom;
    k.Axis(caLeft) = left;
    // The inner colour is negative, and the new-file test expects it written as the signed decimal
    // -16777201.
    k.dataSymbol = {psDiamond, 9, 2, 0x123456, -16777201};
    k.regression = {psDashDot, 0x00FF00, 3};
    k.curveRange.fullRange = false;
    k.curveRange.lower = "0.5";
    k.curveRange.upper = "20";
    k.curveRange.points = "250";
}

TEST_F(SettingsFileTest, RoundTripKeepsEveryStoredFieldAndWritesTheSameBytes) {
    struct Case {
        const char* what;
        int model;
        bool approximate;
        bool freshRegistry;  // the reading program has never seen the user equation
    };
    // Covers the user equation with and without a prior registry entry and with both derivative
    // methods, and two catalogue models.
    const Case cases[] = {
        {"user equation, registered", kUserEquationId, true, false},
        {"user equation, new to the registry", kUserEquationId, true, true},
        {"user equation, derivative formulas", kUserEquationId, false, true},
        {"polynomial", 1, false, false},
        {"logistic, approximate derivatives", 2, true, false},
    };
    // n numbers the files and program folders, so no case sees another case's files or registry.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = crft("first" + std::to_string(n) + ".crft");
        const std::string second = crft("second" + std::to_string(n) + ".crft");
        const std::string progFolder = dir.file("prog" + std::to_string(n++));
        fs::create_directories(progFolder);
        auto x = NewSession(progFolder);
        Populate(*x, data(), c.model, c.approximate);
        // Populate asserts inside a void helper, where a failed ASSERT only returns from the
        // helper; HasFailure stops this test as well.
        if (HasFailure()) return;
        ASSERT_TRUE(SaveParametersForDataFile(x->w, first));

        // The reader gets a fresh registry only from a separate folder; otherwise it shares the
        // writer's folder and finds the equation already registered.
        const std::string readerFolder = c.freshRegistry ? progFolder + "-reader" : progFolder;
        fs::create_directories(readerFolder);
        auto y = NewSession(readerFolder);
        const std::size_t entriesBefore = y->a.dialog.registry.entries.size();
        ASSERT_TRUE(ReadParametersForDataFile(y->w, first)) << testing::PrintToString(pr.texts());
        // The read must show no question or message at all.
        EXPECT_THAT(pr.texts(), ElementsAre());
        ExpectSameStoredState(*x, *y, c.what);
        EXPECT_EQ(y->a.s.rftFL, first);
        EXPECT_EQ(y->hooks.taken, first);
        EXPECT_EQ(y->hooks.settled, data());

        if (c.model == kUserEquationId) {
            // The registry holds the equation afterwards, with its derivative formulas; the
            // model list names it only when the registry did.
            const auto& entries = y->a.dialog.registry.entries;
            EXPECT_EQ(entries.size(), entriesBefore + (c.freshRegistry ? 1 : 0));
            EXPECT_EQ(y->a.dialog.CurrentEntry()->formulaCell, std::string("y = ") + kUserFormula);
            EXPECT_EQ(y->a.dialog.CurrentEntry()->dYdC, kUserDerivs);
            EXPECT_EQ(y->a.eq.modelList[kUserEquationId],
                      UserEntryText(kUserFormula, c.freshRegistry ? "" : kUserName));
            // The registry is persisted as well: loading it from disk gives exactly the in-memory
            // entries.
            EquationRegistry onDisk;
            ASSERT_EQ(onDisk.Load(y->a.dialog.RegistryPath()), TRegistryLoad::rlFile);
            EXPECT_EQ(onDisk.entries, entries);
        }

        // Saving what was read must reproduce the first file byte for byte, so every written value
        // comes through the read exactly.
        ASSERT_TRUE(SaveParametersForDataFile(y->w, second));
        EXPECT_EQ(Slurp(first), Slurp(second));
        // Clears the record so the next case's empty-texts check starts fresh.
        pr.clear();
    }
}

TEST_F(SettingsFileTest, NewFileHoldsTheSectionsAndSplitBlocksInOrder) {
    auto s = NewSession();
    Populate(*s, data(), kUserEquationId, true);
    ASSERT_TRUE(SaveParametersForDataFile(s->w, crft()));
    const TIniFile ini = Ini(crft());
    // Sections come in a fixed order, with Data Mask after Explanatory and the two axis sections
    // after Memo.
    EXPECT_THAT(ini.ReadSections(),
                ElementsAre("Curvalon parameter file (rft file)", "Data", "Datum Table", "Definition of Variables",
                            "Objective", "Weight", "Conditions", "Index", "Explanatory", "Data Mask", "Equation",
                            "Memo", "BottomAxis", "LeftAxis", "Data Symbol", "Regression"));
    // The later keys of Conditions and Equation follow the earlier ones in one block.
    EXPECT_THAT(ini.ReadSection("Conditions"),
                ElementsAre("Skip", "Step", "Last", "Set discriminant", "Discriminant expression", "Alammx", "Imax",
                            "Derivation calculation", "dX"));
    EXPECT_THAT(ini.ReadSection("Equation"),
                ElementsAre("id", "Formula", "Name", "Number of variables", "dY/dC0", "dY/dC1", "dY/dC2",
                            "Number of initial variables", "0-th variable as constant", "1-th variable as constant",
                            "2-th variable as constant", "initial C0", "initial C1", "initial C2", "Increment of C0",
                            "Increment of C1", "Increment of C2"));
    // Vmax comes first, then the V keys, then the Ref keys. V2 is written though only its remark
    // is set, so rows 1 to 3 are all covered.
    EXPECT_THAT(ini.ReadSection("Definition of Variables"), ElementsAre("Vmax", "V1", "V2", "V3", "Ref1", "Ref2", "Ref3"));
    EXPECT_EQ(ini.ReadString("Curvalon parameter file (rft file)", "Version", ""), "1.0");
    // The odd pairing: BottomAxis carries X's scaling and the right axis's look, LeftAxis Y's
    // scaling and the bottom axis's look.
    EXPECT_EQ(ini.ReadString("BottomAxis", "Scaling", ""), "2");
    EXPECT_EQ(ini.ReadString("BottomAxis", "Maximum", ""), "12.25");
    EXPECT_EQ(ini.ReadString("BottomAxis", "Title Caption", ""), "右軸の題");
    EXPECT_EQ(ini.ReadString("LeftAxis", "Scaling", ""), "1");
    EXPECT_EQ(ini.ReadString("LeftAxis", "Minimum", ""), "0.001");
    EXPECT_EQ(ini.ReadString("LeftAxis", "Title Caption", ""), "時間 (h)");
    EXPECT_EQ(ini.ReadString("Data Symbol", "Inner Color", ""), "-16777201");
}

TEST_F(SettingsFileTest, KeysWrittenOnlyForTheirModelAndDerivativeMethod) {
    struct Case {
        int model;
        bool approximate;
        bool degree, formula, increments;
        int initRows;
    };
    // Model 0 writes no init rows, and model 1 writes its degree and no init rows. Model 2 and the
    // user model write three rows. Formula and dY/dC keys appear only for the user model, and
    // increments only with approximate derivatives.
    const Case cases[] = {
        {0, false, false, false, false, 0},
        {1, false, true, false, false, 0},
        {2, false, false, false, false, 3},
        {2, true, false, false, true, 3},
        {kUserEquationId, false, false, true, false, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + (c.approximate ? " approximate" : ""));
        const std::string folder = dir.file("p" + std::to_string(n));
        fs::create_directories(folder);
        auto s = NewSession(folder);
        Populate(*s, data(), c.model, c.approximate);
        const std::string path = crft("k" + std::to_string(n++) + ".crft");
        ASSERT_TRUE(SaveParametersForDataFile(s->w, path));
        const TIniFile ini = Ini(path);
        EXPECT_EQ(ini.ValueExists("Equation", "Degree of equation"), c.degree);
        EXPECT_EQ(ini.ValueExists("Equation", "Formula"), c.formula);
        EXPECT_EQ(ini.ValueExists("Equation", "dY/dC0"), c.formula);
        EXPECT_EQ(ini.ValueExists("Equation", "Increment of C0"), c.increments);
        EXPECT_EQ(ini.ReadInteger("Equation", "Number of initial variables", -1), c.initRows);
        // Derivation calculation holds 0 for approximate derivatives and 1 for derivative
        // formulas.
        EXPECT_EQ(ini.ReadInteger("Conditions", "Derivation calculation", -1), c.approximate ? 0 : 1);
        if (c.degree) {
            EXPECT_EQ(ini.ReadInteger("Equation", "Degree of equation", -1), 4);
        }
    }
}

TEST_F(SettingsFileTest, IncrementsAreNotReadWithDerivativeFormulas) {
    auto s = NewSession();
    s->a.initGrid[0].tol = "0.5";
    // With Derivation calculation=1 the Increment key is ignored and the current tolerance 0.5
    // stays; with 0 the key is read and the tolerance becomes 7.
    ASSERT_TRUE(ReadText(*s, Minimal("[Equation]\nid=2\nNumber of initial variables=1\nIncrement of C0=7\n"
                                     "[Conditions]\nDerivation calculation=1\n")));
    EXPECT_EQ(s->a.initGrid[0].tol, "0.5");
    ASSERT_TRUE(ReadText(*s, Minimal("[Equation]\nid=2\nNumber of initial variables=1\nIncrement of C0=7\n"
                                     "[Conditions]\nDerivation calculation=0\n")));
    EXPECT_EQ(s->a.initGrid[0].tol, "7");
}

TEST_F(SettingsFileTest, MissingKeysReadAsTheirDefaultsOrLeaveTheCurrentValue) {
    auto s = NewSession();
    TAnalysis& a = s->a;
    TReadSettings& st = a.rd.Settings;
    // Away from every default first.
    st.FixedCols = 4;
    st.FixedRows = 5;
    st.VarDef[2] = "A1";
    st.Ycol = 7;
    st.YFunc = "Y^2";
    st.WtFunc = "Y";
    st.SkipRow = 6;
    st.StepRow = 2;
    st.LastRow = 9;
    st.ConditionOn = true;
    st.Condition = "X1 GT 0";
    st.IndexShown = true;
    st.IndexCol = 2;
    st.NumericalTreatment = true;
    st.IndexFormula = "A1";
    st.Decimals = 3;
    a.cond.lambdaMax = "77";
    a.cond.maxIter = "55";
    a.cond.increment = "0.3";
    s->memo.fontName = "Mono";
    s->memo.fontSize = 20;
    s->memo.lines = {"old"};
    TChartLook& k = s->look;
    k.axisProperty[0] = {"", {}, asManual, 1, 2, 3};
    k.Axis(caRight) = {"right", "RF", 30, "RL", 31, 32, 33, 34, 35, false, psSolid, true};
    k.Axis(caBottom) = {"bottom", "BF", 40, "BL", 41, 42, 43, 44, 45, false, psDot, true};
    k.dataSymbol = {psStar, 11, 5, 123, 456};
    k.regression = {psDot, 789, 6};
    k.curveRange.fullRange = false;
    k.curveRange.lower = "1";
    k.curveRange.upper = "2";
    k.curveRange.points = "77";

    // Minimal holds only the version and the data file, so every other key is missing.
    ASSERT_TRUE(ReadText(*s, Minimal()));

    // "current": the value stays.
    EXPECT_EQ(st.FixedCols, 4);
    EXPECT_EQ(st.FixedRows, 5);
    EXPECT_EQ(st.Ycol, 7);
    EXPECT_EQ(st.SkipRow, 6);
    EXPECT_EQ(st.StepRow, 2);
    EXPECT_EQ(a.cond.lambdaMax, "77");
    EXPECT_EQ(a.cond.maxIter, "55");
    EXPECT_EQ(a.cond.increment, "0.3");
    EXPECT_EQ(s->memo.fontName, "Mono");
    EXPECT_EQ(s->memo.fontSize, 20);
    EXPECT_EQ(k.Axis(caBottom).title, "bottom");
    EXPECT_EQ(k.Axis(caBottom).titleFontName, "BF");
    EXPECT_EQ(k.Axis(caBottom).titleFontSize, 40);
    EXPECT_EQ(k.dataSymbol.size, 11);
    EXPECT_EQ(k.dataSymbol.lineWidth, 5);
    EXPECT_EQ(k.dataSymbol.lineColor, 123);
    EXPECT_EQ(k.dataSymbol.innerColor, 456);
    EXPECT_EQ(k.regression.color, 789);
    EXPECT_EQ(k.regression.width, 6);
    EXPECT_EQ(k.curveRange.points, "77");

    // Fixed defaults.
    EXPECT_EQ(st.VarDef[2], "");
    EXPECT_EQ(st.YFunc, "Y");
    EXPECT_EQ(st.WtFunc, "1");
    EXPECT_EQ(st.LastRow, -1);
    EXPECT_FALSE(st.ConditionOn);
    EXPECT_EQ(st.Condition, "");
    EXPECT_FALSE(st.IndexShown);
    EXPECT_EQ(st.IndexCol, 0);
    EXPECT_FALSE(st.NumericalTreatment);
    EXPECT_EQ(st.IndexFormula, "");
    EXPECT_EQ(st.Decimals, 0);
    EXPECT_EQ(a.eq.idEq, 0);
    // A missing id means model 0, and a missing Derivation calculation means approximate
    // derivatives.
    EXPECT_EQ(a.eq.view.derivMethod, TDerivMethod::dmApproximate);
    // A missing memo becomes the single placeholder line, not an empty memo.
    EXPECT_THAT(s->memo.lines, ElementsAre(settings_text::kMemoPlaceholder));
    EXPECT_EQ(MaskedOf(a.rd), std::vector<long long>{});
    // Both stored axes reset these label, tick and grid fields, while the bottom axis keeps its
    // title fields, as checked above.
    for (TChartAxisId id : {caRight, caBottom}) {
        const TChartAxisLook& ax = k.Axis(id);
        EXPECT_EQ(ax.labelsFontName, "Arial");
        EXPECT_EQ(ax.labelsFontSize, 9);
        EXPECT_EQ(ax.tickLength, 5);
        EXPECT_EQ(ax.tickInnerLength, 0);
        EXPECT_EQ(ax.minorTickCount, 4);
        EXPECT_EQ(ax.minorTickLength, 2);
        EXPECT_TRUE(ax.gridVisible);
        EXPECT_EQ(ax.gridStyle, psDash);
        EXPECT_FALSE(ax.logarithmic);
    }
    // Axis property 0 resets to automatic with minimum, maximum and increment all zero.
    EXPECT_EQ(k.axisProperty[0].scaling, asAuto);
    EXPECT_EQ(k.axisProperty[0].minimum, 0);
    EXPECT_EQ(k.axisProperty[0].maximum, 0);
    EXPECT_EQ(k.axisProperty[0].increment, 0);
    // The symbol and line styles reset, while the sizes, widths and colours checked above stay.
    EXPECT_EQ(k.dataSymbol.style, psCircle);
    EXPECT_EQ(k.regression.style, psSolid);
    EXPECT_TRUE(k.curveRange.fullRange);
    EXPECT_EQ(k.curveRange.lower, "");
    EXPECT_EQ(k.curveRange.upper, "");
}

TEST_F(SettingsFileTest, EmptyMemoReadsBackAsTheInvitation) {
    auto s = NewSession();
    s->a.s.InputData = data();
    s->memo.lines.clear();
    ASSERT_TRUE(SaveParametersForDataFile(s->w, crft()));
    // An empty memo is written as a count of 0, yet it reads back as the one placeholder line.
    EXPECT_EQ(Ini(crft()).ReadString("Memo", "Number of lines", ""), "0");
    auto t = NewSession();
    ASSERT_TRUE(ReadParametersForDataFile(t->w, crft()));
    EXPECT_THAT(t->memo.lines, ElementsAre(settings_text::kMemoPlaceholder));
}

TEST_F(SettingsFileTest, AfterAReadTheBottomAxisShowsWhatLeftAxisStoresAndTheLeftAxisKeepsItsOwn) {
    auto s = NewSession();
    const TChartAxisLook left{"左のまま", "L", 21, "LL", 22, 1, 1, 1, 1, false, psSolid, false};
    s->look.Axis(caLeft) = left;
    // LeftAxis keys land on the bottom axis look and BottomAxis keys on the right axis look, the
    // same pairing used for writing. The left axis look is not changed by the read.
    ASSERT_TRUE(ReadText(*s, Minimal("[LeftAxis]\nTitle Caption=濃度\nTitle Font Name=Serif\nTitle Font Size=13\n"
                                     "LabelsFont Name=Mono\n[BottomAxis]\nTitle Caption=右\n")));
    EXPECT_EQ(s->look.Axis(caBottom).title, "濃度");
    EXPECT_EQ(s->look.Axis(caBottom).titleFontName, "Serif");
    EXPECT_EQ(s->look.Axis(caBottom).titleFontSize, 13);
    EXPECT_EQ(s->look.Axis(caBottom).labelsFontName, "Mono");
    EXPECT_EQ(s->look.Axis(caRight).title, "右");
    ExpectSameAxisLook(s->look.Axis(caLeft), left, "left axis");
}

TEST_F(SettingsFileTest, DataPathIsStoredRelativeToTheSettingsFolder) {
    struct Case {
        const char* what;
        std::string settings, data, stored;
    };
    // A data path is stored relative only when it lies in the settings folder or below. A parent
    // folder, another tree, a folder whose name merely starts with the same letters, and a
    // different letter case all keep the full path.
    const Case cases[] = {
        {"same folder", "/d/set/a.crft", "/d/set/x.csv", "x.csv"},
        {"sub-folder", "/d/set/a.crft", "/d/set/in/deep/x.csv", "in/deep/x.csv"},
        {"elsewhere", "/d/set/a.crft", "/e/x.csv", "/e/x.csv"},
        {"parent folder", "/d/set/a.crft", "/d/x.csv", "/d/x.csv"},
        {"folder sharing a prefix", "/d/set/a.crft", "/d/settings/x.csv", "/d/settings/x.csv"},
        {"same letters, other case", "/d/Set/a.crft", "/d/set/x.csv", "/d/set/x.csv"},
        {"no data file", "/d/set/a.crft", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StoredDataPath(c.settings, c.data), c.stored) << c.what;

    // Through the file: sheet and burst tags are split off into Sheet.
    struct Written {
        std::string input, filename, sheet;
    };
    // The /Sheet: or /Burst: tag goes to the Sheet key without its prefix, and the file part is
    // still made relative.
    const Written written[] = {
        {dir.file("sub/book.xlsx") + "/Sheet:シート 1", "sub/book.xlsx", "シート 1"},
        {dir.file("wave.sdf") + "/Burst:12", "wave.sdf", "12"},
        {"/elsewhere/plain.csv", "/elsewhere/plain.csv", ""},
    };
    for (const Written& c : written) {
        auto s = NewSession();
        s->a.s.InputData = c.input;
        ASSERT_TRUE(SaveParametersForDataFile(s->w, crft()));
        const TIniFile ini = Ini(crft());
        EXPECT_EQ(ini.ReadString("Data", "Filename", "?"), c.filename) << c.input;
        EXPECT_EQ(ini.ReadString("Data", "Sheet", "?"), c.sheet) << c.input;
    }
}

TEST_F(SettingsFileTest, StoredNameIsLookedUpBesideTheSettingsFileBeforeAsWritten) {
    // A settings file in a sub-folder, with its data file beside it, is read from elsewhere;
    // a data file of the same name in the working folder must not be taken.
    fs::create_directories(dir.file("a/in"));
    Spit(dir.file("a/in/data.csv"), TableText());
    auto s = NewSession();
    s->a.s.InputData = dir.file("a/in/data.csv");
    ASSERT_TRUE(SaveParametersForDataFile(s->w, dir.file("a/fit.crft")));
    // Stored relative, so it must later be resolved against the settings file's folder.
    EXPECT_EQ(Ini(dir.file("a/fit.crft")).ReadString("Data", "Filename", ""), "in/data.csv");

    // The working folder is switched to one holding a different in/data.csv and restored before
    // any assertion, so a failure cannot leave the process in the wrong folder.
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir.file("work/in"));
    Spit(dir.file("work/in/data.csv"), "x,y\n1,2\n");
    fs::current_path(dir.file("work"));
    auto t = NewSession();
    const bool ok = ReadParametersForDataFile(t->w, dir.file("a/fit.crft"));
    fs::current_path(cwd);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t->a.s.InputData, dir.file("a/in/data.csv"));
    // 41 rows is the 40-row table plus its header, not the two-row file in the working folder.
    EXPECT_EQ(t->a.rd.NumberOfRow, 41);

    // A full path that is not below the settings folder is used as written.
    auto u = NewSession();
    // The full path lies outside the b/c folder, so it is used unchanged.
    ASSERT_TRUE(ReadText(*u, "[Curvalon parameter file (rft file)]\nVersion=1.0\n[Data]\nFilename=" +
                                 dir.file("a/in/data.csv") + "\n", "b/c/elsewhere.crft"));
    EXPECT_EQ(u->a.s.InputData, dir.file("a/in/data.csv"));
}

TEST_F(SettingsFileTest, MaskedIdsGoTenToAKey) {
    struct Case {
        int n;
        std::vector<std::string> keys;  // expected Data ID values
    };
    // IDs go ten to a key, joined by single spaces. 25 IDs give Data ID 1 to 3, holding 10, 10 and
    // 5 IDs; 0 IDs give only the count key.
    const Case cases[] = {
        {0, {}},
        {3, {"1 2 3"}},
        {10, {"1 2 3 4 5 6 7 8 9 10"}},
        {25, {"1 2 3 4 5 6 7 8 9 10", "11 12 13 14 15 16 17 18 19 20", "21 22 23 24 25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        auto s = NewSession();
        std::vector<long long> ids;
        for (int i = 1; i <= c.n; ++i) ids.push_back(i);
        std::vector<long long> toMask = ids;
        ASSERT_TRUE(s->a.rd.OpenSource(data(), toMask));
        s->a.s.InputData = data();
        ASSERT_TRUE(SaveParametersForDataFile(s->w, crft()));
        const TIniFile ini = Ini(crft());
        EXPECT_EQ(ini.ReadInteger("Data Mask", "Number of masked data", -1), c.n);
        std::vector<std::string> keys(c.keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) keys[k] = "Data ID " + std::to_string(k + 1);
        std::vector<std::string> expectedKeys = {"Number of masked data"};
        expectedKeys.insert(expectedKeys.end(), keys.begin(), keys.end());
        EXPECT_EQ(ini.ReadSection("Data Mask"), expectedKeys);
        for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(ini.ReadString("Data Mask", keys[k], ""), c.keys[k]);

        // Read back, the same rows are masked once the table is loaded.
        auto t = NewSession();
        ASSERT_TRUE(ReadParametersForDataFile(t->w, crft()));
        EXPECT_EQ(MaskedOf(t->a.rd), ids);
        // MaskedDataID ends empty once the marks have been applied to the loaded table.
        EXPECT_TRUE(t->a.s.MaskedDataID.empty());
    }
}

TEST_F(SettingsFileTest, MasksBeyondTheTableStopTheMarkingWithTheWarning) {
    auto s = NewSession();
    // IDs are marked in order until one lies beyond the table. 2 and 5 are marked, 999 stops the
    // marking with kMaskMissing, and 7 after it is not marked.
    ASSERT_TRUE(ReadText(*s, Minimal("[Data Mask]\nNumber of masked data=4\nData ID 1=2 5 999 7\n")));
    EXPECT_THAT(pr.texts(), ElementsAre(data_text::kMaskMissing));
    EXPECT_EQ(MaskedOf(s->a.rd), (std::vector<long long>{2, 5}));
}

// A file near the size limit: hundreds of thousands of sections before the program's own and
// ten thousand mask keys. It reads as the small file it contains would; a later copy of the
// mask section is not read.
TEST_F(SettingsFileTest, HundredsOfThousandsOfSectionsAndTenThousandMaskKeys) {
    std::string text = "[Curvalon parameter file (rft file)]\nVersion=1.0\n";
    // 300000 unrelated sections come before the program's own sections.
    for (int i = 0; i < 300000; ++i) text += "[Junk section " + std::to_string(i) + "]\nkey=value " + std::to_string(i) + "\n";
    text += "[Data]\nFilename=data.csv\n[Data Mask]\nNumber of masked data=100000\n";
    // Each of the 10000 keys holds ten IDs: one of 1 to 10, then 12 to 20. That makes 100000 IDs,
    // matching the count, and the repeats collapse to the set 1 to 10 plus 12 to 20.
    for (int k = 1; k <= 10000; ++k) text += "Data ID " + std::to_string(k) + "=" + std::to_string(k % 10 + 1) + " 12 13 14 15 16 17 18 19 20\n";
    // The memo after all the junk is read. The later lower-case [data mask] section is not, since
    // its ID 30 is absent from the expected set.
    text += "[Memo]\nNumber of lines=1\nline #1=after the junk\n[data mask]\nData ID 1=30\n";
    // The text must stay under kMaxFileBytes so that the ini facility accepts it.
    ASSERT_LT(text.size(), TIniFile::kMaxFileBytes);
    auto s = NewSession();
    ASSERT_TRUE(ReadText(*s, text));
    EXPECT_THAT(pr.texts(), ElementsAre());
    EXPECT_EQ(MaskedOf(s->a.rd), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(s->memo.lines, std::vector<std::string>{"after the junk"});
}

TEST_F(SettingsFileTest, OldFileQuestion) {
    struct Case {
        const char* what;
        std::string header;  // version section, possibly empty
        std::string vmax;    // the Vmax line, possibly empty
        bool asked;
        bool answer;
        std::optional<std::string> picked;  // the data-file dialog after Yes
        bool result;
    };
    const std::string other = dir.file("other.csv");
    // The question comes only when the version is missing or empty and Vmax is missing or 0; Vmax
    // 3 or any non-empty version, even 0.9, skips it. Yes goes on through a data-file dialog,
    // where cancelling keeps the stored file, and No makes the read return false.
    const Case cases[] = {
        {"no version, no Vmax, Yes, dialog cancelled", "", "", true, true, std::nullopt, true},
        {"no version, Vmax 0, Yes, another file picked", "", "Vmax=0\n", true, true, other, true},
        {"no version, Vmax 0, No", "", "Vmax=0\n", true, false, std::nullopt, false},
        {"empty version, Vmax 0, No", "[Curvalon parameter file (rft file)]\nVersion=\n", "Vmax=0\n", true, false,
         std::nullopt, false},
        {"no version, Vmax 3", "", "Vmax=3\n", false, false, std::nullopt, true},
        {"version 1.0, no Vmax", "[Curvalon parameter file (rft file)]\nVersion=1.0\n", "", false, false,
         std::nullopt, true},
        {"version of another kind, no Vmax", "[Curvalon parameter file (rft file)]\nVersion=0.9\n", "", false, false,
         std::nullopt, true},
    };
    Spit(other, "a,b\n1,2\n3,4\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pr.clear();
        pr.answers = {c.answer};
        auto s = NewSession();
        // A picked path is queued for the data-file dialog that follows a Yes.
        if (c.picked) s->hooks.answers.push_back(c.picked);
        // Only the header and the Vmax line vary between cases; Item No=3 lets a successful read
        // be confirmed through Ycol.
        const std::string text = c.header + "[Data]\nFilename=data.csv\n[Definition of Variables]\n" + c.vmax +
                                 "V1=A1\n[Objective]\nItem No=3\n";
        const bool ok = ReadText(*s, text, "old.rft");
        EXPECT_EQ(ok, c.result);
        if (c.asked) {
            ASSERT_EQ(pr.shown.size(), 1u);
            EXPECT_TRUE(pr.shown[0].isQuestion);
            EXPECT_EQ(pr.shown[0].text, settings_text::OldFileQuestion("old.rft"));
            EXPECT_TRUE(settings_text::IsOldFileQuestion(pr.shown[0].text));
            if (c.answer) {
                ASSERT_EQ(s->hooks.requests.size(), 1u);
                // The dialog opens in the folder of the settings file.
                EXPECT_EQ(s->hooks.requests[0].folder, dir.path().string());
            }
        } else {
            EXPECT_THAT(pr.texts(), ElementsAre());
        }
        if (ok) {
            EXPECT_EQ(s->a.s.InputData, c.picked ? other : data());
            EXPECT_EQ(s->a.rd.Settings.Ycol, 3);
        }
    }
}

TEST_F(SettingsFileTest, MissingDataFile) {
    const std::string text = "[Curvalon parameter file (rft file)]\nVersion=1.0\n[Datum Table]\nFixed Columns=3\n"
                             "[Definition of Variables]\nVmax=1\nV1=A1*2\n[Data]\nFilename=gone.csv\n"
                             "[Objective]\nItem No=3\n";
    // Cancelled: false, with the table settings read so far in place.
    auto s = NewSession();
    // After the cancel, the Datum Table and Definition of Variables values are in place.
    // Objective, which follows Data in the text, has not been applied, so Ycol is 1 and not 3. No
    // table is open, and rftFL stays empty.
    EXPECT_FALSE(ReadText(*s, text));
    EXPECT_THAT(pr.texts(), ElementsAre(settings_text::DataFileMissing("gone.csv")));
    EXPECT_EQ(pr.shown[0].kind, MsgKind::Error);
    ASSERT_EQ(s->hooks.requests.size(), 1u);
    // The dialog is offered the missing name, a filter for that name alone, and the settings
    // folder.
    EXPECT_EQ(s->hooks.requests[0].fileName, "gone.csv");
    EXPECT_EQ(s->hooks.requests[0].filter, "データファイル|gone.csv");
    EXPECT_EQ(s->hooks.requests[0].folder, dir.path().string());
    EXPECT_EQ(s->a.rd.Settings.FixedCols, 3);
    EXPECT_EQ(s->a.rd.Settings.VarDef[1], "A1*2");
    EXPECT_EQ(s->a.rd.Settings.Ycol, 1);
    EXPECT_FALSE(s->a.rd.isOpenFile);
    EXPECT_EQ(s->a.s.rftFL, "");

    // A file picked in the dialog is loaded.
    pr.clear();
    auto t = NewSession();
    t->hooks.answers.push_back(data());
    EXPECT_TRUE(ReadText(*t, text));
    EXPECT_EQ(t->a.s.InputData, data());
    EXPECT_EQ(t->a.rd.NumberOfRow, 41);
    EXPECT_EQ(t->a.rd.Settings.Ycol, 3);

    // Without a window every dialog is cancelled.
    pr.clear();
    auto u = NewSession();
    u->w.hooks = nullptr;
    EXPECT_FALSE(ReadText(*u, text));
    EXPECT_THAT(pr.texts(), ElementsAre(settings_text::DataFileMissing("gone.csv")));
}

TEST_F(SettingsFileTest, UserEquationFoundInTheRegistryIsSelectedWithItsOwnNameAndDerivatives) {
    auto s = NewSession();
    EquationRegistry& reg = s->a.dialog.registry;
    TEquationEntry e1{"y = C0*X1", "比例", {"X1"}};
    TEquationEntry e2{std::string("y = ") + kUserFormula, "登録名", kUserDerivs};
    ASSERT_TRUE(reg.Append(e1));
    ASSERT_TRUE(reg.Append(e2));
    const std::size_t n = reg.entries.size();
    // The file's Name and dY/dC0 differ from those of the registered entry with the same formula.
    // The registry's name and derivatives are used, and no entry is added.
    ASSERT_TRUE(ReadText(*s, Minimal(std::string("[Equation]\nid=9\nFormula=") + kUserFormula +
                                     "\nName=ファイルの名前\nNumber of variables=3\ndY/dC0=99\n")));
    EXPECT_EQ(reg.entries.size(), n);
    // currentRow counts from 1: e2 is the last of n entries, so the row is n.
    EXPECT_EQ(s->a.dialog.currentRow, static_cast<int>(n));
    EXPECT_EQ(s->a.eq.modelList[kUserEquationId], UserEntryText(kUserFormula, "登録名"));
    EXPECT_EQ(s->a.eq.DerivFunc, kUserDerivs);
    EXPECT_EQ(s->a.eq.idEq, kUserEquationId);
    EXPECT_EQ(s->a.eq.NC, 3);

    // A formula written another way (lower case, blanks) is not the registered text: it
    // becomes a new entry in its normalised form.
    pr.clear();
    auto t = NewSession();
    ASSERT_TRUE(t->a.dialog.registry.Append(e2));
    const std::size_t before = t->a.dialog.registry.entries.size();
    // A Number of variables of 1000000000 does not stop the read; the grid holds three rows, one
    // for each of C0 to C2.
    ASSERT_TRUE(ReadText(*t, Minimal("[Equation]\nid=9\nFormula=c0 + c1*exp(c2*x1)\nName=N\n"
                                     "Number of variables=1000000000\ndY/dC0=1\n")));
    EXPECT_EQ(t->a.dialog.registry.entries.size(), before + 1);
    EXPECT_EQ(t->a.dialog.registry.entries.back().formulaCell, std::string("y = ") + kUserFormula);
    // The file's derivative rows stand in the dialog's grid; the entry takes them when the
    // equation is confirmed with all of them.
    EXPECT_EQ(t->a.dialog.derivGrid, (std::vector<std::string>{"1", "", ""}));
    EXPECT_EQ(t->a.dialog.registry.entries.back().dYdC, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(t->a.eq.Equ, kUserFormula);
    EXPECT_EQ(t->a.eq.modelList[kUserEquationId], UserEntryText(kUserFormula, ""));
    // Only one derivative formula: the derivatives are not available.
    EXPECT_FALSE(t->a.eq.view.derivChoiceEnabled);
    EXPECT_EQ(t->a.eq.view.derivMethod, TDerivMethod::dmApproximate);
}

TEST_F(SettingsFileTest, BadValuesStopTheReadingWithAReportOrReadAsDefaults) {
    struct Case {
        const char* what;
        std::string extra;                 // sections after the minimal file
        bool result;
        std::vector<std::string> texts;    // exactly what was shown
    };
    // Out-of-range scaling and styles and a non-numeric minimum read silently as defaults. The
    // over-large font size leaves the current size, as checked after the loop.
    const std::string styles = "[BottomAxis]\nScaling=7\nGrid Style=99\nMinimum=NAN\nTitle Font Size=100000000\n"
                               "[Data Symbol]\nSymbol=-3\n[Regression]\nLine Style=6\n";
    std::string oneIdKeys = "[Data Mask]\nNumber of masked data=100000\n";
    // The count of 100000 alone would allow more keys, but kMaxMaskedIdKeys+1 keys exceed the key
    // limit. That is reported and the read goes on.
    for (int k = 1; k <= kMaxMaskedIdKeys + 1; ++k) oneIdKeys += "Data ID " + std::to_string(k) + "=1\n";
    // Some bad values report and stop the read (false). Others report and read on (true): too few
    // IDs, too many initial values, too many memo lines. Skip=abc and a huge Vmax pass with no
    // message.
    const Case cases[] = {
        {"one ID to a key, more keys than ten-ID keys could need", oneIdKeys, true,
         {settings_text::TooManyIdKeys(kMaxMaskedIdKeys)}},
        {"huge Vmax", "[Definition of Variables]\nVmax=1000000000\nV1=A1\n", true, {}},
        {"huge masked count", "[Data Mask]\nNumber of masked data=1000000000\nData ID 1=1 2\n", false,
         {settings_text::OutOfRange("Data Mask", "Number of masked data", "1000000000", 0, kMaxMaskedIds)}},
        {"fewer IDs than counted", "[Data Mask]\nNumber of masked data=5\nData ID 1=1 2\n", true,
         {settings_text::MaskIdsMissing(5, 2)}},
        {"more IDs than counted", "[Data Mask]\nNumber of masked data=2\nData ID 1=1 2 3\n", false,
         {settings_text::TooManyIds("Data ID 1")}},
        {"two blanks between IDs", "[Data Mask]\nNumber of masked data=2\nData ID 1=1  2\n", false,
         {settings_text::NotAnInteger("Data Mask", "Data ID 1", "1  2")}},
        {"ID not a number", "[Data Mask]\nNumber of masked data=1\nData ID 1=x\n", false,
         {settings_text::NotAnInteger("Data Mask", "Data ID 1", "x")}},
        {"fixed columns not a number", "[Datum Table]\nFixed Columns=abc\n", false,
         {settings_text::NotAnInteger("Datum Table", "Fixed Columns", "abc")}},
        {"step not a whole number", "[Conditions]\nStep=1.5\n", false,
         {settings_text::NotAnInteger("Conditions", "Step", "1.5")}},
        {"column beyond int", "[Objective]\nItem No=99999999999\n", false,
         {settings_text::NotAnInteger("Objective", "Item No", "99999999999")}},
        {"X column beyond 16 bits", "[Explanatory]\nNumber of variables=1\nItem No of X1=40000\n", false,
         {settings_text::OutOfRange("Explanatory", "Item No of X1", "40000", -32768, 32767)}},
        {"skip not a number", "[Conditions]\nSkip=abc\n", true, {}},
        {"huge m", "[Explanatory]\nNumber of variables=1000000000\n", false,
         {settings_text::OutOfRange("Explanatory", "Number of variables", "1000000000", 1, 99)}},
        {"m of 0", "[Explanatory]\nNumber of variables=0\n", false,
         {settings_text::OutOfRange("Explanatory", "Number of variables", "0", 1, 99)}},
        {"huge degree", "[Equation]\nid=1\nDegree of equation=1000000000\n", false,
         {settings_text::OutOfRange("Equation", "Degree of equation", "1000000000", 1, 99)}},
        {"huge initial-value count", "[Equation]\nid=2\nNumber of initial variables=1000000000\n", true,
         {settings_text::TooManyInitialValues(1000000000, 100)}},
        {"huge memo line count", "[Memo]\nNumber of lines=1000000000\nline #1=a\nline #2=b\n", true,
         {settings_text::MemoCut(1000000000, kMaxMemoLines), settings_text::MemoLinesMissing(kMaxMemoLines, 2)}},
        {"unbalanced user formula", "[Equation]\nid=9\nFormula=(C0*X1\n", false,
         {formula_text::kParenCount, settings_text::kEnterFormula}},
        {"user formula without coefficients", "[Equation]\nid=9\nFormula=X1*2\n", false,
         {formula_text::kNoC0, settings_text::kEnterFormula}},
        {"styles and sizes out of range", styles, true, {}},
        {"negative masked count", "[Data Mask]\nNumber of masked data=-1\n", false,
         {settings_text::OutOfRange("Data Mask", "Number of masked data", "-1", 0, kMaxMaskedIds)}},
        {"model number below the catalogue", "[Equation]\nid=-7\n", false,
         {settings_text::OutOfRange("Equation", "id", "-7", 0, 9)}},
        {"model number above the catalogue", "[Equation]\nid=10\n", false,
         {settings_text::OutOfRange("Equation", "id", "10", 0, 9)}},
        {"model number beyond int", "[Equation]\nid=2147483648\n", false,
         {settings_text::OutOfRange("Equation", "id", "2147483648", 0, 9)}},
        {"model number not a number", "[Equation]\nid=two\n", false,
         {settings_text::OutOfRange("Equation", "id", "two", 0, 9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pr.clear();
        auto s = NewSession();
        EXPECT_EQ(ReadText(*s, Minimal(c.extra)), c.result);
        EXPECT_EQ(pr.texts(), c.texts);
    }

    // The values that read as their defaults.
    auto s = NewSession();
    s->look.Axis(caRight).titleFontSize = 17;
    ASSERT_TRUE(ReadText(*s, Minimal(styles)));
    EXPECT_EQ(s->look.axisProperty[0].scaling, asAuto);
    EXPECT_EQ(s->look.axisProperty[0].minimum, 0);
    EXPECT_EQ(s->look.Axis(caRight).gridStyle, psDash);
    EXPECT_EQ(s->look.Axis(caRight).titleFontSize, 17);
    EXPECT_EQ(s->look.dataSymbol.style, psCircle);
    EXPECT_EQ(s->look.regression.style, psSolid);
    auto u = NewSession();
    // initial C99 is still read after the count is cut to 100 rows, which are indices 0 to 99.
    ASSERT_TRUE(ReadText(*u, Minimal("[Equation]\nid=2\nNumber of initial variables=1000000000\ninitial C99=5\n")));
    EXPECT_EQ(u->a.initGrid[99].init, "5");
}

TEST_F(SettingsFileTest, FilesTheIniFacilityRefusesAreReportedAndLeftAlone) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string big = Minimal("[Memo]\n");
    while (big.size() <= TIniFile::kMaxFileBytes) big += "line #0=" + std::string(1000, 'x') + "\n";
    const Case cases[] = {
        {"NUL byte", Minimal() + std::string("[X]\na=\0\n", 8)},
        {"above 16 MB", big},
        {"a line above 1 MB", Minimal("[Memo]\nline #1=" + std::string(TIniFile::kMaxLineBytes + 1, 'y') + "\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pr.clear();
        auto s = NewSession();
        Spit(crft(), c.bytes);
        EXPECT_FALSE(ReadParametersForDataFile(s->w, crft()));
        ASSERT_EQ(pr.shown.size(), 1u);
        EXPECT_THAT(pr.shown[0].text, ::testing::StartsWith(settings_text::kReadFailed));
        // Saving over such a file is refused too: it is never replaced by what we could not read.
        pr.clear();
        s->a.s.InputData = data();
        EXPECT_FALSE(SaveParametersForDataFile(s->w, crft()));
        EXPECT_EQ(Slurp(crft()), c.bytes);
    }
    pr.clear();
    auto s = NewSession();
    EXPECT_FALSE(ReadParametersForDataFile(s->w, dir.file("none.crft")));
    // A missing file gives one text: kReadFailed, then kNoSuchFile, then the path.
    EXPECT_THAT(pr.texts(), ElementsAre(std::string(settings_text::kReadFailed) + settings_text::kNoSuchFile +
                                        dir.file("none.crft")));
}

TEST_F(SettingsFileTest, SavingKeepsOtherKeysAndNeverLeavesAHalfWrittenFile) {
    // The existing file holds a comment, an unrelated section, a memo line beyond the new count
    // and an unknown Data key. Saving keeps all of them and replaces only the values of the keys
    // it writes.
    const std::string before = "; kept comment\n[Extra]\nmine=1\n\n[Memo]\nline #9=an old ninth line\n"
                               "[Data]\nFilename=old.csv\nOwn Key=own\n";
    Spit(crft(), before);
    auto s = NewSession();
    s->a.s.InputData = data();
    s->memo.lines = {"one", "two"};
    ASSERT_TRUE(SaveParametersForDataFile(s->w, crft()));
    const TIniFile ini = Ini(crft());
    EXPECT_EQ(ini.ReadString("Extra", "mine", ""), "1");
    EXPECT_EQ(ini.ReadString("Memo", "line #9", ""), "an old ninth line");
    EXPECT_EQ(ini.ReadString("Data", "Own Key", ""), "own");
    EXPECT_EQ(ini.ReadString("Data", "Filename", ""), "data.csv");
    // The leading comment and the unrelated section stay at the top with their exact bytes.
    EXPECT_THAT(Slurp(crft()), ::testing::StartsWith("; kept comment\n[Extra]\nmine=1\n"));

    // Saves that cannot be completed leave the previous file byte for byte.
    struct Case {
        const char* what;
        std::vector<std::string> memo;
        std::string message;
    };
    const std::string good = Slurp(crft());
    // kMaxMemoLines+1 lines are refused with MemoTooLong. A single 10 MB line is refused through
    // the ini writer's line limit, with kWriteFailed, kLineTooLong and the path.
    const Case cases[] = {
        {"more memo lines than a file may hold", std::vector<std::string>(kMaxMemoLines + 1, "z"),
         settings_text::MemoTooLong(kMaxMemoLines + 1, kMaxMemoLines)},
        {"a memo line above 1 MB", {std::string(10u << 20, 'm')},
         std::string(settings_text::kWriteFailed) + ini_text::kLineTooLong + crft()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pr.clear();
        s->memo.lines = c.memo;
        EXPECT_FALSE(SaveParametersForDataFile(s->w, crft()));
        EXPECT_THAT(pr.texts(), ElementsAre(c.message));
        EXPECT_EQ(Slurp(crft()), good);
    }
    // No other file whose name contains fit.crft may remain in the folder after the refused saves.
    std::vector<std::string> leftovers;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().find("fit.crft") != std::string::npos && e.path() != fs::path(crft()))
            leftovers.push_back(e.path().string());
    EXPECT_THAT(leftovers, ElementsAre());
}

TEST_F(SettingsFileTest, TenMegabyteMemoRoundTrips) {
    auto s = NewSession();
    s->a.s.InputData = data();
    // 10 MB in as many lines as a file may hold, Japanese text included.
    const std::string unit = "メモ";
    std::string line;
    while (line.size() < (10u << 20) / kMaxMemoLines) line += unit;
    s->memo.lines.assign(kMaxMemoLines, line);
    // An empty line in the middle must come back as an empty line.
    s->memo.lines[5] = "";
    ASSERT_TRUE(SaveParametersForDataFile(s->w, crft()));
    auto t = NewSession();
    ASSERT_TRUE(ReadParametersForDataFile(t->w, crft()));
    EXPECT_THAT(pr.texts(), ElementsAre());
    EXPECT_EQ(t->memo.lines, s->memo.lines);
    EXPECT_GE(fs::file_size(crft()), 10u << 20);
}

TEST_F(SettingsFileTest, NewSaveChangesTheExtensionAndAsksBeforeOverwriting) {
    // The last extension is replaced by crft whatever its case, and crft is added when there is no
    // extension.
    EXPECT_EQ(WithSettingsExtension("/d/fit.rft"), "/d/fit.crft");
    EXPECT_EQ(WithSettingsExtension("/d/fit"), "/d/fit.crft");
    EXPECT_EQ(WithSettingsExtension("/d/fit.v2.RFT"), "/d/fit.v2.crft");

    auto s = NewSession();
    // The preset uses the data file's folder and base name without the sheet tag. Once a settings
    // file name is set, its folder and base name take over.
    s->a.s.InputData = dir.file("book.xlsx") + "/Sheet:Sheet1";
    TSaveDialogPreset p = NewSaveDialogPreset(s->a);
    EXPECT_EQ(p.folder, dir.path().string());
    EXPECT_EQ(p.fileName, "book.crft");
    s->a.s.rftFL = dir.file("sub/old.rft");
    p = NewSaveDialogPreset(s->a);
    EXPECT_EQ(p.folder, dir.file("sub"));
    EXPECT_EQ(p.fileName, "old.crft");

    TRecentList recent(rkParaFile);
    recent.Assign({"/x/other.crft"});
    s->w.paraFiles = &recent;
    s->a.s.InputData = data();
    // Saving as new.rft writes new.crft instead, makes it the current settings file, reports it to
    // the window and puts it at the top of the recent list.
    ASSERT_TRUE(SaveSettingsAs(s->w, dir.file("new.rft")));
    EXPECT_THAT(pr.texts(), ElementsAre());
    EXPECT_TRUE(fs::exists(dir.file("new.crft")));
    EXPECT_FALSE(fs::exists(dir.file("new.rft")));
    EXPECT_EQ(s->a.s.rftFL, dir.file("new.crft"));
    EXPECT_EQ(s->hooks.taken, dir.file("new.crft"));
    EXPECT_THAT(recent.Entries(), ElementsAre(dir.file("new.crft"), "/x/other.crft"));

    const std::string saved = Slurp(dir.file("new.crft"));
    s->memo.lines = {"changed"};
    // Saving over an existing file asks kOverwrite first. No returns false and leaves the file
    // byte for byte, while Yes writes it.
    pr.answers = {false};
    EXPECT_FALSE(SaveSettingsAs(s->w, dir.file("new.crft")));
    EXPECT_THAT(pr.texts(), ElementsAre(settings_text::kOverwrite));
    EXPECT_EQ(Slurp(dir.file("new.crft")), saved);
    pr.clear();
    pr.answers = {true};
    EXPECT_TRUE(SaveSettingsAs(s->w, dir.file("new.crft")));
    EXPECT_THAT(pr.texts(), ElementsAre(settings_text::kOverwrite));
    EXPECT_NE(Slurp(dir.file("new.crft")), saved);
}

TEST_F(SettingsFileTest, ReadingPutsTheFileAtTheTopOfTheRecentList) {
    auto s = NewSession();
    TRecentList recent(rkParaFile);
    recent.Assign({"/x/a.crft", crft("in.crft")});
    s->w.paraFiles = &recent;
    // A successful read moves the file, second in the list before, to the top.
    ASSERT_TRUE(ReadText(*s, Minimal()));
    EXPECT_THAT(recent.Entries(), ElementsAre(crft("in.crft"), "/x/a.crft"));
}

}  // namespace
}  // namespace curvalon
