#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/regression/NistSupport.h"
#include "formula/Derivative.h"
#include "formula/EquTexts.h"
#include "formula/EquationRegistry.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaTree.h"
#include "support/Prompter.h"

using namespace curvalon;

namespace {

struct DerivFixture : ::testing::Test {
    FormulaEngine eng;
    ScriptedPrompter pr;
    std::optional<ScopedPrompter> scope;
    void SetUp() override { scope.emplace(pr); }

    std::optional<double> eval(const std::string& f, const std::vector<double>& X, const std::vector<double>& C) {
        try {
            return eng.Func(f, X, C);
        } catch (const FormulaError&) {
            return std::nullopt;
        }
    }

    // Central differences of f in Ck at three step sizes, 10 times apart. Well conditioned when
    // every value exists, the function changes at all, and the three estimates agree (rounding
    // noise grows tenfold from one step to the next, so an estimate swamped by it does not
    // agree); then the middle one, else nullopt. `noise` is a bound for its rounding error;
    // `flat` tells that no step changed the value at all.
    std::optional<double> centralDifference(const std::string& f, const std::vector<double>& X,
                                            std::vector<double> C, int k, double* noise = nullptr,
                                            bool* flat = nullptr) {
        const double c = C[static_cast<std::size_t>(k)];
        const double s = std::max(1.0, std::fabs(c));
        double big = 0;
        auto diff = [&](double h) -> std::optional<double> {
            C[static_cast<std::size_t>(k)] = c + h;
            const auto p = eval(f, X, C);
            C[static_cast<std::size_t>(k)] = c - h;
            const auto m = eval(f, X, C);
            if (!p || !m) return std::nullopt;
            big = std::max({big, std::fabs(*p), std::fabs(*m)});
            return (*p - *m) / (2 * h);
        };
        const double h[3] = {1e-3 * s, 1e-4 * s, 1e-5 * s};
        const auto d1 = diff(h[0]), d2 = diff(h[1]), d3 = diff(h[2]);
        if (!d1 || !d2 || !d3 || !std::isfinite(*d1) || !std::isfinite(*d2) || !std::isfinite(*d3)) return std::nullopt;
        // A function that does not change at all: flat, or changing below its values' resolution.
        if (*d1 == 0 && *d2 == 0 && *d3 == 0) {
            if (flat) *flat = true;
            return std::nullopt;
        }
        const double eps = 2.3e-16;
        auto agree = [&](double a, double b, double step) {
            return std::fabs(a - b) <= 1e-5 * std::max(std::fabs(a), std::fabs(b)) + 4 * eps * big / step;
        };
        if (!agree(*d1, *d2, h[1]) || !agree(*d2, *d3, h[2])) return std::nullopt;
        if (noise) *noise = 4 * eps * big / h[1];
        return d2;
    }

    std::vector<std::string> derive(const std::string& f, int cmax, int xmax) {
        const TPDerivFormulas d = MakePDerivFormulas(eng, f, cmax, xmax);
        EXPECT_TRUE(d.ok()) << f << ": " << (d.failures.empty() ? "" : d.failures[0]);
        return d.formulas;
    }
};

// Negations moved to the front of products: "-a*b" reads as (-a)*b, the same value as -(a*b).
TNodeP hoistNeg(const TNodeP& t) {
    std::vector<TNodeP> arg;
    for (const TNodeP& a : t->arg) arg.push_back(hoistNeg(a));
    if ((t->kind == TNodeKind::nkMul || t->kind == TNodeKind::nkDiv) && arg[0]->kind == TNodeKind::nkNeg)
        return MakeNode(TNodeKind::nkNeg, {MakeNode(t->kind, {arg[0]->arg[0], arg[1]})});
    if (t->kind == TNodeKind::nkNeg && arg[0]->kind == TNodeKind::nkNeg) return arg[0]->arg[0];
    if (t->kind == TNodeKind::nkNum) return t;
    return MakeNode(t->kind, arg, t->index);
}

}  // namespace

// The texts a careful person would type: only what the engine reads, nothing to simplify.
TEST_F(DerivFixture, WritesSimplifiedFormulasTheEngineReads) {
    struct Case {
        const char* formula;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        // The registry's default entry, and a model with a minus that belongs in front.
        {"C0+C1*X1+C2*X1^2+C3*X1^3", {"1", "X1", "X1^2", "X1^3"}},
        {"C0*(1-EXP(-C1*X1))", {"1-EXP(-C1*X1)", "C0*X1*EXP(-C1*X1)"}},
        {"EXP(-C0*X1)/(C1+C2*X1)",
         {"-X1*EXP(-C0*X1)/(C1+C2*X1)", "-EXP(-C0*X1)/(C1+C2*X1)^2", "-X1*EXP(-C0*X1)/(C1+C2*X1)^2"}},
        // A negative factor is never written after an operator ("X1*-SIN(C0)" is refused).
        {"X1*COS(C0)", {"-X1*SIN(C0)"}},
        {"X2-X1*COS(C0)", {"X1*SIN(C0)"}},
        {"C1-X1*SIN(C0)", {"-X1*COS(C0)", "1"}},
        // -C0^2 is -(C0^2); (-C0)^2 is the square of -C0.
        {"-C0^2*X1", {"-2*C0*X1"}},
        {"(-C0)^2*X1", {"2*C0*X1"}},
        // Equal terms gathered, numbers folded, no factor 1 and no power 1, fractions reduced.
        {"C0*X1*C0", {"2*C0*X1"}},
        {"C0^1*X1+0*C0", {"X1"}},
        {"C0*X1/12*2", {"X1/6"}},
        {"3*C0^2/X1", {"6*C0/X1"}},
        {"X1^2/C0", {"-X1^2/C0^2"}},
        {"C0*X1^C1", {"X1^C1", "C0*X1^C1*LN(X1)"}},
        {"C0*10^(C1*X1)", {"10^(C1*X1)", "C0*X1*10^(C1*X1)*LN(10)"}},
        {"2^-C0*X1", {"-X1*2^-C0*LN(2)"}},
        // A negative power of a bracket keeps its exponent in brackets: "(...)^-1.5*C0" would
        // take C0 into the exponent.
        {"C0*(X1+C1)^-0.5", {"(X1+C1)^(-0.5)", "-0.5*C0*(X1+C1)^(-1.5)"}},
        {"C0/((1+EXP(C1-C2*X1))^(1/C3))",
         {"1/(1+EXP(C1-C2*X1))^(1/C3)", "-C0*(1+EXP(C1-C2*X1))^(-1/C3-1)*EXP(C1-C2*X1)/C3",
          "C0*X1*(1+EXP(C1-C2*X1))^(-1/C3-1)*EXP(C1-C2*X1)/C3",
          "C0*(1+EXP(C1-C2*X1))^(-1/C3)*LN(1+EXP(C1-C2*X1))/C3^2"}},
        {"LOG10(C0*X1)", {"1/(C0*LN(10))"}},
        {"SQRT(C0*X1)", {"X1/(2*SQRT(C0*X1))"}},
        {"C0^0.5*X1", {"0.5*X1*C0^-0.5"}},
        // Steps and roundings are flat; ABS goes through SGN; MIN and MAX through the step
        // that picks the argument, in the order they compare.
        {"C1*H0(X1-C0)+ROUND(C2)+INT(C2*X1)+CEIL(C2)+FLOOR(C2)+SGN(C2)+USF(C2)", {"0", "H0(X1-C0)", "0"}},
        {"C0*ABS(X1-C1)", {"ABS(X1-C1)", "-C0*SGN(X1-C1)"}},
        {"C0*MIN(X1,C1)", {"MIN(X1,C1)", "C0*H0(X1-C1)"}},
        {"C0*MAX(X1,C1)", {"MAX(X1,C1)", "C0*H0(C1-X1)"}},
        {"MIN(C0*X1,C1,C1*X2)", {"X1*USF(C1-C0*X1)*USF(C1*X2-MIN(C0*X1,C1))",
                                 "H0(C0*X1-C1)*USF(C1*X2-MIN(C0*X1,C1))+X2*H0(MIN(C0*X1,C1)-C1*X2)"}},
    };
    for (const Case& c : cases) {
        const int cmax = static_cast<int>(c.expected.size()) - 1;
        const std::vector<std::string> got = derive(c.formula, cmax, 2);
        ASSERT_EQ(got.size(), c.expected.size()) << c.formula;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k], c.expected[k]) << c.formula << " d/dC" << k;
            EXPECT_TRUE(eng.CheckFunc(got[k], cmax, 2)) << got[k];
        }
    }
    EXPECT_TRUE(pr.shown.empty());
}

// Trees written as text: brackets only where the language's rules need them, and the text
// reads back as the same tree. The cases are the places where the rules differ from school
// precedence.
TEST_F(DerivFixture, WritesTreesTheEngineReadsBack) {
    using N = TNodeKind;
    auto bin = [](N k, TNodeP a, TNodeP b) { return MakeNode(k, {std::move(a), std::move(b)}); };
    auto neg = [](TNodeP a) { return MakeNode(N::nkNeg, {std::move(a)}); };
    const TNodeP x1 = MakeX(1), c0 = MakeC(0), c1 = MakeC(1);
    const TNodeP sum = bin(N::nkAdd, x1, c0), ex = MakeNode(N::nkFunc, {x1}, 1);
    struct Case {
        TNodeP tree;
        const char* text;
    };
    const Case cases[] = {
        // "(X1+C0)^-2.5*C1" would raise to -(2.5*C1).
        {bin(N::nkMul, bin(N::nkPow, sum, neg(MakeNum(2.5))), c1), "(X1+C0)^(-2.5)*C1"},
        {bin(N::nkMul, bin(N::nkPow, x1, neg(MakeNum(2.5))), c1), "X1^-2.5*C1"},
        // "EXP(X1)/C0*C1" is EXP(X1)*(C1/C0), and "EXP(X1)*C0*C1" is EXP(X1)*(C0*C1).
        {bin(N::nkMul, bin(N::nkDiv, ex, c0), c1), "(EXP(X1)/C0)*C1"},
        {bin(N::nkMul, bin(N::nkMul, ex, c0), c1), "(EXP(X1)*C0)*C1"},
        {bin(N::nkMul, ex, bin(N::nkMul, c0, c1)), "EXP(X1)*(C0*C1)"},
        {bin(N::nkMul, bin(N::nkMul, c0, c1), ex), "C0*C1*EXP(X1)"},
        // Powers group to the left; a power of a power of a bracket needs its own bracket.
        {bin(N::nkPow, bin(N::nkPow, sum, MakeNum(2)), c1), "((X1+C0)^2)^C1"},
        {bin(N::nkPow, x1, bin(N::nkPow, c0, c1)), "X1^(C0^C1)"},
        // Unary minus only at the start or after "(".
        {bin(N::nkSub, x1, neg(c0)), "X1-(-C0)"},
        {bin(N::nkMul, x1, neg(c0)), "X1*(-C0)"},
        {neg(bin(N::nkPow, c0, MakeNum(2))), "-C0^2"},
        {bin(N::nkPow, neg(c0), MakeNum(2)), "(-C0)^2"},
        {neg(sum), "-(X1+C0)"},
        {bin(N::nkSub, x1, sum), "X1-(X1+C0)"},
        {MakeNode(N::nkMin, {neg(x1), c0}), "MIN(-X1,C0)"},
        {bin(N::nkMul, MakePi(), MakeNum(0.001)), "PI*0.001"},
    };
    for (const Case& c : cases) {
        const std::string text = WriteFormula(c.tree);
        EXPECT_EQ(text, c.text);
        const TNodeP back = ReadFormulaTree(eng, text, 2, 2);
        ASSERT_TRUE(back) << text;
        EXPECT_TRUE(SameTree(back, c.tree)) << text;
    }
}

// Numbers in the shortest text that reads back to the same value, without "E-" (which the
// language splits at the minus).
TEST_F(DerivFixture, NumbersReadBackToTheSameValue) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{0, "0"},         {2, "2"},          {0.1, "0.1"}, {1e-3, "0.001"}, {1.5e-7, "0.00000015"},
                 {123456, "123456"}, {1e20, "100000000000000000000"}, {2.5e21, "2.5E21"},
                 {1.0 / 3, "0.3333333333333333"}};
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.v), c.text);
        EXPECT_EQ(eng.Func(NumberText(c.v), {}, {}), c.v) << c.text;
    }
}

// Every function of the table against central differences inside its domain.
TEST_F(DerivFixture, EveryFunctionOfTheTable) {
    // Arguments where each function is smooth (a step or rounding away from its jumps).
    auto points = [](int fn) -> std::vector<double> {
        switch (fn) {
        case 2: case 6: case 11: return {0.3, 2.5, 40};           // LN LOG10 SQRT
        case 15: case 16: case 30: return {-0.7, 0.2, 0.75};        // ARCCOS ARCSIN ARCTANH
        case 32: return {0.25, 0.5, 0.6};                          // ARCSECH
        case 18: case 19: return {-3, 1.3, 2.5};                    // ARCCSC ARCSEC
        case 29: return {1.3, 2, 30};                               // ARCCOSH
        case 33: return {-4, 1.3, 3};                               // ARCCOTH
        case 26: case 27: case 31: case 23: case 24: return {-2.1, 0.4, 1.3};  // CSCH COTH ARCCSCH CSC COT
        case 5: case 22: return {-1.0, 0.3, 0.9};                   // TAN SEC
        default: return {-2.3, 0.37, 1.9};
        }
    };
    const std::vector<double> X{0, 1.0, 0.0};
    for (int fn = 1; fn <= kFunctionCount; ++fn) {
        const std::string name = FunctionName(fn);
        // C0 enters through a product and a sum so that the chain rule is exercised too.
        const std::string f = "C1*" + name + "(C0*X1+0.25)-X1";
        const std::vector<std::string> d = derive(f, 1, 2);
        ASSERT_EQ(d.size(), 2u);
        const bool flat = fn == 13 || fn == 14 || fn == 21 || fn >= 34;
        if (flat) {
            EXPECT_EQ(d[0], "0") << name;
            continue;
        }
        int checked = 0;
        for (double u : points(fn)) {
            const std::vector<double> C{u - 0.25, 1.7};
            const auto fd = centralDifference(f, X, C, 0);
            const auto g = eval(d[0], X, C);
            ASSERT_TRUE(g.has_value()) << name << " at " << u << ": " << d[0];
            if (!fd) continue;
            ++checked;
            EXPECT_NEAR(*g, *fd, 1e-6 * std::max(1.0, std::fabs(*fd))) << name << " at " << u << ": " << d[0];
        }
        EXPECT_EQ(checked, 3) << name;
    }
}

TEST_F(DerivFixture, RefusalsNameTheCoefficient) {
    // A formula the engine cannot evaluate: its message.
    TPDerivFormulas d = MakePDerivFormulas(eng, "C0*X1**2", 0, 1);
    ASSERT_EQ(d.failures.size(), 1u);
    EXPECT_EQ(d.failures[0], std::string(equ_text::kDerivUnreadable) + formula_text::kCalcError);
    EXPECT_EQ(d.formulas, std::vector<std::string>{""});

    // A product of 40 factors in C0 fits the operand table, its derivative (40 products of 40
    // factors) does not; the derivative in C1 is still given.
    std::string f = "C1*X1+SIN(C0+1)";
    for (int i = 2; i <= 40; ++i) f += "*SIN(C0+" + std::to_string(i) + ")";
    ASSERT_TRUE(eng.CheckFunc(f, 1, 1));
    d = MakePDerivFormulas(eng, f, 1, 1);
    ASSERT_EQ(d.failures.size(), 1u);
    EXPECT_EQ(d.failures[0], std::string("∂y/∂C0") + equ_text::kDerivTooLong);
    EXPECT_EQ(d.formulas[0], "");
    EXPECT_EQ(d.formulas[1], "X1");
    EXPECT_TRUE(pr.shown.empty());
}

namespace {
std::string nested(const std::string& fn, int depth, const std::string& inner) {
    std::string f;
    for (int i = 0; i < depth; ++i) f += fn + "(";
    f += inner;
    return f + std::string(static_cast<std::size_t>(depth), ')');
}
}  // namespace

// Deep nestings: the derivative of f(f(...(u))) is a product of one factor per level, each as
// deep as its level, so it grows with the square of the depth. What fits is given and right;
// what cannot be written is refused, with work (nodes made) in proportion to the formula and
// not to the derivative it would have given.
TEST_F(DerivFixture, DeepNestingsAreDerivedOrRefusedWithBoundedWork) {
    // Sixty sines: C1 stands outside, C0 inside all of them.
    const std::string f = nested("SIN", 60, "C0*X1") + "+C1";
    ASSERT_TRUE(eng.CheckFunc(f, 1, 1));
    const std::uint64_t before = FormulaNodesMade();
    const std::vector<std::string> d = derive(f, 1, 1);
    EXPECT_LT(FormulaNodesMade() - before, 40000u);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1], "1");
    for (const std::vector<double>& C : {std::vector<double>{0.7, 2.0}, {-1.3, 0.0}, {0.25, 1.0}}) {
        const std::vector<double> X{0, 1.1};
        const auto fd = centralDifference(f, X, C, 0);
        const auto g = eval(d[0], X, C);
        ASSERT_TRUE(fd && g) << C[0];
        EXPECT_NEAR(*g, *fd, 1e-7 * std::max(1.0, std::fabs(*fd))) << C[0];
    }

    // Refused for its length, the derivative in C1 still given. 6000 levels of EXP make a text
    // of 30 KB, 700 of SIN one of a few KB; the 400-deep product fits the operand table.
    struct Case {
        std::string f;
        std::string d1;
    };
    const Case refused[] = {
        {nested("EXP", 400, "C0*X1") + "+C1", "1"},
        {nested("EXP", 6000, "C0*X1") + "+C1", "1"},
        {nested("SIN", 700, "C0*X1+C1"), ""},
        {nested("LN", 300, "C0*X1") + "*C1", nested("LN", 300, "C0*X1")},
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(eng.CheckFunc(c.f, 1, 1)) << c.f.size();
        const std::uint64_t start = FormulaNodesMade();
        const TPDerivFormulas r = MakePDerivFormulas(eng, c.f, 1, 1);
        const std::uint64_t made = FormulaNodesMade() - start;
        ASSERT_FALSE(r.failures.empty()) << c.f.size();
        EXPECT_EQ(r.failures[0], std::string("∂y/∂C0") + equ_text::kDerivTooLong) << c.f.size();
        EXPECT_EQ(r.formulas[0], "");
        EXPECT_EQ(r.formulas[1], c.d1) << c.f.size();
        EXPECT_EQ(r.failures.size(), c.d1.empty() ? 2u : 1u) << c.f.size();
        // A few hundred nodes per character of the formula at most; the derivatives above, written
        // out, would take millions of nodes.
        EXPECT_LT(made, 200 * c.f.size()) << c.f.size();
    }
    EXPECT_TRUE(pr.shown.empty());
}

// A long product with a coefficient in each factor: each derivative is the product of the other
// factors. Level by level, each derivative would be taken apart and built again at every factor
// above the one holding the coefficient; the chain is taken into one product instead, so the
// nodes made grow with the number of derivatives times the length, not times its square.
TEST_F(DerivFixture, LongProductChainsAreBuiltOnce) {
    for (int n : {40, 160}) {
        std::string f;
        for (int i = 0; i < n; ++i) f += (i ? "*(C" : "(C") + std::to_string(i) + "+X1)";
        ASSERT_TRUE(eng.CheckFunc(f, n - 1, 1)) << n;
        const std::uint64_t before = FormulaNodesMade();
        const std::vector<std::string> d = derive(f, n - 1, 1);
        const std::uint64_t made = FormulaNodesMade() - before;
        ASSERT_EQ(d.size(), static_cast<std::size_t>(n));
        EXPECT_LT(made, 40u * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n)) << n;
        // The value: the product of the other factors, at values near 1 so that it stays finite.
        const std::vector<double> X{0, 0.1};
        std::vector<double> C(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) C[static_cast<std::size_t>(i)] = 0.9 + 0.002 * (i % 7);
        for (int k : {0, 1, n / 2, n - 2, n - 1}) {
            double want = 1;
            for (int i = 0; i < n; ++i)
                if (i != k) want *= C[static_cast<std::size_t>(i)] + X[1];
            const auto g = eval(d[static_cast<std::size_t>(k)], X, C);
            ASSERT_TRUE(g.has_value()) << n << " d/dC" << k;
            EXPECT_NEAR(*g, want, 1e-13 * want) << n << " d/dC" << k;
        }
    }
}

// A subexpression that occurs many times is derived once: a sum of 200 equal products.
TEST_F(DerivFixture, RepeatedSubexpressionsAreSharedNotCopied) {
    const std::string term = "C0*EXP(-C1*X1)*SIN(C0+X1)";
    std::string f = term;
    for (int i = 1; i < 100; ++i) f += "+" + term;
    ASSERT_TRUE(eng.CheckFunc(f, 1, 1));
    const std::vector<std::string> d = derive(f, 1, 1);
    // The equal terms are gathered into one.
    EXPECT_EQ(d[1], "-100*C0*X1*EXP(-C1*X1)*SIN(C0+X1)");
    const std::vector<double> X{0, 0.8};
    const std::vector<double> C{1.5, 0.3};
    const auto fd = centralDifference(f, X, C, 0);
    const auto g = eval(d[0], X, C);
    ASSERT_TRUE(fd && g);
    EXPECT_NEAR(*g, *fd, 1e-7 * std::fabs(*fd));
}

// Generated formulas are stored in Equation.txt like typed ones, commas of MIN included.
TEST_F(DerivFixture, StoredInTheRegistryLikeTypedFormulas) {
    const std::string f = "C0*MAX(X1,C1)+C2*EXP(-C1*X1)";
    TEquationEntry e;
    e.formulaCell = std::string(equ_text::kEntryPrefix) + f;
    e.dYdC = derive(f, 2, 1);
    EquationRegistry reg;
    reg.entries = {e};
    const std::string text = reg.FormatText();
    std::vector<std::string> lines;
    for (std::size_t a = 0, b; a < text.size(); a = b + 1) {
        b = text.find('\n', a);
        if (b == std::string::npos) b = text.size();
        std::string line = text.substr(a, b - a);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    EquationRegistry back;
    back.ParseLines(lines);
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0], e);
}

// The NIST models: the generated formulas give the values of the published ones at the
// certified values and at both starts, over every observation, to 1e-12 of the value (where the
// published formula gives exactly 0, of the largest value of that derivative over the data).
TEST_F(DerivFixture, NistModelsAgreeWithTheirGivenDerivatives) {
    for (const std::string& name : nist::NonlinearNames()) {
        const nist::Problem p = nist::LoadProblem(name);
        const std::string model = p.meta["model_curvalon"].str;
        const std::vector<std::string> given = p.meta["derivatives_curvalon"].strings();
        const int nc = FormulaEngine::CountPrm(model);
        ASSERT_EQ(static_cast<int>(given.size()), nc) << name;
        const std::vector<std::string> gen = derive(model, nc - 1, p.m);
        ASSERT_EQ(gen.size(), given.size()) << name;
        const std::size_t n = p.x.size() / static_cast<std::size_t>(p.m);
        for (const char* at : {"certified_params", "start1", "start2"}) {
            const std::vector<double> C = p.meta[at].numbers();
            for (int k = 0; k < nc; ++k) {
                std::vector<double> want(n), got(n);
                double largest = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    std::vector<double> X{0};
                    const std::size_t m = static_cast<std::size_t>(p.m);
                    for (std::size_t j = 0; j < m; ++j) X.push_back(p.x[i * m + j]);
                    want[i] = eng.Func(given[static_cast<std::size_t>(k)], X, C);
                    got[i] = eng.Func(gen[static_cast<std::size_t>(k)], X, C);
                    largest = std::max(largest, std::fabs(want[i]));
                }
                for (std::size_t i = 0; i < n; ++i) {
                    const double scale = want[i] != 0 ? std::fabs(want[i]) : largest;
                    EXPECT_LE(std::fabs(got[i] - want[i]), 1e-12 * scale)
                        << name << " " << at << " row " << i << " d/dC" << k << ": " << gen[static_cast<std::size_t>(k)]
                        << " = " << got[i] << ", given " << want[i];
                }
            }
        }
    }
}

namespace {

// Random formulas in the language's own syntax, brackets and odd groupings included ("a^b^c",
// "-a^b", "(a+b)/c*d", "a^-b"), so that the reading of the text is tested with the rules.
class RandomFormula {
public:
    explicit RandomFormula(unsigned seed) : rng_(seed) {}

    std::string make() { return (pick(6) == 0 ? "-" : "") + expr(4); }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string atom() {
        static const char* const atoms[] = {"C0", "C1", "C2", "C3", "X1", "X2", "C0", "C1", "C2",
                                            "0.5", "2", "3", "1.5", "PI", "10"};
        return atoms[pick(15)];
    }

    std::string expr(int depth) {
        if (depth == 0 || pick(10) < 2) return atom();
        switch (pick(12)) {
        case 0:
        case 1: return expr(depth - 1) + "+" + expr(depth - 1);
        case 2: return expr(depth - 1) + "-" + expr(depth - 1);
        case 3:
        case 4: return expr(depth - 1) + "*" + expr(depth - 1);
        case 5: return expr(depth - 1) + "/" + "(" + expr(depth - 1) + "+3)";
        case 6: {
            // Powers with small exponents, sometimes a negated code right after "^".
            static const char* const e[] = {"2", "3", "-2", "0.5", "C1", "-C2", "X1", "(C0-X2)"};
            return "(" + expr(depth - 1) + ")^" + e[pick(8)] + (pick(3) == 0 ? std::string("^2") : "");
        }
        case 7: return "(-" + expr(depth - 1) + ")";
        case 8: return std::string(pick(2) ? "MIN(" : "MAX(") + expr(depth - 1) + "," + expr(depth - 1) + ")";
        default: return function(depth);
        }
    }

    // A function of the table with an argument kept in its domain most of the time.
    std::string function(int depth) {
        const int fn = 1 + pick(kFunctionCount);
        const std::string name = FunctionName(fn);
        const std::string a = expr(depth - 1);
        switch (fn) {
        case 2: case 6: case 11: return name + "(ABS(" + a + ")+0.5)";
        case 15: case 16: case 30: case 32: return name + "(1/(2+SQR(" + a + ")))";
        // ARCCSCH(0) is infinite by definition, and a formula can come back from there.
        case 18: case 19: case 29: case 31: case 33: return name + "(2+SQR(" + a + "))";
        case 1: case 7: case 8: return name + "(SIN(" + a + "))";
        default: return name + "(" + a + ")";
        }
    }

    std::mt19937 rng_;
};

}  // namespace

// Random formulas: the generated derivatives agree with central differences wherever those
// are well conditioned (every value exists and two step sizes agree); the texts read back as
// the trees they were written from; and a generated text can be differentiated again.
TEST_F(DerivFixture, RandomFormulasAgreeWithCentralDifferences) {
    constexpr int kFormulas = 1200;
    RandomFormula gen(20240611);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coef(0.3, 1.6), var(-2.0, 2.0);
    int formulas = 0, checked = 0, secondChecked = 0, skipped = 0;
    while (formulas < kFormulas) {
        const std::string f = gen.make();
        const TNodeP tree = ReadFormulaTree(eng, f, 3, 4);
        ASSERT_TRUE(tree) << f;
        ++formulas;
        const std::vector<std::string> d = derive(f, 3, 2);
        ASSERT_EQ(d.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            const std::string& dk = d[static_cast<std::size_t>(k)];
            ASSERT_TRUE(eng.CheckFunc(dk, 3, 2)) << f << " d/dC" << k << ": " << dk;
            // Written faithfully: read back, the text is the tree that was differentiated.
            const TNodeP back = ReadFormulaTree(eng, dk, 3, 4);
            ASSERT_TRUE(back) << dk;
            EXPECT_TRUE(SameTree(hoistNeg(back), hoistNeg(Differentiate(tree, k)))) << f << " d/dC" << k << ": " << dk;
        }
        for (int point = 0; point < 3; ++point) {
            const std::vector<double> X{0, var(rng), var(rng)};
            std::vector<double> C(4);
            for (double& c : C) c = coef(rng) * (rng() % 2 ? 1 : -1);
            for (int k = 0; k < 4; ++k) {
                const std::string& dk = d[static_cast<std::size_t>(k)];
                if (!UsesCoef(tree, k)) {
                    EXPECT_EQ(dk, "0") << f << " d/dC" << k;
                    continue;
                }
                double noise = 0;
                bool flat = false;
                const auto fd = centralDifference(f, X, C, k, &noise, &flat);
                const auto g = eval(dk, X, C);
                // Flat at every step: agreement is an exact 0; a derivative too small to change
                // the value at any step cannot be judged.
                if (flat && g && *g == 0) {
                    ++checked;
                    continue;
                }
                if (!fd) {
                    ++skipped;
                    continue;
                }
                ASSERT_TRUE(g.has_value()) << f << " d/dC" << k << ": " << dk;
                ++checked;
                EXPECT_LE(std::fabs(*g - *fd), 1e-5 * std::max(std::fabs(*fd), std::fabs(*g)) + 10 * noise)
                    << f << " d/dC" << k << ": " << dk << " = " << *g << ", differences " << *fd;
            }
            // Second derivatives: the generated text is valid input for another round.
            if (point == 0) {
                for (int k = 0; k < 4; ++k) {
                    const std::string& dk = d[static_cast<std::size_t>(k)];
                    if (dk == "0") continue;
                    const std::vector<std::string> dd = derive(dk, 3, 2);
                    ASSERT_EQ(dd.size(), 4u) << dk;
                    const int j = static_cast<int>(rng() % 4);
                    double noise = 0;
                    const auto fd = centralDifference(dk, X, C, j, &noise);
                    const auto g = eval(dd[static_cast<std::size_t>(j)], X, C);
                    if (!fd || !g) continue;
                    ++secondChecked;
                    EXPECT_LE(std::fabs(*g - *fd), 1e-5 * std::max(std::fabs(*fd), std::fabs(*g)) + 10 * noise)
                        << dk << " d/dC" << j << ": " << dd[static_cast<std::size_t>(j)];
                }
            }
        }
    }
    // The comparison has to have happened at most points, not been skipped away.
    RecordProperty("checked", checked);
    RecordProperty("skipped", skipped);
    RecordProperty("second", secondChecked);
    EXPECT_GT(checked, 2 * skipped) << "checked " << checked << ", skipped " << skipped;
    EXPECT_GT(secondChecked, kFormulas / 5);
    EXPECT_TRUE(pr.shown.empty());
}
