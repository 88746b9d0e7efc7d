/*
 * Lists the visible series of the scatter chart, shows the symbol page for the data-point series
 * and the line page for every other series, and writes each widget change straight onto the
 * selected graph before replotting. showFor fills the series list and the range fields, keeps each
 * series' look, runs the dialog modally, and puts the kept looks back on anything but OK. While
 * widgets are being loaded from a graph, filling_ is set so that applyChange ignores the signals
 * the loading fires. OK first passes the range fields through takeRange, and only then redraws the
 * regression line and closes.
 */
#include "charts/SymbolDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "chartlook/ChartLookTexts.h"
#include "chartlook/LookChoices.h"
#include "charts/ChartDialogParts.h"
#include "charts/ChartLookAdapter.h"
#include "charts/Charts.h"
#include "charts/ChartTexts.h"

namespace curvalon {

namespace ct = chart_text;
using namespace chart_dialog;

namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

// The range 1 to 20 matches the clamps in showSeries, so a stored size or width outside it shows
// as the nearest bound and is written back that way on the next change.
QSpinBox* Spin(const QString& name) {
  auto* s = new QSpinBox;
  s->setObjectName(name);
  s->setRange(1, 20);
  return s;
}

QPushButton* ColourButton(const char* text, const QString& name) {
  auto* b = new QPushButton(T(text));
  b->setObjectName(name);
  return b;
}

}  // namespace

TFrmSymbol::TFrmSymbol(ChartSet& charts, QWidget* parent) : QDialog(parent), charts_(charts) {
  setObjectName(QStringLiteral("FrmSymbol"));
  setWindowTitle(T(ct::kSymbolCaption));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(T(ct::kSeriesLabel)));
  series_ = new QComboBox;
  series_->setObjectName(QStringLiteral("ComboBoxSeries"));
  series_->setMinimumContentsLength(18);
  top->addWidget(series_, 1);
  column->addLayout(top);

  pages_ = new QTabWidget;
  pages_->setObjectName(QStringLiteral("PageControl"));
  symbolPage_ = new QWidget;
  symbolPage_->setObjectName(QStringLiteral("TabSymbol"));
  auto* sf = new QFormLayout(symbolPage_);
  shape_ = new QComboBox;
  shape_->setObjectName(QStringLiteral("ComboBoxShape"));
  for (const char* s : ct::kShapeItems) shape_->addItem(T(s));
  sf->addRow(T(ct::kShapeLabel), shape_);
  size_ = Spin(QStringLiteral("EditSize"));
  sf->addRow(T(ct::kSymbolSize), size_);
  penWidth_ = Spin(QStringLiteral("EditPenWidth"));
  sf->addRow(T(ct::kSymbolPenWidth), penWidth_);
  auto* colours = new QHBoxLayout;
  lineColourButton_ = ColourButton(ct::kSymbolLineColor, QStringLiteral("ButtonLineColor"));
  innerColourButton_ = ColourButton(ct::kSymbolInnerColor, QStringLiteral("ButtonInnerColor"));
  colours->addWidget(lineColourButton_);
  colours->addWidget(innerColourButton_);
  sf->addRow(colours);
  pages_->addTab(symbolPage_, T(ct::kSymbolPage));

  linePage_ = new QWidget;
  linePage_->setObjectName(QStringLiteral("TabLine"));
  auto* lc = new QVBoxLayout(linePage_);
  lc->addWidget(RadioGroup(ct::kLineStyleGroup, ct::kLineStyleItems, lineStyle_, QStringLiteral("RadioLineStyle"), false));
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(new QLabel(T(ct::kLineWidth)));
  lineWidth_ = Spin(QStringLiteral("EditLineWidth"));
  widthRow->addWidget(lineWidth_);
  colourButton_ = ColourButton(ct::kLineColor, QStringLiteral("ButtonColor"));
  widthRow->addWidget(colourButton_);
  widthRow->addStretch(1);
  lc->addLayout(widthRow);
  auto* rangeBox = new QGroupBox(T(ct::kRangeGroup));
  rangeBox->setObjectName(QStringLiteral("GroupRange"));
  auto* rl = new QVBoxLayout(rangeBox);
  fullRange_ = new QCheckBox(T(chartlook_text::kFullRange));
  fullRange_->setObjectName(QStringLiteral("CheckBoxFullRange"));
  rl->addWidget(fullRange_);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(new QLabel(T(chartlook_text::kRangeLabel)));
  lower_ = new QLineEdit;
  lower_->setObjectName(QStringLiteral("EditRangeLow"));
  upper_ = new QLineEdit;
  upper_->setObjectName(QStringLiteral("EditRangeHigh"));
  rangeRow->addWidget(lower_);
  rangeRow->addWidget(new QLabel(T(chartlook_text::kRangeTo)));
  rangeRow->addWidget(upper_);
  rl->addLayout(rangeRow);
  auto* pointsRow = new QHBoxLayout;
  pointsRow->addWidget(new QLabel(T(chartlook_text::kPointsLabel)));
  points_ = new QLineEdit;
  points_->setObjectName(QStringLiteral("EditPoints"));
  points_->setFixedWidth(80);
  pointsRow->addWidget(points_);
  pointsRow->addStretch(1);
  rl->addLayout(pointsRow);
  lc->addWidget(rangeBox);
  pages_->addTab(linePage_, T(ct::kLinePage));
  column->addWidget(pages_);
  // OK and キャンセル below the pages, so that every page has its way out.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(T(ct::kOk));
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(T(ct::kCancel));
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  // Cancel only rejects; the restoring of the looks happens in showFor once exec returns.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // activated is emitted only for a choice made by the user, so the code that sets the index
  // itself calls showSeries directly.
  connect(series_, &QComboBox::activated, this, [this] { showSeries(); });
  connect(shape_, &QComboBox::activated, this, [this] { applyChange(); });
  // valueChanged also fires when showSeries sets the values, which is why applyChange checks
  // filling_.
  for (QSpinBox* s : {size_, penWidth_, lineWidth_})
    connect(s, &QSpinBox::valueChanged, this, [this] { applyChange(); });
  connect(lineStyle_, &QButtonGroup::idClicked, this, [this] { applyChange(); });
  connect(lineColourButton_, &QPushButton::clicked, this, [this] {
    const QColor c = askColor(outline_);
    // An invalid colour, which is what a cancelled colour dialog returns, leaves the stored colour
    // and the graph as they were.
    if (c.isValid()) outline_ = c, applyChange();
  });
  connect(innerColourButton_, &QPushButton::clicked, this, [this] {
    const QColor c = askColor(fill_);
    if (c.isValid()) fill_ = c, applyChange();
  });
  connect(colourButton_, &QPushButton::clicked, this, [this] {
    const QColor c = askColor(line_);
    if (c.isValid()) line_ = c, applyChange();
  });
  connect(fullRange_, &QCheckBox::toggled, this, [this] { rangeToggled(); });
  // The range is taken on OK, and only when the line can be drawn with it: a refused field keeps
  // the dialog open with the focus on it, and the line as it was.
  connect(ok, &QPushButton::clicked, this, [this] {
    // A refused range keeps the dialog open; neither the settings nor the regression line are
    // touched.
    if (!takeRange()) return;
    // regression_ is true only when showFor listed a visible series named "Regression".
    if (regression_ && redrawRegression) redrawRegression();
    accept();
  });
}

QColor TFrmSymbol::askColor(const QColor& current) {
  // The chooseColor hook, when set, replaces the standard colour dialog entirely.
  return chooseColor ? chooseColor(current) : QColorDialog::getColor(current, this);
}

bool TFrmSymbol::showFor() {
  // filling_ covers the clearing of the combo box and the loading of the range fields, so no
  // change is applied to a graph during the setup.
  filling_ = true;
  series_->clear();
  list_.clear();
  regression_ = false;
  int lastPoints = -1;
  for (QCPGraph* g : charts_.lookSeries()) {
    // Hidden series are neither listed nor restored.
    if (!g->visible()) continue;
    if (g->name() == QStringLiteral("Regression")) regression_ = true;
    // Remembers where the data-point series lands in the list so that it is preselected; without
    // it the first listed series is shown.
    if (g == charts_.data->graph()) lastPoints = static_cast<int>(list_.size());
    list_.push_back(g);
    series_->addItem(g->name());
  }
  // The range fields hold the settings until OK takes them (or キャンセル leaves them).
  const TCurveRangeSettings& r = charts_.curveRange;
  lower_->setText(QString::fromStdString(r.lower));
  upper_->setText(QString::fromStdString(r.upper));
  points_->setText(QString::fromStdString(r.points));
  fullRange_->setChecked(r.fullRange);
  rangeToggled();
  filling_ = false;
  // With no visible series the dialog is never shown, and nothing is kept or restored.
  if (list_.empty()) return false;
  // What キャンセル goes back to: the looks shown change at once.
  struct Kept {
    TPointerLook pointer;
    TLineLook line;
    int color = 0;
  };
  std::vector<Kept> kept;
  for (QCPGraph* g : list_)
    kept.push_back(g == charts_.data->graph() ? Kept{TakePointer(g), {}, 0}
                                              : Kept{{}, TakeLine(g), SeriesColor(g)});
  series_->setCurrentIndex(lastPoints >= 0 ? lastPoints : 0);
  pages_->setCurrentIndex(0);
  showSeries();
  // Any result other than Accepted, including closing with Escape or the title bar, restores every
  // kept look and replots once.
  if (exec() != QDialog::Accepted) {
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (list_[i] == charts_.data->graph()) {
        ApplyPointer(list_[i], kept[i].pointer);
      } else {
        ApplyLine(list_[i], kept[i].line);
        SetSeriesColor(list_[i], kept[i].color);
      }
    }
    charts_.replotScatter();
  }
  // Clearing list_ makes selected() return null until the next showFor.
  list_.clear();
  return true;
}

QCPGraph* TFrmSymbol::selected() const {
  const int i = series_->currentIndex();
  // currentIndex is -1 on an empty combo box; any index outside list_ gives null.
  return i >= 0 && i < static_cast<int>(list_.size()) ? list_[static_cast<std::size_t>(i)] : nullptr;
}

bool TFrmSymbol::selectedIsPoints() const { return selected() == charts_.data->graph(); }

void TFrmSymbol::showSeries() {
  QCPGraph* g = selected();
  if (!g) return;
  filling_ = true;
  const bool points = selectedIsPoints();
  // Tab 0 is the symbol page and tab 1 the line page; only the one that fits the series stays
  // visible.
  pages_->setTabVisible(0, points);
  pages_->setTabVisible(1, !points);
  pages_->setCurrentIndex(points ? 0 : 1);
  if (points) {
    const TPointerLook look = TakePointer(g);
    // A style with no entry in the shape list leaves the combo box at its previous choice.
    if (const auto i = ShapeListIndex(look.style)) shape_->setCurrentIndex(*i);
    size_->setValue(std::clamp(look.size, 1, 20));
    penWidth_->setValue(std::clamp(look.lineWidth, 1, 20));
    outline_ = ToQColor(look.lineColor);
    fill_ = ToQColor(look.innerColor);
    ShowColour(lineColourButton_, outline_);
    ShowColour(innerColourButton_, fill_);
  } else {
    const TLineLook look = TakeLine(g);
    if (const auto item = LineStyleItem(look.style)) lineStyle_->button(*item)->setChecked(true);
    lineWidth_->setValue(std::clamp(look.width, 1, 20));
    line_ = ToQColor(SeriesColor(g));
    ShowColour(colourButton_, line_);
  }
  filling_ = false;
}

void TFrmSymbol::applyChange() {
  if (filling_) return;
  QCPGraph* g = selected();
  if (!g) return;
  if (selectedIsPoints()) {
    TPointerLook look = TakePointer(g);
    const int shape = shape_->currentIndex();
    // The graph's current look is the base, so fields the dialog does not show stay as they were;
    // an empty shape choice (-1) keeps the style.
    if (shape >= 0) look.style = kShapeListStyles[static_cast<std::size_t>(shape)];
    look.size = size_->value();
    look.lineWidth = penWidth_->value();
    look.innerColor = FromQColor(fill_);
    look.lineColor = FromQColor(outline_);
    ApplyPointer(g, look);
    ShowColour(lineColourButton_, outline_);
    ShowColour(innerColourButton_, fill_);
  } else {
    TLineLook look;
    // checkedId is -1 when no radio button is checked; that case takes the first line style.
    const int item = std::max(lineStyle_->checkedId(), 0);
    look.style = kLineStyleItemPens[static_cast<std::size_t>(item)];
    // The line colour is the series colour and the pen's colour alike.
    look.color = FromQColor(line_);
    look.width = lineWidth_->value();
    ApplyLine(g, look);
    SetSeriesColor(g, look.color);
    ShowColour(colourButton_, line_);
  }
  charts_.replotScatter();
}

void TFrmSymbol::rangeToggled() {
  const bool full = fullRange_->isChecked();
  if (full) {
    // Checking the full range empties both bounds; unchecking does not bring their texts back.
    lower_->clear();
    upper_->clear();
  }
  lower_->setEnabled(!full);
  upper_->setEnabled(!full);
}

bool TFrmSymbol::takeRange() {
  TCurveRangeSettings r;
  r.fullRange = fullRange_->isChecked();
  r.lower = lower_->text().toStdString();
  r.upper = upper_->text().toStdString();
  r.points = points_->text().toStdString();
  TCurveField bad = TCurveField::None;
  if (!CurveRange(r, 0, 1, &bad)) {
    // A refusal that names neither bound is put on the points field.
    QLineEdit* field = bad == TCurveField::Lower   ? lower_
                       : bad == TCurveField::Upper ? upper_
                                                   : points_;
    // The fields are on the page of lines: shown with a line series (the regression line's
    // when there is one).
    if (selectedIsPoints()) {
      // Picks the first line series, but a series named "Regression" replaces it wherever it
      // stands, so the last such series wins when there is one.
      int line = -1;
      for (std::size_t i = 0; i < list_.size(); ++i)
        if (list_[i] != charts_.data->graph() &&
            (line < 0 || list_[i]->name() == QStringLiteral("Regression")))
          line = static_cast<int>(i);
      if (line >= 0) series_->setCurrentIndex(line);
      showSeries();
    }
    field->setFocus();
    field->selectAll();
    return false;
  }
  // The chart's range settings change only when all three fields were accepted together.
  charts_.curveRange = r;
  return true;
}

}  // namespace curvalon
