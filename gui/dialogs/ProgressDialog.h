#pragma once
// The progress dialog: a small modeless window with a title, a comment line, a percentage text,
// a bar and a cancel button. Long work calls Reset, then BarPosition between its steps (which
// lets pending events run, so the cancel button is noticed there), polls isCancel and calls
// Finish at the end.
#include <QDialog>

#include "support/Progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace curvalon {

class TProgressDialog : public QDialog, public Progress {
  Q_OBJECT
 public:
  explicit TProgressDialog(QWidget* parent = nullptr);

  void Reset(const std::string& title) override;
  void BarPosition(int percent) override;
  bool isCancel() const override { return cancelled_; }
  void Finish() override;

  QLabel* commentLabel() const { return LblComment; }
  QLabel* percentLabel() const { return LblPercent; }
  QProgressBar* bar() const { return ProgressBar1; }
  QPushButton* cancelButton() const { return ButtonCancel; }

 protected:
  // Closing the window by its frame counts as a cancel, as the button does.
  void reject() override;

 private:
  void cancelPressed();

  QLabel* LblComment;
  QLabel* LblPercent;
  QProgressBar* ProgressBar1;
  QPushButton* ButtonCancel;
  bool cancelled_ = false;
};

}  // namespace curvalon
