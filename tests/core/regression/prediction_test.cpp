// The prediction dialog's state: preparing the value cells, reading them, evaluating the model
// through the formula engine or a closed form, and its two error boxes.
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formula/FormulaEngine.h"
#include "regression/Prediction.h"
#include "regression/ResidualTexts.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

// The user's equation evaluated as the fit does: Func(Equ, Xi, C).
TYestFunc userEquation(FormulaEngine& engine, const std::string& raw, std::vector<double> C) {
    const std::string equ = engine.ReformFuncCommon(raw);
    return [&engine, equ, C](std::span<const double> Xi) { return engine.Func(equ, Xi, C); };
}

TEST(Prediction, ShowPreparesTheCells) {
    TPrediction p;
    p.result = "12.5";
    p.Show(3);
    EXPECT_EQ(p.values, (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(p.result, "");
    EXPECT_EQ(TPrediction::RowLabel(1), "X1");
    EXPECT_EQ(TPrediction::RowLabel(12), "X12");

    // After a model change: rows that still exist keep what was typed, new or emptied rows "0".
    p.values = {"1.5", "", "7"};
    p.Show(5);
    EXPECT_EQ(p.values, (std::vector<std::string>{"1.5", "0", "7", "0", "0"}));
    p.Show(2);
    EXPECT_EQ(p.values, (std::vector<std::string>{"1.5", "0"}));
}

TEST(Prediction, EvaluatesTheUserEquationAtTheTypedValues) {
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    FormulaEngine engine;
    struct Case {
        const char* equation;
        std::vector<double> C;
        std::vector<std::string> values;
        const char* expected;
    };
    const Case cases[] = {
        // Logistic at x1 = 0: C0 / (1 + exp(C1)) = 10 / (1 + e^2) = 1.19202922...
        {"C0/(1+EXP(C1-C2*X1))", {10, 2, 1}, {"0"}, "1.192029"},
        // Each cell goes to its own variable: 1 + 2*1.5 + 3*(-2) + 4*10.
        {"C0+C1*X1+C2*X2+C3*X3", {1, 2, 3, 4}, {"1.5", " -2", "1e1"}, "38"},
        // General format with seven significant digits, scientific beyond.
        {"C0*X1", {1234567.8}, {"1"}, "1234568"},
        {"C0*X1", {1}, {"1.5E-9"}, "1.5E-09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.equation);
        TPrediction p;
        p.values = c.values;
        EXPECT_TRUE(p.Calculate(userEquation(engine, c.equation, c.C)));
        EXPECT_EQ(p.result, c.expected);
    }
    EXPECT_TRUE(sp.shown.empty());
}

TEST(Prediction, ErrorBoxesLeaveTheResultAlone) {
    FormulaEngine engine;
    int closedFormCalls = 0;
    const TYestFunc overflowing = [&](std::span<const double> Xi) {
        ++closedFormCalls;
        return 5.0 * std::exp(Xi[1]);  // a closed-form model: overflow only raises the flag
    };
    struct Case {
        const char* what;
        std::vector<std::string> values;
        TYestFunc yest;
        const char* message;
    };
    const Case cases[] = {
        {"cell not a number", {"1", "abc"}, userEquation(engine, "C0+X1+X2", {1}),
         prediction_text::kInputError},
        {"empty cell", {""}, userEquation(engine, "C0+X1", {1}), prediction_text::kInputError},
        {"LN(0): division by zero", {"0"}, userEquation(engine, "C0*LN(X1)", {1}),
         prediction_text::kCalcError},
        {"SQRT of a negative", {"-4"}, userEquation(engine, "C0*SQRT(X1)", {1}),
         prediction_text::kCalcError},
        {"unreadable operand", {"1"}, userEquation(engine, "C0*X1+ABC", {1}),
         prediction_text::kCalcError},
        {"closed form overflows", {"1000"}, overflowing, prediction_text::kCalcError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompter sp;
        ScopedPrompter scope(sp);
        TPrediction p;
        p.values = c.values;
        p.result = "previous";
        EXPECT_FALSE(p.Calculate(c.yest));
        EXPECT_EQ(p.result, "previous");
        ASSERT_EQ(sp.shown.size(), 1u);
        EXPECT_FALSE(sp.shown[0].isQuestion);
        EXPECT_EQ(sp.shown[0].kind, MsgKind::Error);
        EXPECT_EQ(sp.shown[0].text, c.message);
    }
    EXPECT_EQ(closedFormCalls, 1);

    // A bad cell stops before the model is evaluated.
    ScriptedPrompter sp;
    ScopedPrompter scope(sp);
    TPrediction p;
    p.values = {"x"};
    EXPECT_FALSE(p.Calculate(overflowing));
    EXPECT_EQ(closedFormCalls, 1);
    EXPECT_EQ(sp.texts(), (std::vector<std::string>{"説明変数の入力エラー"}));
}

TEST(Prediction, ModelSeesXiFromIndexOne) {
    TPrediction p;
    p.values = {"2", "3"};
    std::vector<double> seen;
    EXPECT_TRUE(p.Calculate([&](std::span<const double> Xi) {
        seen.assign(Xi.begin(), Xi.end());
        return 0.0;
    }));
    EXPECT_EQ(seen, (std::vector<double>{0, 2, 3}));
    EXPECT_EQ(p.result, "0");
}

}  // namespace
}  // namespace curvalon
