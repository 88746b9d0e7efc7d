#pragma once
// Images of a chart: files (SVG and PDF as vector formats, PNG and BMP as bitmaps), the
// clipboard (vector data with a bitmap beside it, or a bitmap alone) and the printer.
#include <QByteArray>
#include <QString>

class QCustomPlot;
class QPrinter;

namespace curvalon {

enum TImageKind : int { ikSvg = 0, ikPdf = 1, ikPng = 2, ikBmp = 3 };

// The kind a file name's extension names (case ignored); -1 for none of the four.
int ImageKindOfPath(const QString& path);
// The path with the extension of kind in place of its own.
QString WithImageExtension(const QString& path, TImageKind kind);

// Writes the chart as drawn at width x height pixels (0: its present size). The file appears
// whole or not at all: it is written beside its place and moved there. False with a message.
bool WriteChartImage(QCustomPlot* plot, const QString& path, TImageKind kind, int width, int height,
                     QString* error);

// The chart as SVG text.
QByteArray ChartSvg(QCustomPlot* plot, int width, int height);

// Chart to the clipboard: vector ("image/svg+xml", with a bitmap for programs that take no
// vectors) or a bitmap alone.
void CopyChartVector(QCustomPlot* plot);
void CopyChartBitmap(QCustomPlot* plot);

// Draws the chart on the printer's page, scaled to fit with its proportions kept.
void PrintChart(QCustomPlot* plot, QPrinter* printer);

}  // namespace curvalon
