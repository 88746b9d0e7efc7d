#pragma once
// The bands around the regression line in the scatter chart: the confidence band of the mean
// response and the prediction band of a new observation, each a lower and an upper line over
// the abscissas of the regression line. Hidden until shown; what is shown is kept for the
// curve export.
#include <vector>

#include "regression/Prediction.h"

class QCustomPlot;
class QCPGraph;

namespace curvalon {

class RegressionBands {
 public:
  explicit RegressionBands(QCustomPlot* scatter);

  // The bands at the abscissas xs (values[i] belongs to xs[i]); limits that could not be
  // formed leave gaps.
  void show(const std::vector<double>& xs, std::vector<TPredictedValue> values, double levelPercent);
  void clear();
  bool visible() const { return !values_.empty(); }
  const std::vector<TPredictedValue>& values() const { return values_; }
  double levelPercent() const { return levelPercent_; }

  QCPGraph* confidenceLower;
  QCPGraph* confidenceUpper;
  QCPGraph* predictionLower;
  QCPGraph* predictionUpper;

 private:
  QCustomPlot* plot_;
  std::vector<TPredictedValue> values_;
  double levelPercent_ = 5;
};

}  // namespace curvalon
