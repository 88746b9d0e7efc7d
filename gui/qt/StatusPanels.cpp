/*
 * Shows a row of fixed-width status panels, each painting its own frame, an optional fill and its
 * text cut to fit. StatusPanels builds kPanelCount panels at construction, with widths from
 * kPanelWidths and fills white, yellow and none, and passes text and width changes on by index,
 * ignoring indices out of range. A panel's tooltip carries the full text only while that text is
 * wider than textWidth.
 */
#include "qt/StatusPanels.h"

#include <QPainter>

namespace curvalon {

StatusPanel::StatusPanel(int width, QColor background, QWidget* parent)
    : QWidget(parent), background_(background) {
  setFixedWidth(width);
}

void StatusPanel::setText(const QString& text) {
  // Unchanged text returns early, so there is no tooltip work and no repaint.
  if (text == text_) return;
  text_ = text;
  updateToolTip();
  update();
}

void StatusPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateToolTip();
}

void StatusPanel::updateToolTip() {
  // With width 250, textWidth is 244, so a text 260 pixels wide gets itself as the tooltip; a text
  // that fits clears the tooltip.
  const bool fits = fontMetrics().horizontalAdvance(text_) <= textWidth();
  setToolTip(fits ? QString() : text_);
}

QSize StatusPanel::sizeHint() const { return {width(), fontMetrics().height() + 6}; }

void StatusPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.setPen(palette().mid().color());
  p.drawRect(r.adjusted(0, 0, -1, -1));
  // The frame is drawn before this return, so an empty panel shows its border but never its fill.
  if (text_.isEmpty()) return;
  const QRect inner = r.adjusted(1, 1, -1, -1);
  if (background_.isValid()) {
    p.fillRect(inner, background_);
    p.setPen(Qt::black);
  } else {
    p.setPen(palette().windowText().color());
  }
  // Text starts two pixels in from the panel's corner.
  const QRect area = inner.adjusted(2, 0, -2, 0);
  p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
}

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent) {
  const std::array<QColor, kPanelCount> backgrounds{QColor(Qt::white), QColor(Qt::yellow), QColor()};
  for (int i = 0; i < kPanelCount; ++i) {
    panels_[i] = new StatusPanel(kPanelWidths[i], backgrounds[i], this);
    panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    addWidget(panels_[i]);
  }
}

void StatusPanels::setPanelText(int panel, const QString& text) {
  if (panel >= 0 && panel < kPanelCount) panels_[panel]->setText(text);
}

QString StatusPanels::panelText(int panel) const {
  return panel >= 0 && panel < kPanelCount ? panels_[panel]->text() : QString();
}

StatusPanel* StatusPanels::panel(int panel) const {
  return panel >= 0 && panel < kPanelCount ? panels_[panel] : nullptr;
}

void StatusPanels::setPanelWidth(int panel, int width) {
  if (panel >= 0 && panel < kPanelCount && width > 0) panels_[panel]->setFixedWidth(width);
}

}  // namespace curvalon
