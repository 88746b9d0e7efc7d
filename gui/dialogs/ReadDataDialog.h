#pragma once
// The read-settings dialog: the data table on the left (with the tab of its source kind above
// it, the fixed-row and fixed-column counts, the page buttons and a status bar), the read
// settings on the right (variable definitions, objective variable, explanatory variables,
// weight, index and the reading conditions, with a status bar for the messages of the
// compilation). Every control writes straight into TAnalysis::rd; "読み込む" asks core to
// confirm and compile.
#include <QDialog>
#include <functional>
#include <vector>

#include "data/MakeData.h"
#include "data/ReadData.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace curvalon {

class TAnalysis;
class TDataGrid;
class StringGrid;
class StatusPanel;
class TGridClipboard;
class TProgressDialog;
class Progress;

class TFrmReadData : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmReadData(TAnalysis& analysis, QWidget* parent = nullptr);
  ~TFrmReadData() override;

  // Shows the dialog modally over the table as it is (after a source was opened, or for the
  // input screen); the backup for Cancel is taken first unless opening the source took it.
  // Returns QDialog::Accepted when the user confirmed with "読み込む".
  int execForSource();
  // Opened from a clicked chart point: rowNumber is the observation's 1-based row number (the
  // label of its row, as the run keeps it); the table selects that whole row and is read-only.
  int execForRow(int rowNumber);
  // "データの作成": a new empty table of the given size, shown as a comma-separated table.
  int execForNewTable(const TMakeDataSize& size);

  // Whether data, masks or settings were changed while the dialog was shown.
  bool dataOrSettingsChanged() const;

  // The progress dialog used when the dialog reads a source again (Header button); without
  // one the dialog keeps its own.
  void setProgress(Progress* progress) { progress_ = progress; }

  // Asks for the name under which "データの保存" writes the table (start folder and name,
  // Qt filter); an empty answer cancels. Replaceable so that the save can run without a
  // file dialog.
  std::function<QString(const QString& start, const QString& filter)> chooseSaveFile;

  TDataGrid* dataGrid() const { return grid_; }

  // Width of the left pane (the data table), as the program ini keeps it; before the dialog
  // was first shown, the width asked for (0: none).
  int leftPanelWidth() const;
  // The left pane at least that wide (as far as the settings pane leaves room); asked before
  // the first showing, it is applied then.
  void widenLeftPanel(int width);

  // Cancel (also Escape and the window's close button): the table and its masks as they were.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 signals:
  // The help button: the topic to open.
  void helpRequested(const QString& topic);
  // "データの保存" wrote the table into a file.
  void tableSaved(const QString& path);

 private:
  void buildTablePane(QWidget* pane);
  void buildSettingsPane(QWidget* pane);
  int showModal();
  void prepareShow();
  void loadControls();
  void refreshTable();
  void refreshSourceTab();
  void refreshIndexControls();
  void updateChangeText();
  void updateSettingsStatus();
  void updatePageButtons();
  void updateCellStatus(int gridRow, int gridCol);
  void settingEdited();
  void syncExpVarTable();
  void syncVarDefTable();
  void fillExpVarTable();
  void fillVarDefTable();
  void applyFocus();
  void confirmPressed();
  void cancelPressed();
  void resetPressed();
  bool saveTable();
  void burstMoved(int position);
  void sheetChosen(int index);
  void headerPressed();
  void fixedChanged();

  TAnalysis& a_;
  TReadData& rd_;
  Progress* progress_ = nullptr;
  TProgressDialog* ownProgress_ = nullptr;
  bool loading_ = false;  // controls are being filled from the settings: no edit events
  std::vector<TRowProperty> maskBackup_;
  QSplitter* splitter_ = nullptr;
  bool shownOnce_ = false;
  int pendingLeftWidth_ = 0;  // asked for before the first showing

  // Table pane.
  QTabWidget* tabSource_ = nullptr;
  QWidget* tabCsv_ = nullptr;
  QWidget* tabExcel_ = nullptr;
  QWidget* tabSeries_ = nullptr;
  QVBoxLayout* csvLayout_ = nullptr;
  QVBoxLayout* excelLayout_ = nullptr;
  QCheckBox* CheckBoxItemExist = nullptr;
  QComboBox* ComboBoxSheet = nullptr;
  QLineEdit* EditStartTime = nullptr;
  QScrollBar* ScrollBarBurst = nullptr;
  QLabel* LabelBurst = nullptr;
  QPushButton* ButtonHeader = nullptr;
  QSpinBox* EditFixedCol = nullptr;
  QSpinBox* EditFixedRow = nullptr;
  QPushButton* ButtonPrevPage = nullptr;
  QPushButton* ButtonNextPage = nullptr;
  TDataGrid* grid_ = nullptr;
  StatusPanel* tablePanels_[3] = {};

  // Settings pane.
  QToolButton* ButtonSave = nullptr;
  QToolButton* ButtonReset = nullptr;
  QToolButton* ButtonHelp = nullptr;
  QToolButton* ButtonCancel = nullptr;
  QToolButton* ButtonRead = nullptr;
  StringGrid* StringGridConst = nullptr;
  TGridClipboard* constClipboard_ = nullptr;
  QLineEdit* EditY = nullptr;
  QLineEdit* EditYFunc = nullptr;
  QSpinBox* EditDim = nullptr;
  StringGrid* StringGridExpVar = nullptr;
  TGridClipboard* expVarClipboard_ = nullptr;
  QLineEdit* EditWtFunc = nullptr;
  QCheckBox* CheckBoxIndex = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* TabSheetCondition = nullptr;
  QWidget* TabSheetIndex = nullptr;
  QLineEdit* EditSkipRow = nullptr;
  QSpinBox* EditStepRow = nullptr;
  QLineEdit* EditLastRow = nullptr;
  QCheckBox* CheckBoxConditionalEq = nullptr;
  QLineEdit* EditConditionalEq = nullptr;
  QLabel* LabelIndexCol = nullptr;
  QLineEdit* EditIndex = nullptr;
  QCheckBox* CheckBoxNumericalTreatment = nullptr;
  QLabel* LabelIndexFormula = nullptr;
  QLineEdit* EditIndexFormula = nullptr;
  QLabel* LabelDecimal = nullptr;
  QSpinBox* EditDecimal = nullptr;
  StatusPanel* settingsPanel_ = nullptr;
};

}  // namespace curvalon
