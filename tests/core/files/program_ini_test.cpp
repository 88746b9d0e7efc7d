/*
 * Tests how the settings record TProgramIni is read from and written to its ini form. Filled
 * builds a record whose every field differs from the designed values, and ExpectSameFields walks
 * ProgramIniKeys to compare the records key by key through each key's member pointer. The tests
 * cover a round trip through a saved file, the exact text and key order written, how missing and
 * odd values are read, keeping foreign sections when saving, refusing a non-text file, and where
 * the file lives. Most tests start from Filled so that a value left untouched cannot pass for a
 * default.
 */
#include "files/ProgramIni.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/support/SupportTestUtil.h"
#include "files/IniFile.h"
#include "files/IniTexts.h"
#include "support/ProgramFolder.h"

namespace curvalon {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testutil::ScratchDir;
using testutil::Slurp;
using testutil::Spit;

// A record in which every field differs from the designed values.
TProgramIni Filled() {
    TProgramIni r;
    r.mainWidth = 1280;
    r.mainHeight = 960;
    r.panelWidth = 455;
    r.inputWidth = 801;
    r.inputHeight = 602;
    r.inputPanel1Width = 233;
    r.sourceFile = "/home/user/データ/実験.xlsx";
    r.rftFL = "/home/user/設定/fit.crft";
    // Entries with text after the file name (a sheet or burst part) check that the whole string
    // comes back, not just the path.
    r.dataFiles.Assign({"/home/user/データ/実験.xlsx/Sheet:シート1", "/d/a.csv", "/d/s.sdf/Burst:2"});
    r.paraFiles.Assign({"/home/user/設定/fit.crft", "/d/old.rft"});
    r.idEq = 9;
    r.NC = 3;
    // Negative, so the round trip also checks the sign of the short field.
    r.generalModelNo = -12;
    r.initialValues = {"1", "0.5", "-2E-3"};
    // The empty middle cell checks that an empty increment keeps its place in the column.
    r.increments = {"0.0001", "", "1E-6"};
    r.alarmMax = "10000";
    r.maxIteration = "250";
    r.pmin = "0.01";
    r.initialIncrement = "1E-7";
    r.confidenceLimit = "1";
    r.derivMethod = 1;
    return r;
}

// Compares every field the key table knows, so a key added to the table is compared too.
void ExpectSameFields(const TProgramIni& a, const TProgramIni& b, const std::string& what) {
    for (const TProgramIniKey& k : ProgramIniKeys()) {
        const std::string where = what + ": [" + k.section + "] " + k.key;
        // The key's form picks which member pointer is valid: pfCount shares intField with
        // pfInteger, and pfList compares Entries() rather than the list objects.
        switch (k.form) {
        case pfInteger:
        case pfCount:
            EXPECT_EQ(a.*k.intField, b.*k.intField) << where;
            break;
        case pfShort:
            EXPECT_EQ(a.*k.shortField, b.*k.shortField) << where;
            break;
        case pfText:
            EXPECT_EQ(a.*k.textField, b.*k.textField) << where;
            break;
        case pfList:
            EXPECT_EQ((a.*k.listField).Entries(), (b.*k.listField).Entries()) << where;
            break;
        case pfColumn:
            EXPECT_EQ(a.*k.columnField, b.*k.columnField) << where;
            break;
        }
    }
}

TEST(ProgramIni, EveryKeyComesBackThroughTheFile) {
    ScratchDir dir;
    const std::string path = dir.file("curvalon.ini");
    const TProgramIni written = Filled();
    std::string error;
    ASSERT_TRUE(SaveProgramIniFile(path, written, &error)) << error;

    TProgramIni read;  // designed values everywhere: none of them may survive
    read.inputWidth = 700;
    read.NC = 1;
    read.initialValues = {"9"};
    // Loading must overwrite the values set above, or the comparison with written fails.
    ASSERT_TRUE(LoadProgramIniFile(path, read, &error)) << error;
    ExpectSameFields(read, written, "round trip");
}

// The layout as files of earlier versions have it: these names and this order.
TEST(ProgramIni, WritesEveryKeyInTableOrder) {
    TProgramIni r = Filled();
    r.dataFiles.Assign({"/d/a.csv"});
    r.paraFiles.Clear();
    // NC decides how many C rows are written: with 2, initialValues fills both rows while
    // increments has only one cell.
    r.NC = 2;
    r.initialValues = {"1", "2"};
    r.increments = {"0.1"};  // a short column writes empty cells
    TIniFile ini;
    WriteProgramIni(ini, r);
    // The expected text pins section order, key names, the blank line between sections and
    // numbering from 0 for both File n and Cn.
    EXPECT_EQ(ini.Text(),
              "[Main Form]\n"
              "Width=1280\n"
              "Height=960\n"
              "Panel width=455\n"
              "\n"
              "[Input Form]\n"
              "Width=801\n"
              "Height=602\n"
              "Width of Panel 1=233\n"
              "\n"
              "[File]\n"
              "Source File=/home/user/データ/実験.xlsx\n"
              "Reading File Template=/home/user/設定/fit.crft\n"
              "Number of Listed Files=1\n"
              "File 0=/d/a.csv\n"
              "Number of Listed Parameter Files=0\n"
              "\n"
              "[Model]\n"
              "Model No.=9\n"
              "Number of Parameters=2\n"
              "General Model No=-12\n"
              "\n"
              "[Conditions]\n"
              "Initial Values of C0=1\n"
              "Initial Values of C1=2\n"
              "Increment for C0=0.1\n"
              "Increment for C1=\n"
              "Alarm Max=10000\n"
              "Max Iteration=250\n"
              "Pmin=0.01\n"
              "Initial Increment=1E-7\n"
              "Confidence Limit=1\n"
              "Method Number for Calcuating Differential=1\n");
}

TEST(ProgramIni, MissingKeysReadAsTheirDefaultsOrLeaveTheCurrentValue) {
    TProgramIni current = Filled();
    TIniFile ini;
    // Only a foreign section, so every key this record reads is missing.
    ASSERT_TRUE(ini.LoadFromText("[Equation Form]\nWidth=800\n"));
    TProgramIni r = current;
    ReadProgramIni(ini, r);

    // Keys with a designed default.
    EXPECT_EQ(r.mainWidth, 1000);
    EXPECT_EQ(r.mainHeight, 700);
    EXPECT_EQ(r.panelWidth, 400);
    EXPECT_EQ(r.sourceFile, "");
    EXPECT_EQ(r.idEq, 0);
    EXPECT_EQ(r.generalModelNo, 0);
    EXPECT_TRUE(r.dataFiles.Empty());
    EXPECT_TRUE(r.paraFiles.Empty());
    // Keys that leave what the controls hold.
    EXPECT_EQ(r.inputWidth, current.inputWidth);
    EXPECT_EQ(r.inputHeight, current.inputHeight);
    EXPECT_EQ(r.inputPanel1Width, current.inputPanel1Width);
    EXPECT_EQ(r.rftFL, current.rftFL);
    EXPECT_EQ(r.NC, current.NC);
    EXPECT_EQ(r.initialValues, current.initialValues);
    EXPECT_EQ(r.increments, current.increments);
    EXPECT_EQ(r.alarmMax, current.alarmMax);
    EXPECT_EQ(r.maxIteration, current.maxIteration);
    EXPECT_EQ(r.pmin, current.pmin);
    EXPECT_EQ(r.initialIncrement, current.initialIncrement);
    EXPECT_EQ(r.confidenceLimit, current.confidenceLimit);
    EXPECT_EQ(r.derivMethod, current.derivMethod);
}

TEST(ProgramIni, OddValues) {
    // Each case names itself, gives the file text and checks the record read from it.
    struct Case {
        const char* what;
        const char* file;
        void (*check)(const TProgramIni&);
    };
    const Case cases[] = {
        {"a width that is not a number reads as the default",
         "[Main Form]\nWidth=wide\nHeight=7OO\n",
         [](const TProgramIni& r) {
             EXPECT_EQ(r.mainWidth, 1000);
             EXPECT_EQ(r.mainHeight, 700);
         }},
        {"sizes are numbers only here: fitting them to the screen is the window's",
         "[Main Form]\nWidth=5000\nPanel width=10\n",
         [](const TProgramIni& r) {
             EXPECT_EQ(r.mainWidth, 5000);
             EXPECT_EQ(r.panelWidth, 10);
         }},
        {"a registered-equation number beyond 16 bits reads as 0",
         "[Model]\nGeneral Model No=40000\n",
         [](const TProgramIni& r) { EXPECT_EQ(r.generalModelNo, 0); }},
        {"the coefficient count is cut to 255 and its columns follow it",
         "[Model]\nNumber of Parameters=100000\n[Conditions]\nInitial Values of C254=7\n",
         [](const TProgramIni& r) {
             EXPECT_EQ(r.NC, 255);
             ASSERT_EQ(r.initialValues.size(), 255u);
             ASSERT_EQ(r.increments.size(), 255u);
             EXPECT_EQ(r.initialValues[254], "7");
             EXPECT_EQ(r.initialValues[3], "") << "a new row starts empty";
         }},
        {"a negative count is no coefficients",
         "[Model]\nNumber of Parameters=-4\n",
         [](const TProgramIni& r) {
             EXPECT_EQ(r.NC, 0);
             EXPECT_TRUE(r.initialValues.empty());
         }},
        {"a count within range grows the columns and keeps the cells held",
         "[Model]\nNumber of Parameters=5\n[Conditions]\nIncrement for C4=0.5\n",
         [](const TProgramIni& r) {
             EXPECT_EQ(r.initialValues, (std::vector<std::string>{"1", "0.5", "-2E-3", "", ""}));
             EXPECT_EQ(r.increments, (std::vector<std::string>{"0.0001", "", "1E-6", "", "0.5"}));
         }},
        {"an empty iteration limit gets the fallback",
         "[Conditions]\nMax Iteration=  \n",
         [](const TProgramIni& r) { EXPECT_EQ(r.maxIteration, TProgramIni::kFallbackMaxIteration); }},
    };
    // Every case reads into a fresh Filled record so its checks can rely on Filled's values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIniFile ini;
        ASSERT_TRUE(ini.LoadFromText(c.file));
        TProgramIni r = Filled();
        ReadProgramIni(ini, r);
        c.check(r);
    }
}

TEST(ProgramIni, SavingKeepsOtherKeysOfTheFile) {
    ScratchDir dir;
    const std::string path = dir.file("curvalon.ini");
    const std::string equationDialog =
        "[Equation Form]\nWidth=743\nHeight=494\n\n[Table of Functions]\nWidth of Form Column=300\n";
    // The existing file holds other sections first and an old Main Form with Width=1.
    Spit(path, equationDialog + "\n[Main Form]\nWidth=1\n");
    std::string error;
    ASSERT_TRUE(SaveProgramIniFile(path, Filled(), &error)) << error;
    const std::string text = Slurp(path);
    // Saving must leave the foreign sections word for word at the start and replace the Main Form
    // values in place.
    EXPECT_THAT(text, StartsWith(equationDialog));
    EXPECT_THAT(text, HasSubstr("\n[Main Form]\nWidth=1280\nHeight=960\nPanel width=455\n"));
}

TEST(ProgramIni, NoFileChangesNothingAndARefusedFileIsNotOverwritten) {
    ScratchDir dir;
    const TProgramIni before = Filled();
    TProgramIni r = before;
    std::string error;
    // A missing file is not an error and leaves every field as it was.
    ASSERT_TRUE(LoadProgramIniFile(dir.file("none.ini"), r, &error)) << error;
    ExpectSameFields(r, before, "no file");

    const std::string binary = dir.file("binary.ini");
    // The length 20 is given so the embedded NUL is kept: 12 bytes for the header line, 6 for
    // "Width=", the NUL and the newline.
    Spit(binary, std::string("[Main Form]\nWidth=\0\n", 20));
    // The NUL makes the file count as not text, so loading fails with the kNotText message.
    EXPECT_FALSE(LoadProgramIniFile(binary, r, &error));
    EXPECT_THAT(error, StartsWith(ini_text::kNotText));
    ExpectSameFields(r, before, "refused file");
    EXPECT_FALSE(SaveProgramIniFile(binary, r, &error));
    // The refused save must leave the file at its 20 bytes.
    EXPECT_EQ(Slurp(binary).size(), 20u);
}

TEST(ProgramIni, LivesInTheProgramFolderUnderTheExecutablesName) {
    ScratchDir dir;
    SetProgramFolderOverride(dir.path().string());
    const std::string path = ProgramIniPath();
    // The override is cleared before any assertion, so a failing check cannot leave it set for
    // later tests.
    SetProgramFolderOverride("");
    const std::string exe = std::filesystem::path(ExecutablePath()).filename().string();
    ASSERT_FALSE(exe.empty());
    // The name is the executable's whole file name with ".ini" appended, in the overridden folder.
    EXPECT_EQ(path, dir.file(exe + ".ini"));
}

}  // namespace
}  // namespace curvalon
