// The fits and the result tables: every ending of the iteration with its message, coefficients
// held constant, the finite-difference rule, table texts, and parity of the three ways of
// giving a model.
#include <algorithm>
#include <cmath>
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
        TFitState s = LogisticState(c.idEq, c.analytic);
        // Finite differences carry an error near 1e-7 in the steps at the minimum: a tolerance
        // below it would leave the fit rejecting steps until λ runs into its limit.
        s.TolC.assign(3, 1e-5);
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
    EXPECT_DOUBLE_EQ(RefinedDifference(1.0, 1e-2, 1e-3, [](double h) { return 1.0 + 3 * h; }),
                     (1.0 + 3 * 1e-3 - 1.0) / 1e-3);
    // A true zero derivative stays 0.
    EXPECT_EQ(RefinedDifference(1.0, 1e-6, 1e-9, [](double) { return 1.0; }), 0.0);
    // A large derivative never agreeing within a tight tolerance: once the increment no
    // longer moves the residual, the closest pair so far is used instead of a zero.
    const double r0 = 240.0;
    const double d = RefinedDifference(r0, 1e-6, 1e-15, [&](double h) { return r0 + 5e4 * h; });
    EXPECT_NEAR(d, 5e4, 5e4 * 1e-3);
    // Below 1e-20 without agreement: the closest pair.
    int calls = 0;
    const double d2 = RefinedDifference(0.0, 1e-6, 0.0, [&](double h) {
        ++calls;
        return 2 * h + (calls % 2 ? 1e-30 : -1e-30);
    });
    EXPECT_NEAR(d2, 2.0, 1e-6);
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
        if (c.weight != W::InverseX1) EXPECT_NEAR(s.RSD, std::sqrt(c.wssr / 5), 1e-10) << c.name;
    }
}

TEST(Statistics, DependentRegressorsLeaveStandardErrorsNotFormed) {
    // A second regressor that is the first one again, scaled or shifted: the scatter matrix is
    // singular and no standard error exists; the cells say so instead of showing rounding noise.
    const std::vector<double> x1 = {0.3, 1.7, 2.2, 3.9, 4.1, 5.6, 6.8};
    const std::vector<double> y = {1.2, 2.9, 3.1, 5.2, 5.0, 7.1, 8.3};
    struct Case { const char* name; double scale, shift; };
    for (const Case c : {Case{"x2 = x1", 1, 0}, Case{"x2 = 3·x1", 3, 0}, Case{"x2 = x1 + 0.7", 1, 0.7}}) {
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
        ASSERT_EQ(LinearFit(s, prog).status, TFitStatus::fsConverged) << c.name;
        FillLinearCoefficientStats(s);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.tables.Coefficients[k + 1][2], "不能") << c.name << " C" << k;
            EXPECT_EQ(s.tables.Coefficients[k + 1][3], "不能") << c.name << " C" << k;
        }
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
            const double want = RefinedDifference(s.Rsdl[i], s.dC[k], s.TolC[k], [&](double h) {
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

// NIST StRD: what the fit reaches. Estimates to at least four significant digits count as
// solved; the lists name the runs that do not get there.
TEST(Nist, NonlinearDefaultConditionsWithDerivativeFormulas) {
    const std::set<std::string> unsolved = {
        "Misra1a/1", "Lanczos3/1", "Nelson/1", "Nelson/2", "MGH17/1", "MGH17/2", "Lanczos1/1",
        "Lanczos2/1", "MGH09/1", "MGH09/2", "Thurber/1", "BoxBOD/1", "MGH10/1", "MGH10/2",
        "Eckerle4/1", "Rat43/1", "Bennett5/2"};
    for (const auto& n : nist::NonlinearNames()) {
        const auto p = nist::LoadProblem(n);
        for (int st = 1; st <= 2; ++st) {
            const auto r = nist::FitNonlinear(p, st, true, nist::kDefault);
            const auto sc = nist::Scored(p, r);
            const std::string key = n + "/" + std::to_string(st);
            if (unsolved.count(key)) EXPECT_LT(sc.est, 4) << key << " now solved: move it";
            else EXPECT_GE(sc.est, 4) << key;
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
