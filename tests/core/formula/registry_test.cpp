// The registry of user equations (Equation.txt) and the equation dialog's state that the
// program depends on: reading both file forms, writing, limits, SelectEquationNumber,
// CheckPDerivAvailable, storing an entry and a failed write.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formula/EquTexts.h"
#include "formula/EquationRegistry.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("curvalon-reg-") + info->test_suite_name() + "-" + info->name() + "-" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path File() const { return dir_ / equ_text::kRegistryFileName; }
    void Write(const std::string& bytes) const { Write(File(), bytes); }
    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Strings DirListing() const {
        Strings names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    ScriptedPrompter prompts_;
    ScopedPrompter scope_{prompts_};
    FormulaEngine engine_;
    TEquationDialogState dialog_{engine_};
};

const std::string kHeader = equ_text::kRegistryHeader;

TEST_F(Registry, DefaultEntryWhenTheFileIsAbsent) {
    EXPECT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlDefault);
    ASSERT_EQ(dialog_.registry.entries.size(), 1u);
    EXPECT_EQ(dialog_.GridRowCount(), 3);  // header, the entry, the trailing blank row
    EXPECT_FALSE(fs::exists(File()));      // reading creates nothing

    dialog_.Show();
    EXPECT_EQ(dialog_.currentRow, 1);
    EXPECT_EQ(dialog_.EditEqu, "C0+C1*X1+C2*X1^2+C3*X1^3");
    EXPECT_EQ(dialog_.EditEqName, "３次式");
    EXPECT_EQ(dialog_.derivGrid, (Strings{"1", "X1", "X1^2", "X1^3"}));
    EXPECT_TRUE(dialog_.derivGridVisible);
    EXPECT_TRUE(dialog_.okEnabled);
    EXPECT_TRUE(dialog_.CheckPDerivAvailable());
}

TEST_F(Registry, CommaFormIsReadAndRewrittenWithHeaderAndTabs) {
    Write("y = C0*X1^C1,\"累乗\",X1^C1,C0*X1^C1*LN(X1)\r\n"
          "y = C0+C1*X1,直線,1\r\n"
          ",ends the reading\r\n"
          "y = C0*X1,never read,X1\r\n");
    ASSERT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    const std::vector<TEquationEntry> expected{
        {"y = C0*X1^C1", "累乗", {"X1^C1", "C0*X1^C1*LN(X1)"}},
        {"y = C0+C1*X1", "直線", {"1", ""}},
    };
    EXPECT_EQ(dialog_.registry.entries, expected);

    ASSERT_TRUE(dialog_.SaveRegistry());
    // The lines after the reading ended stay as they stood.
    EXPECT_EQ(Read(File()), kHeader + "\n"
                            "y = C0*X1^C1\t累乗\tX1^C1\tC0*X1^C1*LN(X1)\n"
                            "y = C0+C1*X1\t直線\t1\t\n"
                            "\tends the reading\r\n"
                            "y = C0*X1\tnever read\tX1\r\n");
    // And the rewritten file reads back the same.
    EXPECT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    EXPECT_EQ(dialog_.registry.entries, expected);
}

TEST_F(Registry, LineRules) {
    struct Case { const char* name; std::string text; std::vector<TEquationEntry> entries; };
    const Case cases[] = {
        {"derivatives stop at the first empty field",
         kHeader + "\ny = C0+C1*X1+C2*X1^2\tq\t1\t\tX1^2\n",
         {{"y = C0+C1*X1+C2*X1^2", "q", {"1", "", ""}}}},
        {"fields beyond the coefficient count are ignored",
         kHeader + "\ny = C0+C1*X1\tlin\t1\tX1\tEXTRA\tMORE\n",
         {{"y = C0+C1*X1", "lin", {"1", "X1"}}}},
        {"coefficients counted up to the first gap",
         kHeader + "\ny = C0+C2*X1\tgap\t1\tX1\n",
         {{"y = C0+C2*X1", "gap", {"1"}}}},
        {"the formula cell is trimmed, the name is not",
         kHeader + "\n  y = C0*X1 \t name \tX1\n",
         {{"y = C0*X1", " name ", {"X1"}}}},
        {"quotes are dropped, commas kept in the TAB form",
         kHeader + "\ny = MIN(C0,X1)+C1\t\"min\"\t\"1\"\t1\n",
         {{"y = MIN(C0,X1)+C1", "min", {"1", "1"}}}},
        {"a blank first field ends the reading",
         kHeader + "\ny = C0*X1\ta\tX1\n   \tb\ny = C0+X1\tc\t1\n",
         {{"y = C0*X1", "a", {"X1"}}}},
        {"a header only is an empty registry", kHeader + "\n", {}},
        {"an empty file is an empty registry", "", {}},
        {"a header differing in case is no header: the line is an entry of the comma form",
         "registrated equations for curvalon ver.1\ny = C0*X1,a,X1\n",
         {{"registrated equations for curvalon ver.1", "", {}}, {"y = C0*X1", "a", {"X1"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.text);
        EXPECT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
        EXPECT_EQ(dialog_.registry.entries, c.entries);
    }
}

TEST_F(Registry, ShiftJisAndUtf8WithMarkAreRead) {
    // "３次式" and "減衰" in code page 932.
    const std::string sjisCubic = "\x82\x52\x8e\x9f\x8e\xae";
    const std::string sjisDecay = "\x8c\xb8\x90\x8a";
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"Shift_JIS, TAB form", kHeader + "\r\ny = C0*X1\t" + sjisCubic + "\tX1\r\ny = C0+X1\t" + sjisDecay + "\t1\r\n"},
        {"Shift_JIS, comma form", "y = C0*X1," + sjisCubic + ",X1\ny = C0+X1," + sjisDecay + ",1\n"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + kHeader + "\ny = C0*X1\t３次式\tX1\ny = C0+X1\t減衰\t1\n"},
    };
    const std::vector<TEquationEntry> expected{{"y = C0*X1", "３次式", {"X1"}}, {"y = C0+X1", "減衰", {"1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        EXPECT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
        EXPECT_EQ(dialog_.registry.entries, expected);
    }
    // Written back as UTF-8 without a mark.
    ASSERT_TRUE(dialog_.SaveRegistry());
    EXPECT_EQ(Read(File()), kHeader + "\ny = C0*X1\t３次式\tX1\ny = C0+X1\t減衰\t1\n");
}

TEST_F(Registry, RoundTrip) {
    EquationRegistry reg;
    reg.entries = {
        {"y = C0+C1*EXP(-C2*X1)", "減衰曲線", {"1", "EXP(-C2*X1)", "-C1*X1*EXP(-C2*X1)"}},
        {"y = C0*X1+C1*X2", "", {"X1", "X2"}},
        {"y = MAX(C0,C1*X1)", "折れ線 (max)", {"", ""}},
        {"y = C0+C1*X1+C2*X1^2", "一部", {"1", "X1", ""}},
    };
    ASSERT_TRUE(reg.Save(File().string()));
    EquationRegistry back;
    ASSERT_EQ(back.Load(File().string()), TRegistryLoad::rlFile);
    EXPECT_EQ(back.entries, reg.entries);
    EXPECT_EQ(back.FormatText(), reg.FormatText());
    EXPECT_EQ(Read(File()), reg.FormatText());
}

TEST_F(Registry, TablesKeepTheirLimits) {
    std::string text = kHeader + "\n";
    for (int i = 1; i <= 1500; ++i) text += "y = C0*X1+" + std::to_string(i) + "\tn" + std::to_string(i) + "\tX1\n";
    Write(text);
    ASSERT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    ASSERT_EQ(dialog_.registry.entries.size(), EquationRegistry::kMaxEntries);
    EXPECT_EQ(dialog_.registry.entries.back().name, "n1000");
    EXPECT_FALSE(dialog_.registry.Append({"y = C0*X1", "one more", {"X1"}}));
    EXPECT_EQ(dialog_.registry.entries.size(), EquationRegistry::kMaxEntries);
    // A save keeps the lines beyond the table's room as they stood.
    ASSERT_TRUE(dialog_.SaveRegistry());
    EXPECT_EQ(Read(File()), text);

    // 150 coefficients: 100 derivative formulas are kept, shown and written.
    std::string formula = "y = C0*X1";
    std::string derivs;
    for (int k = 1; k < 150; ++k) formula.append("+C").append(std::to_string(k));
    for (int k = 0; k < 150; ++k) derivs.append("\t").append(k == 0 ? "X1" : "1");
    Write(kHeader + "\n" + formula + "\tbig" + derivs + "\n");
    ASSERT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    ASSERT_EQ(dialog_.registry.entries.size(), 1u);
    EXPECT_EQ(dialog_.registry.entries[0].dYdC.size(), EquationRegistry::kMaxDerivs);
    ASSERT_TRUE(dialog_.SelectEquationNumber(1));
    EXPECT_EQ(dialog_.derivGrid.size(), EquationRegistry::kMaxDerivs);
    // The grid cannot hold a derivative for every coefficient: approximate derivatives only.
    EXPECT_FALSE(dialog_.CheckPDerivAvailable());
    ASSERT_TRUE(dialog_.AcceptOK());
    EXPECT_EQ(dialog_.registry.entries[0].dYdC.size(), EquationRegistry::kMaxDerivs);
    EXPECT_EQ(engine_.NP, 150);
    // The entry was not changed: its line, with the derivative fields the grid cannot hold,
    // stays in the file.
    ASSERT_TRUE(dialog_.SaveRegistry());
    EXPECT_EQ(Read(File()), kHeader + "\n" + formula + "\tbig" + derivs + "\n");
}

TEST_F(Registry, LinesNotReadAsEntriesSurviveEverySave) {
    // 1500 entries, the ninth line with an empty first field: 8 entries are read, and the
    // rest of the file must come back whatever the dialog does.
    std::string tail;
    for (int i = 9; i <= 1500; ++i)
        tail += (i == 9 ? std::string("\tstray") : "y = C0*X1+" + std::to_string(i) + "\tn" + std::to_string(i)) +
                "\tX1\n";
    std::string head = kHeader + "\n";
    for (int i = 1; i <= 8; ++i) head += "y = C0*X1+" + std::to_string(i) + "\tn" + std::to_string(i) + "\tX1\tEXTRA\n";
    const std::string text = head + tail;
    Write(text);
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto stamp = fs::last_write_time(File());

    ASSERT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    ASSERT_EQ(dialog_.registry.entries.size(), 8u);
    dialog_.iEq = 3;
    dialog_.Show();
    // OK without an edit writes nothing.
    ASSERT_TRUE(dialog_.AcceptOK());
    EXPECT_EQ(Read(File()), text);
    EXPECT_EQ(fs::last_write_time(File()), stamp);

    // An edited name rewrites that line only; the unread lines and the fields the reader
    // passed over (EXTRA) stay.
    dialog_.EditEqName = "renamed";
    dialog_.isChanged = true;
    ASSERT_TRUE(dialog_.AcceptOK());
    std::string want = text;
    const std::string line4 = "y = C0*X1+4\tn4\tX1\tEXTRA\n";
    want.replace(want.find(line4), line4.size(), "y = C0*X1+4\trenamed\tX1\n");
    EXPECT_EQ(Read(File()), want);

    // A deleted entry and an appended one: still every unread line, after the entries.
    dialog_.registry.entries.erase(dialog_.registry.entries.begin());
    ASSERT_TRUE(dialog_.registry.Append({"y = C0+X1", "new", {"1"}}));
    ASSERT_TRUE(dialog_.SaveRegistry());
    const std::string saved = Read(File());
    ASSERT_GE(saved.size(), tail.size());
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
    EXPECT_NE(saved.find("y = C0+X1\tnew\t1\n\tstray"), std::string::npos);
    EquationRegistry back;
    ASSERT_EQ(back.Load(File().string()), TRegistryLoad::rlFile);
    EXPECT_EQ(back.entries.size(), 8u);
}

TEST_F(Registry, SelectEquationNumber) {
    Write(kHeader + "\ny = C0+C1*X1\t直線\t1\tX1\ny = C0*X1^C1\t\tX1^C1\n");
    ASSERT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    ASSERT_EQ(dialog_.GridRowCount(), 4);

    struct Case {
        int id;
        bool result;
        const char* formula;  // nullptr: the fields keep what row 2 showed
        const char* name;
        Strings derivs;
        bool ok;
        std::int16_t iEq;
    };
    const Case cases[] = {
        {1, true, "C0+C1*X1", "直線", {"1", "X1"}, true, 0},
        {2, true, "C0*X1^C1", "", {"X1^C1", ""}, true, 1},
        {0, false, nullptr, nullptr, {}, true, 1},
        {4, false, nullptr, nullptr, {}, true, 1},
        {-1, false, nullptr, nullptr, {}, true, 1},
        {3, false, equ_text::kEnterFormulaHere, "", {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        ASSERT_TRUE(dialog_.SelectEquationNumber(2));
        EXPECT_EQ(dialog_.SelectEquationNumber(c.id), c.result);
        const Case& shown = c.formula ? c : cases[1];
        EXPECT_EQ(dialog_.EditEqu, shown.formula);
        EXPECT_EQ(dialog_.EditEqName, shown.name);
        EXPECT_EQ(dialog_.derivGrid, shown.derivs);
        EXPECT_EQ(dialog_.derivGridVisible, !shown.derivs.empty());
        EXPECT_EQ(dialog_.okEnabled, c.ok);
        EXPECT_EQ(dialog_.iEq, c.iEq);
        EXPECT_EQ(dialog_.currentRow, c.result || c.id == 3 ? c.id : 2);
    }

    // Showing the dialog keeps iEq within the entries.
    dialog_.iEq = 7;
    dialog_.Show();
    EXPECT_EQ(dialog_.iEq, 1);
    EXPECT_EQ(dialog_.currentRow, 2);
    EXPECT_EQ(dialog_.EditEqu, "C0*X1^C1");
}

TEST_F(Registry, CheckPDerivAvailable) {
    struct Case { const char* formula; Strings rows; bool available; bool parenMessage; };
    const Case cases[] = {
        {"C0+C1*X1", {"1", "X1"}, true, false},
        {"C0+C1*X1", {" 1 ", "x1"}, true, false},
        {"C0+C1*X1", {"1", ""}, false, false},
        {"C0+C1*X1", {"1", "   "}, false, false},
        {"C0+C1*X1", {"1"}, false, false},
        {"C0+C1*X1", {"1", "X1", "X1^2"}, false, false},
        {"C0+C1*X1", {"(X1", "X1"}, false, true},
        {"C0+C1*X1+C3*X1^3", {"1", "X1"}, true, false},  // C3 is no third coefficient
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formula) + " with " + std::to_string(c.rows.size()) + " rows");
        prompts_.clear();
        dialog_.EditEqu = c.formula;
        dialog_.derivGrid = c.rows;
        dialog_.derivGridVisible = true;
        EXPECT_EQ(dialog_.CheckPDerivAvailable(), c.available);
        EXPECT_EQ(prompts_.texts(), c.parenMessage ? Strings{formula_text::kParenCount} : Strings{});
    }
}

TEST_F(Registry, StoringAnEntryNormalisesItsDerivativesAndWritesTheFile) {
    Write(kHeader + "\ny = C0+C1*X1\tlin\t1\tX1\n");
    ASSERT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    ASSERT_TRUE(dialog_.SelectEquationNumber(1));
    const std::string before = Read(File());

    // A derivative that fails to normalise: nothing written, that row made current.
    dialog_.EditEqu = "c0 + c1*exp(c2*x1)";
    dialog_.EditEqName = "指数";
    dialog_.derivGrid = {"1", "exp(c2*x1", "x"};
    dialog_.derivGridVisible = true;
    dialog_.isChanged = true;
    EXPECT_FALSE(dialog_.AcceptOK());
    EXPECT_EQ(dialog_.derivCurrentRow, 1);
    EXPECT_EQ(prompts_.texts(), Strings{formula_text::kParenCount});
    EXPECT_EQ(Read(File()), before);
    EXPECT_TRUE(dialog_.isChanged);

    // Fixed: the formula and the derivatives are stored normalised, an empty row stays empty.
    prompts_.clear();
    dialog_.derivGrid = {"1", " exp(c2*x1) ", ""};
    ASSERT_TRUE(dialog_.AcceptOK());
    EXPECT_TRUE(prompts_.shown.empty());
    EXPECT_EQ(dialog_.EditEqu, "C0+C1*EXP(C2*X1)");
    EXPECT_EQ(engine_.NP, 3);
    EXPECT_EQ(engine_.ni, 1);
    EXPECT_FALSE(dialog_.isChanged);
    EXPECT_EQ(Read(File()), kHeader + "\ny = C0+C1*EXP(C2*X1)\t指数\t1\tEXP(C2*X1)\t\n");

    // The trailing blank row is no entry to store into.
    dialog_.SelectEquationNumber(dialog_.TrailingRow());
    dialog_.EditEqu = "C0*X1";
    EXPECT_FALSE(dialog_.StoreCurrentEntry());
    EXPECT_EQ(dialog_.registry.entries.size(), 1u);
}

// "偏導関数の自動生成": the grid gets one generated formula per coefficient of the formula in the
// field, ready to be edited and stored like typed ones; a row that cannot be generated keeps its
// text and is named in the text of one error box.
TEST_F(Registry, GeneratedDerivativesFillTheGrid) {
    Write(kHeader + "\ny = C0+C1*X1\tlin\t1\tX1\n");
    ASSERT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    ASSERT_TRUE(dialog_.SelectEquationNumber(1));
    const std::string before = Read(File());

    dialog_.EditEqu = "c0/(1 + exp(c1 - c2*x1))";
    dialog_.isChanged = false;
    std::string failures;
    ASSERT_TRUE(dialog_.GeneratePDerivs(failures));
    EXPECT_EQ(failures, "");
    EXPECT_TRUE(prompts_.shown.empty());
    EXPECT_EQ(dialog_.derivGrid, (Strings{"1/(1+EXP(C1-C2*X1))", "-C0*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2",
                                          "C0*X1*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2"}));
    EXPECT_TRUE(dialog_.isChanged);
    EXPECT_EQ(Read(File()), before);  // nothing stored yet
    ASSERT_TRUE(dialog_.AcceptOK());
    EXPECT_TRUE(dialog_.CheckPDerivAvailable());
    EXPECT_EQ(dialog_.registry.entries[0].dYdC, dialog_.derivGrid);

    // The derivative in C0 is too long for a formula: its row keeps what the user typed.
    std::string f = "C1*X1+SIN(C0+1)";
    for (int i = 2; i <= 40; ++i) f += "*SIN(C0+" + std::to_string(i) + ")";
    dialog_.EditEqu = f;
    dialog_.derivGrid = {"typed", ""};
    EXPECT_FALSE(dialog_.GeneratePDerivs(failures));
    EXPECT_EQ(dialog_.derivGrid, (Strings{"typed", "X1"}));
    EXPECT_EQ(failures, std::string("∂y/∂C0") + equ_text::kDerivTooLong);
    EXPECT_TRUE(prompts_.shown.empty());

    // A rejected formula: the engine's message, the grid as it was.
    prompts_.clear();
    dialog_.EditEqu = "C1*X1";
    EXPECT_FALSE(dialog_.GeneratePDerivs(failures));
    EXPECT_EQ(failures, "");
    EXPECT_EQ(prompts_.texts(), Strings{formula_text::kNoC0});
    EXPECT_EQ(dialog_.derivGrid, (Strings{"typed", "X1"}));
}

// Failed writes: the previous Equation.txt must stay exactly as it was, and no temporary file
// may be left behind.
class RegistryWriteFailure : public Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        previous_ = kHeader + "\ny = C0+C1*X1\told\t1\tX1\n";
    }
    std::string previous_;
};

TEST_F(RegistryWriteFailure, FileSizeLimitHitHalfwayThroughTheWrite) {
    Write(previous_);
    ASSERT_EQ(dialog_.Create(dir_.string()), TRegistryLoad::rlFile);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(dialog_.registry.Append({"y = C0+C1*X1^" + std::to_string(i), "entry " + std::to_string(i), {"1", "X1"}}));
    ASSERT_GT(dialog_.registry.FormatText().size(), 8192u);
    dialog_.isChanged = true;

    // Writes beyond 4 KiB fail with EFBIG (root included) instead of ending the process.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action: the writer must ignore the signal itself, or this process ends here.
    auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = dialog_.SaveRegistry();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(Read(File()), previous_);
    EXPECT_EQ(DirListing(), Strings{equ_text::kRegistryFileName});
    EXPECT_EQ(prompts_.texts(), Strings{equ_text::kRegistryWriteFailed});
    EXPECT_TRUE(dialog_.isChanged);
    // The registry in memory is unaffected.
    ASSERT_TRUE(dialog_.SelectEquationNumber(1));
    EXPECT_EQ(dialog_.EditEqName, "old");
}

TEST_F(RegistryWriteFailure, TemporaryFileCannotBeCreated) {
    // A target name of the longest length a folder entry may have: any temporary name made by
    // adding to it is too long, whoever runs the test.
    const fs::path target = dir_ / (std::string(251, 'E') + ".txt");
    Write(target, previous_);
    ASSERT_EQ(Read(target), previous_);
    EquationRegistry reg;
    reg.SetDefault();
    std::string error;
    EXPECT_FALSE(reg.Save(target.string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(target), previous_);
    EXPECT_EQ(DirListing(), Strings{target.filename().string()});
}

TEST_F(RegistryWriteFailure, MissingFolder) {
    Write(previous_);
    dialog_.Create(dir_.string());
    dialog_.Dr = (dir_ / "no such folder").string();
    EXPECT_FALSE(dialog_.SaveRegistry());
    EXPECT_EQ(prompts_.texts(), Strings{equ_text::kRegistryWriteFailed});
    EXPECT_EQ(Read(File()), previous_);
}

}  // namespace
}  // namespace curvalon
