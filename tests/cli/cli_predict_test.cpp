// curvalon-cli fit --predict: the fitted equation at given points with its standard error and
// the confidence and prediction intervals, as text below the summary and as "predictions" in
// the JSON object; text that is no list of points ends the command with a reason.
//
// Reference values: the delta method with scipy on growth.csv (C0/(1+exp(C1-C2*x)), fitted by
// scipy's curve_fit), computed once and stored here.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliRunner.h"

namespace {

using clitest::Result;
using clitest::RunCli;

const std::string kGrowth = std::string(CURVALON_TEST_DATA) + "/../../examples/logistic/growth.csv";

Result fit(std::vector<std::string> extra) {
    std::vector<std::string> args = {"fit", kGrowth, "--y", "2", "--x", "1", "--model", "2", "--init", "2,4,0.5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(args);
}

// The number after "key": in text, starting at from; NaN when it is null or missing.
double Field(const std::string& text, const std::string& key, std::size_t from = 0) {
    const std::size_t at = text.find("\"" + key + "\":", from);
    if (at == std::string::npos) return std::nan("");
    const char* p = text.c_str() + at + key.size() + 3;
    if (std::string(p, 4) == "null") return std::nan("");
    return std::strtod(p, nullptr);
}

TEST(CliPredict, JsonGivesEachPointWithItsIntervals) {
    const Result r = fit({"--predict", "0;6.5;30", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t list = r.out.find("\"predictions\":[");
    ASSERT_NE(list, std::string::npos) << r.out;
    struct Point {
        double x, y, se, lower, upper, predLower, predUpper;
    };
    const Point ref[] = {
        {0, 0.02775152047450764, 0.005643769435683025, 0.016047059040384774, 0.039455981908630505,
         -0.07412266670266156, 0.12962570765167683},
        {6.5, 0.8817986674765838, 0.023956906282886815, 0.8321150847462043, 0.9314822502069632, 0.7690608566566441,
         0.9945364782965234},
        {30, 1.8361984342831288, 0.014053143454656863, 1.8070539985531244, 1.8653428700131331, 1.7308857867541336,
         1.941511081812124}};
    std::size_t from = list;
    for (const Point& p : ref) {
        SCOPED_TRACE(p.x);
        from = r.out.find("{\"x\":[", from);
        ASSERT_NE(from, std::string::npos);
        EXPECT_EQ(std::strtod(r.out.c_str() + from + 6, nullptr), p.x);
        // The fit ends within its tolerances of scipy's estimates.
        const double rel = 2e-6;
        EXPECT_NEAR(Field(r.out, "y", from), p.y, rel);
        EXPECT_NEAR(Field(r.out, "se", from), p.se, rel * 0.1);
        EXPECT_NEAR(Field(r.out, "lower", from), p.lower, rel);
        EXPECT_NEAR(Field(r.out, "upper", from), p.upper, rel);
        EXPECT_NEAR(Field(r.out, "pred_lower", from), p.predLower, rel);
        EXPECT_NEAR(Field(r.out, "pred_upper", from), p.predUpper, rel);
        ++from;
    }
}

TEST(CliPredict, TextBlockBelowTheSummaryAtTheLevelAsked) {
    const Result r = fit({"--predict", "6.5", "--level", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t block = r.out.find("回帰式による予測\r\n");
    ASSERT_NE(block, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("X1\t予測値\t標準誤差\t平均値の90%信頼区間 下限\t平均値の90%信頼区間 上限\t"
                         "新たな観測値の90%予測区間 下限\t新たな観測値の90%予測区間 上限\r\n",
                         block),
              std::string::npos)
        << r.out.substr(block);
    // 90 %: t(22) at 95 % is 1.717144; y ± t·se and y ± t·√(s² + se²) with scipy's se and s².
    // The cells are the tables' 7-digit texts: each within half a unit of its last digit.
    const std::size_t row = r.out.find("\r\n6.5\t", block);
    ASSERT_NE(row, std::string::npos) << r.out.substr(block);
    const std::string line = r.out.substr(row + 2, r.out.find("\r\n", row + 2) - row - 2);
    std::vector<double> cells;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t tab = line.find('\t', at);
        cells.push_back(std::stod(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
        at = tab == std::string::npos ? tab : tab + 1;
    }
    const std::vector<double> want = {6.5, 0.8817986674765838, 0.023956906282886815, 0.84066120062537,
                                      0.9229361343277975, 0.7884529846450619, 0.9751443503081056};
    ASSERT_EQ(cells.size(), want.size()) << line;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(cells[i], want[i], 6e-7 * want[i]) << line;
}

TEST(CliPredict, BadPointsEndTheCommandWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"--predict", "1;x"}, "'x' is not a number"},
        {{"--predict", ""}, "needs at least one point"},
        {{"--predict", "1,,2"}, "'' is not a number"},
        {{"--predict", "1;2,3"}, "a point has 2 values where the model has 1 explanatory variables"},
        {{"--predict", "inf"}, "'inf' is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const Result r = fit(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // Refused before the fit: nothing on standard output.
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliPredict, NoPredictionsWithoutAFit) {
    // One free coefficient per observation and more: the run is refused.
    const Result r = RunCli({"fit", kGrowth, "--y", "2", "--x", "1", "--model", "1", "--m", "30", "--predict", "1",
                             "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"predictions\":null"), std::string::npos) << r.out;
}

}  // namespace
