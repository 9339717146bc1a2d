// The trails of a track source by track id: copies made per frame stay independent, and a track
// that goes leaves every other track's trail where it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map/map_trail.h"

namespace map_trails_test {

std::shared_ptr<const QelMapTrail> trailAt(double latitude) {
  return std::make_shared<const QelMapTrail>(QelMapTrail::Points{{latitude, 0, 0}});
}

double latitudeOf(const QelMapTrails& trails, const std::string& id) {
  const QelMapTrail* trail = trails.find(id);
  return trail ? trail->points().front().latitude : -1;
}

TEST(MapTrails, CopiesAreIndependentWhetherTracksChangeTrailsComeOrGo) {
  QelMapTrails first;
  for (int i = 0; i < 4; ++i) first.set("t" + std::to_string(i), trailAt(i));
  QelMapTrails second = first;
  second.set("t1", trailAt(10));  // a new trail for a track it has
  QelMapTrails third = second;
  third.erase("t0");  // the last track moves into the freed place
  third.set("t4", trailAt(4));
  third.erase("missing");

  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(latitudeOf(first, "t1"), 1);
  EXPECT_EQ(latitudeOf(first, "t0"), 0);
  EXPECT_EQ(latitudeOf(second, "t1"), 10);
  EXPECT_FALSE(second.contains("t4"));
  EXPECT_EQ(third.size(), 4u);
  EXPECT_EQ(third.find("t0"), nullptr);
  EXPECT_EQ(latitudeOf(third, "t1"), 10);
  EXPECT_EQ(latitudeOf(third, "t2"), 2);
  EXPECT_EQ(latitudeOf(third, "t3"), 3);
  EXPECT_EQ(latitudeOf(third, "t4"), 4);
  third.erase("t4");  // the last place itself
  third.erase("t3");
  EXPECT_EQ(third.size(), 2u);
  EXPECT_EQ(latitudeOf(third, "t1"), 10);
  EXPECT_EQ(latitudeOf(third, "t2"), 2);
}

}  // namespace map_trails_test
