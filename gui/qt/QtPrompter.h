#pragma once
// The desktop program's answer to core's questions: modal message boxes over the window that is
// active when core asks, with Japanese button texts.
#include <QMessageBox>
#include <QPointer>

#include "support/Prompter.h"

class QWidget;

namespace curvalon {

class QtPrompter : public Prompter {
 public:
  // fallbackParent is the box's parent while no window of the program is active.
  explicit QtPrompter(QWidget* fallbackParent = nullptr);

  void message(MsgKind kind, const std::string& text) override;
  void captioned(MsgKind kind, const std::string& caption, const std::string& text) override;
  bool question(const std::string& text) override;

  // The boxes as they are shown (exposed so that their buttons and texts can be checked).
  static QMessageBox* makeMessageBox(MsgKind kind, const QString& text, QWidget* parent);
  static QMessageBox* makeQuestionBox(const QString& text, QWidget* parent);

 private:
  QWidget* parentWidget() const;
  QPointer<QWidget> fallback_;
};

}  // namespace curvalon
