#pragma once
// The three charts of the main window (scatter, residual, Q-Q) as the program fills them:
// point series kept in observation order beside the plot, the line series, index marks, the
// axis ranges, the pointer readout with its cross and the symbol under a click. The window
// decides when to draw and which commands follow; this file only puts points into charts.
#include <QObject>
#include <QPointF>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <qcustomplot.h>

#include "chartlook/AxisScaling.h"
#include "chartlook/ChartLook.h"
#include "regression/Residuals.h"

namespace curvalon {

class TAnalysis;

// The ticks of every chart axis: the major increment an axis record fixes (or the chart's own
// choice when it is 0), the number of minor ticks between two major ones, and decades on a
// logarithmic axis.
class ChartTicker : public QCPAxisTicker {
 public:
  double step = 0;
  int subTicks = 4;
  bool logarithmic = false;

 protected:
  double getTickStep(const QCPRange& range) override;
  int getSubTickCount(double tickStep) override;
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
};
// The axis's ticker, installed in place of any other kind.
ChartTicker* TickerOf(QCPAxis* axis);

// Legend positions of the scatter chart ("左側", "右側", "上側", "下側").
enum TLegendPosition : int { lpLeft = 0, lpRight = 1, lpTop = 2, lpBottom = 3 };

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

// The charts of the main window and what is drawn in them.
class ChartSet : public QObject {
  Q_OBJECT
 public:
  ChartSet(QCustomPlot* scatter, QCustomPlot* residual, QCustomPlot* qq, QObject* parent = nullptr);
  ~ChartSet() override;

  ChartView* scatterView;
  ChartView* residualView;
  ChartView* qqView;

  // Scatter chart series (titles "Regression", "Data", "Initial Line", "Spline").
  QCPGraph* regression;
  PointSeries* data;
  QCPGraph* initialLine;
  QCPGraph* spline;
  // Residual and Q-Q charts.
  QCPGraph* zeroLine;
  PointSeries* residuals;
  QCPGraph* referenceLine;
  PointSeries* qqPoints;

  // Scaling records of the scatter chart's two axes and the regression line's range.
  TAxisProperty AxisProperty;
  TCurveRangeSettings curveRange;

  // Draw observations (after a load): m = 1 puts (x1, y) into the data series and adjusts the
  // ranges; m > 1 titles the axes for observed against predicted and clears the series.
  void drawObservations(TAnalysis& a);
  // Draw regression after a successful run. False when a range field held no number.
  bool drawRegression(TAnalysis& a);
  // The curve of the initial values C (NC values). With m > 1, returns false when the user
  // chose to stop after a failed evaluation.
  bool drawInitialLine(TAnalysis& a, const std::vector<double>& C);
  // Graph refresh: the line series cleared and hidden.
  void refreshLines();
  // Data series and line series emptied (a new load outside masking mode).
  void clearScatter();
  // Range adjustment of the scatter chart from the two axis records and the data series.
  void adjustRange();

  // Residual chart for x item xItem (0: fitted values) and y item; the Q-Q chart from the
  // residual chart's values. Both return false when nothing could be drawn (a box said why).
  bool drawResidualChart(TAnalysis& a, int xItem, TResidualItem yItem, const std::string& xItemText);
  bool drawQQChart(TAnalysis& a, TResidualItem yItem, const std::string& alphaText, const std::string& betaText);
  // Also empties their axis titles: they name the items of the observations last drawn.
  void clearResidualCharts();
  // The axis ranges of all three charts as at start-up ("閉じる").
  void resetRanges();

  // The yellow highlight of a clicked symbol (a series point), and its removal.
  void highlight(ChartView* view, const PointSeries* series, int index);
  void clearHighlight();

  // The scatter chart's axis titles.
  void setScatterTitles(const QString& bottom, const QString& left);

  // The scatter chart's axes: bottom, left, top, right (TChartAxisId order).
  QCPAxis* scatterAxis(TChartAxisId id) const;
  // The four series in the order graph format files number them: regression line, data,
  // initial line, spline.
  std::array<QCPGraph*, 4> lookSeries() const { return {regression, data->graph(), initialLine, spline}; }

  // Chart title: its lines (shown one below the other) and whether it is shown.
  QCPTextElement* title() const { return title_; }
  QStringList titleLines() const;
  void setTitleLines(const QStringList& lines);
  bool titleVisible() const { return titleVisible_; }
  void setTitleVisible(bool on);
  // Legend: shown or hidden, and where.
  bool legendVisible() const;
  void setLegendVisible(bool on);
  TLegendPosition legendPosition() const { return legendPosition_; }
  void setLegendPosition(TLegendPosition position);

  // Chart margins in percent of the chart's width (left, right) and height (top, bottom).
  struct Margins {
    double left = 0, top = 0, right = 0, bottom = 0;
  };
  Margins margins() const { return margins_; }
  void setMargins(const Margins& m);

  // What a graph format file keeps of the depth axis, which this chart does not draw.
  TGraphAxis depthAxis;

  // Every replot of the scatter chart.
  void replotScatter();

 private:
  void placeLegend();
  void applyMargins();

  QCPTextElement* title_;
  QCPLayoutGrid* titleHolder_;
  std::array<QCPLayoutGrid*, 4> legendHolders_{};  // indexed by TLegendPosition
  bool titleVisible_ = false;
  TLegendPosition legendPosition_ = lpTop;
  Margins margins_;
  QCPGraph* highlightScatter_;
  QCPGraph* highlightResidual_;
  QCPGraph* highlightQQ_;
  // Each axis with its range at start-up.
  std::vector<std::pair<QCPAxis*, std::pair<double, double>>> startRanges_;
};

// Axis helpers shared by the charts.
void ApplyFixedAxis(QCPAxis* axis, const TFixedAxis& range);
// A range record on an axis: automatic scaling widens the values' range to whole multiples of
// a round tick step (the chart's own choice); optimised and manual take the record.
void ApplyAxisRange(QCPAxis* axis, const TAxisRange& range, const std::vector<double>& values);
// A line graph added hidden and out of the legend (drawn once it has points).
QCPGraph* AddLine(QCustomPlot* plot, const QString& name, const QPen& pen);

}  // namespace curvalon
