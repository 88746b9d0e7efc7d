#pragma once
// Replaying a compiled program: one observation at a time (with the first fault found as a trap
// would find it) and a column of values for a block of observations.
#include <cstddef>
#include <cstring>

#include "formula/FormulaArithmetic.h"
#include "formula/FormulaEngineDetail.h"
#include "support/Prompter.h"
#include "support/Wide.h"

namespace curvalon::formula_detail {

struct SpanVars {
    const double* X;
    const double* C;
    double x(std::uint32_t k) const { return X[k]; }
    double c(std::uint32_t k) const { return C[k]; }
};

struct ColumnVars {
    const VarColumns& X;
    const VarColumns& C;
    std::size_t i;
    double x(std::uint32_t k) const { return X.ptr[k][static_cast<std::ptrdiff_t>(i) * X.stride[k]]; }
    double c(std::uint32_t k) const { return C.ptr[k][static_cast<std::ptrdiff_t>(i) * C.stride[k]]; }
};

[[gnu::always_inline]] inline void applyOp(const Op& op, double* s, double& acc, double x, double c) {
    switch (op.code) {
    case opLoadX: s[op.a] = x; break;
    case opLoadC: s[op.a] = c; break;
    case opLoadK: s[op.a] = op.k; break;
    case opNeg: s[op.a] = -s[op.a]; break;
    case opFunc: s[op.a] = applyFunc(op.fn, s[op.a]); break;
    case opAdd: s[op.a] += s[op.b]; break;
    case opSub: s[op.a] -= s[op.b]; break;
    case opMul: s[op.a] *= s[op.b]; break;
    case opDiv: s[op.a] /= s[op.b]; break;
    case opRDiv: s[op.a] = s[op.b] / s[op.a]; break;
    case opPow: s[op.a] = LangPower(s[op.a], s[op.b]); break;
    case opPowNeg: s[op.a] = LangPower(s[op.a], -s[op.b]); break;
    case opAccFirst: acc = s[op.a]; break;
    case opAccMin:
        if (s[op.a] < acc) acc = s[op.a];
        break;
    case opAccMax:
        if (s[op.a] > acc) acc = s[op.a];
        break;
    case opStoreAcc: s[op.a] = acc; break;
    default: break;
    }
}

// Replays a program for one observation. Faults are looked for in the status flags at the end,
// before a message and before a failure; when one is found, the program is replayed once more
// testing after every operation, so that the fault reported is the first one, as a trap would.
template <class Vars>
inline double runProgram(const FormulaEngine::Program& p, double* s, const Vars& v, bool& isError,
                         FormulaError& lastError) {
    const double slot0 = s[0];
    double acc = 0;
    fpClear();
    auto faultNow = [&]() {
        // Exact replay from the start to find the first faulting operation.
        s[0] = slot0;
        double acc2 = 0;
        fpClear();
        for (const Op& op : p.ops) {
            if (op.code == opMessage || op.code == opFail) break;
            applyOp(op, s, acc2, op.code == opLoadX ? v.x(op.idx) : 0.0, op.code == opLoadC ? v.c(op.idx) : 0.0);
            FpKind k = fpTest();
            if (k != FpKind::None) {
                fpClear();
                lastError = FormulaError(FormulaErrorKind::Fp, k);
                throw lastError;
            }
        }
        fpClear();
        lastError = FormulaError(FormulaErrorKind::Fp, FpKind::Invalid);
        throw lastError;
    };
    for (const Op& op : p.ops) {
        switch (op.code) {
        case opLoadX: s[op.a] = v.x(op.idx); break;
        case opLoadC: s[op.a] = v.c(op.idx); break;
        case opMessage:
            if (fpTest() != FpKind::None) faultNow();
            prompter().message(MsgKind::Error, op.idx == 0 ? formula_text::kMinMaxParen : formula_text::kMinMaxClose);
            break;
        case opFail:
            if (fpTest() != FpKind::None) faultNow();
            if (op.fn) isError = true;
            lastError = FormulaError(static_cast<FormulaErrorKind>(op.idx));
            throw lastError;
        default: applyOp(op, s, acc, 0, 0); break;
        }
    }
    if (fpTest() != FpKind::None) faultNow();
    return s[p.result];
}

// Values i0 .. i0+m-1 of a column with the given stride: a run (stride 1), one value for all
// (stride 0, a coefficient or constant) or every stride-th value.
CURVALON_INLINE void loadColumn(const double* src, std::ptrdiff_t st, std::size_t i0, std::size_t m, double* a) {
    if (st == 1) {
        std::memcpy(a, src + i0, m * sizeof(double));
    } else if (st == 0) {
        const double v = src[0];
        for (std::size_t j = 0; j < m; ++j) a[j] = v;
    } else {
        const double* p = src + static_cast<std::ptrdiff_t>(i0) * st;
        for (std::size_t j = 0; j < m; ++j, p += st) a[j] = *p;
    }
}


}  // namespace curvalon::formula_detail
