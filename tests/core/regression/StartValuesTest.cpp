// Start values from the data: each catalogue model's rule on data generated from known
// coefficients, the linearly entering coefficients of typed equations, the search over starts
// for typed equations, constants kept, a model with no start at all, cancelling.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NistSupport.h"
#include "formula/EquCurves.h"
#include "regression/FitTexts.h"
#include "regression/Model.h"
#include "regression/StartValues.h"
#include "regression/Statistics.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

using nist::Engine;

// A deterministic wobble standing in for noise: the same data in every run.
double Noise(int i) { return std::sin(12.9898 * i + 78.233) * 0.5 + std::sin(3.7 * i) * 0.5; }

// Observations of a model at x with relative noise `level` of the value's spread.
TFitState StateFor(int idEq, const std::string& formula, const std::vector<double>& truth,
                   const std::vector<double>& x, double level) {
    TFitState s;
    s.engine = &Engine();
    s.idEq = idEq;
    s.NC = static_cast<int>(truth.size());
    if (idEq == kUserEquationIdForFit) {
        s.Equ = Engine().ReformFunc(formula);
        s.DerivFunc.assign(static_cast<std::size_t>(s.NC), "");
        s.isAutoDerivative = true;
    } else {
        s.DerivFunc = CatalogueDerivFuncs(idEq, s.NC);
        s.isAutoDerivative = false;
    }
    std::vector<double> y;
    double lo = 1e300, hi = -1e300;
    std::vector<double> X(2);
    for (double xi : x) {
        X[1] = xi;
        const double v = idEq == kUserEquationIdForFit
                             ? Engine().Func(s.Equ, X, truth)
                             : CatalogueYest(idEq, X.data(), 1, truth.data(), s.NC);
        y.push_back(v);
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] += level * (hi - lo) * Noise(static_cast<int>(i));
    SetObservations(s, y, x, 1, std::vector<double>(y.size(), 1.0));
    SetUpResultTables(s.tables, 5);
    s.ConstChecked.assign(static_cast<std::size_t>(s.NC), false);
    return s;
}

// The Marquardt fit from C, as the run would take it; the coefficients at its end.
std::vector<double> FitFrom(TFitState s, const std::vector<double>& C,
                            TFitStatus* status = nullptr) {
    s.C = C;
    s.SetFreeCoefficients();
    s.dC.assign(static_cast<std::size_t>(s.NC), 1e-6);
    s.TolC.assign(static_cast<std::size_t>(s.NC), 0);
    for (int k = 0; k < s.NC; ++k)
        s.TolC[static_cast<std::size_t>(k)] =
            1e-10 * std::max(1.0, std::abs(C[static_cast<std::size_t>(k)]));
    s.itmax = 500;
    s.ramdamx = 1e8;
    SetCoefficientRowCount(s.tables, s.NC);
    ClearResultTables(s);
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    s.isCalStop = false;
    const TFitOutcome out = MarquardtFit(s);
    if (status) *status = out.status;
    return s.C;
}

std::vector<double> Range(double a, double b, int n) {
    std::vector<double> x;
    for (int i = 0; i < n; ++i) x.push_back(a + (b - a) * i / (n - 1));
    return x;
}

double RelDiff(double a, double b) { return std::abs(a - b) / std::max(std::abs(b), 1e-300); }

TEST(StartValues, EachCatalogueRuleLeadsToTheFitFromTheTrueCoefficients) {
    struct Case {
        int idEq;
        std::vector<double> truth;
        std::vector<double> x;
    };
    const std::vector<Case> cases = {
        {2, {12, 3, 0.8}, Range(0, 10, 40)},           // logistic, rising
        {2, {5, -2, -0.5}, Range(0, 12, 30)},          // logistic, falling
        {3, {210, 0.06}, Range(0.02, 1.1, 12)},        // Michaelis–Menten
        {4, {19, 0.53}, Range(1, 7, 8)},               // exponential rise
        {5, {0.77, 3.86}, Range(1.3, 2.5, 10)},        // allometric
        {6, {38, -72, -0.0125}, Range(95, 1000, 12)},  // asymptotic regression, rising to C0
        {6, {-10, 51, 0.07}, Range(0, 21, 12)},        // exponential growth with an offset
        {6, {2, 8, -1.5}, Range(0, 5, 20)},            // decay to an asymptote
        {7, {370, 0.083, 12}, Range(0, 21, 12)},       // Gompertz
        {8, {154, 627, 362}, Range(118, 1582, 7)},     // sigmoid
        {8, {2.3, 1.5, 1.04}, Range(-3, 2.5, 16)},     // sigmoid in log concentration
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.idEq) + " C1 " + std::to_string(c.truth[1]));
        TFitState s = StateFor(c.idEq, "", c.truth, c.x, 0.01);
        const TStartResult r =
            EstimateStartValues(s, std::vector<double>(c.truth.size(), 1.0), nullptr);
        ASSERT_TRUE(r.ok) << r.reason;
        ASSERT_EQ(r.C.size(), c.truth.size());
        TFitStatus st1, st2;
        const std::vector<double> fromStart = FitFrom(s, r.C, &st1);
        const std::vector<double> fromTruth = FitFrom(s, c.truth, &st2);
        EXPECT_EQ(st1, TFitStatus::fsConverged);
        EXPECT_EQ(st2, TFitStatus::fsConverged);
        for (std::size_t k = 0; k < c.truth.size(); ++k) {
            EXPECT_LT(RelDiff(fromStart[k], fromTruth[k]), 1e-6) << "C" << k;
            // The start is already near the least-squares solution, not merely in its basin.
            EXPECT_LT(RelDiff(r.C[k], fromTruth[k]), 1e-4) << "C" << k;
        }
    }
}

TEST(StartValues, DefaultStartOfOnesFailsWhereTheEstimateSucceeds) {
    // Orange tree 1 (R's data set): from all ones the sigmoid fit does not reach the solution.
    const std::vector<double> x = {118, 484, 664, 1004, 1231, 1372, 1582};
    const std::vector<double> y = {30, 58, 87, 115, 120, 142, 145};
    TFitState s;
    s.engine = &Engine();
    s.idEq = 8;
    s.NC = 3;
    s.DerivFunc = CatalogueDerivFuncs(8, 3);
    s.isAutoDerivative = false;
    SetObservations(s, y, x, 1, std::vector<double>(y.size(), 1.0));
    SetUpResultTables(s.tables, 5);
    s.ConstChecked.assign(3, false);
    const TStartResult r = EstimateStartValues(s, std::vector<double>{1, 1, 1}, nullptr);
    ASSERT_TRUE(r.ok);
    // R's nls: 154.163048578, 627.193219111, 362.571702803.
    const std::vector<double> R = {154.163048578, 627.193219111, 362.571702803};
    const std::vector<double> fitted = FitFrom(s, r.C);
    for (int k = 0; k < 3; ++k) EXPECT_LT(RelDiff(fitted[k], R[k]), 1e-6);
    TFitStatus st;
    const std::vector<double> fromOnes = FitFrom(s, {1, 1, 1}, &st);
    EXPECT_FALSE(st == TFitStatus::fsConverged && RelDiff(fromOnes[0], R[0]) < 1e-6);
}

TEST(StartValues, LinearCoefficientsOfTypedEquations) {
    struct Case {
        const char* formula;
        std::vector<int> linear;
        std::vector<double> x = Range(0.1, 3, 9);
    };
    const std::vector<Case> cases = {
        {"C0*EXP(-C1*X1)+C2", {0, 2}},
        // Far from x, the peak underflows to 0 for every coefficient tried: C2 changes nothing
        // there, which is no sign of entering linearly.
        {"(C0/C1)*EXP(-0.5*((X1-C2)/C1)^2)", {0}, Range(400, 500, 21)},
        {"C0+(C1-C0)/(1+EXP((C2-X1)/C3))", {0, 1}},
        {"C0*EXP(-C1*X1)+C2*EXP(-C3*X1)", {0, 2}},
        // A product of two coefficients: each is linear alone, not both together.
        {"C0*C1*X1", {0}},
        {"EXP(-C0*X1)/(C1+C2*X1)", {}},
        {"(C0+C1*X1)/(1+C2*X1)", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const int NC = FormulaEngine::CountPrm(Engine().ReformFunc(c.formula));
        TFitState s = StateFor(kUserEquationIdForFit, c.formula,
                               std::vector<double>(static_cast<std::size_t>(NC), 0.5), c.x, 0);
        EXPECT_EQ(LinearCoefficients(s), c.linear);
        // A coefficient held constant is not among them.
        s.ConstChecked.assign(static_cast<std::size_t>(NC), false);
        s.ConstChecked[0] = true;
        for (int k : LinearCoefficients(s)) EXPECT_NE(k, 0);
    }
}

TEST(StartValues, TypedEquationsAreSearchedToTheSolution) {
    struct Case {
        const char* formula;
        std::vector<double> truth;
        std::vector<double> x;
    };
    const std::vector<Case> cases = {
        {"C0*EXP(C1*X1)", {0.5, 0.02}, Range(0, 360, 19)},
        {"C0+(C1-C0)*EXP(-EXP(C2)*X1)", {94, -8.3, -3.2}, Range(3, 25, 6)},
        {"C0*(EXP(-C1*X1)-EXP(-C2*X1))", {11, 0.054, 1.78}, Range(0.25, 24, 11)},
        {"C0*X1/(C1+X1)+C2", {200, 0.5, 3}, Range(0.1, 4, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        TFitState s = StateFor(kUserEquationIdForFit, c.formula, c.truth, c.x, 0.005);
        const TStartResult r =
            EstimateStartValues(s, std::vector<double>(c.truth.size(), 1.0), nullptr);
        ASSERT_TRUE(r.ok) << r.reason;
        const std::vector<double> fromStart = FitFrom(s, r.C);
        const std::vector<double> fromTruth = FitFrom(s, c.truth);
        for (std::size_t k = 0; k < c.truth.size(); ++k)
            EXPECT_LT(RelDiff(fromStart[k], fromTruth[k]), 1e-6) << "C" << k;
        // Seeded: the same start every time, bit for bit.
        const TStartResult again =
            EstimateStartValues(s, std::vector<double>(c.truth.size(), 1.0), nullptr);
        EXPECT_EQ(again.C, r.C);
    }
}

TEST(StartValues, EqualFitsUnderAnotherLabellingTakeTheSmallerRatesFirst) {
    // The two exponentials of a biexponential model can swap places with the same SSR: the
    // estimate takes the labelling with the smaller rate in C1.
    TFitState s = StateFor(kUserEquationIdForFit, "C0*EXP(-C1*X1)+C2*EXP(-C3*X1)",
                           {0.2, 0.17, 2.0, 1.8}, Range(0.25, 8, 11), 0.002);
    const TStartResult r = EstimateStartValues(s, std::vector<double>(4, 1.0), nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_LT(r.C[1], r.C[3]);
}

TEST(StartValues, ConstantsKeepTheirValues) {
    TFitState s = StateFor(2, "", {12, 3, 0.8}, Range(0, 10, 40), 0.01);
    s.ConstChecked = {true, false, false};
    const TStartResult r = EstimateStartValues(s, std::vector<double>{11.5, 1, 1}, nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.C[0], 11.5);
    EXPECT_NEAR(r.C[1], 3, 0.3);
    EXPECT_NEAR(r.C[2], 0.8, 0.1);

    TFitState t =
        StateFor(kUserEquationIdForFit, "C0*EXP(-C1*X1)+C2", {5, 0.7, 1}, Range(0, 6, 20), 0.002);
    t.ConstChecked = {false, true, false};
    const TStartResult u = EstimateStartValues(t, std::vector<double>{1, 0.7, 1}, nullptr);
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.C[1], 0.7);
    EXPECT_NEAR(u.C[0], 5, 0.1);
    EXPECT_NEAR(u.C[2], 1, 0.1);
}

TEST(StartValues, NoStartFoundGivesTheMessageAndEnds) {
    // The model cannot be evaluated for any coefficients: every candidate fails.
    TFitState s = StateFor(kUserEquationIdForFit, "C0*X1", {1}, Range(1, 2, 5), 0);
    s.Equ = Engine().ReformFunc("SQRT(-1-C0*C0-C1*C1)*X1");
    s.NC = 2;
    s.DerivFunc.assign(2, "");
    s.ConstChecked.assign(2, false);
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    const TStartResult r = EstimateStartValues(s, std::vector<double>{1, 1}, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.reason, start_text::kNotFound);
    // The engine's own boxes for the failing trials are not shown.
    EXPECT_TRUE(pr.texts().empty());
}

TEST(StartValues, CancelEndsTheSearchWithoutStart) {
    TFitState s = StateFor(kUserEquationIdForFit, "C0*EXP(-C1*X1)+C2*EXP(-C3*X1)+C4*EXP(-C5*X1)",
                           {1, 0.5, 2, 2, 1, 5}, Range(0, 5, 30), 0.001);
    ScriptedProgress progress;
    progress.cancelAt = 0;
    const TStartResult r = EstimateStartValues(s, std::vector<double>(6, 1.0), &progress);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(progress.title, start_text::kProgressTitle);
}

}  // namespace
}  // namespace curvalon
