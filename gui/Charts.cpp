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

constexpr double kNearPixels = 4.0;
constexpr int kCrossHalf = 10;  // the readout cross is 20 pixels wide and high
constexpr int kInitialLinePoints = 500;
const char* const kAskStop = "中止しますか。";

QString Q(const std::string& s) { return QString::fromStdString(s); }

QCPScatterStyle Circle(const QColor& colour, double size = 7) {
  return QCPScatterStyle(QCPScatterStyle::ssCircle, colour.darker(130), colour, size);
}

// Scratch explanatory values of one observation, index 0 unused.
std::vector<double> ObservationX(const TAnalysisState& s, int i) {
  std::vector<double> xi(static_cast<std::size_t>(s.ni) + 1, 0.0);
  for (int k = 1; k <= s.ni; ++k) xi[static_cast<std::size_t>(k)] = s.X(i, k);
  return xi;
}

// The model value, or nullopt when the evaluation fails.
std::optional<double> TryYest(TAnalysisState& s, const std::vector<double>& xi, const std::vector<double>& C) {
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
  std::vector<double> xi(static_cast<std::size_t>(s.ni) + 1, 0.0);
  for (int i = 0; i <= n; ++i) {
    const double v = lo + i * (hi - lo) / n;
    if (s.ni == 1) {
      xi[1] = v;
      const auto f = TryYest(s, xi, C);
      if (!f) continue;
      xs.push_back(v);
      ys.push_back(*f);
    } else {
      xs.push_back(v);
      ys.push_back(v);
    }
  }
}

// A round tick step near span / 5: 1, 2, 2.5 or 5 times a power of ten.
double RoundStep(double span) {
  const double raw = span / 5.0;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 2.5, 5.0})
    if (raw <= f * p * 1.0000001) return f * p;
  return 10.0 * p;
}

void StyleAxis(QCPAxis* axis) {
  QFont label = axis->tickLabelFont();
  label.setPointSize(9);
  axis->setTickLabelFont(label);
  QFont title = axis->labelFont();
  title.setPointSize(10);
  axis->setLabelFont(title);
  axis->setBasePen(QPen(Qt::black, 1));
  axis->setTickPen(QPen(Qt::black, 1));
  axis->setSubTickPen(QPen(Qt::black, 1));
  axis->setTickLengthIn(5);
  axis->setTickLengthOut(0);
  axis->setSubTickLengthIn(3);
  axis->setSubTickLengthOut(0);
  axis->grid()->setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
  axis->grid()->setZeroLinePen(Qt::NoPen);
}

void SetupChartLook(QCustomPlot* plot) {
  plot->setBackground(Qt::white);
  plot->setNoAntialiasingOnDrag(true);
  plot->axisRect()->setupFullAxesBox(true);
  for (QCPAxis* axis : plot->axisRect()->axes()) StyleAxis(axis);
  plot->xAxis2->setTickLabels(false);
  plot->yAxis2->setTickLabels(false);
  plot->setAntialiasedElements(QCP::aeScatters | QCP::aePlottables | QCP::aeItems);
}

QCPGraph* AddLine(QCustomPlot* plot, const QString& name, const QPen& pen) {
  QCPGraph* g = plot->addGraph();
  g->setName(name);
  g->setPen(pen);
  g->setLineStyle(QCPGraph::lsLine);
  g->setVisible(false);
  g->removeFromLegend();
  return g;
}

QCPGraph* AddPoints(QCustomPlot* plot, const QString& name, const QColor& colour) {
  QCPGraph* g = plot->addGraph();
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

TResidualInput ResidualInput(TAnalysisState& s, std::vector<double>& fitted, std::vector<double>& covDiag) {
  fitted.assign(static_cast<std::size_t>(s.NS), 0.0);
  TModelEvaluator(s).Values(s.C.data(), 0, static_cast<std::size_t>(s.NS), fitted.data());
  covDiag.clear();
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

// ---- PointSeries ----------------------------------------------------------------------------

PointSeries::PointSeries(QCustomPlot* plot, QCPGraph* graph) : plot_(plot), graph_(graph) {}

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
  graph_->setData(QVector<double>(xs_.begin(), xs_.end()), QVector<double>(ys_.begin(), ys_.end()));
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

// ---- ChartView ------------------------------------------------------------------------------

ChartView::ChartView(QCustomPlot* plot, QObject* parent) : QObject(parent), plot_(plot) {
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
  plot->setMouseTracking(true);
  plot->setFocusPolicy(Qt::StrongFocus);
  plot->installEventFilter(this);
}

QPointF ChartView::pixelOf(const PointSeries& series, int k) const {
  const QCPGraph* g = series.graph();
  return {g->keyAxis()->coordToPixel(series.xs()[static_cast<std::size_t>(k)]),
          g->valueAxis()->coordToPixel(series.ys()[static_cast<std::size_t>(k)])};
}

ChartView::Hit ChartView::hitTest(const QPointF& pos) const {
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
      if (xs[k] <= xlo || xs[k] >= xhi || ys[k] <= ylo || ys[k] >= yhi) continue;
      const QPointF p = pixelOf(*series, static_cast<int>(k));
      if (std::abs(p.x() - pos.x()) < kNearPixels && std::abs(p.y() - pos.y()) < kNearPixels)
        return {series, static_cast<int>(k)};
    }
  }
  return {};
}

void ChartView::clearReadout() {
  PrePos = QPointF();
  PreDataID = -1;
  placeCross();
}

void ChartView::placeCross() {
  const bool on = PrePos.x() != 0;
  crossH_->setVisible(on);
  crossV_->setVisible(on);
  if (on) {
    crossH_->start->setCoords(PrePos.x() - kCrossHalf, PrePos.y());
    crossH_->end->setCoords(PrePos.x() + kCrossHalf, PrePos.y());
    crossV_->start->setCoords(PrePos.x(), PrePos.y() - kCrossHalf);
    crossV_->end->setCoords(PrePos.x(), PrePos.y() + kCrossHalf);
  }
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
  return QObject::eventFilter(watched, event);
}

// ---- Axis helpers ---------------------------------------------------------------------------

void ApplyFixedAxis(QCPAxis* axis, const TFixedAxis& range) {
  QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
  if (range.increment > 0) ticker->setTickStep(range.increment);
  ticker->setScaleStrategy(range.increment > 0 ? QCPAxisTickerFixed::ssNone : QCPAxisTickerFixed::ssMultiples);
  axis->setTicker(ticker);
  double lo = range.minimum, hi = range.maximum;
  if (lo == hi) {
    lo -= 1;
    hi += 1;
  }
  axis->setRange(lo, hi);
}

void ApplyAxisRange(QCPAxis* axis, const TAxisRange& range, const std::vector<double>& values) {
  if (!range.automatic) {
    ApplyFixedAxis(axis, {range.minimum, range.maximum, range.increment});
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
  const double step = RoundStep(hi - lo);
  lo = std::floor(lo / step + 1e-9) * step;
  hi = std::ceil(hi / step - 1e-9) * step;
  QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
  ticker->setTickStep(step);
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
  axis->setTicker(ticker);
  axis->setRange(lo, hi);
}

// ---- ChartSet -------------------------------------------------------------------------------

ChartSet::ChartSet(QCustomPlot* scatter, QCustomPlot* residual, QCustomPlot* qq, QObject* parent)
    : QObject(parent) {
  for (QCustomPlot* plot : {scatter, residual, qq}) {
    SetupChartLook(plot);
    for (QCPAxis* axis : plot->axisRect()->axes()) startRanges_.push_back({axis, {axis->range().lower, axis->range().upper}});
  }

  regression = AddLine(scatter, QStringLiteral("Regression"), QPen(QColor(0, 128, 255), 2));
  data = new PointSeries(scatter, AddPoints(scatter, QStringLiteral("Data"), Qt::red));
  initialLine = AddLine(scatter, QStringLiteral("Initial Line"), QPen(QColor(0, 255, 0), 2));
  spline = AddLine(scatter, QStringLiteral("Spline"), QPen(Qt::red, 2));
  highlightScatter_ = AddPoints(scatter, QStringLiteral("Highlight"), Qt::yellow);

  // The legend sits above the plot area, one row of series names. It shares that row with a
  // spacer: a legend without entries has no width to offer, and alone in the column it would
  // narrow the plot area to nothing before the first data are drawn.
  auto* legendRow = new QCPLayoutGrid;
  scatter->plotLayout()->insertRow(0);
  scatter->plotLayout()->addElement(0, 0, legendRow);
  legendRow->addElement(0, 0, scatter->legend);
  legendRow->addElement(0, 1, new QCPLayoutElement(scatter));
  legendRow->setColumnStretchFactors({1.0, 0.001});
  scatter->legend->setFillOrder(QCPLegend::foColumnsFirst);
  scatter->legend->setBorderPen(Qt::NoPen);
  scatter->legend->setMargins(QMargins(4, 2, 4, 0));
  scatter->plotLayout()->setRowStretchFactor(0, 0.001);
  scatter->legend->setVisible(true);

  zeroLine = AddLine(residual, QStringLiteral("Zero"), QPen(Qt::black, 1));
  residuals = new PointSeries(residual, AddPoints(residual, QStringLiteral("Residual"), Qt::red));
  highlightResidual_ = AddPoints(residual, QStringLiteral("Highlight"), Qt::yellow);
  referenceLine = AddLine(qq, QStringLiteral("Reference"), QPen(Qt::black, 1));
  qqPoints = new PointSeries(qq, AddPoints(qq, QStringLiteral("QQ"), Qt::red));
  highlightQQ_ = AddPoints(qq, QStringLiteral("Highlight"), Qt::yellow);
  residual->legend->setVisible(false);
  qq->legend->setVisible(false);

  scatterView = new ChartView(scatter, this);
  scatterView->pointSeries = {data};
  residualView = new ChartView(residual, this);
  residualView->pointSeries = {residuals};
  qqView = new ChartView(qq, this);
  qqView->pointSeries = {qqPoints};
  for (QCPGraph* h : {highlightScatter_, highlightResidual_, highlightQQ_}) h->setScatterStyle(Circle(Qt::yellow, 9));
}

ChartSet::~ChartSet() {
  delete data;
  delete residuals;
  delete qqPoints;
}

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
  if (s.ni == 1) {
    setScatterTitles(Q(a.rd.ItemName.x[1]), Q(a.rd.ItemName.y));
    data->setActive(true);
    std::vector<double> xs(static_cast<std::size_t>(s.NS)), ys(s.y.begin(), s.y.begin() + s.NS);
    for (int i = 0; i < s.NS; ++i) xs[static_cast<std::size_t>(i)] = s.X(i, 1);
    data->setPoints(std::move(xs), std::move(ys));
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
  const TAxisRange bx = AdjustAxisRange(AxisProperty[0], data->xs());
  const TAxisRange by = AdjustAxisRange(AxisProperty[1], data->ys());
  ApplyAxisRange(plot->xAxis, bx, data->xs());
  ApplyAxisRange(plot->yAxis, by, data->ys());
}

bool ChartSet::drawRegression(TAnalysis& a) {
  TAnalysisState& s = a.s;
  HideLine(regression);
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
    adjustRange();
    regression->setName(QStringLiteral("Observed = Predicted"));
  }
  const auto span = CurveRange(curveRange, plot->xAxis->range().lower, plot->xAxis->range().upper);
  if (!span) return false;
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
        if (prompter().question(kAskStop)) carryOn = false;
        continue;
      }
      fx.push_back(*f);
      fy.push_back(s.y[static_cast<std::size_t>(i)]);
    }
    data->setActive(true);
    data->setPoints(std::move(fx), std::move(fy));
    data->setMarks(a.rd.Settings.IndexShown ? &s.Indx : nullptr);
    if (!carryOn) {
      plot->replot();
      return false;
    }
  }
  const double lo = plot->xAxis->range().lower, hi = plot->xAxis->range().upper;
  std::vector<double> xs, ys;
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

void ChartSet::resetRanges() {
  for (const auto& [axis, range] : startRanges_) axis->setRange(range.first, range.second);
}

bool ChartSet::drawResidualChart(TAnalysis& a, int xItem, TResidualItem yItem, const std::string& xItemText) {
  TAnalysisState& s = a.s;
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
  if (!ReadPlottingConstants(alphaText, betaText, alpha, beta)) return false;
  HideLine(referenceLine);
  qqPoints->clear();
  qqView->clearReadout();
  QCustomPlot* plot = qqView->plot();
  TQQChart chart;
  try {
    chart = MakeQQChart(residuals->ys(), yItem, s.RSD, alpha, beta);
  } catch (const std::exception& e) {
    prompter().message(MsgKind::Error, e.what());
    plot->replot();
    return false;
  }
  qqPoints->setActive(true);
  qqPoints->setPoints(chart.theoretical, chart.observed);
  qqPoints->setMarks(a.rd.Settings.IndexShown ? &s.Indx : nullptr);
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
  QCPGraph* h = view == scatterView ? highlightScatter_ : view == residualView ? highlightResidual_ : highlightQQ_;
  const double x = series->xs()[static_cast<std::size_t>(index)], y = series->ys()[static_cast<std::size_t>(index)];
  h->setData(QVector<double>{x}, QVector<double>{y});
  h->setVisible(true);
  view->plot()->replot();
}

void ChartSet::clearHighlight() {
  for (QCPGraph* h : {highlightScatter_, highlightResidual_, highlightQQ_}) {
    if (!h->visible()) continue;
    h->data()->clear();
    h->setVisible(false);
    h->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
  }
}

}  // namespace curvalon
