#pragma once
// "定義式の設定": the user's equation, its name and partial derivatives, and the registry of
// user equations (Equation.txt). The widgets show TEquationDialogState; the registry's rules
// (selecting, storing, checking derivatives, writing the file) are core's.
#include <QDialog>
#include <optional>
#include <string>

#include "formula/EquationRegistry.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace curvalon {

class StringGrid;

class TFrmEquSet : public QDialog {
  Q_OBJECT
 public:
  TFrmEquSet(TEquationDialogState& state, QWidget* parent = nullptr);

  // Shows the dialog modally; on OK Equ is the normalised formula and the result is true.
  bool Setting(std::string& Equ);

  // Widgets, for the window's tests.
  QLineEdit* editEqu() const { return EditEqu; }
  QLineEdit* editEqName() const { return EditEqName; }
  QPushButton* confirmButton() const { return BitBtnSetEq; }
  QPushButton* okButton() const { return BitBtn1; }
  QPushButton* cancelButton() const { return BitBtn2; }
  StringGrid* registryGrid() const { return StringGrid1; }
  StringGrid* derivativeGrid() const { return StringGrid2; }
  QPushButton* generateDerivsButton() const { return BitBtnGenDeriv; }

  // Registry editing of the pop-up menu.
  void copyRow();
  void cutRow();
  void pasteRow();
  void insertRow();
  void deleteRow();
  // "式の確定".
  void confirmFormula();
  // "偏導関数の自動生成".
  void generateDerivatives();

 signals:
  void helpRequested(const QString& topic);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void accept() override;
  // Widgets → state and back.
  void pullFields();
  void pullDerivatives();
  void showState();
  void fillRegistryGrid();
  void fillDerivativeGrid();
  void rowSelected(int row);
  void formulaEdited();
  void updatePopup();
  void appendTrailingRowIfNeeded();

  TEquationDialogState& st_;
  bool filling_ = false;
  // The dialog's clipboard and a pending cut (grid row, 0 = none).
  std::optional<TEquationEntry> TempEq;
  int id_cut = 0;

  QLineEdit* EditEqu;
  QLineEdit* EditEqName;
  QPushButton* BitBtnSetEq;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  QPushButton* BitBtnGenDeriv;
  StringGrid* StringGrid1;
  StringGrid* StringGrid2;
  QMenu* PopupMenu1;
  QAction* actCopy_;
  QAction* actCut_;
  QAction* actPaste_;
  QAction* actInsert_;
  QAction* actDelete_;
};

}  // namespace curvalon
