#include "charts/ChartImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include "charts/ChartTexts.h"
#include "support/TextFile.h"

namespace curvalon {

namespace {

QSize SizeOf(QCustomPlot* plot, int width, int height) {
  return {width > 0 ? width : plot->width(), height > 0 ? height : plot->height()};
}

}  // namespace

int ImageKindOfPath(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  for (std::size_t i = 0; i < chart_text::kImageExtensions.size(); ++i)
    if (ext == QLatin1String(chart_text::kImageExtensions[i])) return static_cast<int>(i);
  return -1;
}

QString WithImageExtension(const QString& path, TImageKind kind) {
  const QFileInfo fi(path);
  const QString ext = QString::fromLatin1(chart_text::kImageExtensions[static_cast<std::size_t>(kind)]);
  const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
  return fi.dir().filePath(base + QLatin1Char('.') + ext);
}

QByteArray ChartSvg(QCustomPlot* plot, int width, int height) {
  const QSize size = SizeOf(plot, width, height);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(QStringLiteral("Curvalon"));
  QCPPainter painter;
  painter.begin(&svg);
  plot->toPainter(&painter, size.width(), size.height());
  painter.end();
  return bytes;
}

bool WriteChartImage(QCustomPlot* plot, const QString& path, TImageKind kind, int width, int height,
                     QString* error) {
  const QSize size = SizeOf(plot, width, height);
  // Written to a scratch file beside the target first (the helper every writer uses: a file the
  // user may not write is refused, a new file gets the umask's mode, a replaced one keeps its
  // own); a failure leaves a file already there as it was.
  TFileReplacement out;
  std::string reason;
  if (!out.Begin(path.toStdString(), &reason)) {
    if (error) *error = QString::fromUtf8(chart_text::kImageWriteFailed) + path + QLatin1Char('\n') + QString::fromStdString(reason);
    return false;
  }
  out.CloseFd();
  const QString tmp = QString::fromStdString(out.TempPath());
  bool ok = false;
  switch (kind) {
    case ikSvg: {
      QFile f(tmp);
      ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(ChartSvg(plot, size.width(), size.height())) > 0;
      ok = f.flush() && ok;
      f.close();
      break;
    }
    case ikPdf:
      ok = plot->savePdf(tmp, size.width(), size.height(), QCP::epNoCosmetic, QStringLiteral("Curvalon"));
      break;
    case ikPng:
      ok = plot->savePng(tmp, size.width(), size.height());
      break;
    case ikBmp:
      ok = plot->saveBmp(tmp, size.width(), size.height());
      break;
  }
  if (!ok) {
    out.Abandon();
    if (error) *error = QString::fromUtf8(chart_text::kImageWriteFailed) + path;
    return false;
  }
  if (!out.Commit(&reason)) {
    if (error) *error = QString::fromUtf8(chart_text::kImageWriteFailed) + path + QLatin1Char('\n') + QString::fromStdString(reason);
    return false;
  }
  return true;
}

void CopyChartVector(QCustomPlot* plot) {
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("image/svg+xml"), ChartSvg(plot, 0, 0));
  mime->setImageData(plot->toPixmap().toImage());
  QGuiApplication::clipboard()->setMimeData(mime);
}

void CopyChartBitmap(QCustomPlot* plot) { QGuiApplication::clipboard()->setImage(plot->toPixmap().toImage()); }

void PrintChart(QCustomPlot* plot, QPrinter* printer) {
  // The chart is laid out in the screen's pixels and scaled onto the page's printable part. Its
  // fonts are in points, which the painter turns into pixels at the device's resolution: at the
  // printer's 600 or 1200 dpi and then scaled as well they came out many times too large. Drawn
  // at the screen's resolution (a vector page loses nothing by it), every printer resolution
  // gives the page the screen shows.
  const int dpi = plot->logicalDpiX() > 0 ? plot->logicalDpiX() : 96;
  printer->setResolution(dpi);
  QCPPainter painter;
  if (!painter.begin(printer)) return;
  const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
  const QSize size = plot->size().isEmpty() ? QSize(800, 600) : plot->size();
  const double scale = std::min(page.width() / static_cast<double>(size.width()),
                                page.height() / static_cast<double>(size.height()));
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  // Centred across the page, at the top of its printable part.
  painter.translate((page.width() - size.width() * scale) / 2, 0);
  painter.scale(scale, scale);
  plot->toPainter(&painter, size.width(), size.height());
  painter.end();
}

}  // namespace curvalon
