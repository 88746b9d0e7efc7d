#pragma once
// Small helpers the main window's files share: UTF-8 texts, fields, buttons, file-dialog
// filters and the result grids.
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <array>
#include <string>

#include "StringGrid.h"
#include "files/Exports.h"

namespace curvalon::window_parts {

inline QString T(const char* text) { return QString::fromUtf8(text); }

template <std::size_t N>
inline QStringList Texts(const std::array<const char*, N>& texts) {
  QStringList list;
  for (const char* t : texts) list << T(t);
  return list;
}

inline QLineEdit* NumberField(const char* text, const QString& objectName, int width = 90) {
  auto* edit = new QLineEdit(T(text));
  edit->setObjectName(objectName);
  edit->setFixedWidth(width);
  return edit;
}

// A filter as the program writes it ("label|pattern|label|pattern", patterns separated by
// ";") in the file dialog's form, each pattern in lower and upper case: the dialog matches
// names case-sensitively here.
inline QStringList DialogFilters(const char* filter) {
  const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i].trimmed();
    if (label.endsWith(QLatin1Char(')')) && label.contains(QLatin1Char('(')))
      label = label.left(label.lastIndexOf(QLatin1Char('('))).trimmed();
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      for (const QString& v : {p.toLower(), p.toUpper()})
        if (!patterns.contains(v)) patterns << v;
    filters << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

inline QPushButton* Button(const char* text, const QString& objectName) {
  auto* button = new QPushButton(T(text));
  button->setObjectName(objectName);
  return button;
}


inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// A result table's texts into a grid of the same size.
inline void FillGrid(StringGrid* grid, const TTextGrid& texts, int minCols = 0) {
  int cols = minCols;
  for (const auto& row : texts) cols = std::max(cols, static_cast<int>(row.size()));
  const bool was = grid->blockSignals(true);
  grid->setSize(static_cast<int>(texts.size()), cols);
  for (int r = 0; r < static_cast<int>(texts.size()); ++r)
    for (int c = 0; c < cols; ++c)
      grid->setCell(r, c, c < static_cast<int>(texts[r].size()) ? Q(texts[r][c]) : QString());
  grid->blockSignals(was);
}

inline TTextGrid GridTexts(const StringGrid* grid) {
  TTextGrid g(static_cast<std::size_t>(grid->rowCount()));
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) g[r].push_back(grid->cell(r, c).toStdString());
  return g;
}

}  // namespace curvalon::window_parts
