#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <vector>

#include "map/map_palette.h"
#include "map/map_palette_appearance.h"
#include "map/map_palette_theme.h"
#include "tests/support/gui_application.h"

namespace palette_test {

QColor rgb(int red, int green, int blue) { return QColor::fromRgb(red, green, blue); }

TEST(MapPaletteTest, EqualityTellsTheBuiltInPalettesApart) {
  EXPECT_TRUE(QelMapPalette::dark() == QelMapPalette::dark());
  EXPECT_FALSE(QelMapPalette::dark() == QelMapPalette::light());
  // The last field counts too.
  QelMapPalette almostDark = QelMapPalette::dark();
  almostDark.labelSecondaryText = QelMapPalette::light().labelSecondaryText;
  EXPECT_FALSE(almostDark == QelMapPalette::dark());
}

TEST(MapPaletteTest, DerivedColoursKeepTheirRelations) {
  const QelMapPalette& dark = QelMapPalette::dark();
  EXPECT_EQ(dark.halo.rgb(), dark.water.rgb());
  EXPECT_NEAR(dark.halo.alphaF(), 0.85, 1e-4);
  EXPECT_EQ(dark.labelBackground.rgb(), dark.water.rgb());
  EXPECT_NEAR(dark.labelBackground.alphaF(), 0.78, 1e-4);
  EXPECT_EQ(dark.labelSecondaryText.rgb(), dark.labelText.rgb());
  EXPECT_EQ(dark.selection, QColor(Qt::white));

  const QelMapPalette& light = QelMapPalette::light();
  EXPECT_EQ(light.labelText, light.selection);
  EXPECT_EQ(light.labelSecondaryText.rgb(), light.labelText.rgb());
  EXPECT_NEAR(light.labelSecondaryText.alphaF(), 0.55, 1e-4);
  EXPECT_EQ(light.emergency, dark.emergency);
  EXPECT_EQ(light.emergency, rgb(255, 59, 48));
}

TEST(MapPaletteTest, RadarColoursAreSixLevelsWithTheDarkMapsOpacity) {
  QelMapPalette almostDark = QelMapPalette::dark();
  almostDark.labelSecondaryText = QColor::fromRgb(244, 246, 250);
  const struct {
    const char* name;
    QelMapPalette palette;
    float opacity;
  } cases[] = {{"dark", QelMapPalette::dark(), 0.62f},
               {"light", QelMapPalette::light(), 0.55f},
               {"dark but one field", almostDark, 0.55f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<QColor> colours = c.palette.radarColors();
    ASSERT_EQ(colours.size(), 6);
    EXPECT_EQ(colours.front().rgb(), rgb(46, 184, 46).rgb());
    EXPECT_EQ(colours.back().rgb(), rgb(138, 31, 191).rgb());
    for (const QColor& colour : colours) EXPECT_NEAR(colour.alphaF(), c.opacity, 1e-4);
  }
}

TEST(ThemeTest, TintsResolveByAppearanceAndFallBackToLight) {
  EXPECT_EQ(QelTheme::aircraftTint.resolved(QelAppearance::dark), rgb(0xFF, 0xB4, 0x3A));
  EXPECT_EQ(QelTheme::aircraftTint.resolved(QelAppearance::light), rgb(0xC9, 0x7C, 0x00));
  EXPECT_EQ(QelTheme::badTint.resolved(std::nullopt), rgb(0xD9, 0x36, 0x36));

  QPalette darkWindow;
  darkWindow.setColor(QPalette::Window, rgb(30, 30, 30));
  QPalette lightWindow;
  lightWindow.setColor(QPalette::Window, rgb(236, 236, 236));
  QPalette noWindow;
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
  EXPECT_NE(QelTheme::aircraftTint.resolved(QelAppearance::light), QelMapPalette::light().aircraft);
}

class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureGuiTestApplication();
    original = QGuiApplication::palette();
  }
  void TearDown() override { QGuiApplication::setPalette(original); }

  static QPalette withWindow(QColor window) {
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
  }

  QPalette original;
};

TEST_F(AppearanceTest, FollowsTheApplicationPaletteAndSignalsOnlyRealChanges) {
  QGuiApplication::setPalette(withWindow(rgb(240, 240, 240)));
  QelMapPaletteAppearance appearance;
  std::vector<QelAppearance> changes;
  QObject::connect(&appearance, &QelMapPaletteAppearance::appearanceChanged,
                   [&](QelAppearance a) { changes.push_back(a); });
  EXPECT_FALSE(appearance.isDark());
  EXPECT_TRUE(appearance.mapPalette() == QelMapPalette::light());

  QGuiApplication::setPalette(withWindow(rgb(35, 35, 38)));
  EXPECT_TRUE(appearance.isDark());
  EXPECT_TRUE(appearance.mapPalette() == QelMapPalette::dark());

  // Another dark palette keeps the appearance: no second notification.
  QGuiApplication::setPalette(withWindow(rgb(20, 24, 30)));
  QGuiApplication::setPalette(withWindow(rgb(250, 250, 250)));
  EXPECT_EQ(changes, (std::vector<QelAppearance>{QelAppearance::dark, QelAppearance::light}));
  EXPECT_TRUE(appearance.mapPalette() == QelMapPalette::light());
}

}  // namespace palette_test
