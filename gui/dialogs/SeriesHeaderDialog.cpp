/*
 * Edits a time-series header record that the dialog holds by reference. fill() copies the record
 * into the widgets, user edits set isChanged_ through markChanged(), and Load writes the edits
 * back with takeEdits() before the record's ConfirmHeader decides whether the dialog closes. The
 * filling_ flag marks updates made by the code, so the widget signals they raise do not count as
 * user edits. The sampling interval and the burst unit are written into the record as soon as they
 * are committed, so they stay there even if the dialog is then cancelled. Browse loads another
 * header into the same record and refills the dialog.
 */
#include "dialogs/SeriesHeaderDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdlib>

#include "data/CellText.h"
#include "data/SdfFile.h"
#include "data/SeriesTexts.h"
#include "grids/DataGrid.h"
#include "grids/StringGrid.h"
#include "qt/DialogTexts.h"
#include "qt/StatusPanels.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

namespace dt = dialog_text;
namespace st = series_text;

namespace {
QString u8(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Adds one item per kTimeUnits entry in table order, so an item's index is the unit code the
// header stores.
QComboBox* unitList() {
  auto* box = new QComboBox;
  for (const TTimeUnit& u : kTimeUnits) box->addItem(QString::fromLatin1(u.item));
  return box;
}
}  // namespace

TFrmSDFdata::TFrmSDFdata(TSDFdata& sdf, QWidget* parent) : QDialog(parent), sdf_(sdf) {
  setObjectName(QStringLiteral("FrmSDFdata"));
  setWindowTitle(u8(st::kHeaderCaption));
  auto* lay = new QVBoxLayout(this);

  auto* top = new QGridLayout;
  top->addWidget(new QLabel(u8(st::kMemo)), 0, 0, Qt::AlignTop);
  MemoComment = new QPlainTextEdit;
  MemoComment->setObjectName(QStringLiteral("MemoComment"));
  // The memo shows four lines of the current font, plus 12 pixels for its frame and margins.
  MemoComment->setFixedHeight(MemoComment->fontMetrics().height() * 4 + 12);
  top->addWidget(MemoComment, 0, 1, 1, 3);
  top->addWidget(new QLabel(u8(st::kPeriod)), 1, 0);
  EditStart = new QLineEdit;
  EditStart->setObjectName(QStringLiteral("EditStart"));
  // Wide enough for a time stamp of the sample's shape in the current font, plus 16 pixels for the
  // frame.
  EditStart->setMinimumWidth(EditStart->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00 000")) + 16);
  top->addWidget(EditStart, 1, 1);
  top->addWidget(new QLabel(u8(dt::kPeriodTo)), 1, 2);
  LabelEnd = new QLabel;
  LabelEnd->setObjectName(QStringLiteral("LabelEnd"));
  top->addWidget(LabelEnd, 1, 3);
  top->setColumnStretch(3, 1);
  lay->addLayout(top);

  auto* records = new QHBoxLayout;
  auto* interval = new QGroupBox(u8(st::kIntervalRecord));
  auto* iLay = new QGridLayout(interval);
  iLay->addWidget(new QLabel(u8(st::kMeasurements)), 0, 0);
  LabelNS = new QLabel;
  LabelNS->setObjectName(QStringLiteral("LabelNS"));
  iLay->addWidget(LabelNS, 0, 1);
  iLay->addWidget(new QLabel(u8(st::kChannels)), 1, 0);
  LabelNch = new QLabel;
  LabelNch->setObjectName(QStringLiteral("LabelNch"));
  iLay->addWidget(LabelNch, 1, 1);
  iLay->addWidget(new QLabel(u8(st::kSamplingInterval)), 2, 0);
  EditInterval = new QLineEdit;
  EditInterval->setObjectName(QStringLiteral("EditInterval"));
  EditInterval->setMaximumWidth(110);
  iLay->addWidget(EditInterval, 2, 1);
  ComboBoxUnit = unitList();
  ComboBoxUnit->setObjectName(QStringLiteral("ComboBoxUnit"));
  iLay->addWidget(ComboBoxUnit, 2, 2);
  records->addWidget(interval);

  auto* burst = new QGroupBox(u8(st::kBurstRecord));
  auto* bLay = new QGridLayout(burst);
  bLay->addWidget(new QLabel(u8(st::kRepeats)), 0, 0);
  LabelIteration = new QLabel;
  LabelIteration->setObjectName(QStringLiteral("LabelIteration"));
  bLay->addWidget(LabelIteration, 0, 1);
  bLay->addWidget(new QLabel(u8(st::kChannels)), 1, 0);
  LabelNch2 = new QLabel;
  LabelNch2->setObjectName(QStringLiteral("LabelNch2"));
  bLay->addWidget(LabelNch2, 1, 1);
  LabelBurstInterval = new QLabel(u8(st::kBurstInterval));
  bLay->addWidget(LabelBurstInterval, 2, 0);
  EditBurstInterval = new QLineEdit;
  EditBurstInterval->setObjectName(QStringLiteral("EditBurstInterval"));
  // Only the burst interval's unit can be changed here; its value is shown read-only.
  EditBurstInterval->setReadOnly(true);
  EditBurstInterval->setMaximumWidth(110);
  bLay->addWidget(EditBurstInterval, 2, 1);
  ComboBoxBurstUnit = unitList();
  ComboBoxBurstUnit->setObjectName(QStringLiteral("ComboBoxBurstUnit"));
  bLay->addWidget(ComboBoxBurstUnit, 2, 2);
  records->addWidget(burst);
  lay->addLayout(records);

  StringGridCh = new StringGrid(2, 5, 1, 1, this);
  StringGridCh->setObjectName(QStringLiteral("StringGridCh"));
  StringGridCh->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  StringGridCh->horizontalHeader()->setStretchLastSection(true);
  StringGridCh->setMinimumHeight(8 * (StringGridCh->fontMetrics().height() + 6));
  // The clipboard helper treats row 0 and column 0 as fixed, never removes whole rows, lets Delete
  // empty cells, and marks the header changed after each paste, cut or delete.
  clipboard_ = new TGridClipboard(StringGridCh, 1, 1, false, true, [this] { markChanged(); });
  lay->addWidget(StringGridCh, 1);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(u8(st::kFileName)));
  EditFile = new QLineEdit;
  EditFile->setObjectName(QStringLiteral("EditFile"));
  EditFile->setReadOnly(true);
  fileRow->addWidget(EditFile, 1);
  ButtonBrowse = new QPushButton(u8(st::kBrowse));
  ButtonBrowse->setObjectName(QStringLiteral("ButtonBrowse"));
  fileRow->addWidget(ButtonBrowse);
  lay->addLayout(fileRow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ButtonLoad = new QPushButton(u8(st::kLoadButton));
  ButtonLoad->setObjectName(QStringLiteral("ButtonLoad"));
  ButtonLoad->setDefault(true);
  ButtonCancel = new QPushButton(u8(dt::kHeaderCancel));
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(ButtonLoad);
  buttons->addWidget(ButtonCancel);
  lay->addLayout(buttons);

  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(false);
  statusPanel_ = new StatusPanel(300, QColor(), status);
  statusPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
  status->addWidget(statusPanel_, 1);
  lay->addWidget(status);

  connect(MemoComment, &QPlainTextEdit::textChanged, this, &TFrmSDFdata::markChanged);
  connect(EditStart, &QLineEdit::textEdited, this, &TFrmSDFdata::markChanged);
  // Typing only sets a flag. The text is parsed when editing finishes, so a partly typed number is
  // not refused while the user is still typing.
  connect(EditInterval, &QLineEdit::textEdited, this, [this] { intervalEdited_ = true; });
  connect(EditInterval, &QLineEdit::editingFinished, this, &TFrmSDFdata::intervalFinished);
  connect(ComboBoxUnit, &QComboBox::activated, this, &TFrmSDFdata::unitChosen);
  // The chosen burst unit goes into the record at once, and the period end label is recomputed
  // from the updated record.
  connect(ComboBoxBurstUnit, &QComboBox::activated, this, [this](int u) {
    sdf_.BurstInterUnit = static_cast<std::uint8_t>(u);
    LabelEnd->setText(qs(FormatStamp(sdf_.PeriodEnd())));
    markChanged();
  });
  connect(StringGridCh, &QTableWidget::itemChanged, this, &TFrmSDFdata::markChanged);
  connect(ButtonLoad, &QPushButton::clicked, this, &TFrmSDFdata::loadPressed);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonBrowse, &QPushButton::clicked, this, &TFrmSDFdata::browsePressed);

  // fill() runs after every connection is made. With filling_ set, the signals it triggers leave
  // isChanged_ false.
  fill();
  resize(720, 560);
}

// Copies the record into every widget. filling_ mutes markChanged() for the textChanged and
// itemChanged signals these calls raise, and both change flags are cleared at the end, so a
// freshly filled dialog counts as unedited.
void TFrmSDFdata::fill() {
  filling_ = true;
  MemoComment->setPlainText(qs(sdf_.Comment));
  EditStart->setText(qs(FormatStamp(sdf_.StartTime)));
  LabelEnd->setText(qs(FormatStamp(sdf_.PeriodEnd())));
  LabelNS->setText(QString::number(sdf_.NS));
  LabelNch->setText(QString::number(sdf_.Nch));
  // A unit code outside the list falls back to index 2, and the interval text is then expressed in
  // that unit.
  const int unit = sdf_.SampInterUnit < kNumTimeUnits ? sdf_.SampInterUnit : 2;
  ComboBoxUnit->setCurrentIndex(unit);
  EditInterval->setText(qs(FormatGeneral(sdf_.SamplingInterval(unit))));
  LabelIteration->setText(QString::number(sdf_.Iteration));
  LabelNch2->setText(QString::number(sdf_.Nch2));
  EditBurstInterval->setText(QString::number(sdf_.BurstInterval));
  ComboBoxBurstUnit->setCurrentIndex(sdf_.BurstInterUnit < kNumTimeUnits ? sdf_.BurstInterUnit : 2);
  // The burst interval row is hidden only when Iteration is 1; any other count, 0 included, shows
  // it.
  const bool burstShown = sdf_.Iteration != 1;
  LabelBurstInterval->setVisible(burstShown);
  EditBurstInterval->setVisible(burstShown);
  ComboBoxBurstUnit->setVisible(burstShown);

  const int n = sdf_.Channels();
  // Row 0 holds the column titles and rows 1..n the channels. For example, 3 channels give a 4 × 5
  // grid, with column 0 numbering them 1 to 3.
  StringGridCh->setSize(n + 1, 5);
  for (int c = 0; c < 5; ++c) StringGridCh->setCell(0, c, u8(st::kChannelGridHeader[c]));
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    StringGridCh->setCell(i + 1, 0, QString::number(i + 1));
    // A channel list shorter than the channel count leaves its missing cells empty.
    StringGridCh->setCell(i + 1, 1, k < sdf_.ChItem.size() ? qs(sdf_.ChItem[k]) : QString());
    StringGridCh->setCell(i + 1, 2, k < sdf_.ChScale.size() ? qs(sdf_.ChScale[k]) : QString());
    StringGridCh->setCell(i + 1, 3, k < sdf_.A.size() ? qs(FormatGeneral(sdf_.A[k])) : QString());
    StringGridCh->setCell(i + 1, 4, k < sdf_.B.size() ? qs(FormatGeneral(sdf_.B[k])) : QString());
    // Only columns 1 to 4 get the editable flag here; column 0 keeps the flags setCell gave it.
    for (int c = 1; c < 5; ++c)
      if (QTableWidgetItem* it = StringGridCh->item(i + 1, c)) it->setFlags(it->flags() | Qt::ItemIsEditable);
  }
  StringGridCh->fitColumns();
  // After fitting, the channel-name column keeps at least 140 pixels.
  StringGridCh->setColumnWidth(1, std::max(StringGridCh->columnWidth(1), 140));
  EditFile->setText(qs(sdf_.SDFfile));
  isChanged_ = false;
  intervalEdited_ = false;
  filling_ = false;
}

void TFrmSDFdata::markChanged() {
  // Signals raised while fill() or unitChosen() rewrite the widgets are ignored.
  if (!filling_) isChanged_ = true;
}

void TFrmSDFdata::unitChosen(int unit) {
  // Another unit re-expresses the interval; the header itself is unchanged.
  filling_ = true;
  // filling_ keeps the rewritten text from marking a change. Clearing intervalEdited_ stops
  // intervalFinished() from parsing the converted text back into the record.
  EditInterval->setText(qs(FormatGeneral(sdf_.SamplingInterval(unit))));
  filling_ = false;
  intervalEdited_ = false;
}

void TFrmSDFdata::intervalFinished() {
  // Acts only after the user typed in the field. A focus change without typing, or a rewrite by
  // fill() or unitChosen(), leaves the record alone.
  if (!intervalEdited_ || filling_) return;
  intervalEdited_ = false;
  // The text is read in the unit the combo currently shows. On refusal the dialog beeps and
  // selects the text for retyping; because intervalEdited_ is already cleared, leaving the field
  // again without typing does not re-check it.
  if (!sdf_.SetIntervalText(EditInterval->text().toStdString(), ComboBoxUnit->currentIndex())) {
    QApplication::beep();
    EditInterval->setFocus();
    EditInterval->selectAll();
    return;
  }
  LabelEnd->setText(qs(FormatStamp(sdf_.PeriodEnd())));
  markChanged();
}

// Writes the memo, the start time and the channel table into the record. It stops at the first
// start stamp or coefficient that does not parse, shows an error and puts the focus on that field.
bool TFrmSDFdata::takeEdits() {
  sdf_.Comment = MemoComment->toPlainText().toStdString();
  const auto start = ParseStamp(EditStart->text().toStdString());
  if (!start) {
    prompter().message(MsgKind::Error, st::kBadDate + EditStart->text().toStdString());
    EditStart->setFocus();
    return false;
  }
  sdf_.StartTime = *start;
  const int n = sdf_.Channels();
  // The four channel lists are resized to the channel count before the loop. A failure part-way
  // leaves earlier rows written and later rows as they were, or default-valued where the list
  // grew.
  sdf_.ChItem.resize(static_cast<std::size_t>(n));
  sdf_.ChScale.resize(static_cast<std::size_t>(n));
  sdf_.A.resize(static_cast<std::size_t>(n));
  sdf_.B.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const QString a = StringGridCh->cell(i + 1, 3), b = StringGridCh->cell(i + 1, 4);
    const auto av = ParseCellNumber(a.toStdString()), bv = ParseCellNumber(b.toStdString());
    if (!av || !bv) {
      // When neither A nor B parses, A is reported and selected, because !av is tested first.
      prompter().message(MsgKind::Error, st::kNotANumber + (!av ? a : b).toStdString());
      StringGridCh->setCurrentCell(i + 1, !av ? 3 : 4);
      return false;
    }
    sdf_.ChItem[k] = StringGridCh->cell(i + 1, 1).toStdString();
    sdf_.ChScale[k] = StringGridCh->cell(i + 1, 2).toStdString();
    sdf_.A[k] = static_cast<float>(*av);
    sdf_.B[k] = static_cast<float>(*bv);
  }
  return true;
}

void TFrmSDFdata::loadPressed() {
  // The status text is set and the pending paint events are processed, with user input excluded,
  // so the text shows before the header is confirmed.
  statusPanel_->setText(u8(st::kLoadingData));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // An interval typed but not yet committed, as when Enter presses the default button, is
  // committed here. If it was already handled, the cleared intervalEdited_ makes this call return
  // at once.
  intervalFinished();
  // ConfirmHeader runs only when every edit parsed, and receives isChanged_. The dialog closes
  // only when both steps succeed; otherwise it stays open with the status cleared.
  const bool ok = takeEdits() && sdf_.ConfirmHeader(isChanged_);
  statusPanel_->setText(QString());
  if (ok) accept();
}

void TFrmSDFdata::browsePressed() {
  const QString path = QFileDialog::getOpenFileName(this, u8(st::kHeaderCaption), EditFile->text(),
                                                    u8(dt::kOpenSeriesFilter));
  // A cancelled file dialog returns an empty path and changes nothing.
  if (path.isEmpty()) return;
  // The widgets are refilled only when ExecLoadHeader reports success.
  if (sdf_.ExecLoadHeader(path.toStdString())) fill();
}

}  // namespace curvalon
