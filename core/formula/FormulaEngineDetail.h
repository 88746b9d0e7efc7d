#pragma once
// Inside the formula engine: the compiled forms of formulas and conditions, and the engine's cache
// of them. Shared by the engine's own units only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/FormulaEngine.h"

namespace curvalon {
namespace formula_detail {

constexpr int kMaxSlot = 999;
constexpr int kMaxMinMaxArgs = 21;
// Reducing a code string costs a scan of the string per rewriting step; texts beyond this length
// (far beyond any formula of 999 operands) are refused instead of reduced for minutes.
constexpr std::size_t kMaxReduceLength = 32768;

inline bool isOpChar(char c) {
    return c == '(' || c == ')' || c == '*' || c == '/' || c == '-' || c == '+' || c == '^';
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum OpCode : std::uint8_t {
    opLoadX,     // s[a] = X[idx]
    opLoadC,     // s[a] = C[idx]
    opLoadK,     // s[a] = k
    opNeg,       // s[a] = -s[a]
    opFunc,      // s[a] = f_fn(s[a])
    opAdd,       // s[a] += s[b]
    opSub,       // s[a] -= s[b]
    opMul,       // s[a] *= s[b]
    opDiv,       // s[a] /= s[b]
    opRDiv,      // s[a] = s[b] / s[a]
    opPow,       // s[a] = power(s[a], s[b])
    opPowNeg,    // s[a] = power(s[a], -s[b])
    opAccFirst,  // acc = s[a]
    opAccMin,    // acc = s[a] if s[a] < acc
    opAccMax,    // acc = s[a] if s[a] > acc
    opStoreAcc,  // s[a] = acc
    opMessage,   // error box (idx: 0 bracket after the name, 1 closing bracket)
    opFail,      // the evaluation fails (idx: FormulaErrorKind, fn: sets isError)
};

struct Op {
    std::uint8_t code;
    std::uint8_t fn;
    std::uint16_t a;
    std::uint16_t b;
    std::uint32_t idx;
    double k;
};

// Operations of fused programs only: power with a whole constant exponent idx (Neg: −idx).
constexpr std::uint8_t kPowWhole = 200, kPowWholeNeg = 201;

enum CondKind : std::uint8_t { ckNum, ckText, ckAnd, ckOr };
enum TextOperand : std::uint8_t { toLiteral, toRow, toUnknown };
constexpr int kRefFalse = -1, kRefTrue = -2;
constexpr int kNoTag = -1000;

}  // namespace formula_detail

struct FormulaEngine::Program {
    std::vector<formula_detail::Op> ops;
    std::uint16_t result = 0;
    // No message, no failure and no use of slot 0 (whose value outlives a call): observations
    // are then independent and can be evaluated side by side.
    bool vectorizable = true;
    std::vector<std::uint16_t> slots;  // slots the program touches (for the batch layout)
};

// The programs of several formulas merged into one in which every value is computed once: each
// operation of each program gets a value number from its kind and the value numbers of its
// operands, and an operation whose number exists already is dropped. Operands and results then
// live in rows of a block (reused once a value is no longer needed), and every operation writes
// a new row from its operand rows.
struct FormulaEngine::FusedProgram {
    struct FOp {
        std::uint8_t code;
        std::uint8_t fn;
        std::uint32_t in1, in2, out;  // rows
        std::uint32_t idx;
        double k;
        // The same for every observation (built from coefficients and numbers only, while the
        // coefficients are): formed once per call, as scalar number `self`; an operand that
        // is such a value is read from there (u1, u2: its number, or -1).
        bool uniform;
        std::int32_t self, u1, u2;
    };
    std::vector<FOp> ops;
    std::vector<std::uint32_t> results;  // row of each formula's value
    struct Result {
        bool uniform;
        std::int32_t self;
    };
    std::vector<Result> resultOps;  // and whether it is one of the scalar values, which
    std::uint32_t rows = 0;
    bool usable = true;  // false when a program has messages, failures or keeps slot 0
};


struct FormulaEngine::CondProgram {
    struct Node {
        formula_detail::CondKind kind;
        int op = 0;  // EQ NE GE LE GT LT
        std::string left, right;  // formulas, or literal texts
        formula_detail::TextOperand lt = formula_detail::toLiteral, rt = formula_detail::toLiteral;
        std::size_t lk = 0, rk = 0;
        int a = 0, b = 0;  // operands of AND / OR
    };
    std::vector<Node> nodes;
    bool empty = false;
    bool error = false;  // the text does not reduce to a truth value
    int result = formula_detail::kRefFalse;
};

struct FormulaEngine::Cache {
    struct Key {
        std::string text;
        std::size_t nx, nc;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::string>()(k.text) ^ (k.nx * 0x9E3779B97F4A7C15ULL) ^ (k.nc * 0xC2B2AE3D27D4EB4FULL);
        }
    };
    std::unordered_map<Key, std::unique_ptr<Program>, KeyHash> programs;
    std::unordered_map<std::string, std::unique_ptr<CondProgram>> conditions;
    std::unordered_map<std::string, std::unique_ptr<FusedProgram>> fused;
    // Most recently used programs, looked at before the hash table.
    struct Recent {
        const Key* key = nullptr;
        const Program* prog = nullptr;
    };
    std::array<Recent, 8> recent{};
    unsigned next = 0;

    // Operand table: slot 0 is never assigned by an encoding and keeps its value between calls.
    std::array<double, formula_detail::kMaxSlot + 1> A{};
    // Batch work area: blocks of observations side by side.
    std::vector<double> block;
    std::vector<double> fusedScalars;
};

}  // namespace curvalon
