/*
 * Lets the user pick a spline method and output range on two tabs, then runs the spline on the
 * caller's data. drawFor() puts the data limits into the range fields, applies the preset SetRange
 * mode, shows the dialog modally and, on OK, copies the fields into the held TSpline and
 * calculates. OK closes the dialog only after fieldsUsable() has tried the fields on a copy of the
 * spline. The radio button ids double as the method and range codes that fields() and the slots
 * read.
 */
#include "dialogs/SplineDialog.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/SecondaryAnalyses.h"
#include "qt/HelpWindow.h"
#include "qt/QtParts.h"
#include "spline/SplineTexts.h"

namespace curvalon {

namespace st = spline_text;
using qt_parts::T;

namespace {

// Adds one radio button per item, with ids 0, 1, 2… in list order and object names made from the
// prefix and the id, then checks button 0 as the starting choice.
QButtonGroup* RadioGroup(QGroupBox* box, std::initializer_list<const char*> items, const QString& prefix) {
  auto* group = new QButtonGroup(box);
  auto* column = new QVBoxLayout(box);
  int id = 0;
  for (const char* item : items) {
    auto* radio = new QRadioButton(T(item));
    radio->setObjectName(prefix + QString::number(id));
    group->addButton(radio, id++);
    column->addWidget(radio);
  }
  group->button(0)->setChecked(true);
  return group;
}

}  // namespace

TFrmSetSpline::TFrmSetSpline(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmSetSpline"));
  KeepHelpUsable(this);
  setWindowTitle(T(st::kDialogCaption));

  PageControl = new QTabWidget;
  PageControl->setObjectName(QStringLiteral("PageControl"));

  // Page "方法".
  auto* methodPage = new QWidget;
  methodPage->setObjectName(QStringLiteral("TabSheetMethod"));
  auto* methodColumn = new QVBoxLayout(methodPage);
  auto* methodBox = new QGroupBox(T(st::kMethodGroup));
  methodBox->setObjectName(QStringLiteral("RadioGroupMethod"));
  RadioGroupMethod = RadioGroup(methodBox, {st::kMethodBayes, st::kMethodCubic}, QStringLiteral("RadioMethod"));
  methodColumn->addWidget(methodBox);
  auto* ndRow = new QHBoxLayout;
  LabelND = new QLabel(T(st::kIntervalsLabel));
  EditND = qt_parts::NumberField(st::kDefaultIntervals, QStringLiteral("EditND"), 80);
  ndRow->addWidget(LabelND);
  ndRow->addWidget(EditND);
  ndRow->addStretch(1);
  methodColumn->addLayout(ndRow);
  methodColumn->addStretch(1);
  PageControl->addTab(methodPage, T(st::kPageMethod));

  // Page "範囲".
  auto* rangePage = new QWidget;
  rangePage->setObjectName(QStringLiteral("TabSheetRange"));
  auto* rangeColumn = new QVBoxLayout(rangePage);
  auto* rangeBox = new QGroupBox(T(st::kRangeGroup));
  rangeBox->setObjectName(QStringLiteral("RadioGroupRangeSet"));
  RadioGroupRangeSet =
      RadioGroup(rangeBox, {st::kRangeData, st::kRangeManual, st::kRangeOptimise}, QStringLiteral("RadioRange"));
  rangeColumn->addWidget(rangeBox);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  EditMin = qt_parts::NumberField("", QStringLiteral("EditMin"), 140);
  EditMax = qt_parts::NumberField("", QStringLiteral("EditMax"), 140);
  EditNp = qt_parts::NumberField(st::kDefaultPoints, QStringLiteral("EditNp"), 80);
  EditNp->setToolTip(T(st::kPointsHint));
  form->addRow(T(st::kMinLabel), EditMin);
  form->addRow(T(st::kMaxLabel), EditMax);
  form->addRow(T(st::kPointsLabel), EditNp);
  rangeColumn->addLayout(form);
  rangeColumn->addStretch(1);
  PageControl->addTab(rangePage, T(st::kPageRange));

  BitBtn1 = qt_parts::Button(st::kOk, QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = qt_parts::Button(st::kClose, QStringLiteral("BitBtn2"));
  // OK closes only on settings the spline can use: a refusal keeps the dialog open with the
  // focus on its field.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    if (fieldsUsable()) accept();
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);

  auto* column = new QVBoxLayout(this);
  column->addWidget(PageControl, 1);
  column->addLayout(buttons);

  connect(RadioGroupMethod, &QButtonGroup::idClicked, this, &TFrmSetSpline::methodChosen);
  connect(RadioGroupRangeSet, &QButtonGroup::idClicked, this, &TFrmSetSpline::rangeChosen);
  PageControl->setCurrentIndex(0);
  // Sets the interval row to match the starting method, button 0.
  methodChosen(0);
}

void TFrmSetSpline::methodChosen(int method) {
  // The knot intervals belong to the Bayesian spline only.
  LabelND->setVisible(method == smBayes);
  EditND->setVisible(method == smBayes);
}

// Also called from drawFor() with SetRange, so it checks the button itself rather than relying on
// a click. Only mode 1 lets the user type limits. Mode 0 rewrites the limits with the data range,
// while mode 2 leaves whatever text is there, disabled.
void TFrmSetSpline::rangeChosen(int mode) {
  RadioGroupRangeSet->button(mode)->setChecked(true);
  EditMin->setEnabled(mode == 1);
  EditMax->setEnabled(mode == 1);
  if (mode == 0) {
    EditMin->setText(QString::fromStdString(SplineLimitText(dataMin_)));
    EditMax->setText(QString::fromStdString(SplineLimitText(dataMax_)));
  }
}

bool TFrmSetSpline::drawFor(int n, const double* x, const double* y, const double* w) {
  // SetDataRange takes the limits from x. They are kept so that choosing mode 0 later in the same
  // showing restores them.
  spline_.SetDataRange(n, x);
  dataMin_ = spline_.XRmin;
  dataMax_ = spline_.XRmax;
  // The limits of the data stand in the fields whatever mode is applied next.
  EditMin->setText(QString::fromStdString(SplineLimitText(dataMin_)));
  EditMax->setText(QString::fromStdString(SplineLimitText(dataMax_)));
  rangeChosen(SetRange);
  // Brings the interval row in line with the method left checked from the previous showing.
  methodChosen(RadioGroupMethod->checkedId());
  if (exec() != QDialog::Accepted) return false;
  // Cancel, or fields the spline refuses on this final take, return false without calculating.
  if (!TakeSplineFields(fields(), spline_)) return false;
  // The result of Calculate is passed on, so true means a curve was computed into spline_.
  return spline_.Calculate(n, x, y, w);
}

TSplineFields TFrmSetSpline::fields() const {
  TSplineFields f;
  f.method = RadioGroupMethod->checkedId();
  f.intervals = EditND->text().toStdString();
  f.points = EditNp->text().toStdString();
  f.lower = EditMin->text().toStdString();
  f.upper = EditMax->text().toStdString();
  return f;
}

// Applies the fields to a copy of spline_, so a refused setting leaves the held spline unchanged.
// A parse refusal names its field through bad. If parsing succeeds, CheckSettings names any field
// whose value the spline cannot use.
bool TFrmSetSpline::fieldsUsable() {
  TSpline trial = spline_;
  TSplineField bad = TSplineField::None;
  if (TakeSplineFields(fields(), trial, &bad)) bad = trial.CheckSettings();
  if (bad == TSplineField::None) return true;
  // Any refusal other than intervals, points or lower is shown on the upper-limit field.
  QLineEdit* field = bad == TSplineField::Intervals ? EditND
                     : bad == TSplineField::Points  ? EditNp
                     : bad == TSplineField::Lower   ? EditMin
                                                    : EditMax;
  // The refused field's tab comes to the front: the interval field lives on page 0, the other
  // three on page 1.
  PageControl->setCurrentIndex(field == EditND ? 0 : 1);
  field->setFocus();
  field->selectAll();
  return false;
}

}  // namespace curvalon
