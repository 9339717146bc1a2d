/*
 * Scales the application font into the named text styles, reading it anew on every call so that a
 * font fetched earlier does not follow a later change, and maps track kinds to the constant tints.
 */
#include "ui/theme/theme.h"

#include <QtGui/QGuiApplication>

// The application font stands in for the 13-point body size the styles are defined against.
QFont QelTheme::textStyle(double bodyPoints, QFont::Weight weight) {
  QFont font = QGuiApplication::font();
  // pointSizeF() is -1 for a font sized in pixels, so 10 stands in; 15 body points then give 10 *
  // 15 / 13, about 11.5.
  const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  font.setPointSizeF(base * bodyPoints / 13.0);
  font.setWeight(weight);
  return font;
}

const QelThemeTint& QelTheme::tint(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::aircraft: return aircraftTint;
    case QelTrackKind::station: return stationTint;
    case QelTrackKind::vessel: return vesselTint;
    case QelTrackKind::gps: return gpsTint;
    case QelTrackKind::drone: return droneTint;
    case QelTrackKind::balloon: return balloonTint;
    case QelTrackKind::transit: return transitTint;
    case QelTrackKind::glider: return gliderTint;
  }
  return aircraftTint;
}

QFont QelTheme::titleFont() { return textStyle(15, QFont::Bold); }
QFont QelTheme::headlineFont() { return textStyle(13, QFont::Bold); }
QFont QelTheme::calloutDigitsFont() {
  return textStyle(12, QFont::DemiBold);
}
QFont QelTheme::captionFont() { return textStyle(10, QFont::DemiBold); }
QFont QelTheme::subheadlineDigitsFont() {
  return textStyle(11, QFont::Normal);
}
