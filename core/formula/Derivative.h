#pragma once
// Partial derivatives of a formula with respect to its coefficients, written as formula text
// that can stand in the derivative grid and in Equation.txt like a typed one.
//
// The formula is read as the engine evaluates it (its own grouping of products, powers and
// minus signs), differentiated by the usual rules and simplified: no factor 0 or 1, no power 1,
// numbers folded where the result is a short number, equal factors gathered into powers and
// equal terms into one. Steps and roundings (H0, USF, SGN, INT, CEIL, FLOOR, ROUND) have the
// derivative 0, ABS has SGN; MIN and MAX take the derivative of the argument they pick, selected
// with H0 and USF in the order MIN and MAX compare.
#include <string>
#include <vector>

#include "formula/FormulaTree.h"

namespace curvalon {

class FormulaEngine;

// ∂t/∂Ck, simplified; null when it grows far beyond the longest formula the engine reads.
TNodeP Differentiate(const TNodeP& t, int k);

struct TPDerivFormulas {
    // ∂y/∂C0 ... ∂y/∂Ccmax; an empty text where none could be generated.
    std::vector<std::string> formulas;
    // One message per failure (the formula's own, or one per coefficient naming it).
    std::vector<std::string> failures;
    bool ok() const { return failures.empty(); }
};

// The derivative formulas of a normalised formula evaluated with C0..Ccmax and X0..Xxmax. Every
// text given passes CheckFunc with the same bounds and reduces without error. Nothing is shown.
TPDerivFormulas MakePDerivFormulas(FormulaEngine& engine, const std::string& formula, int cmax, int xmax);

}  // namespace curvalon
