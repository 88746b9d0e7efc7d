#pragma once
// The program's own font dialog "フォント": family, size, style and colour of a font, shown on
// the sample "abcdefg". The caller hands in its font and copies the result on OK; the dialog
// never changes the caller's font itself.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace curvalon {

class TFrmFont : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmFont(QWidget* parent = nullptr);

  // Shows the dialog on font and colour; on OK they become the chosen ones and true returns.
  bool execFor(QFont& font, QColor& colour);

  // The sample's font and colour as they stand.
  QFont resultFont() const { return sample_; }
  QColor resultColor() const { return colour_; }

  // The colour dialog; replaceable so that tests answer it.
  std::function<QColor(const QColor& current)> chooseColor;

 private:
  void prepare(const QFont& font, const QColor& colour);
  void rebuildSample();

  QListWidget* names_;
  QLineEdit* sizeEdit_;
  QListWidget* sizes_;
  QLineEdit* styleEdit_;
  QListWidget* styles_;
  QPushButton* colourButton_;
  QLabel* sampleLabel_;
  QFont sample_;
  QColor colour_;
  bool filling_ = false;
};

}  // namespace curvalon
