// Failed evaluations and their texts.
#include "formula/FormulaEngine.h"

#include "support/FpFault.h"

namespace curvalon {

namespace {
// Maps an error kind to the text what() returns. Floating-point faults take their text from
// fpMessage for the recorded FpKind, and None gives an empty string.
const char* errorText(FormulaErrorKind k, FpKind fp) {
    switch (k) {
    case FormulaErrorKind::Format: return formula_text::kFormatError;
    case FormulaErrorKind::Calc: return formula_text::kCalcError;
    case FormulaErrorKind::Range: return formula_text::kRangeError;
    case FormulaErrorKind::Fp: return fpMessage(fp);
    case FormulaErrorKind::None: break;
    }
    return "";
}
}  // namespace

// The text is chosen before the base is built, so what() carries it from construction on.
FormulaError::FormulaError(FormulaErrorKind k, FpKind fp)
    : std::runtime_error(errorText(k, fp)), kind(k), fpKind(fp) {}

}  // namespace curvalon
