#include "formula/Derivative.h"

#include <cfenv>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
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

TNodeP num(double v) {
    if (v < 0) return MakeNode(K::nkNeg, {MakeNum(-v)});
    return MakeNum(v == 0 ? 0.0 : v);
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

TNodeP fn(int f, const TNodeP& a) { return MakeNode(K::nkFunc, {a}, f); }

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
};

bool wholeExponent(const TNodeP& e, double& n) {
    return numVal(e, n) && n == std::trunc(n) && std::fabs(n) <= 1024;
}

void addPower(Prod& p, const TNodeP& base, double e) {
    for (Factor& x : p.f) {
        if (SameTree(x.base, base)) {
            x.exp += e;
            return;
        }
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
    for (std::size_t i = 1; i < items.size(); ++i) t = MakeNode(K::nkMul, {t, items[i]});
    return t;
}

TNodeP powerNode(const TNodeP& base, double e) {
    if (e == 1) return base;
    return MakeNode(K::nkPow, {base, num(e)});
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
        if (v != 1 || p.up.size() > 1) up.push_back(MakeNum(v));
    // Names in a fixed order (coefficients, variables, PI), so that equal terms look alike.
    std::stable_sort(p.f.begin(), p.f.end(), [](const Factor& a, const Factor& b) {
        return std::pair(factorRank(a), nameKey(a.base)) < std::pair(factorRank(b), nameKey(b.base));
    });
    for (const Factor& x : p.f)
        if (x.exp > 0) up.push_back(powerNode(x.base, x.exp));
    for (double v : p.down) down.push_back(MakeNum(v));
    for (const Factor& x : p.f)
        if (x.exp < 0) down.push_back(powerNode(x.base, -x.exp));
    if (up.empty()) up.push_back(MakeNum(1));
    TNodeP t = chainOf(up);
    if (!down.empty()) t = MakeNode(K::nkDiv, {t, chainOf(down)});
    return t;
}

bool zeroProduct(const Prod& p) {
    for (double v : p.up)
        if (v == 0) return true;
    return false;
}

TNodeP buildProduct(Prod p) {
    if (zeroProduct(p)) return MakeNum(0);
    std::erase_if(p.f, [](const Factor& x) { return x.exp == 0; });
    const double sign = p.sign;
    TNodeP m = buildMagnitude(std::move(p));
    return sign < 0 ? MakeNode(K::nkNeg, {m}) : m;
}

// ---------------------------------------------------------------------------------------------
// Sums: terms as coefficient times the rest of a product; equal rests gathered.

struct Term {
    double coef;
    TNodeP rest;  // null for a number
};

struct Sum {
    std::vector<Term> t;
};

void addTermTo(Sum& s, double coef, const TNodeP& rest) {
    if (coef == 0) return;
    for (Term& x : s.t) {
        const bool same = rest ? (x.rest && SameTree(x.rest, rest)) : !x.rest;
        double r;
        if (same && fold([](double a, double b) { return a + b; }, x.coef, coef, r)) {
            x.coef = r;
            return;
        }
    }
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
    if (!rest) return MakeNum(magnitude);
    if (magnitude == 1) return rest;
    Prod p;
    p.up.push_back(magnitude);
    addFactor(p, rest, 1);
    return buildProduct(std::move(p));
}

TNodeP buildSum(Sum s) {
    // Numbers that do not fold into one short number stay separate terms.
    std::erase_if(s.t, [](const Term& x) { return x.coef == 0; });
    if (s.t.empty()) return MakeNum(0);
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
    if (s.t[0].coef < 0) t = t->kind == K::nkNeg ? t->arg[0] : MakeNode(K::nkNeg, {t});
    for (std::size_t i = 1; i < s.t.size(); ++i) {
        TNodeP n = termNode(std::fabs(s.t[i].coef), s.t[i].rest);
        bool minus = s.t[i].coef < 0;
        if (n->kind == K::nkNeg) {
            n = n->arg[0];
            minus = !minus;
        }
        t = MakeNode(minus ? K::nkSub : K::nkAdd, {t, n});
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

TNodeP TreeNeg(const TNodeP& a) { return TreeSub(MakeNum(0), a); }

TNodeP TreeMul(const TNodeP& a, const TNodeP& b) {
    if (isZero(a) || isZero(b)) return MakeNum(0);
    Prod p;
    addFactor(p, a, 1);
    addFactor(p, b, 1);
    return buildProduct(std::move(p));
}

TNodeP TreeDiv(const TNodeP& a, const TNodeP& b) {
    if (isZero(a)) return MakeNum(0);
    Prod p;
    addFactor(p, a, 1);
    addFactor(p, b, -1);
    return buildProduct(std::move(p));
}

TNodeP TreePow(const TNodeP& a, const TNodeP& b) {
    double e, x;
    if (numVal(b, e)) {
        if (e == 0) return MakeNum(1);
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
    return MakeNode(K::nkPow, {a, b});
}

// ---------------------------------------------------------------------------------------------
// Differentiation

bool isWholeNumber(const TNodeP& e) {
    double n;
    return numVal(e, n) && n == std::trunc(n);
}

class Deriver {
public:
    explicit Deriver(int k) : k_(k) {}

    TNodeP d(const TNodeP& t) {
        auto it = memo_.find(t.get());
        if (it != memo_.end()) return it->second;
        TNodeP r = UsesCoef(t, k_) ? rule(t) : MakeNum(0);
        memo_.emplace(t.get(), r);
        keep_.push_back(t);
        return r;
    }

private:
    TNodeP rule(const TNodeP& t) {
        const auto& a = t->arg;
        switch (t->kind) {
        case K::nkC: return MakeNum(1);
        case K::nkNeg: return TreeNeg(d(a[0]));
        case K::nkAdd: return TreeAdd(d(a[0]), d(a[1]));
        case K::nkSub: return TreeSub(d(a[0]), d(a[1]));
        case K::nkMul: return TreeAdd(TreeMul(d(a[0]), a[1]), TreeMul(a[0], d(a[1])));
        case K::nkDiv:
            if (a[1]->kind == K::nkPow && !isWholeNumber(a[1]->arg[1])) {
                // a/u^v as a*u^(-v): the quotient rule would leave (u^v)^2 below the line.
                const TNodeP& u = a[1]->arg[0];
                const TNodeP& v = a[1]->arg[1];
                return TreeAdd(TreeDiv(d(a[0]), a[1]), TreeMul(a[0], power(MakeNode(K::nkPow, {u, TreeNeg(v)}))));
            }
            return TreeSub(TreeDiv(d(a[0]), a[1]), TreeDiv(TreeMul(a[0], d(a[1])), TreePow(a[1], MakeNum(2))));
        case K::nkPow: return power(t);
        case K::nkFunc: return TreeMul(outer(t), d(a[0]));
        case K::nkMin:
        case K::nkMax: return minMax(t);
        default: return MakeNum(0);
        }
    }

    TNodeP power(const TNodeP& t) {
        const TNodeP& u = t->arg[0];
        const TNodeP& v = t->arg[1];
        if (!UsesCoef(v, k_)) {
            double n;
            TNodeP less;  // v - 1
            if (numVal(v, n)) {
                double r;
                less = fold([](double a, double b) { return a - b; }, n, 1.0, r) ? num(r)
                                                                                 : MakeNode(K::nkSub, {v, MakeNum(1)});
            } else {
                less = TreeSub(v, MakeNum(1));
            }
            return TreeMul(TreeMul(v, TreePow(u, less)), d(u));
        }
        if (!UsesCoef(u, k_)) return TreeMul(TreeMul(t, fn(fnLN, u)), d(v));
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
            const TNodeP keep = fn(fnUSF, isMin ? MakeNode(K::nkSub, {a[i], prev}) : MakeNode(K::nkSub, {prev, a[i]}));
            const TNodeP take = fn(fnH0, isMin ? MakeNode(K::nkSub, {prev, a[i]}) : MakeNode(K::nkSub, {a[i], prev}));
            dprev = TreeAdd(TreeMul(dprev, keep), TreeMul(d(a[i]), take));
            const auto end = a.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            prev = i + 1 == a.size() ? t : MakeNode(t->kind, std::vector<TNodeP>(a.begin(), end));
        }
        return dprev;
    }

    // Derivative of the function at its argument u (t is the call).
    TNodeP outer(const TNodeP& t) {
        const TNodeP& u = t->arg[0];
        const TNodeP one = MakeNum(1), two = MakeNum(2);
        auto sq = [&](const TNodeP& x) { return TreePow(x, two); };
        auto oneMinusSq = [&] { return TreeMul(TreeSub(one, u), TreeAdd(one, u)); };  // (1-u)(1+u)
        auto sqMinusOne = [&] { return TreeMul(TreeSub(u, one), TreeAdd(u, one)); };  // (u-1)(u+1)
        switch (t->index) {
        case fnEXP: return t;
        case fnLN: return TreeDiv(one, u);
        case fnSIN: return fn(fnCOS, u);
        case fnCOS: return TreeNeg(fn(fnSIN, u));
        case fnTAN: return TreeDiv(one, sq(fn(fnCOS, u)));
        case fnLOG10: return TreeDiv(one, TreeMul(u, fn(fnLN, MakeNum(10))));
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
        case fnFLOOR: return MakeNum(0);
        }
        return MakeNum(0);
    }

    int k_;
    std::unordered_map<const TFormulaNode*, TNodeP> memo_;
    std::vector<TNodeP> keep_;  // keeps memo keys alive
};

}  // namespace

TNodeP Differentiate(const TNodeP& t, int k) {
    Deriver dv(k);
    return dv.d(t);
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
    for (std::size_t k = 0; k < nc; ++k) {
        const std::string text = WriteFormula(Differentiate(t, static_cast<int>(k)));
        bool ok = false;
        try {
            // Encodable within the operand table, and reducible without an error.
            ok = engine.CheckFunc(text, cmax, xmax) && ReadFormulaTree(engine, text, nx, nc) != nullptr;
        } catch (const FormulaError&) {
            ok = false;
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
