/*
 * Pins theme tints to exact colours and ties them to the map palette. The first test resolves
 * tints from an appearance, from no appearance and from a window palette whose background decides.
 * The second walks the track kinds and compares each theme tint with the map palette's colour for
 * that kind, so a change on one side alone fails here.
 */
#include "ui/theme/theme.h"

#include <gtest/gtest.h>

#include <QtGui/QPalette>

#include <string>

#include "map/map_palette.h"
#include "map/map_palette_appearance.h"

namespace theme_test {

QColor rgb(int red, int green, int blue) { return QColor::fromRgb(red, green, blue); }

TEST(ThemeTest, TintsResolveByAppearanceAndFallBackToLight) {
  EXPECT_EQ(QelTheme::aircraftTint.resolved(QelAppearance::dark), rgb(0xFF, 0xB4, 0x3A));
  EXPECT_EQ(QelTheme::aircraftTint.resolved(QelAppearance::light), rgb(0xC9, 0x7C, 0x00));
  EXPECT_EQ(QelTheme::badTint.resolved(std::nullopt), rgb(0xD9, 0x36, 0x36));

  QPalette darkWindow;
  darkWindow.setColor(QPalette::Window, rgb(30, 30, 30));
  QPalette lightWindow;
  lightWindow.setColor(QPalette::Window, rgb(236, 236, 236));
  QPalette noWindow;
  // An invalid window colour gives match no appearance to report, so the tint ends at the same
  // light value as for lightWindow.
  noWindow.setColor(QPalette::Window, QColor());
  EXPECT_EQ(QelTheme::goodTint.resolved(darkWindow), rgb(0x45, 0xD4, 0x83));
  EXPECT_EQ(QelTheme::goodTint.resolved(lightWindow), rgb(0x1F, 0x9D, 0x55));
  EXPECT_EQ(QelMapPaletteAppearance::match(noWindow), std::nullopt);
  EXPECT_EQ(QelTheme::goodTint.resolved(noWindow), rgb(0x1F, 0x9D, 0x55));
}

TEST(ThemeTest, KindTintsMatchThePaletteKindColoursExceptLightAircraft) {
  const auto kindColour = [](const QelMapPalette& p, QelTrackKind kind) {
    switch (kind) {
      case QelTrackKind::aircraft: return p.aircraft;
      case QelTrackKind::station: return p.station;
      case QelTrackKind::vessel: return p.vessel;
      case QelTrackKind::gps: return p.me;
      case QelTrackKind::drone: return p.drone;
      case QelTrackKind::balloon: return p.balloon;
      case QelTrackKind::transit: return p.transit;
      case QelTrackKind::glider: return p.glider;
    }
    // A kind without a case would land here, and an invalid colour does not equal a valid tint.
    return QColor();
  };
  for (const QelTrackKind kind : kQelTrackKindAllCases) {
    SCOPED_TRACE(std::string(qelTrackKindName(kind)));
    const QelThemeTint& tint = QelTheme::tint(kind);
    EXPECT_EQ(tint.resolved(QelAppearance::dark), kindColour(QelMapPalette::dark(), kind));
    if (kind != QelTrackKind::aircraft) {
      EXPECT_EQ(tint.resolved(QelAppearance::light), kindColour(QelMapPalette::light(), kind));
    }
  }
  // The light aircraft tint must really differ, so the exception in the loop cannot stay once the
  // two colours agree.
  EXPECT_NE(QelTheme::aircraftTint.resolved(QelAppearance::light), QelMapPalette::light().aircraft);
}

}  // namespace theme_test
