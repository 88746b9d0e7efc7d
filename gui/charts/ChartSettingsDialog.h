#pragma once
// "グラフの設定": the scatter chart's legend (shown or not, position, frame, font) on the page
// "凡例" and its title (lines, shown or not, font) on the page "タイトル".
#include <QColor>
#include <QDialog>
#include <QPen>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace curvalon {

class ChartSet;
class TFrmFont;

class TFrmChartSettings : public QDialog {
  Q_OBJECT
 public:
  enum Page { pgLegend = 0, pgTitle = 1 };
  TFrmChartSettings(ChartSet& charts, TFrmFont& fontDialog, QWidget* parent = nullptr);

  int execOn(Page page);

  // The frame pen editor; replaceable so that tests answer it (nullopt: cancelled).
  std::function<bool(QPen& pen)> editPen;

 private:
  void fillLegendPage();
  void fillTitlePage();
  bool penEditor(QPen& pen);

  ChartSet& charts_;
  TFrmFont& font_;
  QTabWidget* pages_;
  QCheckBox* legendVisible_;
  QButtonGroup* position_;
  QLineEdit* title_;
  QCheckBox* titleVisible_;
  bool filling_ = false;
};

}  // namespace curvalon
