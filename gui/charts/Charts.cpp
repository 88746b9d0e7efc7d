// The chart set: what the program draws into the scatter, residual and Q-Q charts.
#include "charts/Charts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "charts/ChartsDetail.h"
#include "regression/Model.h"
#include "regression/ResidualTexts.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

// CurvePoints includes both ends, so the initial line gets 501 x values.
constexpr int kInitialLinePoints = 500;
// Asked through the prompter when a model value fails while the initial line is drawn; a yes
// answer stops the drawing.
const char* const kAskStop = "中止しますか。";

// Scratch explanatory values of one observation, index 0 unused.
std::vector<double> ObservationX(const TAnalysisState& s, int i) {
  // Index 0 stays unused so that k matches the 1-based item numbers of X(i, k).
  std::vector<double> xi(static_cast<std::size_t>(s.ni) + 1, 0.0);
  for (int k = 1; k <= s.ni; ++k) xi[static_cast<std::size_t>(k)] = s.X(i, k);
  return xi;
}

// The model value, or nullopt when the evaluation fails.
std::optional<double> TryYest(TAnalysisState& s, const std::vector<double>& xi, const std::vector<double>& C) {
  // A thrown std::exception and a non-finite result both give nullopt, so callers skip that point.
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
  // The loop makes n + 1 points with both ends included: lo 0, hi 10 and n 5 give 0, 2, 4, 6, 8,
  // 10. n must not be 0.
  for (int i = 0; i <= n; ++i) {
    const double v = lo + i * (hi - lo) / n;
    if (s.ni == 1) {
      xi[1] = v;
      const auto f = TryYest(s, xi, C);
      if (!f) continue;
      xs.push_back(v);
      ys.push_back(*f);
    } else {
      // The diagonal is y = x, with no model evaluation.
      xs.push_back(v);
      ys.push_back(v);
    }
  }
}


// The caller supplies fitted and covDiag and keeps them in scope while the returned input is used,
// as drawResidualChart does inside its try block.
TResidualInput ResidualInput(TAnalysisState& s, std::vector<double>& fitted, std::vector<double>& covDiag) {
  fitted.assign(static_cast<std::size_t>(s.NS), 0.0);
  TModelEvaluator(s).Values(s.C.data(), 0, static_cast<std::size_t>(s.NS), fitted.data());
  covDiag.clear();
  // Rows of cov too short to have their diagonal entry give 0; a row j with only j entries yields
  // 0 at index j.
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

using namespace chart_detail;

// ---- ChartSet -------------------------------------------------------------------------------

ChartSet::ChartSet(QCustomPlot* scatter, QCustomPlot* residual, QCustomPlot* qq, QObject* parent)
    : QObject(parent) {
  // All three plots get the same look, and every axis's starting range is recorded here for
  // resetRanges.
  for (QCustomPlot* plot : {scatter, residual, qq}) {
    SetupChartLook(plot);
    for (QCPAxis* axis : plot->axisRect()->axes()) startRanges_.push_back({axis, {axis->range().lower, axis->range().upper}});
  }
  scatterView = new ChartView(scatter, this);

  regression = AddLine(scatter, QStringLiteral("Regression"), QPen(QColor(0, 128, 255), 2));
  // The observation graph is wrapped in a PointSeries that the set owns and deletes in its
  // destructor; the plain graphs belong to their plot.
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
  // The axis rect is taken out and the grid simplified, so the grid can be rebuilt as four rows
  // and three columns around it.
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
  // Tiny factors give the title row and the legend rows and columns only what their contents need;
  // the axis rect in row 2, column 1 takes the rest.
  layout->setRowStretchFactors({0.001, 0.001, 1.0, 0.001});
  layout->setColumnStretchFactors({0.001, 1.0, 0.001});
  // The title starts outside the layout; setTitleVisible places it in its holder.
  title_ = new QCPTextElement(scatter, QString(), QFont(QStringLiteral("Arial"), 12));
  title_->setMargins(QMargins(4, 4, 4, 2));
  // By default the legend sits in the axis rect's inset layout; it is taken out so placeLegend can
  // put it into one of the side holders.
  if (QCPLayoutElement* inRect = scatter->legend)
    if (auto* inset = qobject_cast<QCPLayoutInset*>(inRect->layout())) inset->take(scatter->legend);
  scatter->legend->setBorderPen(Qt::NoPen);
  scatter->legend->setMargins(QMargins(4, 2, 4, 2));
  scatter->legend->setVisible(true);
  // Both calls need the holders created above; each leaves a spacer in every holder that is empty.
  setTitleVisible(false);
  placeLegend();
  // Margins are percentages of the widget's current size, so they are turned into pixels again
  // before each replot.
  connect(scatter, &QCustomPlot::beforeReplot, this, [this] { applyMargins(); });

  zeroLine = AddLine(residual, QStringLiteral("Zero"), QPen(Qt::black, 1));
  residuals = new PointSeries(residual, AddPoints(residual, QStringLiteral("Residual"), Qt::red));
  highlightResidual_ = AddPoints(residual, QStringLiteral("Highlight"), Qt::yellow);
  referenceLine = AddLine(qq, QStringLiteral("Reference"), QPen(Qt::black, 1));
  qqPoints = new PointSeries(qq, AddPoints(qq, QStringLiteral("QQ"), Qt::red));
  highlightQQ_ = AddPoints(qq, QStringLiteral("Highlight"), Qt::yellow);
  residual->legend->setVisible(false);
  qq->legend->setVisible(false);

  // On each chart the pointer searches only the observation series, never the lines or highlights.
  scatterView->pointSeries = {data};
  residualView = new ChartView(residual, this);
  residualView->pointSeries = {residuals};
  qqView = new ChartView(qq, this);
  qqView->pointSeries = {qqPoints};
  // Each highlight is a single yellow point, size 9, drawn over the observation shown by
  // highlight().
  for (QCPGraph* h : {highlightScatter_, highlightResidual_, highlightQQ_}) h->setScatterStyle(Circle(Qt::yellow, 9));
}

ChartSet::~ChartSet() {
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
  // Any id outside the four values gives the bottom axis.
  return plot->xAxis;
}

QStringList ChartSet::titleLines() const {
  const QString t = title_->text();
  // Empty text gives no lines rather than one empty line; "A\nB" gives "A" and "B".
  return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

void ChartSet::setTitleLines(const QStringList& lines) { title_->setText(lines.join(QLatin1Char('\n'))); }

namespace {

// Empties a holder; the legend and the title are kept, spacers go.
void EmptyHolder(QCPLayoutGrid* h, const QCPLayoutElement* keep1, const QCPLayoutElement* keep2) {
  // The loop runs backwards and skips empty cells. The two kept elements are only taken out, so
  // they can be placed again; anything else, such as spacers, is deleted. simplify then drops the
  // empty rows and columns.
  for (int i = h->elementCount() - 1; i >= 0; --i) {
    QCPLayoutElement* e = h->elementAt(i);
    if (!e) continue;
    h->take(e);
    if (e != keep1 && e != keep2) delete e;
  }
  h->simplify();
}

// An empty holder still holds a spacer: a grid without elements would cap the width or height
// of its whole column or row at nothing.
void FillEmptyHolder(QCustomPlot* plot, QCPLayoutGrid* h) {
  // A holder counts as empty when it has no elements or its first cell is null.
  if (h->elementCount() == 0 || !h->elementAt(0)) h->addElement(0, 0, new QCPLayoutElement(plot));
}

}  // namespace

void ChartSet::setTitleVisible(bool on) {
  titleVisible_ = on;
  QCustomPlot* plot = scatterView->plot();
  // The title is taken out of its holder in every case and put back at (0, 0) only when shown.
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
  // The legend is taken out of all four holders first, so it is never in two at once.
  for (QCPLayoutGrid* h : legendHolders_) EmptyHolder(h, legend, nullptr);
  if (legend->visible()) {
    QCPLayoutGrid* h = legendHolders_[static_cast<std::size_t>(legendPosition_)];
    const bool across = legendPosition_ == lpTop || legendPosition_ == lpBottom;
    // At the top or bottom the entries run in one row, and at the sides in one column.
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
    // As with the title, a legend taken out of the layout would keep its last rect.
    legend->setOuterRect(QRect());
  }
  // Each holder left without content gets its spacer again.
  for (QCPLayoutGrid* h : legendHolders_) FillEmptyHolder(plot, h);
}

void ChartSet::setMargins(const Margins& m) {
  margins_ = m;
  scatterView->plot()->replot();
}

void ChartSet::applyMargins() {
  QCustomPlot* plot = scatterView->plot();
  // Rounded per cent of the widget size: 5 per cent of a 600-pixel width is 30 pixels.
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
  // The lines are hidden, not removed, so later draws reuse the same graphs.
  for (QCPGraph* g : {regression, initialLine, spline}) HideLine(g);
  clearHighlight();
  scatterView->clearReadout();
  scatterView->plot()->replot();
}

void ChartSet::drawObservations(TAnalysis& a) {
  TAnalysisState& s = a.s;
  clearHighlight();
  scatterView->clearReadout();
  // With one x the scatter shows x against y directly. With several x, only the axis titles are
  // set here; the data stays empty until drawRegression or drawInitialLine fills it with predicted
  // and observed values.
  if (s.ni == 1) {
    setScatterTitles(Q(a.rd.ItemName.x[1]), Q(a.rd.ItemName.y));
    data->setActive(true);
    std::vector<double> xs(static_cast<std::size_t>(s.NS)), ys(s.y.begin(), s.y.begin() + s.NS);
    for (int i = 0; i < s.NS; ++i) xs[static_cast<std::size_t>(i)] = s.X(i, 1);
    data->setPoints(std::move(xs), std::move(ys));
    // Point marks come from s.Indx only while IndexShown is set; otherwise none are passed.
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
  // AxisProperty[0] holds the x axis settings and AxisProperty[1] those of the y axis.
  const TAxisRange bx = AdjustAxisRange(AxisProperty[0], data->xs());
  const TAxisRange by = AdjustAxisRange(AxisProperty[1], data->ys());
  ApplyAxisRange(plot->xAxis, bx, data->xs());
  ApplyAxisRange(plot->yAxis, by, data->ys());
}

bool ChartSet::drawRegression(TAnalysis& a) {
  TAnalysisState& s = a.s;
  HideLine(regression);
  // Without a successful regression the line stays hidden, and the result is still true.
  if (!s.isRegressOK) return true;
  QCustomPlot* plot = scatterView->plot();
  std::vector<double> xs, ys;
  if (s.ni == 1) {
    regression->setName(QStringLiteral("Regression"));
  } else {
    // Observed against predicted values, then the diagonal over the adjusted range.
    std::vector<double> fx, fy;
    // Observations whose model value fails are dropped, so fx can be shorter than NS.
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
  // The span is worked out against the x range as it stands after any adjustRange above; at least
  // one step is always used.
  const TCurveSpan span =
      DrawableCurveRange(curveRange, plot->xAxis->range().lower, plot->xAxis->range().upper);
  CurvePoints(s, s.C, span.a, span.b, std::max(span.N, 1), xs, ys);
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
    // A yes answer ends the loop; a no answer skips only that observation.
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
    // After a stop the points drawn so far stay, no line is drawn, and the result is false.
    if (!carryOn) {
      plot->replot();
      return false;
    }
  }
  // The initial line covers the current x axis range, not curveRange.
  const double lo = plot->xAxis->range().lower, hi = plot->xAxis->range().upper;
  std::vector<double> xs, ys;
  CurvePoints(s, C, lo, hi, kInitialLinePoints, xs, ys);
  SetLine(initialLine, xs, ys, true);
  plot->replot();
  return true;
}

// Only hides the lines; nothing is drawn again until the draw methods are called.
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

// Restores the ranges recorded in the constructor, on all three charts.
void ChartSet::resetRanges() {
  for (const auto& [axis, range] : startRanges_) axis->setRange(range.first, range.second);
}

bool ChartSet::drawResidualChart(TAnalysis& a, int xItem, TResidualItem yItem, const std::string& xItemText) {
  TAnalysisState& s = a.s;
  HideLine(zeroLine);
  residuals->clear();
  residualView->clearReadout();
  TResidualChart chart;
  // On an exception the message goes through the prompter; the series stays cleared and the zero
  // line hidden, and the result is false.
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
  // A flat line at y 0 from zeroFrom to zeroTo.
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
  // Unreadable constants give false before anything on the chart is cleared.
  if (!ReadPlottingConstants(alphaText, betaText, alpha, beta)) return false;
  HideLine(referenceLine);
  qqPoints->clear();
  qqView->clearReadout();
  QCustomPlot* plot = qqView->plot();
  TQQChart chart;
  try {
    // The Q-Q points come from the residual chart's current y values, so that chart must be drawn
    // first; otherwise the input is empty.
    chart = MakeQQChart(residuals->ys(), yItem, s.RSD, alpha, beta);
  } catch (const std::exception& e) {
    prompter().message(MsgKind::Error, e.what());
    plot->replot();
    return false;
  }
  qqPoints->setActive(true);
  qqPoints->setPoints(chart.theoretical, chart.observed);
  qqPoints->setMarks(a.rd.Settings.IndexShown ? &s.Indx : nullptr);
  // The reference line is y = x from lo to hi, and both axes get the same fixed range.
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
  // Any view other than the scatter or residual view gets the Q-Q highlight.
  QCPGraph* h = view == scatterView ? highlightScatter_ : view == residualView ? highlightResidual_ : highlightQQ_;
  // index must be valid for series; any earlier highlight on any chart is cleared first.
  const double x = series->xs()[static_cast<std::size_t>(index)], y = series->ys()[static_cast<std::size_t>(index)];
  h->setData(QVector<double>{x}, QVector<double>{y});
  h->setVisible(true);
  view->plot()->replot();
}

void ChartSet::clearHighlight() {
  for (QCPGraph* h : {highlightScatter_, highlightResidual_, highlightQQ_}) {
    // Only visible highlights are cleared, each with a queued replot, so repeated calls cause no
    // extra repaints.
    if (!h->visible()) continue;
    h->data()->clear();
    h->setVisible(false);
    h->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
  }
}


}  // namespace curvalon
