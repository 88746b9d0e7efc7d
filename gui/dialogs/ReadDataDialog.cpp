/*
 * Implements the data-reading dialog as a splitter. The left pane holds the table: source-kind
 * tabs, fixed counts, paging, a TDataGrid and a three-panel status bar. The right pane holds the
 * settings: variable definitions, objective and explanatory variables, weight, reading conditions
 * and index. Controls write into rd_.Settings as they are edited, and loading_ marks programmatic
 * filling so those handlers ignore it. Each exec entry point calls prepareShow, which backs up the
 * masks and loads the controls, then showModal. Reading goes through rd_.Confirm, while reject
 * cancels and restores the masks. The constructor also installs analysis callbacks for the series
 * header dialog and workbook row progress.
 */
#include "dialogs/ReadDataDialog.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "app/Analysis.h"
#include "data/CsvFile.h"
#include "data/DataTexts.h"
#include "data/SeriesTexts.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SeriesHeaderDialog.h"
#include "grids/DataGrid.h"
#include "grids/StringGrid.h"
#include "qt/DialogTexts.h"
#include "qt/HelpWindow.h"
#include "qt/StatusPanels.h"

namespace curvalon {

namespace dt = dialog_text;
namespace dx = data_text;

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The text is trimmed first. Empty, non-numeric or out-of-range text gives nullopt: " 12 " gives
// 12, and "1.5" gives none.
std::optional<int> parseInt(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

// "desc(*.a;*.b)|*.a;*.b|..." as Qt's "desc (*.a *.b);;...".
QString qtFilter(const char* vcl) {
  const QStringList parts = u8(vcl).split(u'|');
  QStringList out;
  // Parts are taken in pairs, and an unpaired last part is dropped. "CSV(*.csv)|*.csv" becomes
  // "CSV (*.csv)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = parts[i];
    const int paren = desc.indexOf(u'(');
    // Only text before the parenthesis is kept as the description, and only when some exists. The
    // pattern list is then rebuilt from the second part, with ';' turned into spaces.
    if (paren > 0) desc = desc.left(paren).trimmed();
    out << desc + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
  }
  return out.join(QStringLiteral(";;"));
}

// Row 0 is the header, followed by one row per variable definition.
constexpr int kVarDefRows = kMaxVariables + 1;

}  // namespace

TFrmReadData::TFrmReadData(TAnalysis& analysis, QWidget* parent)
    : QDialog(parent), a_(analysis), rd_(analysis.rd) {
  setObjectName(QStringLiteral("FrmReadData"));
  KeepHelpUsable(this);
  setWindowTitle(qs(rd_.Caption()));
  setSizeGripEnabled(true);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("SplitterReadData"));
  // Neither pane can be collapsed. The stretch factors below give all growth from resizing to the
  // table pane.
  splitter->setChildrenCollapsible(false);
  splitter_ = splitter;
  auto* tablePane = new QWidget(splitter);
  auto* settingsPane = new QWidget(splitter);
  buildTablePane(tablePane);
  buildSettingsPane(settingsPane);
  splitter->addWidget(tablePane);
  splitter->addWidget(settingsPane);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  lay->addWidget(splitter);
  resize(1180, 720);

  // Stored as a callable member: saveTable always asks through it, so replacing it changes how the
  // file name is chosen.
  chooseSaveFile = [this](const QString& start, const QString& filter) {
    return QFileDialog::getSaveFileName(this, u8(dt::kSaveData), start, filter);
  };

  // The callbacks below may outlive this dialog (the analysis can be destroyed after it or
  // before it): they hold a guarded pointer and never touch the dialog once it is gone.
  QPointer<TFrmReadData> self(this);
  // The time-series header dialog comes up when a time-series file is opened.
  if (!a_.series.HeaderDialog) {
    // The handler is installed only when the analysis has none, so a later dialog on the same
    // analysis keeps the first one's. rd is a raw pointer and is written only while self is still
    // set.
    TReadData* rd = &rd_;
    a_.series.HeaderDialog = [self, rd](TSDFdata& sdf, bool* changed) {
      // The header dialog is owned by the active modal window, else by this dialog's parent, and
      // by nothing when neither exists.
      QWidget* owner = QApplication::activeModalWidget();
      if (!owner && self) owner = self->parentWidget();
      TFrmSDFdata dlg(sdf, owner);
      const bool ok = dlg.exec() == QDialog::Accepted;
      // changed may be null when the caller does not want the flag.
      if (changed) *changed = dlg.headerChanged();
      // "参照" in the header dialog may have picked another file: the table is read from it.
      if (ok && self && !sdf.SDFfile.empty()) rd->InputFile = sdf.SDFfile;
      return ok;
    };
  }
  // Rows of a workbook being read show in the table pane's status bar while the dialog is up.
  auto previous = a_.excel.RowProgress;
  // The handler it replaces is kept and called whenever this dialog is gone or hidden, so row
  // progress falls back to the earlier receiver.
  a_.excel.RowProgress = [self, previous](long long r, long long R) {
    if (self && self->isVisible()) {
      self->tablePanels_[1]->setText(QStringLiteral("%1/%2").arg(r).arg(R));
      // Events are pumped every 200 rows and on the last row, excluding user input so that nothing
      // clicked acts mid-read. For 1000 rows that is at 200, 400, 600, 800 and 1000.
      if (r % 200 == 0 || r == R) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else if (previous) {
      previous(r, R);
    }
  };

  // loadControls sets loading_ while it fills, so filling the widgets does not write back into the
  // settings.
  loadControls();
  refreshTable();
}

// The analysis may already be gone here (it can be destroyed before its dialogs): nothing of
// it is touched.
int TFrmReadData::leftPanelWidth() const {
  // Before the first showing the panes have no geometry yet: what was asked for stands.
  if (!shownOnce_) return pendingLeftWidth_;
  return splitter_->sizes().value(0);
}

void TFrmReadData::widenLeftPanel(int width) {
  // Before the first showing, requests only raise the pending width, and showEvent applies the
  // largest one once.
  if (!shownOnce_) {
    pendingLeftWidth_ = std::max(pendingLeftWidth_, width);
    return;
  }
  const QList<int> sizes = splitter_->sizes();
  // The left pane is never narrowed, and a splitter without exactly two sizes is left alone.
  if (sizes.size() != 2 || width <= sizes[0]) return;
  const int total = sizes[0] + sizes[1];
  // The width is capped so the right pane keeps its minimum size hint, but never below the current
  // left width. Sizes 500 and 500 with a 300 hint and a request of 800 give max(500, 700) = 700,
  // so the panes become 700 and 300.
  const int left = std::min(width, std::max(sizes[0], total - splitter_->widget(1)->minimumSizeHint().width()));
  splitter_->setSizes({left, total - left});
}

void TFrmReadData::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first showing applies the pending width; later showings keep whatever the user
  // dragged.
  if (shownOnce_) return;
  shownOnce_ = true;
  widenLeftPanel(pendingLeftWidth_);
  pendingLeftWidth_ = 0;
}

TFrmReadData::~TFrmReadData() = default;

// ---- Building ---------------------------------------------------------------------------------

void TFrmReadData::buildTablePane(QWidget* pane) {
  auto* lay = new QVBoxLayout(pane);
  lay->setContentsMargins(0, 0, 4, 0);

  // Three source tabs are built, and refreshSourceTab keeps only the one matching the file kind
  // visible.
  tabSource_ = new QTabWidget(pane);
  tabSource_->setObjectName(QStringLiteral("TabSource"));
  tabCsv_ = new QWidget;
  tabCsv_->setObjectName(QStringLiteral("TabSheetCsv"));
  csvLayout_ = new QVBoxLayout(tabCsv_);
  tabExcel_ = new QWidget;
  tabExcel_->setObjectName(QStringLiteral("TabSheetExcel"));
  excelLayout_ = new QVBoxLayout(tabExcel_);
  tabSeries_ = new QWidget;
  tabSeries_->setObjectName(QStringLiteral("TabSheetWavekeep"));
  tabSource_->addTab(tabCsv_, u8(dt::kCsvTab));
  tabSource_->addTab(tabExcel_, u8(dt::kExcelTab));
  tabSource_->addTab(tabSeries_, u8(dt::kSeriesTab));

  CheckBoxItemExist = new QCheckBox(u8(series_text::kItemsInFirstRow));
  CheckBoxItemExist->setObjectName(QStringLiteral("CheckBoxItemExist"));
  // Each handler returns while loading_ is set, so setChecked calls in loadControls and
  // refreshSourceTab do not count as edits.
  connect(CheckBoxItemExist, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_) return;
    rd_.Settings.ItemExist = on;
    settingEdited();
  });
  // The item-name box starts on the comma-separated tab; refreshSourceTab moves it to the workbook
  // tab when needed.
  csvLayout_->addWidget(CheckBoxItemExist);
  csvLayout_->addStretch();

  auto* sheetRow = new QHBoxLayout;
  sheetRow->addWidget(new QLabel(u8(dt::kSheetLabel)));
  ComboBoxSheet = new QComboBox;
  ComboBoxSheet->setObjectName(QStringLiteral("ComboBoxSheet"));
  ComboBoxSheet->setMinimumWidth(180);
  // activated comes only from a user choice, not from setCurrentIndex, so refilling the list does
  // not read a sheet.
  connect(ComboBoxSheet, &QComboBox::activated, this, &TFrmReadData::sheetChosen);
  sheetRow->addWidget(ComboBoxSheet);
  sheetRow->addStretch();
  excelLayout_->addLayout(sheetRow);
  excelLayout_->addStretch();

  auto* seriesLay = new QGridLayout(tabSeries_);
  seriesLay->addWidget(new QLabel(u8(dt::kBurstStartLabel)), 0, 0);
  EditStartTime = new QLineEdit;
  EditStartTime->setObjectName(QStringLiteral("EditStartTime"));
  EditStartTime->setReadOnly(true);
  // Wide enough for a full time-stamp text plus a small margin.
  EditStartTime->setMinimumWidth(QFontMetrics(EditStartTime->font()).horizontalAdvance(QStringLiteral("0000/00/00 00:00:00 000")) + 16);
  seriesLay->addWidget(EditStartTime, 0, 1);
  ButtonHeader = new QPushButton(u8(dt::kHeaderButton));
  ButtonHeader->setObjectName(QStringLiteral("ButtonHeader"));
  connect(ButtonHeader, &QPushButton::clicked, this, &TFrmReadData::headerPressed);
  seriesLay->addWidget(ButtonHeader, 0, 2);
  LabelBurst = new QLabel;
  LabelBurst->setObjectName(QStringLiteral("LabelBurst"));
  seriesLay->addWidget(LabelBurst, 1, 0);
  ScrollBarBurst = new QScrollBar(Qt::Horizontal);
  ScrollBarBurst->setObjectName(QStringLiteral("ScrollBarBurst"));
  ScrollBarBurst->setMinimumWidth(200);
  // valueChanged also fires on programmatic setValue; burstMoved ignores it while loading_ is set.
  connect(ScrollBarBurst, &QScrollBar::valueChanged, this, &TFrmReadData::burstMoved);
  seriesLay->addWidget(ScrollBarBurst, 1, 1, 1, 2);
  seriesLay->setColumnStretch(3, 1);

  tabSource_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  lay->addWidget(tabSource_);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(u8(dt::kFixedCols)));
  EditFixedCol = new QSpinBox;
  EditFixedCol->setObjectName(QStringLiteral("EditFixedCol"));
  // Fixed counts start at 1, and fixedChanged applies them only while they are below the table's
  // size.
  EditFixedCol->setRange(1, 1000);
  row->addWidget(EditFixedCol);
  row->addSpacing(12);
  row->addWidget(new QLabel(u8(dt::kFixedRows)));
  EditFixedRow = new QSpinBox;
  EditFixedRow->setObjectName(QStringLiteral("EditFixedRow"));
  EditFixedRow->setRange(1, 1000);
  row->addWidget(EditFixedRow);
  row->addStretch();
  ButtonPrevPage = new QPushButton(u8(dt::kPrevPage));
  ButtonPrevPage->setObjectName(QStringLiteral("ButtonPrevPage"));
  ButtonNextPage = new QPushButton(u8(dt::kNextPage));
  ButtonNextPage->setObjectName(QStringLiteral("ButtonNextPage"));
  row->addWidget(ButtonPrevPage);
  row->addWidget(ButtonNextPage);
  lay->addLayout(row);
  connect(EditFixedCol, &QSpinBox::valueChanged, this, &TFrmReadData::fixedChanged);
  connect(EditFixedRow, &QSpinBox::valueChanged, this, &TFrmReadData::fixedChanged);

  // The grid reads rd_ directly. The page buttons drive it, and its signals refresh the page
  // buttons, the change text and the cell panels.
  grid_ = new TDataGrid(rd_, pane);
  lay->addWidget(grid_, 1);
  connect(ButtonPrevPage, &QPushButton::clicked, grid_, &TDataGrid::prevPage);
  connect(ButtonNextPage, &QPushButton::clicked, grid_, &TDataGrid::nextPage);
  connect(grid_, &TDataGrid::pageStateChanged, this, &TFrmReadData::updatePageButtons);
  connect(grid_, &TDataGrid::tableEdited, this, &TFrmReadData::updateChangeText);
  connect(grid_, &TDataGrid::currentCellChanged, this, &TFrmReadData::updateCellStatus);

  auto* status = new QStatusBar(pane);
  status->setObjectName(QStringLiteral("StatusBarTable"));
  status->setSizeGripEnabled(false);
  // Panel 0 holds the change or reading text, panel 1 the row and column or the workbook row
  // progress, and panel 2 a series row's time stamp.
  const int widths[3] = {100, 100, 200};
  for (int i = 0; i < 3; ++i) {
    tablePanels_[i] = new StatusPanel(widths[i], QColor(), status);
    tablePanels_[i]->setObjectName(QStringLiteral("TablePanel%1").arg(i));
    status->addWidget(tablePanels_[i]);
  }
  lay->addWidget(status);
}

void TFrmReadData::buildSettingsPane(QWidget* pane) {
  auto* lay = new QVBoxLayout(pane);
  lay->setContentsMargins(4, 0, 0, 0);

  auto* bar = new QToolBar(pane);
  bar->setObjectName(QStringLiteral("ToolBarSettings"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Every settings tool button is built through this helper as a text-only button with an object
  // name.
  auto tool = [bar](const char* text, const char* name) {
    auto* b = new QToolButton(bar);
    b->setText(u8(text));
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(false);
    bar->addWidget(b);
    return b;
  };
  ButtonSave = tool(dt::kSaveData, "ButtonSave");
  ButtonReset = tool(dt::kResetSettings, "ButtonReset");
  ButtonHelp = tool(dt::kHelp, "ButtonHelp");
  bar->addSeparator();
  ButtonCancel = tool(dt::kCancel, "ButtonCancel");
  ButtonRead = tool(dt::kRead, "ButtonRead");
  QFont bold = ButtonRead->font();
  bold.setBold(true);
  ButtonRead->setFont(bold);
  // The change text is refreshed only when a save went through.
  connect(ButtonSave, &QToolButton::clicked, this, [this] {
    if (saveTable()) updateChangeText();
  });
  connect(ButtonReset, &QToolButton::clicked, this, &TFrmReadData::resetPressed);
  connect(ButtonHelp, &QToolButton::clicked, this, [this] { emit helpRequested(u8(dt::kHelpTopic)); });
  connect(ButtonCancel, &QToolButton::clicked, this, &TFrmReadData::cancelPressed);
  connect(ButtonRead, &QToolButton::clicked, this, &TFrmReadData::confirmPressed);
  lay->addWidget(bar);

  // Variable definitions.
  lay->addWidget(new QLabel(u8(dt::kVarDefTitle)));
  // Column 0 labels each definition row, and columns 1 and 2 hold the definition and its remark.
  StringGridConst = new StringGrid(kVarDefRows, 3, 1, 1, pane);
  StringGridConst->setObjectName(QStringLiteral("StringGridConst"));
  StringGridConst->setRowTexts(0, {u8(dx::kVarDefHeader[0]), u8(dx::kVarDefHeader[1]), u8(dx::kVarDefHeader[2])});
  for (int i = 1; i < kVarDefRows; ++i)
    StringGridConst->setCell(i, 0, u8(dt::kVarDefRowPrefix) + QString::number(i) + u8(dt::kVarDefRowSuffix));
  StringGridConst->setColumnWidth(0, 48);
  StringGridConst->setColumnWidth(1, 190);
  StringGridConst->setColumnWidth(2, 120);
  StringGridConst->horizontalHeader()->setStretchLastSection(true);
  StringGridConst->setMinimumHeight(6 * StringGridConst->rowHeight(0));
  StringGridConst->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
  // Any cell change rewrites every definition into the settings. fillVarDefTable sets loading_, so
  // its own writes are skipped.
  connect(StringGridConst, &QTableWidget::itemChanged, this, [this] {
    if (loading_) return;
    syncVarDefTable();
    settingEdited();
  });
  // The clipboard helper is given a callback that performs the same write-back and edit marking.
  constClipboard_ = new TGridClipboard(StringGridConst, 1, 1, true, true, [this] {
    syncVarDefTable();
    settingEdited();
  });
  lay->addWidget(StringGridConst, 2);

  // Objective variable.
  auto* yBox = new QGroupBox(u8(dt::kObjectiveGroup));
  auto* yLay = new QHBoxLayout(yBox);
  yLay->addWidget(new QLabel(u8(dt::kColumnNo)));
  EditY = new QLineEdit;
  EditY->setObjectName(QStringLiteral("EditY"));
  EditY->setMaximumWidth(60);
  yLay->addWidget(EditY);
  yLay->addWidget(new QLabel(u8(dt::kFormula)));
  EditYFunc = new QLineEdit;
  EditYFunc->setObjectName(QStringLiteral("EditYFunc"));
  yLay->addWidget(EditYFunc, 1);
  lay->addWidget(yBox);

  // Explanatory variables.
  auto* xBox = new QGroupBox(u8(dt::kExplanatoryGroup));
  auto* xLay = new QVBoxLayout(xBox);
  auto* dimRow = new QHBoxLayout;
  dimRow->addWidget(new QLabel(u8(dt::kDimLabel)));
  EditDim = new QSpinBox;
  EditDim->setObjectName(QStringLiteral("EditDim"));
  EditDim->setRange(1, kMaxExplanatory);
  dimRow->addWidget(EditDim);
  dimRow->addStretch();
  xLay->addLayout(dimRow);
  // Starts with a header and one row; fillExpVarTable resizes it to m + 1 rows.
  StringGridExpVar = new StringGrid(2, 3, 1, 1, xBox);
  StringGridExpVar->setObjectName(QStringLiteral("StringGridExpVar"));
  StringGridExpVar->setRowTexts(0, {u8(dx::kExpVarHeader[0]), u8(dx::kExpVarHeader[1]), u8(dx::kExpVarHeader[2])});
  StringGridExpVar->setColumnWidth(0, 48);
  StringGridExpVar->setColumnWidth(1, 64);
  StringGridExpVar->setMinimumHeight(4 * StringGridExpVar->rowHeight(0));
  StringGridExpVar->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
  StringGridExpVar->horizontalHeader()->setStretchLastSection(true);
  connect(StringGridExpVar, &QTableWidget::itemChanged, this, [this] {
    if (loading_) return;
    syncExpVarTable();
    settingEdited();
  });
  expVarClipboard_ = new TGridClipboard(StringGridExpVar, 1, 1, false, false, [this] {
    syncExpVarTable();
    settingEdited();
  });
  xLay->addWidget(StringGridExpVar);
  lay->addWidget(xBox, 1);

  // Weight and index switch.
  auto* wRow = new QHBoxLayout;
  wRow->addWidget(new QLabel(u8(dt::kWeightLabel)));
  EditWtFunc = new QLineEdit;
  EditWtFunc->setObjectName(QStringLiteral("EditWtFunc"));
  wRow->addWidget(EditWtFunc, 1);
  lay->addLayout(wRow);
  CheckBoxIndex = new QCheckBox(u8(dt::kIndexShown));
  CheckBoxIndex->setObjectName(QStringLiteral("CheckBoxIndex"));
  lay->addWidget(CheckBoxIndex);

  // Reading conditions and index.
  PageControl = new QTabWidget;
  PageControl->setObjectName(QStringLiteral("PageControl"));
  TabSheetCondition = new QWidget;
  TabSheetCondition->setObjectName(QStringLiteral("TabSheetCondition"));
  auto* cLay = new QGridLayout(TabSheetCondition);
  EditSkipRow = new QLineEdit;
  EditSkipRow->setObjectName(QStringLiteral("EditSkipRow"));
  EditStepRow = new QSpinBox;
  EditStepRow->setObjectName(QStringLiteral("EditStepRow"));
  EditStepRow->setRange(1, 1000000000);
  EditLastRow = new QLineEdit;
  EditLastRow->setObjectName(QStringLiteral("EditLastRow"));
  for (QWidget* w : {static_cast<QWidget*>(EditSkipRow), static_cast<QWidget*>(EditStepRow),
                     static_cast<QWidget*>(EditLastRow)})
    w->setMaximumWidth(90);
  cLay->addWidget(new QLabel(u8(dt::kSkipLabel)), 0, 0);
  cLay->addWidget(EditSkipRow, 0, 1);
  cLay->addWidget(new QLabel(u8(dt::kStepLabel)), 1, 0);
  cLay->addWidget(EditStepRow, 1, 1);
  cLay->addWidget(new QLabel(u8(dt::kLastLabel)), 2, 0);
  cLay->addWidget(EditLastRow, 2, 1);
  CheckBoxConditionalEq = new QCheckBox(u8(dt::kConditionOn));
  CheckBoxConditionalEq->setObjectName(QStringLiteral("CheckBoxConditionalEq"));
  EditConditionalEq = new QLineEdit;
  EditConditionalEq->setObjectName(QStringLiteral("EditConditionalEq"));
  cLay->addWidget(CheckBoxConditionalEq, 3, 0);
  cLay->addWidget(EditConditionalEq, 3, 1, 1, 2);
  cLay->setColumnStretch(2, 1);
  PageControl->addTab(TabSheetCondition, u8(dt::kConditionsTab));

  TabSheetIndex = new QWidget;
  TabSheetIndex->setObjectName(QStringLiteral("TabSheetIndex"));
  auto* iLay = new QGridLayout(TabSheetIndex);
  LabelIndexCol = new QLabel(u8(dt::kIndexColumn));
  EditIndex = new QLineEdit;
  EditIndex->setObjectName(QStringLiteral("EditIndex"));
  EditIndex->setMaximumWidth(90);
  CheckBoxNumericalTreatment = new QCheckBox(u8(dt::kNumericalTreatment));
  CheckBoxNumericalTreatment->setObjectName(QStringLiteral("CheckBoxNumericalTreatment"));
  LabelIndexFormula = new QLabel(u8(dt::kIndexFormula));
  EditIndexFormula = new QLineEdit;
  EditIndexFormula->setObjectName(QStringLiteral("EditIndexFormula"));
  LabelDecimal = new QLabel(u8(dt::kDecimals));
  EditDecimal = new QSpinBox;
  EditDecimal->setObjectName(QStringLiteral("EditDecimal"));
  EditDecimal->setRange(0, 10);
  iLay->addWidget(LabelIndexCol, 0, 0);
  iLay->addWidget(EditIndex, 0, 1);
  iLay->addWidget(CheckBoxNumericalTreatment, 1, 0, 1, 2);
  iLay->addWidget(LabelIndexFormula, 2, 0);
  iLay->addWidget(EditIndexFormula, 2, 1, 1, 2);
  iLay->addWidget(LabelDecimal, 3, 0);
  iLay->addWidget(EditDecimal, 3, 1);
  iLay->setColumnStretch(2, 1);
  PageControl->addTab(TabSheetIndex, u8(dt::kIndexTab));
  PageControl->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  lay->addWidget(PageControl);

  auto* status = new QStatusBar(pane);
  status->setObjectName(QStringLiteral("StatusBarSettings"));
  status->setSizeGripEnabled(false);
  settingsPanel_ = new StatusPanel(200, QColor(Qt::yellow), status);
  settingsPanel_->setObjectName(QStringLiteral("SettingsPanel"));
  // Wider than its first width so that the longest compilation message fits.
  settingsPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
  status->addWidget(settingsPanel_, 1);
  lay->addWidget(status);

  // Settings edits write through to the read settings.
  auto intEdit = [this](QLineEdit* edit, int TReadSettings::*field, bool marksChanged) {
    // Each keystroke stores the value only when the text parses, so a half-typed entry leaves the
    // last good value. Skip and last rows are stored without marking the settings edited.
    connect(edit, &QLineEdit::textEdited, this, [this, field, marksChanged](const QString& text) {
      if (loading_) return;
      if (const auto v = parseInt(text)) rd_.Settings.*field = *v;
      if (marksChanged) settingEdited();
    });
    // A text that is not an integer is not taken: the field shows the value it keeps.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
      // When the field is left holding no integer, it is reset to the kept value. Typing "1"
      // stores 1, then "1x" stores nothing, and leaving the field shows "1" again.
      if (!parseInt(edit->text())) {
        const bool was = loading_;
        loading_ = true;
        edit->setText(QString::number(rd_.Settings.*field));
        loading_ = was;
      }
    });
  };
  // Text fields are stored exactly as typed on every keystroke and mark the settings edited.
  auto textEdit = [this](QLineEdit* edit, std::string TReadSettings::*field) {
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
      if (loading_) return;
      rd_.Settings.*field = text.toStdString();
      settingEdited();
    });
  };
  intEdit(EditY, &TReadSettings::Ycol, true);
  textEdit(EditYFunc, &TReadSettings::YFunc);
  textEdit(EditWtFunc, &TReadSettings::WtFunc);
  intEdit(EditSkipRow, &TReadSettings::SkipRow, false);
  intEdit(EditLastRow, &TReadSettings::LastRow, false);
  // The step count is stored without marking the settings edited, like the skip and last rows.
  connect(EditStepRow, &QSpinBox::valueChanged, this, [this](int v) {
    if (!loading_) rd_.Settings.StepRow = v;
  });
  textEdit(EditConditionalEq, &TReadSettings::Condition);
  connect(CheckBoxConditionalEq, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_) return;
    rd_.Settings.ConditionOn = on;
    settingEdited();
  });
  // The index switches only change which index controls show; they do not call settingEdited.
  connect(CheckBoxIndex, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_) return;
    rd_.Settings.IndexShown = on;
    refreshIndexControls();
  });
  intEdit(EditIndex, &TReadSettings::IndexCol, true);
  connect(CheckBoxNumericalTreatment, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_) return;
    rd_.Settings.NumericalTreatment = on;
    refreshIndexControls();
  });
  textEdit(EditIndexFormula, &TReadSettings::IndexFormula);
  connect(EditDecimal, &QSpinBox::valueChanged, this, [this](int v) {
    if (loading_) return;
    rd_.Settings.Decimals = v;
    settingEdited();
  });
  connect(EditDim, &QSpinBox::valueChanged, this, [this](int m) {
    if (loading_) return;
    // m goes to rd_ through SetNx, and the grid is then refilled from rd_.m() and the settings
    // before the edit is marked.
    rd_.SetNx(m);
    fillExpVarTable();
    settingEdited();
  });
}

// ---- Settings <-> controls ------------------------------------------------------------------------

void TFrmReadData::fillExpVarTable() {
  // The previous loading_ value is saved and restored, so these fills can run inside loadControls
  // without clearing its flag early.
  const bool was = loading_;
  loading_ = true;
  const int m = rd_.m();
  StringGridExpVar->setSize(m + 1, 3);
  for (int i = 1; i <= m; ++i) {
    StringGridExpVar->setCell(i, 0, u8(dt::kExpVarRowPrefix) + QString::number(i));
    // The settings arrays are read from index 1, matching the grid rows, so index 0 is not touched
    // here.
    StringGridExpVar->setCell(i, 1, QString::number(rd_.Settings.Xcol[static_cast<std::size_t>(i)]));
    StringGridExpVar->setCell(i, 2, qs(rd_.Settings.XFunc[static_cast<std::size_t>(i)]));
    // Only columns 1 and 2 are made editable; the labels in column 0 keep the flags setCell gave
    // them.
    for (int c = 1; c < 3; ++c)
      if (QTableWidgetItem* it = StringGridExpVar->item(i, c)) it->setFlags(it->flags() | Qt::ItemIsEditable);
  }
  loading_ = was;
}

void TFrmReadData::fillVarDefTable() {
  const bool was = loading_;
  loading_ = true;
  for (int i = 1; i < kVarDefRows; ++i) {
    StringGridConst->setCell(i, 1, qs(rd_.Settings.VarDef[static_cast<std::size_t>(i)]));
    StringGridConst->setCell(i, 2, qs(rd_.Settings.VarRemark[static_cast<std::size_t>(i)]));
    for (int c = 1; c < 3; ++c)
      if (QTableWidgetItem* it = StringGridConst->item(i, c)) it->setFlags(it->flags() | Qt::ItemIsEditable);
  }
  loading_ = was;
}

void TFrmReadData::syncExpVarTable() {
  const int m = rd_.m();
  // Only rows present both in the count m and in the grid are read.
  for (int i = 1; i <= m && i < StringGridExpVar->rowCount(); ++i) {
    // A column cell that holds no integer counts as unchosen, which "読み込む" refuses.
    const auto col = parseInt(StringGridExpVar->cell(i, 1));
    rd_.Settings.Xcol[static_cast<std::size_t>(i)] = col ? *col : -1;
    rd_.Settings.XFunc[static_cast<std::size_t>(i)] = StringGridExpVar->cell(i, 2).toStdString();
  }
}

void TFrmReadData::syncVarDefTable() {
  for (int i = 1; i < kVarDefRows; ++i) {
    rd_.Settings.VarDef[static_cast<std::size_t>(i)] = StringGridConst->cell(i, 1).toStdString();
    rd_.Settings.VarRemark[static_cast<std::size_t>(i)] = StringGridConst->cell(i, 2).toStdString();
  }
}

void TFrmReadData::loadControls() {
  const bool was = loading_;
  loading_ = true;
  const TReadSettings& s = rd_.Settings;
  EditFixedCol->setValue(s.FixedCols);
  EditFixedRow->setValue(s.FixedRows);
  CheckBoxItemExist->setChecked(s.ItemExist);
  EditY->setText(QString::number(s.Ycol));
  EditYFunc->setText(qs(s.YFunc));
  EditWtFunc->setText(qs(s.WtFunc));
  // Set under loading_, so the value change does not reach SetNx.
  EditDim->setValue(s.Nx);
  EditSkipRow->setText(QString::number(s.SkipRow));
  // A stored step below 1 shows as 1. The settings keep their own value, because loading_ blocks
  // the write-back.
  EditStepRow->setValue(std::max(s.StepRow, 1));
  EditLastRow->setText(QString::number(s.LastRow));
  CheckBoxConditionalEq->setChecked(s.ConditionOn);
  EditConditionalEq->setText(qs(s.Condition));
  CheckBoxIndex->setChecked(s.IndexShown);
  EditIndex->setText(QString::number(s.IndexCol));
  CheckBoxNumericalTreatment->setChecked(s.NumericalTreatment);
  EditIndexFormula->setText(qs(s.IndexFormula));
  EditDecimal->setValue(s.Decimals);
  fillExpVarTable();
  fillVarDefTable();
  refreshIndexControls();
  loading_ = was;
}

void TFrmReadData::refreshIndexControls() {
  const bool shown = rd_.Settings.IndexShown;
  const bool numeric = rd_.Settings.NumericalTreatment;
  // With IndexShown off the index tab is hidden. The formula and decimals rows show only when
  // numerical treatment is on too.
  PageControl->setTabVisible(PageControl->indexOf(TabSheetIndex), shown);
  LabelIndexCol->setVisible(shown);
  EditIndex->setVisible(shown);
  CheckBoxNumericalTreatment->setVisible(shown);
  LabelIndexFormula->setVisible(shown && numeric);
  EditIndexFormula->setVisible(shown && numeric);
  LabelDecimal->setVisible(shown && numeric);
  EditDecimal->setVisible(shown && numeric);
}

void TFrmReadData::settingEdited() {
  // Programmatic fills never reach rd_.SettingEdited.
  if (loading_) return;
  rd_.SettingEdited();
  updateChangeText();
}

// Panel 0 shows the fixed changed text once the table data has been modified, and rd_'s change
// text otherwise.
void TFrmReadData::updateChangeText() {
  // Typing into the table counts as a change as well as editing a setting.
  tablePanels_[0]->setText(u8(rd_.isDataModified ? dx::kChanged : rd_.ChangeText()));
}

void TFrmReadData::updateSettingsStatus() { settingsPanel_->setText(qs(rd_.StatusText)); }

void TFrmReadData::updatePageButtons() {
  ButtonPrevPage->setEnabled(!grid_->atTop());
  ButtonNextPage->setEnabled(!grid_->atBottom());
}

void TFrmReadData::updateCellStatus(int gridRow, int gridCol) {
  // Turns a grid row into a data row number: with Ninit = 2, grid row 2 is row 1.
  const int row = gridRow - rd_.Ninit + 1;
  tablePanels_[1]->setText(QString::number(row) + u8(dt::kRowSuffix) + QString::number(gridCol) + u8(dt::kColSuffix));
  // Time-series kinds also show the data row's stamp; rows above Ninit get an empty panel.
  if ((rd_.FLkind == fkSDF || rd_.FLkind == fkTSD) && gridRow >= rd_.Ninit)
    tablePanels_[2]->setText(qs(a_.series.RowStampText(gridRow - rd_.Ninit)));
  else
    tablePanels_[2]->setText(QString());
}

// ---- The table ----------------------------------------------------------------------------------

void TFrmReadData::refreshTable() {
  grid_->gridModel()->reload();
  // A source that rd_ reports as not editable gets a table with no edit triggers.
  grid_->setEditTriggers(rd_.isEditable() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                QAbstractItemView::AnyKeyPressed
                                          : QAbstractItemView::NoEditTriggers);
  grid_->fitColumns();
  grid_->applyFixed(rd_.Settings.FixedRows, rd_.Settings.FixedCols);
  refreshSourceTab();
  updatePageButtons();
}

void TFrmReadData::refreshSourceTab() {
  const bool was = loading_;
  loading_ = true;
  // Tab 1 is for fkXLS and tab 2 for fkSDF or fkTSD; every other kind gets tab 0. Only that tab
  // stays visible.
  const int kindTab = rd_.FLkind == fkXLS ? 1 : (rd_.FLkind == fkSDF || rd_.FLkind == fkTSD) ? 2 : 0;
  for (int i = 0; i < tabSource_->count(); ++i) tabSource_->setTabVisible(i, i == kindTab);
  tabSource_->setCurrentIndex(kindTab);
  // The item-name check box sits on the tab of a comma-separated table or a workbook.
  QVBoxLayout* home = kindTab == 1 ? excelLayout_ : csvLayout_;
  // The box moves only when it is not already on that tab. It is inserted before the trailing
  // stretch, at count() - 1.
  if (CheckBoxItemExist->parentWidget() != home->parentWidget()) home->insertWidget(home->count() - 1, CheckBoxItemExist);
  CheckBoxItemExist->setChecked(rd_.Settings.ItemExist);
  if (kindTab == 1) {
    ComboBoxSheet->clear();
    for (const std::string& n : a_.excel.SheetNames) ComboBoxSheet->addItem(qs(n));
    if (ComboBoxSheet->count() == 0) ComboBoxSheet->setEditText(u8(series_text::kSheetListInitial));
    ComboBoxSheet->setCurrentIndex(a_.excel.SheetIndex);
  }
  if (kindTab == 2) {
    // At least one iteration, so the range is never empty, and the position is clamped into it.
    // Iteration 0 gives a range of 1..1 and a value of 1.
    const int iterations = std::max<int>(a_.series.sdf.Iteration, 1);
    ScrollBarBurst->setRange(1, iterations);
    ScrollBarBurst->setPageStep(1);
    ScrollBarBurst->setValue(std::clamp(a_.series.BurstPosition, 1, iterations));
    ScrollBarBurst->setVisible(a_.series.ScrollVisible());
    LabelBurst->setVisible(a_.series.ScrollVisible());
    LabelBurst->setText(u8(dt::kBurstLabel) + QString::number(a_.series.BurstPosition) + u'/' +
                        QString::number(iterations));
    EditStartTime->setText(qs(a_.series.BurstStartText()));
  }
  loading_ = was;
}

void TFrmReadData::fixedChanged() {
  if (loading_) return;
  // A count is applied only while it is smaller than the table's.
  if (EditFixedCol->value() < rd_.Table.ColCount()) rd_.Settings.FixedCols = EditFixedCol->value();
  if (EditFixedRow->value() < rd_.Table.RowCount()) rd_.Settings.FixedRows = EditFixedRow->value();
  // The grid is reloaded and its fixed area applied again even when neither count was taken.
  grid_->gridModel()->reload();
  grid_->applyFixed(rd_.Settings.FixedRows, rd_.Settings.FixedCols);
}

void TFrmReadData::burstMoved(int position) {
  if (loading_) return;
  // When the burst cannot be shown, the table is left as it was and the tab is refreshed, putting
  // the scroll bar at the position the series keeps.
  if (!a_.series.ShowBurst(rd_, position)) {
    refreshSourceTab();
    return;
  }
  // The current cell is remembered across the reload, so moving between bursts keeps the user's
  // place. r <= 0 means there is no row to return to.
  const int r = grid_->currentGridRow(), c = grid_->currentGridCol();
  grid_->gridModel()->reload();
  refreshSourceTab();
  if (r > 0) grid_->setCurrentGridCell(r, c);
}

void TFrmReadData::sheetChosen(int index) {
  if (loading_ || index < 0) return;
  // The reading text shows while ReadSheet runs. Panel 1 is cleared afterwards because it held the
  // row progress.
  tablePanels_[0]->setText(u8(series_text::kReadingStatus));
  const bool ok = a_.excel.ReadSheet(rd_, index);
  tablePanels_[1]->setText(QString());
  updateChangeText();
  // Only a successful read makes the table the data source; the table is refreshed either way.
  if (ok) rd_.isDataSource = dsTable;
  refreshTable();
}

void TFrmReadData::headerPressed() {
  const std::string name = a_.series.HeaderButton(rd_);
  // An empty name means nothing is to be opened.
  if (name.empty()) return;
  std::vector<long long> noMasks;
  // An external progress receiver is used when set; otherwise the dialog makes its own once, as a
  // child, and keeps it.
  Progress* p = progress_;
  if (!p) {
    if (!ownProgress_) ownProgress_ = new TProgressDialog(this);
    p = ownProgress_;
  }
  rd_.OpenSource(name, noMasks, p);
  loadControls();
  refreshTable();
}

// ---- Showing --------------------------------------------------------------------------------------

void TFrmReadData::prepareShow() {
  // A reserve table is made only when none exists yet. The current masks are copied so that reject
  // can restore them.
  if (!rd_.TempTable) rd_.ReservedTable();
  maskBackup_ = rd_.Mask;
  rd_.BeginShow();
  // m follows the main window; only the multiple-regression model leaves it free here.
  if (a_.eq.ni >= 1 && a_.eq.ni != rd_.m()) rd_.SetNx(a_.eq.ni);
  loadControls();
  // Only when idEq is 0 may the explanatory count be changed here. Otherwise the spin box is
  // disabled and also greyed by a style sheet.
  const bool free = a_.eq.idEq == 0;
  EditDim->setEnabled(free);
  EditDim->setStyleSheet(free ? QStringLiteral("QSpinBox { color: black; background: white; }")
                              : QStringLiteral("QSpinBox { color: white; background: #404040; }"));
  setWindowTitle(qs(rd_.Caption()));
  grid_->gridModel()->setReadOnly(false);
  grid_->setWholeRowSelection(false);
  refreshTable();
  PageControl->setCurrentWidget(TabSheetCondition);
  updateChangeText();
  updateSettingsStatus();
  tablePanels_[1]->setText(QString());
  tablePanels_[2]->setText(QString());
  // The start cell is the first row below both the fixed rows and Ninit, and never row 0.
  // FixedRows 1 and Ninit 2 give row 2.
  const int firstRow = std::max({rd_.Settings.FixedRows, rd_.Ninit, 1});
  grid_->setCurrentGridCell(firstRow, std::max(rd_.Settings.FixedCols, 1), false);
  grid_->scrollToTop();
  grid_->setFocus();
}

int TFrmReadData::showModal() {
  const int result = exec();
  // Whatever the result, the backups are released and the read-only and whole-row modes set by
  // execForRow are undone.
  rd_.ReleaseBackup();
  maskBackup_.clear();
  grid_->gridModel()->setReadOnly(false);
  grid_->setWholeRowSelection(false);
  return result;
}

int TFrmReadData::execForSource() {
  prepareShow();
  return showModal();
}

// Shows one data row read-only with the whole row selected. Data rows count from 1, so the grid
// row is rowNumber + Ninit - 1: with Ninit 2, row 5 is grid row 6.
int TFrmReadData::execForRow(int rowNumber) {
  prepareShow();
  grid_->gridModel()->setReadOnly(true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int gridRow = rowNumber + rd_.Ninit - 1;
  grid_->setCurrentGridCell(gridRow, std::max(rd_.Settings.FixedCols, 1), false);
  grid_->setWholeRowSelection(true);
  // The row is brought into view once the dialog has its size.
  QTimer::singleShot(0, grid_, [this] { grid_->scrollTo(grid_->currentIndex(), QAbstractItemView::PositionAtCenter); });
  return showModal();
}

int TFrmReadData::execForNewTable(const TMakeDataSize& size) {
  // The current table is reserved first; MakeNewTable then builds the table at the requested size
  // before the usual source showing.
  rd_.ReservedTable();
  MakeNewTable(rd_, size);
  return execForSource();
}

bool TFrmReadData::dataOrSettingsChanged() const {
  return rd_.isDataModified || rd_.isMaskModified || rd_.isSettingChanged;
}

// ---- Commands ---------------------------------------------------------------------------------------

void TFrmReadData::applyFocus() {
  // Moves focus to the control that rd_.Focus names, clamping the row into its grid, then clears
  // the request so it is applied once.
  switch (rd_.Focus) {
    case TFocus::VarDef:
      StringGridConst->setCurrentCell(std::clamp(rd_.FocusRow, 1, kVarDefRows - 1), 1);
      StringGridConst->setFocus();
      break;
    case TFocus::Objective: EditYFunc->setFocus(); break;
    case TFocus::Explanatory:
      // max(m, 1) keeps the clamp range valid when m is 0.
      StringGridExpVar->setCurrentCell(std::clamp(rd_.FocusRow, 1, std::max(rd_.m(), 1)), 2);
      StringGridExpVar->setFocus();
      break;
    case TFocus::Weight: EditWtFunc->setFocus(); break;
    case TFocus::IndexTab: PageControl->setCurrentWidget(TabSheetIndex); break;
    case TFocus::None: break;
  }
  rd_.Focus = TFocus::None;
}

void TFrmReadData::confirmPressed() {
  syncExpVarTable();
  syncVarDefTable();
  // A negative column is the unchosen mark. It gives one beep however many there are, and Confirm
  // still makes the decision.
  for (int i = 1; i <= rd_.m(); ++i)
    if (rd_.Settings.Xcol[static_cast<std::size_t>(i)] < 0) {
      QApplication::beep();
      break;
    }
  // Confirm may save through the callback. On Rejected the dialog stays open, with focus on the
  // control rd_ names.
  const TConfirm result = rd_.Confirm([this] { return saveTable(); });
  updateSettingsStatus();
  if (result == TConfirm::Rejected) {
    applyFocus();
    return;
  }
  accept();
}

void TFrmReadData::cancelPressed() { reject(); }

void TFrmReadData::reject() {
  // The cancel runs first, and the grid is reloaded last so that it shows the restored table.
  rd_.Cancel();
  // The masks go back with the table: rows inserted or masked here are undone together.
  if (rd_.TempTable) rd_.Mask = maskBackup_;
  grid_->gridModel()->reload();
  QDialog::reject();
}

void TFrmReadData::resetPressed() {
  // The reset gets the model's variable count, at least 1; when it returns false nothing is
  // reloaded.
  if (!rd_.ResetSettingsAsked(std::max<int>(a_.eq.ni, 1))) return;
  loadControls();
  grid_->gridModel()->reload();
}

bool TFrmReadData::saveTable() {
  // Time-series tables are not saved here: the button does nothing, and Confirm's callback
  // receives false.
  if (rd_.FLkind == fkSDF || rd_.FLkind == fkTSD) return false;
  const QFileInfo source(qs(rd_.InputFile));
  // The save dialog starts at the input file's full path, or with no path when there is no input
  // file.
  const QString start = rd_.InputFile.empty() ? QString() : source.absoluteFilePath();
  // Workbooks are saved through the excel part and everything else as CSV; only the CSV branch
  // retitles the window.
  if (rd_.FLkind == fkXLS) {
    const QString chosen = chooseSaveFile(start, qtFilter(dx::kExcelFilter));
    if (chosen.isEmpty()) return false;
    std::string saved;
    if (!a_.excel.SaveTable(rd_, chosen.toStdString(), &saved)) return false;
    // tableSaved reports the name returned in saved rather than the one chosen.
    emit tableSaved(qs(saved));
    return true;
  }
  const QString chosen = chooseSaveFile(start, qtFilter(dx::kCsvFilter));
  if (chosen.isEmpty()) return false;
  std::string saved;
  if (!SaveTableCsv(rd_, chosen.toStdString(), &saved)) return false;
  setWindowTitle(qs(rd_.Caption()));
  emit tableSaved(qs(saved));
  return true;
}

}  // namespace curvalon
