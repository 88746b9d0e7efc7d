#pragma once
// Widgets the chart dialogs share: a captioned group of radio buttons and a colour button's
// swatch.
#include <QBoxLayout>
#include <QButtonGroup>
#include <QColor>
#include <QGroupBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cstddef>

namespace curvalon::chart_dialog {

// A group box named `name` holding one radio button per item ("name0", "name1", ...), the
// buttons in `group` with their index as id.
template <std::size_t N>
QGroupBox* RadioGroup(const char* caption, const std::array<const char*, N>& items, QButtonGroup*& group,
                      const QString& name, bool vertical = true) {
  auto* box = new QGroupBox(QString::fromUtf8(caption));
  box->setObjectName(name);
  QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
  group = new QButtonGroup(box);
  for (std::size_t i = 0; i < N; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(items[i]));
    r->setObjectName(name + QString::number(i));
    group->addButton(r, static_cast<int>(i));
    l->addWidget(r);
  }
  return box;
}

// The button carries a swatch of its colour.
inline void ShowColour(QPushButton* b, const QColor& c) {
  QPixmap swatch(16, 16);
  swatch.fill(c);
  QPainter p(&swatch);
  p.setPen(Qt::darkGray);
  p.drawRect(0, 0, 15, 15);
  b->setIcon(QIcon(swatch));
}

}  // namespace curvalon::chart_dialog
