#pragma once
// The three charts of the main window (scatter, residual, Q-Q) as the program fills them:
// point series kept in observation order beside the plot, the line series, index marks, the
// axis ranges, the pointer readout with its cross and the symbol under a click. The window
// decides when to draw and which commands follow; this file only puts points into charts.
#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <qcustomplot.h>

#include "chartlook/AxisScaling.h"
#include "chartlook/ChartLook.h"
#include "charts/ChartAxes.h"
#include "charts/ChartView.h"
#include "charts/PointSeries.h"
#include "regression/Residuals.h"

namespace curvalon {

class TAnalysis;

// Legend positions of the scatter chart ("左側", "右側", "上側", "下側").
enum TLegendPosition : int { lpLeft = 0, lpRight = 1, lpTop = 2, lpBottom = 3 };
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

}  // namespace curvalon
