#include "formula/Derivative.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "formula/EquTexts.h"
#include "formula/FormulaEngine.h"

namespace curvalon {

namespace {

using K = TNodeKind;

// Function numbers of the language.
enum : int {
    fnEXP = 1, fnLN, fnSIN, fnCOS, fnTAN, fnLOG10, fnSINH, fnCOSH, fnTANH, fnSQR, fnSQRT, fnABS, fnH0, fnUSF,
    fnARCCOS, fnARCSIN, fnARCTAN, fnARCCSC, fnARCSEC, fnARCCOT, fnSGN, fnSEC, fnCSC, fnCOT, fnSECH, fnCSCH,
    fnCOTH, fnARCSINH, fnARCCOSH, fnARCTANH, fnARCCSCH, fnARCSECH, fnARCCOTH, fnROUND, fnINT, fnCEIL, fnFLOOR
};
static_assert(fnFLOOR == kFunctionCount);

// Every node built while differentiating goes through one table that hands out a single node for
// each distinct (kind, index, number, operands): equal subtrees are then one and the same node,
// compared by address, and a derivative that repeats a subtree shares it instead of copying it.
class NodeTable {
public:
    TNodeP node(K kind, std::vector<TNodeP> arg, int index) {
        return *set_.insert(MakeNode(kind, std::move(arg), index)).first;
    }
    TNodeP number(double v) { return *set_.insert(MakeNum(v)).first; }

    // The table's node for a tree built elsewhere (its equal subtrees become one).
    TNodeP adopt(const TNodeP& t) {
        auto it = adopted_.find(t.get());
        if (it != adopted_.end()) return it->second;
        TNodeP r;
        if (t->arg.empty() && t->kind != K::nkMin && t->kind != K::nkMax) {
            r = *set_.insert(t).first;
        } else {
            std::vector<TNodeP> arg;
            arg.reserve(t->arg.size());
            for (const TNodeP& a : t->arg) arg.push_back(adopt(a));
            r = node(t->kind, std::move(arg), t->index);
        }
        adopted_.emplace(t.get(), r);
        return r;
    }

private:
    static std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
    struct Hash {
        std::size_t operator()(const TNodeP& n) const {
            std::size_t h = static_cast<std::size_t>(n->kind) * 0x9E3779B97F4A7C15ULL;
            auto mix = [&h](std::size_t v) {
                h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
            };
            mix(static_cast<std::size_t>(n->index));
            mix(static_cast<std::size_t>(bits(n->value)));
            for (const TNodeP& a : n->arg) mix(std::hash<const void*>()(a.get()));
            return h;
        }
    };
    struct Same {
        bool operator()(const TNodeP& a, const TNodeP& b) const {
            if (a->kind != b->kind || a->index != b->index || bits(a->value) != bits(b->value) ||
                a->arg.size() != b->arg.size())
                return false;
            for (std::size_t i = 0; i < a->arg.size(); ++i)
                if (a->arg[i] != b->arg[i]) return false;
            return true;
        }
    };
    std::unordered_set<TNodeP, Hash, Same> set_;
    std::unordered_map<const TFormulaNode*, TNodeP> adopted_;
};

// The table of the derivation under way on this thread.
thread_local NodeTable* tTable = nullptr;

class TableScope {
public:
    explicit TableScope(NodeTable& t) : prev_(tTable) { tTable = &t; }
    ~TableScope() { tTable = prev_; }
    TableScope(const TableScope&) = delete;
    TableScope& operator=(const TableScope&) = delete;

private:
    NodeTable* prev_;
};

TNodeP mk(K kind, std::vector<TNodeP> arg, int index = 0) {
    return tTable->node(kind, std::move(arg), index);
}
TNodeP mkNum(double v) { return tTable->number(v); }

TNodeP num(double v) {
    if (v < 0) return mk(K::nkNeg, {mkNum(-v)});
    return mkNum(v == 0 ? 0.0 : v);
}

bool numVal(const TNodeP& t, double& v) {
    if (t->kind == K::nkNum) {
        v = t->value;
        return true;
    }
    if (t->kind == K::nkNeg && t->arg[0]->kind == K::nkNum) {
        v = -t->arg[0]->value;
        return true;
    }
    return false;
}

bool isZero(const TNodeP& t) {
    double v;
    return numVal(t, v) && v == 0;
}

TNodeP fn(int f, const TNodeP& a) { return mk(K::nkFunc, {a}, f); }

// A folded number is kept only when it is as short as a person would type it; 2/12 stays
// written as such.
bool nice(double v) {
    if (!std::isfinite(v)) return false;
    if (v == 0) return true;
    const double a = std::fabs(v);
    if (a < 1e-9 || a >= 1e15) return false;
    const std::string t = NumberText(a);
    int digits = 0;
    bool lead = true;
    for (char c : t) {
        if (c < '0' || c > '9') continue;
        if (lead && c == '0') continue;
        lead = false;
        ++digits;
    }
    // Trailing zeros of a whole number are no digits a person has to get right.
    std::size_t z = t.size();
    if (t.find('.') == std::string::npos)
        while (z > 1 && t[z - 1] == '0') --z, --digits;
    return digits <= 12;
}

// a op b on numbers, when the result is nice.
template <class F>
bool fold(F f, double a, double b, double& r) {
    r = f(a, b);
    return nice(r);
}

// ---------------------------------------------------------------------------------------------
// Products: sign, numbers above and below the line, and factors with whole exponents.

struct Factor {
    TNodeP base;
    double exp;  // a whole number; or +-1 for a factor that is not a power with a whole exponent
};

struct Prod {
    double sign = 1;
    std::vector<double> up, down;
    std::vector<Factor> f;
    std::unordered_map<const TFormulaNode*, std::size_t> at;  // where each base is in f
};

bool wholeExponent(const TNodeP& e, double& n) {
    return numVal(e, n) && n == std::trunc(n) && std::fabs(n) <= 1024;
}

// Bases are never bare numbers (those go to up and down), so equal bases are the same node.
void addPower(Prod& p, const TNodeP& base, double e) {
    const auto [it, added] = p.at.try_emplace(base.get(), p.f.size());
    if (!added) {
        p.f[it->second].exp += e;
        return;
    }
    p.f.push_back({base, e});
}

void addFactor(Prod& p, const TNodeP& t, double e) {
    switch (t->kind) {
    case K::nkNum: (e > 0 ? p.up : p.down).push_back(t->value); return;
    case K::nkNeg:
        p.sign = -p.sign;
        addFactor(p, t->arg[0], e);
        return;
    case K::nkMul:
        addFactor(p, t->arg[0], e);
        addFactor(p, t->arg[1], e);
        return;
    case K::nkDiv:
        addFactor(p, t->arg[0], e);
        addFactor(p, t->arg[1], -e);
        return;
    case K::nkPow: {
        double n;
        if (wholeExponent(t->arg[1], n) && t->arg[0]->kind != K::nkNum) {
            addPower(p, t->arg[0], n * e);
            return;
        }
        break;
    }
    default: break;
    }
    addPower(p, t, e);
}

// Folds the numbers of one side into one where the product stays nice.
void foldSide(std::vector<double>& v) {
    if (v.size() < 2) return;
    double r = v[0];
    for (std::size_t i = 1; i < v.size(); ++i) r *= v[i];
    if (nice(r)) v = {r};
}

bool isSmallWhole(double v) { return v == std::trunc(v) && std::fabs(v) < 1e15; }

// u/d as one number when it is short; a fraction of whole numbers stays a fraction unless it is
// whole itself (X1/2, not 0.5*X1).
bool foldQuotient(double u, double d, double& r) {
    if (!fold([](double a, double b) { return a / b; }, u, d, r)) return false;
    return !(isSmallWhole(u) && isSmallWhole(d)) || isSmallWhole(r);
}

TNodeP chainOf(const std::vector<TNodeP>& items) {
    TNodeP t = items[0];
    for (std::size_t i = 1; i < items.size(); ++i) t = mk(K::nkMul, {t, items[i]});
    return t;
}

TNodeP powerNode(const TNodeP& base, double e) {
    if (e == 1) return base;
    return mk(K::nkPow, {base, num(e)});
}

// Order of the factors above the line: numbers, names, powers of names, the rest.
int factorRank(const Factor& x) {
    const TNodeP& b = x.base;
    const bool name = b->kind == K::nkC || b->kind == K::nkX || b->kind == K::nkPi || b->kind == K::nkMin ||
                      b->kind == K::nkMax;
    if (name) return x.exp == 1 ? 0 : 1;
    return 2;
}

int nameKey(const TNodeP& b) {
    switch (b->kind) {
    case K::nkC: return b->index;
    case K::nkX: return 1000000 + b->index;
    case K::nkPi: return 2000000;
    default: return 3000000;
    }
}

// The product's tree without its sign.
TNodeP buildMagnitude(Prod p) {
    foldSide(p.up);
    foldSide(p.down);
    // Whole numbers on both sides are reduced by their common divisor: 2*X1/12 is X1/6.
    if (p.up.size() == 1 && p.down.size() == 1 && isSmallWhole(p.up[0]) && isSmallWhole(p.down[0]) &&
        p.up[0] != 0 && p.down[0] != 0) {
        const auto g = static_cast<double>(
            std::gcd(static_cast<long long>(p.up[0]), static_cast<long long>(p.down[0])));
        p.up[0] /= g;
        p.down[0] /= g;
        if (p.down[0] == 1) p.down.clear();
    }
    if (p.up.size() <= 1 && p.down.size() == 1) {
        double r;
        if (foldQuotient(p.up.empty() ? 1.0 : p.up[0], p.down[0], r)) {
            p.up = {r};
            p.down.clear();
        }
    }
    std::vector<TNodeP> up, down;
    for (double v : p.up)
        if (v != 1 || p.up.size() > 1) up.push_back(mkNum(v));
    // Names in a fixed order (coefficients, variables, PI), so that equal terms look alike.
    std::stable_sort(p.f.begin(), p.f.end(), [](const Factor& a, const Factor& b) {
        return std::pair(factorRank(a), nameKey(a.base)) < std::pair(factorRank(b), nameKey(b.base));
    });
    for (const Factor& x : p.f)
        if (x.exp > 0) up.push_back(powerNode(x.base, x.exp));
    for (double v : p.down) down.push_back(mkNum(v));
    for (const Factor& x : p.f)
        if (x.exp < 0) down.push_back(powerNode(x.base, -x.exp));
    if (up.empty()) up.push_back(mkNum(1));
    TNodeP t = chainOf(up);
    if (!down.empty()) t = mk(K::nkDiv, {t, chainOf(down)});
    return t;
}

bool zeroProduct(const Prod& p) {
    for (double v : p.up)
        if (v == 0) return true;
    return false;
}

TNodeP buildProduct(Prod p) {
    if (zeroProduct(p)) return mkNum(0);
    std::erase_if(p.f, [](const Factor& x) { return x.exp == 0; });
    const double sign = p.sign;
    TNodeP m = buildMagnitude(std::move(p));
    return sign < 0 ? mk(K::nkNeg, {m}) : m;
}

// ---------------------------------------------------------------------------------------------
// Sums: terms as coefficient times the rest of a product; equal rests gathered.

struct Term {
    double coef;
    TNodeP rest;  // null for a number
};

struct Sum {
    std::vector<Term> t;
    // The terms of each rest (null: the numbers), in order.
    std::unordered_map<const TFormulaNode*, std::vector<std::size_t>> at;
};

// A rest is a product built by buildMagnitude, never a bare number, so equal rests are the same
// node. A coefficient that does not fold into an earlier one of the same rest starts a term.
void addTermTo(Sum& s, double coef, const TNodeP& rest) {
    if (coef == 0) return;
    std::vector<std::size_t>& where = s.at[rest.get()];
    for (std::size_t i : where) {
        Term& x = s.t[i];
        double r;
        if (fold([](double a, double b) { return a + b; }, x.coef, coef, r)) {
            x.coef = r;
            return;
        }
    }
    where.push_back(s.t.size());
    s.t.push_back({coef, rest});
}

void addTerm(Sum& s, const TNodeP& t, double sign) {
    switch (t->kind) {
    case K::nkAdd:
        addTerm(s, t->arg[0], sign);
        addTerm(s, t->arg[1], sign);
        return;
    case K::nkSub:
        addTerm(s, t->arg[0], sign);
        addTerm(s, t->arg[1], -sign);
        return;
    case K::nkNeg: addTerm(s, t->arg[0], -sign); return;
    case K::nkNum: addTermTo(s, sign * t->value, nullptr); return;
    default: break;
    }
    Prod p;
    addFactor(p, t, 1);
    if (zeroProduct(p)) return;
    std::erase_if(p.f, [](const Factor& x) { return x.exp == 0; });
    sign *= p.sign;
    p.sign = 1;
    foldSide(p.up);
    foldSide(p.down);
    double c = 1;
    if (p.up.size() <= 1 && p.down.size() <= 1) {
        const double u = p.up.empty() ? 1.0 : p.up[0];
        const double d = p.down.empty() ? 1.0 : p.down[0];
        if (foldQuotient(u, d, c)) {
            p.up.clear();
            p.down.clear();
        } else {
            c = 1;
        }
    }
    if (p.f.empty() && p.up.empty() && p.down.empty()) {
        addTermTo(s, sign * c, nullptr);
        return;
    }
    addTermTo(s, sign * c, buildMagnitude(std::move(p)));
}

TNodeP termNode(double magnitude, const TNodeP& rest) {
    if (!rest) return mkNum(magnitude);
    if (magnitude == 1) return rest;
    Prod p;
    p.up.push_back(magnitude);
    addFactor(p, rest, 1);
    return buildProduct(std::move(p));
}

TNodeP buildSum(Sum s) {
    // Numbers that do not fold into one short number stay separate terms.
    std::erase_if(s.t, [](const Term& x) { return x.coef == 0; });
    if (s.t.empty()) return mkNum(0);
    // Start with a positive term where there is one: "C0-X1" rather than "-X1+C0".
    if (s.t[0].coef < 0) {
        for (std::size_t i = 1; i < s.t.size(); ++i) {
            if (s.t[i].coef > 0) {
                Term first = s.t[i];
                s.t.erase(s.t.begin() + static_cast<std::ptrdiff_t>(i));
                s.t.insert(s.t.begin(), first);
                break;
            }
        }
    }
    TNodeP t = termNode(std::fabs(s.t[0].coef), s.t[0].rest);
    if (s.t[0].coef < 0) t = t->kind == K::nkNeg ? t->arg[0] : mk(K::nkNeg, {t});
    for (std::size_t i = 1; i < s.t.size(); ++i) {
        TNodeP n = termNode(std::fabs(s.t[i].coef), s.t[i].rest);
        bool minus = s.t[i].coef < 0;
        if (n->kind == K::nkNeg) {
            n = n->arg[0];
            minus = !minus;
        }
        t = mk(minus ? K::nkSub : K::nkAdd, {t, n});
    }
    return t;
}

// Simplifying constructors: the tree of the operation, simplified.
TNodeP TreeAdd(const TNodeP& a, const TNodeP& b) {
    Sum s;
    addTerm(s, a, 1);
    addTerm(s, b, 1);
    return buildSum(std::move(s));
}

TNodeP TreeSub(const TNodeP& a, const TNodeP& b) {
    Sum s;
    addTerm(s, a, 1);
    addTerm(s, b, -1);
    return buildSum(std::move(s));
}

TNodeP TreeNeg(const TNodeP& a) { return TreeSub(mkNum(0), a); }

TNodeP TreeMul(const TNodeP& a, const TNodeP& b) {
    if (isZero(a) || isZero(b)) return mkNum(0);
    Prod p;
    addFactor(p, a, 1);
    addFactor(p, b, 1);
    return buildProduct(std::move(p));
}

TNodeP TreeDiv(const TNodeP& a, const TNodeP& b) {
    if (isZero(a)) return mkNum(0);
    Prod p;
    addFactor(p, a, 1);
    addFactor(p, b, -1);
    return buildProduct(std::move(p));
}

TNodeP TreePow(const TNodeP& a, const TNodeP& b) {
    double e, x;
    if (numVal(b, e)) {
        if (e == 0) return mkNum(1);
        if (e == 1) return a;
        if (numVal(a, x)) {
            std::feclearexcept(FE_ALL_EXCEPT);
            const double r = LangPower(x, e);
            if (!std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) && nice(r)) return num(r);
        }
        double n;
        if (wholeExponent(b, n) && a->kind != K::nkNum) {
            Prod p;
            addPower(p, a, n);
            return buildProduct(std::move(p));
        }
    }
    return mk(K::nkPow, {a, b});
}

// ---------------------------------------------------------------------------------------------
// Differentiation

bool isWholeNumber(const TNodeP& e) {
    double n;
    return numVal(e, n) && n == std::trunc(n);
}

// A derivative that grows beyond what could ever be written (several times the longest text the
// engine reads) is given up at once: simplification seldom shrinks a derivative much, and the
// work on each node is bounded by the size of what it combines.
struct TooLong {};
constexpr std::uint64_t kLengthBudget = 4 * kFormulaMaxLength;
constexpr std::uint64_t kOperandBudget = 4 * kFormulaMaxOperands;

// Derivatives of the nodes of one table, each node's once.
class Deriver {
public:
    explicit Deriver(int k) : k_(k) {}

    TNodeP d(const TNodeP& t) {
        auto it = memo_.find(t.get());
        if (it != memo_.end()) return it->second;
        TNodeP r = uses(t) ? rule(t) : mkNum(0);
        if (r->length > kLengthBudget || r->operands > kOperandBudget) throw TooLong{};
        memo_.emplace(t.get(), r);
        return r;
    }

private:
    bool uses(const TNodeP& t) {
        if (k_ < t->cmin || k_ > t->cmax) return false;
        if (t->kind == K::nkC) return t->index == k_;
        auto it = uses_.find(t.get());
        if (it != uses_.end()) return it->second;
        bool r = false;
        for (const TNodeP& a : t->arg)
            if (uses(a)) {
                r = true;
                break;
            }
        uses_.emplace(t.get(), r);
        return r;
    }

    TNodeP rule(const TNodeP& t) {
        if (TNodeP r = longChain(t)) return r;
        const auto& a = t->arg;
        switch (t->kind) {
        case K::nkC: return mkNum(1);
        case K::nkNeg: return TreeNeg(d(a[0]));
        case K::nkAdd: return TreeAdd(d(a[0]), d(a[1]));
        case K::nkSub: return TreeSub(d(a[0]), d(a[1]));
        case K::nkMul: return TreeAdd(TreeMul(d(a[0]), a[1]), TreeMul(a[0], d(a[1])));
        case K::nkDiv:
            if (a[1]->kind == K::nkPow && !isWholeNumber(a[1]->arg[1])) {
                // a/u^v as a*u^(-v): the quotient rule would leave (u^v)^2 below the line.
                const TNodeP& u = a[1]->arg[0];
                const TNodeP& v = a[1]->arg[1];
                return TreeAdd(TreeDiv(d(a[0]), a[1]),
                               TreeMul(a[0], power(mk(K::nkPow, {u, TreeNeg(v)}))));
            }
            return TreeSub(TreeDiv(d(a[0]), a[1]),
                           TreeDiv(TreeMul(a[0], d(a[1])), TreePow(a[1], mkNum(2))));
        case K::nkPow: return power(t);
        case K::nkFunc: return TreeMul(outer(t), d(a[0]));
        case K::nkMin:
        case K::nkMax: return minMax(t);
        default: return mkNum(0);
        }
    }

    // A long chain of sums (or of products) in which every level but one operand is free of Ck:
    // the derivative of the one operand, with the other factors taken into one product (or the
    // sign into it) at once. Level by level, each level would take apart and build again the
    // whole derivative below it, work that grows with the square of the chain. Short chains,
    // the usual case, go level by level.
    static constexpr std::size_t kLongChain = 8;

    TNodeP longChain(const TNodeP& t) {
        const bool sum = t->kind == K::nkAdd || t->kind == K::nkSub || t->kind == K::nkNeg;
        const bool product = t->kind == K::nkMul || t->kind == K::nkDiv;
        if (!sum && !product) return nullptr;
        std::vector<std::pair<TNodeP, double>> before, after;  // factors, in the order met
        double sign = 1;
        std::size_t levels = 0;
        TNodeP u = t;
        for (;; ++levels) {
            if (sum && u->kind == K::nkNeg) {
                sign = -sign;
                u = u->arg[0];
            } else if (sum && (u->kind == K::nkAdd || u->kind == K::nkSub) && !uses(u->arg[1])) {
                u = u->arg[0];
            } else if (sum && (u->kind == K::nkAdd || u->kind == K::nkSub) && !uses(u->arg[0])) {
                if (u->kind == K::nkSub) sign = -sign;
                u = u->arg[1];
            } else if (product && (u->kind == K::nkMul || u->kind == K::nkDiv) && !uses(u->arg[1])) {
                after.emplace_back(u->arg[1], u->kind == K::nkMul ? 1.0 : -1.0);
                u = u->arg[0];
            } else if (product && u->kind == K::nkMul && !uses(u->arg[0])) {
                before.emplace_back(u->arg[0], 1.0);
                u = u->arg[1];
            } else {
                break;
            }
        }
        if (levels < kLongChain) return nullptr;
        const TNodeP du = d(u);
        if (sum) return sign > 0 ? TreeAdd(du, mkNum(0)) : TreeNeg(du);
        if (isZero(du)) return mkNum(0);
        // The order in which level by level would have met the factors: those standing before
        // the derivative from the top down, then those after it from the bottom up.
        Prod p;
        for (const auto& [f, e] : before) addFactor(p, f, e);
        addFactor(p, du, 1);
        for (auto it = after.rbegin(); it != after.rend(); ++it) addFactor(p, it->first, it->second);
        return TreeAdd(buildProduct(std::move(p)), mkNum(0));
    }

    TNodeP power(const TNodeP& t) {
        const TNodeP& u = t->arg[0];
        const TNodeP& v = t->arg[1];
        if (!uses(v)) {
            double n;
            TNodeP less;  // v - 1
            if (numVal(v, n)) {
                double r;
                less = fold([](double a, double b) { return a - b; }, n, 1.0, r)
                           ? num(r)
                           : mk(K::nkSub, {v, mkNum(1)});
            } else {
                less = TreeSub(v, mkNum(1));
            }
            return TreeMul(TreeMul(v, TreePow(u, less)), d(u));
        }
        if (!uses(u)) return TreeMul(TreeMul(t, fn(fnLN, u)), d(v));
        return TreeMul(t, TreeAdd(TreeMul(d(v), fn(fnLN, u)), TreeDiv(TreeMul(v, d(u)), u)));
    }

    // MIN keeps its first argument and takes a later one only when it is smaller (MAX: larger),
    // so argument i is the value when it beats what the arguments before it give.
    TNodeP minMax(const TNodeP& t) {
        const bool isMin = t->kind == K::nkMin;
        const auto& a = t->arg;
        TNodeP prev = a[0];
        TNodeP dprev = d(a[0]);
        for (std::size_t i = 1; i < a.size(); ++i) {
            const TNodeP keep =
                fn(fnUSF, isMin ? mk(K::nkSub, {a[i], prev}) : mk(K::nkSub, {prev, a[i]}));
            const TNodeP take =
                fn(fnH0, isMin ? mk(K::nkSub, {prev, a[i]}) : mk(K::nkSub, {a[i], prev}));
            dprev = TreeAdd(TreeMul(dprev, keep), TreeMul(d(a[i]), take));
            const auto end = a.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            prev = i + 1 == a.size() ? t : mk(t->kind, std::vector<TNodeP>(a.begin(), end));
        }
        return dprev;
    }

    // Derivative of the function at its argument u (t is the call).
    TNodeP outer(const TNodeP& t) {
        const TNodeP& u = t->arg[0];
        const TNodeP one = mkNum(1), two = mkNum(2);
        auto sq = [&](const TNodeP& x) { return TreePow(x, two); };
        auto oneMinusSq = [&] { return TreeMul(TreeSub(one, u), TreeAdd(one, u)); };  // (1-u)(1+u)
        auto sqMinusOne = [&] { return TreeMul(TreeSub(u, one), TreeAdd(u, one)); };  // (u-1)(u+1)
        switch (t->index) {
        case fnEXP: return t;
        case fnLN: return TreeDiv(one, u);
        case fnSIN: return fn(fnCOS, u);
        case fnCOS: return TreeNeg(fn(fnSIN, u));
        case fnTAN: return TreeDiv(one, sq(fn(fnCOS, u)));
        case fnLOG10: return TreeDiv(one, TreeMul(u, fn(fnLN, mkNum(10))));
        case fnSINH: return fn(fnCOSH, u);
        case fnCOSH: return fn(fnSINH, u);
        case fnTANH: return sq(fn(fnSECH, u));
        case fnSQR: return TreeMul(two, u);
        case fnSQRT: return TreeDiv(one, TreeMul(two, t));
        case fnABS: return fn(fnSGN, u);
        case fnARCCOS: return TreeNeg(TreeDiv(one, fn(fnSQRT, oneMinusSq())));
        case fnARCSIN: return TreeDiv(one, fn(fnSQRT, oneMinusSq()));
        case fnARCTAN: return TreeDiv(one, TreeAdd(one, sq(u)));
        case fnARCCSC: return TreeNeg(TreeDiv(one, TreeMul(fn(fnABS, u), fn(fnSQRT, sqMinusOne()))));
        case fnARCSEC: return TreeDiv(one, TreeMul(fn(fnABS, u), fn(fnSQRT, sqMinusOne())));
        case fnARCCOT: return TreeNeg(TreeDiv(one, TreeAdd(one, sq(u))));
        case fnSEC: return TreeMul(t, fn(fnTAN, u));
        case fnCSC: return TreeNeg(TreeMul(t, fn(fnCOT, u)));
        case fnCOT: return TreeNeg(TreeDiv(one, sq(fn(fnSIN, u))));
        case fnSECH: return TreeNeg(TreeMul(t, fn(fnTANH, u)));
        case fnCSCH: return TreeNeg(TreeMul(t, fn(fnCOTH, u)));
        case fnCOTH: return TreeNeg(sq(fn(fnCSCH, u)));
        case fnARCSINH: return TreeDiv(one, fn(fnSQRT, TreeAdd(sq(u), one)));
        case fnARCCOSH: return TreeDiv(one, fn(fnSQRT, sqMinusOne()));
        case fnARCTANH:
        case fnARCCOTH: return TreeDiv(one, oneMinusSq());
        case fnARCCSCH: return TreeNeg(TreeDiv(one, TreeMul(fn(fnABS, u), fn(fnSQRT, TreeAdd(sq(u), one)))));
        case fnARCSECH: return TreeNeg(TreeDiv(one, TreeMul(u, fn(fnSQRT, oneMinusSq()))));
        // Steps and roundings are flat wherever they have a derivative.
        case fnH0:
        case fnUSF:
        case fnSGN:
        case fnROUND:
        case fnINT:
        case fnCEIL:
        case fnFLOOR: return mkNum(0);
        }
        return mkNum(0);
    }

    int k_;
    std::unordered_map<const TFormulaNode*, TNodeP> memo_;  // keys are nodes the table keeps
    std::unordered_map<const TFormulaNode*, bool> uses_;
};

// ∂t/∂Ck for a node of the current table; null when it grows too long to be written.
TNodeP derive(const TNodeP& t, int k) {
    try {
        Deriver dv(k);
        return dv.d(t);
    } catch (const TooLong&) {
        return nullptr;
    }
}

}  // namespace

TNodeP Differentiate(const TNodeP& t, int k) {
    NodeTable table;
    TableScope scope(table);
    return derive(table.adopt(t), k);
}

TPDerivFormulas MakePDerivFormulas(FormulaEngine& engine, const std::string& formula, int cmax, int xmax) {
    TPDerivFormulas r;
    const std::size_t nc = cmax < 0 ? 0 : static_cast<std::size_t>(cmax) + 1;
    const std::size_t nx = xmax < 0 ? 0 : static_cast<std::size_t>(xmax) + 1;
    r.formulas.assign(nc, std::string());
    std::string why;
    const TNodeP t = ReadFormulaTree(engine, formula, nx, nc, &why);
    if (!t) {
        r.failures.push_back(std::string(equ_text::kDerivUnreadable) + why);
        return r;
    }
    // One table for all coefficients: the formula's nodes and what their derivatives share.
    NodeTable table;
    TableScope scope(table);
    const TNodeP root = table.adopt(t);
    for (std::size_t k = 0; k < nc; ++k) {
        const TNodeP dk = derive(root, static_cast<int>(k));
        bool ok = false;
        std::string text;
        // A derivative longer than the engine reads is refused without writing it out.
        if (dk && !TooLongToWrite(dk)) {
            text = WriteFormula(dk);
            try {
                // Encodable within the operand table, and reducible without an error.
                ok = engine.CheckFunc(text, cmax, xmax) &&
                     ReadFormulaTree(engine, text, nx, nc) != nullptr;
            } catch (const FormulaError&) {
                ok = false;
            }
        }
        if (ok) {
            r.formulas[k] = text;
        } else {
            r.failures.push_back(equ_text::kDerivRowLabelHead + std::to_string(k) + equ_text::kDerivTooLong);
        }
    }
    return r;
}

}  // namespace curvalon
