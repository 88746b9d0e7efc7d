#pragma once
// "使用データ・予測値の保存": which fields the used-data file carries (the variables, the
// predicted value, the source cells of the rows in use).
#include <QDialog>

#include "files/Exports.h"

class QCheckBox;
class QPushButton;

namespace curvalon {

class TFrmSaveData : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmSaveData(QWidget* parent = nullptr);

  // The boxes as the user left them (kept between two exports).
  TUsedDataFields fields() const;

 private:
  QCheckBox* CheckBoxVariables;
  QCheckBox* CheckBoxPredicted;
  QCheckBox* CheckBoxSource;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;
};

}  // namespace curvalon
