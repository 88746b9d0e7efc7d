#pragma once
// The commands around the scatter chart's look and getting charts out of the program: the
// Graph menu's dialogs (title, legend, axes, symbols and lines), clicks on the chart's axes,
// legend and title, graph format files with "Default.gft", chart images, clipboard copies of
// charts, printing, and the memo's font. The main window connects its own actions to the
// commands below and hands over the memo; nothing here knows the window.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "chartlook/ChartLook.h"
#include "files/SettingsFile.h"

class QAction;
class QCustomPlot;
class QPlainTextEdit;
class QWidget;

namespace curvalon {

class ChartSet;
class TAnalysis;
class TFrmAxis;
class TFrmChartSettings;
class TFrmFont;
class TFrmSymbol;

class ChartCommands : public QObject {
  Q_OBJECT
 public:
  ChartCommands(QWidget* window, ChartSet& charts, TAnalysis& analysis);

  // The memo whose font belongs to a settings file's look and to the memo font command.
  void setMemo(QPlainTextEdit* memo) { memo_ = memo; }
  // A chart's pop-up commands (copy as vector image, as bitmap, the plotted points), found
  // among the chart's actions by their names.
  void connectChartPopup(QCustomPlot* chart);
  // A settings file's look: taken from the chart and the memo before a read (keys the file
  // lacks keep what is shown) and a save; applied after a read.
  void takeLook(TChartLook& look, TSettingsMemo& memo) const;
  void applyLook(const TChartLook& look, const TSettingsMemo& memo);

  // "Default.gft" in the program folder: read at start-up (when it is there), written at close.
  void loadDefaultFormat();
  void saveDefaultFormat();
  // Graph format files.
  bool loadGraphFormat(const QString& path);
  bool saveGraphFormat(const QString& path);

  // Dialogs.
  void showTitlePage();
  void showLegendPage();
  void showAxesOfSelectedEntry();
  void showAxes(int entry);
  void showSymbols();
  void showChartSettings(int page);
  TFrmAxis* axisDialog() const { return axis_; }
  TFrmSymbol* symbolDialog() const { return symbol_; }
  TFrmChartSettings* chartSettingsDialog() const { return settings_; }
  TFrmFont* fontDialog() const { return font_; }

  // Asks for a file: caption, filters (Qt form), preset name, save or open; *filterIndex is
  // the chosen filter on return. Replaceable so that tests answer it; empty cancels.
  std::function<QString(const QString& caption, const QStringList& filters, const QString& name, bool save,
                        int* filterIndex)>
      chooseFile;
  // The memo font dialog; replaceable for tests (false: cancelled).
  std::function<bool(QFont& font)> chooseMemoFont;

  // The residual and Q-Q charts take the scatter chart's axis-title and label fonts.
  void shareFontsWithOtherCharts();

  // The Graph menu's file commands: ask for a graph format file, then read or write it.
  void askLoadGraphFormat();
  void askSaveGraphFormat();
  // The scatter chart to the clipboard.
  void copyScatterVector();
  void copyScatterBitmap();
  // The memo's font through the platform's font dialog (or chooseMemoFont).
  void changeMemoFont();

  void saveImage();
  void print();
  void printPreview();

 private:
  QString askFile(const QString& caption, const QStringList& filters, const QString& name, bool save,
                  int* filterIndex);

  QWidget* window_;
  ChartSet& charts_;
  TAnalysis& analysis_;
  TFrmFont* font_;
  TFrmAxis* axis_;
  TFrmSymbol* symbol_;
  TFrmChartSettings* settings_;
  void copyPlottedPoints(QCustomPlot* chart);

  QPlainTextEdit* memo_ = nullptr;
  QString lastGraphFormat_;  // name last chosen in the graph-format open dialog
};

}  // namespace curvalon
