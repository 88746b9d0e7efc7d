// Runs the real curvalon-cli binary.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using clitest::Result;
// Passes input to RunCli as the text the binary reads on standard input; it is empty unless the
// batch test supplies its request lines.
Result run(const std::vector<std::string>& args, const std::string& input = "") { return clitest::RunCli(args, input); }

}  // namespace

// Status 1 means evaluation failed, and the reason goes to standard output. Status 2 is a usage
// error. For the first case, x1=4 and c=10,2,0.5 give 10/(1+exp(2-0.5*4)) = 10/2 = 5.
TEST(CliEval, SingleFormula) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{"eval", "c0/(1+exp(c1-c2*x1))", "--x", "0,4", "--c", "10,2,0.5"}, 0, "5\n", ""},
        {{"eval", "2*pi"}, 0, "6.2831853071795862\n", ""},
        {{"eval", "1/3"}, 0, "0.33333333333333331\n", ""},
        {{"eval", "X1*-X2", "--x", "0,1,2"}, 1, "計算エラー\n", ""},
        {{"eval", "LN(0)"}, 1, "Floating point division by zero\n", ""},
        {{"eval", "min x1", "--x", "0,1"}, 1, "式のフォーマットエラー\n", "message: MIN,MAXの括弧が異常です。\n"},
        {{"eval", "(x1"}, 1, "", "message: 括弧の数が合いません。\ncurvalon-cli: empty formula\n"},
        {{"eval"}, 2, "", nullptr},
        {{"eval", "X1", "--x", "1,zz"}, 2, "", nullptr},
        {{"nonsense"}, 2, "", nullptr},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        // Failures are labelled with the formula, or with the subcommand alone when no formula is
        // given.
        std::string what = c.args.size() > 1 ? c.args[1] : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        // A null err leaves standard error unchecked, as for the usage errors whose wording is not
        // pinned.
        if (c.err) {
            EXPECT_EQ(r.err, c.err) << what;
        }
    }
}

TEST(CliEval, BatchAnswersOneLinePerRequest) {
    // Each line is a tab-separated request whose first field selects its kind, and an unknown kind
    // such as zz still gets an answer line.
    const std::string input =
        "n\t c0 + c1*exp(-c2*x1) \n"
        "n\t(X1+2\n"
        "r\tc0 + c1*exp(-c2*x1)\n"
        "r\tC1*X1\n"
        "p\tC0+C1+C3*X1*X2\n"
        "k\tX3\t0\t2\n"
        "k\tX1**X2\t0\t2\n"
        "f\t2^3^2\t\t\n"
        "f\tC0/(1+EXP(C1-C2*X1))\t0,4\t10,2,0.5\n"
        "f\tx1\t0,1\t\n"  // used exactly as given: lower case is unreadable
        "f\tEXP(1000)\t\t\n"
        "f\tMIN(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22)\t\t\n"
        "f\tARCTANH(1)\t\t\n"
        "f\t-ARCTANH(1)\t\t\n"
        "q\t(X1GT0)AND(X2LT5)\t0,1,9\t\tr\n"
        "q\tX2EQ\"abc\"\t\t\ta\x1f" "b\x1f" "abc\n"
        "q\t1\t\t\t\n"
        "q\tX1GT0ANDX2LT5\t0,1,2\t\t\n"
        "zz\twhat\n";
    // There is one answer line per request, in order. For example, 2^3^2 gives 64, so ^ groups
    // from the left: (2^3)^2.
    const std::string expected =
        "ok C0+C1*EXP(-C2*X1)\n"
        "empty\n"
        "ok C0+C1*EXP(-C2*X1) 3 1\n"
        "empty\n"
        "2 2\n"
        "false\n"
        "false\n"  // X1**X2 cannot be evaluated for any X
        "ok 64\n"
        "ok 5\n"
        "error format\n"
        "error fp\n"
        "error range\n"
        "ok inf\n"
        "ok -inf\n"
        "false\n"
        "true\n"
        "false iserr\n"
        "error format\n"
        "error usage\n";
    // The exit status stays 0 even though several requests fail, since failures are reported per
    // line.
    Result r = run({"eval", "--batch", "-"}, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    // Messages from rejected equations go to standard error in the order of the requests that
    // raised them.
    EXPECT_EQ(r.err,
              "message: 括弧の数が合いません。\n"
              "message: 最初のパラメータC0がありません。正しく設定して下さい。\n"
              "message: 判別式のプログラムエラー\\n作者までエラー状況をご報告ください。\n");
}
