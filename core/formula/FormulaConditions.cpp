// Row conditions: comparisons joined by AND and OR, compiled once and evaluated per row.
#include "formula/FormulaEngine.h"

#include <algorithm>
#include <cstring>

#include "formula/FormulaEngineDetail.h"
#include "support/Prompter.h"

namespace curvalon {

using namespace formula_detail;

namespace {

// A leading quote marks a literal. One trailing quote is dropped, and each doubled quote inside
// becomes one, so a body of a""b reads a"b. "X" plus up to 11 digits names a row text; anything
// else is unknown.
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

// Removes only one outer pair, and only when the first and last characters are brackets.
std::string stripParens(const std::string& s) {
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') return s.substr(1, s.size() - 2);
    return s;
}

void compileCondition(const std::string& cond, FormulaEngine::CondProgram& cp) {
    if (cond.empty()) {
        cp.empty = true;
        return;
    }
    std::string text = cond;
    // tag runs parallel to text. At the first character of each "Yes" marker it holds the node
    // that marker stands for, and elsewhere kNoTag.
    std::vector<int> tag(text.size(), kNoTag);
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
    for (;;) {
        std::size_t p = std::string::npos;
        int op = -1;
        for (int i = 0; i < 6; ++i) {
            // The comparison found first follows kCmp's order rather than its position in the
            // text. Every EQ is handled before any NE, and so on.
            p = text.find(kCmp[i]);
            if (p != std::string::npos) {
                op = i;
                break;
            }
        }
        if (op < 0) break;
        // Operands reach outward to the nearest unmatched bracket or to the end of the text.
        // Without brackets, "X0GT1ANDX1LT2" would take "1ANDX1LT2" as its right side.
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
        // EQ and NE with a quoted operand compare texts. Every other comparison keeps both sides
        // as formula texts, which are evaluated later.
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
        // An empty right operand (j == p + 2) still covers the two comparison letters.
        std::size_t end = j == p + 2 ? p + 1 : j - 1;
        replace(start, end, static_cast<int>(cp.nodes.size() - 1));
    }
    auto operandRef = [&](std::size_t from, std::size_t len) -> int {
        if (len == 3 && tag[from] >= 0) return tag[from];
        return text.compare(from, len, "Yes") == 0 && len == 3 ? kRefTrue : kRefFalse;
    };
    auto findLogic = [&](const char* word) -> std::size_t {
        std::size_t w = std::strlen(word), from = 0, q;
        while ((q = text.find(word, from)) != std::string::npos) {
            // An AND or OR next to a bracket is skipped, since its operand is not yet a single
            // marker.
            bool skip = (q > 0 && text[q - 1] == ')') || (q + w < text.size() && text[q + w] == '(');
            if (!skip) return q;
            from = q + 1;
        }
        return std::string::npos;
    };
    for (;;) {
        // AND is combined before any OR, giving AND the higher precedence. Example:
        // "(X0GT1)AND(X1LT2)" becomes "YesANDYes" with nodes 0 and 1, and then AND node 2 with a =
        // 0 and b = 1, whose marker is the result.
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
    // "Non" is accepted as a whole condition and yields kRefFalse, since only "Yes" markers count
    // as true.
    if (text == "Yes" || text == "Non") {
        cp.result = operandRef(0, 3);
    } else {
        cp.error = true;
    }
}

}  // namespace

const FormulaEngine::CondProgram& FormulaEngine::condProgram(const std::string& condition) {
    auto& m = cache_->conditions;
    auto it = m.find(condition);
    if (it != m.end()) return *it->second;
    // The whole condition cache is dropped once it holds 20000 entries.
    if (m.size() >= 20000) m.clear();
    auto cp = std::make_unique<CondProgram>();
    compileCondition(condition, *cp);
    return *m.emplace(condition, std::move(cp)).first->second;
}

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
    // A reference that is not a node is true only for kRefTrue.
    auto ref = [&](int r) { return r >= 0 ? val[static_cast<std::size_t>(r)] != 0 : r == kRefTrue; };
    auto text = [&](TextOperand k, const std::string& lit, std::size_t idx) -> std::string_view {
        if (k == toLiteral) return lit;
        if (k == toRow && idx < T.size()) return T[idx];
        // An unknown operand, or a row index past T, compares as "?".
        return "?";
    };
    // Nodes are stored before any node that refers to them, so a single pass in order has every
    // operand computed. Every comparison is evaluated even when an AND or OR would not need it.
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
            r = n.op == 0 ? eq : !eq;
            break;
        }
        case ckAnd: r = ref(n.a) && ref(n.b); break;
        case ckOr: r = ref(n.a) || ref(n.b); break;
        }
        val[i] = r;
    }
    // A malformed condition is reported only after the nodes have been evaluated. It then returns
    // false with isErr set.
    if (cp.error) {
        prompter().message(MsgKind::Error, formula_text::kConditionError);
        isErr = true;
        return false;
    }
    return ref(cp.result);
}

}  // namespace curvalon
