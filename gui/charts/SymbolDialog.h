#pragma once
// "記号・曲線の設定": the look of one series of the scatter chart at a time — shape, size,
// outline and fill of the data symbols, or style, width and colour of a line — and the drawing
// range of the regression line. Changes show at once; OK redraws the regression line.
#include <QColor>
#include <QDialog>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QCPGraph;

namespace curvalon {

class ChartSet;

class TFrmSymbol : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmSymbol(ChartSet& charts, QWidget* parent = nullptr);

  // Shows the dialog on the chart's active series; does nothing (false) without one.
  bool showFor();

  // The colour dialogs; replaceable so that tests answer them.
  std::function<QColor(const QColor& current)> chooseColor;
  // Redraws the regression line (OK with a regression series present).
  std::function<void()> redrawRegression;

 private:
  void showSeries();
  void applyChange();
  void rangeToggled();
  // Takes the range fields into the chart's settings when the line can be drawn with them; a
  // refused field gets the focus (its message shown) and nothing is taken.
  bool takeRange();
  QCPGraph* selected() const;
  bool selectedIsPoints() const;
  QColor askColor(const QColor& current);

  ChartSet& charts_;
  QComboBox* series_;
  QTabWidget* pages_;
  QWidget* symbolPage_;
  QWidget* linePage_;
  QComboBox* shape_;
  QSpinBox* size_;
  QSpinBox* penWidth_;
  QPushButton* lineColourButton_;
  QPushButton* innerColourButton_;
  QButtonGroup* lineStyle_;
  QSpinBox* lineWidth_;
  QPushButton* colourButton_;
  QCheckBox* fullRange_;
  QLineEdit* lower_;
  QLineEdit* upper_;
  QLineEdit* points_;
  std::vector<QCPGraph*> list_;
  QColor outline_, fill_, line_;
  bool regression_ = false;
  bool filling_ = false;
};

}  // namespace curvalon
