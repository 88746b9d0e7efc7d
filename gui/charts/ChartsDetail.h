#pragma once
// Inside the charts: the look every plot starts with and the graphs the chart set adds.
#include <QColor>
#include <QString>
#include <string>
#include <vector>

#include <qcustomplot.h>

namespace curvalon::chart_detail {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

QCPScatterStyle Circle(const QColor& colour, double size = 7);
// A round tick step near span / 5: 1, 2, 2.5 or 5 times a power of ten.
double RoundStep(double span);
void SetupChartLook(QCustomPlot* plot);
QCPGraph* AddPoints(QCustomPlot* plot, const QString& name, const QColor& colour);
void SetLine(QCPGraph* g, const std::vector<double>& xs, const std::vector<double>& ys, bool inLegend);
void HideLine(QCPGraph* g);

}  // namespace curvalon::chart_detail
