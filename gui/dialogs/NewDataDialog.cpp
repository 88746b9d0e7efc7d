/*
 * Builds the dialog that asks for the size of a new table. It has two spin boxes, bounded by
 * TMakeDataSize's minimum and maximum and preset to its defaults, plus OK, cancel and help
 * buttons. OK and cancel end the modal run through QDialog's accept and reject. Help only emits
 * helpRequested with the dialog's topic. After the run the caller reads size(), which returns
 * whatever the spin boxes hold.
 */
#include "dialogs/NewDataDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "data/DataTexts.h"
#include "qt/DialogTexts.h"
#include "qt/HelpWindow.h"

namespace curvalon {

namespace dt = dialog_text;

namespace {
// The dialog texts are UTF-8 C strings, and this turns one into a QString.
QString u8(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TFrmMakeData::TFrmMakeData(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmMakeData"));
  KeepHelpUsable(this);
  setWindowTitle(u8(data_text::kMakeDataCaption));
  EditColCount = new QSpinBox;
  EditColCount->setObjectName(QStringLiteral("EditColCount"));
  // The spin box range keeps every entry inside the limits, so size() needs no check of its own.
  EditColCount->setRange(TMakeDataSize::kMinCols, TMakeDataSize::kMaxCols);
  EditColCount->setValue(TMakeDataSize::kDefaultCols);
  EditRowCount = new QSpinBox;
  EditRowCount->setObjectName(QStringLiteral("EditRowCount"));
  EditRowCount->setRange(TMakeDataSize::kMinRows, TMakeDataSize::kMaxRows);
  EditRowCount->setValue(TMakeDataSize::kDefaultRows);
  EditRowCount->setToolTip(u8(dt::kRowCountHint));

  auto* form = new QFormLayout;
  form->addRow(u8(dt::kColCountLabel), EditColCount);
  auto* rowLine = new QHBoxLayout;
  rowLine->addWidget(EditRowCount);
  // The hint text appears twice: as the row spin box's tooltip and, in parentheses, beside it.
  rowLine->addWidget(new QLabel(QStringLiteral("(") + u8(dt::kRowCountHint) + QStringLiteral(")")));
  form->addRow(u8(dt::kRowCountLabel), rowLine);

  ButtonOk = new QPushButton(u8(dt::kOk));
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(u8(dt::kMakeDataCancel));
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonHelp = new QPushButton(u8(dt::kMakeDataHelp));
  ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonHelp, &QPushButton::clicked, this, [this] { emit helpRequested(u8(dt::kMakeDataHelpTopic)); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  buttons->addWidget(ButtonHelp);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(buttons);
}

// Reads both spin boxes at call time, so it is meaningful after exec has returned.
TMakeDataSize TFrmMakeData::size() const {
  TMakeDataSize s;
  s.ColCount = EditColCount->value();
  s.RowCount = EditRowCount->value();
  return s;
}

}  // namespace curvalon
