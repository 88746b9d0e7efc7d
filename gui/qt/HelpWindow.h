#pragma once
// The help window: the program's help pages (HTML installed with the program, or the copy
// compiled into it) in a browser with a contents page, opened at a named topic.
#include <QMainWindow>

class QDialog;
class QTextBrowser;

namespace curvalon {

class HelpWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the page of a topic ("HowToUse", "ReadData", ...); an unknown topic shows the
  // contents.
  void showTopic(const QString& topic);
  void showContents();
  QTextBrowser* browser() const { return browser_; }
  // The page address of a topic.
  static QUrl topicUrl(const QString& topic);
  static bool hasTopic(const QString& topic);

 private:
  QTextBrowser* browser_;
};

// Makes a dialog modal to its parent window only. Help is a window of its own, outside that
// window's hierarchy, so help opened from the dialog (or before it) stays usable beside it;
// shown application-modal, the dialog would freeze every other window, help included.
void KeepHelpUsable(QDialog* dialog);

}  // namespace curvalon
