/*
 * Maps dialog items to the style, size and colour numbers of the chart and files by scanning the
 * header's tables; each lookup returns the first position holding the value. FontNameList builds
 * the sorted font family list, FontNameIndex finds a stored name in it, ReadFontSize checks typed
 * sizes, and the colour pair converts between packed 0x00BBGGRR and red, green, blue.
 */
#include "chartlook/LookChoices.h"

#include <algorithm>
#include <charconv>
#include <cctype>

namespace curvalon {

std::optional<int> ShapeListIndex(int style) {
    for (std::size_t i = 0; i < kShapeListStyles.size(); ++i)
        if (kShapeListStyles[i] == style) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> LineStyleItem(int penStyle) {
    for (std::size_t i = 0; i < kLineStyleItemPens.size(); ++i)
        if (kLineStyleItemPens[i] == penStyle) return static_cast<int>(i);
    return std::nullopt;
}

int GridItem(bool visible, int penStyle) {
    if (!visible) return 0;
    // Starts at 1 because item 0 is "なし", so a visible grid whose pen is psClear also shows item
    // 0.
    for (std::size_t i = 1; i < kGridItemPens.size(); ++i)
        if (kGridItemPens[i] == penStyle) return static_cast<int>(i);
    return 0;
}

std::optional<int> FontSizeIndex(int size) {
    for (std::size_t i = 0; i < kFontSizes.size(); ++i)
        if (kFontSizes[i] == size) return static_cast<int>(i);
    return std::nullopt;
}

// Example: bold and italic give 3, italic alone gives 1.
int FontStyleItem(bool bold, bool italic) { return bold ? (italic ? 3 : 2) : (italic ? 1 : 0); }

namespace {

std::string Folded(const std::string& s) {
    std::string f = s;
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f;
}

}  // namespace

std::vector<std::string> FontNameList(const std::vector<TFontFamily>& families) {
    std::vector<std::string> names;
    for (const TFontFamily& f : families) {
        if (!f.latin || f.name.empty() || f.name.find('@') != std::string::npos) continue;
        names.push_back(f.name);
    }
    // Sorted by case-folded text, with ties broken by raw bytes, so "Arial" comes before "arial";
    // unique then drops only exact duplicates, which the sort has made adjacent.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string fa = Folded(a), fb = Folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

int FontNameIndex(const std::vector<std::string>& list, const std::string& name) {
    if (name.empty()) return 0;
    // Substring match, so "Arial" also matches "Arial Black" if that entry came first.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].find(name) != std::string::npos) return static_cast<int>(i);
    return 0;
}

std::optional<int> ReadFontSize(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    if (b == e) return std::nullopt;
    int v = 0;
    const auto r = std::from_chars(text.data() + b, text.data() + e, v);
    if (r.ec != std::errc() || r.ptr != text.data() + e) return std::nullopt;
    // Sizes 1 to 500 are accepted, including sizes that are not in kFontSizes.
    if (v < 1 || v > 500) return std::nullopt;
    return v;
}

TRgb ColorToRgb(int color) {
    if (color < 0) {
        // System colours: the low byte names the element.
        switch (color & 0xFF) {
            case 5:   // window background
            case 14:  // highlighted text
                return {255, 255, 255};
            case 15:  // button face
                return {240, 240, 240};
            case 13:  // highlight
                return {0, 120, 215};
            case 16:  // button shadow
            case 17:  // grey text
                return {160, 160, 160};
            default:  // window text, frames and the others: black
                return {0, 0, 0};
        }
    }
    // Example: 0xFF8000 gives red 0, green 128, blue 255.
    return {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
}

int RgbToColor(const TRgb& rgb) {
    // Each channel is clamped to 0..255 before packing, so the result is never negative.
    auto c = [](int v) { return std::clamp(v, 0, 255); };
    return c(rgb.r) | (c(rgb.g) << 8) | (c(rgb.b) << 16);
}

}  // namespace curvalon
