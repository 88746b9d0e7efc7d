// The secondary analyses through the real curvalon-cli binary.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using clitest::Result;
Result run(const std::vector<std::string>& args) { return clitest::RunCli(args, "", ::testing::TempDir()); }

const std::string kLine = std::string(CURVALON_TEST_DATA) + "/app/line.csv";

}  // namespace

TEST(CliAnalyses, KendallPrintsTheResultText) {
    // x and y rise together: every one of the 15 pairs is concordant, K = 15.
    Result r = run({"kendall", kLine, "--y", "2", "--x", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("正規近似による確率計算\nn = 6\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  K = 15 (P = "), std::string::npos) << r.out;
    // Six observations: the question for an exact probability is asked and answered by --exact.
    EXPECT_NE(r.err.find("データ数が少ないので"), std::string::npos);
    Result e = run({"kendall", kLine, "--y", "2", "--x", "1", "--exact"});
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out.rfind("並べかえ理論による確率計算", 0), 0u) << e.out;
    // Exact one-sided probability of the single best ordering among 6! = 720.
    EXPECT_NE(e.out.find("  K = 15 (P = 0.0013889)"), std::string::npos) << e.out;
}

TEST(CliAnalyses, CubicSplinePassesThroughTheData) {
    Result r = run({"spline", kLine, "--y", "2", "--x", "1", "--method", "cubic", "--points", "5", "--range", "1,6"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::vector<std::pair<double, double>> pts;
    while (std::getline(in, line)) {
        double x, y;
        if (std::sscanf(line.c_str(), "%lf,%lf", &x, &y) == 2) pts.push_back({x, y});
    }
    ASSERT_EQ(pts.size(), 6u);
    const double ys[] = {2.1, 3.9, 6.2, 7.8, 10.1, 12.2};
    for (int k = 0; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(pts[k].first, 1.0 + k);
        EXPECT_NEAR(pts[k].second, ys[k], 1e-12) << "at x = " << pts[k].first;
    }
}

TEST(CliAnalyses, AnovaAndUsageErrors) {
    Result r = run({"anova", kLine, "--y", "2", "--x", "1", "--breaks", "3.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Header row and one row per factor, error and total, each ended by CR LF.
    EXPECT_EQ(r.out.rfind("変動要因\t", 0), 0u) << r.out;
    int rows = 0;
    for (std::size_t p = 0; (p = r.out.find("\r\n", p)) != std::string::npos; p += 2) ++rows;
    EXPECT_EQ(rows, 4);

    EXPECT_EQ(run({"anova", kLine, "--y", "2", "--x", "1"}).status, 2);
    EXPECT_EQ(run({"spline", kLine, "--method", "linear"}).status, 2);
    EXPECT_EQ(run({"kendall"}).status, 2);
    EXPECT_EQ(run({"kendall", "/nonexistent/file.csv"}).status, 1);
}
