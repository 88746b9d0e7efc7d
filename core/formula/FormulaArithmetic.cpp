// The language's function names and its power.
#include "formula/FormulaEngine.h"

#include <cmath>
#include <cstddef>

#include "formula/FormulaArithmetic.h"

namespace curvalon {

using namespace formula_detail;

const char* FunctionName(int fn) {
    return fn >= 1 && fn <= kFunctionCount ? kFuncNames[static_cast<std::size_t>(fn)] : "";
}

// x^y as the language defines it: whole exponents by repeated squaring, others through exp/ln.
double LangPower(double x, double y) {
    if (y == 0) return 1.0;
    if (x == 0 && y > 0) return 0.0;
    if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0) {
        unsigned long n = static_cast<unsigned long>(std::fabs(y));
        double r = 1.0, b = x;
        for (;;) {
            if (n & 1) r *= b;
            n >>= 1;
            if (!n) break;
            b *= b;
        }
        return y < 0 ? 1.0 / r : r;
    }
    if (x < 0) return raiseInvalid();
    return std::exp(y * std::log(x));
}

}  // namespace curvalon
