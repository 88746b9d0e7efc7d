/*
 * Builds a fixed-size dialog with three check boxes that choose which fields a used-data export
 * carries, and reads them back as a TUsedDataFields. OK accepts and Cancel rejects. fields() reads
 * the boxes whatever the dialog's result, so the caller's check of exec() decides whether the
 * choice is used.
 */
#include "dialogs/SaveDataDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt/DialogTexts.h"

namespace curvalon {

namespace {
QString u8(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TFrmSaveData::TFrmSaveData(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmSaveData"));
  setWindowTitle(u8(export_text::kUsedDataCaption));

  // Each box gets UTF-8 display text and a Latin-1 object name matching its member, and starts
  // checked or not as given.
  auto box = [](const char* text, const char* name, bool checked) {
    auto* b = new QCheckBox(u8(text));
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(checked);
    return b;
  };
  // The usual export is the variables with their predicted values.
  CheckBoxVariables = box(export_text::kFieldVariables, "CheckBoxVariables", true);
  CheckBoxPredicted = box(export_text::kFieldPredicted, "CheckBoxPredicted", true);
  CheckBoxSource = box(export_text::kFieldSource, "CheckBoxSource", false);
  auto* group = new QGroupBox;
  auto* boxes = new QVBoxLayout(group);
  boxes->setSpacing(8);
  // The boxes stack in the order variables, predicted, source, 8 pixels apart.
  for (QCheckBox* b : {CheckBoxVariables, CheckBoxPredicted, CheckBoxSource}) boxes->addWidget(b);

  ButtonOk = new QPushButton(u8(dialog_text::kOk));
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(u8(dialog_text::kCancel));
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  // Both buttons share a minimum width of 88 pixels, so the short OK label does not give a
  // narrower button than Cancel.
  for (QPushButton* b : {ButtonOk, ButtonCancel}) b->setMinimumWidth(88);
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(12, 12, 12, 12);
  lay->setSpacing(12);
  lay->addWidget(group);
  lay->addLayout(buttons);
  // The size is frozen to the size hint only after every widget and layout is in place; measured
  // earlier, the hint would leave out the button row.
  setFixedSize(sizeHint());
}

// Reads the current check states on each call, so the result matches the boxes as last left,
// whether the dialog was accepted or cancelled.
TUsedDataFields TFrmSaveData::fields() const {
  TUsedDataFields f;
  f.variables = CheckBoxVariables->isChecked();
  f.predicted = CheckBoxPredicted->isChecked();
  f.source = CheckBoxSource->isChecked();
  return f;
}

}  // namespace curvalon
