#pragma once
// The series of a chart: point series in observation order and hidden line graphs.
#include <QString>
#include <string>
#include <vector>

#include <qcustomplot.h>

namespace curvalon {

// A point series: the points in the order they were added (observation order), which is the
// order the readout and a click count in. The plot's graph is sorted by x for drawing, so the
// program never asks it for an index.
class PointSeries {
 public:
  PointSeries(QCustomPlot* plot, QCPGraph* graph);
  QCPGraph* graph() const { return graph_; }
  const std::vector<double>& xs() const { return xs_; }
  const std::vector<double>& ys() const { return ys_; }
  int count() const { return static_cast<int>(xs_.size()); }
  bool isActive() const { return active_; }

  void setPoints(std::vector<double> xs, std::vector<double> ys);
  void clear();
  void removeAt(int k);
  // Shown (and listed in the legend when the chart has one) or hidden.
  void setActive(bool on);
  // One mark per point with the observation's index label; nullptr or empty hides the marks.
  void setMarks(const std::vector<std::string>* labels);
  const std::vector<QString>& marks() const { return marks_; }

 private:
  void syncGraph();
  void syncMarks();

  QCustomPlot* plot_;
  QCPGraph* graph_;
  std::vector<double> xs_, ys_;
  std::vector<QString> marks_;
  std::vector<QCPItemText*> markItems_;
  bool active_ = false;
};

// A line graph added hidden and out of the legend (drawn once it has points).
QCPGraph* AddLine(QCustomPlot* plot, const QString& name, const QPen& pen);

}  // namespace curvalon
