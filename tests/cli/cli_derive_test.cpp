// curvalon-cli derive, and fit with generated derivative formulas, through the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliRunner.h"

namespace {

using clitest::Result;

// The JSON of a fit without the formula field, which names the equation only.
std::string fitJson(std::vector<std::string> extra) {
    std::vector<std::string> args = {"fit",    std::string(CURVALON_TEST_DATA) + "/nist/Rat43/data.csv",
                                     "--y",    "1",
                                     "--x",    "2",
                                     "--model", "C0/((1+EXP(C1-C2*X1))^(1/C3))",
                                     "--init", "700,5,0.75,1.3",
                                     "--tol",  "1e-9",
                                     "--max-iter", "1000",
                                     "--lambda-max", "1e8",
                                     "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = clitest::RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

}  // namespace

TEST(CliDerive, PrintsOneFormulaPerCoefficient) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{"derive", "c0*(1 - exp(-c1*x1))"}, 0, "1-EXP(-C1*X1)\nC0*X1*EXP(-C1*X1)\n", ""},
        {{"derive", "C0+C1*X1+C2*X1^2"}, 0, "1\nX1\nX1^2\n", ""},
        {{"derive", "C0*MAX(X1,C1)"}, 0, "MAX(X1,C1)\nC0*H0(C1-X1)\n", ""},
        // Rejected: the equation's own messages, nothing on standard output.
        {{"derive", "C0*X1**2"}, 1, "",
         "message: 偏導関数を生成できません。関数式を計算できません：計算エラー\n"},
        {{"derive", "C1*X1"}, 1, "",
         "message: 最初のパラメータC0がありません。正しく設定して下さい。\n"},
        {{"derive", "(C0*X1"}, 1, "", "message: 括弧の数が合いません。\n"},
        {{"derive"}, 2, "", nullptr},
        {{"derive", "C0*X1", "C1"}, 2, "", nullptr},
    };
    for (const Case& c : cases) {
        const Result r = clitest::RunCli(c.args);
        const std::string what = c.args.size() > 1 ? c.args[1] : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        if (c.err) {
            EXPECT_EQ(r.err, c.err) << what;
        }
    }
}

// fit --derivative formula without --deriv fits with the generated formulas: the same run as
// with those formulas typed, and a different one from numeric derivatives.
TEST(CliDerive, FitUsesGeneratedFormulasWhenNoneAreGiven) {
    const Result d = clitest::RunCli({"derive", "C0/((1+EXP(C1-C2*X1))^(1/C3))"});
    ASSERT_EQ(d.status, 0);
    std::string typed;
    for (char c : d.out) typed += c == '\n' ? ';' : c;
    typed.pop_back();
    const std::string generated = fitJson({"--derivative", "formula"});
    EXPECT_NE(generated.find("\"status\":\"converged\""), std::string::npos) << generated;
    EXPECT_EQ(generated, fitJson({"--derivative", "formula", "--deriv", typed}));
    EXPECT_NE(generated, fitJson({"--derivative", "numeric"}));
    // And right: NIST's certified estimates, standard errors and residual sum of squares of
    // Rat43, to the digits a fit to 1e-9 from the second start reaches with exact derivatives.
    auto numbers = [&](const std::string& key) {
        std::vector<double> v;
        for (std::size_t at = generated.find(key); at != std::string::npos;
             at = generated.find(key, at + 1))
            v.push_back(std::strtod(generated.c_str() + at + key.size(), nullptr));
        return v;
    };
    const std::vector<double> est = numbers("\"estimate\":"), se = numbers("\"se\":");
    const double certEst[] = {699.6415127, 5.2771253025, 0.75962938329, 1.2792483859};
    const double certSe[] = {16.302297817, 2.0828735829, 0.19566123451, 0.68761936385};
    ASSERT_EQ(est.size(), 4u) << generated;
    ASSERT_EQ(se.size(), 4u) << generated;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(est[k], certEst[k], 1e-7 * certEst[k]) << "C" << k;
        EXPECT_NEAR(se[k], certSe[k], 1e-6 * certSe[k]) << "C" << k;
    }
    const std::vector<double> ssr = numbers("\"ssr\":");
    ASSERT_EQ(ssr.size(), 1u) << generated;
    EXPECT_NEAR(ssr[0], 8786.404908, 1e-9 * 8786.404908);

    // No formula can be generated: the fit is refused with the reason.
    const Result r = clitest::RunCli({"fit", std::string(CURVALON_TEST_DATA) + "/nist/Rat43/data.csv", "--model",
                                      "C0*X1**2", "--derivative", "formula"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("message: 偏導関数を生成できません。"), std::string::npos) << r.err;
}

// Deep nestings: a derivative too long to be a formula is refused with the message that names
// the coefficient, and the fit that needs it is refused with it.
TEST(CliDerive, DerivativesTooLongForAFormulaAreRefused) {
    auto nested = [](const std::string& fn, int depth, const std::string& inner) {
        std::string f;
        for (int i = 0; i < depth; ++i) f += fn + "(";
        return f + inner + std::string(static_cast<std::size_t>(depth), ')');
    };
    const std::string tooLong =
        "message: ∂y/∂C0 の偏導関数は式が長すぎて生成できません（演算の数が上限を超えます）。\n";
    for (int depth : {400, 6000}) {
        const Result r = clitest::RunCli({"derive", nested("EXP", depth, "c0*x1")});
        EXPECT_EQ(r.status, 1) << depth;
        EXPECT_EQ(r.out, "") << depth;
        EXPECT_EQ(r.err, tooLong) << depth;
    }
    const Result r = clitest::RunCli({"fit", std::string(CURVALON_TEST_DATA) + "/nist/Misra1a/data.csv",
                                      "--y", "1", "--x", "2", "--model", nested("SIN", 700, "C0*X1"),
                                      "--derivative", "formula"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(tooLong, 0), 0u) << r.err;
}
