/*
 * Shows core's messages and yes/no questions as modal QMessageBoxes. Each call builds a box with
 * makeMessageBox or makeQuestionBox over the widget that parentWidget picks, runs it with exec,
 * and deletes it before returning.
 */
#include "qt/QtPrompter.h"

#include <QApplication>
#include <QPushButton>

#include "qt/DialogTexts.h"

namespace curvalon {

namespace dt = dialog_text;

QtPrompter::QtPrompter(QWidget* fallbackParent) : fallback_(fallbackParent) {}

QWidget* QtPrompter::parentWidget() const {
  // A modal dialog that asks must own the box, or the box would open behind it.
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  // QPointer becomes nullptr once the fallback widget is destroyed, so the box then opens with no
  // parent.
  return fallback_.data();
}

QMessageBox* QtPrompter::makeMessageBox(MsgKind kind, const QString& text, QWidget* parent) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == MsgKind::Error) icon = QMessageBox::Critical;
  if (kind == MsgKind::Warning) icon = QMessageBox::Warning;
  // NoButton at construction, with the buttons added by hand, makes the button texts come from
  // dialog_text. Because OK is both the default and the escape button, Enter and Esc both press
  // it.
  auto* box = new QMessageBox(icon, QString::fromUtf8(dt::kBoxTitle), text, QMessageBox::NoButton, parent);
  QPushButton* ok = box->addButton(QString::fromUtf8(dt::kOk), QMessageBox::AcceptRole);
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);
  return box;
}

QMessageBox* QtPrompter::makeQuestionBox(const QString& text, QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Question, QString::fromUtf8(dt::kBoxTitle), text, QMessageBox::NoButton,
                              parent);
  QPushButton* yes = box->addButton(QString::fromUtf8(dt::kYes), QMessageBox::YesRole);
  QPushButton* no = box->addButton(QString::fromUtf8(dt::kNo), QMessageBox::NoRole);
  box->setDefaultButton(yes);
  // Esc and closing the box count as No, so question returns true only when Yes was clicked.
  box->setEscapeButton(no);
  return box;
}

void QtPrompter::message(MsgKind kind, const std::string& text) {
  QMessageBox* box = makeMessageBox(kind, QString::fromStdString(text), parentWidget());
  box->exec();
  delete box;
}

void QtPrompter::captioned(MsgKind kind, const std::string& caption, const std::string& text) {
  QMessageBox* box = makeMessageBox(kind, QString::fromStdString(text), parentWidget());
  // The given caption replaces the usual box title.
  box->setWindowTitle(QString::fromStdString(caption));
  box->exec();
  delete box;
}

bool QtPrompter::question(const std::string& text) {
  QMessageBox* box = makeQuestionBox(QString::fromStdString(text), parentWidget());
  box->exec();
  // The clicked button is read before the box is deleted, and its role is compared rather than its
  // pointer.
  const bool yes = box->buttonRole(box->clickedButton()) == QMessageBox::YesRole;
  delete box;
  return yes;
}

}  // namespace curvalon
