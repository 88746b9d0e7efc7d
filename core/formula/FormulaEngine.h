#pragma once
// The formula language: normalisation, counting, checking, evaluation and row conditions.
//
// Observable behaviour is that of encoding the text into fixed-width codes and reducing the
// code string one rewriting rule at a time. Which rule fires, and where, depends on the text
// alone (never on values), so each formula is reduced once per size of its X and C arrays into a
// list of slot operations that is cached and replayed for every evaluation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/FpFault.h"

namespace curvalon {

namespace formula_text {
inline constexpr const char* kFormatError = "式のフォーマットエラー";
inline constexpr const char* kCalcError = "計算エラー";
inline constexpr const char* kRangeError = "Range check error";
inline constexpr const char* kParenCount = "括弧の数が合いません。";
inline constexpr const char* kNoC0 = "最初のパラメータC0がありません。正しく設定して下さい。";
inline constexpr const char* kNoX1 = "説明変数がありません。";
inline constexpr const char* kMinMaxParen = "MIN,MAXの括弧が異常です。";
inline constexpr const char* kMinMaxClose = "MIN,MAX関数の括弧が異常です。";
inline constexpr const char* kConditionError = "判別式のプログラムエラー\n作者までエラー状況をご報告ください。";
}  // namespace formula_text

enum class FormulaErrorKind { None, Format, Calc, Fp, Range };

// A failed evaluation. what() is the message text the caller may show.
class FormulaError : public std::runtime_error {
public:
    FormulaError(FormulaErrorKind k, FpKind fp = FpKind::None);
    FormulaErrorKind kind;
    FpKind fpKind;  // for kind == Fp
};

// Values of one variable family (X or C) for many observations: element k of observation i is
// ptr[k][i * stride[k]]. A stride of 0 repeats one value for every observation.
struct VarColumns {
    std::vector<const double*> ptr;
    std::vector<std::ptrdiff_t> stride;
    std::size_t size() const { return ptr.size(); }
    // One array shared by every observation.
    static VarColumns constant(std::span<const double> values);
    // Row-major rows of `width` values: element k of observation i at base[i*rowStride + k].
    static VarColumns rows(const double* base, std::size_t width, std::ptrdiff_t rowStride);
};

// The most operand slots (names, numbers, PI, MIN/MAX results) a formula may take, and the
// longest text that is reduced at all.
inline constexpr int kFormulaMaxOperands = 999;
inline constexpr std::size_t kFormulaMaxLength = 32768;

// x^y as the formula language defines it.
double LangPower(double x, double y);

// Number of the functions of the language (1 = EXP ... 37 = FLOOR) and their names.
inline constexpr int kFunctionCount = 37;
const char* FunctionName(int fn);

// One operation of a formula's compiled form. Slots a and b are operand slots; the value of
// the formula is the slot SlotProgram names. The operations of one text form a tree: a slot
// that is read as the second operand b is never read again.
struct SlotOp {
    enum Kind : std::uint8_t {
        LoadX,     // s[a] = X[idx]
        LoadC,     // s[a] = C[idx]
        LoadK,     // s[a] = k (a number or PI)
        Neg,       // s[a] = -s[a]
        Func,      // s[a] = function fn of s[a]
        Add,       // s[a] += s[b]
        Sub,       // s[a] -= s[b]
        Mul,       // s[a] *= s[b]
        Div,       // s[a] /= s[b]
        RDiv,      // s[a] = s[b] / s[a]
        Pow,       // s[a] = power(s[a], s[b])
        PowNeg,    // s[a] = power(s[a], -s[b])
        AccFirst,  // MIN/MAX: acc = s[a]
        AccMin,    // acc = s[a] if s[a] < acc
        AccMax,    // acc = s[a] if s[a] > acc
        StoreAcc,  // s[a] = acc
        Message,   // an error box about MIN/MAX brackets (idx: which)
        Fail,      // the evaluation fails here (idx: FormulaErrorKind)
    };
    Kind kind;
    int fn;
    int a;
    int b;
    std::uint32_t idx;
    double k;
};

class FormulaEngine {
public:
    FormulaEngine();
    ~FormulaEngine();
    FormulaEngine(const FormulaEngine&) = delete;
    FormulaEngine& operator=(const FormulaEngine&) = delete;

    // Normalised text (upper case and no spaces outside double quotes), or empty.
    std::string ReformFuncCommon(const std::string& raw);
    // As ReformFuncCommon for a regression equation; stores NP and ni.
    std::string ReformFunc(const std::string& raw);
    static std::int16_t CountPrm(std::string_view text);
    static std::int16_t CountNumExpItem(std::string_view text);
    // True when the formula can be encoded with C0..Ccmax and X0..Xxmax.
    bool CheckFunc(const std::string& formula, int cmax, int xmax);
    // Value of a normalised formula; throws FormulaError.
    double Func(const std::string& formula, std::span<const double> X, std::span<const double> C);
    // Whether a row satisfies a normalised condition; Func failures propagate as FormulaError.
    bool isConditional(const std::string& condition, std::span<const std::string> T,
                       std::span<const double> X, std::span<const double> C, bool& isErr);

    // Evaluates observations 0..n-1 in order exactly as n calls of Func would, stopping at the
    // first failure. Returns the number evaluated successfully; when it is less than n, the
    // failure of that observation is in lastError() and isError is as Func would leave it.
    std::size_t FuncBatch(const std::string& formula, std::size_t n, const VarColumns& X,
                          const VarColumns& C, double* out);
    const FormulaError& lastError() const { return lastError_; }

    // Several formulas for observations 0..n-1 in one pass that computes each subexpression
    // they share once: outs[f][i] is what FuncBatch gives for formulas[f], bit for bit. False
    // (outs then unspecified) when an evaluation faults or a formula shows messages or fails:
    // the caller then evaluates them one by one, which reports as FuncBatch does.
    bool FuncBatchFused(std::span<const std::string> formulas, std::size_t n, const VarColumns& X,
                        const VarColumns& C, double* const* outs);

    // The operations Func replays for a normalised formula with nx X values and ncoef C values,
    // in order; `result` is the slot holding the value. A text that cannot be evaluated ends
    // with a Fail operation. Nothing is shown.
    std::vector<SlotOp> SlotProgram(const std::string& formula, std::size_t nx, std::size_t ncoef, int& result);

    bool isError = false;
    std::int16_t NP = 0;
    std::int16_t ni = 0;

    // Compiled programs kept in the cache (for tests and statistics).
    std::size_t cachedPrograms() const;
    void clearCache();

    struct Program;
    struct CondProgram;
    struct FusedProgram;

private:
    const Program& program(const std::string& formula, std::size_t nx, std::size_t ncoef);
    const CondProgram& condProgram(const std::string& condition);
    const FusedProgram& fusedProgram(std::span<const std::string> formulas, std::size_t nx, std::size_t ncoef);

    struct Cache;
    std::unique_ptr<Cache> cache_;
    FormulaError lastError_{FormulaErrorKind::None};
};

}  // namespace curvalon
