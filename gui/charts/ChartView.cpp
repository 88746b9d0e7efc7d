// A chart's pointer readout, its cross and clicks on symbols.
#include "charts/ChartView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

#include "charts/ChartsDetail.h"
#include "support/NumberFormat.h"

namespace curvalon {

namespace {

// A symbol counts as under the pointer only when it is closer than this many pixels in both x and
// y.
constexpr double kNearPixels = 4.0;
constexpr int kCrossHalf = 10;  // the readout cross is 20 pixels wide and high

}  // namespace

using namespace chart_detail;

// The cross lines use absolute pixel positions and are not clipped, so they take PrePos directly
// and may reach past the axis rect. Mouse tracking makes moves arrive with no button held, strong
// focus lets Escape reach the filter, and the filter sees every event of the plot.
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

// k must be a valid index into the series' xs and ys.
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
    // Pixel y grows downwards and an axis may be reversed, so the converted ends can come in
    // either order; min and max put them in order.
    const double xlo = std::min(x0, x1), xhi = std::max(x0, x1), ylo = std::min(y0, y1), yhi = std::max(y0, y1);
    const auto& xs = series->xs();
    const auto& ys = series->ys();
    for (std::size_t k = 0; k < xs.size(); ++k) {
      // This cheap test in axis coordinates drops most points before any pixel conversion. For
      // example, with the pointer at pixel (100, 50), a point at (103, 52) hits and one at (104,
      // 50) does not.
      if (xs[k] <= xlo || xs[k] >= xhi || ys[k] <= ylo || ys[k] >= yhi) continue;
      const QPointF p = pixelOf(*series, static_cast<int>(k));
      if (std::abs(p.x() - pos.x()) < kNearPixels && std::abs(p.y() - pos.y()) < kNearPixels)
        return {series, static_cast<int>(k)};
    }
  }
  return {};
}

// An x of 0 in PrePos means no readout, so a symbol lying exactly at pixel x 0 shows no cross.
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
  // A queued replot merges with other replots asked for in the same event loop pass.
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::mouseMoved(const QPointF& pos) {
  // Outside the plot area nothing changes: the last readout and cross stay.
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
            // Only a left press on a symbol is consumed; any other press still reaches
            // QCustomPlot.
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
  // Every event, including the ones handled above that are not consumed, continues to the plot.
  return QObject::eventFilter(watched, event);
}

}  // namespace curvalon
