// Several formulas at once: their programs merged so that every value is computed once.
#include "formula/FormulaEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "formula/FormulaArithmetic.h"
#include "formula/FormulaEngineDetail.h"
#include "formula/FormulaReplay.h"
#include "support/Wide.h"

namespace curvalon {

using namespace formula_detail;

namespace {

// Identity of one computed value: operation, function number, the value numbers of its operands
// (-1 when absent) and a payload. Two operations with equal keys compute the same value, so only
// the first is kept.
struct ValueKey {
    std::uint8_t code, fn;
    std::int64_t in1, in2;
    std::uint64_t payload;  // idx, or the bits of k
    bool operator==(const ValueKey&) const = default;
};
// Mixes each field with a different odd multiplier and folds the high bits down, so keys that
// differ only in operand order still hash apart.
struct ValueKeyHash {
    std::size_t operator()(const ValueKey& v) const {
        std::uint64_t h = v.code * 0x9E3779B97F4A7C15ULL ^ (std::uint64_t(v.fn) << 8);
        h ^= static_cast<std::uint64_t>(v.in1) * 0xC2B2AE3D27D4EB4FULL;
        h ^= static_cast<std::uint64_t>(v.in2) * 0x165667B19E3779F9ULL;
        h ^= v.payload * 0x27D4EB2F165667C5ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

}  // namespace

// The cache key is the two sizes followed by each formula on its own line. For example, nx 2,
// ncoef 3 and formulas F1 and F2 give "2,3\nF1\nF2", so the same formulas in another order get a
// separate program.
const FormulaEngine::FusedProgram& FormulaEngine::fusedProgram(std::span<const std::string> formulas,
                                                               std::size_t nx, std::size_t ncoef) {
    Cache& c = *cache_;
    std::string key = std::to_string(nx) + ',' + std::to_string(ncoef);
    for (const auto& f : formulas) {
        key += '\n';
        key += f;
    }
    auto found = c.fused.find(key);
    if (found != c.fused.end()) return *found->second;
    // The table is bounded by discarding all 256 entries at once instead of evicting one.
    if (c.fused.size() >= 256) c.fused.clear();
    auto fp = std::make_unique<FusedProgram>();
    // Value numbering.
    struct VOp {
        std::uint8_t code, fn;
        std::int64_t in1, in2;
        std::uint32_t idx;
        double k;
    };
    std::vector<VOp> vops;
    std::unordered_map<ValueKey, std::int64_t, ValueKeyHash> numbers;
    // Returns the existing number for an equal key, or appends a new operation. Numbers therefore
    // follow creation order, and an operand's number is always smaller than its user's. For
    // numbers the payload is the bit pattern of k, so 0.0 and -0.0 get different values.
    auto number = [&](std::uint8_t code, std::uint8_t fn, std::int64_t in1, std::int64_t in2, std::uint32_t idx,
                      double k) {
        std::uint64_t payload = idx;
        if (code == opLoadK) std::memcpy(&payload, &k, sizeof payload);
        const ValueKey vk{code, fn, in1, in2, payload};
        auto it = numbers.find(vk);
        if (it != numbers.end()) return it->second;
        const std::int64_t v = static_cast<std::int64_t>(vops.size());
        vops.push_back(VOp{code, fn, in1, in2, idx, k});
        numbers.emplace(vk, v);
        return v;
    };
    std::vector<std::int64_t> resultValues;
    for (const auto& f : formulas) {
        const Program& p = program(f, nx, ncoef);
        // A program whose observations are not independent makes the whole set unusable, and the
        // remaining formulas are not numbered at all.
        if (!p.vectorizable) {
            fp->usable = false;
            break;
        }
        // Maps each operand slot of this program to the value number it holds at that point; -1
        // means not yet assigned.
        std::array<std::int64_t, kMaxSlot + 1> slot;
        slot.fill(-1);
        std::int64_t acc = -1;
        for (const Op& op : p.ops) {
            switch (op.code) {
            case opLoadX:
            case opLoadC:
            case opLoadK: slot[op.a] = number(op.code, 0, -1, -1, op.idx, op.k); break;
            case opNeg:
            case opFunc: slot[op.a] = number(op.code, op.fn, slot[op.a], -1, 0, 0); break;
            // AccFirst and StoreAcc emit nothing: they only move a value number between the
            // accumulator and a slot. AccMin and AccMax become binary values of the old
            // accumulator and the new operand.
            case opAccFirst: acc = slot[op.a]; break;
            case opAccMin:
            case opAccMax: acc = number(op.code, 0, acc, slot[op.a], 0, 0); break;
            case opStoreAcc: slot[op.a] = acc; break;
            // The remaining kinds are the binary ones, which read slots a and b.
            default: slot[op.a] = number(op.code, 0, slot[op.a], slot[op.b], 0, 0); break;
            }
        }
        // This is -1 when the result slot was never assigned, which is checked next.
        resultValues.push_back(slot[p.result]);
    }
    if (fp->usable) {
        for (std::int64_t v : resultValues)
            if (v < 0) fp->usable = false;
    }
    if (fp->usable) {
        // Rows: a value's row is free again after its last use; results are kept to the end.
        const std::size_t nv = vops.size();
        // A value's last use starts as its own creation and is raised by each later operation that
        // reads it. Because operands always come earlier, a single forward pass suffices.
        std::vector<std::size_t> lastUse(nv, 0);
        for (std::size_t v = 0; v < nv; ++v) {
            lastUse[v] = v;
            if (vops[v].in1 >= 0) lastUse[static_cast<std::size_t>(vops[v].in1)] = v;
            if (vops[v].in2 >= 0) lastUse[static_cast<std::size_t>(vops[v].in2)] = v;
        }
        // Results are given a last use of nv. No loop step has that index, so their rows are never
        // freed.
        for (std::int64_t v : resultValues) lastUse[static_cast<std::size_t>(v)] = nv;
        std::vector<std::uint32_t> rowOf(nv, 0), freeRows;
        std::vector<char> uniform(nv, 0);
        std::vector<std::vector<std::size_t>> dying(nv + 1);
        for (std::size_t v = 0; v < nv; ++v) dying[lastUse[v]].push_back(v);
        for (std::size_t v = 0; v < nv; ++v) {
            // The operands are read before the result is written, so a row that dies here may
            // take the result only after the operation has read it: free after assigning.
            std::uint32_t r;
            // Rows are reused last-freed first; a new row is opened only when none is free.
            if (!freeRows.empty()) {
                r = freeRows.back();
                freeRows.pop_back();
            } else {
                r = fp->rows++;
            }
            rowOf[v] = r;
            const VOp& o = vops[v];
            std::uint8_t code = o.code;
            std::uint32_t idx = o.idx;
            // A whole constant exponent: the repeated squaring inline instead of a call.
            if ((code == opPow || code == opPowNeg) && o.in2 >= 0 &&
                vops[static_cast<std::size_t>(o.in2)].code == opLoadK) {
                const double e = vops[static_cast<std::size_t>(o.in2)].k;
                if (e >= 1 && e <= 1024 && e == std::trunc(e)) {
                    code = code == opPow ? kPowWhole : kPowWholeNeg;
                    idx = static_cast<std::uint32_t>(e);
                }
            }
            // A value is uniform when it is a coefficient or a number, or when it is built without
            // X from uniform operands only. For example, C0*2 is uniform and X1*C0 is not.
            // Coefficients count as uniform here; whether they really are is decided per call.
            const bool in1Uniform = o.in1 >= 0 && uniform[static_cast<std::size_t>(o.in1)];
            const bool in2Uniform = o.in2 >= 0 && uniform[static_cast<std::size_t>(o.in2)];
            uniform[v] =
                code == opLoadC || code == opLoadK ||
                (code != opLoadX && (o.in1 < 0 || in1Uniform) && (o.in2 < 0 || in2Uniform));
            // Absent operands point at row 0. u1 and u2 are set only for uniform operands, so the
            // scalar path can read them by value number.
            fp->ops.push_back(FusedProgram::FOp{
                code, o.fn, o.in1 >= 0 ? rowOf[static_cast<std::size_t>(o.in1)] : 0,
                o.in2 >= 0 ? rowOf[static_cast<std::size_t>(o.in2)] : 0, r, idx, o.k,
                uniform[v] != 0, static_cast<std::int32_t>(v),
                in1Uniform ? static_cast<std::int32_t>(o.in1) : -1,
                in2Uniform ? static_cast<std::int32_t>(o.in2) : -1});
            for (std::size_t d : dying[v]) freeRows.push_back(rowOf[d]);
        }
        // Each formula's result keeps its row to the end, with its value number for the hoisted
        // path.
        for (std::int64_t v : resultValues) {
            fp->results.push_back(rowOf[static_cast<std::size_t>(v)]);
            fp->resultOps.push_back(
                {uniform[static_cast<std::size_t>(v)] != 0, static_cast<std::int32_t>(v)});
        }
    }
    // Unusable results are cached too, so repeating the same set fails at once without numbering
    // it again.
    return *c.fused.emplace(std::move(key), std::move(fp)).first->second;
}

namespace {

// One operation of a fused program on one observation's operands, as the block loops below
// apply it to each element.
double fusedScalar(std::uint8_t code, std::uint8_t fn, std::uint32_t idx, double a, double b) {
    // Used only for the hoisted scalar values; loads are handled by the caller and give 0 here. In
    // AccMin and AccMax, a is the accumulator and b the new operand, so a tie keeps the
    // accumulator.
    switch (code) {
    case opNeg: return -a;
    case opFunc: return fn == 1 ? std::exp(a) : applyFunc(fn, a);
    case opAdd: return a + b;
    case opSub: return a - b;
    case opMul: return a * b;
    case opDiv: return a / b;
    case opRDiv: return b / a;
    case opPow: return LangPower(a, b);
    case opPowNeg: return LangPower(a, -b);
    case kPowWhole: return powWhole(a, idx);
    case kPowWholeNeg: return 1.0 / powWhole(a, idx);
    case opAccMin: return b < a ? b : a;
    case opAccMax: return b > a ? b : a;
    default: return 0.0;
    }
}

// o[j] = f(a[j], b[j]) over a block, where one operand may be the same scalar for all.
template <class F>
CURVALON_INLINE void fusedBinary(F f, const double* a, const double* sa, const double* b, const double* sb,
                        double* o, std::size_t m) {
    // At most one scalar pointer is set. An operation whose operands are both uniform is itself
    // uniform, and is skipped when scalars are in use.
    if (sa) {
        const double x = *sa;
        for (std::size_t j = 0; j < m; ++j) o[j] = f(x, b[j]);
    } else if (sb) {
        const double y = *sb;
        for (std::size_t j = 0; j < m; ++j) o[j] = f(a[j], y);
    } else {
        for (std::size_t j = 0; j < m; ++j) o[j] = f(a[j], b[j]);
    }
}

}  // namespace

// Works on blocks of 256 observations. Row r of a block lives at base + r*256. Any floating-point
// fault that the guard sees, in the scalars or in any block, makes the call return false.
CURVALON_WIDE bool FormulaEngine::FuncBatchFused(std::span<const std::string> formulas, std::size_t n, const VarColumns& X,
                                   const VarColumns& C, double* const* outs) {
    const FusedProgram& fp = fusedProgram(formulas, X.size(), C.size());
    if (!fp.usable) return false;
    constexpr std::size_t kBlock = 256;
    Cache& c = *cache_;
    c.block.resize(static_cast<std::size_t>(fp.rows) * kBlock);
    double* base = c.block.data();
    FpGuard guard;
    // With every coefficient the same for all observations, the values built from coefficients
    // and numbers alone are formed once, by the same operations.
    bool hoist = true;
    // Hoisting needs a stride of 0 for every coefficient. With no coefficients at all, it is on.
    for (std::size_t k = 0; k < C.size(); ++k) hoist = hoist && C.stride[k] == 0;
    std::vector<double>& sc = c.fusedScalars;
    if (hoist) {
        // There is one operation per value number, so self always indexes inside sc. Operands are
        // numbered earlier, so their scalars are already formed when they are read.
        sc.assign(fp.ops.size(), 0.0);
        for (const auto& op : fp.ops) {
            if (!op.uniform) continue;
            double v;
            // With a stride of 0, element 0 is each observation's value.
            if (op.code == opLoadC) v = C.ptr[op.idx][0];
            else if (op.code == opLoadK) v = op.k;
            else
                v = fusedScalar(op.code, op.fn, op.idx, op.u1 >= 0 ? sc[op.u1] : 0.0,
                                op.u2 >= 0 ? sc[op.u2] : 0.0);
            sc[static_cast<std::size_t>(op.self)] = v;
        }
        if (guard.test() != FpKind::None) return false;
    }
    // The last block is shorter. For example, n = 600 gives blocks of 256, 256 and 88, and n = 0
    // runs none and returns true.
    for (std::size_t i0 = 0; i0 < n; i0 += kBlock) {
        const std::size_t m = std::min(kBlock, n - i0);
        for (const auto& op : fp.ops) {
            // When hoisting, the block rows of uniform values are never written; their readers
            // take the scalar through sa or sb instead.
            if (hoist && op.uniform) continue;
            double* o = base + static_cast<std::size_t>(op.out) * kBlock;
            const double* a = base + static_cast<std::size_t>(op.in1) * kBlock;
            const double* b = base + static_cast<std::size_t>(op.in2) * kBlock;
            const double* sa = hoist && op.u1 >= 0 ? &sc[static_cast<std::size_t>(op.u1)] : nullptr;
            const double* sb = hoist && op.u2 >= 0 ? &sc[static_cast<std::size_t>(op.u2)] : nullptr;
            switch (op.code) {
            case opLoadX: loadColumn(X.ptr[op.idx], X.stride[op.idx], i0, m, o); break;
            case opLoadC: loadColumn(C.ptr[op.idx], C.stride[op.idx], i0, m, o); break;
            case opLoadK:
                for (std::size_t j = 0; j < m; ++j) o[j] = op.k;
                break;
            case opNeg:
                for (std::size_t j = 0; j < m; ++j) o[j] = -a[j];
                break;
            case opFunc:
                if (op.fn == 1) {
                    for (std::size_t j = 0; j < m; ++j) o[j] = std::exp(a[j]);
                } else {
                    for (std::size_t j = 0; j < m; ++j) o[j] = applyFunc(op.fn, a[j]);
                }
                break;
            case opAdd:
                fusedBinary([](double x, double y) { return x + y; }, a, sa, b, sb, o, m);
                break;
            case opSub:
                fusedBinary([](double x, double y) { return x - y; }, a, sa, b, sb, o, m);
                break;
            case opMul:
                fusedBinary([](double x, double y) { return x * y; }, a, sa, b, sb, o, m);
                break;
            case opDiv:
                fusedBinary([](double x, double y) { return x / y; }, a, sa, b, sb, o, m);
                break;
            case opRDiv:
                fusedBinary([](double x, double y) { return y / x; }, a, sa, b, sb, o, m);
                break;
            case opPow:
                fusedBinary([](double x, double y) { return LangPower(x, y); }, a, sa, b, sb, o, m);
                break;
            case opPowNeg:
                fusedBinary([](double x, double y) { return LangPower(x, -y); }, a, sa, b, sb, o,
                            m);
                break;
            case kPowWhole:
                // x² by repeated squaring is 1·(x·x): the product itself.
                if (op.idx == 2) {
                    for (std::size_t j = 0; j < m; ++j) o[j] = a[j] * a[j];
                } else {
                    for (std::size_t j = 0; j < m; ++j) o[j] = powWhole(a[j], op.idx);
                }
                break;
            case kPowWholeNeg:
                for (std::size_t j = 0; j < m; ++j) o[j] = 1.0 / powWhole(a[j], op.idx);
                break;
            case opAccMin:
                fusedBinary([](double x, double y) { return y < x ? y : x; }, a, sa, b, sb, o, m);
                break;
            case opAccMax:
                fusedBinary([](double x, double y) { return y > x ? y : x; }, a, sa, b, sb, o, m);
                break;
            default: break;
            }
        }
        // Earlier blocks have already been copied into outs, which is why outs is unspecified on
        // failure.
        if (guard.test() != FpKind::None) return false;
        // A hoisted uniform result is the same for every observation, so it is filled in. Any
        // other result is copied from its row, which is never reused within the block.
        for (std::size_t f = 0; f < fp.results.size(); ++f) {
            const auto& r = fp.resultOps[f];
            if (hoist && r.uniform)
                std::fill_n(outs[f] + i0, m, sc[static_cast<std::size_t>(r.self)]);
            else
                std::memcpy(outs[f] + i0, base + static_cast<std::size_t>(fp.results[f]) * kBlock,
                            m * sizeof(double));
        }
    }
    return true;
}

}  // namespace curvalon
