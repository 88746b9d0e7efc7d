#pragma once
// The time-series header dialog: shows the header of an SDF or TSD file (memo, measuring
// period, interval and burst records, the channel table) for checking and correcting before
// the first burst is read. "読込み" takes the edits into the header record and reads burst 0.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace curvalon {

class TSDFdata;
class StringGrid;
class StatusPanel;
class TGridClipboard;

class TFrmSDFdata : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmSDFdata(TSDFdata& sdf, QWidget* parent = nullptr);

  // Whether the user edited the header.
  bool headerChanged() const { return isChanged_; }

  StringGrid* channelGrid() const { return StringGridCh; }

 private:
  void fill();
  void markChanged();
  void unitChosen(int unit);
  void intervalFinished();
  void loadPressed();
  void browsePressed();
  bool takeEdits();

  TSDFdata& sdf_;
  bool isChanged_ = false;
  bool filling_ = false;
  bool intervalEdited_ = false;

  QPlainTextEdit* MemoComment = nullptr;
  QLineEdit* EditStart = nullptr;
  QLabel* LabelEnd = nullptr;
  QLabel* LabelNS = nullptr;
  QLabel* LabelNch = nullptr;
  QLineEdit* EditInterval = nullptr;
  QComboBox* ComboBoxUnit = nullptr;
  QLabel* LabelIteration = nullptr;
  QLabel* LabelNch2 = nullptr;
  QLabel* LabelBurstInterval = nullptr;
  QLineEdit* EditBurstInterval = nullptr;
  QComboBox* ComboBoxBurstUnit = nullptr;
  StringGrid* StringGridCh = nullptr;
  TGridClipboard* clipboard_ = nullptr;
  QLineEdit* EditFile = nullptr;
  QPushButton* ButtonBrowse = nullptr;
  QPushButton* ButtonLoad = nullptr;
  QPushButton* ButtonCancel = nullptr;
  StatusPanel* statusPanel_ = nullptr;
};

}  // namespace curvalon
