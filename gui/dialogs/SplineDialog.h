#pragma once
// "スプラインの条件設定": the method (Bayesian spline with its knot intervals, or the cubic
// spline) on the page "方法", and the output range and point count on the page "範囲". The
// dialog keeps its settings between showings and holds the curve it calculated last.
#include <QDialog>

#include "app/SecondaryAnalyses.h"
#include "spline/Spline.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace curvalon {

class TFrmSetSpline : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmSetSpline(QWidget* parent = nullptr);

  // The drawing command: the limits of the n observations (x, y, w) in the limit fields, the
  // range mode SetRange applied, the dialog shown; on OK the curve is calculated with the
  // dialog's settings. True when a curve was produced (spline().Xest, spline().Yest).
  bool drawFor(int n, const double* x, const double* y, const double* w);
  const TSpline& spline() const { return spline_; }

  // The range mode applied when the dialog is shown: 0 "データ範囲", 1 "手動設定", 2 "最適化".
  int SetRange = 0;

 private:
  void rangeChosen(int mode);
  void methodChosen(int method);
  // The fields as they stand.
  TSplineFields fields() const;
  // Whether the spline can be drawn with the fields; otherwise the refusal is shown and the
  // focus put on its field.
  bool fieldsUsable();

  TSpline spline_;
  double dataMin_ = 0, dataMax_ = 0;
  QTabWidget* PageControl;
  QButtonGroup* RadioGroupMethod;
  QLabel* LabelND;
  QLineEdit* EditND;
  QButtonGroup* RadioGroupRangeSet;
  QLineEdit* EditMin;
  QLineEdit* EditMax;
  QLineEdit* EditNp;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
};

}  // namespace curvalon
