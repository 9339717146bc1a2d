/*
 * Checks the built-in dark and light map palettes and the object that picks one from the
 * application's palette. The first tests work on palette values alone: equality, colours that
 * share a base, and the opacity of the radar colours. The fixture's test changes the
 * application-wide palette, so the fixture saves it beforehand and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <vector>

#include "map/map_palette.h"
#include "map/map_palette_appearance.h"
#include "tests/support/gui_application.h"

namespace palette_test {

QColor rgb(int red, int green, int blue) { return QColor::fromRgb(red, green, blue); }

TEST(MapPaletteTest, EqualityTellsTheBuiltInPalettesApart) {
  EXPECT_TRUE(QelMapPalette::dark() == QelMapPalette::dark());
  EXPECT_FALSE(QelMapPalette::dark() == QelMapPalette::light());
  // The last field counts too.
  QelMapPalette almostDark = QelMapPalette::dark();
  // A copy of dark that differs in this one field, so a comparison that skipped it would call the
  // two equal.
  almostDark.labelSecondaryText = QelMapPalette::light().labelSecondaryText;
  EXPECT_FALSE(almostDark == QelMapPalette::dark());
}

TEST(MapPaletteTest, DerivedColoursKeepTheirRelations) {
  const QelMapPalette& dark = QelMapPalette::dark();
  // rgb() leaves out the alpha, so the base colour and the opacity are checked separately.
  EXPECT_EQ(dark.halo.rgb(), dark.water.rgb());
  // The tolerance is finer than 8-bit alpha: 0.85 stored as 217/255 would be 0.85098 and fail.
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
  // Has to differ from dark's own value, or the third row would contradict the first. That row
  // shows that one changed field is enough to lose the dark opacity of 0.62.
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
    // Ends the test on a wrong size, since front() and back() need a list that is not empty.
    ASSERT_EQ(colours.size(), 6);
    EXPECT_EQ(colours.front().rgb(), rgb(46, 184, 46).rgb());
    EXPECT_EQ(colours.back().rgb(), rgb(138, 31, 191).rgb());
    for (const QColor& colour : colours) EXPECT_NEAR(colour.alphaF(), c.opacity, 1e-4);
  }
}

class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the palette belongs to the application object.
    qelEnsureGuiTestApplication();
    original = QGuiApplication::palette();
  }
  // Also runs after a failed assertion, so later tests in the process do not inherit a changed
  // palette.
  void TearDown() override { QGuiApplication::setPalette(original); }

  static QPalette withWindow(QColor window) {
    QPalette palette = QGuiApplication::palette();
    // Without a colour group this sets the window colour for the active, inactive and disabled
    // groups alike.
    palette.setColor(QPalette::Window, window);
    return palette;
  }

  QPalette original;
};

// The light palette is set before the appearance object exists, so the starting state does not
// depend on the desktop theme. No event loop runs in between, so each change has to arrive during
// setPalette. From light, the steps dark, dark, light give two signals.
TEST_F(AppearanceTest, FollowsTheApplicationPaletteAndSignalsOnlyRealChanges) {
  QGuiApplication::setPalette(withWindow(rgb(240, 240, 240)));
  QelMapPaletteAppearance appearance;
  std::vector<QelAppearance> changes;
  // The lambda refers to the local vector. TearDown sets the palette again only after this body
  // has ended, when the sender and its connection are gone.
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
