#pragma once
// The main window's status bar: three panels of fixed width (panel 1 set by the window). Panel 0 (work states and the chart
// readout) is white and panel 1 (the masking prompt) yellow, each painted only while it has
// text, so an idle status bar stays plain; panel 2 (iteration count) is always plain.
#include <QColor>
#include <QStatusBar>
#include <QWidget>
#include <array>

namespace curvalon {

class StatusPanel : public QWidget {
  Q_OBJECT
 public:
  // An invalid background colour means a plain panel.
  StatusPanel(int width, QColor background, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  QSize sizeHint() const override;
  // The room the text has inside the frame and its margins.
  int textWidth() const { return width() - 6; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A text that does not fit is drawn cut with "…" and shown whole as the tooltip.
  void updateToolTip();
  QString text_;
  QColor background_;
};

class StatusPanels : public QStatusBar {
  Q_OBJECT
 public:
  static constexpr int kPanelCount = 3;
  static constexpr std::array<int, kPanelCount> kPanelWidths{250, 300, 300};

  explicit StatusPanels(QWidget* parent = nullptr);
  void setPanelText(int panel, const QString& text);
  QString panelText(int panel) const;
  StatusPanel* panel(int panel) const;
  // Panels start at kPanelWidths; the window widens panel 1 to follow the scatter chart.
  void setPanelWidth(int panel, int width);

 private:
  std::array<StatusPanel*, kPanelCount> panels_{};
};

}  // namespace curvalon
