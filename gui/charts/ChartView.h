#pragma once
// One chart with the pointer's readout and clicks on its symbols.
#include <QObject>
#include <QPointF>
#include <QString>
#include <vector>

#include <qcustomplot.h>

#include "charts/PointSeries.h"

namespace curvalon {

// One chart with its readout: the point series searched by the pointer in order, the blue
// cross at the symbol under the pointer, and the signals the window acts on.
class ChartView : public QObject {
  Q_OBJECT
 public:
  explicit ChartView(QCustomPlot* plot, QObject* parent = nullptr);
  QCustomPlot* plot() const { return plot_; }
  std::vector<PointSeries*> pointSeries;

  struct Hit {
    PointSeries* series = nullptr;
    int index = -1;
    explicit operator bool() const { return series != nullptr; }
  };
  // The first point of the active series (in order) whose screen position is less than 4
  // pixels from pos in both x and y; only inside the plot area.
  Hit hitTest(const QPointF& pos) const;
  // Screen position of point k of a series.
  QPointF pixelOf(const PointSeries& series, int k) const;

  // Readout state: the symbol under the pointer (x = 0: none) and its index.
  QPointF PrePos;
  int PreDataID = -1;
  void clearReadout();

 signals:
  // Panel 0's readout text; empty clears it.
  void readout(const QString& text);
  void symbolClicked(curvalon::PointSeries* series, int index);
  void escapePressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void mouseMoved(const QPointF& pos);
  void placeCross();

  QCustomPlot* plot_;
  QCPItemLine* crossH_;
  QCPItemLine* crossV_;
};

}  // namespace curvalon
