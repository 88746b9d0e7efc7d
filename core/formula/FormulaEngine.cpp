/*
 * Compiles formula texts of a small expression language into slot programs and evaluates them one
 * at a time, over batches of observations, or several formulas together. The Compiler turns a text
 * into four-character codes for operand slots and function numbers, then rewrites that string one
 * rule at a time, and each rule records a slot operation. FormulaEngine caches the resulting
 * programs by text and variable counts and replays them on a shared operand table, testing
 * floating-point status flags so it can report the first fault. Batch evaluation runs independent
 * programs over blocks of 256 observations. The fused path merges several programs by value
 * numbering so that shared subexpressions are computed once, and conditions built from
 * comparisons, AND and OR compile to node lists whose numeric sides go through Func.
 */
#include "formula/FormulaEngine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "support/Prompter.h"
#include "support/Wide.h"

namespace curvalon {

// ---------------------------------------------------------------------------------------------
// Errors and variable columns

namespace {
// Maps an error kind to its message. An Fp kind takes the text for its specific floating-point
// fault, and None yields an empty message.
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

// Stores the kind and the floating-point detail next to the message text that errorText chooses.
FormulaError::FormulaError(FormulaErrorKind k, FpKind fp)
    : std::runtime_error(errorText(k, fp)), kind(k), fpKind(fp) {}

// Each variable points at one element of `values` with stride 0, so every observation reads that
// same value. The pointers refer into the caller's span, which must outlive the result.
VarColumns VarColumns::constant(std::span<const double> values) {
    VarColumns v;
    v.ptr.reserve(values.size());
    for (const double& x : values) {
        v.ptr.push_back(&x);
        v.stride.push_back(0);
    }
    return v;
}

// Row-major layout: variable k of observation i is read at base[k + i*rowStride]. Example: with
// width 3 and rowStride 3, observation 2's X1 is base[1 + 2*3] = base[7].
VarColumns VarColumns::rows(const double* base, std::size_t width, std::ptrdiff_t rowStride) {
    VarColumns v;
    for (std::size_t k = 0; k < width; ++k) {
        v.ptr.push_back(base + k);
        v.stride.push_back(rowStride);
    }
    return v;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic of the language

namespace {

constexpr double kPi = 3.141592653589793;
// Highest operand slot. The operand table has kMaxSlot + 1 entries, and newSlot never hands out
// slot 0.
constexpr int kMaxSlot = 999;
// Upper bound on MIN/MAX arguments; splitArgs refuses a 22nd.
constexpr int kMaxMinMaxArgs = 21;
// Reducing a code string costs a scan of the string per rewriting step; texts beyond this length
// (far beyond any formula of 999 operands) are refused instead of reduced for minutes.
constexpr std::size_t kMaxReduceLength = 32768;

// Function names by function number. Index 0 is empty, so functionNumber's 0 means no function,
// and applyFunc's case numbers match these positions.
constexpr std::array<const char*, 38> kFuncNames = {
    "",        "EXP",     "LN",      "SIN",     "COS",     "TAN",    "LOG10",  "SINH",
    "COSH",    "TANH",    "SQR",     "SQRT",    "ABS",     "H0",     "USF",    "ARCCOS",
    "ARCSIN",  "ARCTAN",  "ARCCSC",  "ARCSEC",  "ARCCOT",  "SGN",    "SEC",    "CSC",
    "COT",     "SECH",    "CSCH",    "COTH",    "ARCSINH", "ARCCOSH", "ARCTANH", "ARCCSCH",
    "ARCSECH", "ARCCOTH", "ROUND",   "INT",     "CEIL",    "FLOOR"};

inline bool isOpChar(char c) {
    return c == '(' || c == ')' || c == '*' || c == '/' || c == '-' || c == '+' || c == '^';
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Values within 1e-12 of zero give exactly 0 here (and exactly 1 for cosh below) instead of a
// difference of exponentials.
double langSinh(double x) {
    if (std::fabs(x) <= 1e-12) return 0.0;
    return (std::exp(x) - std::exp(-x)) / 2.0;
}
double langCosh(double x) {
    if (std::fabs(x) <= 1e-12) return 1.0;
    return (std::exp(x) + std::exp(-x)) / 2.0;
}
// arcsin and arccos go through atan2, with sqrt(1-x²) written as (1+x)(1-x). For |x| > 1 the
// square root of a negative number raises the invalid flag.
double langArcSin(double x) { return std::atan2(x, std::sqrt((1.0 + x) * (1.0 - x))); }
double langArcCos(double x) { return std::atan2(std::sqrt((1.0 + x) * (1.0 - x)), x); }
// Sets the invalid-operation flag explicitly so that the status-flag tests in runProgram and in
// the batch paths see the failure, and returns NaN as the value.
double raiseInvalid() {
    std::feraiseexcept(FE_INVALID);
    return std::nan("");
}
// CEIL and FLOOR deliver 32-bit integers; a value outside that range (or NaN) cannot be
// delivered and counts as an invalid operation.
double toInt32(double v) {
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return raiseInvalid();
    return v;
}

// Evaluates function number fn (its position in kFuncNames) on x. Near the poles of the reciprocal
// inverse functions (within 1e-12) the result is ±HUGE_VAL or a fixed value instead of a division.
// An unknown number raises invalid.
double applyFunc(int fn, double x) {
    switch (fn) {
    case 1: return std::exp(x);
    case 2: return std::log(x);
    case 3: return std::sin(x);
    case 4: return std::cos(x);
    case 5: return std::tan(x);
    // LOG10 is computed as ln(x) times 1/ln 10.
    case 6: return std::log(x) * (1.0 / std::log(10.0));
    case 7: return langSinh(x);
    case 8: return langCosh(x);
    case 9: return std::tanh(x);
    case 10: return x * x;
    case 11: return std::sqrt(x);
    // H0 is 1 only for positive x; USF is also 1 for zero.
    case 12: return std::fabs(x);
    case 13: return x > 0 ? 1.0 : 0.0;
    case 14: return x >= 0 ? 1.0 : 0.0;
    case 15: return langArcCos(x);
    case 16: return langArcSin(x);
    case 17: return std::atan(x);
    // At x near 0, ARCCSC and ARCSEC return HUGE_VAL instead of dividing, and ARCCOT returns π/2.
    case 18: return std::fabs(x) <= 1e-12 ? HUGE_VAL : langArcSin(1.0 / x);
    case 19: return std::fabs(x) <= 1e-12 ? HUGE_VAL : langArcCos(1.0 / x);
    case 20: return std::fabs(x) <= 1e-12 ? kPi / 2.0 : std::atan(1.0 / x);
    case 21: return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
    case 22: return 1.0 / std::cos(x);
    case 23: return 1.0 / std::sin(x);
    case 24: return 1.0 / std::tan(x);
    case 25: return 1.0 / langCosh(x);
    case 26: return 1.0 / langSinh(x);
    case 27: return 1.0 / std::tanh(x);
    // ARCSINH is ln(x + sqrt(x²+1)). ARCCOSH below writes sqrt(x²-1) as (x+1)·sqrt((x-1)/(x+1)).
    case 28: return std::log(x + std::sqrt(x * x + 1.0));
    case 29: return std::log(x + (x + 1.0) * std::sqrt((x - 1.0) / (x + 1.0)));
    case 30:
        if (std::fabs(x - 1.0) <= 1e-12) return HUGE_VAL;
        if (std::fabs(x + 1.0) <= 1e-12) return -HUGE_VAL;
        return 0.5 * std::log((1.0 + x) / (1.0 - x));
    case 31:
        if (std::fabs(x) <= 1e-12) return HUGE_VAL;
        // For negative x this branch keeps the argument of ln positive: 1 - sqrt(x²+1) is
        // negative, and dividing by a negative x makes it positive.
        if (x < 0) return std::log((1.0 - std::sqrt(x * x + 1.0)) / x);
        return std::log((1.0 + std::sqrt(x * x + 1.0)) / x);
    case 32:
        if (std::fabs(x) <= 1e-12) return HUGE_VAL;
        if (std::fabs(x - 1.0) <= 1e-12) return 0.0;
        return std::log((1.0 + std::sqrt(1.0 - x * x)) / x);
    case 33:
        if (std::fabs(x - 1.0) <= 1e-12) return HUGE_VAL;
        if (std::fabs(x + 1.0) <= 1e-12) return -HUGE_VAL;
        return 0.5 * std::log((x + 1.0) / (x - 1.0));
    // ROUND to two decimals, with halves away from zero. Here r = 0.01, so -1.237 gives -123.7 -
    // 0.5 = -124.2, which truncates to -124 and times r gives -1.24.
    case 34: {
        const double r = 1.0 / (10.0 * 10.0);
        if (x >= 0) return std::trunc(x / r + 0.5) * r;
        return std::trunc(x / r - 0.5) * r;
    }
    case 35: return std::trunc(x);
    // CEIL and FLOOR pass through toInt32, so 3e9 raises invalid, while 2.5 gives 3 and 2.
    case 36: return toInt32(std::ceil(x));
    case 37: return toInt32(std::floor(x));
    }
    return raiseInvalid();
}

}  // namespace

const char* FunctionName(int fn) {
    // Numbers out of range, 0 included, yield the empty name.
    return fn >= 1 && fn <= kFunctionCount ? kFuncNames[static_cast<std::size_t>(fn)] : "";
}

// x^y as the language defines it: whole exponents by repeated squaring, others through exp/ln.
double LangPower(double x, double y) {
    // 0^0 is 1 by this test, and 0 with a positive exponent is 0. Whole exponents up to 2^31-1 in
    // size use binary exponentiation on |y| and take the reciprocal for negative y. Example: y = 5
    // (binary 101) gives r = x at bit 0, then b = x² and x⁴, and r = x·x⁴. Other exponents need a
    // non-negative base; a negative base raises invalid.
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

namespace {

// x^n for a whole n ≥ 1 exactly as LangPower computes it (repeated squaring; 0 for x = 0).
inline double powWhole(double x, unsigned long n) {
    // Unlike LangPower, zero returns 0 before the loop. The fused path only calls this with n from
    // 1 to 1024.
    if (x == 0) return 0.0;
    double r = 1.0, b = x;
    for (;;) {
        if (n & 1) r *= b;
        n >>= 1;
        if (!n) break;
        b *= b;
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Compiled programs

namespace {

// Slot operations that make up a Program. The order must match SlotOp::Kind, which SlotProgram
// checks at both ends. opAdd through opPowNeg form the contiguous range of two-operand codes that
// program() relies on.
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

// One slot operation. a and b are operand-table slots, and a also receives the result. idx selects
// an X or C variable or carries a message or error number, k holds a loaded constant, and fn holds
// a function number or opFail's isError flag.
struct Op {
    std::uint8_t code;
    std::uint8_t fn;
    std::uint16_t a;
    std::uint16_t b;
    std::uint32_t idx;
    double k;
};

}  // namespace

// Compiled form of one formula for given X and C counts.
struct FormulaEngine::Program {
    std::vector<Op> ops;
    // Slot holding the formula's value after replay; it stays 0 when compilation stopped.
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
    // One operation that writes row out from rows in1 and in2. idx is a variable index or, for the
    // whole-power codes, the exponent.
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
    // Number of kBlock-long rows the block area needs at once.
    std::uint32_t rows = 0;
    bool usable = true;  // false when a program has messages, failures or keeps slot 0
};


namespace {

// Internal stop of compilation: the evaluation fails at this point with this kind.
struct CompileStop {
    // Kind carried to the opFail operation, or to the FormulaError that CheckFunc throws.
    FormulaErrorKind kind;
};

// Reads the three decimal digits after a code letter: codeNumber("A012", 1) is 12.
int codeNumber(const std::string& s, std::size_t pos) {
    return (s[pos] - '0') * 100 + (s[pos + 1] - '0') * 10 + (s[pos + 2] - '0');
}

// Appends the letter plus n as exactly three digits, so every code is four characters long; n must
// be in 0..999.
void appendCode(std::string& s, char letter, int n) {
    s += letter;
    s += static_cast<char>('0' + n / 100);
    s += static_cast<char>('0' + (n / 10) % 10);
    s += static_cast<char>('0' + n % 10);
}

// Name with decimal index ("X12"): the index when `tok` is letter + digits without leading
// zeros and the index is below `count`; -1 otherwise.
long long nameIndex(std::string_view tok, char letter, std::size_t count) {
    // Example: "X12" with count 20 gives 12, "X012" is refused for its leading zero, and "X0" is
    // accepted. The k > 1e11 test stops accumulating before long digit runs can overflow.
    if (tok.size() < 2 || tok[0] != letter) return -1;
    if (tok.size() > 2 && tok[1] == '0') return -1;
    unsigned long long k = 0;
    for (std::size_t i = 1; i < tok.size(); ++i) {
        if (!isDigit(tok[i])) return -1;
        if (k > 100000000000ULL) return -1;
        k = k * 10 + static_cast<unsigned>(tok[i] - '0');
    }
    if (k >= count) return -1;
    return static_cast<long long>(k);
}

// Decimal number: digits with an optional fraction and an optional exponent "E" + digits.
bool parseNumber(std::string_view tok, double& v) {
    // The grammar is checked before strtod, so forms strtod would accept, such as hex, "inf" or a
    // lowercase e, are refused. "1." and ".5" pass; "E5" and "1E" do not.
    std::size_t i = 0, n = tok.size();
    std::size_t mant = 0;
    while (i < n && isDigit(tok[i])) ++i, ++mant;
    if (i < n && tok[i] == '.') {
        ++i;
        while (i < n && isDigit(tok[i])) ++i, ++mant;
    }
    if (mant == 0) return false;
    if (i < n && tok[i] == 'E') {
        ++i;
        std::size_t e = 0;
        while (i < n && isDigit(tok[i])) ++i, ++e;
        if (e == 0) return false;
    }
    if (i != n) return false;
    std::string t(tok);
    errno = 0;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size()) return false;
    if (std::isinf(v)) return false;  // beyond the double range: not a readable number
    return true;
}

int functionNumber(std::string_view tok) {
    // Linear search over the 37 names; returns 0 when tok is not a function name.
    for (std::size_t i = 1; i < kFuncNames.size(); ++i)
        if (tok == kFuncNames[i]) return static_cast<int>(i);
    return 0;
}

// Encodes and reduces formula texts as the language defines, recording the slot operations.
// With `emit` false it only encodes (the check).
class Compiler {
public:
    // With ops null nothing is recorded and messages are shown at once (the check mode); otherwise
    // operations are appended to *ops.
    Compiler(std::size_t nx, std::size_t ncoef, std::vector<Op>* ops) : nx_(nx), nc_(ncoef), ops_(ops) {}

    // Last slot handed out. Slots start at 1, so slot 0 is never the target of a load.
    int nc = 0;
    // Set by rules that find the text malformed; callers read it after a CompileStop.
    bool isError = false;

    // Slot numbers run from 1 to 999; the 1000th request stops compilation with a Range error.
    int newSlot() {
        ++nc;
        if (nc > kMaxSlot) throw CompileStop{FormulaErrorKind::Range};
        return nc;
    }

    void emit(OpCode code, int a, int b = 0, std::uint32_t idx = 0, double k = 0, int fn = 0) {
        if (ops_)
            ops_->push_back(Op{code, static_cast<std::uint8_t>(fn), static_cast<std::uint16_t>(a),
                               static_cast<std::uint16_t>(b), idx, k});
    }

    // Encoding: false when a token is unreadable.
    bool encode(std::string_view text, std::string& S) {
        // Splits the text at operator characters. Each operator stays one character, and each
        // token between operators becomes a code: F plus the number for a function name, or A plus
        // a fresh slot for an X, a C, a number or PI, with the load recorded. Example: "C0*X1+2"
        // with one C and two X becomes "A001*A002+A003", with loads into slots 1, 2 and 3.
        S.clear();
        S.reserve(text.size() + 8);
        std::size_t i = 0, n = text.size();
        while (i < n) {
            char c = text[i];
            if (isOpChar(c)) {
                S += c;
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < n && !isOpChar(text[j])) ++j;
            std::string_view tok = text.substr(i, j - i);
            i = j;
            if (int fn = functionNumber(tok)) {
                appendCode(S, 'F', fn);
                continue;
            }
            long long k = nameIndex(tok, 'X', nx_);
            if (k >= 0) {
                int s = newSlot();
                emit(opLoadX, s, 0, static_cast<std::uint32_t>(k));
                appendCode(S, 'A', s);
                continue;
            }
            k = nameIndex(tok, 'C', nc_);
            if (k >= 0) {
                int s = newSlot();
                emit(opLoadC, s, 0, static_cast<std::uint32_t>(k));
                appendCode(S, 'A', s);
                continue;
            }
            // An A code already in the text, left by a MIN/MAX substitution, is kept as it stands
            // if its slot has been handed out. Otherwise it falls through to number parsing and is
            // refused.
            if (tok.size() == 4 && tok[0] == 'A' && isDigit(tok[1]) && isDigit(tok[2]) && isDigit(tok[3])) {
                int num = (tok[1] - '0') * 100 + (tok[2] - '0') * 10 + (tok[3] - '0');
                if (num <= nc) {
                    S += tok;
                    continue;
                }
            }
            double v;
            if (tok == "PI") {
                v = kPi;
            } else if (!parseNumber(tok, v)) {
                return false;
            }
            int s = newSlot();
            emit(opLoadK, s, 0, 0, v);
            appendCode(S, 'A', s);
        }
        return true;
    }

    // One fragment: encode, then reduce to a single operand code. Returns its slot.
    int fragment(std::string_view text) {
        // Each pass applies one rewriting rule, until a single four-character code remains. A rule
        // that flags the text stops compilation with Calc. A text that is already one code runs
        // one idle pass and then leaves the loop.
        std::string S;
        if (text.size() > kMaxReduceLength || !encode(text, S)) {
            isError = true;
            throw CompileStop{FormulaErrorKind::Format};
        }
        for (;;) {
            bool changed = step(S);
            if (isError) throw CompileStop{FormulaErrorKind::Calc};
            if (S.size() == 4) break;
            if (!changed) {
                // No rule applies and more than one code is left: the text cannot be reduced.
                isError = true;
                throw CompileStop{FormulaErrorKind::Calc};
            }
        }
        if (S[0] != 'A') {
            // A lone function code has no value.
            isError = true;
            throw CompileStop{FormulaErrorKind::Calc};
        }
        return codeNumber(S, 1);
    }

    // Func: MIN/MAX expansion, then the remaining text.
    int func(const std::string& formula) {
        // MIN and MAX groups are expanded innermost first: findMinMax takes the rightmost name,
        // and a nested group always starts to the right of its container. Each argument is
        // compiled as its own fragment, folded through the accumulator, stored in a new slot and
        // replaced by that slot's code. Example: "MAX(X1,2)*C0" loads slots 1 and 2, stores into
        // slot 3 and continues as "A003*C0".
        std::string text = formula;
        if (text.size() > kMaxReduceLength) {
            isError = true;
            throw CompileStop{FormulaErrorKind::Format};
        }
        for (;;) {
            std::size_t p;
            int kind;
            if (!findMinMax(text, p, kind)) break;
            std::size_t close;
            // A missing '(' or ')' records a message and sets isError; the loop then ends and the
            // remaining text goes to fragment unchanged.
            if (!bracketOk(text, p, close)) break;
            std::vector<std::string_view> args = splitArgs(std::string_view(text).substr(p + 4, close - p - 4));
            for (std::size_t a = 0; a < args.size(); ++a) {
                int r = fragment(args[a]);
                emit(a == 0 ? opAccFirst : (kind == 0 ? opAccMin : opAccMax), r);
            }
            int s = newSlot();
            emit(opStoreAcc, s);
            std::string code;
            appendCode(code, 'A', s);
            // When the group spans the whole text, its slot is the result and no further reduction
            // runs.
            bool whole = p == 0 && close + 1 == text.size();
            text = text.substr(0, p) + code + text.substr(close + 1);
            if (whole) return s;
        }
        return fragment(text);
    }

    // CheckFunc's form: true when every encoding succeeds.
    bool check(const std::string& formula) {
        // Mirrors func without recording: each argument and the final text only need to encode.
        // Slots are still counted, so too many operands or MIN/MAX arguments still stop with
        // Range.
        std::string text = formula;
        std::string S;
        for (;;) {
            std::size_t p;
            int kind;
            if (!findMinMax(text, p, kind)) break;
            std::size_t close;
            if (!bracketOk(text, p, close)) break;
            std::vector<std::string_view> args = splitArgs(std::string_view(text).substr(p + 4, close - p - 4));
            for (auto a : args)
                if (!encode(a, S)) return false;
            int s = newSlot();
            std::string code;
            appendCode(code, 'A', s);
            text = text.substr(0, p) + code + text.substr(close + 1);
        }
        return encode(text, S);
    }

    // Messages shown during compilation are recorded as operations and replayed.
    void message(int which) {
        // When operations are recorded, runProgram replays the message on every evaluation; in
        // check mode it is shown now.
        emit(opMessage, 0, 0, static_cast<std::uint32_t>(which));
        if (!ops_) prompter().message(MsgKind::Error, which == 0 ? formula_text::kMinMaxParen : formula_text::kMinMaxClose);
    }

private:
    static bool findMinMax(const std::string& text, std::size_t& p, int& kind) {
        // The later of the last MIN and the last MAX wins; kind 0 is MIN and kind 1 is MAX.
        std::size_t pmin = text.rfind("MIN"), pmax = text.rfind("MAX");
        if (pmin == std::string::npos && pmax == std::string::npos) return false;
        if (pmax == std::string::npos || (pmin != std::string::npos && pmin > pmax)) {
            p = pmin;
            kind = 0;
        } else {
            p = pmax;
            kind = 1;
        }
        return true;
    }

    bool bracketOk(const std::string& text, std::size_t p, std::size_t& close) {
        // Requires '(' right after the name, then scans with a depth counter for the matching ')'.
        // Example: in "MIN(A,(B))" the depth goes 1, 2, 1, 0, and close is the last index.
        if (p + 3 >= text.size() || text[p + 3] != '(') {
            message(0);
            isError = true;
            return false;
        }
        int depth = 0;
        for (std::size_t i = p + 3; i < text.size(); ++i) {
            if (text[i] == '(') {
                ++depth;
            } else if (text[i] == ')') {
                if (--depth == 0) {
                    close = i;
                    return true;
                }
            }
        }
        message(1);
        isError = true;
        return false;
    }

    static std::vector<std::string_view> splitArgs(std::string_view args) {
        // Splits at every comma. Nested groups have already been replaced by A codes, so no comma
        // belongs to them. An empty piece stays in the list and later fails in fragment. Up to 21
        // pieces are allowed; a 22nd stops compilation with Range.
        std::vector<std::string_view> out;
        std::size_t start = 0;
        for (;;) {
            std::size_t c = args.find(',', start);
            out.push_back(args.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
            if (c == std::string_view::npos) break;
            if (out.size() == kMaxMinMaxArgs) throw CompileStop{FormulaErrorKind::Range};
            start = c + 1;
        }
        return out;
    }

    // One reduction step: the first rule that acts. Returns whether S changed.
    bool step(std::string& S) {
        // Rules are tried in this order and only the first one that acts runs. This sets
        // precedence: powers first, then a leading or bracketed minus, then products, then
        // brackets, then top-level sums.
        return powerNegated(S) || power(S) || leadingMinus(S) || minusAfterParen(S) || product(S) ||
               parentheses(S) || sums(S);
    }

    // Rewrites "A001^-A002" to "A001", recording s[1] = power(s[1], -s[2]). A match without an A
    // code on its left, such as ")^-A", is passed over.
    bool powerNegated(std::string& S) {
        std::size_t from = 0, q;
        while ((q = S.find("^-A", from)) != std::string::npos) {
            if (q >= 4 && S[q - 4] == 'A') {
                emit(opPowNeg, codeNumber(S, q - 3), codeNumber(S, q + 3));
                S.erase(q, 6);
                return true;
            }
            from = q + 6;
        }
        return false;
    }

    // The same for "A001^A002". Because the leftmost match goes first, "A^B^C" means (A^B)^C.
    bool power(std::string& S) {
        std::size_t from = 0, q;
        while ((q = S.find("^A", from)) != std::string::npos) {
            if (q >= 4 && S[q - 4] == 'A') {
                emit(opPow, codeNumber(S, q - 3), codeNumber(S, q + 2));
                S.erase(q, 5);
                return true;
            }
            from = q + 5;
        }
        return false;
    }

    bool leadingMinus(std::string& S) {
        // Negates the operand that opens the string and drops the sign. A following '^' leaves it
        // for the power rules.
        if (S.size() >= 5 && S[0] == '-' && S[1] == 'A' && (S.size() < 6 || S[5] != '^')) {
            emit(opNeg, codeNumber(S, 2));
            S.erase(0, 1);
            return true;
        }
        return false;
    }

    bool minusAfterParen(std::string& S) {
        // The same for "(-A" anywhere: the slot is negated and the '(' kept, so "(-A001+A002)"
        // becomes "(A001+A002)".
        std::size_t from = 0, q;
        while ((q = S.find("(-A", from)) != std::string::npos) {
            if (q + 6 >= S.size() || S[q + 6] != '^') {
                emit(opNeg, codeNumber(S, q + 3));
                S.erase(q + 1, 1);
                return true;
            }
            from = q + 1;
        }
        return false;
    }

    // Takes the leftmost '*A' or '/A' whose left neighbour is an A code and whose operands are not
    // tied to a '^'. After a '/' the pair lies in a denominator: "/A003*A004" becomes s[3] =
    // s[4]/s[3] with the '/' turned into '*', and "/A003/A004" becomes s[3] *= s[4] with the '/'
    // kept. Example: "(A001+A002)/A003*A004" gives "(A001+A002)*A003".
    bool product(std::string& S) {
        std::size_t from = 0;
        for (;;) {
            std::size_t q1 = S.find("*A", from), q2 = S.find("/A", from);
            std::size_t q = std::min(q1, q2);
            if (q == std::string::npos) return false;
            bool skip = (q + 5 < S.size() && S[q + 5] == '^') || (q >= 5 && S[q - 5] == '^') ||
                        q < 4 || S[q - 4] != 'A';
            if (skip) {
                from = q + 5;
                continue;
            }
            int l = codeNumber(S, q - 3), r = codeNumber(S, q + 2);
            if (q >= 5 && S[q - 5] == '/') {
                if (S[q] == '*') {
                    emit(opRDiv, l, r);
                    S[q - 5] = '*';
                } else {
                    emit(opMul, l, r);
                }
            } else {
                emit(S[q] == '*' ? opMul : opDiv, l, r);
            }
            S.erase(q, 5);
            return true;
        }
    }

    bool parentheses(std::string& S) {
        // Works on the innermost pair: the first ')' after the first '(', and the last '(' before
        // that ')'.
        std::size_t s = S.find('(');
        if (s == std::string::npos) return false;
        std::size_t e = S.find(')', s);
        if (e == std::string::npos) {
            isError = true;  // an opening bracket never closed
            return true;
        }
        s = S.rfind('(', e);
        std::size_t len = e - s - 1;
        if (len == 0) {
            isError = true;
            return true;
        }
        // A lone code. With a function code right before the bracket, "F011(A004)" becomes "A004"
        // after s[4] = f11(s[4]); otherwise the brackets are simply dropped.
        if (len == 4 && S[s + 1] == 'A') {
            int slot = codeNumber(S, s + 2);
            if (s >= 4 && S[s - 4] == 'F') {
                emit(opFunc, slot, 0, 0, 0, codeNumber(S, s - 3));
                std::string code = S.substr(s + 1, 4);
                S.replace(s - 4, 10, code);
            } else {
                S.erase(e, 1);
                S.erase(s, 1);
            }
            return true;
        }
        // "(+A004)" or "(-A004)": the sign is applied and removed, and the brackets stay for the
        // next pass.
        if (len == 5 && (S[s + 1] == '+' || S[s + 1] == '-') && S[s + 2] == 'A') {
            if (S[s + 1] == '-') emit(opNeg, codeNumber(S, s + 3));
            S.erase(s + 1, 1);
            return true;
        }
        // Longer content: fold left to right without precedence.
        if (S[s + 1] != 'A') {
            isError = true;
            return true;
        }
        // The first code is the accumulator: "(A001+A002-A003)" records s[1] += s[2] and s[1] -=
        // s[3], and leaves "(A001)".
        int acc = codeNumber(S, s + 2);
        std::size_t pos = s + 5;
        while (pos < e) {
            char op = S[pos];
            static constexpr std::string_view kSet = "+-*/^";
            std::size_t which = kSet.find(op);
            if (which == std::string_view::npos || pos + 5 > e || S[pos + 1] != 'A') {
                isError = true;
                return true;
            }
            static constexpr OpCode kOps[] = {opAdd, opSub, opMul, opDiv, opPow};
            emit(kOps[which], acc, codeNumber(S, pos + 2));
            pos += 5;
        }
        std::string code = S.substr(s + 1, 4);
        // At the start no function code can precede the bracket, so the brackets go. Elsewhere
        // they stay, so the lone-code case can apply a function name in front.
        if (s == 0)
            S.replace(s, e - s + 1, code);
        else
            S.replace(s, e - s + 1, "(" + code + ")");
        return true;
    }

    bool sums(std::string& S) {
        // Runs only on text without brackets that no earlier rule changed. It folds the leading
        // code with each following '+' or '-' code from left to right; anything else in the string
        // is malformed.
        if (S.find('(') != std::string::npos) return false;
        bool changed = false;
        while (S.size() > 4) {
            if (S[0] != 'A' || S.size() < 9 || S[5] != 'A' || (S[4] != '+' && S[4] != '-')) {
                isError = true;
                return true;
            }
            emit(S[4] == '+' ? opAdd : opSub, codeNumber(S, 1), codeNumber(S, 6));
            S.erase(4, 5);
            changed = true;
        }
        return changed;
    }

    std::size_t nx_, nc_;
    std::vector<Op>* ops_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Replay

namespace {

// Variable access for Func: X[k] and C[k] are read straight from contiguous spans.
struct SpanVars {
    const double* X;
    const double* C;
    double x(std::uint32_t k) const { return X[k]; }
    double c(std::uint32_t k) const { return C[k]; }
};

// Variable access for observation i of a batch: element i of each column, at that column's stride.
struct ColumnVars {
    const VarColumns& X;
    const VarColumns& C;
    std::size_t i;
    double x(std::uint32_t k) const { return X.ptr[k][static_cast<std::ptrdiff_t>(i) * X.stride[k]]; }
    double c(std::uint32_t k) const { return C.ptr[k][static_cast<std::ptrdiff_t>(i) * C.stride[k]]; }
};

// Executes one slot operation. Loads get their value passed in as x or c; opMessage and opFail
// fall to the default because the callers handle them.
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

}  // namespace

// Program caches, keyed by text (and, for single programs, by the variable counts), plus the work
// areas that evaluation reuses between calls.
struct FormulaEngine::Cache {
    struct Key {
        std::string text;
        std::size_t nx, nc;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        // Combines the text hash with the two counts, each multiplied by a fixed constant, using
        // XOR.
        std::size_t operator()(const Key& k) const {
            return std::hash<std::string>()(k.text) ^ (k.nx * 0x9E3779B97F4A7C15ULL) ^ (k.nc * 0xC2B2AE3D27D4EB4FULL);
        }
    };
    // Entries are owned through unique_ptr, so a Program keeps its address until the map is
    // cleared. The recent list and the references program() returns rely on this.
    std::unordered_map<Key, std::unique_ptr<Program>, KeyHash> programs;
    std::unordered_map<std::string, std::unique_ptr<CondProgram>> conditions;
    std::unordered_map<std::string, std::unique_ptr<FusedProgram>> fused;
    // Most recently used programs, looked at before the hash table.
    struct Recent {
        // Points into the key of a programs entry; it must be reset whenever that map is cleared.
        const Key* key = nullptr;
        const Program* prog = nullptr;
    };
    std::array<Recent, 8> recent{};
    // Next recent entry to overwrite, in round-robin order.
    unsigned next = 0;

    // Operand table: slot 0 is never assigned by an encoding and keeps its value between calls.
    std::array<double, kMaxSlot + 1> A{};
    // Batch work area: blocks of observations side by side.
    std::vector<double> block;
    // Hoisted values of a fused program, indexed by value number.
    std::vector<double> fusedScalars;
};

FormulaEngine::FormulaEngine() : cache_(std::make_unique<Cache>()) {}
FormulaEngine::~FormulaEngine() = default;

// Counts single-formula and condition programs; fused programs are not included.
std::size_t FormulaEngine::cachedPrograms() const { return cache_->programs.size() + cache_->conditions.size(); }

void FormulaEngine::clearCache() {
    cache_->programs.clear();
    cache_->conditions.clear();
    cache_->fused.clear();
    // recent must be reset together with programs because its entries point into that map.
    cache_->recent = {};
}

// Looks through the eight most recent programs first, comparing counts and bytes, then the hash
// table; a miss compiles the text. At 20000 cached programs the table is emptied before adding. A
// compile stop keeps the operations recorded so far and appends opFail with the kind in idx and
// isError in fn, so every call with that text reports the failure.
const FormulaEngine::Program& FormulaEngine::program(const std::string& formula, std::size_t nx, std::size_t ncoef) {
    Cache& c = *cache_;
    for (const auto& r : c.recent) {
        if (r.key && r.key->nx == nx && r.key->nc == ncoef && r.key->text.size() == formula.size() &&
            std::memcmp(r.key->text.data(), formula.data(), formula.size()) == 0)
            return *r.prog;
    }
    Cache::Key key{formula, nx, ncoef};
    auto it = c.programs.find(key);
    if (it == c.programs.end()) {
        if (c.programs.size() >= 20000) {
            c.programs.clear();
            c.recent = {};
        }
        auto p = std::make_unique<Program>();
        Compiler comp(nx, ncoef, &p->ops);
        try {
            p->result = static_cast<std::uint16_t>(comp.func(formula));
        } catch (const CompileStop& stop) {
            p->ops.push_back(Op{opFail, static_cast<std::uint8_t>(comp.isError), 0, 0,
                                static_cast<std::uint32_t>(stop.kind), 0});
        }
        // Which slots are used, and whether observations are independent.
        std::array<bool, kMaxSlot + 1> used{};
        used[p->result] = true;
        for (const Op& op : p->ops) {
            if (op.code == opMessage || op.code == opFail) p->vectorizable = false;
            used[op.a] = true;
            if (op.code >= opAdd && op.code <= opPowNeg) used[op.b] = true;
        }
        // The result slot is 0 when compilation stopped, which marks slot 0 here as well.
        if (used[0]) p->vectorizable = false;
        for (int s = 0; s <= kMaxSlot; ++s)
            if (used[s]) p->slots.push_back(static_cast<std::uint16_t>(s));
        it = c.programs.emplace(std::move(key), std::move(p)).first;
    }
    // The returned reference stays valid until the cache is cleared or reaches its limit.
    c.recent[c.next] = {&it->first, it->second.get()};
    c.next = (c.next + 1) % c.recent.size();
    return *it->second;
}

// Replays a program for one observation. Faults are looked for in the status flags at the end,
// before a message and before a failure; when one is found, the program is replayed once more
// testing after every operation, so that the fault reported is the first one, as a trap would.
template <class Vars>
static double runProgram(const FormulaEngine::Program& p, double* s, const Vars& v, bool& isError,
                         FormulaError& lastError) {
    // Slot 0 is saved so that the exact replay in faultNow starts from the same table contents.
    const double slot0 = s[0];
    double acc = 0;
    fpClear();
    auto faultNow = [&]() {
        // Exact replay from the start to find the first faulting operation.
        s[0] = slot0;
        double acc2 = 0;
        fpClear();
        for (const Op& op : p.ops) {
            // The replay stops before a message or failure, so no message is shown twice. If no
            // operation faults during the replay, Invalid is reported.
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
            // Flags are tested before the message, so a fault raised earlier is reported in place
            // of the message.
            if (fpTest() != FpKind::None) faultNow();
            prompter().message(MsgKind::Error, op.idx == 0 ? formula_text::kMinMaxParen : formula_text::kMinMaxClose);
            break;
        case opFail:
            if (fpTest() != FpKind::None) faultNow();
            // fn carries the compiler's isError flag and idx carries the error kind.
            if (op.fn) isError = true;
            lastError = FormulaError(static_cast<FormulaErrorKind>(op.idx));
            throw lastError;
        default: applyOp(op, s, acc, 0, 0); break;
        }
    }
    if (fpTest() != FpKind::None) faultNow();
    // The value is read from the shared table, which later calls overwrite.
    return s[p.result];
}

std::vector<SlotOp> FormulaEngine::SlotProgram(const std::string& formula, std::size_t nx, std::size_t ncoef,
                                               int& result) {
    // The same compilation Func runs, read out op by op; both enumerations list the
    // operations in the same order.
    static_assert(opFail == static_cast<int>(SlotOp::Fail) && opPowNeg == static_cast<int>(SlotOp::PowNeg));
    // Goes through the same cache as Func, so the text is compiled at most once.
    const Program& p = program(formula, nx, ncoef);
    std::vector<SlotOp> out;
    out.reserve(p.ops.size());
    for (const Op& op : p.ops)
        out.push_back(SlotOp{static_cast<SlotOp::Kind>(op.code), op.fn, op.a, op.b, op.idx, op.k});
    // result is the slot that holds the value; it is 0 when compilation stopped.
    result = p.result;
    return out;
}

// Resets isError, fetches the program for the span sizes and replays it on the shared operand
// table. Failures throw FormulaError and are also kept in lastError_.
double FormulaEngine::Func(const std::string& formula, std::span<const double> X, std::span<const double> C) {
    isError = false;
    const Program& p = program(formula, X.size(), C.size());
    return runProgram(p, cache_->A.data(), SpanVars{X.data(), C.data()}, isError, lastError_);
}

namespace {

// Values i0 .. i0+m-1 of a column with the given stride: a run (stride 1), one value for all
// (stride 0, a coefficient or constant) or every stride-th value.
CURVALON_INLINE void loadColumn(const double* src, std::ptrdiff_t st, std::size_t i0, std::size_t m, double* a) {
    if (st == 1) {
        std::memcpy(a, src + i0, m * sizeof(double));
    } else if (st == 0) {
        const double v = src[0];
        for (std::size_t j = 0; j < m; ++j) a[j] = v;
    } else {
        // A negative stride walks backwards; the first value read is at src + i0·st.
        const double* p = src + static_cast<std::ptrdiff_t>(i0) * st;
        for (std::size_t j = 0; j < m; ++j, p += st) a[j] = *p;
    }
}

}  // namespace

// Fills out[0..n) and returns how many observations succeeded before the first failure: the index
// of the failing observation, or n. Programs with messages, failures or slot 0 run one observation
// at a time. Other programs apply each operation to kBlock observations at once, over rows of the
// block area.
std::size_t FormulaEngine::FuncBatch(const std::string& formula, std::size_t n, const VarColumns& X,
                                     const VarColumns& C, double* out) {
    const Program& p = program(formula, X.size(), C.size());
    Cache& c = *cache_;
    // Runs one observation through runProgram with its exact first-fault reporting; returns false
    // when it throws.
    auto one = [&](std::size_t i) -> bool {
        isError = false;
        try {
            out[i] = runProgram(p, c.A.data(), ColumnVars{X, C, i}, isError, lastError_);
            return true;
        } catch (const FormulaError&) {
            return false;
        }
    };
    if (!p.vectorizable) {
        for (std::size_t i = 0; i < n; ++i)
            if (!one(i)) return i;
        return n;
    }
    // Observations side by side: each used slot becomes a row of kBlock values.
    constexpr std::size_t kBlock = 256;
    std::array<std::uint16_t, kMaxSlot + 1> row{};
    // row maps a slot to its row in the block. Unused slots keep row 0, which only ever serves as
    // the unread b pointer of one-operand codes.
    for (std::size_t r = 0; r < p.slots.size(); ++r) row[p.slots[r]] = static_cast<std::uint16_t>(r);
    // The block area holds one row of kBlock values per used slot and is reused across calls.
    c.block.resize(p.slots.size() * kBlock);
    double* base = c.block.data();
    // Per-observation MIN/MAX accumulator for one block.
    double accv[kBlock];
    for (std::size_t i0 = 0; i0 < n; i0 += kBlock) {
        const std::size_t m = std::min(kBlock, n - i0);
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
        // Flags are tested once per block, after all of its operations. A set flag discards the
        // block's values, and the single replays write out for the good observations and stop at
        // the first one that fails.
        if (fpTest() != FpKind::None) {
            // A fault somewhere in this block: evaluate it one observation at a time.
            for (std::size_t j = 0; j < m; ++j)
                if (!one(i0 + j)) return i0 + j;
            continue;
        }
        const double* res = base + row[p.result] * kBlock;
        // Only the result row is copied out; the other rows are scratch.
        std::memcpy(out + i0, res, m * sizeof(double));
    }
    isError = false;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Several formulas at once

namespace {

// Operations of fused programs only: power with a whole constant exponent idx (Neg: −idx).
constexpr std::uint8_t kPowWhole = 200, kPowWholeNeg = 201;

// Identity of a value: operation, function, and input value numbers (-1 where absent), with the
// variable index or the constant's bit pattern as payload, so equal constants share one value.
struct ValueKey {
    std::uint8_t code, fn;
    std::int64_t in1, in2;
    std::uint64_t payload;  // idx, or the bits of k
    bool operator==(const ValueKey&) const = default;
};
struct ValueKeyHash {
    std::size_t operator()(const ValueKey& v) const {
        // Mixes the fields by multiplying each with a fixed constant and combining them with XOR,
        // then folds the high bits down.
        std::uint64_t h = v.code * 0x9E3779B97F4A7C15ULL ^ (std::uint64_t(v.fn) << 8);
        h ^= static_cast<std::uint64_t>(v.in1) * 0xC2B2AE3D27D4EB4FULL;
        h ^= static_cast<std::uint64_t>(v.in2) * 0x165667B19E3779F9ULL;
        h ^= v.payload * 0x27D4EB2F165667C5ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

}  // namespace

// Builds or fetches the fused program for these texts, in this order, with these variable counts;
// the key joins the counts and the texts with newlines. At most 256 fused programs are kept, and
// the cache is emptied when full. Each formula's Program is read symbolically: slots and the
// accumulator hold value numbers instead of numbers, and number() returns the existing number for
// a repeated operation.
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
    auto number = [&](std::uint8_t code, std::uint8_t fn, std::int64_t in1, std::int64_t in2, std::uint32_t idx,
                      double k) {
        std::uint64_t payload = idx;
        // Constants are keyed by their bits, so a 2 appearing in two formulas is one value, while
        // 0 and -0 stay apart.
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
        // Each formula is first compiled, or found, through the single-program cache.
        const Program& p = program(f, nx, ncoef);
        // One program with messages, failures or use of slot 0 makes the whole fused program
        // unusable, and FuncBatchFused then returns false.
        if (!p.vectorizable) {
            fp->usable = false;
            break;
        }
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
            // AccFirst and StoreAcc only pass value numbers along. MIN/MAX becomes a chain of
            // two-input values with the accumulator as first input, so MIN(a,b,c) is
            // min(min(a,b),c).
            case opAccFirst: acc = slot[op.a]; break;
            case opAccMin:
            case opAccMax: acc = number(op.code, 0, acc, slot[op.a], 0, 0); break;
            case opStoreAcc: slot[op.a] = acc; break;
            // The two-operand codes, opAdd through opPowNeg.
            default: slot[op.a] = number(op.code, 0, slot[op.a], slot[op.b], 0, 0); break;
            }
        }
        resultValues.push_back(slot[p.result]);
    }
    if (fp->usable) {
        // A result slot that no operation assigned has no value number, and fusion is given up.
        for (std::int64_t v : resultValues)
            if (v < 0) fp->usable = false;
    }
    if (fp->usable) {
        // Rows: a value's row is free again after its last use; results are kept to the end.
        const std::size_t nv = vops.size();
        // lastUse[v] is the last value that reads v, or v itself when none does. Results get nv,
        // so their rows are never freed.
        std::vector<std::size_t> lastUse(nv, 0);
        for (std::size_t v = 0; v < nv; ++v) {
            lastUse[v] = v;
            if (vops[v].in1 >= 0) lastUse[static_cast<std::size_t>(vops[v].in1)] = v;
            if (vops[v].in2 >= 0) lastUse[static_cast<std::size_t>(vops[v].in2)] = v;
        }
        for (std::int64_t v : resultValues) lastUse[static_cast<std::size_t>(v)] = nv;
        std::vector<std::uint32_t> rowOf(nv, 0), freeRows;
        std::vector<char> uniform(nv, 0);
        // dying[u] lists the values whose rows become free once value u has been computed.
        std::vector<std::vector<std::size_t>> dying(nv + 1);
        for (std::size_t v = 0; v < nv; ++v) dying[lastUse[v]].push_back(v);
        for (std::size_t v = 0; v < nv; ++v) {
            // The operands are read before the result is written, so a row that dies here may
            // take the result only after the operation has read it: free after assigning.
            std::uint32_t r;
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
                // Whole exponents from 1 to 1024 become inline repeated squaring: X1^3 becomes
                // kPowWhole with idx 3, and X1^-3 becomes kPowWholeNeg.
                if (e >= 1 && e <= 1024 && e == std::trunc(e)) {
                    code = code == opPow ? kPowWhole : kPowWholeNeg;
                    idx = static_cast<std::uint32_t>(e);
                }
            }
            const bool in1Uniform = o.in1 >= 0 && uniform[static_cast<std::size_t>(o.in1)];
            const bool in2Uniform = o.in2 >= 0 && uniform[static_cast<std::size_t>(o.in2)];
            // A value is uniform when it comes from a coefficient or a constant, or from an
            // operation whose inputs are all uniform. Anything built on an X is not uniform.
            uniform[v] =
                code == opLoadC || code == opLoadK ||
                (code != opLoadX && (o.in1 < 0 || in1Uniform) && (o.in2 < 0 || in2Uniform));
            // One FOp per value, in value-number order, so every input is computed before it is
            // read and op.self equals the FOp's position.
            fp->ops.push_back(FusedProgram::FOp{
                code, o.fn, o.in1 >= 0 ? rowOf[static_cast<std::size_t>(o.in1)] : 0,
                o.in2 >= 0 ? rowOf[static_cast<std::size_t>(o.in2)] : 0, r, idx, o.k,
                uniform[v] != 0, static_cast<std::int32_t>(v),
                in1Uniform ? static_cast<std::int32_t>(o.in1) : -1,
                in2Uniform ? static_cast<std::int32_t>(o.in2) : -1});
            for (std::size_t d : dying[v]) freeRows.push_back(rowOf[d]);
        }
        for (std::int64_t v : resultValues) {
            fp->results.push_back(rowOf[static_cast<std::size_t>(v)]);
            fp->resultOps.push_back(
                {uniform[static_cast<std::size_t>(v)] != 0, static_cast<std::int32_t>(v)});
        }
    }
    // An unusable result is cached too, so later calls with the same key give up at once.
    return *c.fused.emplace(std::move(key), std::move(fp)).first->second;
}

namespace {

// One operation of a fused program on one observation's operands, as the block loops below
// apply it to each element.
double fusedScalar(std::uint8_t code, std::uint8_t fn, std::uint32_t idx, double a, double b) {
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
    // a is the accumulator so far and b the new argument. b replaces a only when strictly smaller,
    // as opAccMin does in applyOp.
    case opAccMin: return b < a ? b : a;
    case opAccMax: return b > a ? b : a;
    default: return 0.0;
    }
}

// o[j] = f(a[j], b[j]) over a block, where one operand may be the same scalar for all.
template <class F>
CURVALON_INLINE void fusedBinary(F f, const double* a, const double* sa, const double* b, const double* sb,
                        double* o, std::size_t m) {
    // sa or sb, when not null, points at a hoisted scalar used in place of that operand's row. At
    // most one of them is set here, because an operation with both operands uniform is itself
    // hoisted.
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

// Evaluates every formula over n observations into outs[f] through one fused program. It returns
// false, possibly with outputs partly written, when fusion is unusable or a floating-point fault
// shows in the hoisted values or in any block. On true, every outs[f][0..n) is filled.
CURVALON_WIDE bool FormulaEngine::FuncBatchFused(std::span<const std::string> formulas, std::size_t n, const VarColumns& X,
                                   const VarColumns& C, double* const* outs) {
    const FusedProgram& fp = fusedProgram(formulas, X.size(), C.size());
    if (!fp.usable) return false;
    constexpr std::size_t kBlock = 256;
    Cache& c = *cache_;
    c.block.resize(static_cast<std::size_t>(fp.rows) * kBlock);
    double* base = c.block.data();
    // guard.test() reports the faults of this call; it is checked after the hoisted values and
    // after each block.
    FpGuard guard;
    // With every coefficient the same for all observations, the values built from coefficients
    // and numbers alone are formed once, by the same operations.
    bool hoist = true;
    // Hoisting requires every coefficient to have stride 0; a coefficient that varies per
    // observation would make uniform values differ between observations.
    for (std::size_t k = 0; k < C.size(); ++k) hoist = hoist && C.stride[k] == 0;
    std::vector<double>& sc = c.fusedScalars;
    if (hoist) {
        // sc is indexed by value number, which equals the FOp position, and value-number order
        // computes each input before it is used.
        sc.assign(fp.ops.size(), 0.0);
        for (const auto& op : fp.ops) {
            if (!op.uniform) continue;
            double v;
            // Coefficients have stride 0 here, so element 0 is the value for every observation.
            if (op.code == opLoadC) v = C.ptr[op.idx][0];
            else if (op.code == opLoadK) v = op.k;
            else
                v = fusedScalar(op.code, op.fn, op.idx, op.u1 >= 0 ? sc[op.u1] : 0.0,
                                op.u2 >= 0 ? sc[op.u2] : 0.0);
            sc[static_cast<std::size_t>(op.self)] = v;
        }
        // A fault in the hoisted values abandons the call before any block runs.
        if (guard.test() != FpKind::None) return false;
    }
    for (std::size_t i0 = 0; i0 < n; i0 += kBlock) {
        const std::size_t m = std::min(kBlock, n - i0);
        for (const auto& op : fp.ops) {
            // When hoisting, uniform operations are not run per block and their rows are never
            // written; readers take the scalar through sa, sb or the result fill below.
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
        // Faults are tested per block after all operations, so no result of a faulting block is
        // written.
        if (guard.test() != FpKind::None) return false;
        for (std::size_t f = 0; f < fp.results.size(); ++f) {
            const auto& r = fp.resultOps[f];
            // A uniform result fills its output with the hoisted scalar, since its row holds
            // nothing in this call.
            if (hoist && r.uniform)
                std::fill_n(outs[f] + i0, m, sc[static_cast<std::size_t>(r.self)]);
            else
                std::memcpy(outs[f] + i0, base + static_cast<std::size_t>(fp.results[f]) * kBlock,
                            m * sizeof(double));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Normalisation, counting, checking

std::string FormulaEngine::ReformFuncCommon(const std::string& raw) {
    // Trims control characters and spaces at both ends, then copies the text with spaces removed
    // and lowercase letters upper-cased outside double quotes; quoted parts stay as they are.
    // Brackets are counted everywhere, inside quotes too, and unequal counts show a message and
    // give an empty text. Example: "  c0*x1 + 2 " becomes "C0*X1+2".
    std::size_t b = 0, e = raw.size();
    while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
    if (b == e) return {};
    std::string out;
    out.reserve(e - b);
    bool quoted = false;
    long opens = 0, closes = 0;
    for (std::size_t i = b; i < e; ++i) {
        char c = raw[i];
        if (c == '(') ++opens;
        if (c == ')') ++closes;
        if (c == '"') {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        if (c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out += c;
    }
    if (opens != closes) {
        prompter().message(MsgKind::Error, formula_text::kParenCount);
        return {};
    }
    return out;
}

// Normalises the text, then records NP, the count of C0, C1, …, and ni, the count of X1, X2, …. A
// text without C0 or without X1 shows a message and gives an empty text.
std::string FormulaEngine::ReformFunc(const std::string& raw) {
    std::string t = ReformFuncCommon(raw);
    if (t.empty()) return {};
    NP = CountPrm(t);
    if (NP == 0) {
        prompter().message(MsgKind::Error, formula_text::kNoC0);
        return {};
    }
    ni = CountNumExpItem(t);
    if (ni == 0) {
        prompter().message(MsgKind::Error, formula_text::kNoX1);
        return {};
    }
    return t;
}

// Counts the consecutive names letter+first, letter+first+1, … that occur as substrings of the
// upper-cased text, stopping at the first missing one. Example: "C0*X1+C1*X2+C3" with letter C
// from 0 finds C0 and C1, misses C2 and returns 2. A name also counts when it is found inside a
// longer one, so "C0+C12" gives 2.
static std::int16_t countNames(std::string_view text, char letter, int first) {
    std::string t(text);
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    int n = first;
    char buf[16];
    while (n < 32767) {
        buf[0] = letter;
        auto r = std::to_chars(buf + 1, buf + sizeof buf, n);
        if (t.find(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf))) == std::string::npos) break;
        ++n;
    }
    return static_cast<std::int16_t>(n - first);
}

std::int16_t FormulaEngine::CountPrm(std::string_view text) { return countNames(text, 'C', 0); }
std::int16_t FormulaEngine::CountNumExpItem(std::string_view text) { return countNames(text, 'X', 1); }

// Empty text gives false. cmax and xmax are the highest allowed indices, so the counts are one
// more, and a negative value allows none. An encode-only pass comes first: unreadable tokens give
// false, a slot or argument limit throws FormulaError with Range, and bracket problems around
// MIN/MAX set isError.
bool FormulaEngine::CheckFunc(const std::string& formula, int cmax, int xmax) {
    if (formula.empty()) return false;
    std::size_t nc = cmax < 0 ? 0 : static_cast<std::size_t>(cmax) + 1;
    std::size_t nx = xmax < 0 ? 0 : static_cast<std::size_t>(xmax) + 1;
    Compiler comp(nx, nc, nullptr);
    bool ok;
    try {
        ok = comp.check(formula);
    } catch (const CompileStop& stop) {
        if (comp.isError) isError = true;
        throw FormulaError(stop.kind);
    }
    if (comp.isError) isError = true;
    if (ok) {
        // The reduction depends only on the text, so a text it cannot bring down to one value
        // (an empty MIN or MAX argument, operators out of order) fails for every X and C.
        std::vector<Op> ops;
        Compiler full(nx, nc, &ops);
        try {
            // The full compile records into a throwaway list; only whether it stops matters.
            full.func(formula);
        } catch (const CompileStop&) {
            ok = false;
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Conditions

namespace {
// ckNum compares two formula values, ckText compares two texts for equality, and ckAnd and ckOr
// combine two earlier results.
enum CondKind : std::uint8_t { ckNum, ckText, ckAnd, ckOr };
enum TextOperand : std::uint8_t { toLiteral, toRow, toUnknown };
// Operand references that are not nodes: constant false and constant true.
constexpr int kRefFalse = -1, kRefTrue = -2;
// Tag for text positions that do not begin a reduced comparison or logic group.
constexpr int kNoTag = -1000;
}  // namespace

struct FormulaEngine::CondProgram {
    // op indexes kCmp. For text nodes, lt and rt tell whether a side is a literal (text in
    // left/right) or row X<k> of T (index in lk/rk). a and b are node indices or
    // kRefFalse/kRefTrue.
    struct Node {
        CondKind kind;
        int op = 0;  // EQ NE GE LE GT LT
        std::string left, right;  // formulas, or literal texts
        TextOperand lt = toLiteral, rt = toLiteral;
        std::size_t lk = 0, rk = 0;
        int a = 0, b = 0;  // operands of AND / OR
    };
    std::vector<Node> nodes;
    bool empty = false;
    bool error = false;  // the text does not reduce to a truth value
    // Node or constant that the whole condition reduces to.
    int result = kRefFalse;
};

namespace {

// A side starting with a quote is a literal: the outer quotes are dropped and each doubled quote
// inside becomes one, so "a""b" in quotes gives a"b. 'X' followed by 1 to 11 digits names T[k].
// Anything else is unknown and compares as "?".
void textOperand(const std::string& s, TextOperand& kind, std::string& lit, std::size_t& k) {
    if (!s.empty() && s[0] == '"') {
        std::string body = s.substr(1);
        if (!body.empty() && body.back() == '"') body.pop_back();
        lit.clear();
        for (std::size_t i = 0; i < body.size(); ++i) {
            lit += body[i];
            if (body[i] == '"' && i + 1 < body.size() && body[i + 1] == '"') ++i;
        }
        kind = toLiteral;
        return;
    }
    if (s.size() >= 2 && s[0] == 'X' && s.size() <= 12 &&
        std::all_of(s.begin() + 1, s.end(), [](char c) { return isDigit(c); })) {
        kind = toRow;
        k = std::stoull(s.substr(1));
        return;
    }
    kind = toUnknown;
}

// Drops the first and last characters when they are '(' and ')'.
std::string stripParens(const std::string& s) {
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') return s.substr(1, s.size() - 2);
    return s;
}

// Reduces the condition in two phases, replacing each reduced part by "Yes" tagged at its first
// character with the node index: comparisons first, then AND, then OR. Example:
// "(X1GT2)AND(X2LT3)" becomes "YesANDYes" with nodes 0 and 1, then a single "Yes" tagged with node
// 2, which is the result.
void compileCondition(const std::string& cond, FormulaEngine::CondProgram& cp) {
    if (cond.empty()) {
        cp.empty = true;
        return;
    }
    std::string text = cond;
    std::vector<int> tag(text.size(), kNoTag);
    // tag stays parallel to text: the replaced span's tags give way to the node index on the 'Y'
    // and kNoTag on 'e' and 's'.
    auto replace = [&](std::size_t start, std::size_t end, int node) {
        // widen over enclosing parentheses
        while (start > 0 && end + 1 < text.size() && text[start - 1] == '(' && text[end + 1] == ')') {
            --start;
            ++end;
        }
        text.replace(start, end - start + 1, "Yes");
        tag.erase(tag.begin() + static_cast<std::ptrdiff_t>(start), tag.begin() + static_cast<std::ptrdiff_t>(end + 1));
        tag.insert(tag.begin() + static_cast<std::ptrdiff_t>(start), {node, kNoTag, kNoTag});
    };
    static constexpr const char* kCmp[] = {"EQ", "NE", "GE", "LE", "GT", "LT"};
    // Comparison keywords are taken by priority, not by position: every EQ before any NE, and so
    // on. The left side reaches back to an unmatched '(' or the start, and the right side forward
    // to an unmatched ')' or the end.
    for (;;) {
        std::size_t p = std::string::npos;
        int op = -1;
        for (int i = 0; i < 6; ++i) {
            p = text.find(kCmp[i]);
            if (p != std::string::npos) {
                op = i;
                break;
            }
        }
        if (op < 0) break;
        long i = static_cast<long>(p) - 1;
        int count = 0;
        for (; i >= 0; --i) {
            char c = text[static_cast<std::size_t>(i)];
            if (c == ')') ++count;
            else if (c == '(') {
                if (count == 0) break;
                --count;
            }
        }
        std::size_t j = p + 2;
        count = 0;
        for (; j < text.size(); ++j) {
            char c = text[j];
            if (c == '(') ++count;
            else if (c == ')') {
                if (count == 0) break;
                --count;
            }
        }
        std::size_t start = static_cast<std::size_t>(i + 1);
        std::string left = stripParens(text.substr(start, p - start));
        std::string right = stripParens(text.substr(p + 2, j - p - 2));
        FormulaEngine::CondProgram::Node node;
        node.op = op;
        // EQ and NE with a quoted side compare texts; every other comparison evaluates both sides
        // as formulas.
        if (op <= 1 && ((!left.empty() && left[0] == '"') || (!right.empty() && right[0] == '"'))) {
            node.kind = ckText;
            textOperand(left, node.lt, node.left, node.lk);
            textOperand(right, node.rt, node.right, node.rk);
        } else {
            node.kind = ckNum;
            node.left = std::move(left);
            node.right = std::move(right);
        }
        cp.nodes.push_back(std::move(node));
        // With an empty right side, the replaced span ends after the keyword.
        std::size_t end = j == p + 2 ? p + 1 : j - 1;
        replace(start, end, static_cast<int>(cp.nodes.size() - 1));
    }
    auto operandRef = [&](std::size_t from, std::size_t len) -> int {
        // A three-character operand tagged with a node refers to that node. An untagged "Yes" is
        // true, and anything else, including any other length, is false.
        if (len == 3 && tag[from] >= 0) return tag[from];
        return text.compare(from, len, "Yes") == 0 && len == 3 ? kRefTrue : kRefFalse;
    };
    auto findLogic = [&](const char* word) -> std::size_t {
        std::size_t w = std::strlen(word), from = 0, q;
        while ((q = text.find(word, from)) != std::string::npos) {
            // An occurrence touching a bracket, as in ")AND" or "OR(", is passed over.
            bool skip = (q > 0 && text[q - 1] == ')') || (q + w < text.size() && text[q + w] == '(');
            if (!skip) return q;
            from = q + 1;
        }
        return std::string::npos;
    };
    // Every AND is reduced before any OR, leftmost first, which gives AND the higher precedence.
    // Each takes exactly the three characters on each side as its operands.
    for (;;) {
        std::size_t q = findLogic("AND");
        CondKind kind = ckAnd;
        std::size_t w = 3;
        if (q == std::string::npos) {
            q = findLogic("OR");
            kind = ckOr;
            w = 2;
        }
        if (q == std::string::npos) break;
        std::size_t ls = q >= 3 ? q - 3 : 0;
        std::size_t re = std::min(text.size(), q + w + 3);
        FormulaEngine::CondProgram::Node node;
        node.kind = kind;
        node.a = operandRef(ls, q - ls);
        node.b = operandRef(q + w, re - (q + w));
        cp.nodes.push_back(std::move(node));
        replace(ls, re - 1, static_cast<int>(cp.nodes.size() - 1));
    }
    // The text must end as a single marker. "Non" counts as false; anything else marks the
    // condition as erroneous.
    if (text == "Yes" || text == "Non") {
        cp.result = operandRef(0, 3);
    } else {
        cp.error = true;
    }
}

}  // namespace

// Compiled conditions are cached by text, up to 20000 before the map is emptied.
const FormulaEngine::CondProgram& FormulaEngine::condProgram(const std::string& condition) {
    auto& m = cache_->conditions;
    auto it = m.find(condition);
    if (it != m.end()) return *it->second;
    if (m.size() >= 20000) m.clear();
    auto cp = std::make_unique<CondProgram>();
    compileCondition(condition, *cp);
    return *m.emplace(condition, std::move(cp)).first->second;
}

// An empty condition is true, and one longer than kMaxReduceLength throws a Format error. Nodes
// are evaluated in creation order, which suffices because AND/OR nodes refer only to earlier
// nodes. Every node is evaluated without short-circuiting, and numeric sides go through Func, so a
// failing side throws. A condition that did not reduce shows a message, sets isErr and is false.
bool FormulaEngine::isConditional(const std::string& condition, std::span<const std::string> T,
                                  std::span<const double> X, std::span<const double> C, bool& isErr) {
    isErr = false;
    if (condition.empty()) return true;
    if (condition.size() > kMaxReduceLength) {
        isError = true;
        lastError_ = FormulaError(FormulaErrorKind::Format);
        throw lastError_;
    }
    const CondProgram& cp = condProgram(condition);
    std::vector<char> val(cp.nodes.size());
    // Turns an operand reference into a truth value: a node's computed value, or the constant for
    // kRefTrue or kRefFalse.
    auto ref = [&](int r) { return r >= 0 ? val[static_cast<std::size_t>(r)] != 0 : r == kRefTrue; };
    auto text = [&](TextOperand k, const std::string& lit, std::size_t idx) -> std::string_view {
        if (k == toLiteral) return lit;
        // X<k> reads T[k] directly, so X1 is T[1]; an index beyond T compares as "?".
        if (k == toRow && idx < T.size()) return T[idx];
        return "?";
    };
    for (std::size_t i = 0; i < cp.nodes.size(); ++i) {
        const auto& n = cp.nodes[i];
        bool r = false;
        switch (n.kind) {
        case ckNum: {
            double l = Func(n.left, X, C);
            double rv = Func(n.right, X, C);
            switch (n.op) {
            case 0: r = l == rv; break;
            case 1: r = l != rv; break;
            case 2: r = l >= rv; break;
            case 3: r = l <= rv; break;
            case 4: r = l > rv; break;
            default: r = l < rv; break;
            }
            break;
        }
        case ckText: {
            bool eq = text(n.lt, n.left, n.lk) == text(n.rt, n.right, n.rk);
            // NE is the negation of text equality.
            r = n.op == 0 ? eq : !eq;
            break;
        }
        case ckAnd: r = ref(n.a) && ref(n.b); break;
        case ckOr: r = ref(n.a) || ref(n.b); break;
        }
        val[i] = r;
    }
    if (cp.error) {
        prompter().message(MsgKind::Error, formula_text::kConditionError);
        isErr = true;
        return false;
    }
    return ref(cp.result);
}

}  // namespace curvalon
