/*
 * Maps the named text styles of settings controls to theme fonts and derives their colours from
 * the palette's window text, so that both follow the desktop.
 */
#include "ui/controls/settings_fonts.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

#include "ui/theme/theme.h"

QFont QelSettingsFonts::body(QFont::Weight weight) { return QelTheme::textStyle(13, weight); }
QFont QelSettingsFonts::subheadline() { return QelTheme::textStyle(11, QFont::Normal); }
QFont QelSettingsFonts::footnote() { return QelTheme::textStyle(10, QFont::Normal); }
QFont QelSettingsFonts::caption(QFont::Weight weight) { return QelTheme::textStyle(10, weight); }
QFont QelSettingsFonts::sectionTitle() { return QelTheme::textStyle(10, QFont::DemiBold); }

QFont QelSettingsFonts::monospacedCaption() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Takes the caption's point size, so fixed-width text lines up in size with captions beside it.
  font.setPointSizeF(caption().pointSizeF());
  return font;
}

// The opacity replaces the palette colour's own alpha; it is not multiplied with it.
QColor QelSettingsFonts::primary(const QPalette& palette, double opacity) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(float(opacity));
  return color;
}

QColor QelSettingsFonts::secondary(const QPalette& palette) { return primary(palette, 0.55); }
