/*
 * Draws and drives three QCustomPlot charts: the scatter chart with its fitted and initial curves,
 * the residual chart and the Q-Q chart. PointSeries keeps the full list of points of one series
 * and hands its graph only the points inside the axis ranges, with optional text marks above them.
 * ChartView filters the mouse and key events of one plot, finds the point under the pointer,
 * places a readout cross and emits readout, click and Escape signals. ChartTicker, ApplyAxisRange
 * and ApplyFixedAxis set each axis's range and tick step and copy them to the top or right axis.
 * ChartSet owns the series, lines, highlight graphs and the title and legend layout around the
 * scatter plot, and its draw methods fill them from the analysis state and replot.
 */
#include "Charts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "regression/Model.h"
#include "regression/ResidualTexts.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

// A point counts as under the pointer only when both its pixel distances are strictly below this,
// so the hit box is 8 pixels wide and high.
constexpr double kNearPixels = 4.0;
constexpr int kCrossHalf = 10;  // the readout cross is 20 pixels wide and high
// CurvePoints makes n + 1 points, so the initial line has 501 evaluated positions across the x
// axis.
constexpr int kInitialLinePoints = 500;
// Asked by prompter().question when an observation cannot be evaluated; a yes answer stops the
// drawing.
const char* const kAskStop = "中止しますか。";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The outline is a darker shade (factor 130) of the fill colour; data symbols use size 7,
// highlights size 9.
QCPScatterStyle Circle(const QColor& colour, double size = 7) {
  return QCPScatterStyle(QCPScatterStyle::ssCircle, colour.darker(130), colour, size);
}

// Scratch explanatory values of one observation, index 0 unused.
std::vector<double> ObservationX(const TAnalysisState& s, int i) {
  // Sized ni + 1 so that slot k holds explanatory variable k as s.X numbers them; slot 0 stays 0.
  std::vector<double> xi(static_cast<std::size_t>(s.ni) + 1, 0.0);
  for (int k = 1; k <= s.ni; ++k) xi[static_cast<std::size_t>(k)] = s.X(i, k);
  return xi;
}

// The model value, or nullopt when the evaluation fails.
std::optional<double> TryYest(TAnalysisState& s, const std::vector<double>& xi, const std::vector<double>& C) {
  // A thrown exception and a non-finite result (NaN or infinity) both give nullopt, so callers
  // skip that point instead of drawing it.
  try {
    const double v = Yest(s, xi, C);
    if (std::isfinite(v)) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Points of the model curve over [lo, hi] in n steps; points where the model cannot be
// evaluated are left out. With several x the curve is the diagonal predicted = observed.
void CurvePoints(TAnalysisState& s, const std::vector<double>& C, double lo, double hi, int n,
                 std::vector<double>& xs, std::vector<double>& ys) {
  // Reused for every step; with one x only slot 1 changes.
  std::vector<double> xi(static_cast<std::size_t>(s.ni) + 1, 0.0);
  for (int i = 0; i <= n; ++i) {
    // Example: lo 0, hi 10, n 5 gives 0, 2, 4, 6, 8, 10. Callers pass max(N, 1) or 500, so n is at
    // least 1.
    const double v = lo + i * (hi - lo) / n;
    if (s.ni == 1) {
      xi[1] = v;
      const auto f = TryYest(s, xi, C);
      if (!f) continue;
      xs.push_back(v);
      ys.push_back(*f);
    } else {
      // No model call here: both coordinates are v, giving the diagonal that the
      // observed-against-predicted points are compared with.
      xs.push_back(v);
      ys.push_back(v);
    }
  }
}

// A round tick step near span / 5: 1, 2, 2.5 or 5 times a power of ten.
double RoundStep(double span) {
  // Example: span 12 gives raw 2.4 and p 1, and 2.5 is the first factor not below 2.4, so the step
  // is 2.5; span 37 gives raw 7.4, no factor up to 5 reaches it, so the step is 10.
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
  // Installs a ChartTicker when the axis has none, so the step and sub-tick settings below always
  // have a ticker to reach.
  TickerOf(axis);
}

void SetupChartLook(QCustomPlot* plot) {
  plot->setBackground(Qt::white);
  plot->setNoAntialiasingOnDrag(true);
  // With its argument true, the top and right axes are shown and follow the ranges of the bottom
  // and left ones.
  plot->axisRect()->setupFullAxesBox(true);
  for (QCPAxis* axis : plot->axisRect()->axes()) StyleAxis(axis);
  plot->xAxis2->setTickLabels(false);
  plot->yAxis2->setTickLabels(false);
  // The top and right axes close the box; the grid belongs to the bottom and left ones.
  plot->xAxis2->grid()->setVisible(false);
  plot->yAxis2->grid()->setVisible(false);
  plot->setAntialiasedElements(QCP::aeScatters | QCP::aePlottables | QCP::aeItems);
}

// A point series draws its symbols whole at the border of the plot area: its clip reaches half
// a symbol beyond it. Points outside the axis ranges are still left out by the graph.
class PointGraph : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

 protected:
  QRect clipRect() const override {
    // Example: a size 7 symbol with a pen 1 pixel wide gives ceil(3.5 + 1) + 1 = 6 pixels added on
    // every side of the normal clip.
    const int half = static_cast<int>(std::ceil(scatterStyle().size() / 2.0 + scatterStyle().pen().widthF())) + 1;
    return QCPGraph::clipRect().adjusted(-half, -half, half, half);
  }
};

QCPGraph* AddPoints(QCustomPlot* plot, const QString& name, const QColor& colour) {
  // Graphs added later are drawn over earlier ones on the same layer, which is why ChartSet adds
  // the highlight graphs last.
  QCPGraph* g = new PointGraph(plot->xAxis, plot->yAxis);
  g->setName(name);
  g->setPen(QPen(colour));
  g->setLineStyle(QCPGraph::lsNone);
  g->setScatterStyle(Circle(colour));
  // Hidden and out of the legend until PointSeries::setActive turns it on.
  g->setVisible(false);
  g->removeFromLegend();
  return g;
}

// Replaces all data; the zero and reference lines pass false so they never appear in the legend.
void SetLine(QCPGraph* g, const std::vector<double>& xs, const std::vector<double>& ys, bool inLegend) {
  g->setData(QVector<double>(xs.begin(), xs.end()), QVector<double>(ys.begin(), ys.end()));
  g->setVisible(true);
  if (inLegend) g->addToLegend();
}

void HideLine(QCPGraph* g) {
  // Clearing the data keeps an old curve from coming back when the graph is shown again before new
  // data is set.
  g->data()->clear();
  g->setVisible(false);
  g->removeFromLegend();
}

// Fills fitted with the model values from s.C at all NS observations and covDiag with the diagonal
// of s.cov, then gathers these with the analysis state into the input for the residual
// computation.
TResidualInput ResidualInput(TAnalysisState& s, std::vector<double>& fitted, std::vector<double>& covDiag) {
  fitted.assign(static_cast<std::size_t>(s.NS), 0.0);
  TModelEvaluator(s).Values(s.C.data(), 0, static_cast<std::size_t>(s.NS), fitted.data());
  covDiag.clear();
  // A covariance row shorter than its own index contributes 0 instead of being read past its end.
  for (std::size_t j = 0; j < s.cov.size(); ++j) covDiag.push_back(j < s.cov[j].size() ? s.cov[j][j] : 0.0);
  TResidualInput in;
  in.n = s.NS;
  in.m = s.ni;
  in.y = s.y;
  in.x = s.x;
  in.wt = s.Wt;
  in.fitted = fitted;
  in.RSD = s.RSD;
  in.dmean = s.dmean;
  in.covDiag = covDiag;
  in.WWsum = s.WWsum;
  return in;
}

}  // namespace

// A plain graph on the plot's bottom and left axes, hidden and out of the legend until SetLine
// fills it.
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

// xs and ys must have the same length: syncGraph and the marks index ys_ with the positions of
// xs_.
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

// An index out of range is ignored; a mark is erased only when one exists at k, so marks stay
// paired with the remaining points by position.
void PointSeries::removeAt(int k) {
  if (k < 0 || k >= count()) return;
  xs_.erase(xs_.begin() + k);
  ys_.erase(ys_.begin() + k);
  if (k < static_cast<int>(marks_.size())) marks_.erase(marks_.begin() + k);
  syncGraph();
  syncMarks();
}

// The legend entry is added on activation and removed on deactivation only while the legend is
// shown; with a hidden legend, deactivating leaves the entry as it was.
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
    // Only the graph's copy is filtered; xs_ and ys_ keep every point for hit tests and
    // highlights.
    if (xs_[i] < kr.lower - ke || xs_[i] > kr.upper + ke || ys_[i] < vr.lower - ve || ys_[i] > vr.upper + ve) continue;
    keys.push_back(xs_[i]);
    values.push_back(ys_[i]);
  }
  graph_->setData(keys, values);
}

void PointSeries::syncMarks() {
  // Marks exist only while the series is active, and only for the first min(marks, points) points.
  const std::size_t wanted = active_ ? std::min(marks_.size(), xs_.size()) : 0;
  while (markItems_.size() > wanted) {
    // QCustomPlot::removeItem also deletes the item, so the pointer is dropped right after.
    plot_->removeItem(markItems_.back());
    markItems_.pop_back();
  }
  // Existing text items are reused; new ones are created only up to the wanted count.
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
    // Placed in plot coordinates, so a mark moves with its point when the range changes and is
    // clipped with the axis rect.
    markItems_[i]->position->setCoords(xs_[i], ys_[i]);
    markItems_[i]->setText(marks_[i]);
  }
}

// ---- ChartView ------------------------------------------------------------------------------

ChartView::ChartView(QCustomPlot* plot, QObject* parent) : QObject(parent), plot_(plot) {
  // Both halves of the cross use absolute pixel positions and no clip, so they stay where
  // placeCross puts them whatever the axis ranges do.
  auto makeCross = [plot]() {
    auto* line = new QCPItemLine(plot);
    line->setPen(QPen(Qt::blue, 1));
    line->setClipToAxisRect(false);
    line->start->setType(QCPItemPosition::ptAbsolute);
    line->end->setType(QCPItemPosition::ptAbsolute);
    line->setVisible(false);
    line->setSelectable(false);
    return line;
  };
  crossH_ = makeCross();
  crossV_ = makeCross();
  // Mouse tracking sends move events without a button held; strong focus lets the Escape key reach
  // the event filter.
  plot->setMouseTracking(true);
  plot->setFocusPolicy(Qt::StrongFocus);
  plot->installEventFilter(this);
}

// k must be a valid index of the series; the pixel comes from the series' own key and value axes.
QPointF ChartView::pixelOf(const PointSeries& series, int k) const {
  const QCPGraph* g = series.graph();
  return {g->keyAxis()->coordToPixel(series.xs()[static_cast<std::size_t>(k)]),
          g->valueAxis()->coordToPixel(series.ys()[static_cast<std::size_t>(k)])};
}

ChartView::Hit ChartView::hitTest(const QPointF& pos) const {
  // A pointer outside the axis rect never hits, even over a symbol drawn beyond the border.
  if (!plot_->axisRect()->rect().contains(pos.toPoint())) return {};
  for (PointSeries* series : pointSeries) {
    if (!series->isActive()) continue;
    const QCPAxis* kx = series->graph()->keyAxis();
    const QCPAxis* vy = series->graph()->valueAxis();
    // Compare in axis coordinates: the 4-pixel box around the pointer, converted once.
    const double x0 = kx->pixelToCoord(pos.x() - kNearPixels), x1 = kx->pixelToCoord(pos.x() + kNearPixels);
    const double y0 = vy->pixelToCoord(pos.y() - kNearPixels), y1 = vy->pixelToCoord(pos.y() + kNearPixels);
    const double xlo = std::min(x0, x1), xhi = std::max(x0, x1), ylo = std::min(y0, y1), yhi = std::max(y0, y1);
    const auto& xs = series->xs();
    const auto& ys = series->ys();
    for (std::size_t k = 0; k < xs.size(); ++k) {
      // Strict bounds in coordinates first, then the exact pixel test; the first active series in
      // list order and its lowest matching index win.
      if (xs[k] <= xlo || xs[k] >= xhi || ys[k] <= ylo || ys[k] >= yhi) continue;
      const QPointF p = pixelOf(*series, static_cast<int>(k));
      if (std::abs(p.x() - pos.x()) < kNearPixels && std::abs(p.y() - pos.y()) < kNearPixels)
        return {series, static_cast<int>(k)};
    }
  }
  return {};
}

void ChartView::clearReadout() {
  // A pixel x of 0 is the state placeCross and mouseMoved read as no cross shown.
  PrePos = QPointF();
  PreDataID = -1;
  placeCross();
}

void ChartView::placeCross() {
  const bool on = PrePos.x() != 0;
  crossH_->setVisible(on);
  crossV_->setVisible(on);
  if (on) {
    // Each line runs kCrossHalf pixels to both sides of the point's pixel.
    crossH_->start->setCoords(PrePos.x() - kCrossHalf, PrePos.y());
    crossH_->end->setCoords(PrePos.x() + kCrossHalf, PrePos.y());
    crossV_->start->setCoords(PrePos.x(), PrePos.y() - kCrossHalf);
    crossV_->end->setCoords(PrePos.x(), PrePos.y() + kCrossHalf);
  }
  // A queued replot merges the many replots a stream of mouse moves would ask for into one.
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::mouseMoved(const QPointF& pos) {
  if (!plot_->axisRect()->rect().contains(pos.toPoint())) return;
  const Hit hit = hitTest(pos);
  if (hit) {
    const double x = hit.series->xs()[static_cast<std::size_t>(hit.index)];
    const double y = hit.series->ys()[static_cast<std::size_t>(hit.index)];
    emit readout(QStringLiteral("x=") + Q(FormatGeneral(x)) + QStringLiteral(", y=") + Q(FormatGeneral(y)));
    PrePos = pixelOf(*hit.series, hit.index);
    PreDataID = hit.index;
    placeCross();
  } else if (PrePos.x() != 0) {
    emit readout(QString());
    clearReadout();
  }
}

bool ChartView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == plot_) {
    switch (event->type()) {
      case QEvent::MouseMove:
        mouseMoved(static_cast<QMouseEvent*>(event)->position());
        break;
      case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
          const Hit hit = hitTest(me->position());
          if (hit) {
            emit symbolClicked(hit.series, hit.index);
            // Returning true consumes the press so the plot does not also start a drag; presses
            // off a point pass through.
            return true;
          }
        }
        break;
      }
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
          emit escapePressed();
          return true;
        }
        break;
      case QEvent::Resize:
        // Screen positions change with the size; the cross would point at nothing.
        if (PrePos.x() != 0) clearReadout();
        break;
      default:
        break;
    }
  }
  // Events not consumed above go on to the plot unchanged.
  return QObject::eventFilter(watched, event);
}

// ---- Axis helpers ---------------------------------------------------------------------------

double ChartTicker::getTickStep(const QCPRange& range) {
  // A fixed increment that would put more than a thousand ticks on the axis is left to the
  // chart: the labels could not be told apart anyway.
  if (step > 0 && range.size() / step <= 1000.0) return step;
  // Example: a range 0 to 100 with a step of 0.05 would need 2000 ticks, so the automatic step is
  // used.
  return QCPAxisTicker::getTickStep(range);
}

// A negative count is treated as no sub ticks.
int ChartTicker::getSubTickCount(double) { return std::max(subTicks, 0); }

QVector<double> ChartTicker::createTickVector(double tickStep, const QCPRange& range) {
  // Linear axes, and log axes whose range touches 0 or below, keep the ordinary tick placement.
  if (!logarithmic || range.lower <= 0 || range.upper <= 0) return QCPAxisTicker::createTickVector(tickStep, range);
  // Decades, one beyond each end.
  QVector<double> ticks;
  // Example: range 3 to 450 gives lo floor(0.48) - 1 = -1 and hi ceil(2.65) + 1 = 4, so ticks at
  // 0.1, 1, 10, 100, 1000 and 10000; at most 700 ticks are made.
  const int lo = static_cast<int>(std::floor(std::log10(range.lower))) - 1;
  const int hi = static_cast<int>(std::ceil(std::log10(range.upper))) + 1;
  for (int k = lo; k <= hi && ticks.size() < 700; ++k) ticks.push_back(std::pow(10.0, k));
  return ticks;
}

ChartTicker* TickerOf(QCPAxis* axis) {
  // An axis that already carries a ChartTicker keeps it and its settings.
  if (auto* t = dynamic_cast<ChartTicker*>(axis->ticker().data())) return t;
  QSharedPointer<ChartTicker> t(new ChartTicker);
  // The axis's shared pointer owns the new ticker; the returned pointer stays valid while the axis
  // keeps it.
  axis->setTicker(t);
  return t.data();
}

namespace {

// The top or right axis that closes the box opposite a bottom or left one takes its ticks.
void MirrorTicks(QCPAxis* axis) {
  QCPAxis* partner = nullptr;
  // Only bottom and left axes have a partner; a top or right axis passed in returns without
  // change.
  if (axis->axisType() == QCPAxis::atBottom) partner = axis->axisRect()->axis(QCPAxis::atTop);
  if (axis->axisType() == QCPAxis::atLeft) partner = axis->axisRect()->axis(QCPAxis::atRight);
  if (!partner) return;
  // The partner copies only the step and the range, so its ticks line up with its partner's.
  TickerOf(partner)->step = TickerOf(axis)->step;
  partner->setRange(axis->range());
}

// A logarithmic axis cannot show 0 or below: its range starts at the smallest positive value
// (or a thousandth of the top).
void KeepLogRangePositive(QCPAxis* axis, double& lo, double& hi, const std::vector<double>& values) {
  // Only logarithmic axes whose lower end is 0 or below are changed.
  if (axis->scaleType() != QCPAxis::stLogarithmic || lo > 0) return;
  double smallest = 0;
  for (double v : values)
    if (v > 0 && (smallest == 0 || v < smallest)) smallest = v;
  if (hi <= 0) hi = 1;
  // Example: values 0, 0.2 and 5 with hi 10 give lo 0.2; with no positive value lo becomes 10 /
  // 1000 = 0.01; a hi of 0 or below first becomes 1, giving lo 0.001.
  lo = smallest > 0 && smallest < hi ? smallest : hi / 1000.0;
}

}  // namespace

void ApplyFixedAxis(QCPAxis* axis, const TFixedAxis& range) {
  ChartTicker* ticker = TickerOf(axis);
  // An increment of 0 or below sets step 0, which getTickStep treats as automatic.
  ticker->step = range.increment > 0 ? range.increment : 0;
  double lo = range.minimum, hi = range.maximum;
  // Equal ends are widened by 1 each way, e.g. 5 to 5 becomes 4 to 6, so the range has a size.
  if (lo == hi) {
    lo -= 1;
    hi += 1;
  }
  // No values are passed, so a logarithmic axis that needs it starts at a thousandth of its top.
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
  // With no values the automatic range is 0 to 1.
  double lo = 0, hi = 1;
  if (!values.empty()) {
    const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
    lo = *mn;
    hi = *mx;
  }
  // Equal values are padded by a tenth of their size, or by 1 at 0: all values 20 give 18 to 22.
  // The negated test also catches NaN ends.
  if (!(hi > lo)) {
    const double pad = lo == 0 ? 1.0 : std::abs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  ChartTicker* ticker = TickerOf(axis);
  if (axis->scaleType() == QCPAxis::stLogarithmic) {
    KeepLogRangePositive(axis, lo, hi, values);
    // Logarithmic axes take the decade ticks of createTickVector, so no fixed step is kept.
    ticker->step = 0;
    axis->setRange(lo, hi);
    MirrorTicks(axis);
    return;
  }
  // Example: values 3 to 41 give span 38, step 10, lo floor(0.3) * 10 = 0 and hi ceil(4.1) * 10 =
  // 50. The 1e-9 keeps an end already on a multiple of the step from moving a whole step outward
  // through rounding.
  const double step = RoundStep(hi - lo);
  lo = std::floor(lo / step + 1e-9) * step;
  hi = std::ceil(hi / step - 1e-9) * step;
  ticker->step = step;
  axis->setRange(lo, hi);
  MirrorTicks(axis);
}

// ---- ChartSet -------------------------------------------------------------------------------

ChartSet::ChartSet(QCustomPlot* scatter, QCustomPlot* residual, QCustomPlot* qq, QObject* parent)
    : QObject(parent) {
  // Every axis's range right after styling is recorded so resetRanges can restore it.
  for (QCustomPlot* plot : {scatter, residual, qq}) {
    SetupChartLook(plot);
    for (QCPAxis* axis : plot->axisRect()->axes()) startRanges_.push_back({axis, {axis->range().lower, axis->range().upper}});
  }
  scatterView = new ChartView(scatter, this);

  // Adding order sets drawing order: the regression line under the data, the initial line and
  // spline over it, the highlight on top.
  regression = AddLine(scatter, QStringLiteral("Regression"), QPen(QColor(0, 128, 255), 2));
  data = new PointSeries(scatter, AddPoints(scatter, QStringLiteral("Data"), Qt::red));
  initialLine = AddLine(scatter, QStringLiteral("Initial Line"), QPen(QColor(0, 255, 0), 2));
  spline = AddLine(scatter, QStringLiteral("Spline"), QPen(Qt::red, 2));
  highlightScatter_ = AddPoints(scatter, QStringLiteral("Highlight"), Qt::yellow);

  // Around the plot area: a row for the chart title, and a holder on each side for the
  // legend; the empty ones take no room.
  QCPLayoutGrid* layout = scatter->plotLayout();
  layout->setRowSpacing(0);
  layout->setColumnSpacing(0);
  QCPAxisRect* rect = scatter->axisRect();
  // The axis rect is taken out and the empty grid simplified so the layout can be rebuilt: row 0
  // the title, row 1 the top legend, row 2 left legend, plot and right legend, row 3 the bottom
  // legend.
  layout->take(rect);
  layout->simplify();
  auto holder = [scatter] {
    auto* g = new QCPLayoutGrid;
    g->setRowSpacing(0);
    g->setColumnSpacing(0);
    return g;
  };
  titleHolder_ = holder();
  for (auto& h : legendHolders_) h = holder();
  layout->addElement(0, 1, titleHolder_);
  layout->addElement(1, 1, legendHolders_[lpTop]);
  layout->addElement(2, 0, legendHolders_[lpLeft]);
  layout->addElement(2, 1, rect);
  layout->addElement(2, 2, legendHolders_[lpRight]);
  layout->addElement(3, 1, legendHolders_[lpBottom]);
  // The near-zero stretch factors give the holders only the room their contents need; the axis
  // rect takes the rest.
  layout->setRowStretchFactors({0.001, 0.001, 1.0, 0.001});
  layout->setColumnStretchFactors({0.001, 1.0, 0.001});
  title_ = new QCPTextElement(scatter, QString(), QFont(QStringLiteral("Arial"), 12));
  title_->setMargins(QMargins(4, 4, 4, 2));
  // The legend leaves the axis rect's inset layout so placeLegend can put it in a holder outside
  // the plot area.
  if (QCPLayoutElement* inRect = scatter->legend)
    if (auto* inset = qobject_cast<QCPLayoutInset*>(inRect->layout())) inset->take(scatter->legend);
  scatter->legend->setBorderPen(Qt::NoPen);
  scatter->legend->setMargins(QMargins(4, 2, 4, 2));
  scatter->legend->setVisible(true);
  // Both calls also put spacers into the holders left empty.
  setTitleVisible(false);
  placeLegend();
  // Margins are percentages of the widget size, so they are recomputed before every replot.
  connect(scatter, &QCustomPlot::beforeReplot, this, [this] { applyMargins(); });

  zeroLine = AddLine(residual, QStringLiteral("Zero"), QPen(Qt::black, 1));
  residuals = new PointSeries(residual, AddPoints(residual, QStringLiteral("Residual"), Qt::red));
  highlightResidual_ = AddPoints(residual, QStringLiteral("Highlight"), Qt::yellow);
  referenceLine = AddLine(qq, QStringLiteral("Reference"), QPen(Qt::black, 1));
  qqPoints = new PointSeries(qq, AddPoints(qq, QStringLiteral("QQ"), Qt::red));
  highlightQQ_ = AddPoints(qq, QStringLiteral("Highlight"), Qt::yellow);
  // The residual and Q-Q charts show no legend.
  residual->legend->setVisible(false);
  qq->legend->setVisible(false);

  scatterView->pointSeries = {data};
  residualView = new ChartView(residual, this);
  residualView->pointSeries = {residuals};
  qqView = new ChartView(qq, this);
  qqView->pointSeries = {qqPoints};
  // The highlight symbols are larger than the size 7 data symbols so they ring the point clicked.
  for (QCPGraph* h : {highlightScatter_, highlightResidual_, highlightQQ_}) h->setScatterStyle(Circle(Qt::yellow, 9));
}

ChartSet::~ChartSet() {
  // Only the three PointSeries are deleted here; the graphs, items and views are not.
  delete data;
  delete residuals;
  delete qqPoints;
}

QCPAxis* ChartSet::scatterAxis(TChartAxisId id) const {
  QCustomPlot* plot = scatterView->plot();
  switch (id) {
    case caBottom:
      return plot->xAxis;
    case caLeft:
      return plot->yAxis;
    case caTop:
      return plot->xAxis2;
    case caRight:
      return plot->yAxis2;
  }
  // An id outside the four cases falls back to the bottom axis.
  return plot->xAxis;
}

QStringList ChartSet::titleLines() const {
  const QString t = title_->text();
  // An empty title gives an empty list rather than one empty line.
  return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

void ChartSet::setTitleLines(const QStringList& lines) { title_->setText(lines.join(QLatin1Char('\n'))); }

namespace {

// Empties a holder; the legend and the title are kept, spacers go.
void EmptyHolder(QCPLayoutGrid* h, const QCPLayoutElement* keep1, const QCPLayoutElement* keep2) {
  // Elements are taken in reverse index order; simplify then drops the rows and columns left
  // empty.
  for (int i = h->elementCount() - 1; i >= 0; --i) {
    QCPLayoutElement* e = h->elementAt(i);
    if (!e) continue;
    h->take(e);
    // The legend and title are reused later, so only the spacers are deleted.
    if (e != keep1 && e != keep2) delete e;
  }
  h->simplify();
}

// An empty holder still holds a spacer: a grid without elements would cap the width or height
// of its whole column or row at nothing.
void FillEmptyHolder(QCustomPlot* plot, QCPLayoutGrid* h) {
  // A holder whose first cell is empty after simplify also gets a spacer.
  if (h->elementCount() == 0 || !h->elementAt(0)) h->addElement(0, 0, new QCPLayoutElement(plot));
}

}  // namespace

void ChartSet::setTitleVisible(bool on) {
  titleVisible_ = on;
  QCustomPlot* plot = scatterView->plot();
  // The holder is rebuilt on every call, so repeated calls never add the title twice.
  EmptyHolder(titleHolder_, title_, nullptr);
  if (on) titleHolder_->addElement(0, 0, title_);
  FillEmptyHolder(plot, titleHolder_);
  title_->setVisible(on);
  // A title taken out of the layout keeps its last place: out of the way.
  if (!on) title_->setOuterRect(QRect());
}

bool ChartSet::legendVisible() const { return scatterView->plot()->legend->visible(); }

void ChartSet::setLegendVisible(bool on) {
  scatterView->plot()->legend->setVisible(on);
  placeLegend();
}

void ChartSet::setLegendPosition(TLegendPosition position) {
  legendPosition_ = position;
  placeLegend();
}

void ChartSet::placeLegend() {
  QCustomPlot* plot = scatterView->plot();
  QCPLegend* legend = plot->legend;
  // All four holders are emptied first so the legend ends up in at most one of them.
  for (QCPLayoutGrid* h : legendHolders_) EmptyHolder(h, legend, nullptr);
  if (legend->visible()) {
    QCPLayoutGrid* h = legendHolders_[static_cast<std::size_t>(legendPosition_)];
    const bool across = legendPosition_ == lpTop || legendPosition_ == lpBottom;
    // Top and bottom legends fill columns first so their entries run across.
    legend->setFillOrder(across ? QCPLegend::foColumnsFirst : QCPLegend::foRowsFirst);
    // The legend at its own size, centred by two stretching spacers.
    if (across) {
      h->addElement(0, 0, new QCPLayoutElement(plot));
      h->addElement(0, 1, legend);
      h->addElement(0, 2, new QCPLayoutElement(plot));
      h->setColumnStretchFactors({1.0, 0.001, 1.0});
    } else {
      h->addElement(0, 0, new QCPLayoutElement(plot));
      h->addElement(1, 0, legend);
      h->addElement(2, 0, new QCPLayoutElement(plot));
      h->setRowStretchFactors({1.0, 0.001, 1.0});
    }
  } else {
    // A hidden legend keeps its last rectangle otherwise, like the title.
    legend->setOuterRect(QRect());
  }
  // Run after placing the legend, so every holder holds at least a spacer.
  for (QCPLayoutGrid* h : legendHolders_) FillEmptyHolder(plot, h);
}

void ChartSet::setMargins(const Margins& m) {
  margins_ = m;
  // The replot fires beforeReplot, which applies the new margins through applyMargins.
  scatterView->plot()->replot();
}

void ChartSet::applyMargins() {
  QCustomPlot* plot = scatterView->plot();
  // Example: a left margin of 5 percent on an 800-pixel-wide plot gives 40 pixels.
  auto px = [](double percent, int size) { return static_cast<int>(std::lround(percent * size / 100.0)); };
  plot->plotLayout()->setMargins(QMargins(px(margins_.left, plot->width()), px(margins_.top, plot->height()),
                                          px(margins_.right, plot->width()), px(margins_.bottom, plot->height())));
}

void ChartSet::replotScatter() { scatterView->plot()->replot(); }

void ChartSet::setScatterTitles(const QString& bottom, const QString& left) {
  QCustomPlot* plot = scatterView->plot();
  plot->xAxis->setLabel(bottom);
  plot->yAxis->setLabel(left);
}

void ChartSet::clearScatter() {
  data->clear();
  data->setActive(false);
  for (QCPGraph* g : {regression, initialLine, spline}) HideLine(g);
  clearHighlight();
  scatterView->clearReadout();
  scatterView->plot()->replot();
}

void ChartSet::drawObservations(TAnalysis& a) {
  TAnalysisState& s = a.s;
  clearHighlight();
  scatterView->clearReadout();
  // With one x the data are drawn as x against y; with several, the points stay empty until
  // drawRegression or drawInitialLine fills them with predicted against observed values.
  if (s.ni == 1) {
    setScatterTitles(Q(a.rd.ItemName.x[1]), Q(a.rd.ItemName.y));
    data->setActive(true);
    // Copies the first NS values of s.y, which must hold at least NS.
    std::vector<double> xs(static_cast<std::size_t>(s.NS)), ys(s.y.begin(), s.y.begin() + s.NS);
    for (int i = 0; i < s.NS; ++i) xs[static_cast<std::size_t>(i)] = s.X(i, 1);
    data->setPoints(std::move(xs), std::move(ys));
    // Marks come from s.Indx by position, and only while the settings ask for the index to be
    // shown.
    data->setMarks(a.rd.Settings.IndexShown ? &s.Indx : nullptr);
    adjustRange();
  } else {
    setScatterTitles(QStringLiteral("Predicted ") + Q(a.rd.ItemName.y), QStringLiteral("Observed ") + Q(a.rd.ItemName.y));
    data->clear();
    data->setActive(false);
  }
  scatterView->plot()->replot();
}

void ChartSet::adjustRange() {
  QCustomPlot* plot = scatterView->plot();
  // AxisProperty[0] holds the x axis settings and AxisProperty[1] the y axis settings.
  const TAxisRange bx = AdjustAxisRange(AxisProperty[0], data->xs());
  const TAxisRange by = AdjustAxisRange(AxisProperty[1], data->ys());
  ApplyAxisRange(plot->xAxis, bx, data->xs());
  ApplyAxisRange(plot->yAxis, by, data->ys());
}

bool ChartSet::drawRegression(TAnalysis& a) {
  TAnalysisState& s = a.s;
  HideLine(regression);
  // Without a fit the line stays hidden; this is not a failure, so the result is true.
  if (!s.isRegressOK) return true;
  QCustomPlot* plot = scatterView->plot();
  std::vector<double> xs, ys;
  if (s.ni == 1) {
    regression->setName(QStringLiteral("Regression"));
  } else {
    // Observed against predicted values, then the diagonal over the adjusted range.
    std::vector<double> fx, fy;
    for (int i = 0; i < s.NS; ++i) {
      const auto f = TryYest(s, ObservationX(s, i), s.C);
      if (!f) continue;
      fx.push_back(*f);
      fy.push_back(s.y[static_cast<std::size_t>(i)]);
    }
    data->setActive(true);
    data->setPoints(std::move(fx), std::move(fy));
    data->setMarks(a.rd.Settings.IndexShown ? &s.Indx : nullptr);
    // The range is fitted to the predicted values before the curve span is taken from the x axis.
    adjustRange();
    regression->setName(QStringLiteral("Observed = Predicted"));
  }
  const auto span = CurveRange(curveRange, plot->xAxis->range().lower, plot->xAxis->range().upper);
  // No usable span: the line stays hidden and false is returned.
  if (!span) return false;
  // max(N, 1) keeps CurvePoints from dividing by zero steps.
  CurvePoints(s, s.C, span->a, span->b, std::max(span->N, 1), xs, ys);
  SetLine(regression, xs, ys, true);
  plot->replot();
  return true;
}

bool ChartSet::drawInitialLine(TAnalysis& a, const std::vector<double>& C) {
  TAnalysisState& s = a.s;
  QCustomPlot* plot = scatterView->plot();
  bool carryOn = true;
  if (s.ni == 1) {
    initialLine->setName(QStringLiteral("Initial line"));
  } else {
    initialLine->setName(QStringLiteral("Predicted = Observed"));
    std::vector<double> fx, fy;
    for (int i = 0; i < s.NS && carryOn; ++i) {
      const auto f = TryYest(s, ObservationX(s, i), C);
      if (!f) {
        // Each observation that fails asks again; a no answer skips only that observation.
        if (prompter().question(kAskStop)) carryOn = false;
        continue;
      }
      fx.push_back(*f);
      fy.push_back(s.y[static_cast<std::size_t>(i)]);
    }
    data->setActive(true);
    data->setPoints(std::move(fx), std::move(fy));
    data->setMarks(a.rd.Settings.IndexShown ? &s.Indx : nullptr);
    // Stopped: the points gathered so far are shown, no line is drawn and false is returned.
    if (!carryOn) {
      plot->replot();
      return false;
    }
  }
  const double lo = plot->xAxis->range().lower, hi = plot->xAxis->range().upper;
  std::vector<double> xs, ys;
  // The initial line always covers the whole current x range in 500 steps, unlike the regression
  // line, whose span comes from CurveRange.
  CurvePoints(s, C, lo, hi, kInitialLinePoints, xs, ys);
  SetLine(initialLine, xs, ys, true);
  plot->replot();
  return true;
}

void ChartSet::refreshLines() {
  for (QCPGraph* g : {regression, initialLine, spline}) HideLine(g);
  scatterView->plot()->replot();
}

void ChartSet::clearResidualCharts() {
  residuals->clear();
  residuals->setActive(false);
  qqPoints->clear();
  qqPoints->setActive(false);
  HideLine(zeroLine);
  HideLine(referenceLine);
  residualView->clearReadout();
  qqView->clearReadout();
  clearHighlight();
  for (QCustomPlot* plot : {residualView->plot(), qqView->plot()}) {
    plot->xAxis->setLabel(QString());
    plot->yAxis->setLabel(QString());
  }
  residualView->plot()->replot();
  qqView->plot()->replot();
}

// Only ranges are restored; tick steps set since then stay on the tickers.
void ChartSet::resetRanges() {
  for (const auto& [axis, range] : startRanges_) axis->setRange(range.first, range.second);
}

bool ChartSet::drawResidualChart(TAnalysis& a, int xItem, TResidualItem yItem, const std::string& xItemText) {
  TAnalysisState& s = a.s;
  // The zero line and residuals are cleared first, so a failure below leaves the chart empty.
  HideLine(zeroLine);
  residuals->clear();
  residualView->clearReadout();
  TResidualChart chart;
  try {
    std::vector<double> fitted, covDiag;
    const TResidualInput in = ResidualInput(s, fitted, covDiag);
    chart = MakeResidualChart(in, xItem, yItem, xItemText);
  } catch (const std::exception& e) {
    prompter().message(MsgKind::Error, e.what());
    residualView->plot()->replot();
    return false;
  }
  QCustomPlot* plot = residualView->plot();
  residuals->setActive(true);
  residuals->setPoints(chart.xs, chart.ys);
  residuals->setMarks(a.rd.Settings.IndexShown ? &s.Indx : nullptr);
  // A horizontal line at 0 from zeroFrom to zeroTo, kept out of the legend.
  SetLine(zeroLine, {chart.zeroFrom, chart.zeroTo}, {0.0, 0.0}, false);
  ApplyFixedAxis(plot->xAxis, chart.bottom);
  ApplyFixedAxis(plot->yAxis, chart.left);
  plot->xAxis->setLabel(Q(chart.bottomTitle));
  plot->yAxis->setLabel(Q(chart.leftTitle));
  plot->replot();
  return true;
}

bool ChartSet::drawQQChart(TAnalysis& a, TResidualItem yItem, const std::string& alphaText,
                           const std::string& betaText) {
  TAnalysisState& s = a.s;
  double alpha = 0, beta = 0;
  // Constants that do not read return false before anything is cleared, leaving the chart as it
  // was.
  if (!ReadPlottingConstants(alphaText, betaText, alpha, beta)) return false;
  HideLine(referenceLine);
  qqPoints->clear();
  qqView->clearReadout();
  QCustomPlot* plot = qqView->plot();
  TQQChart chart;
  try {
    // Built from the residual chart's current points, so drawResidualChart must have run for it to
    // have data.
    chart = MakeQQChart(residuals->ys(), yItem, s.RSD, alpha, beta);
  } catch (const std::exception& e) {
    prompter().message(MsgKind::Error, e.what());
    plot->replot();
    return false;
  }
  qqPoints->setActive(true);
  qqPoints->setPoints(chart.theoretical, chart.observed);
  qqPoints->setMarks(a.rd.Settings.IndexShown ? &s.Indx : nullptr);
  // The reference line is y = x, and both axes share one range, so it runs corner to corner at 45
  // degrees.
  SetLine(referenceLine, {chart.lo, chart.hi}, {chart.lo, chart.hi}, false);
  ApplyFixedAxis(plot->xAxis, chart.axis);
  ApplyFixedAxis(plot->yAxis, chart.axis);
  plot->xAxis->setLabel(Q(chart.bottomTitle));
  plot->yAxis->setLabel(Q(chart.leftTitle));
  plot->replot();
  return true;
}

void ChartSet::highlight(ChartView* view, const PointSeries* series, int index) {
  clearHighlight();
  // Any view other than the scatter and residual views gets the Q-Q highlight; index must be valid
  // in series.
  QCPGraph* h = view == scatterView ? highlightScatter_ : view == residualView ? highlightResidual_ : highlightQQ_;
  const double x = series->xs()[static_cast<std::size_t>(index)], y = series->ys()[static_cast<std::size_t>(index)];
  h->setData(QVector<double>{x}, QVector<double>{y});
  h->setVisible(true);
  view->plot()->replot();
}

void ChartSet::clearHighlight() {
  for (QCPGraph* h : {highlightScatter_, highlightResidual_, highlightQQ_}) {
    // Only shown highlights are cleared and replotted, so calling this with nothing highlighted
    // asks for no replot.
    if (!h->visible()) continue;
    h->data()->clear();
    h->setVisible(false);
    h->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
  }
}

}  // namespace curvalon
