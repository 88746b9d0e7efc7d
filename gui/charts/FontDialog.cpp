/*
 * A modal font dialog with a list of installed families for Latin script, a read-only style field
 * with its list, a size field with its list, a colour button and a sample label. execFor first
 * calls prepare, which fills every widget from the caller's font and colour while filling_ holds
 * the change handlers back. It then runs the dialog and, on OK, copies sample_ and colour_ to the
 * caller. During the dialog each change of list, field or colour leads to rebuildSample, which
 * rebuilds sample_ from the current family, typed size and style row. The size field and size list
 * follow each other, and filling_ keeps their two handlers from answering each other.
 */
#include "charts/FontDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "chartlook/ChartLookTexts.h"
#include "chartlook/LookChoices.h"
#include "charts/ChartDialogParts.h"
#include "charts/ChartTexts.h"
#include "support/Prompter.h"

namespace curvalon {

namespace ct = chart_text;
using namespace chart_dialog;

namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

// The installed families offered for Latin script, as the name list shows them.
QStringList LatinFamilies() {
  // Each installed family is paired with whether it supports Latin script, and FontNameList turns
  // those pairs into the names the list shows.
  std::vector<TFontFamily> families;
  for (const QString& f : QFontDatabase::families())
    families.push_back({f.toStdString(), QFontDatabase::writingSystems(f).contains(QFontDatabase::Latin)});
  QStringList list;
  for (const std::string& n : FontNameList(families)) list << QString::fromStdString(n);
  return list;
}

}  // namespace

TFrmFont::TFrmFont(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmFont"));
  setWindowTitle(T(ct::kFontCaption));
  setModal(true);
  auto* grid = new QGridLayout(this);

  grid->addWidget(new QLabel(T(ct::kFontName)), 0, 0);
  names_ = new QListWidget;
  names_->setObjectName(QStringLiteral("ListBoxName"));
  names_->setMinimumWidth(220);
  grid->addWidget(names_, 1, 0, 3, 1);

  grid->addWidget(new QLabel(T(ct::kFontStyle)), 0, 1);
  styleEdit_ = new QLineEdit;
  styleEdit_->setObjectName(QStringLiteral("EditStyle"));
  styleEdit_->setReadOnly(true);
  grid->addWidget(styleEdit_, 1, 1);
  styles_ = new QListWidget;
  styles_->setObjectName(QStringLiteral("ListBoxStyle"));
  for (const char* s : ct::kFontStyles) styles_->addItem(T(s));
  styles_->setMaximumHeight(90);
  grid->addWidget(styles_, 2, 1);

  grid->addWidget(new QLabel(T(ct::kFontSize)), 0, 2);
  sizeEdit_ = new QLineEdit;
  sizeEdit_->setObjectName(QStringLiteral("EditSize"));
  sizeEdit_->setMaximumWidth(70);
  grid->addWidget(sizeEdit_, 1, 2);
  sizes_ = new QListWidget;
  sizes_->setObjectName(QStringLiteral("ListBoxSize"));
  sizes_->setMaximumWidth(70);
  for (int s : kFontSizes) sizes_->addItem(QString::number(s));
  grid->addWidget(sizes_, 2, 2, 2, 1);

  colourButton_ = new QPushButton(T(ct::kFontColor));
  colourButton_->setObjectName(QStringLiteral("ButtonColor"));
  grid->addWidget(colourButton_, 3, 1, Qt::AlignTop);

  auto* sampleBox = new QGroupBox(T(ct::kFontSample));
  auto* sampleRow = new QHBoxLayout(sampleBox);
  sampleLabel_ = new QLabel(T(ct::kSampleText));
  sampleLabel_->setObjectName(QStringLiteral("LabelSample"));
  sampleLabel_->setAlignment(Qt::AlignCenter);
  sampleLabel_->setMinimumHeight(60);
  sampleRow->addWidget(sampleLabel_);
  grid->addWidget(sampleBox, 4, 0, 1, 3);

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(T(ct::kOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  QPushButton* cancel = buttons->addButton(T(ct::kCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  grid->addWidget(buttons, 5, 0, 1, 3);
  // The size is checked on OK: a refused size keeps the dialog open on its field.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (!ReadFontSize(sizeEdit_->text().toStdString())) {
      prompter().message(MsgKind::Error, chartlook_text::ConversionErrorText(sizeEdit_->text().toStdString()));
      sizeEdit_->setFocus();
      sizeEdit_->selectAll();
      return;
    }
    // The sample is rebuilt here so that sample_, which execFor hands back, holds the fields
    // exactly as they stood when OK was pressed.
    rebuildSample();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(names_, &QListWidget::currentRowChanged, this, [this] { rebuildSample(); });
  // The size list follows what is typed (no entry selected for a size it does not hold).
  connect(sizeEdit_, &QLineEdit::textChanged, this, [this] {
    // The handler returns while prepare sets the field, so the field does not move the list it is
    // setting itself.
    if (filling_) return;
    const auto size = ReadFontSize(sizeEdit_->text().toStdString());
    const auto row = size ? FontSizeIndex(*size) : std::nullopt;
    // The flag stops the size list's currentRowChanged handler from writing its entry back into
    // the field being typed. A typed size the list does not hold leaves no row current.
    filling_ = true;
    if (row) {
      sizes_->setCurrentRow(*row);
    } else {
      sizes_->clearSelection();
      sizes_->setCurrentRow(-1);
    }
    filling_ = false;
    rebuildSample();
  });
  connect(styleEdit_, &QLineEdit::textChanged, this, [this] { rebuildSample(); });
  // A click in a list copies the entry into its field.
  connect(sizes_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { sizeEdit_->setText(it->text()); });
  connect(sizes_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1, which follows a cleared selection, is skipped so that the typed text stays in the
    // field.
    if (!filling_ && row >= 0) sizeEdit_->setText(sizes_->item(row)->text());
  });
  connect(styles_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_ || row < 0) return;
    styleEdit_->setText(styles_->item(row)->text());
    rebuildSample();
  });
  connect(colourButton_, &QPushButton::clicked, this, [this] {
    // When chooseColor is set it replaces the colour dialog. An invalid answer, as from a
    // cancelled dialog, keeps the colour unchanged.
    const QColor c = chooseColor ? chooseColor(colour_) : QColorDialog::getColor(colour_, this, T(ct::kFontColor));
    if (!c.isValid()) return;
    colour_ = c;
    ShowColour(colourButton_, c);
    rebuildSample();
  });
}

void TFrmFont::prepare(const QFont& font, const QColor& colour) {
  // All handlers are held back while the widgets are refilled, so rebuildSample runs once at the
  // end, from a complete state.
  filling_ = true;
  // This is a starting row: the row of size 9, or row 1 when the list lacks 9. The font's own size
  // replaces it below.
  sizes_->setCurrentRow(FontSizeIndex(9).value_or(1));
  styles_->setCurrentRow(0);
  names_->clear();
  names_->addItems(LatinFamilies());
  names_->setCurrentRow(0);
  std::vector<std::string> list;
  for (int i = 0; i < names_->count(); ++i) list.push_back(names_->item(i)->text().toStdString());
  // A family the list does not hold (a font of a settings file that this system substitutes)
  // is put at its top, so that the dialog opens on the font in use and OK keeps its name.
  const std::string family = font.family().toStdString();
  // The row from FontNameIndex counts as a match only if its name contains the family. The list
  // was copied before any insertion, so the inserted family becomes row 0.
  int nameRow = FontNameIndex(list, family);
  if (!family.empty() && (list.empty() || list[static_cast<std::size_t>(nameRow)].find(family) == std::string::npos)) {
    names_->insertItem(0, font.family());
    nameRow = 0;
  }
  names_->setCurrentRow(nameRow);
  const int size = font.pointSize();
  sizeEdit_->setText(QString::number(size));
  const auto sizeRow = FontSizeIndex(size);
  if (sizeRow)
    sizes_->setCurrentRow(*sizeRow);
  else
    sizes_->clearSelection(), sizes_->setCurrentRow(-1);
  // The same style index selects the list row and the text shown in the style field.
  const int style = FontStyleItem(font.bold(), font.italic());
  styles_->setCurrentRow(style);
  styleEdit_->setText(T(ct::kFontStyles[static_cast<std::size_t>(style)]));
  colour_ = colour;
  ShowColour(colourButton_, colour);
  filling_ = false;
  // sample_ starts as the caller's font, so font properties this dialog never sets carry over into
  // the result.
  sample_ = font;
  rebuildSample();
}

void TFrmFont::rebuildSample() {
  // While filling_ is set the call does nothing; prepare calls it again once the flag is cleared.
  if (filling_) return;
  // While a size is being typed the sample keeps the last usable one; OK checks the field.
  const auto size = ReadFontSize(sizeEdit_->text().toStdString());
  if (!size) return;
  QFont f = sample_;
  if (QListWidgetItem* n = names_->currentItem()) f.setFamily(n->text());
  f.setPointSize(*size);
  // When no style row is current, the first style is used.
  const int style = std::max(styles_->currentRow(), 0);
  f.setBold(FontStyleBold(style));
  f.setItalic(FontStyleItalic(style));
  sample_ = f;
  sampleLabel_->setFont(f);
  // A QLabel draws its text in the palette's WindowText colour, so the colour is shown through the
  // palette.
  QPalette p = sampleLabel_->palette();
  p.setColor(QPalette::WindowText, colour_);
  sampleLabel_->setPalette(p);
}

bool TFrmFont::execFor(QFont& font, QColor& colour) {
  prepare(font, colour);
  // On Cancel the caller's font and colour stay untouched, although resultFont and resultColor
  // still report what the dialog last showed.
  if (exec() != QDialog::Accepted) return false;
  font = sample_;
  colour = colour_;
  return true;
}

}  // namespace curvalon
