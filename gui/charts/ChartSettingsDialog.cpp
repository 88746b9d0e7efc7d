/*
 * Builds a modal dialog with two tabs over a ChartSet. Its controls change the scatter chart at
 * once, each change followed by a replot; only the typed title text waits until the dialog is
 * accepted. execOn fills both pages from the chart, picks the tab and runs the dialog, and
 * switching to the legend tab refills that page. The filling_ flag lets the fill methods set check
 * boxes without their toggled handlers writing back to the chart. The frame pen goes through the
 * editPen hook when it is set and through penEditor otherwise; both fonts go through the shared
 * TFrmFont dialog.
 */
#include "charts/ChartSettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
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

#include "charts/ChartDialogParts.h"
#include "charts/ChartLookAdapter.h"
#include "charts/Charts.h"
#include "charts/ChartTexts.h"
#include "charts/FontDialog.h"

namespace curvalon {

namespace ct = chart_text;
using namespace chart_dialog;

namespace {

// Turns the UTF-8 byte texts of chart_text into QString; every caption and item of this dialog and
// its pen editor passes through here.
QString T(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// charts and fontDialog are held by reference, so both must outlive the dialog; the constructor
// only builds and wires widgets, and the pages get their values from execOn.
TFrmChartSettings::TFrmChartSettings(ChartSet& charts, TFrmFont& fontDialog, QWidget* parent)
    : QDialog(parent), charts_(charts), font_(fontDialog) {
  setObjectName(QStringLiteral("FrmChartSettings"));
  setWindowTitle(T(ct::kChartSettingsCaption));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  pages_ = new QTabWidget;
  pages_->setObjectName(QStringLiteral("PageControl"));

  auto* legend = new QWidget;
  legend->setObjectName(QStringLiteral("TabLegend"));
  auto* lc = new QVBoxLayout(legend);
  legendVisible_ = new QCheckBox(T(ct::kVisible));
  legendVisible_->setObjectName(QStringLiteral("CheckBoxLegendVisible"));
  lc->addWidget(legendVisible_);
  // RadioGroup gives position_ its button group here; the connect below and fillLegendPage both
  // use position_, so this call must come first.
  lc->addWidget(RadioGroup(ct::kPositionGroup, ct::kPositionItems, position_, QStringLiteral("RadioPosition"), false));
  auto* lb = new QHBoxLayout;
  auto* frame = new QPushButton(T(ct::kFrameButton));
  frame->setObjectName(QStringLiteral("ButtonFrame"));
  auto* legendFont = new QPushButton(T(ct::kTextFontButton));
  legendFont->setObjectName(QStringLiteral("ButtonLegendFont"));
  lb->addWidget(frame);
  lb->addWidget(legendFont);
  lb->addStretch(1);
  lc->addLayout(lb);
  lc->addStretch(1);
  pages_->addTab(legend, T(ct::kLegendPage));

  auto* titlePage = new QWidget;
  titlePage->setObjectName(QStringLiteral("TabTitle"));
  auto* tc = new QVBoxLayout(titlePage);
  tc->addWidget(new QLabel(T(ct::kTitleLabel)));
  title_ = new QLineEdit;
  title_->setObjectName(QStringLiteral("EditTitle"));
  title_->setMinimumWidth(320);
  tc->addWidget(title_);
  auto* tr = new QHBoxLayout;
  titleVisible_ = new QCheckBox(T(ct::kVisible));
  titleVisible_->setObjectName(QStringLiteral("CheckBoxTitleVisible"));
  tr->addWidget(titleVisible_);
  tr->addStretch(1);
  auto* titleFont = new QPushButton(T(ct::kTextFontButton));
  titleFont->setObjectName(QStringLiteral("ButtonTitleFont"));
  tr->addWidget(titleFont);
  tc->addLayout(tr);
  tc->addStretch(1);
  pages_->addTab(titlePage, T(ct::kTitlePage));
  column->addWidget(pages_);

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(T(ct::kOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  QPushButton* cancel = buttons->addButton(T(ct::kCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  column->addWidget(buttons);

  // The legend page is read again from the chart each time its tab becomes current. The title page
  // is filled only in execOn.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == pgLegend) fillLegendPage();
  });
  // Without the filling_ check, setChecked in fillLegendPage would emit toggled on a change and
  // write the same value back with a needless replot.
  connect(legendVisible_, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    charts_.setLegendVisible(on);
    charts_.replotScatter();
  });
  // idClicked comes only from clicks, not from setChecked, so no filling_ check is needed; the
  // button id is cast straight to TLegendPosition, so the radio ids must be the enum's values.
  connect(position_, &QButtonGroup::idClicked, this, [this](int id) {
    charts_.setLegendPosition(static_cast<TLegendPosition>(id));
    charts_.replotScatter();
  });
  // The pen is edited on a copy; a cancel in either editor returns before anything reaches the
  // legend.
  connect(frame, &QPushButton::clicked, this, [this] {
    QCPLegend* shown = charts_.scatterView->plot()->legend;
    QPen pen = shown->borderPen();
    if (!(editPen ? editPen(pen) : penEditor(pen))) return;
    shown->setBorderPen(pen);
    charts_.replotScatter();
  });
  // Legend items keep their own font and colour in QCustomPlot, so setting only the legend's would
  // change new items but not the ones already shown; each item is updated too.
  connect(legendFont, &QPushButton::clicked, this, [this] {
    QCPLegend* shown = charts_.scatterView->plot()->legend;
    QFont f = shown->font();
    QColor c = shown->textColor();
    if (!font_.execFor(f, c)) return;
    shown->setFont(f);
    shown->setTextColor(c);
    for (int i = 0; i < shown->itemCount(); ++i) {
      shown->item(i)->setFont(f);
      shown->item(i)->setTextColor(c);
    }
    charts_.replotScatter();
  });
  connect(titleVisible_, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    charts_.setTitleVisible(on);
    charts_.replotScatter();
  });
  // Font and colour take effect on the chart at once; the typed title text is still only written
  // on accept.
  connect(titleFont, &QPushButton::clicked, this, [this] {
    QFont f = charts_.title()->font();
    QColor c = charts_.title()->textColor();
    if (!font_.execFor(f, c)) return;
    charts_.title()->setFont(f);
    charts_.title()->setTextColor(c);
    charts_.replotScatter();
    // The dialog stays open: closing it here dropped the title just typed.
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// legendPosition() must be one of the radio ids, since button() of an unknown id gives no button
// to check.
void TFrmChartSettings::fillLegendPage() {
  filling_ = true;
  legendVisible_->setChecked(charts_.legendVisible());
  position_->button(charts_.legendPosition())->setChecked(true);
  filling_ = false;
}

// Title lines are joined with commas for the one-line edit: lines "A" and "B" show as "A,B", and
// on accept that becomes a single line "A,B".
void TFrmChartSettings::fillTitlePage() {
  filling_ = true;
  title_->setText(charts_.titleLines().join(QLatin1Char(',')));
  titleVisible_->setChecked(charts_.titleVisible());
  filling_ = false;
}

// Both pages are filled before the tab is chosen; choosing the legend tab can emit currentChanged
// and fill it once more, with the same values. The value returned is exec()'s result.
int TFrmChartSettings::execOn(Page page) {
  fillLegendPage();
  fillTitlePage();
  pages_->setCurrentIndex(page);
  const int result = exec();
  if (result == QDialog::Accepted) {
    // The title becomes the one line typed.
    charts_.setTitleLines(QStringList{title_->text()});
    // The replot makes the accepted title show without waiting for another change.
    charts_.replotScatter();
  }
  return result;
}

// The colour lambda captures colour and d by reference; this holds only because d.exec() runs and
// returns while both are in scope.
bool TFrmChartSettings::penEditor(QPen& pen) {
  QDialog d(this);
  d.setObjectName(QStringLiteral("FrmPen"));
  d.setWindowTitle(T(ct::kPenCaption));
  auto* form = new QFormLayout(&d);
  auto* visible = new QCheckBox(T(ct::kVisible));
  visible->setChecked(pen.style() != Qt::NoPen);
  form->addRow(visible);
  QColor colour = pen.color();
  auto* colourButton = new QPushButton(T(ct::kPenColor));
  ShowColour(colourButton, colour);
  connect(colourButton, &QPushButton::clicked, &d, [&] {
    const QColor c = QColorDialog::getColor(colour, &d);
    if (!c.isValid()) return;
    colour = c;
    ShowColour(colourButton, c);
  });
  form->addRow(colourButton);
  auto* width = new QSpinBox;
  width->setRange(1, 20);
  // The width is cut to a whole number of at least 1: a pen of width 0 shows 1, one of 2.7 shows
  // 2.
  width->setValue(std::max(1, static_cast<int>(pen.widthF())));
  form->addRow(T(ct::kPenWidth), width);
  auto* style = new QComboBox;
  for (const char* s : ct::kPenStyleItems) style->addItem(T(s));
  const int current = FromQtPenStyle(pen.style());
  // FromQtPenStyle numbers outside the five listed styles, such as that of a pen with no line,
  // fall back to index 0.
  style->setCurrentIndex(current >= 0 && current < 5 ? current : 0);
  form->addRow(T(ct::kPenStyle), style);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(T(ct::kOk), QDialogButtonBox::AcceptRole);
  buttons->addButton(T(ct::kCancel), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  form->addRow(buttons);
  if (d.exec() != QDialog::Accepted) return false;
  // An unticked box gives Qt::NoPen whatever style is picked; otherwise the combo index goes
  // through ToQtPenStyle, so the list order is the pen style number order.
  pen = QPen(colour, width->value(), visible->isChecked() ? ToQtPenStyle(style->currentIndex()) : Qt::NoPen);
  return true;
}

}  // namespace curvalon
