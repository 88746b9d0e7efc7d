// Normalising formula texts and counting their coefficients and variables.
#include "formula/FormulaEngine.h"

#include <charconv>
#include <string_view>

#include "support/Prompter.h"

namespace curvalon {

// Bytes up to 0x20 are trimmed from both ends, and an all-blank text returns empty without a
// message. Inside the text, only the space character is dropped and only a-z is upper-cased, both
// outside double quotes. Brackets inside quotes are counted too. For example, ` c0 + x1*"a b"`
// gives `C0+X1*"a b"`.
std::string FormulaEngine::ReformFuncCommon(const std::string& raw) {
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

// NP is stored before ni is checked, so a text without X1 still leaves NP updated.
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

// Counts consecutive names from `first` and stops at the first one not found as a substring of the
// upper-cased text, quoted parts included. For example, "C0+C1*X1" gives 2 for C, and "C12" alone
// gives 0 for C, because C0 is absent even though C1 occurs as a substring. The 32767 limit keeps
// the count within int16.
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

}  // namespace curvalon
