// The observations the window and curvalon-cli hand to the secondary analyses, and the spline
// dialog's fields read as numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "analyses/AnalysesTexts.h"
#include "analyses/KendallTest.h"
#include "app/Analysis.h"
#include "app/AppTexts.h"
#include "app/SecondaryAnalyses.h"
#include "support/Progress.h"
#include "support/Prompter.h"

using namespace curvalon;

namespace {

struct SecondaryFixture : ::testing::Test {
    ScriptedPrompter pr;
    std::optional<ScopedPrompter> scope;
    std::string folder;
    std::unique_ptr<TAnalysis> a;
    NullProgress progress;

    void SetUp() override {
        scope.emplace(pr);
        folder = (std::filesystem::path(::testing::TempDir()) /
                  ("secondary_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::create_directories(folder);
        a = std::make_unique<TAnalysis>(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // line.csv (x, y, w): y from column ycol, x1 from column 1, the weight formula given.
    void Load(int ycol, const std::string& weight) {
        std::vector<long long> masked;
        ASSERT_TRUE(a->rd.OpenSource(std::string(CURVALON_TEST_DATA) + "/app/line.csv", masked, &progress));
        a->rd.InitializeSettings(1);
        a->rd.Settings.Ycol = ycol;
        a->rd.Settings.Xcol[1] = 1;
        a->rd.Settings.WtFunc = weight;
        ASSERT_EQ(a->rd.Confirm(), TConfirm::Confirmed) << a->rd.StatusText;
        ASSERT_TRUE(a->LoadObservations());
    }
};

}  // namespace

// The observations of the run with the weights as the weight formula gives them, the item
// names, and arrays that stay as they were when the window loads other observations.
TEST_F(SecondaryFixture, ObservationsOfTheRunKeptApart) {
    Load(2, "A3");
    const TAnalysisObservations obs(*a);
    const TAnalysisInput& in = obs.input();
    ASSERT_EQ(in.n, 6);
    ASSERT_EQ(in.m, 1);
    const double x[] = {1, 2, 3, 4, 5, 6}, y[] = {2.1, 3.9, 6.2, 7.8, 10.1, 12.2}, w[] = {1, 1, 2, 1, 1, 0.5};
    for (int j = 0; j < 6; ++j) {
        EXPECT_DOUBLE_EQ(in.xAt(j, 1), x[j]);
        EXPECT_DOUBLE_EQ(in.y[static_cast<std::size_t>(j)], y[j]);
        EXPECT_NEAR(in.rawWeight(j), w[j], 1e-12);
    }
    EXPECT_EQ(in.yName, a->rd.ItemName.y);
    EXPECT_EQ(in.xNames, std::vector<std::string>{a->rd.ItemName.x[1]});

    // Another load (y from the weight column) changes the run's arrays, not the copy.
    Load(3, "1");
    EXPECT_DOUBLE_EQ(a->s.y[2], 2.0);
    EXPECT_DOUBLE_EQ(in.y[2], 6.2);
    EXPECT_NEAR(in.rawWeight(5), 0.5, 1e-12);

    // Kendall's test on the copy: y rises with x, K = 15; the normal approximation with the
    // continuity correction, P = Q(14/√(6·5·17/18)) (scipy: norm.sf).
    pr.answers = {false};  // n < 12: the normal approximation instead of the enumeration
    const auto r = KendallTest(in, progress);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->rows.size(), 1u);
    EXPECT_EQ(r->rows[0].K, 15);
    EXPECT_NEAR(r->rows[0].P, 0.004267460207113537, 1e-12);
    ASSERT_EQ(pr.shown.size(), 2u);
    EXPECT_TRUE(pr.shown[0].isQuestion);
    EXPECT_EQ(pr.shown[0].text, analyses_text::kKendallAskExact);
    EXPECT_EQ(pr.shown[1].caption, analyses_text::kKendallCaption);
    EXPECT_EQ(pr.shown[1].text, r->text);
}

TEST(SplineFields, ReadIntoTheSplineOrRefused) {
    struct Case {
        const char* name;
        TSplineFields f;
        bool ok;
        std::string message;  // the box when refused
        int ND, Np;
        double lo, hi;
        TSplineField bad = TSplineField::None;  // the field the dialog focuses when refused
    };
    const Case cases[] = {
        {"defaults", {smBayes, "100", "500", "1", "6"}, true, "", 100, 500, 1, 6},
        {"spaces and signs", {smBayes, " +20 ", "10", "-2.5", "1e1"}, true, "", 20, 10, -2.5, 10},
        // The cubic spline hides the interval field; what it holds does not matter.
        {"cubic ignores intervals", {smCubic, "abc", "50", "0", "3"}, true, "", 7, 50, 0, 3},
        {"points not a number",
         {smBayes, "100", "abc", "1", "6"},
         false,
         "「abc」は有効な整数ではありません。",
         0,
         0,
         0,
         0,
         TSplineField::Points},
        {"points not whole",
         {smBayes, "100", "1.5", "1", "6"},
         false,
         "「1.5」は有効な整数ではありません。",
         0,
         0,
         0,
         0,
         TSplineField::Points},
        {"points beyond int",
         {smBayes, "100", "99999999999", "1", "6"},
         false,
         "「99999999999」は有効な整数ではありません。",
         0,
         0,
         0,
         0,
         TSplineField::Points},
        {"intervals empty",
         {smBayes, "", "500", "1", "6"},
         false,
         "「」は有効な整数ではありません。",
         0,
         0,
         0,
         0,
         TSplineField::Intervals},
        {"lower not a number",
         {smBayes, "100", "500", "x", "6"},
         false,
         "「x」は有効な数値ではありません。",
         0,
         0,
         0,
         0,
         TSplineField::Lower},
        {"upper not a number",
         {smCubic, "100", "500", "1", "6a"},
         false,
         "「6a」は有効な数値ではありません。",
         0,
         0,
         0,
         0,
         TSplineField::Upper},
    };
    for (const Case& c : cases) {
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        TSpline sp;
        sp.ND = 7;
        sp.Np = 9;
        sp.XRmin = -1;
        sp.XRmax = -1;
        TSplineField bad = TSplineField::Upper;
        const bool ok = TakeSplineFields(c.f, sp, &bad);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(bad, c.bad) << c.name;
        if (c.ok) {
            EXPECT_TRUE(pr.shown.empty()) << c.name;
            EXPECT_EQ(sp.Method, c.f.method) << c.name;
            EXPECT_EQ(sp.ND, c.ND) << c.name;
            EXPECT_EQ(sp.Np, c.Np) << c.name;
            EXPECT_DOUBLE_EQ(sp.XRmin, c.lo) << c.name;
            EXPECT_DOUBLE_EQ(sp.XRmax, c.hi) << c.name;
        } else {
            EXPECT_EQ(pr.texts(), std::vector<std::string>{c.message}) << c.name;
            // Nothing taken.
            EXPECT_EQ(sp.ND, 7) << c.name;
            EXPECT_EQ(sp.Np, 9) << c.name;
            EXPECT_EQ(sp.XRmin, -1) << c.name;
        }
    }
    // The settings a number field can hold but the spline cannot use: refused with the field
    // named, so that the dialog stays open on it.
    struct Setting {
        int method, ND, Np;
        double lo, hi;
        TSplineField bad;
    };
    const Setting settings[] = {
        {smBayes, 100, 500, 1, 6, TSplineField::None},
        {smBayes, 100, 0, 1, 6, TSplineField::Points},
        {smBayes, 0, 500, 1, 6, TSplineField::Intervals},
        {smCubic, 0, 500, 1, 6, TSplineField::None},
        {smBayes, 100, TSpline::kMaxPoints + 1, 1, 6, TSplineField::Points},
        {smBayes, TSpline::kMaxIntervals + 1, 500, 1, 6, TSplineField::Intervals},
        {smCubic, 100, 500, 6, 6, TSplineField::Lower},
        {smCubic, 100, 500, 7, 6, TSplineField::Lower},
    };
    for (const Setting& c : settings) {
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        TSpline sp;
        sp.Method = c.method;
        sp.ND = c.ND;
        sp.Np = c.Np;
        sp.XRmin = c.lo;
        sp.XRmax = c.hi;
        EXPECT_EQ(sp.CheckSettings(), c.bad) << c.ND << " " << c.Np << " " << c.lo;
        EXPECT_EQ(pr.shown.size(), c.bad == TSplineField::None ? 0u : 1u);
    }
    EXPECT_EQ(SplineLimitText(0.1), "0.1");
    EXPECT_EQ(SplineLimitText(1.0 / 3.0), "0.333333333333333");
}
