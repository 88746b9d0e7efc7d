#pragma once
// "データファイルの作成": asks for the size of a new table (data columns, and rows below the
// header: one row of item names plus the data rows).
#include <QDialog>

#include "data/MakeData.h"

class QSpinBox;
class QPushButton;

namespace curvalon {

class TFrmMakeData : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmMakeData(QWidget* parent = nullptr);

  // The size chosen (within the dialog's ranges).
  TMakeDataSize size() const;

 signals:
  void helpRequested(const QString& topic);

 private:
  QSpinBox* EditColCount;
  QSpinBox* EditRowCount;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;
  QPushButton* ButtonHelp;
};

}  // namespace curvalon
