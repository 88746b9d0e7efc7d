#pragma once
// Floating-point faults. The program's arithmetic treats invalid operations, division by zero
// and overflow as failures of the current evaluation. They are detected by clearing and testing
// the IEEE status flags around the work, never by enabling traps (no SIGFPE).
#include <cfenv>
#include <stdexcept>
#include <string>

namespace curvalon {

enum class FpKind { None, Invalid, DivByZero, Overflow };

constexpr int kFpFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

#if defined(__SSE2__) && defined(__x86_64__)
// Double arithmetic runs in SSE registers here: reading the SSE status register is far cheaper
// than the full environment calls, and the hot path only reads it.
inline unsigned fpRawFlags() {
    unsigned csr;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    unsigned f = 0;
    if (csr & 0x01) f |= FE_INVALID;
    if (csr & 0x04) f |= FE_DIVBYZERO;
    if (csr & 0x08) f |= FE_OVERFLOW;
    return f;
}
inline void fpClear() {
    unsigned csr;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    if (csr & 0x0D) {
        csr &= ~0x0Du;
        __asm__ __volatile__("ldmxcsr %0" : : "m"(csr));
    }
}
inline int fpTestRaw() { return static_cast<int>(fpRawFlags()); }
#else
inline void fpClear() { std::feclearexcept(kFpFaultFlags); }
inline int fpTestRaw() { return std::fetestexcept(kFpFaultFlags); }
#endif

// The fault flagged since the last clear; when several are set, invalid before division by
// zero before overflow.
inline FpKind fpTest() {
    int f = fpTestRaw();
    if (!f) return FpKind::None;
    if (f & FE_INVALID) return FpKind::Invalid;
    if (f & FE_DIVBYZERO) return FpKind::DivByZero;
    return FpKind::Overflow;
}

// The platform's text for each fault.
const char* fpMessage(FpKind kind);

class FpError : public std::runtime_error {
public:
    explicit FpError(FpKind k) : std::runtime_error(fpMessage(k)), kind(k) {}
    FpKind kind;
};

// Throws FpError when a fault flag is set.
inline void fpCheck() {
    FpKind k = fpTest();
    if (k != FpKind::None) throw FpError(k);
}

// Clears the flags on entry, and restores on exit the flags that were set before, so that a
// guarded evaluation neither sees nor hides faults of the code around it. The flags saved and
// restored are the ones fpTest reads (on x86-64 the SSE status register only): saving the x87
// flags too would copy a fault that x87 code left behind into the SSE flags on restore.
class FpGuard {
public:
#if defined(__SSE2__) && defined(__x86_64__)
    FpGuard() {
        __asm__ __volatile__("stmxcsr %0" : "=m"(saved_));
        fpClear();
    }
    ~FpGuard() {
        unsigned csr;
        __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
        csr = (csr & ~0x0Du) | (saved_ & 0x0Du);
        __asm__ __volatile__("ldmxcsr %0" : : "m"(csr));
    }
#else
    FpGuard() {
        std::fegetexceptflag(&saved_, kFpFaultFlags);
        fpClear();
    }
    ~FpGuard() { std::fesetexceptflag(&saved_, kFpFaultFlags); }
#endif
    FpGuard(const FpGuard&) = delete;
    FpGuard& operator=(const FpGuard&) = delete;
    FpKind test() const { return fpTest(); }
    void check() const { fpCheck(); }

private:
#if defined(__SSE2__) && defined(__x86_64__)
    unsigned saved_;
#else
    std::fexcept_t saved_;
#endif
};

}  // namespace curvalon
