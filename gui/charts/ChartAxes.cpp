// Ticks, ranges and the look of the chart axes.
#include "charts/ChartAxes.h"

#include <algorithm>
#include <cmath>

#include "charts/ChartsDetail.h"

namespace curvalon {

namespace chart_detail {

// A round tick step near span / 5: 1, 2, 2.5 or 5 times a power of ten.
double RoundStep(double span) {
  const double raw = span / 5.0;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 2.5, 5.0})
    if (raw <= f * p * 1.0000001) return f * p;
  return 10.0 * p;
}

// The designed look of an axis: Arial 9 labels, major ticks 5 pixels outside, four minor
// ticks 2 pixels long between two major ones, a dashed grid.
void StyleAxis(QCPAxis* axis) {
  QFont label(QStringLiteral("Arial"));
  label.setPointSize(9);
  axis->setTickLabelFont(label);
  axis->setLabelFont(label);
  axis->setBasePen(QPen(Qt::black, 1));
  axis->setTickPen(QPen(Qt::black, 1));
  axis->setSubTickPen(QPen(Qt::black, 1));
  axis->setTickLengthIn(0);
  axis->setTickLengthOut(5);
  axis->setSubTickLengthIn(0);
  axis->setSubTickLengthOut(2);
  // Labels keep clear of the corner where the two axes' first labels meet.
  axis->setTickLabelPadding(6);
  axis->grid()->setPen(QPen(QColor(200, 200, 200), 0, Qt::DashLine));
  axis->grid()->setZeroLinePen(Qt::NoPen);
  TickerOf(axis);
}

void SetupChartLook(QCustomPlot* plot) {
  plot->setBackground(Qt::white);
  plot->setNoAntialiasingOnDrag(true);
  plot->axisRect()->setupFullAxesBox(true);
  for (QCPAxis* axis : plot->axisRect()->axes()) StyleAxis(axis);
  plot->xAxis2->setTickLabels(false);
  plot->yAxis2->setTickLabels(false);
  // The top and right axes close the box; the grid belongs to the bottom and left ones.
  plot->xAxis2->grid()->setVisible(false);
  plot->yAxis2->grid()->setVisible(false);
  plot->setAntialiasedElements(QCP::aeScatters | QCP::aePlottables | QCP::aeItems);
}


}  // namespace chart_detail

using namespace chart_detail;

double ChartTicker::getTickStep(const QCPRange& range) {
  // A fixed increment that would put more than a thousand ticks on the axis is left to the
  // chart: the labels could not be told apart anyway.
  if (step > 0 && range.size() / step <= 1000.0) return step;
  return QCPAxisTicker::getTickStep(range);
}

int ChartTicker::getSubTickCount(double) { return std::max(subTicks, 0); }

QVector<double> ChartTicker::createTickVector(double tickStep, const QCPRange& range) {
  if (!logarithmic || range.lower <= 0 || range.upper <= 0) return QCPAxisTicker::createTickVector(tickStep, range);
  // Decades, one beyond each end.
  QVector<double> ticks;
  const int lo = static_cast<int>(std::floor(std::log10(range.lower))) - 1;
  const int hi = static_cast<int>(std::ceil(std::log10(range.upper))) + 1;
  for (int k = lo; k <= hi && ticks.size() < 700; ++k) ticks.push_back(std::pow(10.0, k));
  return ticks;
}

ChartTicker* TickerOf(QCPAxis* axis) {
  if (auto* t = dynamic_cast<ChartTicker*>(axis->ticker().data())) return t;
  QSharedPointer<ChartTicker> t(new ChartTicker);
  axis->setTicker(t);
  return t.data();
}

namespace {

// The top or right axis that closes the box opposite a bottom or left one takes its ticks.
void MirrorTicks(QCPAxis* axis) {
  QCPAxis* partner = nullptr;
  if (axis->axisType() == QCPAxis::atBottom) partner = axis->axisRect()->axis(QCPAxis::atTop);
  if (axis->axisType() == QCPAxis::atLeft) partner = axis->axisRect()->axis(QCPAxis::atRight);
  if (!partner) return;
  TickerOf(partner)->step = TickerOf(axis)->step;
  partner->setRange(axis->range());
}

// A logarithmic axis cannot show 0 or below: its range starts at the smallest positive value
// (or a thousandth of the top).
void KeepLogRangePositive(QCPAxis* axis, double& lo, double& hi, const std::vector<double>& values) {
  if (axis->scaleType() != QCPAxis::stLogarithmic || lo > 0) return;
  double smallest = 0;
  for (double v : values)
    if (v > 0 && (smallest == 0 || v < smallest)) smallest = v;
  if (hi <= 0) hi = 1;
  lo = smallest > 0 && smallest < hi ? smallest : hi / 1000.0;
}

}  // namespace

void ApplyFixedAxis(QCPAxis* axis, const TFixedAxis& range) {
  ChartTicker* ticker = TickerOf(axis);
  ticker->step = range.increment > 0 ? range.increment : 0;
  double lo = range.minimum, hi = range.maximum;
  if (lo == hi) {
    lo -= 1;
    hi += 1;
  }
  KeepLogRangePositive(axis, lo, hi, {});
  axis->setRange(lo, hi);
  MirrorTicks(axis);
}

void ApplyAxisRange(QCPAxis* axis, const TAxisRange& range, const std::vector<double>& values) {
  if (!range.automatic) {
    ChartTicker* ticker = TickerOf(axis);
    // A refused increment leaves the one the axis had.
    const double step = range.incrementRefused ? ticker->step : range.increment;
    double lo = range.minimum, hi = range.maximum;
    if (lo == hi) {
      lo -= 1;
      hi += 1;
    }
    KeepLogRangePositive(axis, lo, hi, values);
    ticker->step = step > 0 ? step : 0;
    axis->setRange(lo, hi);
    MirrorTicks(axis);
    return;
  }
  double lo = 0, hi = 1;
  if (!values.empty()) {
    const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
    lo = *mn;
    hi = *mx;
  }
  if (!(hi > lo)) {
    const double pad = lo == 0 ? 1.0 : std::abs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  ChartTicker* ticker = TickerOf(axis);
  if (axis->scaleType() == QCPAxis::stLogarithmic) {
    KeepLogRangePositive(axis, lo, hi, values);
    ticker->step = 0;
    axis->setRange(lo, hi);
    MirrorTicks(axis);
    return;
  }
  const double step = RoundStep(hi - lo);
  lo = std::floor(lo / step + 1e-9) * step;
  hi = std::ceil(hi / step - 1e-9) * step;
  ticker->step = step;
  axis->setRange(lo, hi);
  MirrorTicks(axis);
}

}  // namespace curvalon
