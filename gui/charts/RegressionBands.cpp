#include "charts/RegressionBands.h"

#include <qcustomplot.h>

#include "charts/Charts.h"

namespace curvalon {


RegressionBands::RegressionBands(QCustomPlot* scatter) : plot_(scatter) {
  // The colour of the regression line, dashed for the mean response and dotted for a new
  // observation, so that the curve stays the strongest line.
  QPen confidence(QColor(0, 128, 255), 1, Qt::DashLine);
  QPen prediction(QColor(0, 128, 255), 1, Qt::DotLine);
  confidenceLower = AddLine(plot_, QStringLiteral("Confidence band"), confidence);
  confidenceUpper = AddLine(plot_, QStringLiteral("Confidence band (upper)"), confidence);
  predictionLower = AddLine(plot_, QStringLiteral("Prediction band"), prediction);
  predictionUpper = AddLine(plot_, QStringLiteral("Prediction band (upper)"), prediction);
}

void RegressionBands::show(const std::vector<double>& xs, std::vector<TPredictedValue> values, double levelPercent) {
  const int n = static_cast<int>(std::min(xs.size(), values.size()));
  QVector<double> keys(n), lo(n), hi(n), plo(n), phi(n);
  for (int i = 0; i < n; ++i) {
    const TPredictedValue& v = values[static_cast<std::size_t>(i)];
    keys[i] = xs[static_cast<std::size_t>(i)];
    // NaN leaves a gap in the line.
    lo[i] = v.lower;
    hi[i] = v.upper;
    plo[i] = v.predLower;
    phi[i] = v.predUpper;
  }
  confidenceLower->setData(keys, lo, true);
  confidenceUpper->setData(keys, hi, true);
  predictionLower->setData(keys, plo, true);
  predictionUpper->setData(keys, phi, true);
  for (QCPGraph* g : {confidenceLower, confidenceUpper, predictionLower, predictionUpper}) g->setVisible(true);
  // One legend entry per band.
  confidenceLower->addToLegend();
  predictionLower->addToLegend();
  values_ = std::move(values);
  values_.resize(static_cast<std::size_t>(n));
  levelPercent_ = levelPercent;
  plot_->replot();
}

void RegressionBands::clear() {
  for (QCPGraph* g : {confidenceLower, confidenceUpper, predictionLower, predictionUpper}) {
    g->data()->clear();
    g->setVisible(false);
    g->removeFromLegend();
  }
  values_.clear();
}

}  // namespace curvalon
