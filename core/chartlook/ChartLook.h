#pragma once
// The look of the scatter chart as the program keeps it apart from the chart widget: the two
// axis scaling records, what each chart axis shows (title, fonts, ticks, grid, logarithmic
// type), the symbols of the data series, the regression line and its drawing range. The
// settings file reads and writes this record; the window applies it to the chart and reads the
// chart's state back into it before a save.
//
// Colours are 0x00BBGGRR values (red in the lowest byte); negative values stand for the
// system's colours.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chartlook/AxisScaling.h"

namespace curvalon {

// Pen styles as the files number them.
enum TPenStyle : int { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4, psClear = 5 };
inline constexpr int kPenStyleCount = 6;

// Data-point shapes as the files number them (the symbol dialog lists 0 .. 7 and 10, 11).
enum TPointerStyle : int {
    psRectangle = 0,
    psCircle = 1,
    psTriangle = 2,
    psDownTriangle = 3,
    psCross = 4,          // upright cross, "プラス"
    psDiagCross = 5,      // "クロス"
    psStar = 6,
    psDiamond = 7,
    psSmallDot = 8,
    psNothing = 9,
    psLeftTriangle = 10,
    psRightTriangle = 11,
};
inline constexpr int kPointerStyleCount = 12;

// Colours of the designed chart.
inline constexpr int kColorBlack = 0x000000;
inline constexpr int kColorRed = 0x0000FF;
inline constexpr int kColorRegression = 0xFF8000;  // red 0, green 128, blue 255

// The axes of the scatter chart.
enum TChartAxisId : int { caBottom = 0, caLeft = 1, caTop = 2, caRight = 3 };
inline constexpr int kChartAxisCount = 4;

// What one chart axis shows, beyond its range.
struct TChartAxisLook {
    std::string title;
    std::string titleFontName = "Arial";
    int titleFontSize = 9;
    std::string labelsFontName = "Arial";
    int labelsFontSize = 9;
    int tickLength = 5;       // outer length of the major ticks, pixels
    int tickInnerLength = 0;  // inner length of the major ticks
    int minorTickCount = 4;   // minor ticks between two major ticks
    int minorTickLength = 2;
    bool gridVisible = true;
    int gridStyle = psDash;   // TPenStyle
    bool logarithmic = false;
    bool operator==(const TChartAxisLook&) const = default;
};

// The symbols of a point series.
struct TPointerLook {
    int style = psCircle;  // TPointerStyle
    int size = 4;
    int lineWidth = 1;     // outline
    int lineColor = kColorBlack;
    int innerColor = kColorRed;
    bool operator==(const TPointerLook&) const = default;
};

// The pen of a line series.
struct TLineLook {
    int style = psSolid;  // TPenStyle
    int color = kColorRegression;
    int width = 1;
    bool operator==(const TLineLook&) const = default;
};

struct TChartLook {
    // Scaling records: entry 0 for X (bottom axis), entry 1 for Y (left axis).
    TAxisProperty axisProperty{};
    std::array<TChartAxisLook, kChartAxisCount> axes{};
    TPointerLook dataSymbol;  // series "Data"
    TLineLook regression;     // series "Regression"
    TCurveRangeSettings curveRange;

    TChartAxisLook& Axis(TChartAxisId id) { return axes[static_cast<std::size_t>(id)]; }
    const TChartAxisLook& Axis(TChartAxisId id) const { return axes[static_cast<std::size_t>(id)]; }
};

// The look a graph format file keeps: the chart title font, what every axis shows (fonts,
// colours, ticks) and the symbols or line of every series of the scatter chart.
struct TFontLook {
    std::string name = "Arial";
    int size = 9;
    int color = kColorBlack;
    bool operator==(const TFontLook&) const = default;
};

struct TTickPen {
    int length = 0;
    int width = 1;
    int color = kColorBlack;
    bool operator==(const TTickPen&) const = default;
};

struct TGraphAxis {
    TFontLook title;
    TFontLook labels;
    TTickPen tick{5, 1, kColorBlack};       // outer major ticks
    TTickPen innerTick{0, 1, kColorBlack};  // inner major ticks
    int minorTickCount = 4;
    TTickPen minorTick{2, 1, kColorBlack};
    bool operator==(const TGraphAxis&) const = default;
};

// The five axes in the order the file's sections hold them.
enum TGraphAxisId : int { gaBottom = 0, gaTop = 1, gaLeft = 2, gaRight = 3, gaDepth = 4 };
inline constexpr int kGraphAxisCount = 5;

struct TGraphSeries {
    bool points = false;  // a point series (symbols) rather than a line
    TPointerLook pointer;
    TLineLook line;       // style, line pen colour, width
    int seriesColor = kColorRegression;
    bool operator==(const TGraphSeries&) const = default;
};

struct TGraphFormat {
    TFontLook title{"Arial", 12, kColorBlack};
    std::array<TGraphAxis, kGraphAxisCount> axes{};
    std::vector<TGraphSeries> series;  // in the chart's series order
    bool operator==(const TGraphFormat&) const = default;
};

bool IsPenStyle(long long v);
bool IsPointerStyle(long long v);

}  // namespace curvalon
