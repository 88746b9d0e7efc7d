/*
 * Tests of the formula engine, each run in a fixture whose scripted prompter records every message
 * box instead of showing it, so tests can check the texts and kinds shown. Most tests are tables
 * of cases: text normalisation, coefficient and variable counting, values that depend on the order
 * in which operators are reduced, failure kinds and the isError flag, the CheckFunc token check,
 * conditions, and arbitrary input that must not crash. The batch and fused tests compare bit
 * patterns against single calls, so any difference in rounding or in the first failure shows.
 * Programs are cached per array size, which the last test counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

using namespace curvalon;
namespace ft = curvalon::formula_text;

namespace {

// Each test gets a fresh engine and prompter; SetUp binds the prompter through the optional, and
// it stays bound for the fixture's life.
struct EngineFixture : ::testing::Test {
    FormulaEngine eng;
    ScriptedPrompter pr;
    std::optional<ScopedPrompter> scope;
    void SetUp() override { scope.emplace(pr); }

    // Value, or the failure kind (and the fault kind for floating-point faults).
    struct Outcome {
        bool ok;
        double value;
        FormulaErrorKind kind;
        FpKind fp;
    };
    // Turns a thrown FormulaError into an Outcome with value 0, so table cases compare kind and
    // fault kind without their own try blocks; X and C are taken by value so brace lists bind to
    // them.
    Outcome eval(const std::string& f, std::vector<double> X, std::vector<double> C) {
        try {
            return {true, eng.Func(f, X, C), FormulaErrorKind::None, FpKind::None};
        } catch (const FormulaError& e) {
            return {false, 0, e.kind, e.fpKind};
        }
    }
};

}  // namespace

// Spaces are dropped and letters upper-cased outside quotes, while quoted text keeps its case and
// spaces. A bracket count mismatch gives an empty result and one error box. ")X1(" passes because
// only the counts of opening and closing brackets are compared.
TEST_F(EngineFixture, NormalisationKeepsQuotedTextAndChecksBrackets) {
    struct Case {
        const char* raw;
        const char* normalised;  // "" for an empty result
        const char* message;     // nullptr for none
    };
    const Case cases[] = {
        {"c0 + c1*exp(-c2*x1)", "C0+C1*EXP(-C2*X1)", nullptr},
        {" x1 eq \"ab c\" ", "X1EQ\"ab c\"", nullptr},
        {"(X1+2", "", ft::kParenCount},
        {")X1(", ")X1(", nullptr},
        {"  \t \r\n", "", nullptr},
        {"x1\t+ 1", "X1\t+1", nullptr},                      // a tab is not deleted
        {"x2 eq \"a b", "X2EQ\"a b", nullptr},               // unterminated quote runs to the end
        {"(x1 eq \"(\")", "", ft::kParenCount},               // quoted brackets are counted too
        {"\xE6\x99\x82\xE9\x96\x93 + x1", "\xE6\x99\x82\xE9\x96\x93+X1", nullptr},
    };
    // Clearing before each case means the message checks below see only that case's boxes.
    for (const Case& c : cases) {
        pr.clear();
        EXPECT_EQ(eng.ReformFuncCommon(c.raw), c.normalised) << c.raw;
        if (c.message) {
            ASSERT_EQ(pr.shown.size(), 1u) << c.raw;
            EXPECT_EQ(pr.shown[0].text, c.message);
            EXPECT_EQ(pr.shown[0].kind, MsgKind::Error);
        } else {
            EXPECT_TRUE(pr.shown.empty()) << c.raw;
        }
    }
}

// CountPrm counts C0, C1 and so on up to the first gap: "C0+C1+C3" gives 2, and "C12" gives 0
// because there is no C0. CountNumExpItem counts the same way from X1, so "C0*X1+X2+X4" stops at
// the missing X3 and gives 2.
TEST_F(EngineFixture, CountingAndRegressionEquationCheck) {
    EXPECT_EQ(FormulaEngine::CountPrm("C0+C1*EXP(-C2*X1)"), 3);
    EXPECT_EQ(FormulaEngine::CountNumExpItem("C0+C1*EXP(-C2*X1)"), 1);
    EXPECT_EQ(FormulaEngine::CountPrm("C0+C1+C3"), 2);
    EXPECT_EQ(FormulaEngine::CountPrm("C12"), 0);
    EXPECT_EQ(FormulaEngine::CountPrm("c0*c1"), 2);  // counting upper-cases
    EXPECT_EQ(FormulaEngine::CountNumExpItem("C0*X1+X2+X4"), 2);
    EXPECT_EQ(FormulaEngine::CountNumExpItem("C0*X12"), 1);  // X1 is found inside X12

    // ReformFunc normalises the text and also stores the counts: NP is 3 for C0 to C2, and ni is 2
    // for X1 and X2.
    EXPECT_EQ(eng.ReformFunc("c0+c1*x1 + c2*x2"), "C0+C1*X1+C2*X2");
    EXPECT_EQ(eng.NP, 3);
    EXPECT_EQ(eng.ni, 2);
    EXPECT_TRUE(pr.shown.empty());

    // A formula without C0 or without X1 is rejected with an empty result and its own message, in
    // that order.
    EXPECT_EQ(eng.ReformFunc("C1*X1"), "");
    EXPECT_EQ(eng.ReformFunc("C0+C1"), "");
    EXPECT_EQ(pr.texts(), (std::vector<std::string>{ft::kNoC0, ft::kNoX1}));
}

TEST_F(EngineFixture, ValuesFollowTheRewritingOrder) {
    struct Case {
        const char* f;
        double v;
    };
    // X0 to X3 are 0, 1, 2 and -3; C0 to C2 are 1, 2 and 3.
    const std::vector<double> X = {0, 1, 2, -3};
    const std::vector<double> C = {1, 2, 3};
    // EXPECT_EQ needs exact equality, so expected values are written as the same operations the
    // engine performs. "2^3^2" is (2^3)^2 = 64, not 2^9. "-2^2" is -4 because the power binds
    // before the minus. "8/4*2" is (8/4)*2 = 4. ROUND(-2.345) rounds the magnitude, giving -2.35.
    const Case cases[] = {
        {"2^3^2", 64},        {"2^-1", 0.5},         {"-2^2", -4},         {"(-2)^2", 4},
        {"2^(-1)", 0.5},      {"8/4*2", 4},          {"8/4/2", 1},         {"(1+1)/4*2", 1},
        {"2*3^(1+1*2)", 54},  {"1.5E3", 1500},       {"2*PI", 6.283185307179586},
        {"ROUND(2.345)", 2.35}, {"ROUND(-2.345)", -2.35}, {"INT(-2.7)", -2}, {"CEIL(-2.5)", -2},
        {"FLOOR(-2.5)", -3},  {"H0(0)", 0},          {"USF(0)", 1},        {"SGN(-3)", -1},
        {"0^0", 1},           {"(-2)^3", -8},        {"MIN(3,1,2)", 1},    {"MAX(MIN(1,2),0)", 1},
        {"MIN(X1)", 1},       {"-(X1+X2)", -3},      {"X1*(-X2)", -2},     {"C0+C1*EXP(-C2*X1)", 1 + 2 * std::exp(-3.0)},
        {"2^3^-1", std::exp((-1.0 / 3.0 * -1.0) * std::log(2.0))},  // 3^-1 is reduced first
        {"(X1+X2)*X3", -9},   {"X3^2", 9},           {"-X3^2", -9},        {"SQR(X3)", 9},
        {"SINH(0)", 0},       {"COSH(0)", 1},    {"ARCCOT(0)", std::acos(-1.0) / 2},
        {"ARCTANH(1)", HUGE_VAL}, {"ARCCSC(0)", HUGE_VAL}, {"ARCSECH(1)", 0},
        {"LOG10(1000)", std::log(1000.0) * (1 / std::log(10.0))},
        {"ARCSIN(1)", std::atan2(1.0, 0.0)}, {"A000+5", 5},  // an operand code typed by hand
        {"X1+A001", 2},       // an existing code names that slot (X1's)
        {"MAX(X1,X2)+MIN(X2,X3)", -1},
        {"(((((X2)))))", 2},  {"(+X1*2)", 2},
    };
    // Each case must succeed, match exactly and leave isError false; a failed case prints its
    // numeric kind.
    for (const Case& c : cases) {
        auto o = eval(c.f, X, C);
        ASSERT_TRUE(o.ok) << c.f << " failed with kind " << static_cast<int>(o.kind);
        EXPECT_EQ(o.value, c.v) << c.f;
        EXPECT_FALSE(eng.isError) << c.f;
    }
    EXPECT_TRUE(pr.shown.empty());
}

// Format and Calc failures set isError, but floating-point faults and Range do not. "X1*-X2" is a
// Calc error, while "X1*(-X2)" evaluates. "1E-3" is a Format error even though "1.5E3" reads,
// because a negative exponent is not read.
TEST_F(EngineFixture, FailuresCarryTheirKindAndIsError) {
    struct Case {
        const char* f;
        FormulaErrorKind kind;
        FpKind fp;
        bool isError;
    };
    using K = FormulaErrorKind;
    const Case cases[] = {
        {"1E-3", K::Format, FpKind::None, true},
        {"2PI", K::Format, FpKind::None, true},
        {"X9", K::Format, FpKind::None, true},         // only X0..X3 are bound
        {"X01", K::Format, FpKind::None, true},        // no leading zeros
        {"A999", K::Format, FpKind::None, true},       // not handed out yet
        {"X1*-X2", K::Calc, FpKind::None, true},
        {")X1(", K::Calc, FpKind::None, true},
        {"(+X1+X2)", K::Calc, FpKind::None, true},
        {"X1**X2", K::Calc, FpKind::None, true},
        {"()", K::Calc, FpKind::None, true},
        {"", K::Calc, FpKind::None, true},
        {"SIN", K::Calc, FpKind::None, true},
        {"0^-1", K::Fp, FpKind::DivByZero, false},
        {"(-8)^(1/3)", K::Fp, FpKind::Invalid, false},
        {"EXP(1000)", K::Fp, FpKind::Overflow, false},
        {"LN(0)", K::Fp, FpKind::DivByZero, false},
        {"SQRT(-1)", K::Fp, FpKind::Invalid, false},
        {"ARCSIN(2)", K::Fp, FpKind::Invalid, false},
        {"CEIL(1E10)", K::Fp, FpKind::Invalid, false},
        {"X1/X0", K::Fp, FpKind::DivByZero, false},
        // the first fault in reduction order is the one reported
        {"LN(0)+EXP(1000)", K::Fp, FpKind::DivByZero, false},
        {"EXP(1000)+LN(0)", K::Fp, FpKind::Overflow, false},
        // a fault met before the calculation error wins, as a trap would
        {"EXP(1000)*-1", K::Fp, FpKind::Overflow, false},
        {"MIN(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22)", K::Range, FpKind::None, false},
    };
    // Only X0 to X3 and C0 and C1 are bound here, so "X9" fails as a Format error.
    const std::vector<double> X = {0, 1, 2, 3};
    for (const Case& c : cases) {
        auto o = eval(c.f, X, {1, 2});
        ASSERT_FALSE(o.ok) << c.f << " gave " << o.value;
        EXPECT_EQ(o.kind, c.kind) << c.f;
        EXPECT_EQ(o.fp, c.fp) << c.f;
        EXPECT_EQ(eng.isError, c.isError) << c.f;
    }
    // Texts of the failures
    EXPECT_STREQ(FormulaError(K::Format).what(), ft::kFormatError);
    EXPECT_STREQ(FormulaError(K::Calc).what(), ft::kCalcError);
    // isError is cleared by the next successful call
    EXPECT_EQ(eval("X1", X, {}).value, 1);
    EXPECT_FALSE(eng.isError);
}

// A MIN or MAX without its opening bracket shows a box on every evaluation, not just the first. An
// unclosed one shows a different text.
TEST_F(EngineFixture, MinMaxBracketErrorsShowABoxEveryEvaluation) {
    for (int i = 0; i < 2; ++i) {
        auto o = eval("MIN X1", {0, 1}, {});
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.kind, FormulaErrorKind::Format);
        EXPECT_TRUE(eng.isError);
    }
    auto o = eval("2*MAX(X1,3", {0, 1}, {});
    EXPECT_EQ(o.kind, FormulaErrorKind::Format);
    EXPECT_EQ(pr.texts(), (std::vector<std::string>{ft::kMinMaxParen, ft::kMinMaxParen, ft::kMinMaxClose}));
}

// Each X1 operand takes one slot, so 999 of them evaluate to 999, and a thousandth one is a Range
// failure. CheckFunc throws on it instead of returning false.
TEST_F(EngineFixture, OperandSlotsAreLimitedTo999) {
    std::string f999 = "X1", f1000 = "X1";
    for (int i = 1; i < 999; ++i) f999 += "+X1";
    f1000 = f999 + "+X1";
    auto ok = eval(f999, {0, 1}, {});
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.value, 999);
    EXPECT_EQ(eval(f1000, {0, 1}, {}).kind, FormulaErrorKind::Range);
    EXPECT_THROW(eng.CheckFunc(f1000, 0, 1), FormulaError);
    EXPECT_TRUE(eng.CheckFunc(f999, 0, 1));
}

// The second argument of CheckFunc is the highest bound C index and the third the highest bound X
// index.
TEST_F(EngineFixture, CheckFuncIsFalseWhereEvaluationAlwaysFails) {
    // Texts whose tokens are all readable but which no X and C can evaluate: the check says so
    // instead of passing them on to fail at the first evaluation.
    const char* never[] = {"MIN()", "MAX(X2,)", "MAX(,X1)", "X1**X2", "X1+", "()", "EXP", "C0*MIN(X1,)+1"};
    for (const char* f : never) EXPECT_FALSE(eng.CheckFunc(f, 0, 2)) << f;
    // A false result here shows no box and leaves isError unset; only the evaluation below proves
    // these texts really fail.
    EXPECT_FALSE(eng.isError);
    EXPECT_TRUE(pr.texts().empty());
    for (const char* f : never) EXPECT_FALSE(eval(f, {0, 1, 2}, {1}).ok) << f;
    // Texts that evaluate for some values pass, whatever faults others may raise.
    for (const char* f : {"MIN(X1)", "LN(X1)/X2", "C0*MAX(X1,-X2)", "1/(X1-X2)"})
        EXPECT_TRUE(eng.CheckFunc(f, 0, 2)) << f;
}

TEST_F(EngineFixture, CheckFuncTestsTheTokens) {
    EXPECT_FALSE(eng.CheckFunc("X3", 0, 2));
    EXPECT_TRUE(eng.CheckFunc("X2", 0, 2));
    EXPECT_FALSE(eng.CheckFunc("", 0, 2));
    // With C0 and C1 bound, "C2*X1" fails; a second argument of -1 binds no coefficient, so even
    // C0 fails.
    EXPECT_TRUE(eng.CheckFunc("C0*MAX(X1,C1,2)+MIN(1)", 1, 1));
    EXPECT_FALSE(eng.CheckFunc("C2*X1", 1, 1));
    EXPECT_FALSE(eng.CheckFunc("C0*X1", -1, 1));  // no coefficients bound at all
    EXPECT_FALSE(eng.isError);
    EXPECT_TRUE(eng.CheckFunc("X1", 5, 2000000000));  // only the names matter: no table of that size
    // A bracket error in MIN or MAX differs from the false results above: it shows the box and
    // sets isError.
    EXPECT_FALSE(eng.CheckFunc("MIN X1", 0, 1));
    EXPECT_TRUE(eng.isError);
    EXPECT_EQ(pr.texts(), std::vector<std::string>{ft::kMinMaxParen});
}

// Xi is compared with row text T[i], and anything beyond the texts, or any C, compares as "?". An
// empty condition is true. "1" is false, sets isErr and shows kConditionError. AND binds before
// OR: true OR (true AND false) is true, where left to right would give false.
TEST_F(EngineFixture, Conditions) {
    struct Case {
        const char* cond;
        std::vector<double> X;
        bool result;
        bool isErr;
    };
    const std::vector<std::string> T = {"row", "1", "abc", "A\"B"};
    const Case cases[] = {
        {"(X1GT0)AND(X2LT5)", {0, 1, 9}, false, false},
        {"(X1GT0)OR(X2LT5)", {0, 1, 9}, true, false},
        {"X1GE1", {0, 1}, true, false},
        {"X1GE1", {0, 0.5}, false, false},
        {"X2EQ\"abc\"", {0, 0, 0}, true, false},
        {"X2EQ\"ABC\"", {0, 0, 0}, false, false},
        {"X2NE\"ABC\"", {0, 0, 0}, true, false},
        {"X3EQ\"A\"\"B\"", {0}, true, false},      // a doubled quote is one quote
        {"C1EQ\"abc\"", {0}, false, false},         // "?" against abc
        {"X9EQ\"?\"", {0}, true, false},            // beyond the row texts: "?"
        {"", {0}, true, false},
        {"1", {0}, false, true},
        {"(X1GT0)AND((X2LE5)OR(X3EQ\"A\"))", {0, 1, 9, 0}, false, false},
        {"(X1GT0)AND((X2LE5)OR(X3EQ\"A\"B\"))", {0, 1, 9, 0}, true, false},
        {"((X1GT0)AND(X2GT0))OR(X1LT0)", {0, 1, 1}, true, false},
        {"(X1EQ1)AND(X2EQ2)AND(X1NE2)", {0, 1, 2}, true, false},
        {"(X1EQ1)OR(X2EQ2)AND(X1EQ2)", {0, 1, 2}, true, false},  // AND first, then OR
        {"(X1+1)GT(X2*2)", {0, 5, 2}, true, false},
    };
    for (const Case& c : cases) {
        pr.clear();
        // isErr starts as the opposite of the expected value, so the check proves isConditional
        // writes it.
        bool isErr = !c.isErr;
        bool r = false;
        try {
            r = eng.isConditional(c.cond, T, c.X, std::vector<double>{1, 2}, isErr);
        } catch (const FormulaError& e) {
            ADD_FAILURE() << c.cond << " failed: " << e.what();
            continue;
        }
        EXPECT_EQ(r, c.result) << c.cond;
        EXPECT_EQ(isErr, c.isErr) << c.cond;
        if (c.isErr)
            EXPECT_EQ(pr.texts(), std::vector<std::string>{ft::kConditionError}) << c.cond;
        else
            EXPECT_TRUE(pr.shown.empty()) << c.cond;
    }
    // The right operand of GT reaches to the end: 0ANDX2LT5 is no readable formula.
    bool isErr;
    try {
        // Without brackets the right operand of GT runs to the end of the text, so "0ANDX2LT5"
        // must fail to read.
        eng.isConditional("X1GT0ANDX2LT5", T, std::vector<double>{0, 1, 2}, {}, isErr);
        ADD_FAILURE() << "expected a format error";
    } catch (const FormulaError& e) {
        EXPECT_EQ(e.kind, FormulaErrorKind::Format);
    }
}

// Passing means only that no call crashes, hangs, or throws anything but FormulaError. The fixed
// seed makes every run use the same random texts.
TEST_F(EngineFixture, ArbitraryTextNeverCrashesOrHangs) {
    std::mt19937 rng(7);
    std::vector<std::string> texts = {
        std::string(1 << 20, '1'),                                 // one long number
        std::string(1 << 20, '('),                                 // 1 MB of brackets
        std::string(10000, '(') + "X1" + std::string(10000, ')'),  // deep nesting
        std::string(10000, '(') + ")",
        "\"\"\"",
        "MIN(" + std::string(200, '(') + "X1" + std::string(200, ')') + ")",
    };
    std::string many = "MIN(1";
    for (int i = 0; i < 5000; ++i) many += ",1";
    texts.push_back(many + ")");
    std::string nestedMin = "X1";
    for (int i = 0; i < 300; ++i) nestedMin = "MAX(" + nestedMin + ",0)";
    texts.push_back(nestedMin);
    // Two copies of the 300-level nesting together need more than 999 slots.
    texts.push_back("MAX(" + nestedMin + ",MIN(" + nestedMin + "))");  // beyond 999 slots
    std::string bin(4096, '\0');
    for (auto& ch : bin) ch = static_cast<char>(rng());
    texts.push_back(bin);
    std::string ops = "()*/-+^X1C0A001.E,MINMAX\"EQAND";
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        int len = static_cast<int>(rng() % 24);
        for (int j = 0; j < len; ++j) t += ops[rng() % ops.size()];
        texts.push_back(t);
    }
    for (const auto& t : texts) {
        std::vector<double> X = {0, 1.5}, C = {2};
        (void)eng.ReformFuncCommon(t);
        try {
            (void)eng.Func(t, X, C);
        } catch (const FormulaError&) {
        }
        try {
            (void)eng.CheckFunc(t, 1, 1);
        } catch (const FormulaError&) {
        }
        bool isErr;
        try {
            (void)eng.isConditional(t, std::vector<std::string>{"a"}, X, C, isErr);
        } catch (const FormulaError&) {
        }
    }
    // Deep nesting still evaluates to its value.
    EXPECT_EQ(eng.Func(texts[2], std::vector<double>{0, 1.5}, {}), 1.5);
    EXPECT_EQ(eng.Func(nestedMin, std::vector<double>{0, 1.5}, {}), 1.5);
}

// The batch replays the same program: every value and the first failure must match a loop of
// single calls, including slot 0, whose value carries over from one call to the next.
TEST_F(EngineFixture, BatchMatchesOneCallPerObservation) {
    // The list includes "MIN X1" and "X1*-X2", so the batch's failure path and its messages are
    // compared too.
    const char* formulas[] = {
        "C0/(1+EXP(C1-C2*X1))",  "C0*X1^C1",       "LN(X1)+SQRT(X2)",   "MIN(X1,X2,C0)*MAX(X2,-X1)",
        "ROUND(X1*C0)/CEIL(X2)", "X1^X2",          "A000+X1",            "-X1^2+ARCTANH(X2/10)",
        "SINH(X1)/COSH(X2)",     "(X1-C1)/C2*X2",  "MIN X1",             "X1*-X2",
        "2^X1/X2^-C0",           "8/X1*X2/X2/C0",
    };
    std::mt19937 rng(11);
    const std::size_t n = 1000;
    std::vector<double> x(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        x[2 * i] = std::uniform_real_distribution<double>(-3, 5)(rng);
        x[2 * i + 1] = std::uniform_real_distribution<double>(0.5, 4)(rng);
    }
    // Sets X1 of observation 700 to zero, which makes LN, division and negative powers fault
    // there.
    x[2 * 700] = 0;  // a division by zero or log of zero late in the second block
    const std::vector<double> C = {1.5, 0.5, 2};
    for (const char* f : formulas) {
        // X0 is 0 for every observation; X1, X2 from the rows.
        std::vector<double> zero(1, 0.0);
        // ptr gives the start of each X index and stride the step in doubles per observation. X0
        // reads the single zero with stride 0, while X1 and X2 are interleaved in x with stride 2.
        VarColumns X;
        X.ptr = {zero.data(), x.data(), x.data() + 1};
        X.stride = {0, 2, 2};
        FormulaEngine single, batch;
        ScriptedPrompter p1, p2;
        std::vector<double> expect(n), got(n);
        // okSingle ends as the index of the first failure, or n if no call fails.
        std::size_t okSingle = n;
        FormulaErrorKind kindSingle = FormulaErrorKind::None;
        bool errSingle = false;
        {
            ScopedPrompter s(p1);
            for (std::size_t i = 0; i < n; ++i) {
                try {
                    expect[i] = single.Func(f, std::vector<double>{0, x[2 * i], x[2 * i + 1]}, C);
                } catch (const FormulaError& e) {
                    okSingle = i;
                    kindSingle = e.kind;
                    errSingle = single.isError;
                    break;
                }
            }
        }
        std::size_t okBatch;
        {
            ScopedPrompter s(p2);
            // FuncBatch returns how many observations it finished before the first failure.
            okBatch = batch.FuncBatch(f, n, X, VarColumns::constant(C), got.data());
        }
        ASSERT_EQ(okBatch, okSingle) << f;
        // memcmp over the 8 bytes compares bit patterns, so a sign of zero or NaN bits must match
        // where == would not check them.
        for (std::size_t i = 0; i < okBatch; ++i) ASSERT_EQ(std::memcmp(&got[i], &expect[i], 8), 0) << f << " at " << i;
        if (okBatch < n) {
            EXPECT_EQ(batch.lastError().kind, kindSingle) << f;
            EXPECT_EQ(batch.isError, errSingle) << f;
        }
        // The boxes shown, in order, must match as well.
        EXPECT_EQ(p1.texts(), p2.texts()) << f;
    }
}

TEST_F(EngineFixture, FusedFormulasMatchEachEvaluatedAlone) {
    // A model and its derivative formulas share subexpressions; evaluated together each must
    // still be what FuncBatch gives for it alone, bit for bit, over several blocks.
    std::mt19937 rng(5);
    const std::size_t n = 1300;
    std::vector<double> x(n * 2), zero(1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        x[2 * i] = std::uniform_real_distribution<double>(-3, 5)(rng);
        x[2 * i + 1] = std::uniform_real_distribution<double>(0.5, 4)(rng);
    }
    VarColumns X;
    X.ptr = {zero.data(), x.data(), x.data() + 1};
    X.stride = {0, 2, 2};
    const std::vector<double> C = {1.5, 0.5, 2};
    using Set = std::vector<std::string>;
    const Set sets[] = {
        {"C0/(1+EXP(C1-C2*X1))", "1/(1+EXP(C1-C2*X1))", "-C0*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2",
         "C0*X1*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2"},
        {"MIN(X1,X2,C0)*MAX(X2,-X1)", "MAX(X2,-X1)", "MIN(X1,X2,C0)", "MIN(X2)+MAX(MIN(X1,C1),C2)"},
        {"X2^C0*SIN(X1)", "X2^C0*LN(X2)*SIN(X1)", "X2^-C1/COSH(X1)", "ROUND(X1*C0)/CEIL(X2)",
         "2*3^X1"},
        {"X1", "X1", "C0"},  // the same value twice, and a constant
        {"(X1-C1)^3+X2^-2", "X1^2", "-X1^2", "(X1-C1)^16", "X1^7*0"},  // whole constant powers
        // parts made of coefficients and numbers only, on either side of an operation
        {"(C0+C1)*X1-C2^2", "EXP(C1*C2)/X1", "C0*C1", "X1/(C0-C1)", "MAX(C0,C1,X1)", "-(C2^-2)",
         "2^C0-X2^C1"},
    };
    for (const Set& fs : sets) {
        std::vector<std::vector<double>> got(fs.size(), std::vector<double>(n));
        std::vector<double*> outs;
        for (auto& g : got) outs.push_back(g.data());
        // FuncBatchFused evaluates the whole set at once, writing one output array per formula,
        // and returns true when all succeed.
        ASSERT_TRUE(eng.FuncBatchFused(fs, n, X, VarColumns::constant(C), outs.data())) << fs[0];
        for (std::size_t f = 0; f < fs.size(); ++f) {
            std::vector<double> alone(n);
            // The same engine is reused for the fused and single runs, so results must not depend
            // on what was compiled before.
            ASSERT_EQ(eng.FuncBatch(fs[f], n, X, VarColumns::constant(C), alone.data()), n) << fs[f];
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(&got[f][i], &alone[i], 8), 0) << fs[f] << " at " << i;
        }
    }
    // Faults anywhere, messages and failures: no result, and nothing shown; the caller goes
    // one by one and reports as ever.
    x[2 * 900] = 0;
    // Each set has one failing member: a fault at observation 900, a bracket message, a Calc
    // error, or LN(C1-C0) = LN(-1).
    for (const Set& fs : {Set{"C0*X1", "LN(X1)"}, Set{"X1/X1", "X2"}, Set{"X1", "MIN X1"},
                          Set{"X1", "X1**X2"}, Set{"C0*X1", "X2*LN(C1-C0)"}}) {
        std::vector<double> a(n), b(n);
        double* outs[] = {a.data(), b.data()};
        EXPECT_FALSE(eng.FuncBatchFused(fs, n, X, VarColumns::constant(C), outs)) << fs[1];
    }
    EXPECT_TRUE(pr.texts().empty());
}

// The same text with three and then two values gives two programs; the third call reuses the
// first, with X2 read from the new array.
TEST_F(EngineFixture, ProgramsDependOnTheArraySizes) {
    EXPECT_EQ(eval("X2", {0, 1, 2}, {}).value, 2);
    EXPECT_EQ(eval("X2", {0, 1}, {}).kind, FormulaErrorKind::Format);
    EXPECT_EQ(eval("X2", {0, 1, 7}, {}).value, 7);
    EXPECT_EQ(eng.cachedPrograms(), 2u);
}
