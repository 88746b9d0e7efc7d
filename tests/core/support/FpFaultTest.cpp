/*
 * Tests FpGuard and fpTest, which read the floating-point exception flags raised during an
 * evaluation and map them to an FpKind. Each case evaluates inside a guard. test() must give the
 * kind, and check() must throw FpError with that kind and fpMessage's text, or not throw for None.
 * With several flags, invalid wins over division by zero, which wins over overflow, and underflow
 * and inexact never count. Guards hide earlier flags, restore them on exit, nest, and leave traps
 * disabled.
 */
#include "support/FpFault.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <string>

namespace curvalon {
namespace {

// Operands are read through volatile so that the compiler cannot fold the arithmetic away
// (this file is not built with -frounding-math).
volatile double vZero = 0.0, vOne = 1.0, vMinusOne = -1.0, vBig = 1000.0, vHuge = 1e308;

struct FaultCase {
    const char* what;
    std::function<double()> eval;
    FpKind expected;
};

TEST(FpFault, FlagsAroundAnEvaluationGiveTheFaultKind) {
    // exp(−1000) raises underflow and 1/3 raises inexact, and neither is a fault.
    const FaultCase cases[] = {
        {"1/0", [] { return vOne / vZero; }, FpKind::DivByZero},
        {"-1/0", [] { return vMinusOne / vZero; }, FpKind::DivByZero},
        {"log(0)", [] { return std::log(vZero); }, FpKind::DivByZero},
        {"sqrt(-1)", [] { return std::sqrt(vMinusOne); }, FpKind::Invalid},
        {"0/0", [] { return vZero / vZero; }, FpKind::Invalid},
        {"log(-1)", [] { return std::log(vMinusOne); }, FpKind::Invalid},
        {"exp(1000)", [] { return std::exp(vBig); }, FpKind::Overflow},
        {"1e308*10", [] { return vHuge * 10.0; }, FpKind::Overflow},
        {"1+1", [] { return vOne + vOne; }, FpKind::None},
        {"exp(-1000) underflows, not a fault", [] { return std::exp(-vBig); }, FpKind::None},
        {"1/3 is inexact, not a fault", [] { return vOne / 3.0; }, FpKind::None},
    };
    for (const FaultCase& c : cases) {
        FpGuard guard;
        // The volatile result keeps the call from being dropped as unused.
        volatile double r = c.eval();
        (void)r;
        EXPECT_EQ(guard.test(), c.expected) << c.what;
        if (c.expected == FpKind::None) {
            EXPECT_NO_THROW(guard.check()) << c.what;
        } else {
            try {
                guard.check();
                ADD_FAILURE() << c.what << ": no FpError";
            } catch (const FpError& e) {
                EXPECT_EQ(e.kind, c.expected) << c.what;
                // The message of the exception must be fpMessage's text for the same kind.
                EXPECT_STREQ(e.what(), fpMessage(c.expected)) << c.what;
            }
        }
    }
}

TEST(FpFault, SeveralFlagsReportInvalidThenDivisionThenOverflow) {
    struct Case {
        int raised;
        FpKind expected;
    };
    const Case cases[] = {
        {FE_OVERFLOW | FE_DIVBYZERO, FpKind::DivByZero},
        {FE_OVERFLOW | FE_INVALID, FpKind::Invalid},
        {FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID, FpKind::Invalid},
        {FE_UNDERFLOW | FE_INEXACT, FpKind::None},
    };
    for (const Case& c : cases) {
        FpGuard guard;
        // feraiseexcept sets the flags directly, so the order of precedence is tested without
        // arithmetic.
        std::feraiseexcept(c.raised);
        EXPECT_EQ(fpTest(), c.expected) << c.raised;
    }
}

TEST(FpFault, GuardNeitherSeesNorHidesTheFlagsAroundIt) {
    // Clearing first leaves only the division flag set outside the guard.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_DIVBYZERO);
    {
        FpGuard guard;
        // A new guard starts with no flags, even though division by zero is set around it.
        EXPECT_EQ(guard.test(), FpKind::None) << "a fault from before is not seen inside";
        volatile double r = std::exp(vBig);
        (void)r;
        EXPECT_EQ(guard.test(), FpKind::Overflow);
        {
            FpGuard inner;
            volatile double q = vZero / vZero;
            (void)q;
            EXPECT_EQ(inner.test(), FpKind::Invalid);
        }
        EXPECT_EQ(guard.test(), FpKind::Overflow) << "the inner guard restored the outer's flags";
    }
    // Only the fault flags are compared, so any inexact or underflow flag is ignored.
    EXPECT_EQ(std::fetestexcept(kFpFaultFlags), FE_DIVBYZERO)
        << "the earlier fault is back and the guarded one is gone";
    std::feclearexcept(FE_ALL_EXCEPT);
}

// Faults are flags, not signals: the evaluations above ran to completion, and no trap has
// been switched on by the guard.
TEST(FpFault, NeverEnablesTraps) {
    {
        FpGuard guard;
        volatile double r = vOne / vZero;
        (void)r;
        r = std::sqrt(vMinusOne);
        r = std::exp(vBig);
        EXPECT_NE(guard.test(), FpKind::None);
    }
    // fegetexcept is a glibc extension that returns the exceptions enabled as traps, and none of
    // the fault flags may be among them.
    EXPECT_EQ(fegetexcept() & kFpFaultFlags, 0);
}

}  // namespace
}  // namespace curvalon
