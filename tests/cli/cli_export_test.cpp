// The export options of curvalon-cli fit, through the real binary. The fixture's four kept
// points give y = 0.5 + 0.8 x (fitted values 1.3, 2.1, 2.9, 3.7); its outlier row is left out
// by the condition and must not appear in any export.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clitest::Result;
using clitest::readAll;

// A folder of its own for every test (ctest runs tests in parallel processes), also used as
// the program folder.
struct CliExport : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = (fs::path(::testing::TempDir()) /
               ("cliexp_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    Result run(const std::vector<std::string>& args) { return clitest::RunCli(args, "", dir); }

    // fit of the fixture with the extra options.
    Result fit(std::vector<std::string> extra) {
        std::vector<std::string> args = {"fit", std::string(CURVALON_TEST_DATA) + "/exports/four.csv",
                                         "--y", "2", "--x", "1", "--where", "Y<50"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
};

const char* const kAllFields =
    "Yobs,X1,Ypred,A1,A2,A3,A4\n"
    "1,1,1.3,1,1.0,2,first\n"
    "3,2,2.1,2,3,2,second\n"
    "2,3,2.9,3,2,2,third\n"
    "4,4,3.7,4,4.00,2,fourth\n";

}  // namespace

// --export-used writes all three groups unless --fields names some; the name gets ".csv";
// an existing file is replaced without a question; "保存しました。" is printed as a message.
TEST_F(CliExport, UsedDataFile) {
    struct Case {
        const char* name;
        std::vector<std::string> fields;
        const char* expected;
    };
    const Case cases[] = {
        {"default: all groups", {}, kAllFields},
        {"predicted only", {"--fields", "pred"}, "Ypred\n1.3\n2.1\n2.9\n3.7\n"},
        {"source and variables, in any order", {"--fields", "source,vars"},
         "Yobs,X1,A1,A2,A3,A4\n1,1,1,1.0,2,first\n3,2,2,3,2,second\n2,3,3,2,2,third\n4,4,4,4.00,2,fourth\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Path("used.csv"), std::ios::binary) << "old\n";
        std::vector<std::string> extra = {"--export-used", Path("used.txt")};
        extra.insert(extra.end(), c.fields.begin(), c.fields.end());
        const Result r = fit(extra);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readAll(Path("used.csv")), c.expected);
        EXPECT_FALSE(fs::exists(Path("used.txt")));
        EXPECT_EQ(r.err, "message: 保存しました。\ncurvalon-cli: written as " + Path("used.csv") + "\n");
        // The summary is printed before the export, as without it.
        EXPECT_EQ(r.out.rfind("回帰式\t", 0), 0u);
    }
}

// --export-curve writes the regression line over the data's x range in 500 steps, 5 digits,
// as ".CSV"; with --json the object is printed all the same.
TEST_F(CliExport, CurveFile) {
    const Result r = fit({"--json", "--export-curve", Path("line.csv"), "--export-used", Path("u.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"status\":\"converged\"", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "message: 保存しました。\ncurvalon-cli: written as " + Path("line.CSV") + "\n");
    const std::string text = readAll(Path("line.CSV"));
    EXPECT_EQ(text.rfind("x,y\n1,1.3\n1.006,1.3048\n1.012,1.3096\n", 0), 0u) << text.substr(0, 60);
    EXPECT_EQ(text.substr(text.size() - 7), "\n4,3.7\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 502);
    EXPECT_EQ(readAll(Path("u.csv")), kAllFields);
}

// A failed fit writes no curve file and ends with status 1; the used data are still written.
TEST_F(CliExport, NoCurveWithoutASuccessfulFit) {
    const Result r = fit({"--model", "C0*LN(X1-C1)", "--init", "1,10", "--export-curve", Path("c.csv"),
                          "--export-used", Path("u.csv"), "--fields", "vars"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(Path("c.CSV")));
    EXPECT_NE(r.err.find("curvalon-cli: no regression line to export to " + Path("c.csv")), std::string::npos) << r.err;
    EXPECT_EQ(readAll(Path("u.csv")), "Yobs,X1\n1,1\n3,2\n2,3\n4,4\n");
}

// Bad export options are usage errors, found before anything runs or is written.
TEST_F(CliExport, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--export-used", Path("u.csv"), "--fields", "vars,weights"},
        {"--export-used", Path("u.csv"), "--fields", ""},
        {"--export-used", Path("u.csv"), "--fields", "vars,"},
        {"--fields", "vars"},
        {"--export-used", ""},
        {"--export-curve", ""},
    };
    for (const auto& c : cases) {
        const Result r = fit(c);
        EXPECT_EQ(r.status, 2) << c.back();
        EXPECT_EQ(r.out, "") << c.back();
        EXPECT_FALSE(fs::exists(Path("u.csv"))) << c.back();
    }
}

// A write that fails leaves the previous file as it was and makes the status 1.
TEST_F(CliExport, FailedWriteKeepsThePreviousFile) {
    // The temporary file beside a name this long cannot be created.
    const std::string name = Path(std::string(250, 'u') + ".csv");
    std::ofstream(name, std::ios::binary) << "previous\n";
    const Result r = fit({"--export-used", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readAll(name), "previous\n");
    EXPECT_EQ(r.err.find("保存しました。"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("message: ", 0), 0u) << r.err;
}
