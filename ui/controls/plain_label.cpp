/*
 * Makes labels that show markup characters literally, and tones text by giving a widget its own
 * text colour, computed from the palette it has at that moment.
 */
#include "ui/controls/plain_label.h"

#include <QtWidgets/QLabel>

#include "ui/controls/settings_fonts.h"

namespace QelPlainLabel {

QLabel* make(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* make(const QString& text, const QFont& font, QWidget* parent, double opacity) {
  auto* label = make(text, parent);
  label->setFont(font);
  // Once set here, the colour no longer follows the parent's text colour when that changes later.
  if (opacity < 1.0) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QelSettingsFonts::primary(palette, opacity));
    label->setPalette(palette);
  }
  return label;
}

void setSecondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QelSettingsFonts::secondary(palette));
  widget->setPalette(palette);
}

}  // namespace QelPlainLabel
