#include "ui/controls/settings_fonts.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

namespace settings_fonts_detail {

QFont textStyle(double bodyPoints, QFont::Weight weight) {
  QFont font = QGuiApplication::font();
  const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  font.setPointSizeF(base * bodyPoints / 13.0);
  font.setWeight(weight);
  return font;
}

}  // namespace settings_fonts_detail

QFont QelSettingsFonts::body(QFont::Weight weight) { return settings_fonts_detail::textStyle(13, weight); }
QFont QelSettingsFonts::subheadline() { return settings_fonts_detail::textStyle(11, QFont::Normal); }
QFont QelSettingsFonts::footnote() { return settings_fonts_detail::textStyle(10, QFont::Normal); }
QFont QelSettingsFonts::caption(QFont::Weight weight) { return settings_fonts_detail::textStyle(10, weight); }
QFont QelSettingsFonts::sectionTitle() { return settings_fonts_detail::textStyle(10, QFont::DemiBold); }

QFont QelSettingsFonts::monospacedCaption() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(caption().pointSizeF());
  return font;
}

QColor QelSettingsFonts::primary(const QPalette& palette, double opacity) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(float(opacity));
  return color;
}

QColor QelSettingsFonts::secondary(const QPalette& palette) { return primary(palette, 0.55); }
