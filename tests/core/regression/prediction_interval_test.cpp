// Prediction with its uncertainty: the standard error of the fitted equation at a point, the
// confidence interval of the mean response and the prediction interval of a new observation,
// against values computed independently (R's predict() on the linear models; the delta method
// with numpy/scipy on the logistic model, each fitted there by scipy's curve_fit).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NistSupport.h"
#include "formula/EquCurves.h"
#include "regression/Fit.h"
#include "regression/Prediction.h"
#include "regression/ResidualTexts.h"
#include "regression/Statistics.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

using nist::Engine;

// y, se, confidence limits, prediction limits at one point.
struct Expected {
    std::vector<double> x;
    double y, se, lower, upper, predLower, predUpper;
};

void ExpectClose(double got, double want, double rel, const char* what) {
    EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

// rel for y and se; the limits also carry the error of the program's t percentage point,
// which its search finds to about 1e-8.
void ExpectPredictions(TFitState& s, double CL, const std::vector<Expected>& points, double rel) {
    const double relLimits = std::max(rel, 3e-8);
    std::vector<double> X;
    for (const auto& p : points) X.insert(X.end(), p.x.begin(), p.x.end());
    const std::vector<TPredictedValue> got = PredictAt(s, X, CL);
    ASSERT_EQ(got.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        ExpectClose(got[i].y, points[i].y, rel, "y");
        ExpectClose(got[i].se, points[i].se, rel, "se");
        ExpectClose(got[i].lower, points[i].lower, relLimits, "lower");
        ExpectClose(got[i].upper, points[i].upper, relLimits, "upper");
        ExpectClose(got[i].predLower, points[i].predLower, relLimits, "pred lower");
        ExpectClose(got[i].predUpper, points[i].predUpper, relLimits, "pred upper");
    }
}

// The covariance behind the coefficient table: its diagonal gives the SE column.
void ExpectCovarianceBehindSE(const TFitState& s) {
    ASSERT_EQ(s.Vcoef.size(), static_cast<std::size_t>(s.NC));
    for (int k = 0; k < s.NC; ++k) {
        const bool fixed = k < static_cast<int>(s.ConstChecked.size()) && s.ConstChecked[k];
        if (fixed) {
            EXPECT_EQ(s.Vcoef[k][k], 0.0);
        } else {
            EXPECT_NEAR(std::sqrt(s.Vcoef[k][k]), s.SE[k], 1e-12 * s.SE[k]) << "C" << k;
        }
    }
}

TFitState LinearState(int idEq, const std::vector<double>& y, const std::vector<double>& x, int m,
                      const std::vector<double>& w, int NC) {
    TFitState s;
    SetObservations(s, y, x, m, w);
    s.engine = &Engine();
    SetUpResultTables(s.tables, 5);
    s.idEq = idEq;
    s.NC = NC;
    s.C.assign(NC, 0.0);
    s.ConstChecked.assign(NC, false);
    s.SetFreeCoefficients();
    SetCoefficientRowCount(s.tables, NC);
    ClearResultTables(s);
    NullProgress prog;
    EXPECT_EQ(LinearFit(s, prog).status, TFitStatus::fsConverged);
    FillLinearCoefficientStats(s);
    return s;
}

TEST(PredictionIntervals, LinearModelsAgreeWithRsPredict) {
    // R: lm(y ~ x1 + x2, weights = w); predict(f, nd, interval = "confidence", se.fit = TRUE)
    // and interval = "prediction" (new observations of weight 1).
    {
        SCOPED_TRACE("multiple linear, weighted");
        const std::vector<double> x1 = {1, 2, 3, 4, 5, 6, 7, 8}, x2 = {3, 1, 4, 1, 5, 9, 2, 6};
        std::vector<double> x;
        for (std::size_t i = 0; i < x1.size(); ++i) x.insert(x.end(), {x1[i], x2[i]});
        TFitState s = LinearState(0, {2.1, 3.9, 4.2, 6.8, 6.1, 7.9, 9.4, 9.6}, x, 2, {1, 2, 1, 3, 1, 2, 1, 1}, 3);
        ExpectCovarianceBehindSE(s);
        ExpectPredictions(s, 0.05,
                          {{{2.5, 1}, 4.5441430925569888, 0.29616314325365767, 3.7828314961241807,
                            5.3054546889897969, 2.5368226194521291, 6.5514635656618481},
                           {{10, -3}, 13.9556715188135101, 1.12097090890951812, 11.0741240620939738,
                            16.8372189755330481, 10.5273985016502518, 17.3839445359767701}},
                          1e-9);
    }
    {
        SCOPED_TRACE("polynomial of degree 2, 90 %");
        // R: lm(y ~ x + I(x^2)), level = 0.9.
        TFitState s = LinearState(1, {1.2, 1.9, 3.2, 5.1, 7.9, 11.2, 14.8, 19.5, 24.1, 30.2},
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, std::vector<double>(10, 1.0), 3);
        ExpectCovarianceBehindSE(s);
        ExpectPredictions(s, 0.10,
                          {{{4.5}, 9.36, 0.078685253050486043, 9.2109246030344547, 9.5090753969655442,
                            9.0145887124297062, 9.7054112875702927},
                           {{12}, 50.8509090909090915, 0.37305803083741840, 50.1441213272275093,
                            51.5576968545906738, 50.0784879451016067, 51.6233302367165763}},
                          1e-9);
    }
}

// examples/logistic/growth.csv: hours and OD600.
const std::vector<double> kGrowthY = {0.0329, 0.0626, 0.0866, 0.1655, 0.3001, 0.4802, 0.7328, 1.0282, 1.3208,
                                      1.4885, 1.6196, 1.6838, 1.8265, 1.7636, 1.8600, 1.9393, 1.8480, 1.8210,
                                      1.8686, 1.8585, 1.7337, 1.7913, 1.9284, 1.7625, 1.7927};

TFitState GrowthFit(int idEq, bool formulas, std::vector<double> start, std::vector<bool> constant = {}) {
    TFitState s;
    std::vector<double> x;
    for (std::size_t i = 0; i < kGrowthY.size(); ++i) x.push_back(static_cast<double>(i));
    SetObservations(s, kGrowthY, x, 1, std::vector<double>(x.size(), 1.0));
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
    s.isAutoDerivative = !formulas;
    s.C = std::move(start);
    s.ConstChecked = constant.empty() ? std::vector<bool>(3, false) : constant;
    s.SetFreeCoefficients();
    s.dC.assign(3, 1e-6);
    s.TolC.assign(3, 1e-10);
    SetCoefficientRowCount(s.tables, 3);
    ClearResultTables(s);
    s.isCalStop = false;
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    const TFitOutcome out = MarquardtFit(s);
    EXPECT_TRUE(s.isRegressOK) << out.reason;
    return s;
}

TEST(PredictionIntervals, LogisticModelAgreesWithTheDeltaMethod) {
    // scipy: curve_fit of C0/(1+exp(C1-C2*x)) gives C = (1.8361991656, 4.1769334711, 0.6304328985),
    // SE = (0.01405335871, 0.2043814547, 0.03092161200), SSR 0.05238606568; V = s²(JᵀJ)⁻¹ with the
    // analytic J, se = √(gᵀVg), t(22) at 97.5 %.
    const std::vector<Expected> points = {
        {{0}, 0.02775152047450764, 0.005643769435683025, 0.016047059040384774, 0.039455981908630505,
         -0.07412266670266156, 0.12962570765167683},
        {{6.5}, 0.8817986674765838, 0.023956906282886815, 0.8321150847462043, 0.9314822502069632,
         0.7690608566566441, 0.9945364782965234},
        {{30}, 1.8361984342831288, 0.014053143454656863, 1.8070539985531244, 1.8653428700131331,
         1.7308857867541336, 1.941511081812124}};
    struct Case {
        const char* name;
        int idEq;
        bool formulas;
        double rel;
    };
    // Finite differences carry their own error into the covariance and the gradient.
    for (const Case c : {Case{"catalogue, closed form", 2, true, 2e-6}, Case{"catalogue, differences", 2, false, 2e-5},
                         Case{"equation with derivative formulas", 9, true, 2e-6},
                         Case{"equation, differences", 9, false, 2e-5}}) {
        SCOPED_TRACE(c.name);
        TFitState s = GrowthFit(c.idEq, c.formulas, {2, 4, 0.5});
        ExpectCovarianceBehindSE(s);
        EXPECT_EQ(s.dfCoef, 22);
        ExpectPredictions(s, 0.05, points, c.rel);
    }
}

TEST(PredictionIntervals, ACoefficientHeldConstantHasNoVariance) {
    // scipy: C0 fixed at 1.8, C1 and C2 fitted (4.3077234306, 0.6593252471), df 23, 99 %. At
    // x = 30 the curve is at C0 and the confidence interval all but closes.
    TFitState s = GrowthFit(2, true, {1.8, 4, 0.5}, {true, false, false});
    ExpectCovarianceBehindSE(s);
    EXPECT_EQ(s.dfCoef, 23);
    ExpectPredictions(s, 0.01,
                      {{{0}, 0.023913524627814375, 0.005593687933070065, 0.008210164889446984,
                        0.03961688436618177, -0.12999904843107526, 0.17782609768670402},
                       {{6.5}, 0.8900512091631966, 0.027124916975244398, 0.8139024618193615,
                        0.9661999565070316, 0.7190508689279482, 1.061051549398445}},
                      2e-6);
    const auto far = PredictAt(s, std::vector<double>{30}, 0.01);
    EXPECT_NEAR(far[0].se, 2.8346177457000744e-07, 1e-6 * 2.83e-07 * 1e3);
    EXPECT_NEAR(far[0].predLower, 1.646890268736164, 2e-6);
}

TEST(PredictionIntervals, AFailingPointAndAStateWithoutFitLeaveTheRestFormed) {
    TFitState s;
    std::vector<double> x = {1, 2, 3, 4, 5, 6}, y;
    for (double v : x) y.push_back(2 + 3 * std::log(v) + 0.01 * std::sin(5 * v));
    SetObservations(s, y, x, 1, std::vector<double>(x.size(), 1.0));
    s.engine = &Engine();
    SetUpResultTables(s.tables, 5);
    s.idEq = 9;
    s.NC = 2;
    s.Equ = Engine().ReformFunc("C0+C1*LN(X1)");
    s.isAutoDerivative = true;
    s.C = {1, 1};
    s.ConstChecked.assign(2, false);
    s.SetFreeCoefficients();
    s.dC.assign(2, 1e-6);
    s.TolC.assign(2, 1e-10);
    SetCoefficientRowCount(s.tables, 2);
    ClearResultTables(s);
    s.isCalStop = false;
    {
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        MarquardtFit(s);
    }
    ASSERT_TRUE(s.isRegressOK);
    {
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        // LN(-1) fails; the points around it are formed as if it were not there.
        const auto p = PredictAt(s, std::vector<double>{2, -1, 3}, 0.05);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_TRUE(std::isnan(p[1].y) && std::isnan(p[1].se) && std::isnan(p[1].predUpper));
        for (int i : {0, 2}) {
            EXPECT_TRUE(std::isfinite(p[i].se) && p[i].se > 0);
            EXPECT_LT(p[i].predLower, p[i].lower);
            EXPECT_GT(p[i].predUpper, p[i].upper);
            EXPECT_NEAR(p[i].y - p[i].lower, p[i].upper - p[i].y, 1e-12);
        }
        // The same points one at a time give the same numbers.
        EXPECT_DOUBLE_EQ(PredictAt(s, std::vector<double>{3}, 0.05)[0].se, p[2].se);
    }
    // A new load clears the tables and the covariance with them: the value is still the
    // equation's, the intervals are not formed.
    ClearResultTables(s);
    const auto p = PredictAt(s, std::vector<double>{2}, 0.05);
    EXPECT_TRUE(std::isfinite(p[0].y));
    EXPECT_TRUE(std::isnan(p[0].se) && std::isnan(p[0].lower) && std::isnan(p[0].predLower));
}

TEST(PredictionIntervals, DialogFieldsShowTheStandardErrorAndBothIntervals) {
    TFitState s = GrowthFit(2, true, {2, 4, 0.5});
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    TPrediction p;
    p.Show(1);
    p.values = {"6.5"};
    ASSERT_TRUE(p.Calculate(s, 0.05));
    // The texts in general format, 7 digits: within half a unit of the 7th digit of scipy's
    // values (the fit ends within its tolerances of scipy's, so a value on a rounding edge may
    // round either way).
    const std::pair<const std::string*, double> fields[] = {
        {&p.result, 0.8817986674765838}, {&p.se, 0.023956906282886815},    {&p.lower, 0.8321150847462043},
        {&p.upper, 0.9314822502069632},  {&p.predLower, 0.7690608566566441}, {&p.predUpper, 0.9945364782965234}};
    for (const auto& [text, want] : fields) {
        EXPECT_LE(text->size(), 10u) << *text;
        EXPECT_NEAR(std::stod(*text), want, 6e-7 * std::fabs(want)) << *text;
    }
    // A cell that is no number: the box, and every field as it was.
    p.values = {"abc"};
    EXPECT_FALSE(p.Calculate(s, 0.05));
    EXPECT_EQ(p.result, "0.8817987");
    EXPECT_EQ(p.se, "0.02395691");
    ASSERT_EQ(pr.shown.size(), 1u);
    EXPECT_EQ(pr.shown[0].text, prediction_text::kInputError);
    EXPECT_EQ(ConfidenceIntervalLabel(5), "平均値の95%信頼区間");
    EXPECT_EQ(PredictionIntervalLabel(0.5), "新たな観測値の99.5%予測区間");
}

}  // namespace
}  // namespace curvalon
