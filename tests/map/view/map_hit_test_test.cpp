// Picking a track under a click or the pointer: heads and operator points by distance first,
// trails in order second.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "map/track_path.h"
#include "map/view/map_hit_test.h"
#include "tests/support/map_view_fixtures.h"

namespace map_hit_test_test {

struct HitFixture : ::testing::Test {
  QelMapHitTest test;
  std::vector<QelTrack> tracks;

  HitFixture() {
    test.projection = qelMapTestProjection();
    test.zoom = 1;
  }

  // The screen point of a location at the test's camera.
  QPointF screen(QelLocation location) const {
    const QelPoint p = *test.projection.point(location);
    return QPointF(p.x, p.y) * test.zoom - test.offset;
  }

  std::optional<std::string> hit(QPointF location, double radius = 12) {
    test.tracks = qelMakeTrackSnapshot(tracks);
    return test.hitTest(location, radius);
  }
};

TEST_F(HitFixture, NearestHeadWithinReachWinsAndTiesGoToTheEarlierTrack) {
  tracks = {qelMapTestTrack("A", "adsb", {{40, -100}}), qelMapTestTrack("B", "adsb", {{40, -99.9}})};
  const QPointF a = screen({40, -100}), b = screen({40, -99.9});
  const QPointF middle = (a + b) / 2;
  ASSERT_GT(QLineF(a, b).length(), 10);
  EXPECT_EQ(hit(middle, 0.5 * QLineF(a, b).length() / 1.25 + 0.01), "A");
  EXPECT_EQ(hit(b + QPointF(0, 14)), "B");             // within 1.25 × 12
  EXPECT_EQ(hit(b + QPointF(0, 16)), std::nullopt);    // beyond it (a single point has no trail to hit)
  EXPECT_EQ(hit(b + QPointF(0, 12), 10), "B");         // hover reach 12.5
}

TEST_F(HitFixture, HeadsBeatTrailsAndTheFirstTrailInOrderWins) {
  // Track T's trail runs north-south through the click; H's head is 14 points away.
  const QelLocation north{40.5, -100}, south{39.5, -100};
  tracks = {qelMapTestTrack("T", "adsb", {north, south})};
  const QPointF onTrail = (screen(north) + screen(south)) / 2;
  EXPECT_EQ(hit(onTrail + QPointF(2, 0)), "T");
  EXPECT_EQ(hit(onTrail + QPointF(7, 0)), std::nullopt);  // trail reach is 6
  const auto headAt = test.projection.location((onTrail + QPointF(14, 0)).x(), onTrail.y());
  tracks.push_back(qelMapTestTrack("H", "adsb", {*headAt}));
  EXPECT_EQ(hit(onTrail + QPointF(2, 0)), "H");
  // Two trails within reach: the earlier one, not the nearer one.
  const QelLocation north2{40.5, -99.995}, south2{39.5, -99.995};
  tracks = {qelMapTestTrack("FAR", "adsb", {north, south}), qelMapTestTrack("NEAR", "adsb", {north2, south2})};
  const QPointF between = onTrail + QPointF(0.8 * (screen(north2).x() - screen(north).x()), 0);
  EXPECT_EQ(hit(between), "FAR");
  test.showTrails = false;
  EXPECT_EQ(hit(between), std::nullopt);
}

TEST_F(HitFixture, ExpiredTracksOperatorsAndPause) {
  QelTrack expired = qelMapTestTrack("E", "adsb", {{40, -100}});
  expired.expired = true;
  tracks = {expired};
  const QPointF p = screen({40, -100});
  test.showInactive = false;
  EXPECT_EQ(hit(p), std::nullopt);
  test.selectedTrackId = "E";
  EXPECT_EQ(hit(p), "E");
  test.showInactive = true;
  test.selectedTrackId.reset();
  EXPECT_EQ(hit(p), "E");

  QelTrack drone = qelMapTestTrack("D", "rid", {{40, -100}});
  QelDrone record;
  record.operatorLocation = QelLocation{40, -99.5};
  drone.drone = record;
  tracks = {drone};
  const QPointF op = screen({40, -99.5});
  EXPECT_EQ(hit(op), std::nullopt);  // operators hidden, drone not selected
  test.showOperators = true;
  EXPECT_EQ(hit(op), "D");
  tracks[0].expired = true;
  EXPECT_EQ(hit(op), std::nullopt);  // an expired drone's operator only when selected
  test.selectedTrackId = "D";
  EXPECT_EQ(hit(op), "D");

  test.isPaused = true;
  EXPECT_EQ(hit(op), std::nullopt);
}

TEST(MapHitTestDistances, SegmentAndPathDistances) {
  EXPECT_DOUBLE_EQ(QelMapHitTest::segmentDistance({0, 5}, {-10, 0}, {10, 0}), 5);
  EXPECT_DOUBLE_EQ(QelMapHitTest::segmentDistance({13, 4}, {-10, 0}, {10, 0}), 5);  // past the end
  EXPECT_DOUBLE_EQ(QelMapHitTest::segmentDistance({3, 4}, {0, 0}, {0, 0}), 5);      // degenerate
  const std::vector<QPointF> lone = {QPointF(std::nan(""), std::nan("")), QPointF(1, 1)};
  EXPECT_DOUBLE_EQ(*QelMapHitTest::pathDistance({4, 5}, lone), 5);
  EXPECT_FALSE(QelMapHitTest::pathDistance({0, 0}, {}));
}

}  // namespace map_hit_test_test
