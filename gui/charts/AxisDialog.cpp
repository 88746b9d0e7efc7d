/*
 * Builds and runs a modal dialog that edits the scatter chart's bottom (X) or left (Y) axis and
 * the chart margins. execOn selects the entry. prepare copies each axis's current label, label
 * font, range and increment into charts_.AxisProperty, and ApplyToDialog fills the fields from the
 * selected record and its axis. Range fields write only to the record, and the axis takes the
 * record on adjustRange (a scaling change or OK). Tick, grid, type, title, font and margin
 * controls change the chart at once and replot. filling_ silences handlers while the dialog writes
 * its own fields.
 */
#include "charts/AxisDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>
#include <qcustomplot.h>

#include "app/Analysis.h"
#include "chartlook/ChartLookTexts.h"
#include "chartlook/LookChoices.h"
#include "charts/ChartDialogParts.h"
#include "charts/ChartLookAdapter.h"
#include "charts/Charts.h"
#include "charts/ChartTexts.h"
#include "charts/FontDialog.h"
#include "data/CellText.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

namespace ct = chart_text;
using namespace chart_dialog;

namespace {

// Turns a UTF-8 text constant into a QString.
QString T(const char* s) { return QString::fromUtf8(s); }

// Creates a fixed-width line edit; the object name identifies the field by name.
QLineEdit* Field(const QString& name, int width = 90) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  e->setFixedWidth(width);
  return e;
}

// A field's number; a conversion error report and nullopt when it holds none.
std::optional<double> NumberOf(QLineEdit* field) {
  return ReadNumberField(field->text().toStdString());
}

// Accepts only whole numbers of magnitude at most 1000. For example "2.5" or "1001" gets a
// conversion-error message and nullopt, while "-3" passes and its range is left to the caller.
std::optional<int> IntegerOf(QLineEdit* field) {
  const auto v = NumberOf(field);
  if (!v) return std::nullopt;
  // A value with a fractional part, or beyond ±1000, is refused here before the int cast, so the
  // cast never sees an out-of-range number.
  if (*v != std::floor(*v) || std::abs(*v) > 1000) {
    prompter().message(MsgKind::Error, chartlook_text::ConversionErrorText(field->text().toStdString()));
    return std::nullopt;
  }
  return static_cast<int>(*v);
}

// Text shown for a number in the range and margin fields, produced by FormatGeneral.
QString G(double v) { return QString::fromStdString(FormatGeneral(v, 7)); }

}  // namespace

// Lays out the axis choice, then scaling, type and range fields, tick lengths, grid and margins,
// then the title row and buttons. Signals are wired only after every widget exists.
TFrmAxis::TFrmAxis(ChartSet& charts, TFrmFont& fontDialog, QWidget* parent)
    : QDialog(parent), charts_(charts), font_(fontDialog) {
  setObjectName(QStringLiteral("FrmAxis"));
  setWindowTitle(T(ct::kAxisCaption));
  setModal(true);
  auto* column = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  top->addWidget(RadioGroup(ct::kAxisChoice, ct::kAxisItems, axisChoice_, QStringLiteral("RadioAxis"), false));
  column->addLayout(top);

  auto* middle = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(RadioGroup(ct::kScalingGroup, ct::kScalingItems, scaling_, QStringLiteral("RadioScaling"), false));
  // Kept as a member so the linear/logarithmic choice can be disabled while the minimum is 0 or
  // below.
  typeGroup_ = RadioGroup(ct::kAxisTypeGroup, ct::kAxisTypeItems, type_, QStringLiteral("RadioAxisType"), false);
  left->addWidget(typeGroup_);
  auto* range = new QFormLayout;
  minimum_ = Field(QStringLiteral("EditMinimum"));
  maximum_ = Field(QStringLiteral("EditMaximum"));
  increment_ = Field(QStringLiteral("EditIncrement"));
  range->addRow(T(ct::kMinimum), minimum_);
  range->addRow(T(ct::kMaximum), maximum_);
  range->addRow(T(ct::kIncrement), increment_);
  left->addLayout(range);
  middle->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* major = new QGroupBox(T(ct::kMajorTicks));
  auto* majorForm = new QFormLayout(major);
  tickOuter_ = Field(QStringLiteral("EditTickOuter"), 60);
  tickInner_ = Field(QStringLiteral("EditTickInner"), 60);
  majorForm->addRow(T(ct::kOuterLength), tickOuter_);
  majorForm->addRow(T(ct::kInnerLength), tickInner_);
  right->addWidget(major);
  auto* minor = new QGroupBox(T(ct::kMinorTicks));
  auto* minorForm = new QFormLayout(minor);
  divisions_ = Field(QStringLiteral("EditDivisions"), 60);
  minorLength_ = Field(QStringLiteral("EditMinorLength"), 60);
  minorForm->addRow(T(ct::kDivisions), divisions_);
  minorForm->addRow(T(ct::kOuterLength), minorLength_);
  right->addWidget(minor);
  middle->addLayout(right);
  middle->addWidget(RadioGroup(ct::kGridGroup, ct::kGridItems, grid_, QStringLiteral("RadioGrid")));
  auto* marginBox = new QGroupBox(T(ct::kMarginGroup));
  marginBox->setObjectName(QStringLiteral("GroupMargins"));
  auto* marginForm = new QFormLayout(marginBox);
  // Same order as margins_ and kMarginItems: index 0 top, 1 bottom, 2 left, 3 right.
  const char* marginNames[4] = {"EditMarginTop", "EditMarginBottom", "EditMarginLeft", "EditMarginRight"};
  for (int i = 0; i < 4; ++i) {
    margins_[i] = Field(QString::fromLatin1(marginNames[i]), 50);
    marginForm->addRow(T(ct::kMarginItems[static_cast<std::size_t>(i)]), margins_[i]);
  }
  middle->addWidget(marginBox);
  column->addLayout(middle);

  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(new QLabel(T(ct::kAxisTitle)));
  title_ = new QLineEdit;
  title_->setObjectName(QStringLiteral("EditTitle"));
  titleRow->addWidget(title_, 1);
  auto* titleFont = new QPushButton(T(ct::kFontButton));
  titleFont->setObjectName(QStringLiteral("ButtonTitleFont"));
  titleRow->addWidget(titleFont);
  titleRow->addSpacing(16);
  titleRow->addWidget(new QLabel(T(ct::kLabelsLabel)));
  auto* labelFont = new QPushButton(T(ct::kFontButton));
  labelFont->setObjectName(QStringLiteral("ButtonLabelFont"));
  titleRow->addWidget(labelFont);
  column->addLayout(titleRow);

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(T(ct::kOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  QPushButton* cancel = buttons->addButton(T(ct::kCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  column->addWidget(buttons);

  // OK goes through accepted(), which may keep the dialog open. Cancel rejects directly, and
  // changes already made to the chart stay.
  connect(buttons, &QDialogButtonBox::accepted, this, &TFrmAxis::accepted);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Switching between X and Y refills every field from the other entry's record and axis.
  connect(axisChoice_, &QButtonGroup::idClicked, this, [this] { ApplyToDialog(); });
  connect(scaling_, &QButtonGroup::idClicked, this, &TFrmAxis::scalingChosen);
  connect(minimum_, &QLineEdit::editingFinished, this, &TFrmAxis::minimumLeft);
  connect(maximum_, &QLineEdit::editingFinished, this, &TFrmAxis::maximumLeft);
  connect(increment_, &QLineEdit::editingFinished, this, &TFrmAxis::incrementLeft);
  // Each tick field passes itself, so tickFieldLeft knows which of the four values to replace.
  for (QLineEdit* f : {tickOuter_, tickInner_, divisions_, minorLength_})
    connect(f, &QLineEdit::editingFinished, this, [this, f] { tickFieldLeft(f); });
  // Margins react to every keystroke the user types, unlike the other fields, which act when left.
  // textEdited is not raised by setText.
  for (QLineEdit* f : margins_) connect(f, &QLineEdit::textEdited, this, &TFrmAxis::marginChanged);
  // Button id 1 is logarithmic. The range is recomputed because the scale type decides how the
  // range is set.
  connect(type_, &QButtonGroup::idClicked, this, [this](int id) {
    if (filling_) return;
    SetLogarithmic(presAxis(), id == 1);
    charts_.adjustRange();
    charts_.replotScatter();
  });
  // A grid item whose pen style is psClear hides the grid; any other item shows it in that style.
  connect(grid_, &QButtonGroup::idClicked, this, [this](int id) {
    const int style = kGridItemPens[static_cast<std::size_t>(id)];
    ApplyGrid(presAxis(), style != psClear, style);
    charts_.replotScatter();
  });
  // textChanged also fires on setText, so refills and a hidden dialog do not relabel the axis.
  connect(title_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (filling_ || !isVisible()) return;
    presAxis()->setLabel(t);
    charts_.replotScatter();
  });
  connect(labelFont, &QPushButton::clicked, this, &TFrmAxis::chooseLabelFont);
  connect(titleFont, &QPushButton::clicked, this, &TFrmAxis::chooseTitleFont);
}

// checkedId is -1 when no button is checked; that case is clamped to entry 0, the X axis.
int TFrmAxis::selectedEntry() const { return std::max(axisChoice_->checkedId(), 0); }

// Entry 0 maps to the bottom axis and any other entry to the left axis.
QCPAxis* TFrmAxis::presAxis() const { return charts_.scatterAxis(selectedEntry() == 0 ? caBottom : caLeft); }

// When all four margins are 0 they are replaced by 3, 4, 3, 4, shown in the fields and written to
// the chart. Then, for both axes, the record takes the axis's label, label font and range. The
// increment is the ticker's fixed step when positive, otherwise the gap between the first two
// ticks, otherwise 0. For example, step 0 with ticks 0, 0.5, 1 gives 0.5. The type group starts
// disabled, and ApplyToDialog re-enables it when the minimum is positive.
void TFrmAxis::prepare() {
  filling_ = true;
  ChartSet::Margins m = charts_.margins();
  if (m.top == 0 && m.bottom == 0 && m.left == 0 && m.right == 0) m = {3, 4, 3, 4};
  const double values[4] = {m.top, m.bottom, m.left, m.right};
  for (int i = 0; i < 4; ++i) margins_[i]->setText(G(values[i]));
  filling_ = false;
  charts_.setMargins(m);
  for (int e = 0; e < 2; ++e) {
    QCPAxis* axis = charts_.scatterAxis(e == 0 ? caBottom : caLeft);
    TMyAxis& entry = charts_.AxisProperty[static_cast<std::size_t>(e)];
    entry.title = axis->label().toStdString();
    const QFont f = axis->labelFont();
    entry.textAttr = {f.family().toStdString(), f.pointSize(), f.bold(), f.italic(), f.underline(), f.strikeOut()};
    entry.minimum = axis->range().lower;
    entry.maximum = axis->range().upper;
    const QVector<double> ticks = axis->tickVector();
    const double step = TickerOf(axis)->step;
    entry.increment = step > 0 ? step : ticks.size() >= 2 ? ticks[1] - ticks[0] : 0;
  }
  typeGroup_->setEnabled(false);
}

// Any entry other than 1 shows X. The radio button is checked first so that prepare and
// ApplyToDialog read the right entry, and prepare runs first so the record holds the axis's
// current state.
int TFrmAxis::execOn(int entry) {
  axisChoice_->button(entry == 1 ? 1 : 0)->setChecked(true);
  prepare();
  ApplyToDialog();
  return exec();
}

// The divisions field shows minor ticks plus one, so 4 minor ticks shows "5". Range fields are
// editable only in manual scaling. Optimised scaling locks divisions at "1". A minimum of 0 or
// below forces a linear axis and disables the type choice.
void TFrmAxis::ApplyToDialog() {
  filling_ = true;
  const TMyAxis& e = charts_.AxisProperty[static_cast<std::size_t>(selectedEntry())];
  QCPAxis* axis = presAxis();
  title_->setText(QString::fromStdString(e.title));
  minimum_->setText(G(e.minimum));
  maximum_->setText(G(e.maximum));
  increment_->setText(G(e.increment));
  tickOuter_->setText(QString::number(axis->tickLengthOut()));
  tickInner_->setText(QString::number(axis->tickLengthIn()));
  divisions_->setText(QString::number(MinorTickCount(axis) + 1));
  minorLength_->setText(QString::number(axis->subTickLengthOut()));
  // The scaling button ids equal the scaling constants stored in the record.
  scaling_->button(e.scaling)->setChecked(true);
  for (QLineEdit* f : {minimum_, maximum_, increment_}) f->setEnabled(e.scaling == asManual);
  divisions_->setReadOnly(e.scaling == asOptimised);
  divisions_->setEnabled(e.scaling != asOptimised);
  if (e.scaling == asOptimised) divisions_->setText(QStringLiteral("1"));
  if (e.minimum <= 0) {
    typeGroup_->setEnabled(false);
    SetLogarithmic(axis, false);
  } else {
    typeGroup_->setEnabled(true);
  }
  // The type buttons are set after the possible forced switch to linear, so they show the axis as
  // it now is.
  type_->button(axis->scaleType() == QCPAxis::stLogarithmic ? 1 : 0)->setChecked(true);
  // GridItem maps the axis grid's visibility and pen style back to a grid button id.
  grid_->button(GridItem(GridVisible(axis), GridStyle(axis)))->setChecked(true);
  filling_ = false;
}

// Auto scaling clears the increment to 0 in the field and record, leaving the step to the chart.
// Optimised scaling keeps the tick lengths but sets 0 minor ticks, matching the divisions "1"
// ApplyToDialog shows. The dialog is refilled afterwards because the scaling decides which fields
// are enabled.
void TFrmAxis::scalingChosen(int mode) {
  TMyAxis& e = charts_.AxisProperty[static_cast<std::size_t>(selectedEntry())];
  e.scaling = static_cast<std::uint8_t>(mode);
  if (mode == asAuto) {
    increment_->setText(QStringLiteral("0"));
    e.increment = 0;
  } else if (mode == asOptimised) {
    QCPAxis* axis = presAxis();
    ApplyTicks(axis, axis->tickLengthOut(), axis->tickLengthIn(), 0, axis->subTickLengthOut());
  }
  charts_.adjustRange();
  charts_.replotScatter();
  ApplyToDialog();
}

// Acts only in manual scaling. Unreadable text is replaced by the record's minimum. A minimum of 0
// or below cannot be shown logarithmically, so the axis is switched to linear and the choice is
// locked.
void TFrmAxis::minimumLeft() {
  if (filling_) return;
  TMyAxis& e = charts_.AxisProperty[static_cast<std::size_t>(selectedEntry())];
  if (e.scaling != asManual) return;
  const auto v = NumberOf(minimum_);
  if (!v) {
    minimum_->setText(G(e.minimum));
    return;
  }
  e.minimum = *v;
  if (*v <= 0) {
    typeGroup_->setEnabled(false);
    SetLogarithmic(presAxis(), false);
    type_->button(0)->setChecked(true);
  } else {
    typeGroup_->setEnabled(true);
  }
}

// Unreadable text is replaced by the record's maximum. The new value reaches the axis only when
// the range is next applied.
void TFrmAxis::maximumLeft() {
  if (filling_) return;
  TMyAxis& e = charts_.AxisProperty[static_cast<std::size_t>(selectedEntry())];
  const auto v = NumberOf(maximum_);
  if (!v) {
    maximum_->setText(G(e.maximum));
    return;
  }
  e.maximum = *v;
}

// Non-numbers and negative increments restore the previous value; 0 is accepted. The explicit
// message covers only the negative case.
void TFrmAxis::incrementLeft() {
  if (filling_) return;
  TMyAxis& e = charts_.AxisProperty[static_cast<std::size_t>(selectedEntry())];
  const auto v = NumberOf(increment_);
  if (v && *v < 0) prompter().message(MsgKind::Error, chartlook_text::kIncrementNotNegative);
  if (!v || *v < 0) {
    increment_->setText(G(e.increment));
    return;
  }
  e.increment = *v;
}

// Starts from the axis's current outer, inner, minor length and minor count, replaces only the
// edited one, and applies all four together. Divisions must lie in 1..20 and the lengths must be 0
// or more. Divisions 5 becomes 4 minor ticks. A whole number out of range is reported here, since
// IntegerOf already reported the other refusals. ApplyToDialog then restores every field from the
// axis.
void TFrmAxis::tickFieldLeft(QLineEdit* field) {
  if (filling_) return;
  QCPAxis* axis = presAxis();
  int outer = axis->tickLengthOut(), inner = axis->tickLengthIn(), minor = axis->subTickLengthOut();
  int count = MinorTickCount(axis);
  const auto v = IntegerOf(field);
  const bool valid = v && (field == divisions_ ? *v >= 1 && *v <= 20 : *v >= 0);
  if (!valid) {
    if (v) prompter().message(MsgKind::Error, chartlook_text::ConversionErrorText(field->text().toStdString()));
    ApplyToDialog();
    return;
  }
  if (field == tickOuter_) outer = *v;
  if (field == tickInner_) inner = *v;
  if (field == minorLength_) minor = *v;
  if (field == divisions_) count = *v - 1;
  ApplyTicks(axis, outer, inner, count, minor);
  charts_.replotScatter();
}

// All four fields are read on each keystroke. A field that is not a number in [0, 50) falls back
// to the chart's current value. An empty field stays empty and silent so the user can keep typing.
// Anything else is reported and its text reset, so typing "60" in top keeps the previous top while
// the others apply.
void TFrmAxis::marginChanged() {
  if (filling_) return;
  double v[4];
  const ChartSet::Margins old = charts_.margins();
  const double previous[4] = {old.top, old.bottom, old.left, old.right};
  for (int i = 0; i < 4; ++i) {
    const auto n = ParseCellNumber(margins_[i]->text().toStdString());
    if (!n || *n < 0 || *n >= 50) {
      // An empty field is being typed into; anything else is reported.
      if (!margins_[i]->text().isEmpty())
        prompter().message(MsgKind::Error, chartlook_text::ConversionErrorText(margins_[i]->text().toStdString()));
      v[i] = previous[i];
      if (!margins_[i]->text().isEmpty()) margins_[i]->setText(G(previous[i]));
      continue;
    }
    v[i] = *n;
  }
  // Field order is top, bottom, left, right; the braces take v[2] (left), v[0] (top), v[3]
  // (right), v[1] (bottom).
  charts_.setMargins({v[2], v[0], v[3], v[1]});
}

// Tick-label font and colour go straight to the axis only when the font dialog is confirmed; the
// axis record is not changed.
void TFrmAxis::chooseLabelFont() {
  QCPAxis* axis = presAxis();
  QFont f = axis->tickLabelFont();
  QColor c = axis->tickLabelColor();
  if (!font_.execFor(f, c)) return;
  axis->setTickLabelFont(f);
  axis->setTickLabelColor(c);
  charts_.replotScatter();
}

// Applied only when confirmed. The font is stored in the record's text attributes and also shown
// in the title field.
void TFrmAxis::chooseTitleFont() {
  QCPAxis* axis = presAxis();
  QFont f = axis->labelFont();
  QColor c = axis->labelColor();
  if (!font_.execFor(f, c)) return;
  TMyAxis& e = charts_.AxisProperty[static_cast<std::size_t>(selectedEntry())];
  e.textAttr = {f.family().toStdString(), f.pointSize(), f.bold(), f.italic(), f.underline(), f.strikeOut()};
  title_->setFont(f);
  // The chart's axis title takes the font as well.
  axis->setLabelFont(f);
  axis->setLabelColor(c);
  charts_.replotScatter();
}

// filling_ stays set while the dialog closes, so editingFinished raised as fields lose focus is
// ignored. The previous value is restored afterwards.
void TFrmAxis::done(int r) {
  const bool was = filling_;
  filling_ = true;
  QDialog::done(r);
  filling_ = was;
}

// In manual scaling, the first of minimum, maximum or increment that does not parse, or an
// increment below 0, stops the OK. After that the focused range field is committed so its value is
// in the record before adjustRange. Then the title goes to the record and the axis, the range is
// reapplied and the dialog accepts.
void TFrmAxis::accepted() {
  TMyAxis& e = charts_.AxisProperty[static_cast<std::size_t>(selectedEntry())];
  // A field that does not hold a usable value keeps the dialog open with the focus on it; a
  // field still being edited is taken as if it had been left.
  if (e.scaling == asManual) {
    for (QLineEdit* f : {minimum_, maximum_, increment_}) {
      const auto v = NumberOf(f);
      const bool negativeIncrement = v && f == increment_ && *v < 0;
      if (negativeIncrement) prompter().message(MsgKind::Error, chartlook_text::kIncrementNotNegative);
      if (!v || negativeIncrement) {
        f->setFocus();
        f->selectAll();
        return;
      }
    }
  }
  for (QLineEdit* f : {minimum_, maximum_, increment_})
    if (f->hasFocus()) emit f->editingFinished();
  e.title = title_->text().toStdString();
  presAxis()->setLabel(title_->text());
  charts_.adjustRange();
  charts_.replotScatter();
  accept();
}

}  // namespace curvalon
