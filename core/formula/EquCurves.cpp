/*
 * Builds the texts of the model list and works out, for a model choice, its coefficient count,
 * variable count and derivative formulas. Catalogue entries are assembled from EquCurves and the
 * shared text pieces. EquFromEntryText reads a formula back out of an entry by skipping the
 * four-character prefix and cutting at the first space, which drops the padding and the name.
 * ModelCounts takes its counts from m for models 0 and 1, from the entry text for models 2..8 and
 * from the formula engine for the user equation.
 */
#include "formula/EquCurves.h"

#include <algorithm>

#include "formula/EquTexts.h"

namespace curvalon {

namespace {

// Callers cast to unsigned char, so bytes of 0x80 and above, such as those of Japanese names,
// compare above ' ' and are kept.
bool isTrimmed(unsigned char c) { return c <= ' '; }

std::string_view trimView(std::string_view s) {
    while (!s.empty() && isTrimmed(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && isTrimmed(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string CatalogueDeriv(int idEq, int k) {
    // The table starts at model 2, three formulas per model, so models 0 and 1 and the user
    // equation get an empty string. Example: idEq 8, k 2 gives index 3*6+2 = 20, the last of the
    // 21 entries.
    if (idEq < 2 || idEq >= kCatalogueCount || k < 0 || k > 2) return {};
    return DerivCurves[static_cast<std::size_t>(3 * (idEq - 2) + k)];
}

std::string CatalogueEntryText(int idEq) {
    if (idEq < 0 || idEq >= kCatalogueCount) return {};
    const TEqu& e = EquCurves[static_cast<std::size_t>(idEq)];
    // The padding of func stays in the text; EquFromEntryText later cuts the formula at its first
    // space.
    return std::string(equ_text::kEntryPrefix) + e.func + equ_text::kCatalogueNameSep + e.name +
           equ_text::kNameClose;
}

std::string UserEntryText(std::string_view formula, std::string_view name) {
    std::string text = std::string(equ_text::kEntryPrefix) + std::string(formula);
    std::string_view n = trimView(name);
    // A blank or all-space name adds no separator, so the entry is just the prefix and the
    // formula.
    if (!n.empty()) text += std::string(equ_text::kUserNameSep) + std::string(n) + equ_text::kNameClose;
    return text;
}

std::array<std::string, kModelListCount> BuildModelList() {
    std::array<std::string, kModelListCount> list;
    // Entry 9 stays an empty string until SetUserEquation fills it.
    for (int i = 0; i < kCatalogueCount; ++i) list[static_cast<std::size_t>(i)] = CatalogueEntryText(i);
    return list;
}

std::string EquFromEntryText(std::string_view entry) {
    // An entry no longer than the prefix, such as the empty entry 9, gives an empty Equ. The
    // prefix is skipped without being checked.
    if (entry.size() <= 4) return {};
    std::string_view rest = entry.substr(4);
    // When there is no space, find gives npos and substr(0, npos) keeps the whole rest. Example:
    // the allometric entry gives "C0*x1^C1".
    return std::string(rest.substr(0, rest.find(' ')));
}

int CountConsecutiveCoefficients(std::string_view text) {
    std::string upper(text);
    // Only ASCII letters are raised, so "c1" counts like "C1".
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    int n = 0;
    std::string name;
    while (n < kMaxCountedCoefficients) {
        name.assign(1, 'C').append(std::to_string(n));
        // Counting stops at the first missing name. Example: "C0*x1/(C1+x1)" finds C0 and C1 but
        // not C2, which gives 2.
        if (upper.find(name) == std::string::npos) break;
        ++n;
    }
    return n;
}

// Example with m = 3: model 0 gives ni 3 and NC 4 (an intercept plus one coefficient per
// variable); model 1 gives ni 1 and NC 4 (the powers 0..3 of x1).
TModelCounts ModelCounts(int idEq, int m, std::string_view entryText, int engineNP, int engineNi) {
    TModelCounts r;
    if (idEq == 0) {
        r.ni = static_cast<std::int16_t>(m);
        r.NC = m + 1;
    } else if (idEq == 1) {
        r.ni = 1;
        r.NC = m + 1;
    } else if (idEq < kCatalogueCount) {
        r.ni = 1;
        r.NC = CountConsecutiveCoefficients(entryText);
    } else {
        r.NC = engineNP;
        r.ni = static_cast<std::int16_t>(engineNi);
    }
    return r;
}

std::vector<std::string> CatalogueDerivFuncs(int idEq, int NC) {
    std::vector<std::string> d;
    // At most three formulas are taken, because the table holds three per model; a two-coefficient
    // model has NC 2, so its empty third formula is left out.
    for (int k = 0; k < std::min(NC, 3); ++k) d.push_back(CatalogueDeriv(idEq, k));
    return d;
}

}  // namespace curvalon
