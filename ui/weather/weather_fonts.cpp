/*
 * Supplies the panel's fonts, derived from the theme and the system's fixed font, and makes its
 * plain-text labels.
 */
#include "ui/weather/weather_fonts.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QLabel>

#include "ui/controls/plain_label.h"
#include "ui/theme/theme.h"

namespace QelWeatherFonts {

QFont headline() { return QelTheme::headlineFont(); }
QFont caption(QFont::Weight weight) { return QelTheme::textStyle(10.5, weight); }
QFont caption2(QFont::Weight weight) { return QelTheme::textStyle(9.5, weight); }

QFont monospacedCaption() {
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Takes the caption's size, so report text in fixed pitch matches the captions around it.
  mono.setPointSizeF(caption().pointSizeF());
  return mono;
}

QLabel* label(QWidget* parent, const QFont& font, bool secondary) {
  auto* label = QelPlainLabel::make(QString(), font, parent);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// An explicit minimum replaces the label's own minimum size hint in a layout; 0 would count as
// unset and bring the hint back.
void letShrink(QLabel* label) { label->setMinimumWidth(1); }

}  // namespace QelWeatherFonts
