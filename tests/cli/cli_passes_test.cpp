// The passes over the observations have a version for any x86-64 processor and one for AVX2;
// CURVALON_BASELINE=1 makes the program take the first. Both must give the same bits: the same
// fits run both ways print the same JSON, every number in 17 significant digits.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using clitest::Result;

// curvalon-cli with CURVALON_BASELINE set to 1 or unset, the variable restored afterwards.
Result RunTaking(bool baseline, const std::vector<std::string>& args) {
    std::optional<std::string> saved;
    if (const char* v = std::getenv("CURVALON_BASELINE")) saved = v;
    if (baseline) ::setenv("CURVALON_BASELINE", "1", 1);
    else ::unsetenv("CURVALON_BASELINE");
    Result r = clitest::RunCli(args);
    if (saved) ::setenv("CURVALON_BASELINE", saved->c_str(), 1);
    else ::unsetenv("CURVALON_BASELINE");
    return r;
}

TEST(CliPasses, BaselineAndAvx2VersionsGiveTheSameBits) {
    // 30 000 weighted observations of two x's: the fit's blocks, the formulas evaluated
    // together over many rows, the sums of the tables, the line count of the file.
    const std::string big = ::testing::TempDir() + "/passes_" + std::to_string(::getpid()) + ".csv";
    {
        std::ofstream f(big);
        f << "y,x1,x2\n";
        for (int i = 0; i < 30000; ++i) {
            const double x1 = 0.001 * i, x2 = std::sin(0.37 * i);
            f << 3 + 2 * std::exp(-0.8 * x1) + 0.5 * x2 + 0.01 * std::sin(7.3 * i) << "," << x1
              << "," << x2 << "\n";
        }
    }
    const std::string nist = std::string(CURVALON_TEST_DATA) + "/nist/";
    const std::string growth =
        std::string(CURVALON_TEST_DATA) + "/../../examples/logistic/growth.csv";
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"catalogue logistic in closed form",
         {"fit", growth, "--y", "2", "--x", "1", "--model", "2", "--init", "2,4,0.5",
          "--derivative", "formula", "--json"}},
        {"catalogue logistic, differences",
         {"fit", growth, "--y", "2", "--x", "1", "--model", "2", "--init", "2,4,0.5", "--json"}},
        {"typed equation with generated derivative formulas",
         {"fit", nist + "Rat43/data.csv", "--y", "1", "--x", "2", "--model",
          "C0/((1+EXP(C1-C2*X1))^(1/C3))", "--init", "700,5,0.75,1.3", "--derivative", "formula",
          "--json"}},
        {"typed equation, differences",
         {"fit", nist + "Bennett5/data.csv", "--y", "1", "--x", "2", "--model",
          "C0*(C1+X1)^(-1/C2)", "--init", "-1500,45,0.85", "--json"}},
        {"many weighted observations, formulas",
         {"fit", big, "--y", "1", "--x", "2,3", "--weight", "1+X1", "--model",
          "C0+C1*EXP(-C2*X1)+C3*X2", "--init", "1,1,1,1", "--derivative", "formula", "--json"}},
        {"many weighted observations, differences",
         {"fit", big, "--y", "1", "--x", "2,3", "--weight", "1+X1", "--model",
          "C0+C1*EXP(-C2*X1)+C3*X2", "--init", "1,1,1,1", "--json"}},
        {"many observations, multiple linear",
         {"fit", big, "--y", "1", "--x", "2,3", "--model", "0", "--m", "2", "--json"}},
    };
    for (const Case& c : cases) {
        const Result wide = RunTaking(false, c.args);
        const Result baseline = RunTaking(true, c.args);
        ASSERT_EQ(wide.status, 0) << c.what << "\n" << wide.err;
        EXPECT_NE(wide.out.find("\"estimate\":"), std::string::npos) << c.what << "\n" << wide.out;
        EXPECT_EQ(baseline.out, wide.out) << c.what;
        EXPECT_EQ(baseline.err, wide.err) << c.what;
    }
    std::remove(big.c_str());
}

}  // namespace
