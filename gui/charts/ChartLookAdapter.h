#pragma once
// The one bridge between the chart look core keeps (TChartLook for settings files,
// TGraphFormat for graph format files) and the scatter chart as QCustomPlot draws it. Every
// place that stores or restores the look goes through here, in both directions: what is taken
// is what the chart shows, and what is applied shows at once.
#include <QColor>
#include <QFont>
#include <QPen>

#include "chartlook/ChartLook.h"

class QCPAxis;
class QCPGraph;

namespace curvalon {

class ChartSet;

// Settings-file look: both axis records, the four chart axes, the data symbols, the
// regression line and its range.
TChartLook TakeChartLook(const ChartSet& charts);
// Applies it and runs the range adjustment.
void ApplyChartLook(ChartSet& charts, const TChartLook& look);

// Graph-format look: title font, five axes, four series.
TGraphFormat TakeGraphFormat(const ChartSet& charts);
void ApplyGraphFormat(ChartSet& charts, const TGraphFormat& look);

// ---- Pieces --------------------------------------------------------------------------------------

QColor ToQColor(int color);
int FromQColor(const QColor& colour);
Qt::PenStyle ToQtPenStyle(int penStyle);
int FromQtPenStyle(Qt::PenStyle style);
QFont MakeFont(const std::string& name, int size, bool bold = false, bool italic = false);

// A point series' symbols (shape number, size, outline and fill) and a line series' pen.
void ApplyPointer(QCPGraph* graph, const TPointerLook& look);
TPointerLook TakePointer(const QCPGraph* graph);
void ApplyLine(QCPGraph* graph, const TLineLook& look);
TLineLook TakeLine(const QCPGraph* graph);
// The series colour of a line series (its pen colour unless a file said otherwise).
int SeriesColor(const QCPGraph* graph);
void SetSeriesColor(QCPGraph* graph, int color);

// One axis's ticks: outer and inner length of the major ticks, minor count and length.
void ApplyTicks(QCPAxis* axis, int outer, int inner, int minorCount, int minorLength);
int MinorTickCount(const QCPAxis* axis);
// Grid: shown or not, and its pen style.
void ApplyGrid(QCPAxis* axis, bool visible, int penStyle);
bool GridVisible(const QCPAxis* axis);
int GridStyle(const QCPAxis* axis);
void SetLogarithmic(QCPAxis* axis, bool on);

}  // namespace curvalon
