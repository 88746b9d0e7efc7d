#pragma once
// The catalogue of built-in models: their display formulas and names, their partial
// derivatives in the formula language, the texts of the model list and the rules that give the
// number of coefficients (NC) and explanatory variables (ni) of a model choice.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace curvalon {

struct TEqu {
    const char* func;  // as displayed: lower-case x1/exp, padded with spaces to 23 characters
    const char* name;
    bool init;         // false: the model offers "初期値の最適化"
};

inline constexpr int kCatalogueCount = 9;     // idEq 0..8
inline constexpr int kUserEquationId = 9;     // the user's own equation
inline constexpr int kModelListCount = 10;
// Coefficient names counted in a catalogue entry: C0 .. C100.
inline constexpr int kMaxCountedCoefficients = 101;

inline constexpr std::array<TEqu, kCatalogueCount> EquCurves{{
    {"C0+C1*x1+....+Cm*xm    ", "Multiple regression model", false},
    {"C0+C1*x1+....+Cm*x1^m  ", "Polynomial regression model", false},
    {"C0/(1+exp(C1-C2*x1))   ", "Logistic model", true},
    {"C0*x1/(C1+x1)          ", "Michaelis-Menten equation", true},
    {"C0*(1-exp(-C1*x1))     ", "Exponential rise model", true},
    {"C0*x1^C1               ", "Allometoric model", false},
    {"C0+C1*exp(C2*x1)       ", "Asymptotic regression model", true},
    {"C0*exp(-exp(-C1*(x1-C2)))", "Gompertz curve", true},
    {"C0/(1+exp(-(x1-C1)/C2))", "Sigmoid Curve", true},
}};

// dy/dC0, dy/dC1, dy/dC2 of models 2..8, three per model (index 3*(idEq-2) + k); the third is
// empty for two-coefficient models. Every entry is the exact partial derivative of its model;
// the fit feeds them to FormulaEngine::Func, so they are written in the formula language.
inline constexpr std::array<const char*, 21> DerivCurves{{
    // 2 logistic
    "1/(1+EXP(C1-C2*X1))",
    "-C0*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2",
    "C0*X1*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2",
    // 3 Michaelis-Menten
    "X1/(C1+X1)",
    "-C0*X1/(C1+X1)^2",
    "",
    // 4 exponential rise
    "1-EXP(-C1*X1)",
    "C0*X1*EXP(-C1*X1)",
    "",
    // 5 allometric
    "X1^C1",
    "C0*X1^C1*LN(X1)",
    "",
    // 6 asymptotic regression
    "1",
    "EXP(C2*X1)",
    "C1*X1*EXP(C2*X1)",
    // 7 Gompertz
    "EXP(-EXP(-C1*(X1-C2)))",
    "C0*EXP(-EXP(-C1*(X1-C2)))*EXP(-C1*(X1-C2))*(X1-C2)",
    "-C0*EXP(-EXP(-C1*(X1-C2)))*EXP(-C1*(X1-C2))*C1",
    // 8 sigmoid. dy/dC2 = -C0*v*(X1-C1)/(C2^2*(1+v)^2) with v = EXP(-(X1-C1)/C2); a further
    // "/C2" before the last factor would make it C2^3 and give the fit a wrong Jacobian.
    "1/(1+EXP(-(X1-C1)/C2))",
    "-C0*EXP(-(X1-C1)/C2)/C2/(1+EXP(-(X1-C1)/C2))^2",
    "-C0*EXP(-(X1-C1)/C2)*(X1-C1)/((1+EXP(-(X1-C1)/C2))*C2)^2",
}};

// Derivative formula k (0..2) of catalogue model idEq (2..8); empty outside the table.
std::string CatalogueDeriv(int idEq, int k);

// Entry idEq (0..8) of the model list: "y = " + func + "  (" + name + ")".
std::string CatalogueEntryText(int idEq);
// Entry 9 for a user equation: "y = " + formula + "     (" + name + ")", or "y = " + formula
// when the trimmed name is empty. The name is shown trimmed.
std::string UserEntryText(std::string_view formula, std::string_view name);
// The ten entries at start-up: the catalogue and an empty entry 9.
std::array<std::string, kModelListCount> BuildModelList();

// Equ of a list entry: the text from its fifth character on, cut before the first space.
std::string EquFromEntryText(std::string_view entry);

// Number of consecutive coefficient names C0, C1, ... that occur in text (case-insensitive
// substring search, as CountPrm), at most kMaxCountedCoefficients.
int CountConsecutiveCoefficients(std::string_view text);

struct TModelCounts {
    int NC = 0;
    std::int16_t ni = 0;
};
// NC and ni of a model choice. m is the "m =" value (models 0 and 1), entryText the selected
// list entry (models 2..8), engineNP / engineNi the formula engine's counts from its last
// ReformFunc (model 9).
TModelCounts ModelCounts(int idEq, int m, std::string_view entryText, int engineNP,
                         int engineNi);

// First NC derivative formulas of catalogue model idEq (2..8).
std::vector<std::string> CatalogueDerivFuncs(int idEq, int NC);

}  // namespace curvalon
