#pragma once
// The axes of the charts: the ticker every axis takes and the ranges axis records give.
#include <vector>

#include <qcustomplot.h>

#include "chartlook/AxisScaling.h"
#include "chartlook/ChartLook.h"
#include "regression/Residuals.h"

namespace curvalon {

// The ticks of every chart axis: the major increment an axis record fixes (or the chart's own
// choice when it is 0), the number of minor ticks between two major ones, and decades on a
// logarithmic axis.
class ChartTicker : public QCPAxisTicker {
 public:
  double step = 0;
  int subTicks = 4;
  bool logarithmic = false;

 protected:
  double getTickStep(const QCPRange& range) override;
  int getSubTickCount(double tickStep) override;
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
};
// The axis's ticker, installed in place of any other kind.
ChartTicker* TickerOf(QCPAxis* axis);

// Axis helpers shared by the charts.
void ApplyFixedAxis(QCPAxis* axis, const TFixedAxis& range);
// A range record on an axis: automatic scaling widens the values' range to whole multiples of
// a round tick step (the chart's own choice); optimised and manual take the record.
void ApplyAxisRange(QCPAxis* axis, const TAxisRange& range, const std::vector<double>& values);

}  // namespace curvalon
