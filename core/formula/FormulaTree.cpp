/*
 * Builds immutable expression trees and keeps in each node its written length, its operand count
 * and its coefficient range, all derived from its children, so size and coefficient questions need
 * no walk through shared subtrees. ReadFormulaTree asks the engine for a formula's slot program
 * and replays it on trees. Each slot holds a subtree, and each operation replaces its target slot
 * with a new node, so the result slot ends up holding the whole formula. WriteFormula goes the
 * other way: it recurses over node kinds, flattens left-leaning sums and products into chains, and
 * adds brackets only where the language's grouping would otherwise read back a different tree.
 * NumberText writes number leaves, and its text length is also the length stored in each number
 * node.
 */
#include "formula/FormulaTree.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "formula/FormulaEngine.h"

namespace curvalon {

namespace {
// The PI leaf carries this value, and ReadFormulaTree reads any loaded constant exactly equal to
// it back as PI.
constexpr double kPiValue = 3.141592653589793;

// Counts every node built by leaf and MakeNode on this thread, and FormulaNodesMade reports it.
thread_local std::uint64_t tNodesMade = 0;

// Saturates sizes so that sums over deeply shared trees stop at kTreeSizeCap instead of wrapping.
std::uint64_t capped(std::uint64_t v) { return v < kTreeSizeCap ? v : kTreeSizeCap; }

// Number of decimal digits of |k|, for example 0 gives 1 and 123 gives 3.
std::uint64_t decimalDigits(int k) {
    std::uint64_t d = 1;
    for (int v = k < 0 ? -k : k; v >= 10; v /= 10) ++d;
    return d;
}

// Every leaf counts as one operand. Its length is the size of its written text, so X12 has length
// 3 and PI has length 2. A number that is not finite or not at least 0 is given length 1.
TNodeP leaf(TNodeKind kind, double v, int index) {
    ++tNodesMade;
    auto n = std::make_shared<TFormulaNode>();
    n->kind = kind;
    n->value = v;
    n->index = index;
    n->operands = 1;
    switch (kind) {
    case TNodeKind::nkNum: n->length = std::isfinite(v) && v >= 0 ? NumberText(v).size() : 1; break;
    case TNodeKind::nkPi: n->length = 2; break;
    default: n->length = 1 + decimalDigits(index); break;
    }
    // A coefficient leaf starts the cmin..cmax range that MakeNode widens upward through the tree.
    if (kind == TNodeKind::nkC) n->cmin = n->cmax = index;
    return n;
}
}  // namespace

TNodeP MakeNum(double v) { return leaf(TNodeKind::nkNum, v, 0); }
TNodeP MakePi() { return leaf(TNodeKind::nkPi, kPiValue, 0); }
TNodeP MakeX(int k) { return leaf(TNodeKind::nkX, 0, k); }
TNodeP MakeC(int k) { return leaf(TNodeKind::nkC, 0, k); }

std::uint64_t FormulaNodesMade() { return tNodesMade; }

// Adds the children's sizes to the node's own characters, with no brackets counted. For example,
// X1+C2 gives length 2+2+1 = 5, two operands, and cmin = cmax = 2.
TNodeP MakeNode(TNodeKind kind, std::vector<TNodeP> arg, int index) {
    ++tNodesMade;
    auto n = std::make_shared<TFormulaNode>();
    n->kind = kind;
    n->index = index;
    n->arg = std::move(arg);
    std::uint64_t length = 0, operands = 0;
    int cmin = std::numeric_limits<int>::max(), cmax = -1;
    for (const TNodeP& a : n->arg) {
        if (!a) continue;  // a slot the reading never filled: the tree is dropped
        length += a->length;
        operands += a->operands;
        // Children without coefficients (cmin > cmax) do not widen the range.
        if (a->cmin <= a->cmax) {
            cmin = std::min(cmin, a->cmin);
            cmax = std::max(cmax, a->cmax);
        }
    }
    switch (kind) {
    case TNodeKind::nkNeg: length += 1; break;
    case TNodeKind::nkFunc:
        // Adds the function's name plus 2 characters for its parentheses. An index outside
        // 1..kFunctionCount adds only the parentheses.
        length +=
            (index >= 1 && index <= kFunctionCount ? std::strlen(FunctionName(index)) : 0) + 2;
        break;
    case TNodeKind::nkMin:
    case TNodeKind::nkMax:
        // Adds 5 characters for "MIN(" and ")", plus one comma between each pair of arguments, so
        // MIN(X1,X2) gets 5+1 on top of 4. The call itself counts as one extra operand.
        length += 5 + (n->arg.empty() ? 0 : n->arg.size() - 1);
        operands += 1;
        break;
    default: length += 1; break;
    }
    n->length = capped(length);
    n->operands = capped(operands);
    // Without any coefficient below it, the node keeps the default cmin 0 and cmax -1, which means
    // none.
    if (cmax >= 0) {
        n->cmin = cmin;
        n->cmax = cmax;
    }
    return n;
}

// Brackets are not part of length, so the written text can be longer than the length this test
// checks.
bool TooLongToWrite(const TNodeP& t) {
    return t->length > kFormulaMaxLength ||
           t->operands > static_cast<std::uint64_t>(kFormulaMaxOperands);
}

bool SameTree(const TNodeP& a, const TNodeP& b) {
    // The pointer test settles shared subtrees at once. Only nkNum compares its value, because the
    // other kinds are told apart by index and arguments.
    if (a == b) return true;
    if (!a || !b || a->kind != b->kind || a->index != b->index || a->arg.size() != b->arg.size()) return false;
    if (a->kind == TNodeKind::nkNum && a->value != b->value) return false;
    for (std::size_t i = 0; i < a->arg.size(); ++i)
        if (!SameTree(a->arg[i], b->arg[i])) return false;
    return true;
}

bool UsesCoef(const TNodeP& t, int k) {
    // The stored range prunes the search. A tree with no coefficients has cmin 0 and cmax -1, so
    // it rejects every k.
    if (k < t->cmin || k > t->cmax) return false;
    if (t->kind == TNodeKind::nkC) return t->index == k;
    for (const TNodeP& a : t->arg)
        if (UsesCoef(a, k)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Reading: replay the compiled operations on trees instead of numbers.

TNodeP ReadFormulaTree(FormulaEngine& engine, const std::string& formula, std::size_t nx, std::size_t ncoef,
                       std::string* why) {
    // The engine sets result to the slot that holds the final value. Slot numbers in ops must be
    // below 1000, the size of s.
    int result = 0;
    const std::vector<SlotOp> ops = engine.SlotProgram(formula, nx, ncoef, result);
    std::vector<TNodeP> s(1000);
    std::vector<TNodeP> acc;
    // Holds the MIN/MAX arguments gathered since the last AccFirst. accKind comes from the last
    // AccMin or AccMax.
    TNodeKind accKind = TNodeKind::nkMin;
    auto bin = [&](TNodeKind k, const TNodeP& l, const TNodeP& r) { return MakeNode(k, {l, r}); };
    for (const SlotOp& op : ops) {
        TNodeP& a = s[static_cast<std::size_t>(op.a)];
        const TNodeP& b = s[static_cast<std::size_t>(op.b)];
        switch (op.kind) {
        case SlotOp::LoadX: a = MakeX(static_cast<int>(op.idx)); break;
        case SlotOp::LoadC: a = MakeC(static_cast<int>(op.idx)); break;
        // A pi-valued constant becomes a PI leaf, so written text keeps the name PI rather than
        // its digits.
        case SlotOp::LoadK: a = op.k == kPiValue ? MakePi() : MakeNum(op.k); break;
        case SlotOp::Neg: a = MakeNode(TNodeKind::nkNeg, {a}); break;
        case SlotOp::Func: a = MakeNode(TNodeKind::nkFunc, {a}, op.fn); break;
        case SlotOp::Add: a = bin(TNodeKind::nkAdd, a, b); break;
        case SlotOp::Sub: a = bin(TNodeKind::nkSub, a, b); break;
        case SlotOp::Mul: a = bin(TNodeKind::nkMul, a, b); break;
        case SlotOp::Div: a = bin(TNodeKind::nkDiv, a, b); break;
        // RDiv computes b / a in the slot of a, so the operands are swapped to keep the tree in
        // the order it evaluates.
        case SlotOp::RDiv: a = bin(TNodeKind::nkDiv, b, a); break;
        case SlotOp::Pow: a = bin(TNodeKind::nkPow, a, b); break;
        // A negated exponent becomes a Neg node under the power, which lets writePower print it as
        // ^-code where it can.
        case SlotOp::PowNeg: a = bin(TNodeKind::nkPow, a, MakeNode(TNodeKind::nkNeg, {b})); break;
        case SlotOp::AccFirst: acc = {a}; break;
        case SlotOp::AccMin:
        case SlotOp::AccMax:
            accKind = op.kind == SlotOp::AccMin ? TNodeKind::nkMin : TNodeKind::nkMax;
            acc.push_back(a);
            break;
        // A lone argument stands for itself. Several arguments become one nkMin or nkMax node.
        case SlotOp::StoreAcc: a = acc.size() == 1 ? acc[0] : MakeNode(accKind, acc); break;
        // A message or a failure means the engine would not evaluate the text, so no tree is
        // returned and why receives the engine's text.
        case SlotOp::Message:
            if (why) *why = op.idx == 0 ? formula_text::kMinMaxParen : formula_text::kMinMaxClose;
            return nullptr;
        case SlotOp::Fail:
            if (why) *why = FormulaError(static_cast<FormulaErrorKind>(op.idx)).what();
            return nullptr;
        }
        // A step that leaves its target slot empty ends the reading with null.
        if (!a) return nullptr;
    }
    return s[static_cast<std::size_t>(result)];
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string NumberText(double v) {
    // to_chars in scientific form gives the shortest digits that read back to the same double. For
    // example, 1234.5 gives "1.2345e+03", which becomes digits "12345" with exp 3.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exp = std::stoi(sci.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Large values keep an E exponent, so 1e21 is written as "1E21".
    if (exp >= 21) {
        std::string m = digits.substr(0, 1);
        if (digits.size() > 1) m += "." + digits.substr(1);
        return m + "E" + std::to_string(exp);
    }
    // Values below 1 are written in full with no exponent. For example, 0.00125 (digits 125, exp
    // -3) becomes "0." + "00" + "125".
    if (exp < 0) return "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    const std::size_t intDigits = static_cast<std::size_t>(exp) + 1;
    // Whole values are padded with zeros: 1e5 (digits "1", exp 5) needs 6 integer digits and gives
    // "100000". Otherwise the point goes after intDigits digits, so 1234.5 gives "1234.5".
    if (digits.size() <= intDigits) return digits + std::string(intDigits - digits.size(), '0');
    return digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

namespace {

using K = TNodeKind;

// Kinds written without any operator of their own: numbers, PI, names, and MIN/MAX calls.
bool isLeaf(const TNodeP& t) {
    return t->kind == K::nkNum || t->kind == K::nkPi || t->kind == K::nkX || t->kind == K::nkC ||
           t->kind == K::nkMin || t->kind == K::nkMax;
}

// Written as an operand code before any rewriting rule acts: a name, a number, PI, or a MIN/MAX
// call (expanded before the text is encoded).
bool isCode(const TNodeP& t) { return isLeaf(t); }

bool isSum(const TNodeP& t) { return t->kind == K::nkAdd || t->kind == K::nkSub; }
bool isProduct(const TNodeP& t) { return t->kind == K::nkMul || t->kind == K::nkDiv; }

// A power whose base and exponent are codes reduces before any product; a negated exponent
// then has to be a code too.
bool isEarlyPower(const TNodeP& t) {
    if (t->kind != K::nkPow || !isCode(t->arg[0])) return false;
    const TNodeP& e = t->arg[1];
    return isCode(e) || (e->kind == K::nkNeg && isCode(e->arg[0]));
}

// Whether a factor is a single code by the time products are reduced: the product rule then
// takes it together with its neighbour in a pass that runs before any bracket is opened.
bool isCodeForProducts(const TNodeP& t, bool atStart) {
    if (isCode(t) || isEarlyPower(t)) return true;
    // A leading minus before a code (or an early power) is applied before products.
    return atStart && t->kind == K::nkNeg && (isCode(t->arg[0]) || isEarlyPower(t->arg[0]));
}

// Declared ahead because write and the helpers below call one another recursively.
std::string write(const TNodeP& t, bool atStart);

// The inside of a bracket is written as at the start, so a leading minus inside it needs no
// further bracket.
std::string bracket(const TNodeP& t) { return "(" + write(t, true) + ")"; }

std::string writeAtom(const TNodeP& t) {
    switch (t->kind) {
    case K::nkNum: return NumberText(t->value);
    case K::nkPi: return "PI";
    case K::nkX: return "X" + std::to_string(t->index);
    case K::nkC: return "C" + std::to_string(t->index);
    default: break;
    }
    std::string s = t->kind == K::nkMin ? "MIN(" : "MAX(";
    for (std::size_t i = 0; i < t->arg.size(); ++i) {
        if (i) s += ",";
        // Each argument is written as at the start, like the inside of a bracket.
        s += write(t->arg[i], true);
    }
    return s + ")";
}

std::string writePower(const TNodeP& t) {
    const TNodeP& b = t->arg[0];
    const TNodeP& e = t->arg[1];
    // The base is written bare only when it is a code or a function call. Any other base,
    // including a power, is bracketed, as in (X1^2)^3 or (X1+X2)^2.
    std::string s = isCode(b) || b->kind == K::nkFunc ? write(b, false) : bracket(b);
    s += "^";
    if (isCode(e) || e->kind == K::nkFunc) {
        s += write(e, false);
    } else if (e->kind == K::nkNeg && isCode(e->arg[0]) && isCode(b)) {
        // "^-" binds at once only after a code; after a bracket the minus would wait and a
        // following product would be taken into the exponent.
        s += "-" + write(e->arg[0], false);
    } else {
        // Other exponents are bracketed, as in (X1+1)^(-2).
        s += bracket(e);
    }
    return s;
}

std::string writeNeg(const TNodeP& t, bool atStart) {
    const TNodeP& x = t->arg[0];
    // A negated sum or negation is bracketed, as in -(X1+X2). Away from the start the whole
    // negation is bracketed too, as in X1*(-X2).
    std::string body = isSum(x) || x->kind == K::nkNeg ? bracket(x) : write(x, false);
    return atStart ? "-" + body : "(-" + body + ")";
}

// Left-to-right chain of a sum or of a product: the left spine of the tree.
void chain(const TNodeP& t, bool (*same)(const TNodeP&), std::vector<TNodeP>& items, std::vector<K>& ops) {
    // Walks down arg[0] so the items come out left to right. ops[i] is the operator before
    // items[i], and the caller's first entry only aligns the indexes. For example, (X1-X2)+X3
    // gives X1, X2, X3 with ops Sub then Add.
    if (same(t)) {
        chain(t->arg[0], same, items, ops);
        ops.push_back(t->kind);
        items.push_back(t->arg[1]);
    } else {
        // A right operand of the same kind stays one item, and the writer brackets it, as in
        // X1-(X2+X3).
        items.push_back(t);
    }
}

std::string writeFactor(const TNodeP& f, bool atStart) {
    // The only products reaching here are right operands, so bracketing keeps X1/(X2*X3) from
    // reading as (X1/X2)*X3.
    if (isSum(f) || isProduct(f)) return bracket(f);
    return write(f, atStart);
}

std::string writeProduct(const TNodeP& t, bool atStart) {
    std::vector<TNodeP> f;
    std::vector<K> ops{K::nkMul};
    chain(t, isProduct, f, ops);
    std::string s = writeFactor(f[0], atStart);
    // For example, with a function call, X2 and X3: the call sets seenOther, X2 follows a
    // non-code, and X3 follows the code X2, so the result is (F(X1)*X2)*X3.
    bool lastCode = isCodeForProducts(f[0], atStart);
    bool seenOther = !lastCode;
    for (std::size_t i = 1; i < f.size(); ++i) {
        const bool code = isCodeForProducts(f[i], false);
        // Two codes after a bracket or a function would be multiplied together first (and "/a*b"
        // after a bracket turns into "*(b/a)"): close what stands before them in a bracket.
        if (code && lastCode && seenOther) s = "(" + s + ")";
        s += ops[i] == K::nkMul ? "*" : "/";
        s += writeFactor(f[i], false);
        seenOther = seenOther || !code;
        lastCode = code;
    }
    return s;
}

std::string writeSum(const TNodeP& t, bool atStart) {
    std::vector<TNodeP> f;
    std::vector<K> ops{K::nkAdd};
    chain(t, isSum, f, ops);
    std::string s = isSum(f[0]) ? bracket(f[0]) : write(f[0], atStart);
    for (std::size_t i = 1; i < f.size(); ++i) {
        s += ops[i] == K::nkAdd ? "+" : "-";
        s += isSum(f[i]) ? bracket(f[i]) : write(f[i], false);
    }
    return s;
}

std::string write(const TNodeP& t, bool atStart) {
    switch (t->kind) {
    // A function's argument is always bracketed, whatever its kind.
    case K::nkFunc: return std::string(FunctionName(t->index)) + bracket(t->arg[0]);
    case K::nkNeg: return writeNeg(t, atStart);
    case K::nkAdd:
    case K::nkSub: return writeSum(t, atStart);
    case K::nkMul:
    case K::nkDiv: return writeProduct(t, atStart);
    case K::nkPow: return writePower(t);
    default: return writeAtom(t);
    }
}

}  // namespace

// Starts as at the start, so a formula may begin with a bare minus.
std::string WriteFormula(const TNodeP& t) { return write(t, true); }

}  // namespace curvalon
