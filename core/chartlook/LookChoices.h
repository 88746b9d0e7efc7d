#pragma once
// What the chart-look dialogs offer and how their choices map to the numbers the chart and the
// files use: the symbol dialog's shape list and line-style group, the axis dialog's grid group,
// the font dialog's family, size and style lists. No widgets here; the dialogs show these.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "chartlook/ChartLook.h"

namespace curvalon {

// ---- Symbol dialog -----------------------------------------------------------------------------

// The shape list "種類：": position -> symbol style number.
inline constexpr std::array<int, 10> kShapeListStyles{psCircle,        psRectangle,    psDiamond, psTriangle,
                                                      psDownTriangle,  psRightTriangle, psLeftTriangle,
                                                      psDiagCross,     psCross,         psStar};
// The list position of a symbol style; nullopt for the styles without an entry (8, 9).
std::optional<int> ShapeListIndex(int style);

// The line-style group "線のスタイル": item -> pen style. "破線" (item 1) sets the dotted pen
// and "点線" (item 2) the dashed one; the group has always been wired so.
inline constexpr std::array<int, 4> kLineStyleItemPens{psSolid, psDot, psDash, psDashDot};
// The item that shows a pen style; nullopt for styles the group does not offer.
std::optional<int> LineStyleItem(int penStyle);

// ---- Axis dialog ---------------------------------------------------------------------------------

// The grid group "グリッド": item -> pen style ("なし" is no grid).
inline constexpr std::array<int, 5> kGridItemPens{psClear, psSolid, psDash, psDot, psDashDotDot};
// "なし" for a hidden grid or a style without an item, else the item of the style.
int GridItem(bool visible, int penStyle);

// ---- Font dialog -----------------------------------------------------------------------------------

inline constexpr std::array<int, 16> kFontSizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The size list entry equal to size; nullopt when there is none.
std::optional<int> FontSizeIndex(int size);

// Style list: 0 regular, 1 italic, 2 bold, 3 bold italic.
int FontStyleItem(bool bold, bool italic);
inline bool FontStyleBold(int item) { return item >= 2; }
inline bool FontStyleItalic(int item) { return item == 1 || item == 3; }

// One installed font family as the platform reports it.
struct TFontFamily {
    std::string name;
    bool latin = false;  // offered for the Western (Latin) script
};
// The name list: families offered for Latin script, without the vertical-writing variants
// (names holding "@"), each once, sorted by name without regard to ASCII case.
std::vector<std::string> FontNameList(const std::vector<TFontFamily>& families);
// The first entry that contains name; 0 (the first entry) when none does.
int FontNameIndex(const std::vector<std::string>& list, const std::string& name);

// A size field's text as a whole number of points; nullopt when it is not one (the font dialog
// then reports a conversion error) or is not a usable size.
std::optional<int> ReadFontSize(const std::string& text);

// ---- Colours ---------------------------------------------------------------------------------------

struct TRgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const TRgb&) const = default;
};
// A file colour (0x00BBGGRR; negative values name the system's colours, which are taken as
// their usual light-theme values) as red, green and blue.
TRgb ColorToRgb(int color);
int RgbToColor(const TRgb& rgb);

}  // namespace curvalon
