// The fits and the result tables: every ending of the iteration with its message, coefficients
// held constant, the finite-difference rule, table texts, and parity of the three ways of
// giving a model.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NistSupport.h"
#include "formula/EquCurves.h"
#include "regression/CalProb.h"
#include "regression/FitTexts.h"
#include "support/NumberFormat.h"
#include "support/Progress.h"
#include "support/Prompter.h"
#include "regression/Model.h"
#include "regression/RegressionText.h"

namespace curvalon {
namespace {

using nist::Engine;

struct Recorder : TFitListener {
    std::vector<std::string> panels;
    int stopAfter = -1;
    void StepAccepted(TFitState& s) override {
        panels.push_back(s.tables.Status2);
        if (stopAfter >= 0 && static_cast<int>(panels.size()) >= stopAfter) s.isCalStop = true;
    }
    void StatusChanged(const std::string& p) override { panels.push_back(p); }
};

// Logistic data from known coefficients with a small deterministic wobble.
TFitState LogisticState(int idEq, bool analytic, std::vector<double> start = {10, 2, 0.5}) {
    TFitState s;
    std::vector<double> x, y;
    for (int i = 0; i < 40; ++i) {
        const double xi = i * 0.25;
        x.push_back(xi);
        y.push_back(12 / (1 + std::exp(3 - 0.8 * xi)) + 0.05 * std::sin(7.0 * i));
    }
    SetObservations(s, y, x, 1, std::vector<double>(y.size(), 1.0));
    s.engine = &Engine();
    SetUpResultTables(s.tables, 5);
    s.idEq = idEq;
    s.NC = 3;
    if (idEq == 9) {
        s.Equ = Engine().ReformFunc("C0/(1+EXP(C1-C2*X1))");
        s.DerivFunc = {"1/(1+EXP(C1-C2*X1))", "-C0*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2",
                       "C0*X1*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2"};
    } else {
        s.DerivFunc = CatalogueDerivFuncs(idEq, 3);
    }
    s.isAutoDerivative = !analytic;
    s.C = start;
    s.ConstChecked.assign(3, false);
    s.SetFreeCoefficients();
    s.dC.assign(3, 1e-6);
    s.TolC.assign(3, 1e-9);
    SetCoefficientRowCount(s.tables, 3);
    ClearResultTables(s);
    s.isCalStop = false;
    return s;
}

TEST(MarquardtFit, ConvergesWithStatusAndTablesAndCatalogueFormulaParity) {
    // The catalogue model, the same model typed as an equation with numeric derivatives and
    // with derivative formulas reach the same estimates and standard errors.
    struct Case { int idEq; bool analytic; };
    std::vector<std::vector<double>> C, SE;
    for (Case c : {Case{2, false}, Case{2, true}, Case{9, false}, Case{9, true}}) {
        // Tolerance 1e-9: below what finite differences resolve at the minimum, where the fit
        // must still end converged rather than reject steps until λ runs into its limit.
        TFitState s = LogisticState(c.idEq, c.analytic);
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        Recorder rec;
        const TFitOutcome o = MarquardtFit(s, &rec);
        ASSERT_EQ(o.status, TFitStatus::fsConverged) << o.reason << " model " << c.idEq << (c.analytic ? " formulas" : " differences");
        EXPECT_TRUE(pr.shown.empty());
        EXPECT_TRUE(s.isRegressOK);
        ASSERT_GE(rec.panels.size(), 2u);
        EXPECT_EQ(rec.panels.back(), "反復回数：" + std::to_string(o.iterations) + "(収束)");
        EXPECT_EQ(rec.panels.front().rfind("反復回数：", 0), 0u);
        EXPECT_EQ(s.tables.Results[4][1], "40");
        EXPECT_EQ(s.tables.Coefficients[1][1], FormatGeneral(s.C[0], 7));
        C.push_back(s.C);
        SE.push_back(s.SE);
    }
    for (std::size_t r = 1; r < C.size(); ++r)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(C[r][k], C[0][k], 1e-5 * std::fabs(C[0][k])) << r << "," << k;
            EXPECT_NEAR(SE[r][k], SE[0][k], 1e-4 * SE[0][k]) << r << "," << k;
        }
}

TEST(MarquardtFit, TablesAreTheSameWhetherEachStepIsShownOrNot) {
    // Without a listener the goodness-of-fit table and the residuals are formed once, at the
    // point the fit ends with; the catalogue model and the typed equation with derivative
    // formulas form the Jacobian in the pass of the trial's residuals. Every ending must leave the same tables
    // and numbers as a fit that shows each step. 40 observations, and 3000 with unequal
    // weights over several blocks.
    struct Case {
        int idEq;
        bool analytic;
        int itmax;
        bool many;
    };
    const Case cases[] = {{2, true, 100, false},  {9, true, 100, false}, {9, false, 100, false},
                          {2, false, 100, false}, {2, true, 2, false},   {9, true, 3, false},
                          {2, true, 100, true},   {9, true, 100, true},  {9, false, 100, true}};
    for (const Case& c : cases) {
        auto run = [&](bool shown) {
            TFitState s = LogisticState(c.idEq, c.analytic, {9, 2.5, 0.6});
            if (c.many) {
                std::vector<double> x, y, w;
                for (int i = 0; i < 3000; ++i) {
                    const double xi = i * 0.004;
                    x.push_back(xi);
                    y.push_back(12 / (1 + std::exp(3 - 0.8 * xi)) + 0.05 * std::sin(7.0 * i));
                    w.push_back(1 + (i % 3));
                }
                SetObservations(s, y, x, 1, w);
            }
            s.itmax = c.itmax;
            Recorder rec;
            const TFitOutcome o = MarquardtFit(s, shown ? &rec : nullptr);
            return std::make_tuple(o.status, o.iterations, s.C, s.SSQ, s.tables.Results,
                                   s.tables.Coefficients, s.numbers.R2, s.numbers.AIC,
                                   s.numbers.REm, s.numbers.RErms, s.numbers.ssq, s.Rsdl);
        };
        const auto withListener = run(true);
        const auto without = run(false);
        EXPECT_EQ(withListener, without) << c.idEq << " " << c.analytic << " " << c.itmax;
        EXPECT_NE(std::get<4>(without)[0][1], "") << "the table was filled";
    }
}

TEST(MarquardtFit, EndingsAndMessages) {
    {  // the model cannot be evaluated at the start
        TFitState s = LogisticState(9, false);
        s.Equ = Engine().ReformFunc("C0*LN(C1*X1)+C2");
        s.C = {1, -1, 0};
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        const TFitOutcome o = MarquardtFit(s);
        EXPECT_EQ(o.status, TFitStatus::fsFailed);
        ASSERT_EQ(pr.texts(), std::vector<std::string>{fit_text::kBadStart});
        EXPECT_FALSE(s.isRegressOK);
    }
    {  // a start that makes every step worse: λ runs into its limit
        TFitState s = LogisticState(2, true, {10, 2, 0.5});
        s.ramdamx = 1e-30;
        s.C = {1, 5, 0.01};
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        const TFitOutcome o = MarquardtFit(s);
        EXPECT_EQ(o.status, TFitStatus::fsLambdaLimit);
        ASSERT_EQ(pr.texts(), std::vector<std::string>{fit_text::kLambdaLimit});
        EXPECT_EQ(pr.shown[0].kind, MsgKind::Warning);
    }
    {  // the iteration limit ends quietly; rejected trials count
        TFitState s = LogisticState(2, true, {5, 1, 0.2});
        s.itmax = 2;
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        const TFitOutcome o = MarquardtFit(s);
        EXPECT_EQ(o.status, TFitStatus::fsIterationLimit);
        EXPECT_GT(o.iterations, 2);
        EXPECT_TRUE(pr.shown.empty());
        EXPECT_TRUE(s.isRegressOK);
    }
    {  // the stop command, seen at the next accepted step; tables show the one before
        TFitState s = LogisticState(2, true, {5, 1, 0.2});
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        Recorder rec;
        rec.stopAfter = 1;
        const TFitOutcome o = MarquardtFit(s, &rec);
        EXPECT_EQ(o.status, TFitStatus::fsStopped);
        EXPECT_EQ(rec.panels.size(), 1u);
        EXPECT_EQ(o.accepted, 2);
        EXPECT_TRUE(pr.shown.empty());
    }
    {  // a fault during the iteration: the calculation-error box, earlier results kept
        TFitState s = LogisticState(9, true, {5, 1, 0.2});
        s.DerivFunc[0] = "1/(C0-C0)";
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        const TFitOutcome o = MarquardtFit(s);
        EXPECT_EQ(o.status, TFitStatus::fsFailed);
        ASSERT_EQ(pr.texts(), std::vector<std::string>{fit_text::kCalcFailed});
        EXPECT_EQ(pr.shown[0].kind, MsgKind::Error);
    }
}

// A state for the observations (x, y) with the user's equation, equal weights and the
// program's default conditions.
TFitState EquationState(const std::vector<double>& x, const std::vector<double>& y, const char* equ,
                        std::vector<double> start, double tol) {
    TFitState s;
    SetObservations(s, y, x, 1, std::vector<double>(y.size(), 1.0));
    s.engine = &Engine();
    SetUpResultTables(s.tables, 5);
    s.idEq = 9;
    s.Equ = Engine().ReformFunc(equ);
    s.NC = static_cast<int>(start.size());
    s.C = std::move(start);
    s.ConstChecked.assign(s.C.size(), false);
    s.SetFreeCoefficients();
    s.isAutoDerivative = true;
    s.dC.assign(s.C.size(), 1e-6);
    s.TolC.assign(s.C.size(), tol);
    SetCoefficientRowCount(s.tables, s.NC);
    ClearResultTables(s);
    s.isCalStop = false;
    return s;
}

TEST(MarquardtFit, EndsAtTheMinimumNotWhereDampingHeldTheStepSmall) {
    // The bundled growth curve, logistic model, initial values 1, 1, 1: the damped steps grow
    // small long before the minimum. Reference: scipy least_squares (Levenberg–Marquardt,
    // tolerances 1e-15), SSR and standard errors from its Jacobian.
    const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                   13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const std::vector<double> y = {0.0329, 0.0626, 0.0866, 0.1655, 0.3001, 0.4802, 0.7328,
                                   1.0282, 1.3208, 1.4885, 1.6196, 1.6838, 1.8265, 1.7636,
                                   1.8600, 1.9393, 1.8480, 1.8210, 1.8686, 1.8585, 1.7337,
                                   1.7913, 1.9284, 1.7625, 1.7927};
    const double C[] = {1.836199165700745, 4.176933462393415, 0.6304328972998912};
    const double SE[] = {0.014053358712720523, 0.20438145411910102, 0.030921611916953994};
    const double SSR = 0.05238606568361034;
    for (bool analytic : {false, true}) {
        TFitState s = EquationState(x, y, "C0/(1+EXP(C1-C2*X1))", {1, 1, 1}, 1e-6);
        s.idEq = 2;
        s.DerivFunc = CatalogueDerivFuncs(2, 3);
        s.isAutoDerivative = !analytic;
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        const TFitOutcome o = MarquardtFit(s);
        const char* how = analytic ? "formulas" : "differences";
        ASSERT_EQ(o.status, TFitStatus::fsConverged) << how;
        EXPECT_NEAR(s.SSQ * s.Wsum, SSR, 1e-9 * SSR) << how;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.C[k], C[k], 1e-6 * std::fabs(C[k])) << how << " C" << k;
            EXPECT_NEAR(s.SE[k], SE[k], 1e-5 * SE[k]) << how << " SE" << k;
        }
    }
}

TEST(MarquardtFit, TighterToleranceStillConvergesToTheSameMinimum) {
    // An exponential with an offset through a dozen noisy points, numeric derivatives: every
    // tolerance ends converged on the minimum. Reference: scipy least_squares (LM, analytic
    // Jacobian, tolerances 1e-15).
    std::vector<double> x;
    for (int i = 0; i < 12; ++i) x.push_back(i);
    const std::vector<double> y = {46.8,  46.81, 54.76, 62.09, 63.47,  68.05,
                                   80.08, 85.95, 90.72, 104.98, 116.43, 123.67};
    const double C[] = {37.06537192900907, 0.104541715968059, 8.40914585003279};
    for (double tol : {1e-6, 1e-8, 1e-10}) {
        TFitState s = EquationState(x, y, "C0*EXP(C1*X1)+C2", {40, 0.1, 0}, tol);
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        const TFitOutcome o = MarquardtFit(s);
        ASSERT_EQ(o.status, TFitStatus::fsConverged) << "tolerance " << tol << ": " << o.reason;
        EXPECT_TRUE(pr.shown.empty());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.C[k], C[k], 1e-6 * std::fabs(C[k])) << "tolerance " << tol << " C" << k;
    }
}

TEST(MarquardtFit, TrialStepsThatCannotBeEvaluatedAreRejected) {
    // From the first NIST start, the first Gauss–Newton steps of these problems leave the range
    // where the model can be evaluated (EXP overflows, a power of a negative number). Such a
    // step is rejected and λ grows; it is no calculation error.
    for (const char* name : {"BoxBOD", "Rat43", "MGH17"}) {
        const auto p = nist::LoadProblem(name);
        const auto r = nist::FitNonlinear(p, 1, true, nist::kDefault);
        EXPECT_NE(r.outcome.status, TFitStatus::fsFailed) << name << ": " << r.outcome.reason;
        for (const auto& m : r.messages) EXPECT_NE(m, fit_text::kCalcFailed) << name;
    }
}

TEST(MarquardtFit, PredictedChangeIsTheChangeOfALinearModel) {
    // For a model linear in its coefficients the damped step's predicted change of the sum of
    // squares is exact, whatever λ and however differently the columns are scaled.
    const double J[6][2] = {{1e-3, 2e3}, {2e-3, -1e3}, {-1e-3, 3e3}, {4e-3, 1e3}, {0, -2e3}, {3e-3, 0}};
    const double r[6] = {0.5, -1.2, 0.3, 2.0, -0.7, 1.1};
    TMatrix N = NewMatrix(2, 2), R = NewMatrix(2, 2);
    double g[2] = {0, 0};
    for (int i = 0; i < 6; ++i)
        for (int u = 0; u < 2; ++u) {
            g[u] += J[i][u] * r[i];
            for (int v = 0; v < 2; ++v) N[u][v] += J[i][u] * J[i][v];
        }
    R[0][0] = std::sqrt(N[0][0]);
    R[0][1] = N[0][1] / R[0][0];
    R[1][1] = std::sqrt(N[1][1] - R[0][1] * R[0][1]);
    for (double lambda : {0.0, 1e-3, 0.3, 7.0}) {
        // (N + λ·diag N) δ = −Jᵀr
        const double a = N[0][0] * (1 + lambda), b = N[0][1], d = N[1][1] * (1 + lambda);
        const double det = a * d - b * b;
        const std::vector<double> delta = {(-g[0] * d + g[1] * b) / det, (-g[1] * a + g[0] * b) / det};
        double before = 0, after = 0;
        for (int i = 0; i < 6; ++i) {
            const double ri = r[i] + J[i][0] * delta[0] + J[i][1] * delta[1];
            before += r[i] * r[i];
            after += ri * ri;
        }
        EXPECT_NEAR(fit_detail::PredictedChange(R, N, delta, lambda, 2), after - before,
                    1e-12 * before) << "λ " << lambda;
    }
}

TEST(MarquardtFit, RankZeroSystemEndsRightAfterTheSolverMessage) {
    TFitState s = LogisticState(9, false);
    s.Equ = Engine().ReformFunc("C0*X1/1E30");
    s.DerivFunc = {"X1/1E30"};
    s.NC = 1;
    s.C = {1};
    s.ConstChecked.assign(1, false);
    s.SetFreeCoefficients();
    s.isAutoDerivative = false;
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    const TFitOutcome o = MarquardtFit(s);
    EXPECT_EQ(o.status, TFitStatus::fsFailed);
    EXPECT_EQ(pr.texts(), std::vector<std::string>{regression_text::kJacobianNearZero});
}

TEST(MarquardtFit, ConstantCoefficientKeepsValueAndShowsConstant) {
    TFitState s = LogisticState(2, false, {12, 2, 0.5});
    s.ConstChecked = {true, false, false};
    s.SetFreeCoefficients();
    s.ramdamx = 1e12;
    ASSERT_EQ(s.NP, 2);
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    const TFitOutcome o = MarquardtFit(s);
    EXPECT_EQ(o.status, TFitStatus::fsConverged);
    EXPECT_EQ(s.C[0], 12);
    EXPECT_EQ(s.tables.Coefficients[1][1], "12");
    EXPECT_EQ(s.tables.Coefficients[1][2], "(Constant)");
    EXPECT_EQ(s.tables.Coefficients[1][3], "");
    EXPECT_NE(s.tables.Coefficients[2][2], "");
}

TEST(FiniteDifference, RefinementRule) {
    // Agreement at the first pair: its d2, as ever.
    EXPECT_DOUBLE_EQ(RefinedDifference(1.0, 1.0, 1e-2, 1e-3, [](double h) { return 1.0 + 3 * h; }),
                     (1.0 + 3 * 1e-3 - 1.0) / 1e-3);
    // A true zero derivative stays 0.
    EXPECT_EQ(RefinedDifference(1.0, 1.0, 1e-6, 1e-9, [](double) { return 1.0; }), 0.0);
    // A large derivative never agreeing within a tight tolerance: rounding decides the pair's
    // difference from the start, and the estimate is taken instead of refining into zeros.
    const double r0 = 240.0;
    const double d = RefinedDifference(r0, r0, 1e-6, 1e-15, [&](double h) { return r0 + 5e4 * h; });
    EXPECT_NEAR(d, 5e4, 5e4 * 1e-6);
    // Below 1e-20 without agreement (no rounding scale to go by): the closest pair.
    int calls = 0;
    const double d2 = RefinedDifference(0.0, 0.0, 1e-6, 0.0, [&](double h) {
        ++calls;
        return 2 * h + (calls % 2 ? 1e-30 : -1e-30);
    });
    EXPECT_NEAR(d2, 2.0, 1e-6);
}

TEST(FiniteDifference, TighterToleranceIsNeverWorse) {
    // Weighted residuals w·(y − f(C + h)) of a good fit (y close to f) with a curved f: a
    // tolerance tighter than the accuracy a forward difference can reach refines into the
    // rounding of the residuals. The derivative must stay as good as the one a loose tolerance
    // gives, within rounding, at every tolerance.
    struct Case {
        const char* name;
        double w, y;
        double (*f)(double h);
        double slope;  // ∂r/∂C at h = 0
    };
    const Case cases[] = {
        {"exponential", 0.3, 1000.0 + 1e-9, [](double h) { return 1000 * std::exp(h); }, -0.3 * 1000},
        {"steep logistic", 0.1, 7.0, [](double h) { return 7 / (1 + std::exp(-20 * (0.37 + h))); },
         -0.1 * 7 * 20 * std::exp(-20 * 0.37) / std::pow(1 + std::exp(-20 * 0.37), 2)},
        {"power", 1.0, 2.5, [](double h) { return std::pow(2.5, 1 + h) / 2.5 * 2.5; },
         -std::log(2.5) * 2.5},
    };
    for (const Case& c : cases) {
        const double r0 = c.w * (c.y - c.f(0));
        auto at = [&](double h) { return c.w * (c.y - c.f(h)); };
        const double loose = std::fabs(RefinedDifference(r0, c.w * c.y, 1e-3, 1e-2 * std::fabs(c.slope), at) - c.slope);
        for (double tol : {1e-6, 1e-8, 1e-10, 1e-12, 1e-14, 0.0}) {
            const double err = std::fabs(RefinedDifference(r0, c.w * c.y, 1e-6, tol, at) - c.slope);
            // A forward difference can reach about √ε of relative accuracy.
            EXPECT_LE(err, std::max(loose, 1e-7 * std::fabs(c.slope))) << c.name << " tol " << tol;
        }
    }
}

TEST(Statistics, PerfectFitShowsNotPossibleAndDoesNotAbort) {
    TFitState s;
    std::vector<double> x = {1, 2, 3, 4, 5}, y;
    for (double v : x) y.push_back(1 + 2 * v);
    SetObservations(s, y, x, 1, std::vector<double>(5, 1.0));
    s.engine = &Engine();
    SetUpResultTables(s.tables, 5);
    s.idEq = 1;
    s.NC = 2;
    s.C = {0, 0};
    s.ConstChecked.assign(2, false);
    s.SetFreeCoefficients();
    SetCoefficientRowCount(s.tables, 2);
    ClearResultTables(s);
    NullProgress prog;
    ASSERT_EQ(LinearFit(s, prog).status, TFitStatus::fsConverged);
    // The solver lands within rounding of (1, 2); at (1, 2) itself every residual is exactly 0.
    s.C = {1, 2};
    s.SSQ = 0;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(WeightedResidual(s, i, s.C), 0.0);
    ASSERT_NO_THROW(FillGoodnessOfFit(s, s.NS - s.NC));
    ASSERT_NO_THROW(FillLinearCoefficientStats(s));
    ASSERT_NO_THROW(FillAnova(s));
    EXPECT_EQ(s.tables.Results[3][1], "不能");  // AIC
    EXPECT_EQ(s.tables.Results[5][1], "0");
    EXPECT_EQ(s.tables.ANOVA[1][4], "不能");
    EXPECT_EQ(s.tables.ANOVA[1][5], "不能");
    EXPECT_EQ(s.tables.Coefficients[2][1], "2");
    EXPECT_EQ(s.tables.Coefficients[2][2], "0");
    EXPECT_EQ(s.tables.Coefficients[2][3], "不能");
}

TEST(Statistics, TableLayoutsAndTexts) {
    TResultTables t;
    SetUpResultTables(t, 1);
    EXPECT_EQ(t.Coefficients.size(), 101u);
    EXPECT_EQ(t.Coefficients[0], (std::vector<std::string>{"係数", "推定値", "標準誤差", "t", "P値",
                                                            "下側99%CL", "上側99%CL"}));
    EXPECT_EQ(t.Coefficients[100][0], "C99");
    EXPECT_EQ(ConfidenceHeader(false, 5), "下側95%CL");
    EXPECT_EQ(ConfidenceHeader(true, 0.1), "上側99.9%CL");
    EXPECT_EQ(t.ANOVA[0], (std::vector<std::string>{"変動要因", "自由度 DF", "平方和 SS", "分散 V",
                                                     "分散比 F", "P値"}));
    EXPECT_EQ(t.ANOVA[3][0], "全体");
    EXPECT_EQ(t.Results[9][0], "相対誤差のrms RErms");
    // P values: "<0.001" at or above the 0.0005 point; the ANOVA P with five decimals.
    const TTPoints tp(10, 0.05);
    EXPECT_EQ(CellP(tp.p0005 + 1e-9, tp), "<0.001");
    EXPECT_EQ(CellP(2.228138852, tp), FormatGeneral(2 * Qt(2.228138852, 10), 7));
    EXPECT_NEAR(std::stod(CellP(2.228138852, tp)), 0.05, 1e-5);
    EXPECT_EQ(AnovaP(4.102821015, 2, 10), "0.05000");
    EXPECT_EQ(AnovaP(100, 2, 10), "<0.001");
    EXPECT_EQ(AnovaP(-1, 2, 10), "不能");
}

TEST(Statistics, EqualWeightsAgainstHandWorkedValues) {
    // y = (1, 3, 2, 5), x = (1, 2, 3, 4); the least-squares line is y = 0 + 1.1 x.
    TFitState s;
    SetObservations(s, {1, 3, 2, 5}, {1, 2, 3, 4}, 1, {1, 1, 1, 1});
    EXPECT_DOUBLE_EQ(s.WWsum, 0.25);
    EXPECT_EQ(s.tables.ANOVA[3][1], "3");       // (1 - WWsum)·n
    EXPECT_EQ(s.tables.ANOVA[3][2], "8.75");    // Σ(y - ȳ)²
    EXPECT_EQ(s.tables.BasicStats[1], (std::vector<std::string>{"y", "2.75", "2.916667", "1.707825", "1", "5"}));
    EXPECT_EQ(s.tables.Correlation[0], (std::vector<std::string>{"", "y", "x1"}));
    EXPECT_EQ(s.tables.Correlation[1][2], FormatGeneral(5.5 / 3 / std::sqrt(35.0 / 12 * 5.0 / 3), 7));
    EXPECT_EQ(s.tables.Correlation[2][1], "1.833333");  // cov(x, y) = 5.5 / 3
    s.engine = &Engine();
    SetUpResultTables(s.tables, 5);
    s.idEq = 0;
    s.NC = 2;
    s.C = {0, 0};
    s.ConstChecked.assign(2, false);
    s.SetFreeCoefficients();
    SetCoefficientRowCount(s.tables, 2);
    NullProgress prog;
    ASSERT_EQ(LinearFit(s, prog).status, TFitStatus::fsConverged);
    FillLinearCoefficientStats(s);
    FillAnova(s);
    // SSE = 2.7, s² = 1.35, Sxx = 5: SE(slope) = √(1.35/5), SE(intercept) = √(1.35·(1/4 + 6.25/5)).
    EXPECT_NEAR(s.C[1], 1.1, 1e-12);
    EXPECT_EQ(s.tables.Results[5][1], "2.7");
    EXPECT_EQ(s.tables.Coefficients[2][2], FormatGeneral(std::sqrt(1.35 / 5), 7));
    EXPECT_EQ(s.tables.Coefficients[1][2], FormatGeneral(std::sqrt(1.35 * 1.5), 7));
    EXPECT_EQ(s.tables.Results[6][1], FormatGeneral(std::sqrt(1.35), 7));  // RSD
    EXPECT_EQ(s.tables.ANOVA[1][2], "6.05");                               // SSR = 8.75 - 2.7
    EXPECT_EQ(s.tables.ANOVA[1][4], FormatGeneral(6.05 / 1.35, 7));
    EXPECT_EQ(s.tables.Results[0][1], FormatGeneral(6.05 / 8.75, 7));       // R²
}

TEST(Statistics, WeightedLinearModelsAgainstWeightedLeastSquares) {
    // Reference: weighted least squares with the raw weights w, computed independently
    // (numpy, checked at 40 digits with mpmath): b = (XᵀWX)⁻¹XᵀWy, σ̂² = Σwr²/(n − p),
    // SE = √diag(σ̂²·(XᵀWX)⁻¹). A constant weight c must leave every SE as with weight 1,
    // and multiply the weighted residual sum of squares by c.
    const std::vector<double> x1 = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<double> x2 = {2.5, 1.0, 4.0, 3.5, 6.0, 5.0, 8.5, 7.0};
    const std::vector<double> y = {3.1, 4.9, 8.2, 9.1, 13.2, 13.8, 18.9, 19.6};
    enum class W { InverseX1, Constant4, Constant025, One };
    struct Case {
        const char* name;
        int idEq;
        W weight;
        double b[3], se[3], wssr;
    };
    const Case cases[] = {
        {"multiple, w = 1/x1", 0, W::InverseX1,
         {-0.0428701586062, 1.99833628254, 0.512076135934},
         {0.329382069618, 0.151536486653, 0.161788949222}, 0.371399691444},
        {"multiple, w = 4", 0, W::Constant4,
         {-0.190303232256, 1.84183605465, 0.693768743752},
         {0.408912523392, 0.168173733842, 0.16823633341}, 5.05587470843},
        {"multiple, w = 1", 0, W::One,
         {-0.190303232256, 1.84183605465, 0.693768743752},
         {0.408912523392, 0.168173733842, 0.16823633341}, 1.26396867711},
        {"quadratic, w = 1/x1", 1, W::InverseX1,
         {0.907116104869, 2.08858747994, 0.0409505974675},
         {0.807435705816, 0.536646999658, 0.066164676384}, 1.03613866595},
        {"quadratic, w = 0.25", 1, W::Constant025,
         {0.757142857143, 2.17857142857, 0.0309523809524},
         {1.45013252972, 0.739338430756, 0.0801925121334}, 1.35047619048},
    };
    for (const Case& c : cases) {
        std::vector<double> x, w;
        for (std::size_t i = 0; i < x1.size(); ++i) {
            x.push_back(x1[i]);
            if (c.idEq == 0) x.push_back(x2[i]);
            w.push_back(c.weight == W::InverseX1 ? 1 / x1[i]
                        : c.weight == W::Constant4 ? 4.0
                        : c.weight == W::Constant025 ? 0.25
                                                     : 1.0);
        }
        TFitState s;
        SetObservations(s, y, x, c.idEq == 0 ? 2 : 1, w);
        s.engine = &Engine();
        SetUpResultTables(s.tables, 5);
        s.idEq = c.idEq;
        s.NC = 3;
        s.C = {0, 0, 0};
        s.ConstChecked.assign(3, false);
        s.SetFreeCoefficients();
        SetCoefficientRowCount(s.tables, 3);
        NullProgress prog;
        ASSERT_EQ(LinearFit(s, prog).status, TFitStatus::fsConverged) << c.name;
        FillLinearCoefficientStats(s);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.C[k], c.b[k], 1e-10 * std::max(1.0, std::fabs(c.b[k]))) << c.name << " C" << k;
            EXPECT_NEAR(s.SE[k], c.se[k], 1e-10 * c.se[k]) << c.name << " SE" << k;
            EXPECT_EQ(s.tables.Coefficients[k + 1][2], FormatGeneral(c.se[k], 7)) << c.name << " SE" << k;
        }
        EXPECT_NEAR(s.SSQ * s.Wsum, c.wssr, 1e-10 * c.wssr) << c.name;
        // The goodness-of-fit table takes its df as (1 − WWsum)·n − NC + 1, which is n − NC
        // only for equal weights; there RSD is the weighted residual standard error.
        if (c.weight != W::InverseX1) {
            EXPECT_NEAR(s.RSD, std::sqrt(c.wssr / 5), 1e-10) << c.name;
        }
    }
}

TEST(LinearFit, DependentRegressorsRefuseTheFitNamingTheCoefficients) {
    // A second regressor that is the first one again, scaled or shifted: the coefficients of the
    // two (and the intercept, for the shift) cannot be told apart, so there is no estimate, no
    // residual degree of freedom to count and no F: the fit is refused with their names and
    // leaves no table of a fit.
    const std::vector<double> x1 = {0.3, 1.7, 2.2, 3.9, 4.1, 5.6, 6.8};
    const std::vector<double> y = {1.2, 2.9, 3.1, 5.2, 5.0, 7.1, 8.3};
    struct Case {
        const char* name;
        double scale, shift;
        const char* others;
    };
    for (const Case c : {Case{"x2 = x1", 1, 0, "C1"}, Case{"x2 = 3·x1", 3, 0, "C1"},
                         Case{"x2 = x1 + 0.7", 1, 0.7, "C0, C1"}}) {
        std::vector<double> x;
        for (double v : x1) {
            x.push_back(v);
            x.push_back(c.scale * v + c.shift);
        }
        TFitState s;
        SetObservations(s, y, x, 2, std::vector<double>(y.size(), 1.0));
        s.engine = &Engine();
        SetUpResultTables(s.tables, 5);
        s.idEq = 0;
        s.NC = 3;
        s.C = {0, 0, 0};
        s.ConstChecked.assign(3, false);
        s.SetFreeCoefficients();
        SetCoefficientRowCount(s.tables, 3);
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        NullProgress prog;
        const TFitOutcome o = LinearFit(s, prog);
        EXPECT_EQ(o.status, TFitStatus::fsFailed) << c.name;
        EXPECT_FALSE(s.isRegressOK) << c.name;
        const std::string expected = std::string(fit_text::kRankDeficientHead) + "\n" +
                                     fit_text::CannotTellApartText("C2", c.others) + "\n" +
                                     fit_text::kRankHintLinear;
        ASSERT_EQ(pr.shown.size(), 1u) << c.name;
        EXPECT_EQ(pr.shown[0].kind, MsgKind::Error) << c.name;
        EXPECT_EQ(pr.shown[0].text, expected) << c.name;
        EXPECT_EQ(o.reason, expected) << c.name;
        for (const auto& row : s.tables.Results) EXPECT_EQ(row[1], "") << c.name;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.tables.Coefficients[k + 1][1], "") << c.name;
    }
}

TEST(Models, ClosedFormsMatchTheirFormulas) {
    const char* formulas[] = {"", "", "C0/(1+EXP(C1-C2*X1))", "C0*X1/(C1+X1)", "C0*(1-EXP(-C1*X1))",
                              "C0*X1^C1", "C0+C1*EXP(C2*X1)", "C0*EXP(-EXP(-C1*(X1-C2)))",
                              "C0/(1+EXP(-(X1-C1)/C2))"};
    const double C[3] = {2.5, 0.7, 1.3};
    for (int id = 2; id <= 8; ++id)
        for (double x : {0.5, 1.0, 3.0}) {
            const double X[2] = {0, x};
            EXPECT_NEAR(CatalogueYest(id, X, 1, C, 3), Engine().Func(formulas[id], X, C), 1e-13) << id;
        }
}

TEST(Models, ClosedFormDerivativesMatchTheCatalogueFormulas) {
    const double C[3] = {2.5, 0.7, 1.3};
    for (int id = 2; id <= 8; ++id)
        for (double x : {0.5, 1.0, 3.0}) {
            const double X[2] = {0, x};
            double d[3] = {0, 0, 0};
            CatalogueDerivativesFromKernel(id, x, C, CatalogueKernel(id, x, C), d);
            for (int k = 0; k < 3; ++k) {
                const std::string f = CatalogueDeriv(id, k);
                if (f.empty()) continue;
                const double want = Engine().Func(f, X, C);
                EXPECT_NEAR(d[k], want, 1e-14 * std::max(1.0, std::fabs(want))) << id << "," << k << "," << x;
            }
        }
}

TEST(MarquardtFit, BlockJacobianEqualsOneObservationAtATime) {
    // The fit evaluates its Jacobian for many observations per call, refining the finite
    // differences of all of them in step. Each entry must be what the refinement gives for its
    // observation alone: bit for bit, including entries that need several pairs, true zeros
    // (x1 = 0 leaves C1 without effect) and rows in later blocks.
    std::vector<double> x, y;
    for (int i = 0; i < 2500; ++i) {
        const double xi = (i % 500 == 0) ? 0.0 : -2 + 4.0 * i / 2499;
        x.push_back(xi);
        y.push_back(std::exp(0.3 * xi) + 0.1 * std::sin(5.0 * i));
    }
    TFitState s;
    SetObservations(s, y, x, 1, std::vector<double>(y.size(), 1.0));
    s.engine = &Engine();
    s.idEq = 9;
    s.NC = 3;
    s.Equ = Engine().ReformFunc("C0*EXP(C1*X1)+C2*SIN(C2*X1*X1)");
    s.C = {1.2, 0.25, 3.0};
    s.ConstChecked.assign(3, false);
    s.SetFreeCoefficients();
    s.dC.assign(3, 1e-3);
    s.TolC = {1e-9, 1e-7, 1e-12};
    s.isAutoDerivative = true;
    s.Rsdl.resize(y.size());
    for (int i = 0; i < s.NS; ++i) s.Rsdl[i] = WeightedResidual(s, i, s.C);
    const std::vector<double> J = FitJacobian(s);
    int zeros = 0;
    for (int v = 0; v < s.NP; ++v) {
        const int k = s.iv[v];
        for (int i = 0; i < s.NS; ++i) {
            const double want = RefinedDifference(s.Rsdl[i], s.Wt2[i] * s.y[i], s.dC[k], s.TolC[k], [&](double h) {
                std::vector<double> Cp = s.C;
                Cp[k] += h;
                return WeightedResidual(s, i, Cp);
            });
            ASSERT_EQ(J[static_cast<std::size_t>(v) * s.NS + i], want) << "coefficient " << k << ", observation " << i;
            zeros += want == 0;
        }
    }
    EXPECT_GE(zeros, 5);  // x1 = 0 rows: ∂/∂C1 and ∂/∂C2 vanish

    // Derivative formulas: −√w · the formula, through the engine for the user's equation and in
    // closed form for the catalogue model, which must agree with its formulas.
    s.isAutoDerivative = false;
    s.Equ = Engine().ReformFunc("C0/(1+EXP(C1-C2*X1))");
    s.DerivFunc = CatalogueDerivFuncs(2, 3);
    s.C = {10, 2, 0.5};
    const std::vector<double> Jf = FitJacobian(s);
    s.idEq = 2;
    const std::vector<double> Jc = FitJacobian(s);
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < s.NS; i += 7) {
            const double X[2] = {0, x[static_cast<std::size_t>(i)]};
            const double want = -s.Wt2[i] * Engine().Func(s.DerivFunc[v], X, s.C);
            EXPECT_EQ(Jf[static_cast<std::size_t>(v) * s.NS + i], want);
            EXPECT_NEAR(Jc[static_cast<std::size_t>(v) * s.NS + i], want, 1e-14 * std::max(1e-3, std::fabs(want)));
        }
}

TEST(MarquardtFit, ManyObservationsAgreeWithTheDirectLinearSolution) {
    // A quadratic typed as an equation on 5 000 observations: the iteration folds the rows
    // into its triangular factor block by block, and must land on the least-squares solution
    // that the direct path computes from the whole design matrix at once.
    std::vector<double> x, y, w;
    for (int i = 0; i < 5000; ++i) {
        const double xi = -3 + 6.0 * i / 4999;
        x.push_back(xi);
        y.push_back(1.5 - 0.4 * xi + 0.25 * xi * xi + 0.3 * std::sin(13.0 * i));
        w.push_back(1 + (i % 7));
    }
    auto state = [&](int idEq) {
        TFitState s;
        SetObservations(s, y, x, 1, w);
        s.engine = &Engine();
        SetUpResultTables(s.tables, 5);
        s.idEq = idEq;
        s.NC = 3;
        s.C = {1, 1, 1};
        s.ConstChecked.assign(3, false);
        s.SetFreeCoefficients();
        SetCoefficientRowCount(s.tables, 3);
        return s;
    };
    TFitState lin = state(1);
    NullProgress prog;
    ASSERT_EQ(LinearFit(lin, prog).status, TFitStatus::fsConverged);
    for (bool analytic : {false, true}) {
        TFitState s = state(9);
        s.Equ = Engine().ReformFunc("C0+C1*X1+C2*X1^2");
        s.DerivFunc = {"1", "X1", "X1^2"};
        s.isAutoDerivative = !analytic;
        s.dC.assign(3, 1e-6);
        s.TolC.assign(3, 1e-8);
        s.isCalStop = false;
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        const TFitOutcome o = MarquardtFit(s);
        ASSERT_EQ(o.status, TFitStatus::fsConverged) << o.reason;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.C[k], lin.C[k], 1e-8) << k << (analytic ? " formulas" : " differences");
        EXPECT_NEAR(s.SSQ, lin.SSQ, 1e-12 * lin.SSQ);
    }
}

// NIST StRD, the nonlinear problems from both starts, with finite differences and with
// derivative formulas, at the default and at careful conditions. docs/nist-accuracy.md (written
// by NistReport.cpp) records each run: how it ends and the correct digits of its estimates,
// standard errors and residual sum of squares. A run must end as recorded and reach each
// recorded figure less half a digit; a figure that rises a full digit above that floor fails
// as well, so that the table is written again and the floor follows the fit.
TEST(Nist, NonlinearProblems) {
    // Runs that do not reach 4 correct digits, and why. A run not listed that falls below 4
    // digits is a regression; a listed run that reaches them is taken off the list.
    const std::map<std::string, const char*> unsolved = {
        {"Lanczos3/1/default/num", "100 iterations end on the way down a long shallow valley"},
        {"Lanczos3/1/default/formula", "100 iterations end on the way down a long shallow valley"},
        {"MGH09/1/default/num",
         "start 1 is 25-250 times the solution; the steps run off along a flat direction"},
        {"MGH09/1/default/formula",
         "start 1 is 25-250 times the solution; the steps run off along a flat direction"},
        {"MGH09/1/careful/num",
         "start 1 is 25-250 times the solution; the steps run off along a flat direction"},
        {"MGH09/1/careful/formula",
         "start 1 is 25-250 times the solution; the steps run off along a flat direction"},
        {"MGH10/1/default/num",
         "start 1 (2, 400000, 25000): the exponential's derivatives span 30 orders of magnitude"},
        {"MGH10/1/default/formula", "start 1 needs more than 100 iterations"},
        {"MGH10/1/careful/num",
         "start 1 (2, 400000, 25000): the exponential's derivatives span 30 orders of magnitude"},
        {"MGH17/1/default/num",
         "start 1 makes both exponentials vanish beyond x = 10: the Jacobian is nearly singular"},
        {"MGH17/1/default/formula",
         "start 1 makes both exponentials vanish beyond x = 10: the Jacobian is nearly singular"},
        {"MGH17/1/careful/num",
         "start 1 makes both exponentials vanish beyond x = 10: the Jacobian is nearly singular"},
        {"MGH17/1/careful/formula",
         "start 1 makes both exponentials vanish beyond x = 10: the Jacobian is nearly singular"},
        {"BoxBOD/1/default/num",
         "start 1 (1, 1) saturates the model at every x: the fit stalls far off"},
        {"BoxBOD/1/default/formula",
         "start 1 (1, 1) saturates the model at every x: the fit stalls far off"},
        {"BoxBOD/1/careful/num",
         "start 1 (1, 1) saturates the model at every x: the fit stalls far off"},
        {"BoxBOD/1/careful/formula",
         "start 1 (1, 1) saturates the model at every x: the fit stalls far off"},
        {"Eckerle4/1/default/num",
         "start 1 puts the peak far from the data: the residuals do not depend on its place"},
        {"Eckerle4/1/default/formula",
         "start 1 puts the peak far from the data: the residuals do not depend on its place"},
        {"Eckerle4/1/careful/num",
         "start 1 puts the peak far from the data: the residuals do not depend on its place"},
        {"Eckerle4/1/careful/formula",
         "start 1 puts the peak far from the data: the residuals do not depend on its place"},
        {"Bennett5/1/default/num",
         "finite differences of the power with exponent -1/b3 are not accurate enough"},
        {"Bennett5/1/careful/num",
         "finite differences of the power with exponent -1/b3 are not accurate enough"},
        {"Bennett5/2/default/num",
         "finite differences of the power with exponent -1/b3 are not accurate enough"},
        {"Bennett5/2/careful/num",
         "finite differences of the power with exponent -1/b3 are not accurate enough"},
    };
    // Lanczos1's certified residual sum of squares (1.4e-25) lies at the rounding of its model
    // values: its standard errors and SSR cannot be computed to more than a few digits.
    const std::set<std::string> roundingLimited = {"Lanczos1"};
    const auto record = nist::ReadRecord();
    ASSERT_EQ(record.size(), nist::NonlinearNames().size() * 8) << nist::RecordPath();
    for (const auto& n : nist::NonlinearNames()) {
        const auto p = nist::LoadProblem(n);
        const std::string difficulty = p.meta["difficulty"].str;
        for (int st = 1; st <= 2; ++st) {
            double numDefault = 0;
            for (const nist::Conditions& c : {nist::kDefault, nist::kCareful})
                for (bool analytic : {false, true}) {
                    const auto r = nist::FitNonlinear(p, st, analytic, c);
                    const auto sc = nist::Scored(p, r);
                    const std::string key = n + "/" + std::to_string(st) + "/" + c.name + "/" +
                                            (analytic ? "formula" : "num");
                    const bool careful = std::string(c.name) == "careful";
                    SCOPED_TRACE(key + " (" + r.outcome.reason + ")");
                    // As recorded.
                    const auto rec = record.find(key);
                    ASSERT_TRUE(rec != record.end()) << "no row in " << nist::RecordPath();
                    EXPECT_EQ(nist::EndingText(r.outcome.status), rec->second.ending) << "ending";
                    const std::pair<const char*, double> figures[] = {
                        {"est", sc.est - rec->second.digits.est},
                        {"SE", sc.se - rec->second.digits.se},
                        {"SSR", sc.ssr - rec->second.digits.ssr}};
                    for (const auto& [what, gain] : figures) {
                        EXPECT_GE(gain, -0.5) << what << ": below its floor";
                        EXPECT_LE(gain, 0.5) << what
                                             << ": a digit above its floor; write the table again "
                                                "(NistReport.cpp) to raise it";
                    }
                    const bool listed = unsolved.count(key) != 0;
                    if (listed) {
                        EXPECT_LT(sc.est, 4) << "solved now: take it off the list of unsolved runs";
                    }
                    // A fit that says it converged is right.
                    if (r.outcome.status == TFitStatus::fsConverged) {
                        EXPECT_GE(sc.est, 4) << "ends converged";
                        const double floor = roundingLimited.count(n) ? 1 : 4;
                        EXPECT_GE(sc.se, floor) << "standard errors";
                        EXPECT_GE(sc.ssr, floor) << "SSR";
                    }
                    if (!listed) {
                        EXPECT_GE(sc.est, 4);
                    }
                    // Derivative formulas at careful conditions: six digits wherever the start
                    // lets the fit get there.
                    if (careful && analytic && !listed) {
                        EXPECT_GE(sc.est, 6);
                    }
                    // Finite differences: the easier problems from the nearer start at the
                    // defaults, and careful conditions never much worse than the defaults.
                    if (!careful && !analytic) {
                        numDefault = sc.est;
                        if (st == 2 && difficulty != "higher") {
                            EXPECT_GE(sc.est, 4);
                        }
                    }
                    if (careful && !analytic && !listed) {
                        EXPECT_GE(sc.est, std::min(numDefault, 6.0) - 0.5);
                    }
                }
        }
    }
}

TEST(Nist, FiniteDifferenceRefinementSolvesTheLowerProblems) {
    // Without stopping the refinement when the residual no longer moves, these ended on
    // zero derivatives from both starts.
    for (const char* n : {"Misra1b", "Chwirut2"})
        for (int st = 1; st <= 2; ++st) {
            const auto p = nist::LoadProblem(n);
            const auto sc = nist::Scored(p, nist::FitNonlinear(p, st, false, nist::kDefault));
            EXPECT_GE(sc.est, 3) << n << "/" << st;
        }
    for (const char* n : {"Misra1a", "BoxBOD"}) {
        const auto p = nist::LoadProblem(n);
        EXPECT_GE(nist::Scored(p, nist::FitNonlinear(p, 2, false, nist::kDefault)).est, 6) << n;
    }
}

TEST(Nist, LinearProblemsThroughModelsZeroAndOne) {
    // Correct digits of the estimates, their standard errors and the residual sum of squares.
    // The standard errors come from a QR factorisation of the centred regressors; through the
    // inverse of their scatter matrix Filip's had no correct digit. Filip's and Wampler5's
    // estimates are as good as a Householder least-squares solve of the same design matrix in
    // double precision gets (conditioning, and for Wampler5 its large residuals).
    struct Row { const char* name; double est, se, ssr; };
    // NoInt1/NoInt2 have no intercept, which models 0 and 1 always carry: not comparable.
    for (Row r : {Row{"Norris", 10, 10, 10}, Row{"Pontius", 10, 10, 10}, Row{"Longley", 10, 10, 10},
                  Row{"Wampler1", 10, 9, 10}, Row{"Wampler2", 10, 10, 10}, Row{"Wampler3", 10, 10, 10},
                  Row{"Wampler4", 8, 10, 10}, Row{"Wampler5", 6, 10, 10}, Row{"Filip", 7, 7, 7}}) {
        const auto p = nist::LoadProblem(r.name);
        const auto run = nist::FitLinear(p);
        const auto sc = nist::Scored(p, run);
        EXPECT_GE(sc.est, r.est) << r.name;
        EXPECT_GE(sc.se, r.se) << r.name;
        EXPECT_GE(sc.ssr, r.ssr) << r.name;
    }
}

}  // namespace
}  // namespace curvalon
