// curvalon-cli fit --init auto on R's data sets, and fit over many data sets (a list of y
// columns, several files, worker processes).
//
// Reference values: R's nls with analytic gradients in the parameterisation used here, started
// from R's self-starting models (tests/data/startvalues/make_r_reference.R, which also wrote
// the data files), computed once and stored here.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliRunner.h"

namespace {

using clitest::Result;
using clitest::RunCli;

// Data files R wrote for these cases; each case appends its file stem and ".csv", and Batch and
// the other tests use plate.csv, bod.csv and puromycin.csv from here.
const std::string kDir = std::string(CURVALON_TEST_DATA) + "/startvalues/";

// The numbers of the array after "key": in a JSON text.
std::vector<double> Array(const std::string& text, const std::string& key) {
    // Returns an empty vector when the key is absent; otherwise each number up to the closing
    // bracket is read with strtod, which leaves p on the comma or bracket that follows it.
    std::vector<double> v;
    std::size_t at = text.find("\"" + key + "\":[");
    if (at == std::string::npos) return v;
    // Skips the opening quote, the key, the closing quote, the colon and the bracket, which is
    // key.size() + 4 characters; for "start" that is 9 characters.
    const char* p = text.c_str() + at + key.size() + 4;
    while (*p && *p != ']') {
        char* end = nullptr;
        v.push_back(std::strtod(p, &end));
        p = end;
        if (*p == ',') ++p;
    }
    return v;
}

// The estimates of the coefficients in a fit --json object.
std::vector<double> Estimates(const std::string& text) {
    std::vector<double> v;
    std::size_t at = 0;
    // The numbers come back in the order the "estimate" keys appear in the text, so index k is Ck
    // as long as the output lists coefficients in order.
    while ((at = text.find("\"estimate\":", at)) != std::string::npos) {
        // 11 is the length of "estimate": with both quotes and the colon.
        at += 11;
        v.push_back(std::strtod(text.c_str() + at, nullptr));
    }
    return v;
}

// Returns the raw text of a value: a string value keeps its quotes (so status compares to
// "\"converged\""), and any other value such as a number or null runs up to the next comma or
// closing brace. Returns "" when the key is absent.
std::string Field(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    // +3 steps over the two quotes and the colon around the key.
    std::size_t b = at + key.size() + 3, e = b;
    // For a string, e ends just past the closing quote, so the quotes are part of the substring.
    if (text[b] == '"') e = text.find('"', b + 1) + 1;
    else e = text.find_first_of(",}", b);
    return text.substr(b, e - b);
}

// Correct significant digits of got against want.
double Digits(double got, double want) {
    // Relative error against want; for example got 1.000001 against want 1 gives e = 1e-6 and 6
    // digits.
    const double e = std::abs(got - want) / std::abs(want);
    // An exact match would make log10 of zero infinite, so it counts as 16 digits.
    return e == 0 ? 16 : -std::log10(e);
}

// One R reference: name for the trace, file stem under kDir, model given as a number or a formula,
// R's estimates in the order C0, C1, …, extra command-line words, and the least number of correct
// digits each estimate must reach.
struct RCase {
    const char* name;
    const char* file;
    const char* model;
    std::vector<double> R;
    std::vector<std::string> extra = {};
    double digits = 6;
};

TEST(CliInitAuto, RDataSetsConvergeToRsSolution) {
    const std::vector<RCase> cases = {
        {"Orange tree 1", "orange1", "8", {154.163048578, 627.193219111, 362.571702803}},
        {"Orange tree 2", "orange2", "8", {218.998304907, 700.345111762, 332.49341969}},
        {"Orange tree 3", "orange3", "8", {158.829453973, 734.842192921, 400.954920392}},
        {"Orange tree 4", "orange4", "8", {225.303878042, 710.705292247, 303.143983717}},
        {"Orange tree 5", "orange5", "8", {207.257888667, 861.303795011, 379.945924457}},
        {"Loblolly seed 329",
         "loblolly329",
         "C0+(C1-C0)*EXP(-EXP(C2)*X1)",
         {94.1282098732, -8.25075255706, -3.21757827226}},
        {"pressure", "pressure", "C0*EXP(C1*X1)", {0.507553882646, 0.020520017168}},
        {"uspop", "uspop", "2", {315.544680722, 48.0050477983, 0.0246281710262}},
        // The Gompertz curve of chick 1 is nearly flat in C0 (its SE is many times C0): R's
        // SSR is reached to 11 digits, C0 to 5 (the fit from R's own estimates moves as far).
        {"ChickWeight 1 Gompertz",
         "chick1",
         "7",
         {586507.903849, 0.00891551156887, 253.341091215},
         {},
         5},
        {"ChickWeight 1 exponential with offset",
         "chick1",
         "6",
         {-10.2440596594, 51.3523640371, 0.0693799931722}},
        {"ChickWeight 5 Gompertz", "chick5", "7", {371.69372125, 0.0833050307895, 12.1170893257}},
        {"ChickWeight 5 exponential with offset",
         "chick5",
         "6",
         {-321.877403251, 346.296545422, 0.0226276257241}},
        {"DNase run 1, 3 parameters",
         "dnase1",
         "8",
         {2.34517929727, 1.48308931885, 1.04145469409},
         {"--x-formula", "LN(x)"}},
        {"DNase run 1, 4 parameters",
         "dnase1",
         "C0+(C1-C0)/(1+EXP((C2-X1)/C3))",
         {-0.00789717439244, 2.37723886673, 1.507402925, 1.06257863459},
         {"--x-formula", "LN(x)"}},
        {"Theoph subject 1",
         "theoph1",
         "C0*(EXP(-C1*X1)-EXP(-C2*X1))",
         {11.227325699, 0.0539545469265, 1.77741374849}},
        {"CO2 plant Qn1", "co2qn1", "6", {38.1397800437, -72.4164325042, -0.0125172667539}},
        {"BOD", "bod", "4", {19.1425752864, 0.531091376799}},
        {"Puromycin treated", "puromycin", "3", {212.68374281, 0.0641212811627}},
        {"Indometh subject 1",
         "indometh1",
         "C0*EXP(-C1*X1)+C2*EXP(-C3*X1)",
         {2.02927801568, 1.78494886274, 0.191547958568, 0.167330678383}},
    };
    // Each case runs a full fit; SCOPED_TRACE tags every failure with the data set's name.
    for (const RCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Tolerances of 1e-8 of each coefficient's size, as for the NIST problems.
        std::string tol;
        // One tolerance per coefficient, joined with commas; for 154.163048578 this is 1.54e-06,
        // printed with "%.3g" as "1.54e-06".
        for (double v : c.R) {
            char b[32];
            std::snprintf(b, sizeof b, "%.3g", std::abs(v) * 1e-8);
            tol += (tol.empty() ? "" : ",") + std::string(b);
        }
        std::vector<std::string> args = {"fit",          kDir + c.file + ".csv",
                                         "--y",          "2",
                                         "--x",          "1",
                                         "--model",      c.model,
                                         "--init",       "auto",
                                         "--tol",        tol,
                                         "--max-iter",   "1000",
                                         "--lambda-max", "1e8",
                                         "--json"};
        // Extra words go after --json; the DNase cases use them to fit against LN(x).
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Field(r.out, "status"), "\"converged\"");
        std::vector<double> est = Estimates(r.out);
        // The counts must agree before the per-coefficient comparison can index both vectors.
        ASSERT_EQ(est.size(), c.R.size());
        // The biexponential model's two terms may come in either order (the same SSR).
        if (est.size() == 4 && std::string(c.model).find("C3*X1") != std::string::npos &&
            est[1] < est[3])
            est = {est[2], est[3], est[0], est[1]};
        // After the swap above, est[1] >= est[3], which is the order of the Indometh reference,
        // where C1 = 1.78 exceeds C3 = 0.167.
        for (std::size_t k = 0; k < est.size(); ++k)
            EXPECT_GE(Digits(est[k], c.R[k]), c.digits) << "C" << k << " " << est[k];
        // The start it used: on standard error and as "start".
        const std::vector<double> start = Array(r.out, "start");
        // The start carries one value per coefficient.
        EXPECT_EQ(start.size(), c.R.size());
        EXPECT_NE(r.err.find("curvalon-cli: start C0="), std::string::npos);
    }
}

// Runs --init auto, reads the start back from standard error, then fits again with that start
// given explicitly.
TEST(CliInitAuto, StartIsWhatTheFitBeganFrom) {
    // Fitting from the printed start gives the same result, bit for bit.
    const std::vector<std::string> base = {
        "fit", kDir + "puromycin.csv", "--y", "2", "--x", "1", "--model", "3", "--json"};
    std::vector<std::string> a = base;
    a.insert(a.end(), {"--init", "auto"});
    const Result r = RunCli(a);
    ASSERT_EQ(r.status, 0) << r.err;
    // The stderr line has the form "start C0=… C1=…"; the code finds "start C0=" and skips "start
    // " (6 characters) so that reading begins at "C0=".
    const std::size_t at = r.err.find("start C0=");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(r.err.substr(at + 6));
    std::string c0, c1;
    in >> c0 >> c1;
    std::vector<std::string> b = base;
    // substr(3) drops "C0=" and "C1=", leaving the two numbers as a comma-separated --init list.
    b.insert(b.end(), {"--init", c0.substr(3) + "," + c1.substr(3)});
    const Result again = RunCli(b);
    ASSERT_EQ(again.status, 0);
    // An exact comparison of the doubles, so the printed start must carry enough digits to
    // reproduce the start the first fit used.
    EXPECT_EQ(Estimates(again.out), Estimates(r.out));
}

TEST(CliInitAuto, NoStartIsRefusedWithAMessage) {
    // -1-C0*C0 is negative for every real C0, so the square root has no real value and no start
    // can be estimated.
    const Result r = RunCli({"fit", kDir + "bod.csv", "--y", "2", "--x", "1", "--model",
                             "SQRT(-1-C0*C0)*X1+C1", "--init", "auto", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("データから初期値を推定できませんでした。"), std::string::npos) << r.err;
    // The refusal writes nothing to standard output, only the message to standard error.
    EXPECT_TRUE(r.out.empty());
}

// --- many data sets ---------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& t) {
    // getline drops the newline, and a trailing newline does not add an empty last element, so the
    // line count equals the number of records.
    std::vector<std::string> v;
    std::istringstream in(t);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

// Options every plate.csv run shares: x in column 1, built-in model 2, start estimated from the
// data.
const std::vector<std::string> kPlate = {"--x", "1", "--model", "2", "--init", "auto"};

Result Batch(std::vector<std::string> extra) {
    // "2-7" names y columns 2 through 7 inclusive, six data sets in all from one file.
    std::vector<std::string> a = {"fit", kDir + "plate.csv", "--y", "2-7"};
    a.insert(a.end(), kPlate.begin(), kPlate.end());
    a.insert(a.end(), extra.begin(), extra.end());
    return RunCli(a);
}

TEST(CliBatch, JsonLinesInInputOrderWithAFailingColumnInTheMiddle) {
    const Result r = Batch({"--json", "--jobs", "2"});
    // Column 5 has no numbers: it fails, the others go on; the exit status says so.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("1 of 6 data sets did not converge"), std::string::npos) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].front(), '{');
        EXPECT_EQ(lines[i].back(), '}');
        // Field returns the raw number text, so line i must report column i + 2.
        EXPECT_EQ(Field(lines[i], "column"), std::to_string(i + 2));
        EXPECT_NE(Field(lines[i], "file").find("plate.csv"), std::string::npos);
        if (i == 3) {
            EXPECT_EQ(Field(lines[i], "status"), "\"failed\"");
            // A failed data set must give a reason that is not the JSON null.
            EXPECT_NE(Field(lines[i], "reason"), "null");
        } else {
            EXPECT_EQ(Field(lines[i], "status"), "\"converged\"");
            EXPECT_EQ(Estimates(lines[i]).size(), 3u);
        }
    }
}

TEST(CliBatch, EachLineIsTheSingleFitAndWorkersChangeNothing) {
    const Result one = Batch({"--json", "--jobs", "1"});
    const Result two = Batch({"--json", "--jobs", "2"});
    const Result three = Batch({"--json", "--jobs", "3"});
    // Equal text for 1, 2 and 3 jobs means the output order and the numbers do not depend on how
    // many workers run.
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(one.out, three.out);
    const auto lines = Lines(one.out);
    ASSERT_EQ(lines.size(), 6u);
    for (int col : {2, 4, 7}) {
        std::vector<std::string> a = {"fit", kDir + "plate.csv", "--y", std::to_string(col)};
        a.insert(a.end(), kPlate.begin(), kPlate.end());
        a.push_back("--json");
        const Result single = RunCli(a);
        ASSERT_EQ(single.status, 0) << single.err;
        // The batch line is the single object with the data set in front.
        const std::string& line = lines[static_cast<std::size_t>(col - 2)];
        // Everything before ",\"status\":" is the data-set part (file and column); swapping it for
        // "{" must leave exactly the single fit's line.
        const std::size_t at = line.find(",\"status\":");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ("{" + line.substr(at + 1) + "\n", single.out);
    }
}

TEST(CliBatch, SummaryTableAndCsv) {
    const std::string csv =
        ::testing::TempDir() + "/batch_summary_" + std::to_string(getpid()) + ".csv";
    // Without --json the table goes to standard output and the same rows go to the CSV file.
    const Result r = Batch({"--summary", csv});
    // Status 1 again because column 5 fails.
    EXPECT_EQ(r.status, 1);
    const auto rows = Lines(r.out);
    // A header plus one row per data set.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0],
              "data "
              "set\tn\tstatus\titerations\tC0\tSE(C0)\tP(C0)\tC1\tSE(C1)\tP(C1)\tC2\tSE(C2)\tP(C2)"
              "\tR2\tRSD\tAIC");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::size_t tabs =
            static_cast<std::size_t>(std::count(rows[i].begin(), rows[i].end(), '\t'));
        // 16 columns give 15 tabs; the failed row must keep every cell, even if empty.
        EXPECT_EQ(tabs, 15u) << rows[i];
    }
    // Row 1 is column 2, with 30 observations.
    EXPECT_NE(rows[1].find("\t30\tconverged\t"), std::string::npos);
    EXPECT_NE(rows[4].find("\tfailed\t"), std::string::npos);
    const auto csvRows = Lines(clitest::readAll(csv));
    ASSERT_EQ(csvRows.size(), 7u);
    // rfind with position 0 tests that the header starts with this text.
    EXPECT_EQ(csvRows[0].rfind("data set,n,status,iterations,C0,", 0), 0u);
    // The same numbers as the table.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::string t = rows[i];
        std::replace(t.begin(), t.end(), '\t', ',');
        // The CSV row equals the table row with tabs turned to commas, so no cell may hold a comma
        // or need quoting.
        EXPECT_EQ(csvRows[i], t);
    }
    std::remove(csv.c_str());
}

TEST(CliBatch, SeveralFilesInTurnAndAllConvergedExitsZero) {
    // Two files with the same column options give one data set per file, in the order the files
    // are named.
    const Result r = RunCli({"fit", kDir + "bod.csv", kDir + "puromycin.csv", "--y", "2", "--x",
                             "1", "--model", "3", "--init", "auto", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(Field(lines[0], "file").find("bod.csv"), std::string::npos);
    EXPECT_NE(Field(lines[1], "file").find("puromycin.csv"), std::string::npos);
}

TEST(CliBatch, BadColumnListOrJobsIsAUsageError) {
    for (const auto& extra :
         std::vector<std::vector<std::string>>{{"--y", "3-2"}, {"--y", "2,x"}, {"--jobs", "0"}}) {
        std::vector<std::string> a = {
            "fit", kDir + "plate.csv", kDir + "bod.csv", "--x", "1", "--model", "2"};
        a.insert(a.end(), extra.begin(), extra.end());
        EXPECT_EQ(RunCli(a).status, 2) << extra[0] << " " << extra[1];
    }
}

}  // namespace
