/*
 * Runs TAnalysis end to end on the small file line.csv. Each fixture test gets its own scripted
 * prompter and its own temporary folder. It then loads the observations (open, column settings,
 * confirm, load), selects a model, sets up the coefficients and calls Run. The tests check the
 * estimates and tables, the messages recorded by ScriptedPrompter, and the command-enable flags. A
 * last, standalone test checks which significance levels are accepted and with which message
 * others are refused.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "app/Analysis.h"
#include "app/AppTexts.h"
#include "support/Progress.h"
#include "support/Prompter.h"

using namespace curvalon;

namespace {

struct RunFixture : ::testing::Test {
    // Declared before scope, so the prompter outlives the ScopedPrompter that refers to it, since
    // members are destroyed in reverse order.
    ScriptedPrompter pr;
    std::optional<ScopedPrompter> scope;
    std::string folder;
    std::unique_ptr<TAnalysis> a;
    NullProgress progress;

    void SetUp() override {
        // The optional lets the ScopedPrompter be built here, once the fixture exists.
        scope.emplace(pr);
        // The process id and test name keep folders of concurrent or successive tests apart.
        folder = (std::filesystem::path(::testing::TempDir()) /
                  ("run_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::create_directories(folder);
        a = std::make_unique<TAnalysis>(folder);
    }
    // Removes the test's folder and everything written into it.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Opens line.csv with y = column 2, x = column 1 and the given weight; loads it.
    void Load(const std::string& weight = "1") {
        std::vector<long long> masked;
        ASSERT_TRUE(a->rd.OpenSource(std::string(CURVALON_TEST_DATA) + "/app/line.csv", masked, &progress));
        a->rd.InitializeSettings(1);
        a->rd.Settings.Ycol = 2;
        a->rd.Settings.Xcol[1] = 1;
        a->rd.Settings.WtFunc = weight;
        ASSERT_EQ(a->rd.Confirm(), TConfirm::Confirmed) << a->rd.StatusText;
        ASSERT_TRUE(a->LoadObservations());
    }
};

}  // namespace

// A straight line through the weighted observations: the linear path against the weighted
// normal equations solved by hand.
TEST_F(RunFixture, LinearModelMatchesWeightedLeastSquares) {
    // The hand computation below assumes these are the y, x and A3 weight values that line.csv
    // yields.
    Load("A3");
    EXPECT_EQ(a->s.NS, 6);
    a->eq.SelectModel(0, a->rd.Settings.Nx);
    ASSERT_TRUE(a->SetUpCoefficients());
    TRunOutcome r = a->Run(nullptr, progress);
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(a->s.isRegressOK);
    const double x[] = {1, 2, 3, 4, 5, 6}, y[] = {2.1, 3.9, 6.2, 7.8, 10.1, 12.2}, w[] = {1, 1, 2, 1, 1, 0.5};
    double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
    for (int i = 0; i < 6; ++i) {
        sw += w[i];
        swx += w[i] * x[i];
        swy += w[i] * y[i];
        swxx += w[i] * x[i] * x[i];
        swxy += w[i] * x[i] * y[i];
    }
    // These are the closed-form weighted least-squares formulas: b = (Σw·Σwxy − Σwx·Σwy)/(Σw·Σwxx
    // − (Σwx)²) and c0 = (Σwy − b·Σwx)/Σw.
    const double b = (sw * swxy - swx * swy) / (sw * swxx - swx * swx);
    const double c0 = (swy - b * swx) / sw;
    EXPECT_NEAR(a->s.C[0], c0, 1e-12);
    EXPECT_NEAR(a->s.C[1], b, 1e-12);
    EXPECT_EQ(a->s.tables.Coefficients[1][0], "C0");
    EXPECT_FALSE(a->s.tables.Coefficients[2][2].empty());  // standard error written after the fit
    EXPECT_EQ(a->s.NScal, 0);                             // residuals released
    EXPECT_TRUE(a->s.isCalStop);
}

TEST_F(RunFixture, RefusalsBeforeTheFit) {
    Load();
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string message;
    };
    const Case cases[] = {
        {"too few data",
         [&] {
             a->eq.SelectModel(1, 1);
             a->eq.m = 6;  // degree 6: seven coefficients for six observations
             a->SetUpCoefficients();
         },
         app_text::TooFewData(7)},
        {"not a number",
         [&] {
             a->eq.SelectModel(2, 1);
             a->SetUpCoefficients();
             a->initGrid[1].init = "abc";
         },
         "「abc」は有効な数値ではありません。"},
        {"lambda limit not a number",
         [&] {
             a->eq.SelectModel(2, 1);
             a->SetUpCoefficients();
             a->cond.lambdaMax = "";
         },
         "「」は有効な数値ではありません。"},
    };
    for (const Case& c : cases) {
        pr.clear();
        // The grid and conditions are reset for each case, so one case's bad entry cannot cause
        // the next case's refusal.
        a->initGrid.assign(100, TInitRow{});
        a->cond = TConditionFields{};
        c.setup();
        // A refused run must leave the coefficients exactly as they were.
        const std::vector<double> before = a->s.C;
        TRunOutcome r = a->Run(nullptr, progress);
        EXPECT_FALSE(r.started) << c.name;
        EXPECT_EQ(pr.texts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(a->s.C, before) << c.name;
    }
}

TEST_F(RunFixture, ConstantCoefficientKeepsItsValue) {
    Load();
    a->eq.SelectModel(6, 1);  // C0 + C1*exp(C2*x1)
    ASSERT_TRUE(a->SetUpCoefficients());
    // The leading true marks C0 as constant, held at 0. So only two of the three coefficients are
    // fitted (NP = 2), and the table labels C0 "(Constant)".
    a->initGrid[0] = {true, "0", "0.000001"};
    a->initGrid[1].init = "2";
    a->initGrid[2].init = "0.3";
    TRunOutcome r = a->Run(nullptr, progress);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(a->s.NP, 2);
    EXPECT_EQ(a->s.C[0], 0.0);
    EXPECT_EQ(a->s.tables.Coefficients[1][2], "(Constant)");
    EXPECT_TRUE(a->s.isRegressOK);
}

TEST_F(RunFixture, NoObservationSurvivesTheCondition) {
    std::vector<long long> masked;
    ASSERT_TRUE(a->rd.OpenSource(std::string(CURVALON_TEST_DATA) + "/app/line.csv", masked, &progress));
    a->rd.InitializeSettings(1);
    a->rd.Settings.Ycol = 2;
    a->rd.Settings.Xcol[1] = 1;
    a->rd.Settings.ConditionOn = true;
    // The test expects no row of line.csv to satisfy this condition, so loading must fail with
    // kNoValidData.
    a->rd.Settings.Condition = "A1>100";
    ASSERT_EQ(a->rd.Confirm(), TConfirm::Confirmed) << a->rd.StatusText;
    pr.clear();
    EXPECT_FALSE(a->LoadObservations());
    EXPECT_EQ(pr.texts(), std::vector<std::string>{app_text::kNoValidData});
}

TEST_F(RunFixture, CopyResultsNeedsEstimates) {
    Load();
    a->eq.SelectModel(2, 1);
    ASSERT_TRUE(a->SetUpCoefficients());
    pr.clear();
    // Before any run there are no estimates to copy, and the refusal must say so.
    EXPECT_FALSE(a->CopyResultsToInitialValues());
    EXPECT_EQ(pr.texts(), std::vector<std::string>{app_text::kNoResults});
    a->eq.SelectModel(0, 1);
    ASSERT_TRUE(a->SetUpCoefficients());
    a->Run(nullptr, progress);
    EXPECT_TRUE(a->CopyResultsToInitialValues());
    // After the linear fit, the estimate strings from the coefficient table are copied into the
    // initial values.
    EXPECT_EQ(a->initGrid[0].init, a->s.tables.Coefficients[1][1]);
    EXPECT_EQ(a->initGrid[1].init, a->s.tables.Coefficients[2][1]);
}

TEST_F(RunFixture, CommandGroupsFollowTheRun) {
    // c is a reference, so each check reads the flags as they stand after the preceding call.
    const TCommandStates& c = a->commands;
    EXPECT_FALSE(c.run);
    EXPECT_FALSE(c.basicStatsPage);
    EXPECT_FALSE(c.menuData);
    Load();
    EnableAfterLoad(a->commands, true);
    EXPECT_TRUE(c.basicStatsPage);
    EXPECT_TRUE(c.run && c.menuData && c.menuGraph && c.menuAnalysis && c.newSave && c.symbolTool);
    EXPECT_FALSE(c.overwriteSave || c.refresh || c.copyResults);
    a->eq.SelectModel(0, 1);
    ASSERT_TRUE(a->SetUpCoefficients());
    a->Run(nullptr, progress);
    // After a run, running is enabled again and stopping is not.
    EXPECT_TRUE(c.run);
    EXPECT_FALSE(c.stop);
    EXPECT_TRUE(c.refresh && c.copyResults);
    // Initialize turns back off what loading and running turned on.
    a->Initialize();
    EXPECT_FALSE(c.run || c.copyResults || c.basicStatsPage);
}

// Flags left set by earlier work (a chart drawing, say) must not count as faults of the fit.
TEST_F(RunFixture, FaultFlagsSetBeforeTheRunAreNotItsFaults) {
    Load();
    for (int model : {2, 9}) {
        // Checks both a built-in model and a typed-in user equation, since they may evaluate by
        // different paths.
        if (model == 9) {
            a->dialog.EditEqu = "C0/(1+EXP(C1-C2*X1))";
            ASSERT_FALSE(a->engine.ReformFunc(a->dialog.EditEqu).empty());
            a->eq.SetUserEquation("C0/(1+EXP(C1-C2*X1))", "", 1);
        } else {
            a->eq.SelectModel(model, 1);
        }
        ASSERT_TRUE(a->SetUpCoefficients());
        a->initGrid[0].init = "14";
        a->initGrid[1].init = "2";
        a->initGrid[2].init = "0.5";
        pr.clear();
        // Raises sticky floating-point flags before the run; the run must neither fail nor show a
        // message because of them.
        std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        TRunOutcome r = a->Run(nullptr, progress);
        EXPECT_TRUE(r.started) << model;
        EXPECT_NE(r.fit.status, TFitStatus::fsFailed) << model << " " << r.fit.reason;
        EXPECT_TRUE(pr.shown.empty()) << model << (pr.shown.empty() ? "" : pr.shown[0].text);
        EXPECT_TRUE(a->s.isRegressOK) << model;
    }
}

namespace {

// Levels are given in percent. 0, 100, negative values and NaN are refused as bad; levels that are
// positive but too small are refused with their own message.
TEST(SignificanceLevel, EveryLevelWhoseTPointCanBeNamedIsAcceptedAndTheRestRefusedWithWhy) {
    struct Case {
        double percent;
        const char* problem;
    } cases[] = {
        {5, nullptr},
        {99.999, nullptr},
        {1e-20, nullptr},
        {4.46e-306, nullptr},  // half of it, as a probability, is still a normal double
        {0, app_text::kBadLevel},
        {100, app_text::kBadLevel},
        {-1, app_text::kBadLevel},
        {NAN, app_text::kBadLevel},
        {4.4e-306, app_text::kLevelTooSmall},
        {1e-320, app_text::kLevelTooSmall},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app_text::SignificanceLevelProblem(c.percent), c.problem) << c.percent;
        // IsSignificanceLevel must agree with SignificanceLevelProblem, accepting a level exactly
        // when no problem is reported.
        EXPECT_EQ(app_text::IsSignificanceLevel(c.percent), c.problem == nullptr) << c.percent;
    }
}

}  // namespace
