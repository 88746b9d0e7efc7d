#pragma once
// "回帰式による予測": the fitted equation evaluated at explanatory values the user types, with
// the standard error of the value and, at the main window's significance level, the confidence
// interval of the mean response and the prediction interval of a new observation.
#include <QDialog>

#include "regression/Prediction.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace curvalon {

struct TFitState;
class TPredictGrid;

class TFrmPredict : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmPredict(QWidget* parent = nullptr);

  // Prepares the grid for the model's m = s.ni variables (values typed earlier kept, new rows
  // "0"), empties the result fields and shows the dialog modally. levelPercent is the
  // "有意水準(%)" value the intervals are formed at.
  int execFor(TFitState& s, double levelPercent);
  // The same preparation without showing (tests drive the shown dialog through it).
  void prepare(TFitState& s, double levelPercent);

  // "計算".
  void calculate();

 private:
  void showState();

  TPrediction state_;
  TFitState* fit_ = nullptr;
  double levelPercent_ = 5;
  TPredictGrid* grid_;
  QLineEdit* editResult_;
  QLineEdit* editSE_;
  QLabel* labelConfidence_;
  QLabel* labelPrediction_;
  QLineEdit* editLower_;
  QLineEdit* editUpper_;
  QLineEdit* editPredLower_;
  QLineEdit* editPredUpper_;
  QPushButton* buttonCalc_;
  QPushButton* buttonClose_;
};

}  // namespace curvalon
