/*
 * Checks the map camera's comparison and its conversion from screen to map points, the conversion
 * of stored trail positions, and the layer switches kept in the settings. The switches hold no
 * state of their own: a setter writes through to the settings and signals, and a getter reads from
 * there.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <cmath>
#include <limits>

#include "common/qt/settings.h"
#include "map/layer_toggles.h"
#include "map/map_camera.h"
#include "map/map_trail.h"

namespace camera_test {

TEST(MapCameraTest, EqualityIsExactOverAllFiveNumbers) {
  const QelMapCamera base{2, QPointF(10, 20), QSizeF(800, 600)};
  EXPECT_EQ(base, (QelMapCamera{2, QPointF(10, 20), QSizeF(800, 600)}));
  EXPECT_NE(base, (QelMapCamera{2, QPointF(10, 20), QSizeF(800.5, 600)}));
  // QPointF's own comparison is fuzzy; the camera's is not.
  EXPECT_NE(base, (QelMapCamera{2, QPointF(10 + 1e-12, 20), QSizeF(800, 600)}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const QelMapCamera withNan{nan, QPointF(10, 20), QSizeF(800, 600)};
  EXPECT_NE(withNan, withNan);
}

TEST(MapCameraTest, MapsScreenPointsBackToMapPoints) {
  const QelMapCamera camera{2, QPointF(100, 50), QSizeF(400, 300)};
  // A map point is (screen point + offset) / scale, so the corner gives (100 / 2, 50 / 2). The
  // centre gives ((200 + 100) / 2, (150 + 50) / 2).
  EXPECT_EQ(camera.mapPoint(QPointF(0, 0)), QPointF(50, 25));
  EXPECT_EQ(camera.centerMapPoint(), QPointF(150, 100));
}

TEST(MapTrailTest, StoredPositionsBecomeDegreesAndReferenceSeconds) {
  const QelMapTrail::Point point =
      QelMapTrail::Point::fromStored(47'500'000, -122'250'000, 1'700'000'000'000);
  // Stored positions are millionths of a degree and milliseconds since 1970. The result counts
  // seconds from the start of 2001: 1,700,000,000 - 978,307,200 = 721,692,800.
  EXPECT_DOUBLE_EQ(point.latitude, 47.5);
  EXPECT_DOUBLE_EQ(point.longitude, -122.25);
  EXPECT_DOUBLE_EQ(point.time, 721'692'800);
}

class LayerTogglesTest : public ::testing::Test {
 protected:
  // The directory must be declared before the settings, whose initializer takes its path.
  QTemporaryDir dir;
  QelSettings settings{dir.filePath(QStringLiteral("settings.ini"))};
};

TEST_F(LayerTogglesTest, AbsentKeysReadFalseAndSettingsAreTheOnlyStore) {
  QelLayerToggles toggles(settings);
  EXPECT_FALSE(toggles.showOperators());
  EXPECT_FALSE(toggles.showRadar());
  EXPECT_FALSE(toggles.showAdvisories());

  toggles.setShowOperators(true);
  toggles.setShowTfrs(true);
  EXPECT_TRUE(toggles.showOperators());
  EXPECT_EQ(settings.value(QStringLiteral("showOperators")).toBool(), true);
  EXPECT_EQ(settings.value(QStringLiteral("showTfrs")).toBool(), true);

  // A value written behind the toggles' back is what they read.
  settings.setBool(QStringLiteral("showLightning"), true);
  EXPECT_TRUE(QelLayerToggles(settings).showLightning());
}

TEST_F(LayerTogglesTest, SettingTheSameValueStillWritesAndNotifies) {
  QelLayerToggles toggles(settings);
  int radarChanges = 0;
  int otherChanges = 0;
  QObject::connect(&toggles, &QelLayerToggles::showRadarChanged, [&] { ++radarChanges; });
  QObject::connect(&toggles, &QelLayerToggles::showLightningChanged, [&] { ++otherChanges; });
  // The key is still absent and would read false anyway, yet the call has to store it.
  toggles.setShowRadar(false);
  EXPECT_TRUE(settings.contains(QStringLiteral("showRadar")));
  toggles.setShowRadar(false);
  toggles.setShowRadar(true);
  EXPECT_EQ(radarChanges, 3);
  EXPECT_EQ(otherChanges, 0);
}

}  // namespace camera_test
