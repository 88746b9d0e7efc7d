/*
 * Draws each tool bar picture into a transparent 24 by 24 pixmap with antialiasing and wraps it in
 * a QIcon. MakeToolIcon picks the picture by its TToolIcon value and builds it from small helpers
 * (folder, sheet, grid, floppy, scattered points, axes) plus strokes of its own for each case.
 * Each helper sets its own pen and brush, so any drawing after a helper call sets pen and brush
 * again before painting. Order decides what covers what: for tiOpenData the folder is drawn after
 * the grid and lies over it.
 */
#include "qt/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace curvalon {

namespace {

// Side of the square pixmap in pixels; every coordinate below assumes it.
constexpr int kSize = 24;

// The outline rises to a tab: the top runs from (2,6) to (9,6), drops to y 8 at x 11 and continues
// to x 21.
void DrawFolder(QPainter& p, QColor fill) {
  QPainterPath path;
  path.moveTo(2, 6);
  path.lineTo(9, 6);
  path.lineTo(11, 8);
  path.lineTo(21, 8);
  path.lineTo(21, 20);
  path.lineTo(2, 20);
  path.closeSubpath();
  p.setPen(QPen(QColor(120, 90, 20), 1));
  p.setBrush(fill);
  p.drawPath(path);
}

void DrawSheet(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(70, 70, 70), 1));
  p.setBrush(Qt::white);
  p.drawRect(r);
}

void DrawGrid(QPainter& p, QRectF r, int rows, int cols) {
  DrawSheet(p, r);
  p.setPen(QPen(QColor(120, 140, 180), 1));
  for (int i = 1; i < rows; ++i) {
    // Rows split the height evenly: for tiOpenData, top 2.5, height 11 and 3 rows give lines at y
    // 6.17 and 9.83.
    const double y = r.top() + r.height() * i / rows;
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
  for (int i = 1; i < cols; ++i) {
    const double x = r.left() + r.width() * i / cols;
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
  }
  // The header band is painted after the lines, so it covers the column lines within the first
  // row; it is inset one pixel at left and top, and with 3 rows of height 11 it is about 2.67
  // pixels high.
  p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 1, r.height() / rows - 1), QColor(200, 210, 230));
}

void DrawFloppy(QPainter& p, QColor body) {
  p.setPen(QPen(QColor(40, 40, 60), 1));
  p.setBrush(body);
  // Half-pixel positions put the one-pixel outlines on pixel centres, so antialiasing keeps them
  // sharp.
  p.drawRect(QRectF(3.5, 3.5, 17, 17));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(6.5, 3.5, 11, 7));
  p.setBrush(QColor(60, 60, 60));
  p.drawRect(QRectF(7.5, 14.5, 9, 6));
}

void DrawPoints(QPainter& p) {
  p.setPen(QPen(QColor(160, 0, 0), 1));
  p.setBrush(Qt::red);
  for (QPointF c : {QPointF(6, 16), QPointF(10, 12), QPointF(14, 13), QPointF(18, 7)}) p.drawEllipse(c, 2.2, 2.2);
}

void DrawAxes(QPainter& p) {
  p.setPen(QPen(Qt::black, 1.2));
  p.drawLine(QPointF(3, 3), QPointF(3, 21));
  p.drawLine(QPointF(3, 21), QPointF(21, 21));
}

}  // namespace

QIcon MakeToolIcon(TToolIcon kind) {
  QPixmap pm(kSize, kSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (kind) {
    case tiOpenData:
      DrawGrid(p, QRectF(8.5, 2.5, 13, 11), 3, 3);
      DrawFolder(p, QColor(250, 210, 90));
      break;
    case tiReadSettings: {
      DrawGrid(p, QRectF(2.5, 2.5, 15, 15), 4, 3);
      p.setPen(QPen(QColor(30, 90, 30), 2));
      p.drawLine(QPointF(13, 21), QPointF(21, 13));
      p.setPen(QPen(QColor(30, 90, 30), 1));
      p.setBrush(QColor(120, 200, 120));
      p.drawEllipse(QPointF(19.5, 14.5), 3, 3);
      break;
    }
    case tiMasking:
      DrawAxes(p);
      DrawPoints(p);
      p.setPen(QPen(QColor(0, 0, 200), 1.6));
      p.drawLine(QPointF(15, 3), QPointF(21, 11));
      p.drawLine(QPointF(21, 3), QPointF(15, 11));
      break;
    case tiMakeData:
      DrawGrid(p, QRectF(2.5, 2.5, 16, 18), 4, 3);
      p.setPen(QPen(QColor(0, 120, 0), 2.2));
      p.drawLine(QPointF(18, 13), QPointF(18, 23));
      p.drawLine(QPointF(13, 18), QPointF(23, 18));
      break;
    case tiOpenSettings: {
      DrawSheet(p, QRectF(8.5, 1.5, 12, 13));
      p.setPen(QPen(QColor(90, 90, 90), 1));
      for (double y : {5.0, 8.0, 11.0}) p.drawLine(QPointF(11, y), QPointF(18, y));
      DrawFolder(p, QColor(250, 210, 90));
      break;
    }
    case tiSaveSettingsNew:
      DrawFloppy(p, QColor(70, 110, 200));
      p.setPen(QPen(QColor(255, 190, 0), 1.8));
      p.drawLine(QPointF(19, 1), QPointF(19, 9));
      p.drawLine(QPointF(15, 5), QPointF(23, 5));
      break;
    case tiSaveSettingsOver:
      DrawFloppy(p, QColor(70, 110, 200));
      break;
    case tiSymbols:
      p.setPen(QPen(QColor(0, 128, 255), 2));
      p.drawLine(QPointF(2, 18), QPointF(22, 6));
      p.setPen(QPen(QColor(160, 0, 0), 1));
      p.setBrush(Qt::red);
      p.drawEllipse(QPointF(6, 8), 3, 3);
      p.setBrush(QColor(0, 180, 0));
      p.drawRect(QRectF(14.5, 14.5, 6, 6));
      break;
    case tiRefresh: {
      DrawAxes(p);
      p.setPen(QPen(QColor(0, 110, 0), 2));
      p.setBrush(Qt::NoBrush);
      // Angles are in sixteenths of a degree: the arc starts at 60 degrees and sweeps 270, leaving
      // a quarter gap on the upper right where the arrowhead is drawn.
      p.drawArc(QRectF(7, 5, 12, 12), 60 * 16, 270 * 16);
      QPolygonF head{QPointF(15, 2), QPointF(20, 6), QPointF(14, 9)};
      p.setBrush(QColor(0, 110, 0));
      // The pen is dropped so the arrowhead is filled without an outline.
      p.setPen(Qt::NoPen);
      p.drawPolygon(head);
      break;
    }
    case tiHelp: {
      p.setPen(QPen(QColor(20, 60, 150), 1));
      p.setBrush(QColor(70, 120, 220));
      p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
      QFont f = p.font();
      f.setBold(true);
      f.setPixelSize(15);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(QRectF(2.5, 2.5, 19, 19), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case tiRun: {
      QPolygonF tri{QPointF(6, 3), QPointF(21, 12), QPointF(6, 21)};
      p.setPen(QPen(QColor(0, 100, 0), 1));
      p.setBrush(QColor(40, 170, 60));
      p.drawPolygon(tri);
      break;
    }
    case tiStop:
      p.setPen(QPen(QColor(120, 0, 0), 1));
      p.setBrush(QColor(210, 40, 40));
      p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 2, 2);
      break;
  }
  // The painter is ended before the pixmap is copied into the icon.
  p.end();
  return QIcon(pm);
}

}  // namespace curvalon
