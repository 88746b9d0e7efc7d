// The model catalogue (display formulas, derivative formulas, list texts) and what a model
// choice decides (NC, ni, Equ, DerivFunc and the state of the controls that follow it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formula/EquCurves.h"
#include "formula/EquTexts.h"
#include "formula/EquationRecord.h"
#include "formula/EquationRegistry.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

// The seven nonlinear catalogue models, written out here independently of the catalogue.
double Model(int idEq, double x, const std::vector<double>& c) {
    // Ids 2 to 8 are the nonlinear catalogue models; any other id records a non-fatal failure and
    // returns 0, so the test goes on and the comparison that uses the value also fails.
    switch (idEq) {
        case 2: return c[0] / (1 + std::exp(c[1] - c[2] * x));
        case 3: return c[0] * x / (c[1] + x);
        case 4: return c[0] * (1 - std::exp(-c[1] * x));
        case 5: return c[0] * std::pow(x, c[1]);
        case 6: return c[0] + c[1] * std::exp(c[2] * x);
        case 7: return c[0] * std::exp(-std::exp(-c[1] * (x - c[2])));
        case 8: return c[0] / (1 + std::exp(-(x - c[1]) / c[2]));
    }
    ADD_FAILURE() << "no model " << idEq;
    return 0;
}

// One test row per model: nc is the model's coefficient count, each inner vector of coefs holds
// exactly nc values, and every coefficient set is checked at every x in xs.
struct ModelPoints {
    int idEq;
    int nc;                                // coefficients of the model
    std::vector<std::vector<double>> coefs;
    std::vector<double> xs;
};

// Coefficients away from 1 so that a derivative off by a factor of a coefficient shows.
const ModelPoints kModelPoints[] = {
    {2, 3, {{10, 2.5, 0.8}, {-3, -1.2, 1.7}}, {-1.5, 0.3, 2.0, 4.5}},
    {3, 2, {{4.2, 1.7}, {0.6, 3.1}}, {0.2, 1.0, 5.5}},
    {4, 2, {{2.5, 0.45}, {-1.3, 1.9}}, {-0.5, 0.7, 3.0}},
    {5, 2, {{1.8, 0.6}, {0.3, 2.4}}, {0.4, 1.5, 3.2}},
    {6, 3, {{1.5, -2.2, -0.35}, {0.2, 0.9, 0.4}}, {-1.0, 0.6, 2.5}},
    {7, 3, {{5.0, 0.7, 2.2}, {1.3, 1.6, -0.4}}, {-0.8, 1.0, 3.7}},
    {8, 3, {{3.0, 1.4, 2.5}, {-2.0, -0.5, 0.65}}, {-1.2, 0.9, 2.8}},
};

// c is taken by value, so moving entry k up and down leaves the caller's coefficients unchanged.
// The result is (f(ck+h) - f(ck-h)) / 2h, whose error shrinks with h squared.
double CentralDifference(int idEq, double x, std::vector<double> c, int k) {
    // The step is relative for large coefficients and has a floor for small ones: ck = 2.5 gives h
    // = 2.5e-5, and ck = 0.45 gives h = 1e-5. It is read before entry k is changed.
    const double h = 1e-5 * std::max(1.0, std::fabs(c[static_cast<std::size_t>(k)]));
    const double ck = c[static_cast<std::size_t>(k)];
    c[static_cast<std::size_t>(k)] = ck + h;
    const double up = Model(idEq, x, c);
    c[static_cast<std::size_t>(k)] = ck - h;
    const double down = Model(idEq, x, c);
    return (up - down) / (2 * h);
}

// For each model and each k from 0 to 2, the catalogue derivative text is compared with a numeric
// derivative of the model written out above. The largest nc is 3, so two-coefficient models also
// show that their third derivative entry is an empty string.
TEST(Catalogue, DerivativeFormulasMatchCentralDifferences) {
    FormulaEngine engine;
    for (const ModelPoints& mp : kModelPoints) {
        for (int k = 0; k < 3; ++k) {
            const std::string deriv = CatalogueDeriv(mp.idEq, k);
            SCOPED_TRACE("model " + std::to_string(mp.idEq) + " dy/dC" + std::to_string(k) + " = " + deriv);
            if (k >= mp.nc) {
                EXPECT_EQ(deriv, "");
                continue;
            }
            // Stored as the fit uses them: already in normalised form.
            EXPECT_EQ(engine.ReformFuncCommon(deriv), deriv);
            for (const auto& c : mp.coefs) {
                for (double x : mp.xs) {
                    // x sits at index 1 after a leading 0.0, the layout used for x1 throughout
                    // this file.
                    const std::vector<double> X{0.0, x};
                    const double analytic = engine.Func(deriv, X, c);
                    const double numeric = CentralDifference(mp.idEq, x, c, k);
                    // The tolerance is relative above magnitude 1 and absolute below it: numeric
                    // 0.02 allows 1e-6, and numeric 350 allows 3.5e-4.
                    EXPECT_NEAR(analytic, numeric, 1e-6 * std::max(1.0, std::fabs(numeric)))
                        << "x = " << x << ", C = {" << c[0] << ", " << c[1]
                        << (c.size() > 2 ? ", " + std::to_string(c[2]) : std::string()) << "}";
                }
            }
        }
    }
}

// Both sides are evaluated directly, with no finite difference, so the tolerance here is 1e-12
// rather than 1e-6.
TEST(Catalogue, DisplayedFormulaIsTheModel) {
    // The text after "y = " in the list, once normalised, evaluates to the model itself, and
    // the coefficient count read from the entry matches the derivative table.
    FormulaEngine engine;
    for (const ModelPoints& mp : kModelPoints) {
        const std::string entry = CatalogueEntryText(mp.idEq);
        SCOPED_TRACE(entry);
        // Counting runs on the whole entry, with "y = " and the model name still in it.
        EXPECT_EQ(CountConsecutiveCoefficients(entry), mp.nc);
        const std::string formula = engine.ReformFuncCommon(EquFromEntryText(entry));
        // An empty normalised formula would make the evaluation loop below meaningless, so the
        // test stops here.
        ASSERT_FALSE(formula.empty());
        for (const auto& c : mp.coefs)
            for (double x : mp.xs)
                EXPECT_NEAR(engine.Func(formula, std::vector<double>{0.0, x}, c), Model(mp.idEq, x, c),
                            1e-12 * std::max(1.0, std::fabs(Model(mp.idEq, x, c))));
    }
}

// Each func field is the bare formula followed by spaces, and the entry puts two more spaces
// before "(name)". The Logistic formula has 20 characters, so 3 padding spaces plus 2 give the
// five spaces seen below. The Gompertz formula has 25 characters, gets no padding, and shows only
// two spaces.
TEST(Catalogue, ListEntriesAndEqu) {
    // Formulas are padded to 23 characters, so the name column lines up except for the one
    // longer formula.
    for (int id = 0; id < kCatalogueCount; ++id) {
        const std::string func = EquCurves[static_cast<std::size_t>(id)].func;
        // When the formula has no space, find returns npos and substr keeps the whole string.
        const std::string bare = func.substr(0, func.find(' '));
        EXPECT_EQ(func.size(), std::max<std::size_t>(23, bare.size())) << id;
        EXPECT_EQ(EquFromEntryText(CatalogueEntryText(id)), bare) << id;
    }
    EXPECT_EQ(CatalogueEntryText(2), "y = C0/(1+exp(C1-C2*x1))     (Logistic model)");
    EXPECT_EQ(CatalogueEntryText(7), "y = C0*exp(-exp(-C1*(x1-C2)))  (Gompertz curve)");
    EXPECT_EQ(CatalogueEntryText(0), "y = C0+C1*x1+....+Cm*xm      (Multiple regression model)");

    // Index 9 of the list stays empty until a user equation is set, and extracting a formula from
    // that empty text gives an empty formula.
    const auto list = BuildModelList();
    EXPECT_EQ(list[5], CatalogueEntryText(5));
    EXPECT_EQ(list[9], "");
    EXPECT_EQ(EquFromEntryText(list[9]), "");

    // A user equation: five spaces before its name, nothing after an empty (trimmed) name.
    EXPECT_EQ(UserEntryText("C0+C1*X1", " 直線 "), "y = C0+C1*X1     (直線)");
    EXPECT_EQ(UserEntryText("C0+C1*X1", ""), "y = C0+C1*X1");
    EXPECT_EQ(UserEntryText("C0+C1*X1", " \t "), "y = C0+C1*X1");
    EXPECT_EQ(EquFromEntryText(UserEntryText("C0+C1*X1", "直線")), "C0+C1*X1");
}

// Counting starts at C0 and accepts C0, C1, C2 and so on in order, stopping at the first index
// that is missing. A lower-case c counts as well. "C12" and "C1+C2" give 0 because C0 is absent.
// C0 to C120 give 101, the cap.
TEST(Catalogue, CoefficientCountingStopsAtAGapAndAt101) {
    struct Case { std::string text; int n; };
    std::string many;
    for (int k = 0; k <= 120; ++k) many += "+C" + std::to_string(k);
    const Case cases[] = {
        {"y = C0*x1/(C1+x1)  (Michaelis-Menten equation)", 2},
        {"C0+C1+C3", 2},
        {"c0+c1*x1", 2},
        {"C12", 0},
        {"C1+C2", 0},
        {many, 101},
    };
    for (const Case& c : cases) EXPECT_EQ(CountConsecutiveCoefficients(c.text), c.n) << c.text;
}

// Model 0 gives NC = m+1 and ni = m. Model 1 gives NC = m+1 and ni = 1. Models 2 to 8 take NC from
// the entry text with ni = 1 and ignore both m and the engine; model 5 with engine values 9, 9
// still gives 2, 1. Model 9 takes the engine's counts, so 5, 2 gives NC 5 and ni 2.
TEST(Catalogue, ModelCountsPerChoice) {
    struct Case { int idEq, m, engineNP, engineNi, NC, ni; };
    const Case cases[] = {
        {0, 2, 0, 0, 3, 2},
        {0, 5, 0, 0, 6, 5},
        {1, 3, 0, 0, 4, 1},
        {1, 1, 0, 0, 2, 1},
        {2, 7, 0, 0, 3, 1},
        {3, 7, 0, 0, 2, 1},
        {5, 1, 9, 9, 2, 1},
        {8, 1, 0, 0, 3, 1},
        {9, 4, 5, 2, 5, 2},
    };
    for (const Case& c : cases) {
        // Ids outside the catalogue have no entry text, so a placeholder is passed; their counts
        // come from the engine values.
        const std::string entry = c.idEq < kCatalogueCount ? CatalogueEntryText(c.idEq) : "y = whatever";
        const TModelCounts r = ModelCounts(c.idEq, c.m, entry, c.engineNP, c.engineNi);
        EXPECT_EQ(r.NC, c.NC) << "model " << c.idEq;
        EXPECT_EQ(r.ni, c.ni) << "model " << c.idEq;
    }
}

// ---------------------------------------------------------------------------------------------
// Model selection

class ModelSelection : public ::testing::Test {
protected:
    // The directory name holds the test name and the process id, so separate tests and concurrent
    // runs never share a registry file. Anything left from an earlier run is removed first.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("curvalon-cat-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Binary mode writes each "\n" as it is, with no newline translation by the platform.
    void WriteRegistry(const std::string& text) {
        std::ofstream(dir_ / "Equation.txt", std::ios::binary) << text;
    }

    // Members are built in declaration order: engine_ comes before dialog_, which is given it, and
    // dialog_ comes before rec_, which is given dialog_. scope_ follows the prompts_ it is built
    // from. Reordering these lines would hand an unbuilt object to a constructor.
    std::filesystem::path dir_;
    ScriptedPrompter prompts_;
    ScopedPrompter scope_{prompts_};
    FormulaEngine engine_;
    TEquationDialogState dialog_{engine_};
    TEquationRecord rec_{dialog_};
};

// Cases where Nx differs from the model's variable count are model 2 with Nx 2 and model 5 with Nx
// 3. In these, the status text reports the difference and running is not allowed. Model 0 with Nx
// 0 gives NC 2 and ni 1, and running is not allowed there either. Only model 5 shows the
// initial-value optimisation.
TEST_F(ModelSelection, CatalogueChoices) {
    struct Case {
        int idEq;
        int Nx;
        int NC;
        int ni;
        const char* Equ;
        TDimField dim;
        bool initOptimise;
        bool initPages;
        bool run;
        bool mismatch;
    };
    const Case cases[] = {
        {0, 2, 3, 2, "C0+C1*x1+....+Cm*xm", TDimField::dfReadOnly, false, false, true, false},
        {0, 0, 2, 1, "C0+C1*x1+....+Cm*xm", TDimField::dfReadOnly, false, false, false, false},
        {1, 1, 2, 1, "C0+C1*x1+....+Cm*x1^m", TDimField::dfEditable, false, false, true, false},
        {2, 1, 3, 1, "C0/(1+exp(C1-C2*x1))", TDimField::dfHidden, false, true, true, false},
        {2, 2, 3, 1, "C0/(1+exp(C1-C2*x1))", TDimField::dfHidden, false, true, false, true},
        {3, 1, 2, 1, "C0*x1/(C1+x1)", TDimField::dfHidden, false, true, true, false},
        {4, 1, 2, 1, "C0*(1-exp(-C1*x1))", TDimField::dfHidden, false, true, true, false},
        {5, 1, 2, 1, "C0*x1^C1", TDimField::dfHidden, true, true, true, false},
        {5, 3, 2, 1, "C0*x1^C1", TDimField::dfHidden, true, true, false, true},
        {6, 1, 3, 1, "C0+C1*exp(C2*x1)", TDimField::dfHidden, false, true, true, false},
        {7, 1, 3, 1, "C0*exp(-exp(-C1*(x1-C2)))", TDimField::dfHidden, false, true, true, false},
        {8, 1, 3, 1, "C0/(1+exp(-(x1-C1)/C2))", TDimField::dfHidden, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.idEq) + ", Nx " + std::to_string(c.Nx));
        TEquationRecord rec{dialog_};  // a fresh main window: "m =" starts at 1
        rec.BuildModelList(0);
        rec.SelectModel(c.idEq, c.Nx);
        EXPECT_EQ(rec.idEq, c.idEq);
        EXPECT_EQ(rec.Equ, c.Equ);
        EXPECT_EQ(rec.NC, c.NC);
        EXPECT_EQ(rec.ni, c.ni);
        EXPECT_EQ(rec.view.dimField, c.dim);
        // Catalogue models always take derivatives from their formulas.
        EXPECT_FALSE(rec.view.derivChoiceEnabled);
        EXPECT_EQ(rec.view.derivMethod, TDerivMethod::dmFromFormulas);
        EXPECT_FALSE(rec.isAutoDerivative);
        EXPECT_EQ(rec.view.initOptimiseShown, c.initOptimise);
        EXPECT_EQ(rec.view.initPagesShown, c.initPages);
        EXPECT_EQ(rec.view.runAllowed, c.run);
        EXPECT_EQ(rec.view.statusText, c.mismatch ? equ_text::kVariableCountDiffers : "");
        ASSERT_EQ(rec.DerivFunc.size(), static_cast<std::size_t>(c.NC));
        // For nonlinear models, the engine's NP is set to NC and DerivFunc holds the catalogue's
        // derivative texts. For models 0 and 1, only the length of DerivFunc is checked.
        if (c.idEq >= 2) {
            EXPECT_EQ(engine_.NP, c.NC);
            for (int k = 0; k < c.NC; ++k) EXPECT_EQ(rec.DerivFunc[static_cast<std::size_t>(k)], CatalogueDeriv(c.idEq, k));
        }
    }
}

TEST_F(ModelSelection, DimensionFieldForLinearModels) {
    rec_.BuildModelList(0);
    // Model 1 with degree 3: four coefficients, one variable; Nx does not overwrite the degree.
    rec_.SelectModel(1, 1);
    // The return value tells whether a warning was shown; here m was not tied to the read variable
    // count, so there was none.
    EXPECT_FALSE(rec_.ChangeDim(3, true, 1));
    EXPECT_EQ(rec_.NC, 4);
    EXPECT_EQ(rec_.ni, 1);
    EXPECT_TRUE(rec_.view.runAllowed);
    rec_.SelectModel(1, 1);
    EXPECT_EQ(rec_.m, 3);
    EXPECT_EQ(rec_.NC, 4);
    // Model 0 takes m from the read settings.
    rec_.SelectModel(0, 2);
    EXPECT_EQ(rec_.m, 2);
    EXPECT_EQ(rec_.NC, 3);
    EXPECT_EQ(rec_.ni, 2);
    EXPECT_TRUE(prompts_.shown.empty());
    // m below 1 is not accepted.
    rec_.ChangeDim(0, false, 2);
    EXPECT_EQ(rec_.m, 1);
    EXPECT_EQ(rec_.NC, 2);
}

// For model 0, ni always follows m and NC is m+1. A warning appears only when data has been read
// and m differs from Nx. Running is allowed only when data is read and m equals Nx. The status
// text reports any difference between Nx and ni.
TEST_F(ModelSelection, ChangingMOfModel0AgainstTheReadSettings) {
    struct Case { int m; bool dataRead; int Nx; bool warned; int ni; bool run; };
    const Case cases[] = {
        {2, true, 2, false, 2, true},
        {3, true, 2, true, 3, false},
        {3, false, 2, false, 3, false},  // nothing read yet: no warning, but no run either
        {1, true, 1, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("m " + std::to_string(c.m) + " Nx " + std::to_string(c.Nx));
        rec_.BuildModelList(c.Nx);
        // The prompt log is cleared so each case checks only its own prompts.
        prompts_.clear();
        EXPECT_EQ(rec_.ChangeDim(c.m, c.dataRead, c.Nx), c.warned);
        if (c.warned) {
            ASSERT_EQ(prompts_.shown.size(), 1u);
            EXPECT_EQ(prompts_.shown[0].kind, MsgKind::Warning);
            EXPECT_EQ(prompts_.shown[0].text, equ_text::kVariableCountChanged);
        } else {
            EXPECT_TRUE(prompts_.shown.empty());
        }
        EXPECT_EQ(rec_.ni, c.ni);
        EXPECT_EQ(rec_.NC, c.m + 1);
        EXPECT_EQ(rec_.view.runAllowed, c.run);
        EXPECT_EQ(rec_.view.statusText, c.Nx != c.ni ? equ_text::kVariableCountDiffers : "");
    }
}

// The first choice rebuilds the table. Models 6 and 2 both have 3 coefficients, and models 5 and 3
// both have 2, so neither second choice rebuilds. Linear model 0 never rebuilds. Model 8, with 3
// coefficients, follows choices with 2 and so rebuilds.
TEST_F(ModelSelection, InitialTableRebuiltOnlyWhenANonlinearCountChanges) {
    rec_.BuildModelList(1);
    struct Step { int idEq; bool rebuild; };
    const Step steps[] = {{2, true}, {6, false}, {3, true}, {5, false}, {0, false}, {8, true}};
    for (const Step& s : steps) {
        rec_.SelectModel(s.idEq, 1);
        EXPECT_EQ(rec_.view.rebuildInitialTable, s.rebuild) << "to model " << s.idEq;
    }
}

// The registry row holds a formula, a name and one derivative for each of the three coefficients,
// separated by tabs. In the record, the lower-case formula and derivatives come out in upper case,
// and the formula choice stays available because every derivative is present.
TEST_F(ModelSelection, UserEquationWithAllDerivativesKeepsTheChoice) {
    WriteRegistry(std::string(equ_text::kRegistryHeader) +
                  "\ny = c0+c1*exp(-c2*x1)\t減衰\t1\texp(-c2*x1)\t-c1*x1*exp(-c2*x1)\n");
    dialog_.Create(dir_.string());
    rec_.BuildModelList(1);
    ASSERT_TRUE(dialog_.SelectEquationNumber(1));
    ASSERT_TRUE(dialog_.AcceptOK());  // the dialog closed with OK
    rec_.SetUserEquation(dialog_.EditEqu, dialog_.EditEqName, 1);

    // The record now shows the user equation in its normalised upper-case form, both in Equ and in
    // list entry 9.
    EXPECT_EQ(rec_.idEq, kUserEquationId);
    EXPECT_EQ(rec_.modelList[9], "y = C0+C1*EXP(-C2*X1)     (減衰)");
    EXPECT_EQ(rec_.Equ, "C0+C1*EXP(-C2*X1)");
    EXPECT_EQ(rec_.NC, 3);
    EXPECT_EQ(rec_.ni, 1);
    EXPECT_TRUE(rec_.view.derivChoiceEnabled);
    EXPECT_EQ(rec_.view.derivMethod, TDerivMethod::dmFromFormulas);
    EXPECT_FALSE(rec_.isAutoDerivative);
    EXPECT_EQ(rec_.DerivFunc, (std::vector<std::string>{"1", "EXP(-C2*X1)", "-C1*X1*EXP(-C2*X1)"}));
    EXPECT_TRUE(rec_.view.initPagesShown);
    EXPECT_FALSE(rec_.view.initOptimiseShown);
    EXPECT_TRUE(rec_.view.runAllowed);
    EXPECT_TRUE(prompts_.shown.empty());
}

// Row 1 has no name and only two derivatives for three coefficients. Row 2's second derivative
// "(X2" has an unbalanced parenthesis. Either way, derivatives switch to approximation and
// DerivFunc becomes NC empty strings. Only the parenthesis error raises a prompt.
TEST_F(ModelSelection, UserEquationWithAnEmptyDerivativeFallsBackToApproximation) {
    WriteRegistry(std::string(equ_text::kRegistryHeader) + "\ny = C0+C1*EXP(-C2*X1)\t\t1\tEXP(-C2*X1)\n" +
                  "y = C0*X1+C1*X2\tplane\tX1\t(X2\n");
    dialog_.Create(dir_.string());
    rec_.BuildModelList(2);

    struct Case { int row; int NC; int ni; const char* entry; bool parenMessage; };
    const Case cases[] = {
        // Third derivative row empty; the entry has no name.
        {1, 3, 1, "y = C0+C1*EXP(-C2*X1)", false},
        // Second derivative row does not normalise.
        {2, 2, 2, "y = C0*X1+C1*X2     (plane)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        // As a settings file restores a registered equation: the row selected, the formula
        // given to the engine, then model 9 chosen.
        ASSERT_TRUE(dialog_.SelectEquationNumber(c.row));
        prompts_.clear();
        // The normalisation must succeed here; the failure being tested lies in the derivative
        // rows only.
        ASSERT_FALSE(engine_.ReformFunc(dialog_.EditEqu).empty());
        rec_.SetUserEquation(dialog_.EditEqu, dialog_.EditEqName, 2);
        EXPECT_EQ(rec_.modelList[9], c.entry);
        EXPECT_EQ(rec_.NC, c.NC);
        EXPECT_EQ(rec_.ni, c.ni);
        EXPECT_FALSE(rec_.view.derivChoiceEnabled);
        EXPECT_EQ(rec_.view.derivMethod, TDerivMethod::dmApproximate);
        EXPECT_TRUE(rec_.isAutoDerivative);
        EXPECT_EQ(rec_.DerivFunc, std::vector<std::string>(static_cast<std::size_t>(c.NC)));
        const auto texts = prompts_.texts();
        EXPECT_EQ(texts, c.parenMessage ? std::vector<std::string>{formula_text::kParenCount}
                                        : std::vector<std::string>{});
    }
}

// The registry row gives one derivative for two coefficients, so the user equation starts in
// approximation. Choosing a catalogue model brings back the formula method and locks the choice.
// Choosing entry 9 again rebuilds Equ, NC and ni from the kept user entry.
TEST_F(ModelSelection, SwitchingBackToACatalogueModelRestoresTheFormulaChoice) {
    WriteRegistry(std::string(equ_text::kRegistryHeader) + "\ny = C0+C1*X1\tlin\t1\n");
    dialog_.Create(dir_.string());
    rec_.BuildModelList(1);
    ASSERT_TRUE(dialog_.SelectEquationNumber(1));
    ASSERT_TRUE(dialog_.AcceptOK());
    rec_.SetUserEquation(dialog_.EditEqu, dialog_.EditEqName, 1);
    ASSERT_EQ(rec_.view.derivMethod, TDerivMethod::dmApproximate);
    ASSERT_EQ(rec_.NC, 2);

    rec_.SelectModel(4, 1);
    EXPECT_EQ(rec_.view.derivMethod, TDerivMethod::dmFromFormulas);
    EXPECT_FALSE(rec_.view.derivChoiceEnabled);
    EXPECT_FALSE(rec_.isAutoDerivative);
    // Entry 9 keeps the user equation; selecting it again gives the same record.
    rec_.SelectModel(9, 1);
    EXPECT_EQ(rec_.Equ, "C0+C1*X1");
    EXPECT_EQ(rec_.NC, 2);
    EXPECT_EQ(rec_.ni, 1);
}

}  // namespace
}  // namespace curvalon
