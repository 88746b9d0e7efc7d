/*
 * Translates between the chart objects (the scatter chart's axes, its data and regression graphs,
 * and its title) and two look records: TChartLook from settings files and TGraphFormat from graph
 * format files. Each Take function reads what the charts show now, and each Apply function writes
 * a record back and replots. Values QCustomPlot has no field for are kept as dynamic properties on
 * the graph or axis, and the Take functions read them back so a file's values survive a round
 * trip. The top and right axes only record their grid and scale-type settings; their drawn scale
 * type follows the bottom and left axes through SetLogarithmic.
 */
#include "charts/ChartLookAdapter.h"

#include <QPainterPath>
#include <algorithm>
#include <qcustomplot.h>

#include "chartlook/LookChoices.h"
#include "charts/Charts.h"

namespace curvalon {

namespace {

// What QCustomPlot has no place for is kept on the chart objects themselves.
constexpr const char* kPointerStyle = "curvalonPointerStyle";
// Holds the size as the file gives it (pixels on either side of the centre); the scatter style
// itself holds twice that.
constexpr const char* kPointerSize = "curvalonPointerSize";
// Read by SeriesColor; a graph without it falls back to its pen colour.
constexpr const char* kSeriesColor = "curvalonSeriesColor";
// Stored only: one pen draws both inner and outer ticks, so these values just go back out to the
// file.
constexpr const char* kInnerTickWidth = "curvalonInnerTickWidth";
constexpr const char* kInnerTickColor = "curvalonInnerTickColor";
// The top and right axes close the box: they draw no grid and take their partner's scale type,
// but keep what a file said of their own grid and type so that it is written back.
constexpr const char* kGridVisible = "curvalonGridVisible";
constexpr const char* kGridStyle = "curvalonGridStyle";
constexpr const char* kLogarithmic = "curvalonLogarithmic";

bool ClosesTheBox(const QCPAxis* axis) {
  return axis->axisType() == QCPAxis::atTop || axis->axisType() == QCPAxis::atRight;
}

// Converts between std::string and QString as UTF-8, the form both fromStdString and toStdString
// use.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A triangle pointing right or left. QCustomPlot draws a custom shape scaled by size / 6: the
// path spans -3 ... 3 to be as large as its built-in triangles.
QPainterPath SideTriangle(bool right) {
  QPainterPath p;
  const double s = right ? 1.0 : -1.0;
  // With s = 1 the tip is at (3, 0) and the base runs from (-3, -3) to (-3, 3). s = -1 mirrors it
  // so the triangle points left.
  p.moveTo(3 * s, 0);
  p.lineTo(-3 * s, -3);
  p.lineTo(-3 * s, 3);
  p.closeSubpath();
  return p;
}

// Any style not listed, including the side triangles, maps to ssCustom. ApplyPointer then draws
// that as SideTriangle: a right triangle for psRightTriangle, a left one for every other such
// style.
QCPScatterStyle::ScatterShape Shape(int style) {
  switch (style) {
    case psRectangle:
      return QCPScatterStyle::ssSquare;
    case psCircle:
      return QCPScatterStyle::ssCircle;
    case psTriangle:
      return QCPScatterStyle::ssTriangle;
    case psDownTriangle:
      return QCPScatterStyle::ssTriangleInverted;
    case psCross:
      return QCPScatterStyle::ssPlus;
    case psDiagCross:
      return QCPScatterStyle::ssCross;
    case psStar:
      return QCPScatterStyle::ssStar;
    case psDiamond:
      return QCPScatterStyle::ssDiamond;
    case psSmallDot:
      return QCPScatterStyle::ssDisc;
    case psNothing:
      return QCPScatterStyle::ssNone;
    default:
      return QCPScatterStyle::ssCustom;
  }
}

std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

QColor ToQColor(int color) {
  // Alpha is left at its default (opaque), so FromQColor and ToQColor round-trip only the RGB
  // part.
  const TRgb c = ColorToRgb(color);
  return QColor(c.r, c.g, c.b);
}

int FromQColor(const QColor& colour) { return RgbToColor({colour.red(), colour.green(), colour.blue()}); }

// Unknown codes draw solid. FromQtPenStyle maps the five listed styles back to the same codes and
// everything else to psSolid.
Qt::PenStyle ToQtPenStyle(int penStyle) {
  switch (penStyle) {
    case psDash:
      return Qt::DashLine;
    case psDot:
      return Qt::DotLine;
    case psDashDot:
      return Qt::DashDotLine;
    case psDashDotDot:
      return Qt::DashDotDotLine;
    case psClear:
      return Qt::NoPen;
    default:
      return Qt::SolidLine;
  }
}

int FromQtPenStyle(Qt::PenStyle style) {
  switch (style) {
    case Qt::DashLine:
      return psDash;
    case Qt::DotLine:
      return psDot;
    case Qt::DashDotLine:
      return psDashDot;
    case Qt::DashDotDotLine:
      return psDashDotDot;
    case Qt::NoPen:
      return psClear;
    default:
      return psSolid;
  }
}

QFont MakeFont(const std::string& name, int size, bool bold, bool italic) {
  QFont f(Q(name));
  // A size of 0 or less keeps the font's default point size.
  if (size > 0) f.setPointSize(size);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

void ApplyPointer(QCPGraph* graph, const TPointerLook& look) {
  // Codes that IsPointerStyle rejects are drawn as circles.
  const int style = IsPointerStyle(look.style) ? look.style : psCircle;
  const QCPScatterStyle::ScatterShape shape = Shape(style);
  // The size counts the pixels on either side of the centre.
  const double size = 2.0 * std::max(look.size, 1);
  QPen pen(ToQColor(look.lineColor), std::max(look.lineWidth, 0));
  // A QPen of width 0 would still draw a one-pixel cosmetic line, so width 0 switches the outline
  // off instead.
  if (look.lineWidth == 0) pen.setStyle(Qt::NoPen);
  const QBrush brush(ToQColor(look.innerColor));
  QCPScatterStyle ss = shape == QCPScatterStyle::ssCustom
                           ? QCPScatterStyle(SideTriangle(style == psRightTriangle), pen, brush, size)
                           : QCPScatterStyle(shape, size);
  // Set again after construction because the built-in shape constructor takes no pen or brush.
  ss.setPen(pen);
  ss.setBrush(brush);
  graph->setScatterStyle(ss);
  // Stored because a custom shape cannot tell which side triangle it is. The size is kept as
  // given, so TakePointer needs no halving.
  graph->setProperty(kPointerStyle, style);
  graph->setProperty(kPointerSize, std::max(look.size, 1));
  // The legend's sample shows the symbol's outline colour.
  graph->setPen(QPen(ToQColor(look.lineColor)));
}

TPointerLook TakePointer(const QCPGraph* graph) {
  TPointerLook look;
  const QCPScatterStyle& ss = graph->scatterStyle();
  const QVariant style = graph->property(kPointerStyle);
  look.style = style.isValid() ? style.toInt() : psCircle;
  const QVariant size = graph->property(kPointerSize);
  // Without the property, the size is half the drawn size and at least 1. The outline width reads
  // 0 only for NoPen; a 0.5-pixel pen reads as 1.
  look.size = size.isValid() ? size.toInt() : std::max(1, static_cast<int>(ss.size() / 2));
  look.lineWidth = ss.pen().style() == Qt::NoPen ? 0 : std::max(1, static_cast<int>(ss.pen().widthF()));
  look.lineColor = FromQColor(ss.pen().color());
  look.innerColor = FromQColor(ss.brush().color());
  return look;
}

void ApplyLine(QCPGraph* graph, const TLineLook& look) {
  // Negative widths are clamped to 0.
  QPen pen(ToQColor(look.color), std::max(look.width, 0), ToQtPenStyle(look.style));
  graph->setPen(pen);
}

TLineLook TakeLine(const QCPGraph* graph) {
  TLineLook look;
  look.style = FromQtPenStyle(graph->pen().style());
  look.color = FromQColor(graph->pen().color());
  // A fractional pen width is truncated, so 1.5 reads back as 1.
  look.width = static_cast<int>(graph->pen().widthF());
  return look;
}

int SeriesColor(const QCPGraph* graph) {
  const QVariant v = graph->property(kSeriesColor);
  return v.isValid() ? v.toInt() : FromQColor(graph->pen().color());
}

void SetSeriesColor(QCPGraph* graph, int color) { graph->setProperty(kSeriesColor, color); }

void ApplyTicks(QCPAxis* axis, int outer, int inner, int minorCount, int minorLength) {
  // Negative lengths become 0, and minor ticks never reach inside the axis. The minor count lives
  // on the axis's ChartTicker, and minor ticks are shown only for a count above 0.
  axis->setTickLengthOut(std::max(outer, 0));
  axis->setTickLengthIn(std::max(inner, 0));
  axis->setSubTickLengthOut(std::max(minorLength, 0));
  axis->setSubTickLengthIn(0);
  TickerOf(axis)->subTicks = std::max(minorCount, 0);
  axis->setSubTicks(minorCount > 0);
}

int MinorTickCount(const QCPAxis* axis) {
  auto* t = dynamic_cast<ChartTicker*>(axis->ticker().data());
  // Gives 4 when the axis's ticker is not a ChartTicker.
  return t ? t->subTicks : 4;
}

void ApplyGrid(QCPAxis* axis, bool visible, int penStyle) {
  // The box-closing axes never draw a grid; they only keep the file's values.
  if (ClosesTheBox(axis)) {
    axis->setProperty(kGridVisible, visible);
    axis->setProperty(kGridStyle, penStyle);
    return;
  }
  QPen pen = axis->grid()->pen();
  pen.setStyle(ToQtPenStyle(penStyle));
  axis->grid()->setPen(pen);
  // psClear hides the grid even when visible is true. Pen colour and width are kept.
  axis->grid()->setVisible(visible && penStyle != psClear);
}

bool GridVisible(const QCPAxis* axis) {
  const QVariant v = axis->property(kGridVisible);
  // For box axes with nothing stored, the defaults are visible and psDash. Other axes report what
  // is drawn, so a grid hidden by psClear reads back as not visible.
  if (ClosesTheBox(axis)) return v.isValid() ? v.toBool() : true;
  return axis->grid()->visible();
}

int GridStyle(const QCPAxis* axis) {
  const QVariant v = axis->property(kGridStyle);
  if (ClosesTheBox(axis)) return v.isValid() ? v.toInt() : psDash;
  return FromQtPenStyle(axis->grid()->pen().style());
}

void SetLogarithmic(QCPAxis* axis, bool on) {
  // The box axes only record the flag here. Their scale type changes only as the partner of the
  // bottom or left axis.
  if (ClosesTheBox(axis)) {
    axis->setProperty(kLogarithmic, on);
    return;
  }
  // The top and right axes mirror the bottom and left ones, scale type included.
  QCPAxisRect* rect = axis->axisRect();
  // Switching the bottom axis to log also switches the top one; switching the left axis also
  // switches the right. A partner the axis rect lacks (null) is skipped.
  std::vector<QCPAxis*> axes{axis};
  if (axis->axisType() == QCPAxis::atBottom) axes.push_back(rect->axis(QCPAxis::atTop));
  if (axis->axisType() == QCPAxis::atLeft) axes.push_back(rect->axis(QCPAxis::atRight));
  for (QCPAxis* a : axes) {
    if (!a) continue;
    a->setScaleType(on ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    TickerOf(a)->logarithmic = on;
  }
}

// ---- Settings-file look -------------------------------------------------------------------------------

TChartLook TakeChartLook(const ChartSet& charts) {
  TChartLook look;
  look.axisProperty = charts.AxisProperty;
  for (int i = 0; i < kChartAxisCount; ++i) {
    const QCPAxis* axis = charts.scatterAxis(static_cast<TChartAxisId>(i));
    TChartAxisLook& a = look.axes[static_cast<std::size_t>(i)];
    a.title = S(axis->label());
    a.titleFontName = S(axis->labelFont().family());
    a.titleFontSize = axis->labelFont().pointSize();
    a.labelsFontName = S(axis->tickLabelFont().family());
    a.labelsFontSize = axis->tickLabelFont().pointSize();
    a.tickLength = axis->tickLengthOut();
    a.tickInnerLength = axis->tickLengthIn();
    a.minorTickCount = MinorTickCount(axis);
    a.minorTickLength = axis->subTickLengthOut();
    a.gridVisible = GridVisible(axis);
    a.gridStyle = GridStyle(axis);
    const QVariant log = axis->property(kLogarithmic);
    // Box axes report their own stored flag when it exists; otherwise the scale type actually
    // drawn.
    a.logarithmic = ClosesTheBox(axis) && log.isValid() ? log.toBool() : axis->scaleType() == QCPAxis::stLogarithmic;
  }
  look.dataSymbol = TakePointer(charts.data->graph());
  look.regression = TakeLine(charts.regression);
  look.curveRange = charts.curveRange;
  return look;
}

void ApplyChartLook(ChartSet& charts, const TChartLook& look) {
  charts.AxisProperty = look.axisProperty;
  for (int i = 0; i < kChartAxisCount; ++i) {
    QCPAxis* axis = charts.scatterAxis(static_cast<TChartAxisId>(i));
    const TChartAxisLook& a = look.axes[static_cast<std::size_t>(i)];
    axis->setLabel(Q(a.title));
    // Only the family and size are changed, so bold, italic and colour stay. A size of 0 or less
    // keeps the present size.
    QFont title = axis->labelFont();
    title.setFamily(Q(a.titleFontName));
    if (a.titleFontSize > 0) title.setPointSize(a.titleFontSize);
    axis->setLabelFont(title);
    QFont labels = axis->tickLabelFont();
    labels.setFamily(Q(a.labelsFontName));
    if (a.labelsFontSize > 0) labels.setPointSize(a.labelsFontSize);
    axis->setTickLabelFont(labels);
    ApplyTicks(axis, a.tickLength, a.tickInnerLength, a.minorTickCount, a.minorTickLength);
    ApplyGrid(axis, a.gridVisible, a.gridStyle);
    SetLogarithmic(axis, a.logarithmic);
  }
  ApplyPointer(charts.data->graph(), look.dataSymbol);
  ApplyLine(charts.regression, look.regression);
  // The regression's series colour follows its line colour.
  SetSeriesColor(charts.regression, look.regression.color);
  charts.curveRange = look.curveRange;
  // Recomputes the range with the new curve range before replotting.
  charts.adjustRange();
  charts.replotScatter();
}

// ---- Graph-format look ---------------------------------------------------------------------------------

namespace {

// Graph-format axis order (bottom, top, left, right) on the chart's axes.
constexpr TChartAxisId kGraphToChart[4] = {caBottom, caTop, caLeft, caRight};

// Bold and italic are not part of the record; ApplyGraphFormat keeps the title's own.
TFontLook TakeFont(const QFont& f, const QColor& c) { return {S(f.family()), f.pointSize(), FromQColor(c)}; }

}  // namespace

TGraphFormat TakeGraphFormat(const ChartSet& charts) {
  TGraphFormat look;
  look.title = TakeFont(charts.title()->font(), charts.title()->textColor());
  for (int i = 0; i < 4; ++i) {
    const QCPAxis* axis = charts.scatterAxis(kGraphToChart[i]);
    TGraphAxis& a = look.axes[static_cast<std::size_t>(i)];
    a.title = TakeFont(axis->labelFont(), axis->labelColor());
    a.labels = TakeFont(axis->tickLabelFont(), axis->tickLabelColor());
    a.tick = {axis->tickLengthOut(), static_cast<int>(axis->tickPen().widthF()), FromQColor(axis->tickPen().color())};
    const QVariant iw = axis->property(kInnerTickWidth), ic = axis->property(kInnerTickColor);
    // Without stored inner values, the inner tick reports the major tick pen's width and colour.
    a.innerTick = {axis->tickLengthIn(), iw.isValid() ? iw.toInt() : a.tick.width,
                   ic.isValid() ? ic.toInt() : a.tick.color};
    a.minorTickCount = MinorTickCount(axis);
    a.minorTick = {axis->subTickLengthOut(), static_cast<int>(axis->subTickPen().widthF()),
                   FromQColor(axis->subTickPen().color())};
  }
  // The depth axis has no chart counterpart; ChartSet only keeps it for the file.
  look.axes[gaDepth] = charts.depthAxis;
  const auto series = charts.lookSeries();
  for (std::size_t i = 0; i < series.size(); ++i) {
    TGraphSeries s;
    // The data graph is recognised by identity and takes a symbol record; every other series takes
    // a line and a series colour.
    s.points = series[i] == charts.data->graph();
    if (s.points) {
      s.pointer = TakePointer(series[i]);
    } else {
      s.line = TakeLine(series[i]);
      s.seriesColor = SeriesColor(series[i]);
    }
    look.series.push_back(s);
  }
  return look;
}

void ApplyGraphFormat(ChartSet& charts, const TGraphFormat& look) {
  // Only the family and size come from the file; bold and italic stay as the title has them.
  charts.title()->setFont(MakeFont(look.title.name, look.title.size, charts.title()->font().bold(),
                                   charts.title()->font().italic()));
  charts.title()->setTextColor(ToQColor(look.title.color));
  for (int i = 0; i < 4; ++i) {
    QCPAxis* axis = charts.scatterAxis(kGraphToChart[i]);
    const TGraphAxis& a = look.axes[static_cast<std::size_t>(i)];
    QFont title = axis->labelFont();
    title.setFamily(Q(a.title.name));
    // Unlike the settings-file look, a size of 0 or less is raised to 1 here.
    title.setPointSize(std::max(a.title.size, 1));
    axis->setLabelFont(title);
    axis->setLabelColor(ToQColor(a.title.color));
    QFont labels = axis->tickLabelFont();
    labels.setFamily(Q(a.labels.name));
    labels.setPointSize(std::max(a.labels.size, 1));
    axis->setTickLabelFont(labels);
    axis->setTickLabelColor(ToQColor(a.labels.color));
    ApplyTicks(axis, a.tick.length, a.innerTick.length, a.minorTickCount, a.minorTick.length);
    // One pen draws the major ticks inside and outside; the inner pen is kept for the file.
    axis->setTickPen(QPen(ToQColor(a.tick.color), a.tick.width));
    axis->setProperty(kInnerTickWidth, a.innerTick.width);
    axis->setProperty(kInnerTickColor, a.innerTick.color);
    axis->setSubTickPen(QPen(ToQColor(a.minorTick.color), a.minorTick.width));
  }
  charts.depthAxis = look.axes[gaDepth];
  const auto series = charts.lookSeries();
  // Series are matched by position; extra entries on either side are left alone.
  for (std::size_t i = 0; i < series.size() && i < look.series.size(); ++i) {
    const TGraphSeries& s = look.series[i];
    if (series[i] == charts.data->graph()) {
      ApplyPointer(series[i], s.pointer);
    } else {
      ApplyLine(series[i], s.line);
      SetSeriesColor(series[i], s.seriesColor);
    }
  }
  // Replots without adjustRange, since nothing here changes the curve range.
  charts.replotScatter();
}

}  // namespace curvalon
