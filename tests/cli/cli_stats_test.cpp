// Statistics that must be true as printed, through the real curvalon-cli binary: tails far out,
// the factor analysis of variance of public data against R, confidence limits at extreme levels,
// and designs whose coefficients cannot be told apart.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppTexts.h"
#include "regression/FitTexts.h"
#include "support/Prompter.h"

namespace {

using clitest::Result;
using namespace curvalon;

Result run(const std::vector<std::string>& args) {
    return clitest::RunCli(args, "", ::testing::TempDir());
}

std::string data(const char* name) { return std::string(CURVALON_TEST_DATA) + "/" + name; }

// The number after the n-th occurrence (0-based) of `"key":` at or after `from` in a JSON text.
double jsonNumber(const std::string& j, const std::string& key, std::size_t from = 0, int nth = 0) {
    std::size_t at = from;
    for (int i = 0; i <= nth; ++i) {
        at = j.find("\"" + key + "\":", at);
        if (at == std::string::npos) return NAN;
        at += key.size() + 3;
    }
    if (j.compare(at, 4, "null") == 0) return NAN;
    return std::strtod(j.c_str() + at, nullptr);
}

bool relNear(double a, double b, double rel) { return std::fabs(a - b) <= rel * std::fabs(b); }

}  // namespace

TEST(CliStats, KendallTailsFarOutAreFormedNotCancelled) {
    // R: cor.test(Ozone, Temp | Wind, method = "kendall", exact = FALSE, continuity = TRUE,
    // alternative = "greater" | "less") on airquality's complete pairs (n = 116); the program's
    // one-sided probability in the direction of K.
    struct Case {
        const char* file;
        double p;
        const char* shown;
    } cases[] = {
        {"analyses/airquality_ozone_temp.csv", 2.6565793950324372e-20, "(P = 2.6566E-20)"},
        {"analyses/airquality_ozone_wind.csv", 1.678797237402535e-11, "(P = 1.6788E-11)"},
    };
    for (const Case& c : cases) {
        const Result t = run({"kendall", data(c.file), "--y", "1", "--x", "2"});
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_NE(t.out.find(c.shown), std::string::npos) << t.out;
        const Result j = run({"kendall", data(c.file), "--y", "1", "--x", "2", "--json"});
        ASSERT_EQ(j.status, 0) << j.err;
        EXPECT_PRED3(relNear, jsonNumber(j.out, "p"), c.p, 1e-9) << j.out;
    }
}

TEST(CliStats, AnovaOfToothGrowthAsRsAovAndTheNumberBehindPBelow) {
    // aov(len ~ factor(dose) + factor(supp), ToothGrowth): error df 56, F 82.81 and 14.02.
    const std::vector<std::string> args = {
        "anova",       data("analyses/toothgrowth.csv"), "--y", "1", "--x", "2,3", "--breaks",
        "0.75,1.5;0.5"};
    const Result t = run(args);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("誤差\t820.43\t56\t14.65\t\t\r\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("X1\t2426.434\t2\t1213.2\t82.811\tP<0.001\r\n"), std::string::npos)
        << t.out;
    EXPECT_EQ(t.out.find("※"), std::string::npos) << "balanced: no note\n" << t.out;
    std::vector<std::string> json = args;
    json.push_back("--json");
    const Result j = run(json);
    ASSERT_EQ(j.status, 0) << j.err;
    // "P<0.001" in the text; the number in JSON, as fit --json gives it.
    EXPECT_PRED3(relNear, jsonNumber(j.out, "p"), 1.8711626362930581e-17, 1e-9) << j.out;
    EXPECT_PRED3(relNear, jsonNumber(j.out, "f"), 82.810934982884845, 1e-11) << j.out;
    EXPECT_PRED3(relNear, jsonNumber(j.out, "p", 0, 1), 4.2927927678531279e-04, 1e-5) << j.out;
    EXPECT_EQ(jsonNumber(j.out, "df", j.out.find("\"error\"")), 56);
    EXPECT_NE(j.out.find("\"balanced\":true"), std::string::npos) << j.out;

    // mtcars, cyl then am: unbalanced, sequential sums of squares with the note.
    const Result u = run({"anova", data("analyses/mtcars_cyl_am_gear.csv"), "--y", "1", "--x",
                          "2,3", "--breaks", "5,7;0.5", "--json"});
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_PRED3(relNear, jsonNumber(u.out, "ss", 0, 1), 36.766919492544375, 1e-11) << u.out;
    EXPECT_EQ(jsonNumber(u.out, "df", u.out.find("\"error\"")), 28);
    EXPECT_NE(u.out.find("\"balanced\":false"), std::string::npos) << u.out;
    const Result ut = run({"anova", data("analyses/mtcars_cyl_am_gear.csv"), "--y", "1", "--x",
                           "2,3", "--breaks", "5,7;0.5"});
    EXPECT_NE(ut.out.find("※不釣合い型データ"), std::string::npos) << ut.out;
}

TEST(CliStats, ConfidenceLimitsAtExtremeLevelsUseTheTruePoint) {
    // (upper - lower) / (2 SE) is the t point; R: qt(level / 200, df, lower.tail = FALSE).
    struct Case {
        const char* file;
        const char* level;
        double t;
    } cases[] = {
        {"app/line.csv", "5", 2.7764451051977943},
        {"app/line.csv", "1e-14", 15650.845694242356},
        {"app/line.csv", "1e-20", 494923.20038060838},
        {"../../examples/logistic/growth.csv", "5", 2.0686576104190486},
        {"../../examples/logistic/growth.csv", "1e-14", 21.493928472336346},
        {"../../examples/logistic/growth.csv", "1e-20", 39.839605417885139},
        {"../../examples/logistic/growth.csv", "4.46e-306", 102297467465644.16},
    };
    for (const Case& c : cases) {
        const Result r = run({"fit", data(c.file), "--y", "2", "--x", "1", "--model", "0",
                              "--level", c.level, "--json"});
        ASSERT_EQ(r.status, 0) << c.level << "\n" << r.err;
        const std::size_t c1 = r.out.find("\"name\":\"C1\"");
        const double se = jsonNumber(r.out, "se", c1), lo = jsonNumber(r.out, "lower", c1),
                     hi = jsonNumber(r.out, "upper", c1);
        EXPECT_PRED3(relNear, (hi - lo) / (2 * se), c.t, 1e-9) << c.file << " level " << c.level;
    }
    // Below that the tail probability has too few digits to name a point: refused with why.
    for (const char* level : {"4.4e-306", "1e-310"}) {
        const Result r =
            run({"fit", data("app/line.csv"), "--y", "2", "--x", "1", "--level", level});
        EXPECT_EQ(r.status, 1) << level;
        EXPECT_NE(r.err.find(StderrPrompter::escapeLine(app_text::kLevelTooSmall)),
                  std::string::npos)
            << r.err;
    }
}

TEST(CliStats, CoefficientsThatCannotBeToldApartAreNamedAndNoFitIsReported) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"the same column five times",
         {"fit", data("../../examples/logistic/growth.csv"), "--y", "2", "--x", "1,1,1,1,1",
          "--model", "0"},
         std::string(fit_text::kRankDeficientHead) + "\n" +
             fit_text::CannotTellApartText("C2, C3, C4, C5", "C1") + "\n" +
             fit_text::kRankHintLinear},
        {"a cubic through three distinct x",
         {"fit", data("analyses/toothgrowth.csv"), "--y", "1", "--x", "2", "--model", "1", "--m",
          "3"},
         std::string(fit_text::kRankDeficientHead) + "\n" +
             fit_text::CannotTellApartText("C3", "C0, C1, C2") + "\n" +
             fit_text::kRankHintPolynomial},
        {"a product of two coefficients",
         {"fit", data("../../examples/logistic/growth.csv"), "--y", "2", "--x", "1", "--model",
          "C0*C2*EXP(C1*X1)", "--derivative", "formula"},
         std::string(fit_text::kRankDeficientHead) + "\n" +
             fit_text::CannotTellApartText("C2", "C0") + "\n" + fit_text::kRankHintJacobian},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
        EXPECT_NE(r.err.find("message: " + StderrPrompter::escapeLine(c.message)),
                  std::string::npos)
            << c.what << "\n"
            << r.err;
        // Nothing of a fit is printed as if it held: no F, no degrees of freedom, no "converged".
        EXPECT_EQ(r.out.find("<0.001"), std::string::npos) << c.what << "\n" << r.out;
        std::vector<std::string> json = c.args;
        json.push_back("--json");
        const Result j = run(json);
        EXPECT_EQ(j.status, 1) << c.what;
        EXPECT_NE(j.out.find("\"status\":\"failed\""), std::string::npos) << c.what << "\n"
                                                                          << j.out;
        EXPECT_NE(j.out.find("\"df\":null"), std::string::npos) << c.what << "\n" << j.out;
        EXPECT_NE(j.out.find("\"anova\":null"), std::string::npos) << c.what << "\n" << j.out;
    }
}
