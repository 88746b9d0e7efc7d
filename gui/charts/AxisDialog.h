#pragma once
// "軸の設定": scaling, range, ticks, grid, linear or logarithmic type and title of the scatter
// chart's X (bottom) and Y (left) axis, and the chart margins. Every control acts on the chart at
// once; "キャンセル" closes without undoing, OK takes the title and re-applies the scaling.
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QCPAxis;

namespace curvalon {

class ChartSet;
class TFrmFont;

class TFrmAxis : public QDialog {
  Q_OBJECT
 public:
  TFrmAxis(ChartSet& charts, TFrmFont& fontDialog, QWidget* parent = nullptr);

  // Shows the dialog modally on entry 0 (X) or 1 (Y).
  int execOn(int entry);
  // Shows the selected entry's settings (also after a settings file is read).
  void ApplyToDialog();
  int selectedEntry() const;

 protected:
  // Closing takes no field as left: a value refused on OK is not reported again by Cancel.
  void done(int r) override;

 private:
  void prepare();
  void scalingChosen(int mode);
  void minimumLeft();
  void maximumLeft();
  void incrementLeft();
  void tickFieldLeft(QLineEdit* field);
  void marginChanged();
  void chooseLabelFont();
  void chooseTitleFont();
  void accepted();
  QCPAxis* presAxis() const;

  ChartSet& charts_;
  TFrmFont& font_;
  QButtonGroup* axisChoice_;
  QButtonGroup* scaling_;
  QGroupBox* typeGroup_;
  QButtonGroup* type_;
  QButtonGroup* grid_;
  QLineEdit* minimum_;
  QLineEdit* maximum_;
  QLineEdit* increment_;
  QLineEdit* tickOuter_;
  QLineEdit* tickInner_;
  QLineEdit* divisions_;
  QLineEdit* minorLength_;
  QLineEdit* margins_[4];  // top, bottom, left, right
  QLineEdit* title_;
  bool filling_ = false;
};

}  // namespace curvalon
