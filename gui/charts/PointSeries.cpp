// Point series and line graphs of the charts.
#include "charts/PointSeries.h"

#include <algorithm>

#include "charts/ChartsDetail.h"

namespace curvalon {

namespace chart_detail {

QCPScatterStyle Circle(const QColor& colour, double size) {
  return QCPScatterStyle(QCPScatterStyle::ssCircle, colour.darker(130), colour, size);
}


// A point series draws its symbols whole at the border of the plot area: its clip reaches half
// a symbol beyond it. Points outside the axis ranges are still left out by the graph.
class PointGraph : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

 protected:
  QRect clipRect() const override {
    const int half = static_cast<int>(std::ceil(scatterStyle().size() / 2.0 + scatterStyle().pen().widthF())) + 1;
    return QCPGraph::clipRect().adjusted(-half, -half, half, half);
  }
};

QCPGraph* AddPoints(QCustomPlot* plot, const QString& name, const QColor& colour) {
  QCPGraph* g = new PointGraph(plot->xAxis, plot->yAxis);
  g->setName(name);
  g->setPen(QPen(colour));
  g->setLineStyle(QCPGraph::lsNone);
  g->setScatterStyle(Circle(colour));
  g->setVisible(false);
  g->removeFromLegend();
  return g;
}

void SetLine(QCPGraph* g, const std::vector<double>& xs, const std::vector<double>& ys, bool inLegend) {
  g->setData(QVector<double>(xs.begin(), xs.end()), QVector<double>(ys.begin(), ys.end()));
  g->setVisible(true);
  if (inLegend) g->addToLegend();
}

void HideLine(QCPGraph* g) {
  g->data()->clear();
  g->setVisible(false);
  g->removeFromLegend();
}

}  // namespace chart_detail

using namespace chart_detail;

QCPGraph* AddLine(QCustomPlot* plot, const QString& name, const QPen& pen) {
  QCPGraph* g = plot->addGraph();
  g->setName(name);
  g->setPen(pen);
  g->setLineStyle(QCPGraph::lsLine);
  g->setVisible(false);
  g->removeFromLegend();
  return g;
}

// ---- PointSeries ----------------------------------------------------------------------------

PointSeries::PointSeries(QCustomPlot* plot, QCPGraph* graph) : plot_(plot), graph_(graph) {
  // The graph holds the points inside the axis ranges only (its symbols are drawn beyond the
  // plot area's edge): a change of range chooses them again.
  for (QCPAxis* axis : {graph->keyAxis(), graph->valueAxis()})
    QObject::connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), graph, [this] { syncGraph(); });
}

void PointSeries::setPoints(std::vector<double> xs, std::vector<double> ys) {
  xs_ = std::move(xs);
  ys_ = std::move(ys);
  syncGraph();
  syncMarks();
}

void PointSeries::clear() {
  xs_.clear();
  ys_.clear();
  marks_.clear();
  syncGraph();
  syncMarks();
}

void PointSeries::removeAt(int k) {
  if (k < 0 || k >= count()) return;
  xs_.erase(xs_.begin() + k);
  ys_.erase(ys_.begin() + k);
  if (k < static_cast<int>(marks_.size())) marks_.erase(marks_.begin() + k);
  syncGraph();
  syncMarks();
}

void PointSeries::setActive(bool on) {
  active_ = on;
  graph_->setVisible(on);
  if (plot_->legend->visible() || on) {
    if (on)
      graph_->addToLegend();
    else
      graph_->removeFromLegend();
  }
  syncMarks();
}

void PointSeries::setMarks(const std::vector<std::string>* labels) {
  marks_.clear();
  if (labels)
    for (const std::string& t : *labels) marks_.push_back(Q(t));
  syncMarks();
}

void PointSeries::syncGraph() {
  const QCPRange kr = graph_->keyAxis()->range(), vr = graph_->valueAxis()->range();
  // A point on the border belongs to the plot whatever the last digit of the range says.
  const double ke = kr.size() * 1e-9, ve = vr.size() * 1e-9;
  QVector<double> keys, values;
  keys.reserve(static_cast<int>(xs_.size()));
  values.reserve(static_cast<int>(xs_.size()));
  for (std::size_t i = 0; i < xs_.size(); ++i) {
    if (xs_[i] < kr.lower - ke || xs_[i] > kr.upper + ke || ys_[i] < vr.lower - ve || ys_[i] > vr.upper + ve) continue;
    keys.push_back(xs_[i]);
    values.push_back(ys_[i]);
  }
  graph_->setData(keys, values);
}

void PointSeries::syncMarks() {
  const std::size_t wanted = active_ ? std::min(marks_.size(), xs_.size()) : 0;
  while (markItems_.size() > wanted) {
    plot_->removeItem(markItems_.back());
    markItems_.pop_back();
  }
  while (markItems_.size() < wanted) {
    auto* t = new QCPItemText(plot_);
    t->setClipToAxisRect(true);
    t->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    t->setPen(Qt::NoPen);
    t->setBrush(Qt::NoBrush);
    QFont f = t->font();
    f.setPointSize(8);
    t->setFont(f);
    // Five pixels above the symbol, no frame, transparent.
    t->setPadding(QMargins(0, 0, 0, 5));
    markItems_.push_back(t);
  }
  for (std::size_t i = 0; i < wanted; ++i) {
    markItems_[i]->position->setCoords(xs_[i], ys_[i]);
    markItems_[i]->setText(marks_[i]);
  }
}

}  // namespace curvalon
