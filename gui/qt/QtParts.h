#pragma once
// Small Qt helpers the desktop program's files share: UTF-8 texts, fields, buttons, file-dialog
// filters.
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <array>
#include <string>


namespace curvalon::qt_parts {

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

}  // namespace curvalon::qt_parts
