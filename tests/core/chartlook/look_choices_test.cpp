// The numbering behind the look dialogs: shape list and line-style group of the symbol dialog,
// grid group of the axis dialog, the font dialog's lists, and file colours.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chartlook/LookChoices.h"

namespace curvalon {
namespace {

// Each list position maps to the style number the files store. That number is not in list order,
// so ShapeListIndex must search the table. Styles the list does not offer, such as the small dot
// and nothing, give nullopt.
TEST(ShapeList, PositionsAndStyleNumbers) {
    // Captions in list order with the style numbers the files store.
    const std::vector<std::pair<const char*, int>> list{
        {"円", 1}, {"四角形", 0}, {"菱形", 7}, {"三角形", 2}, {"逆三角形", 3},
        {"右三角形", 11}, {"左三角形", 10}, {"クロス", 5}, {"プラス", 4}, {"星印", 6}};
    // The size check comes first so that list[i] and kShapeListStyles[i] below stay in range.
    ASSERT_EQ(list.size(), kShapeListStyles.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(kShapeListStyles[i], list[i].second) << list[i].first;
        // The reverse lookup must lead from the stored style back to position i, so both
        // directions read the same table.
        EXPECT_EQ(ShapeListIndex(list[i].second), static_cast<int>(i)) << list[i].first;
    }
    EXPECT_EQ(ShapeListIndex(psSmallDot), std::nullopt);
    EXPECT_EQ(ShapeListIndex(psNothing), std::nullopt);
}

TEST(LineStyleGroup, DashAndDotAreCrossedAndReadBackToTheSameItem) {
    EXPECT_EQ(kLineStyleItemPens[0], psSolid);
    // Items 1 and 2 carry pen styles 2 and 1, not 1 and 2. LineStyleItem must therefore invert
    // this table rather than take the item to be the pen style.
    EXPECT_EQ(kLineStyleItemPens[1], 2);  // "破線" sets pen style 2
    EXPECT_EQ(kLineStyleItemPens[2], 1);  // "点線" sets pen style 1
    EXPECT_EQ(kLineStyleItemPens[3], psDashDot);
    for (int item = 0; item < 4; ++item) EXPECT_EQ(LineStyleItem(kLineStyleItemPens[item]), item);
    // Pen styles that none of the four items sets give no item.
    EXPECT_EQ(LineStyleItem(psDashDotDot), std::nullopt);
    EXPECT_EQ(LineStyleItem(psClear), std::nullopt);
}

TEST(GridGroup, ItemsOfHiddenAndVisibleGrids) {
    struct Case {
        bool visible;
        int style;
        int item;
    };
    // A hidden grid gives item 0 whatever its style. A visible grid with a clear pen also gives 0,
    // and so does dash-dot, which has no item of its own.
    const Case cases[] = {{false, psSolid, 0}, {true, psClear, 0},       {true, psSolid, 1},     {true, psDash, 2},
                          {true, psDot, 3},    {true, psDashDotDot, 4}, {true, psDashDot, 0}};
    for (const Case& c : cases) EXPECT_EQ(GridItem(c.visible, c.style), c.item) << c.visible << " " << c.style;
    // This is the reverse table, from item to the pen style written back. It is compared whole, so
    // an added or reordered item fails here.
    const std::array<int, 5> pens{5, 0, 1, 2, 4};
    EXPECT_EQ(kGridItemPens, pens);
}

TEST(FontDialogLists, NameListTakesLatinFamiliesWithoutAtNamesSorted) {
    // FontNameList keeps only entries flagged true and drops names starting with '@' and the empty
    // name. It removes the repeated Noto Serif and sorts without regard to case, which is why
    // "arial" comes before "DejaVu Sans".
    const std::vector<TFontFamily> installed{
        {"Noto Serif", true}, {"@MS Gothic", true}, {"arial", true},        {"Noto Sans CJK JP", true},
        {"Kochi", false},     {"DejaVu Sans", true}, {"Noto Serif", true}, {"@Noto", false}, {"", true}};
    const std::vector<std::string> expected{"arial", "DejaVu Sans", "Noto Sans CJK JP", "Noto Serif"};
    EXPECT_EQ(FontNameList(installed), expected);

    // The first entry containing the target's name; none: the first entry.
    EXPECT_EQ(FontNameIndex(expected, "Noto"), 2);
    EXPECT_EQ(FontNameIndex(expected, "Noto Serif"), 3);
    // No entry contains the target, so the result is 0 rather than nullopt.
    EXPECT_EQ(FontNameIndex(expected, "Times"), 0);
}

TEST(FontDialogLists, SizesAndStyles) {
    // Sizes map to positions in a fixed size list: 8 is first, 14 sixth and 72 sixteenth. 13 is
    // not in that list and gives nullopt, even though ReadFontSize below accepts it.
    EXPECT_EQ(FontSizeIndex(8), 0);
    EXPECT_EQ(FontSizeIndex(14), 5);
    EXPECT_EQ(FontSizeIndex(72), 15);
    EXPECT_EQ(FontSizeIndex(13), std::nullopt);
    // The style item packs two flags: italic adds 1 and bold adds 2.
    EXPECT_EQ(FontStyleItem(false, false), 0);
    EXPECT_EQ(FontStyleItem(false, true), 1);
    EXPECT_EQ(FontStyleItem(true, false), 2);
    EXPECT_EQ(FontStyleItem(true, true), 3);
    // FontStyleBold and FontStyleItalic unpack an item, so each of the four items survives the
    // round trip.
    for (int item = 0; item < 4; ++item) EXPECT_EQ(FontStyleItem(FontStyleBold(item), FontStyleItalic(item)), item);
    EXPECT_EQ(ReadFontSize("13"), 13);
    EXPECT_EQ(ReadFontSize(" 9 "), 9);
    // Only whole numbers above zero, with spaces allowed around them, are read. Zero, negatives,
    // fractions, trailing units and values beyond int are refused.
    for (const char* bad : {"", "abc", "12.5", "0", "-3", "12pt", "99999999999"})
        EXPECT_EQ(ReadFontSize(bad), std::nullopt) << bad;
}

TEST(FileColours, BgrLayoutAndSystemColours) {
    // Red is held in the low byte, so 0x0000FF is pure red and 0xFF8000 is blue 255 with green
    // 128.
    EXPECT_EQ(ColorToRgb(0x0000FF), (TRgb{255, 0, 0}));
    EXPECT_EQ(ColorToRgb(0xFF8000), (TRgb{0, 128, 255}));
    EXPECT_EQ(RgbToColor({0, 128, 255}), 0xFF8000);
    EXPECT_EQ(RgbToColor({255, 0, 0}), 255);
    // clWindow, clWindowText, clBtnFace as the files hold them (0x80000000 | index).
    EXPECT_EQ(ColorToRgb(static_cast<int>(0x80000005u)), (TRgb{255, 255, 255}));
    EXPECT_EQ(ColorToRgb(static_cast<int>(0x80000008u)), (TRgb{0, 0, 0}));
    EXPECT_EQ(ColorToRgb(static_cast<int>(0x8000000Fu)), (TRgb{240, 240, 240}));
}

}  // namespace
}  // namespace curvalon
