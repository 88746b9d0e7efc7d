// Compiling formula texts into slot programs: encoding, reduction, the cache of programs and
// the check.
#include "formula/FormulaEngine.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formula/FormulaArithmetic.h"
#include "formula/FormulaEngineDetail.h"
#include "support/Prompter.h"

namespace curvalon {

using namespace formula_detail;

namespace {

// Internal stop of compilation: the evaluation fails at this point with this kind.
struct CompileStop {
    // Carried into the opFail operation, so the failure kind surfaces when the program is
    // evaluated.
    FormulaErrorKind kind;
};

// Reads the three decimal digits that follow a code letter. For "A012" at pos 1 this gives 12.
int codeNumber(const std::string& s, std::size_t pos) {
    return (s[pos] - '0') * 100 + (s[pos + 1] - '0') * 10 + (s[pos + 2] - '0');
}

// Writes a letter followed by exactly three digits, so every code is four characters long and n
// must be below 1000. For example ('A', 7) → "A007".
void appendCode(std::string& s, char letter, int n) {
    s += letter;
    s += static_cast<char>('0' + n / 100);
    s += static_cast<char>('0' + (n / 10) % 10);
    s += static_cast<char>('0' + n % 10);
}

// Name with decimal index ("X12"): the index when `tok` is letter + digits without leading
// zeros and the index is below `count`; -1 otherwise.
long long nameIndex(std::string_view tok, char letter, std::size_t count) {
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
    // Only digits, '.' and 'E' are accepted: ".5" and "2." are valid, while "1E" and "1E-3" are
    // rejected because the exponent needs at least one digit and takes no sign.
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
    // A literal such as "1E400" overflows to infinity in strtod and is rejected here.
    if (std::isinf(v)) return false;  // beyond the double range: not a readable number
    return true;
}

int functionNumber(std::string_view tok) {
    for (std::size_t i = 1; i < kFuncNames.size(); ++i)
        if (tok == kFuncNames[i]) return static_cast<int>(i);
    return 0;
}

// Encodes and reduces formula texts as the language defines, recording the slot operations.
// With `emit` false it only encodes (the check).
class Compiler {
public:
    // nx and ncoef bound the valid X and C indices. With ops null, emit records nothing, which is
    // the check mode.
    Compiler(std::size_t nx, std::size_t ncoef, std::vector<Op>* ops) : nx_(nx), nc_(ncoef), ops_(ops) {}

    // Count of slots handed out so far. Slots start at 1, so slot 0 is never allocated and marks
    // "no operand".
    int nc = 0;
    bool isError = false;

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
        // Example with nx = 1: "X0+2" encodes to "A001+A002", loading X0 into slot 1 and 2 into
        // slot 2. The sums rule then emits opAdd(1, 2) and leaves "A001", so the result is slot 1.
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
        // Because findMinMax takes the last occurrence, any MIN or MAX nested in an argument list
        // has already been replaced by a slot code. That way the single accumulator is never
        // interrupted while one call's arguments are folded into it.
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
            if (!bracketOk(text, p, close)) break;
            // p + 4 skips the "MIN(" or "MAX(" prefix and close excludes the closing bracket. Each
            // argument is then compiled and folded: the first with opAccFirst, the rest with
            // opAccMin or opAccMax.
            std::vector<std::string_view> args = splitArgs(std::string_view(text).substr(p + 4, close - p - 4));
            for (std::size_t a = 0; a < args.size(); ++a) {
                int r = fragment(args[a]);
                emit(a == 0 ? opAccFirst : (kind == 0 ? opAccMin : opAccMax), r);
            }
            int s = newSlot();
            emit(opStoreAcc, s);
            std::string code;
            appendCode(code, 'A', s);
            // When the call spans the whole text, its slot is the result and no reduction is
            // needed.
            bool whole = p == 0 && close + 1 == text.size();
            text = text.substr(0, p) + code + text.substr(close + 1);
            if (whole) return s;
        }
        return fragment(text);
    }

    // CheckFunc's form: true when every encoding succeeds.
    bool check(const std::string& formula) {
        // Mirrors func but only encodes. Slots are still counted, so too many operands can throw a
        // Range stop here too.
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
        emit(opMessage, 0, 0, static_cast<std::uint32_t>(which));
        if (!ops_) prompter().message(MsgKind::Error, which == 0 ? formula_text::kMinMaxParen : formula_text::kMinMaxClose);
    }

private:
    static bool findMinMax(const std::string& text, std::size_t& p, int& kind) {
        // Whichever name occurs later in the text is expanded first. For example, in
        // "MAX(MIN(a,b),c)" MIN sits at 4 and MAX at 0, so MIN goes first.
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
        // A '(' must follow the name directly. From there depth counting finds the matching ')',
        // skipping any nested brackets.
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
        std::vector<std::string_view> out;
        std::size_t start = 0;
        for (;;) {
            std::size_t c = args.find(',', start);
            // Splits at every comma without regard to brackets. An empty piece, as in "MIN(,X0)",
            // later fails in fragment because it cannot reduce to one code.
            out.push_back(args.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
            if (c == std::string_view::npos) break;
            // The check runs before a piece is added past a comma, so a list longer than
            // kMaxMinMaxArgs stops with Range.
            if (out.size() == kMaxMinMaxArgs) throw CompileStop{FormulaErrorKind::Range};
            start = c + 1;
        }
        return out;
    }

    // One reduction step: the first rule that acts. Returns whether S changed.
    bool step(std::string& S) {
        // The order sets precedence: powers bind before unary minus, unary minus before products,
        // products before brackets, and sums come last. Each call applies exactly one rule.
        return powerNegated(S) || power(S) || leadingMinus(S) || minusAfterParen(S) || product(S) ||
               parentheses(S) || sums(S);
    }

    bool powerNegated(std::string& S) {
        // Matches "Annn^-Annn" and emits the power with a negated exponent into the left slot. For
        // example "A001^-A002" becomes "A001".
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

    bool power(std::string& S) {
        std::size_t from = 0, q;
        // The leftmost "Annn^Annn" is reduced first, so A1^A2^A3 groups as (A1^A2)^A3.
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
        // A leading "-Annn" is negated only when no '^' follows. In "-A001^A002" the power is
        // reduced first, so -x^y means -(x^y).
        if (S.size() >= 5 && S[0] == '-' && S[1] == 'A' && (S.size() < 6 || S[5] != '^')) {
            emit(opNeg, codeNumber(S, 2));
            S.erase(0, 1);
            return true;
        }
        return false;
    }

    bool minusAfterParen(std::string& S) {
        std::size_t from = 0, q;
        while ((q = S.find("(-A", from)) != std::string::npos) {
            // The minus is kept when the operand is the base of a power. from then advances by one
            // so that later "(-A" matches are still found.
            if (q + 6 >= S.size() || S[q + 6] != '^') {
                emit(opNeg, codeNumber(S, q + 3));
                S.erase(q + 1, 1);
                return true;
            }
            from = q + 1;
        }
        return false;
    }

    bool product(std::string& S) {
        std::size_t from = 0;
        for (;;) {
            std::size_t q1 = S.find("*A", from), q2 = S.find("/A", from);
            std::size_t q = std::min(q1, q2);
            if (q == std::string::npos) return false;
            // A pair is skipped when its right operand is the base of a power, its left operand is
            // an exponent, or no slot code stands on its left. Searching continues past it.
            bool skip = (q + 5 < S.size() && S[q + 5] == '^') || (q >= 5 && S[q - 5] == '^') ||
                        q < 4 || S[q - 4] != 'A';
            if (skip) {
                from = q + 5;
                continue;
            }
            int l = codeNumber(S, q - 3), r = codeNumber(S, q + 2);
            // When a '/' stands before the left operand (x/l*r or x/l/r), l is a divisor. For '*'
            // the code computes l = r/l and turns the '/' into '*', giving x*(r/l). For '/' it
            // computes l = l*r, giving x/(l*r). Both match left-to-right evaluation.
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
        // The first ')' together with the last '(' before it always picks an innermost bracket
        // pair.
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
        if (len == 4 && S[s + 1] == 'A') {
            int slot = codeNumber(S, s + 2);
            // A function code right before "(Annn)" applies the function to that slot, and the 10
            // characters "Fnnn(Annn)" collapse to "Annn".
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
        // The result keeps its brackets unless they start the text, so a function code before them
        // can still match "(Annn)" in the next step.
        if (s == 0)
            S.replace(s, e - s + 1, code);
        else
            S.replace(s, e - s + 1, "(" + code + ")");
        return true;
    }

    bool sums(std::string& S) {
        // Runs only when no brackets remain. It folds "Annn±Annn..." left to right into the first
        // slot, and any other shape sets isError.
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

const FormulaEngine::Program& FormulaEngine::program(const std::string& formula, std::size_t nx, std::size_t ncoef) {
    Cache& c = *cache_;
    // The recent ring is compared by pointer and contents before the map is searched, so a formula
    // used repeatedly needs no key construction.
    for (const auto& r : c.recent) {
        if (r.key && r.key->nx == nx && r.key->nc == ncoef && r.key->text.size() == formula.size() &&
            std::memcmp(r.key->text.data(), formula.data(), formula.size()) == 0)
            return *r.prog;
    }
    Cache::Key key{formula, nx, ncoef};
    auto it = c.programs.find(key);
    if (it == c.programs.end()) {
        // recent holds pointers into programs, so both are reset together once 20000 programs are
        // cached.
        if (c.programs.size() >= 20000) {
            c.programs.clear();
            c.recent = {};
        }
        auto p = std::make_unique<Program>();
        Compiler comp(nx, ncoef, &p->ops);
        try {
            p->result = static_cast<std::uint16_t>(comp.func(formula));
        } catch (const CompileStop& stop) {
            // A compile stop still yields a cached program. Its last op is opFail, carrying
            // isError in fn and the stop kind in idx, so the failure happens at evaluation.
            p->ops.push_back(Op{opFail, static_cast<std::uint8_t>(comp.isError), 0, 0,
                                static_cast<std::uint32_t>(stop.kind), 0});
        }
        // Which slots are used, and whether observations are independent.
        std::array<bool, kMaxSlot + 1> used{};
        used[p->result] = true;
        for (const Op& op : p->ops) {
            if (op.code == opMessage || op.code == opFail) p->vectorizable = false;
            used[op.a] = true;
            // Only codes opAdd..opPowNeg read b, which relies on those codes being contiguous in
            // the enumeration.
            if (op.code >= opAdd && op.code <= opPowNeg) used[op.b] = true;
        }
        if (used[0]) p->vectorizable = false;
        for (int s = 0; s <= kMaxSlot; ++s)
            if (used[s]) p->slots.push_back(static_cast<std::uint16_t>(s));
        it = c.programs.emplace(std::move(key), std::move(p)).first;
    }
    c.recent[c.next] = {&it->first, it->second.get()};
    c.next = (c.next + 1) % c.recent.size();
    return *it->second;
}

std::vector<SlotOp> FormulaEngine::SlotProgram(const std::string& formula, std::size_t nx, std::size_t ncoef,
                                               int& result) {
    // The same compilation Func runs, read out op by op; both enumerations list the
    // operations in the same order.
    static_assert(opFail == static_cast<int>(SlotOp::Fail) && opPowNeg == static_cast<int>(SlotOp::PowNeg));
    const Program& p = program(formula, nx, ncoef);
    std::vector<SlotOp> out;
    out.reserve(p.ops.size());
    for (const Op& op : p.ops)
        out.push_back(SlotOp{static_cast<SlotOp::Kind>(op.code), op.fn, op.a, op.b, op.idx, op.k});
    result = p.result;
    return out;
}

bool FormulaEngine::CheckFunc(const std::string& formula, int cmax, int xmax) {
    if (formula.empty()) return false;
    // cmax and xmax are the highest allowed indices, so xmax = 2 permits X0..X2. A negative value
    // permits none.
    std::size_t nc = cmax < 0 ? 0 : static_cast<std::size_t>(cmax) + 1;
    std::size_t nx = xmax < 0 ? 0 : static_cast<std::size_t>(xmax) + 1;
    Compiler comp(nx, nc, nullptr);
    bool ok;
    try {
        ok = comp.check(formula);
    } catch (const CompileStop& stop) {
        // Stops from the encoding pass, such as too many slots or arguments, propagate as
        // FormulaError.
        if (comp.isError) isError = true;
        throw FormulaError(stop.kind);
    }
    if (comp.isError) isError = true;
    if (ok) {
        // The reduction depends only on the text, so a text it cannot bring down to one value
        // (an empty MIN or MAX argument, operators out of order) fails for every X and C.
        std::vector<Op> ops;
        // This second pass records ops, so bracket messages are recorded rather than shown again.
        Compiler full(nx, nc, &ops);
        try {
            full.func(formula);
        } catch (const CompileStop&) {
            ok = false;
        }
    }
    return ok;
}

}  // namespace curvalon
