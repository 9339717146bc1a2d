#pragma once
// The application's shared appearance-adaptive colours and fonts: one tint per track kind (also
// the colour of the feeds of that kind), four status tints, the ink used on accent fills and the
// rounded text styles. Views all over the application use them.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtGui/QRgb>

#include <optional>

#include "map/map_palette_appearance.h"
#include "model/track_kind.h"

// A colour with a dark and a light value (24-bit sRGB, red in the high byte), resolved each time
// it is used so that it follows the appearance it is drawn in.
struct QelThemeTint {
  QRgb dark;
  QRgb light;

  // The dark value only for a dark appearance; light, or no match at all, gives the light value.
  QColor resolved(std::optional<QelAppearance> appearance) const {
    return QColor::fromRgb(appearance == QelAppearance::dark ? dark : light);
  }
  QColor resolved(const QPalette& palette) const {
    return resolved(QelMapPaletteAppearance::match(palette));
  }
};

class QelTheme {
 public:
  QelTheme() = delete;

  static constexpr QelThemeTint aircraftTint{0xFFB43A, 0xC97C00};
  static constexpr QelThemeTint stationTint{0x3AD8BC, 0x0B9A84};
  static constexpr QelThemeTint vesselTint{0xFF7FB8, 0xC2457F};
  static constexpr QelThemeTint gpsTint{0x4CA2FF, 0x1A7CF5};
  static constexpr QelThemeTint droneTint{0xAD9CFF, 0x6B4FD8};
  static constexpr QelThemeTint balloonTint{0xB5E853, 0x5F9E00};
  static constexpr QelThemeTint transitTint{0xFF8A66, 0xB24A2A};
  static constexpr QelThemeTint gliderTint{0xF9C1FD, 0x67386C};
  static constexpr QelThemeTint neutralTint{0x8B96A6, 0x8A94A1};
  static constexpr QelThemeTint goodTint{0x45D483, 0x1F9D55};
  static constexpr QelThemeTint warningTint{0xFF9F43, 0xE0700B};
  static constexpr QelThemeTint badTint{0xFF6B6B, 0xD93636};
  // The keyboard focus ring (ui/controls/focus_ring.h): the aircraft amber, paler in the dark and
  // deeper in the light, for 3:1 against every surface it is drawn on, and in the light against
  // the lines it crosses too: Fusion's frames (#ABABAB) and, round the map, its country borders.
  static constexpr QelThemeTint focusRingTint{0xFFC454, 0x6B3A00};

  // The tint of a track kind.
  static const QelThemeTint& tint(QelTrackKind kind);

  // Text and symbols drawn on an aircraftTint fill; the same in both appearances.
  static QColor onAccent() { return QColor::fromRgb(30, 20, 4); }

  // Text styles, sized relative to the application font so that they follow the desktop's font
  // size. They need a QGuiApplication.
  // A text style defined against a 13-point body text, in the application font scaled to it.
  static QFont textStyle(double bodyPoints, QFont::Weight weight);
  static QFont titleFont();             // title, bold
  static QFont headlineFont();          // headline
  static QFont calloutDigitsFont();     // callout, semibold, for changing numbers
  static QFont captionFont();           // small caption, semibold
  static QFont subheadlineDigitsFont(); // subheadline, for changing numbers
};
