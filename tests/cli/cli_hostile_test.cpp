// Hostile and oversized input on the command line: every input here is made at test time in a
// scratch folder. Each must end with a reason on standard error (exit 1), never with an abort,
// a hang, other data than those asked for, or a change to a file nobody asked to change.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "analyses/AnalysesTexts.h"
#include "app/AppTexts.h"
#include "core/sources/SourcesTestUtil.h"
#include "core/support/SupportTestUtil.h"
#include "data/SeriesTexts.h"
#include "spline/SplineTexts.h"
#include "support/Prompter.h"

namespace {

namespace fs = std::filesystem;
using namespace curvalon;
using clitest::Result;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// An address-space limit that the data of these inputs fit in many times over, but that an
// allocation sized by their line counts does not. Sanitizer builds reserve terabytes of
// address space up front and run without it.
std::string MemoryLimit() { return kSanitized ? std::string() : "-v 600000"; }

class Scratch {
public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "curvalon-hostile-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(path_)) s.insert(e.path().filename().string());
        return s;
    }

private:
    fs::path path_;
};

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file of a head and then `count` copies of `line`, written in pieces.
void WriteRepeated(const std::string& path, const std::string& head, const std::string& line, long long count) {
    std::ofstream f(path, std::ios::binary);
    f << head;
    std::string chunk;
    for (int i = 0; i < 10000; ++i) chunk += line;
    for (long long i = 0; i < count / 10000; ++i) f << chunk;
    for (long long i = 0; i < count % 10000; ++i) f << line;
}

std::string Message(const std::string& text) { return "message: " + StderrPrompter::escapeLine(text) + "\n"; }

// A straight line with a little noise: x in column 1, y in column 2.
std::string LineCsv() {
    std::string s = "x,y\n";
    for (int i = 1; i <= 20; ++i) s += std::to_string(i) + "," + std::to_string(2 * i + 1 + (i % 2 ? 0.1 : -0.1)) + "\n";
    return s;
}

// The numbers after each occurrence of key ("\"estimate\":") in the JSON, in order.
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
    std::vector<double> v;
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1))
        v.push_back(std::strtod(json.c_str() + at + key.size(), nullptr));
    return v;
}

// Exit 1 with a reason, not a signal or an abort message.
void ExpectRefused(const Result& r, const std::string& shown, const std::string& what) {
    EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
    EXPECT_NE(r.err.find(shown), std::string::npos) << what << ": expected " << shown << "\n got: " << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << what;
}

TEST(CliHostile, OversizedInputsAreRefusedWithAReason) {
    Scratch d;
    Write(d.file("line.csv"), LineCsv());
    // A time-series text file of five million empty sample lines: one value each, all missing.
    WriteRepeated(d.file("blank.tsd"),
                  "Time Series Data Text Format Ver.1\n'c'\n2024/03/15 12:00:00\n100\n5000000\n1\n0\n'A'\n'u'\n", "\n",
                  5000000);
    // A level file whose first line has 99 fields, followed by two million empty lines.
    WriteRepeated(d.file("wide.lsv"), std::string(98, ',') + "\n", "\n", 2000000);
    // A settings file whose curve has two thousand million steps.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {"empty samples", {"fit", d.file("blank.tsd"), "--y", "1", "--x", "0"}, Message(app_text::kNoValidData)},
        {"wide level file", {"anova", d.file("line.csv"), "--y", "2", "--x", "1", "--levels", d.file("wide.lsv")},
         Message(analyses_text::FillIn(analyses_text::kAnovaNoBreaks, {"X1"}))},
        {"spline points", {"spline", d.file("line.csv"), "--y", "2", "--x", "1", "--points", "100000000"},
         Message(spline_text::kTooManyPoints)},
        {"spline intervals", {"spline", d.file("line.csv"), "--y", "2", "--x", "1", "--intervals", "1000000000"},
         Message(spline_text::kTooManyIntervals)},
    };
    for (const Case& c : cases) ExpectRefused(clitest::RunCli(c.args, "", "", MemoryLimit()), c.shown, c.what);
}

TEST(CliHostile, EquationFileOfEmptyLinesDoesNotStopTheProgram) {
    // The registry ends at its first empty line; the 20 million lines after it are never held.
    Scratch d;
    fs::create_directories(d.file("prog"));
    WriteRepeated(d.file("prog/Equation.txt"), "Registrated equations for Curvalon Ver.1\ny = C0*X1\tmine\n", "\n",
                  20000000);
    Write(d.file("line.csv"), LineCsv());
    const Result r = clitest::RunCli(
        {"fit", d.file("line.csv"), "--y", "2", "--x", "1", "--model", "C0+C1*X1", "--json"}, "",
        d.file("prog"), MemoryLimit());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos);
    // And the fit is the least-squares line (numpy: lstsq).
    const std::vector<double> c = JsonNumbers(r.out, "\"estimate\":");
    ASSERT_EQ(c.size(), 2u) << r.out;
    EXPECT_NEAR(c[0], 1.015789473684199, 1e-6);
    EXPECT_NEAR(c[1], 1.9984962406015037, 1e-7);
}

TEST(CliHostile, SignificanceLevelsOutsideTheOpenRangeAreRefused) {
    Scratch d;
    Write(d.file("line.csv"), LineCsv());
    for (const char* level : {"-5", "0", "100", "150", "nan", "inf"}) {
        const Result r = clitest::RunCli({"fit", d.file("line.csv"), "--y", "2", "--x", "1", "--level", level});
        ExpectRefused(r, Message(app_text::kBadLevel), std::string("--level ") + level);
    }
    // Inside the range the fit runs, and the limits follow the level.
    const Result ok = clitest::RunCli({"fit", d.file("line.csv"), "--y", "2", "--x", "1", "--level", "0.01"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find("99.99%CL"), std::string::npos) << ok.out;
}

TEST(CliHostile, SelectionsThatCannotBeHonouredAreErrors) {
    Scratch d;
    Write(d.file("line.csv"), LineCsv());
    const std::string xlsx = std::string(CURVALON_TEST_DATA) + "/sources/values.xlsx";
    // Three bursts of five samples.
    Write(d.file("three.tsd"),
          "Time Series Data Text Format Ver.2\n'c'\n2024/03/15 12:00:00\n100 msec\n3\n1 min\n1,0\n5\n1\n0\n'A'\n'u'\n"
          "No.1\n1\n2\n4\n5\n7\nNo.2\n3\n4\n6\n8\n9\nNo.3\n5\n6\n8\n9\n12\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {"unbalanced condition", {"fit", d.file("line.csv"), "--y", "2", "--x", "1", "--where", "(X1>3"},
         "the --where condition was rejected"},
        {"missing sheet", {"fit", xlsx, "--sheet", "Nope"}, "no sheet Nope"},
        {"missing burst", {"fit", d.file("three.tsd"), "--burst", "5", "--y", "1", "--x", "0"}, "no burst 5"},
        {"burst that is no number", {"fit", d.file("three.tsd"), "--burst", "two", "--y", "1", "--x", "0"}, "no burst two"},
        {"sheet of a text file", {"fit", d.file("line.csv"), "--sheet", "A"}, "--sheet needs a workbook"},
        {"burst of a text file", {"fit", d.file("line.csv"), "--burst", "1"}, "--burst needs an SDF or TSD file"},
    };
    for (const Case& c : cases) {
        const Result r = clitest::RunCli(c.args);
        ExpectRefused(r, c.shown, c.what);
        EXPECT_EQ(r.out, "") << c.what;  // no results of other data
    }
    // The burst that is there is fitted.
    const Result ok = clitest::RunCli({"fit", d.file("three.tsd"), "--burst", "2", "--y", "1", "--x", "0", "--json"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // Burst No.3 from its second sample (the default --skip 1): 6, 8, 9, 12 against their
    // numbers 2 … 5 in column 0, numpy's line 2.1 + 1.9 x.
    EXPECT_NE(ok.out.find("\"n\":4,"), std::string::npos) << ok.out;
    const std::vector<double> c = JsonNumbers(ok.out, "\"estimate\":");
    ASSERT_EQ(c.size(), 2u) << ok.out;
    EXPECT_NEAR(c[0], 2.1, 1e-12);
    EXPECT_NEAR(c[1], 1.9, 1e-12);
}

TEST(CliHostile, ZeroWeightSumIsExplained) {
    Scratch d;
    Write(d.file("line.csv"), LineCsv());
    const Result r = clitest::RunCli({"fit", d.file("line.csv"), "--y", "2", "--x", "1", "--weight", "0"});
    ExpectRefused(r, Message(app_text::WeightSumUnusable("0")), "--weight 0");
    // Weights that sum to zero through negative ones are refused at the first negative one.
    const Result n = clitest::RunCli({"fit", d.file("line.csv"), "--y", "2", "--x", "1", "--weight", "X1-10.5"});
    ExpectRefused(n, Message(app_text::WeightUnusable(2, "-9.5")), "--weight X1-10.5");
}

// More explanatory variables than the program has room for are refused with the limit named,
// never taken as far as a table of fixed size (102 columns aborted, 110-120 crashed).
TEST(CliHostile, ExplanatoryVariablesBeyondTheLimitAreRefused) {
    Scratch d;
    Write(d.file("tiny.csv"), "a,b\n1,2\n2,4\n3,7\n");
    for (int n : {100, 102, 120, 1000}) {
        std::string xs = "1";
        for (int i = 1; i < n; ++i) xs += ",1";
        const Result r = clitest::RunCli({"fit", d.file("tiny.csv"), "--y", "2", "--x", xs});
        ExpectRefused(r, "at most 99", "--x of " + std::to_string(n) + " columns");
        std::string fs = "X1";
        for (int i = 1; i < n; ++i) fs += ";X1";
        const Result f = clitest::RunCli({"fit", d.file("tiny.csv"), "--y", "2", "--x-formula", fs});
        ExpectRefused(f, "at most 99", "--x-formula of " + std::to_string(n) + " formulas");
    }
}

// Conditions of the fit that cannot be honoured are refused where they enter, in the program's
// words, instead of running one iteration or a tolerance no step can meet.
TEST(CliHostile, IterationLimitAndToleranceOutsideTheirRangeAreRefused) {
    Scratch d;
    Write(d.file("line.csv"), LineCsv());
    const std::vector<std::string> base = {"fit", d.file("line.csv"), "--y", "2", "--x", "1", "--model", "2",
                                           "--init", "40,3,0.2"};
    for (const char* n : {"0", "-5", "2.5", "1e300"}) {
        auto args = base;
        args.insert(args.end(), {"--max-iter", n});
        ExpectRefused(clitest::RunCli(args), Message(app_text::kBadMaxIteration), std::string("--max-iter ") + n);
    }
    for (const char* t : {"-1e-6", "-1"}) {
        auto args = base;
        args.insert(args.end(), {"--tol", t});
        ExpectRefused(clitest::RunCli(args), Message(app_text::kBadTolerance), std::string("--tol ") + t);
    }
    auto ok = base;
    ok.insert(ok.end(), {"--max-iter", "1", "--tol", "0"});
    // The smallest values accepted: one more iteration is allowed after the first while the
    // count is within the limit, so the fit ends at the second.
    const Result r = clitest::RunCli(ok);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.out.find("反復回数：2");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(r.out[at + std::string("反復回数：2").size()])));
}

// A cell beyond the range of a double is no number whatever its sign: the row is left out as a
// missing value, never fitted as the largest double.
TEST(CliHostile, OverflowingCellsAreNoNumbersOfEitherSign) {
    Scratch d;
    std::string csv = LineCsv();
    const std::string big(400, '9');
    for (const std::string& cell : {std::string("-1e999"), std::string("1e999"), std::string("-2e308"), "-" + big}) {
        Write(d.file("over.csv"), csv + "21," + cell + "\n");
        const Result r = clitest::RunCli({"fit", d.file("over.csv"), "--y", "2", "--x", "1", "--json"});
        EXPECT_EQ(r.status, 0) << cell << r.err;
        EXPECT_NE(r.out.find("\"n\":20,"), std::string::npos) << cell << ": " << r.out;
        // The straight line of the other rows: y = 2x + 1 within the noise.
        EXPECT_NE(r.out.find("\"estimate\":1."), std::string::npos) << cell << ": " << r.out;
    }
}

// A file the user may not write is not replaced by an export: the command fails with the
// system's reason and the file stays as it was. Run as an unprivileged user (root bypasses
// permissions).
TEST(CliHostile, ExportsDoNotReplaceFilesTheUserMayNotWrite) {
    Scratch d;
    ::chmod(d.file("").c_str(), 0777);
    Write(d.file("line.csv"), LineCsv());
    ::chmod(d.file("line.csv").c_str(), 0644);
    const std::string target = d.file("results.csv");
    const std::string cmd = clitest::quote(CURVALON_CLI) + " fit " + clitest::quote(d.file("line.csv")) +
                            " --y 2 --x 1 --export-used " + clitest::quote(target) + " > " +
                            clitest::quote(d.file("out.txt")) + " 2> " + clitest::quote(d.file("err.txt"));
    int status = -1;
    const bool ran = testutil::RunUnprivileged([&] {
        Write(target, "protected");
        if (::chmod(target.c_str(), 0444) != 0) return false;
        status = std::system(cmd.c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    });
    const std::string err = clitest::readAll(d.file("err.txt"));
    EXPECT_TRUE(ran) << err;
    EXPECT_EQ(clitest::readAll(target), "protected");
    EXPECT_NE(err.find(std::strerror(EACCES)), std::string::npos) << err;
    EXPECT_EQ(clitest::readAll(d.file("out.txt")).find("保存しました"), std::string::npos);
    EXPECT_EQ(d.names(), (std::set<std::string>{"err.txt", "line.csv", "out.txt", "results.csv"}));
}

// A weight below zero stops the load with the row and the value named, instead of a fit that
// fails without a word.
TEST(CliHostile, NegativeWeightsAreNamed) {
    Scratch d;
    Write(d.file("line.csv"), LineCsv());
    const Result r = clitest::RunCli({"fit", d.file("line.csv"), "--y", "2", "--x", "1", "--weight", "X1-3"});
    // The first data row is the table's row 2 (the header is row 1).
    ExpectRefused(r, Message(app_text::WeightUnusable(2, "-2")), "--weight X1-3");
}

// A cell above 1e38 cannot be an observation and its row is left out, as a cell without a
// number is; unlike such a cell it is said, with the first row, its column, its number and the
// count (weights alternating 1 and 1e308 halved n without a word). Both ways a row is read:
// straight from the file's numbers, and through a formula.
TEST(CliHostile, RowsLeftOutForNumbersAbove1e38AreSaid) {
    Scratch d;
    std::string csv = "x,y,w\n";
    for (int i = 1; i <= 20; ++i)
        csv += std::to_string(i) + "," + std::to_string(2 * i + 1 + (i % 2 ? 0.1 : -0.1)) + "," +
               (i % 2 ? "1" : "1e308") + "\n";
    csv += "21,NA,1\n";  // a cell without a number is left out as ever, without a word
    Write(d.file("w.csv"), csv);
    for (const char* weight : {"A3", "A3*2"}) {
        const Result r = clitest::RunCli(
            {"fit", d.file("w.csv"), "--y", "2", "--x", "1", "--weight", weight, "--json"});
        EXPECT_EQ(r.status, 0) << weight << r.err;
        // Table row 3 (the header is row 1) is the first with 1e308 in column 3; ten such rows.
        EXPECT_NE(r.err.find(Message(app_text::RowsOverRange(10, 3, 3, "1E308"))),
                  std::string::npos)
            << weight << "\n"
            << r.err;
        EXPECT_NE(r.out.find("\"n\":10,"), std::string::npos) << weight << r.out;
    }
    // Nothing above 1e38: nothing said.
    const Result ok = clitest::RunCli({"fit", d.file("w.csv"), "--y", "2", "--x", "1", "--json"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err.find("1E38"), std::string::npos) << ok.err;
    EXPECT_NE(ok.out.find("\"n\":20,"), std::string::npos) << ok.out;
}

TEST(CliHostile, OldSdfFilesAreReadWithoutBeingRewritten) {
    Scratch d;
    testutil::SdfSpec sp;
    sp.version = 2;
    sp.nch = 2;
    sp.nch2 = 0;
    sp.ns = 20;
    sp.iteration = 2;
    sp.channels = {{"x", "s", 1, 0}, {"y", "m", 1, 0}};
    for (int k = 0; k < 2; ++k) {
        std::vector<std::int16_t> b;
        for (int s = 0; s < 20; ++s) {
            b.push_back(static_cast<std::int16_t>(s));
            b.push_back(static_cast<std::int16_t>(3 * s + 1 + k + (s % 2)));
        }
        sp.bursts.push_back(b);
    }
    const std::string original = testutil::SdfBytes(sp);
    const std::string path = d.file("old.sdf");
    Write(path, original);
    // Files named like temporary files of earlier versions are the user's.
    Write(d.file("Qr~temp1234!"), "keep");
    const std::set<std::string> before = d.names();

    const Result plain = clitest::RunCli({"fit", path, "--burst", "1", "--y", "2", "--x", "1", "--json"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err.find(series_text::kOldFormat), std::string::npos) << plain.err;
    EXPECT_EQ(clitest::readAll(path), original);
    EXPECT_EQ(d.names(), before);

    // Asked for: converted (the question answered yes), the other file untouched.
    const Result converted = clitest::RunCli({"fit", path, "--burst", "1", "--y", "2", "--x", "1", "--json", "--convert-old"});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_NE(converted.err.find(Message(series_text::kOldFormat).substr(0, 20)), std::string::npos) << converted.err;
    EXPECT_NE(clitest::readAll(path), original);
    EXPECT_EQ(clitest::readAll(d.file("Qr~temp1234!")), "keep");
    EXPECT_EQ(d.names(), before);
    // Both read the same samples.
    EXPECT_EQ(plain.out, converted.out);
}

TEST(CliHostile, FileSizeLimitEndsAnExportWithAReason) {
    Scratch d;
    std::string csv = "x,y\n";
    for (int i = 1; i <= 2000; ++i) csv += std::to_string(i) + "," + std::to_string(2 * i + (i % 3)) + "\n";
    Write(d.file("many.csv"), csv);
    const std::string used = d.file("used.csv");
    Write(used, "previous");
    // 8 KB may be written by one file; the export needs more.
    const Result r = clitest::RunCli({"fit", d.file("many.csv"), "--y", "2", "--x", "1", "--export-used", used}, "", "",
                                     "-f 8");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(clitest::readAll(used), "previous");
    EXPECT_EQ(d.names(), (std::set<std::string>{"many.csv", "used.csv"}));
}

TEST(CliHostile, JsonGivesSmallProbabilitiesAndWholeDegreesOfFreedom) {
    Scratch d;
    Write(d.file("five.csv"), "x,y\n1,3.01\n2,4.99\n3,7.02\n4,8.98\n5,11.0\n");
    const Result r = clitest::RunCli({"fit", d.file("five.csv"), "--y", "2", "--x", "1", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"df\":3,"), std::string::npos) << r.out;
    // Two-sided t probabilities on 3 df in closed form: 1 − (2/π)(atan u + u/(1 + u²)), u = t/√3.
    auto number = [&](std::size_t from, const char* key) {
        const std::size_t at = r.out.find(key, from);
        EXPECT_NE(at, std::string::npos) << key;
        return at == std::string::npos ? std::nan("") : std::strtod(r.out.c_str() + at + std::strlen(key), nullptr);
    };
    std::size_t from = 0;
    for (int k = 0; k < 2; ++k) {
        from = r.out.find("\"name\":\"C" + std::to_string(k), from);
        ASSERT_NE(from, std::string::npos);
        const double t = number(from, "\"t\":"), p = number(from, "\"p\":");
        const double u = t / std::sqrt(3.0);
        const double exact = 1 - 2 / 3.14159265358979323846 * (std::atan(u) + u / (1 + u * u));
        EXPECT_LT(exact, 0.001);
        EXPECT_NEAR(p, exact, 1e-6 * exact) << "C" << k;
    }
    // numpy: 1 - SSR/SST of the least-squares line.
    EXPECT_NEAR(number(0, "\"r2\":"), 0.9999771821167974, 1e-12);
}

TEST(CliHostile, JsonProbabilitiesFarInTheTailArePositiveAndTrue) {
    // The logistic on the growth example: t of C0 is 130.659 on 22 df, where 1 - P(T <= t)
    // is rounding noise (it printed -4.4e-16). scipy.stats.t.sf(130.6591038678, 22) * 2.
    const Result r = clitest::RunCli({"fit", std::string(CURVALON_TEST_DATA) + "/../../examples/logistic/growth.csv", "--y", "2", "--x", "1",
                                      "--model", "2", "--init", "2,4,0.5", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t c0 = r.out.find("\"name\":\"C0\"");
    ASSERT_NE(c0, std::string::npos) << r.out;
    const std::size_t key = r.out.find("\"p\":", c0);
    ASSERT_NE(key, std::string::npos) << r.out;
    const double p = std::strtod(r.out.c_str() + key + 4, nullptr);
    EXPECT_NEAR(p / 2.7006970914024932e-33, 1.0, 1e-5) << r.out;
    // The regression's F = 2501.36 on 2 and 22 df: scipy.stats.f.sf gives 1.1334816759909482e-26.
    const std::size_t anova = r.out.find("\"f\":");
    ASSERT_NE(anova, std::string::npos) << r.out;
    const std::size_t fp = r.out.find("\"p\":", anova);
    ASSERT_NE(fp, std::string::npos) << r.out;
    EXPECT_NEAR(std::strtod(r.out.c_str() + fp + 4, nullptr) / 1.1334816759909482e-26, 1.0, 1e-5) << r.out;
}

}  // namespace
