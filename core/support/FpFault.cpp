/*
 * Gives the message of each floating-point fault kind; None, or any value outside the named cases,
 * gets an empty string.
 */
#include "support/FpFault.h"

namespace curvalon {

const char* fpMessage(FpKind kind) {
    switch (kind) {
    case FpKind::Invalid: return "Invalid floating point operation";
    case FpKind::DivByZero: return "Floating point division by zero";
    case FpKind::Overflow: return "Floating point overflow";
    case FpKind::None: break;
    }
    return "";
}

}  // namespace curvalon
