/*
 * Implements the Progress interface with a modeless Qt dialog. Reset sets the title, clears the
 * comment and the cancel flag, then centres, shows and raises the window. BarPosition updates the
 * percentage text and the bar, then runs pending events, so the window repaints and a cancel click
 * is taken during work on this thread. The cancel button or closing the frame sets the flag and
 * hides the window. Finish only hides it and leaves the flag for the caller to read.
 */
#include "dialogs/ProgressDialog.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "qt/DialogTexts.h"

namespace curvalon {

namespace dt = dialog_text;

TProgressDialog::TProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmProgress"));
  setModal(false);
  // Customizing the hints with only title and close leaves the other frame buttons out.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

  LblPercent = new QLabel(this);
  LblPercent->setObjectName(QStringLiteral("LblPercent"));
  LblPercent->setAlignment(Qt::AlignCenter);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  LblComment = new QLabel(this);
  LblComment->setObjectName(QStringLiteral("LblComment"));
  ButtonCancel = new QPushButton(QString::fromUtf8(dt::kProgressCancel), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(ButtonCancel, &QPushButton::clicked, this, &TProgressDialog::cancelPressed);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LblPercent);
  lay->addWidget(ProgressBar1);
  lay->addWidget(LblComment);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonCancel);
  buttons->addStretch();
  lay->addLayout(buttons);
  setMinimumWidth(360);
  BarPosition(0);
}

void TProgressDialog::Reset(const std::string& title) {
  setWindowTitle(QString::fromStdString(title));
  LblComment->clear();
  cancelled_ = false;
  adjustSize();
  // Centres the window on the primary screen's available area; with no screen it stays where it
  // was.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
  show();
  raise();
  BarPosition(0);
}

void TProgressDialog::BarPosition(int percent) {
  LblPercent->setText(QString::number(percent) + QString::fromUtf8(dt::kPercentSuffix));
  // The label shows the number as given, but the bar is clamped to 0..100: 130 gives the text 130
  // and a full bar.
  ProgressBar1->setValue(std::clamp(percent, 0, 100));
  // Long work runs on this thread: drawing and the cancel button happen here.
  QCoreApplication::processEvents();
}

void TProgressDialog::Finish() { hide(); }

void TProgressDialog::cancelPressed() {
  cancelled_ = true;
  hide();
}

void TProgressDialog::reject() { cancelPressed(); }

}  // namespace curvalon
