// Rewriting the formula texts of the reading: names replaced, columns and coefficients looked for.
#include "data/ReadData.h"

#include <algorithm>
#include <cstring>

namespace curvalon {

// ---- Formula text helpers ---------------------------------------------------------------------

namespace readdata_detail {

namespace {
// Upper-cases ASCII letters only; any other byte, including each byte of a multibyte UTF-8
// character, passes through unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns false when what would run past the end, so a match is never partial.
bool matchesNoCase(std::string_view text, std::size_t at, std::string_view what) {
    if (at + what.size() > text.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i)
        if (upper(text[at + i]) != upper(what[i])) return false;
    return true;
}
}  // namespace

// Each match is replaced and the scan resumes after it, so matches never overlap and the inserted
// text is never scanned. For example, "aa" replaced by "b" in "aaa" gives "ba". An empty what
// returns the text as it is.
std::string ReplaceAllNoCase(std::string_view text, std::string_view what, std::string_view by) {
    if (what.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (matchesNoCase(text, i, what)) {
            out.append(by);
            i += what.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Pieces outside double quotes go through ReplaceAllNoCase, and quoted strings are copied
// unchanged. A quote in what or in by returns the text unchanged.
std::string ReplaceOutsideQuotes(std::string_view text, std::string_view what, std::string_view by) {
    if (text.empty() || what.find('"') != std::string_view::npos || by.find('"') != std::string_view::npos)
        return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t q = text.find('"', i);
        out += ReplaceAllNoCase(text.substr(i, q == std::string_view::npos ? std::string_view::npos : q - i),
                                what, by);
        if (q == std::string_view::npos) break;
        // A quoted string with its quotes; one left open runs to the end.
        const std::size_t e = text.find('"', q + 1);
        const std::size_t stop = e == std::string_view::npos ? text.size() : e + 1;
        out.append(text.substr(q, stop - q));
        i = stop;
    }
    return out;
}

namespace {
// Position of the first "X" + c not followed directly by a digit.
std::size_t findColumn(std::string_view f, int c) {
    const std::string name = "X" + std::to_string(c);
    std::size_t from = 0, p;
    while ((p = f.find(name, from)) != std::string_view::npos) {
        const std::size_t after = p + name.size();
        // The digit check stops c = 1 from matching X12. In "X12+X1" the hit at 0 is followed by
        // '2', so the search resumes and returns 4. The match is case-sensitive.
        if (after >= f.size() || !isDigit(f[after])) return p;
        from = p + 1;
    }
    return std::string_view::npos;
}
}  // namespace

bool UsesColumn(std::string_view formula, int c) { return findColumn(formula, c) != std::string_view::npos; }

bool ConditionUsesColumn(std::string_view cond, int c) {
    const std::size_t p = findColumn(cond, c);
    if (p == std::string_view::npos) return false;
    const std::size_t after = p + 1 + std::to_string(c).size();
    const std::string_view rest = cond.substr(after);
    // Only the first occurrence is examined; if it is compared with a quoted text by EQ or NE, on
    // either side, the result is false.
    if (rest.starts_with("EQ\"") || rest.starts_with("NE\"")) return false;
    const std::string_view before = cond.substr(0, p);
    if (before.ends_with("\"EQ") || before.ends_with("\"NE")) return false;
    return true;
}

namespace {
// Whether letter + k with k >= from occurs as a whole name (after an operator or at the start).
bool namesFrom(std::string_view f, char letter, long long from) {
    for (std::size_t p = 0; p < f.size(); ++p) {
        if (f[p] != letter || p + 1 >= f.size() || !isDigit(f[p + 1])) continue;
        if (p > 0 && std::strchr("()*/-+^,", f[p - 1]) == nullptr) continue;
        long long k = 0;
        std::size_t q = p + 1;
        while (q < f.size() && isDigit(f[q]) && k < 1000000) k = k * 10 + (f[q++] - '0');
        if (k >= from) return true;
    }
    return false;
}
}  // namespace

// For example, with formula "C1*X1+C3" and from = 2, the result is true because C3 follows '+'.
bool NamesCoefficientFrom(std::string_view formula, int from) { return namesFrom(formula, 'C', from); }

}  // namespace readdata_detail

}  // namespace curvalon
