#pragma once
// Helpers shared by the desktop tests: answering modal dialogs as they come up, finding
// widgets by name, confirming the read-settings dialog, the example data, a scratch program
// folder.
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <functional>

#include "dialogs/ReadDataDialog.h"
#include "grids/StringGrid.h"
#include "support/Prompter.h"
#include "window/MainWindow.h"

namespace curvalon::guitest {

inline QString U(const char* text) { return QString::fromUtf8(text); }

// What the boxes said, for failure messages.
inline QByteArray Said(const ScriptedPrompter& sp) {
  QByteArray all;
  for (const std::string& t : sp.texts()) all += QByteArray::fromStdString(t) + " | ";
  return all;
}

inline const QString kGrowth = QStringLiteral(CURVALON_TEST_DATA "/../../examples/logistic/growth.csv");

// Points the program folder (ini files, Equation.txt) at dir until RestoreProgramDir(saved).
inline QByteArray UseProgramDir(const QString& dir) {
  const QByteArray saved = qgetenv("CURVALON_PROGRAM_DIR");
  qputenv("CURVALON_PROGRAM_DIR", dir.toLocal8Bit());
  return saved;
}
inline void RestoreProgramDir(const QByteArray& saved) {
  if (saved.isEmpty())
    qunsetenv("CURVALON_PROGRAM_DIR");
  else
    qputenv("CURVALON_PROGRAM_DIR", saved);
}

// Answers modal dialogs as they come up: each step waits for a modal widget its predicate
// accepts, then acts on it.
class ModalDriver : public QObject {
 public:
  using Step = std::function<bool(QWidget*)>;
  explicit ModalDriver(std::initializer_list<Step> steps) : steps_(steps) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (steps_.empty()) return timer_.stop();
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible()) return;
      // A step may run a nested event loop; the timer waits until it is over.
      timer_.stop();
      if (steps_.front()(w)) steps_.pop_front();
      if (!steps_.empty()) timer_.start();
    });
    timer_.start(20);
  }
  bool done() const { return steps_.empty(); }

 private:
  std::deque<Step> steps_;
  QTimer timer_;
};

template <class T>
T* Find(QObject* parent, const char* name) {
  T* t = parent->findChild<T*>(QString::fromLatin1(name));
  if (!t) qFatal("widget %s not found", name);
  return t;
}

// The read-settings dialog: y from column yCol, x1 from column xCol, then "読み込む".
inline ModalDriver::Step ConfirmReadSettings(int yCol, int xCol) {
  return [yCol, xCol](QWidget* w) {
    auto* dlg = qobject_cast<TFrmReadData*>(w);
    if (!dlg) return false;
    auto* editY = Find<QLineEdit>(dlg, "EditY");
    editY->selectAll();
    QTest::keyClicks(editY, QString::number(yCol));
    auto* xs = Find<StringGrid>(dlg, "StringGridExpVar");
    xs->item(1, 1)->setText(QString::number(xCol));
    Find<QToolButton>(dlg, "ButtonRead")->click();
    return true;
  };
}

// Opens growth.csv through the tool button, the file dialog and the read-settings dialog
// (y from column 2, x1 from column 1).
inline void OpenGrowth(MainWindow& w) {
  w.chooseDataFile = [](int) { return kGrowth; };
  ModalDriver driver{ConfirmReadSettings(2, 1)};
  Find<QAction>(&w, "ToolButtonOpenData")->trigger();
  QVERIFY(driver.done());
}

}  // namespace curvalon::guitest
