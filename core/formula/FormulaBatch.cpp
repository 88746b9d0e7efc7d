// One formula for many observations: blocks of observations side by side.
#include "formula/FormulaEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "formula/FormulaArithmetic.h"
#include "formula/FormulaEngineDetail.h"
#include "formula/FormulaReplay.h"

namespace curvalon {

using namespace formula_detail;

// Each variable gets stride 0 and a pointer into `values`, so every observation reads the same
// value. The span's storage must stay alive as long as the returned columns are used.
VarColumns VarColumns::constant(std::span<const double> values) {
    VarColumns v;
    v.ptr.reserve(values.size());
    for (const double& x : values) {
        v.ptr.push_back(&x);
        v.stride.push_back(0);
    }
    return v;
}

// Variable k starts at base + k and carries rowStride as its step between observations. This fits
// a table that stores one observation per row of at least width values.
VarColumns VarColumns::rows(const double* base, std::size_t width, std::ptrdiff_t rowStride) {
    VarColumns v;
    for (std::size_t k = 0; k < width; ++k) {
        v.ptr.push_back(base + k);
        v.stride.push_back(rowStride);
    }
    return v;
}

// Returns the index of the first observation whose evaluation throws FormulaError, or n when all
// succeed. Only out[0..returned) is written with results.
std::size_t FormulaEngine::FuncBatch(const std::string& formula, std::size_t n, const VarColumns& X,
                                     const VarColumns& C, double* out) {
    const Program& p = program(formula, X.size(), C.size());
    Cache& c = *cache_;
    auto one = [&](std::size_t i) -> bool {
        isError = false;
        try {
            out[i] = runProgram(p, c.A.data(), ColumnVars{X, C, i}, isError, lastError_);
            return true;
        } catch (const FormulaError&) {
            return false;
        }
    };
    // A program containing messages, failures or a use of slot 0 is marked not vectorizable. Such
    // a program runs one observation at a time, and the loop stops at the first failure.
    if (!p.vectorizable) {
        for (std::size_t i = 0; i < n; ++i)
            if (!one(i)) return i;
        return n;
    }
    // Observations side by side: each used slot becomes a row of kBlock values.
    constexpr std::size_t kBlock = 256;
    // row maps each used slot number to its row in the block buffer, and unused slots stay 0. Ops
    // without a second operand carry b = 0, so b then points at row 0 and is never read.
    std::array<std::uint16_t, kMaxSlot + 1> row{};
    for (std::size_t r = 0; r < p.slots.size(); ++r) row[p.slots[r]] = static_cast<std::uint16_t>(r);
    c.block.resize(p.slots.size() * kBlock);
    double* base = c.block.data();
    // Per-observation accumulator for MIN and MAX. The ops opAccFirst, opAccMin, opAccMax and
    // opStoreAcc use it in program order.
    double accv[kBlock];
    for (std::size_t i0 = 0; i0 < n; i0 += kBlock) {
        const std::size_t m = std::min(kBlock, n - i0);
        // The flags are cleared for every block, so the test after the ops reports faults from
        // this block only.
        fpClear();
        for (const Op& op : p.ops) {
            double* a = base + row[op.a] * kBlock;
            const double* b = base + row[op.b] * kBlock;
            switch (op.code) {
            case opLoadX:
                loadColumn(X.ptr[op.idx], X.stride[op.idx], i0, m, a);
                break;
            case opLoadC:
                loadColumn(C.ptr[op.idx], C.stride[op.idx], i0, m, a);
                break;
            case opLoadK:
                for (std::size_t j = 0; j < m; ++j) a[j] = op.k;
                break;
            case opNeg:
                for (std::size_t j = 0; j < m; ++j) a[j] = -a[j];
                break;
            case opFunc:
                // EXP gets a loop of its own instead of going through applyFunc's switch on every
                // value.
                if (op.fn == 1) {
                    for (std::size_t j = 0; j < m; ++j) a[j] = std::exp(a[j]);
                } else {
                    for (std::size_t j = 0; j < m; ++j) a[j] = applyFunc(op.fn, a[j]);
                }
                break;
            case opAdd:
                for (std::size_t j = 0; j < m; ++j) a[j] += b[j];
                break;
            case opSub:
                for (std::size_t j = 0; j < m; ++j) a[j] -= b[j];
                break;
            case opMul:
                for (std::size_t j = 0; j < m; ++j) a[j] *= b[j];
                break;
            case opDiv:
                for (std::size_t j = 0; j < m; ++j) a[j] /= b[j];
                break;
            case opRDiv:
                for (std::size_t j = 0; j < m; ++j) a[j] = b[j] / a[j];
                break;
            case opPow:
                for (std::size_t j = 0; j < m; ++j) a[j] = LangPower(a[j], b[j]);
                break;
            case opPowNeg:
                for (std::size_t j = 0; j < m; ++j) a[j] = LangPower(a[j], -b[j]);
                break;
            case opAccFirst:
                for (std::size_t j = 0; j < m; ++j) accv[j] = a[j];
                break;
            case opAccMin:
                for (std::size_t j = 0; j < m; ++j)
                    if (a[j] < accv[j]) accv[j] = a[j];
                break;
            case opAccMax:
                for (std::size_t j = 0; j < m; ++j)
                    if (a[j] > accv[j]) accv[j] = a[j];
                break;
            case opStoreAcc:
                for (std::size_t j = 0; j < m; ++j) a[j] = accv[j];
                break;
            default: break;
            }
        }
        // Re-running the block through one() writes the good observations into out and stops at
        // the first one that throws. A flag that was raised without an exception lets the loop
        // move on to the next block.
        if (fpTest() != FpKind::None) {
            // A fault somewhere in this block: evaluate it one observation at a time.
            for (std::size_t j = 0; j < m; ++j)
                if (!one(i0 + j)) return i0 + j;
            continue;
        }
        const double* res = base + row[p.result] * kBlock;
        std::memcpy(out + i0, res, m * sizeof(double));
    }
    // Scalar reruns set isError per observation, so a completed pass resets it.
    isError = false;
    return n;
}

}  // namespace curvalon
