#pragma once
// "分散分析": the break values of each factor on the page "各要因の水準区分値" (typed, or read from
// a level file), "計算", and the analysis-of-variance table on the page "分散分析表".
#include <QDialog>
#include <functional>
#include <memory>

#include "analyses/FactorAnova.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace curvalon {

class StringGrid;
class TAnalysis;
class TAnalysisObservations;

class TFrmAnova : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmAnova(QWidget* parent = nullptr);
  ~TFrmAnova() override;

  // Shows the dialog for the observations of the last run: a fresh level grid of m factors and
  // an empty table, the level page in front.
  int execFor(const TAnalysis& a);

  // The level file to read / to write (the file dialog with the level-file filter); an empty
  // answer cancels. Replaceable so that tests need no file dialog.
  std::function<QString()> chooseOpenFile;
  std::function<QString()> chooseSaveFile;

  StringGrid* levelGrid() const { return StringGridLevel; }
  StringGrid* resultGrid() const { return StringGridResult; }
  QString statusText() const;

  // The grid's texts as core reads them, and back.
  TLevelGrid levels() const;
  void setLevels(const TLevelGrid& grid);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void compute();
  void loadLevels();
  void saveLevels();
  void pageChanged(int page);
  // Enter in the level grid: one row down; from the last row to the first value row of the
  // next column, or of the same column when it is the last.
  void moveAfterEnter();
  void commitEdit();

  std::unique_ptr<TAnalysisObservations> obs_;
  int m_ = 0;
  QToolButton* ButtonLoad;
  QToolButton* ButtonSave;
  QPushButton* ButtonCompute;
  QPushButton* ButtonClose;
  QTabWidget* PageControl;
  QWidget* TabSheetLevel;
  QWidget* TabSheetTable;
  StringGrid* StringGridLevel;
  StringGrid* StringGridResult;
  QStatusBar* StatusBar;
};

}  // namespace curvalon
