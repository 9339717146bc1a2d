// The bound on a live track's points, applied after every stored point as the track store does:
// the recent points stay as they are, the older trail keeps its corners and never breaks, and
// what the shape cannot give is taken from the oldest end.

#include "model/track_point_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/track_fixtures.h"

namespace track_point_bound_test {

using namespace track_fixtures;

// A path heard every `stepSeconds`: `leg` points east, then `leg` points north, and again; the
// first point of each leg after the first is a corner.
struct Path {
  int64_t stepSeconds = 10;
  size_t leg = 20;

  QelLocation at(size_t i) const {
    const size_t legs = i / leg, along = i % leg;
    const double east = 0.01 * double((legs + 1) / 2 * leg + (legs % 2 == 0 ? along : 0));
    const double north = 0.01 * double(legs / 2 * leg + (legs % 2 == 1 ? along : 0));
    return QelLocation{52.0 + north, 4.0 + east};
  }
  int64_t millis(size_t i) const { return kT0 + int64_t(i) * stepSeconds * 1000; }
  QelWaypoint point(size_t i) const { return waypoint("4CA7B5", millis(i), at(i)); }
};

// Every point of `path` up to `count`, bounded after each as the store does; the largest size seen.
size_t heard(const Path& path, size_t count, const QelTrackPointBound& bound, QelTrackPoints& points) {
  size_t most = 0;
  for (size_t i = 0; i < count; ++i) {
    points.push_back(path.point(i));
    bound.apply(points);
    most = std::max(most, points.size());
  }
  return most;
}

double seconds(const QelTrackPoint& point) { return point.created().sinceReference; }

// The recent points are the same points, in the same order, as an unbounded list's.
void expectRecentAsHeard(const Path& path, size_t count, const QelTrackPointBound& bound,
                         const QelTrackPoints& points) {
  const double from = seconds(points[points.size() - 1]) - bound.fullDetailSeconds;
  size_t recent = 0;
  for (size_t i = 0; i < count; ++i) recent += path.point(i).created.sinceReference >= from ? 1 : 0;
  ASSERT_GE(points.size(), recent);
  for (size_t k = 0; k < recent; ++k) {
    const QelTrackPoint& kept = points[points.size() - recent + k];
    const size_t i = count - recent + k;
    EXPECT_EQ(kept.location(), path.at(i)) << i;
    EXPECT_EQ(kept.created(), at(path.millis(i))) << i;
  }
}

TEST(TrackPointBound, KeepsTheRecentPointsAndTheOlderTrailsCornersWithoutABreak) {
  const Path path;  // every 10 s, a corner every 20 points
  const QelTrackPointBound bound{100, 25, 600.0, 240.0};
  QelTrackPoints points;
  const size_t count = 400;
  EXPECT_LE(heard(path, count, bound, points), 125u);
  expectRecentAsHeard(path, count, bound, points);

  // Every corner of the older trail is still there, and so is where the trail began.
  const double from = seconds(points[points.size() - 1]) - bound.fullDetailSeconds;
  std::vector<QelLocation> kept;
  for (const QelTrackPoint& point : points) kept.push_back(*point.location());
  EXPECT_EQ(kept.front(), path.at(0));
  for (size_t i = path.leg; path.point(i).created.sinceReference < from; i += path.leg)
    EXPECT_NE(std::find(kept.begin(), kept.end(), path.at(i)), kept.end()) << "corner " << i;
  // No step between two kept points is longer than the widest one allowed.
  for (size_t k = 1; k < points.size(); ++k)
    EXPECT_LE(seconds(points[k]) - seconds(points[k - 1]), bound.widestStep + 1e-6) << k;
}

// Points too far apart to merge (a station heard every 200 s) are never thinned: the oldest go.
// A recent part larger than the bound keeps every point, and at most the slack of older ones.
TEST(TrackPointBound, TakesTheOldestWhenTheShapeCannotGiveMore) {
  struct Case {
    const char* name;
    Path path;
    QelTrackPointBound bound;
    size_t most;  // the most points held at any time
  };
  const Case cases[] = {
      {"reports 200 s apart", Path{200, 20}, QelTrackPointBound{20, 5, 1000.0, 240.0}, 25},
      {"an hour of reports each second", Path{1, 50}, QelTrackPointBound{100, 25, 600.0, 240.0},
       601 + 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelTrackPoints points;
    const size_t count = 1500;
    EXPECT_LE(heard(c.path, count, c.bound, points), c.most);
    // What is held is the newest stretch as it was heard, with no hole in it.
    const size_t first = count - points.size();
    for (size_t k = 0; k < points.size(); ++k)
      ASSERT_EQ(points[k].location(), c.path.at(first + k)) << k;
    expectRecentAsHeard(c.path, count, c.bound, points);
  }
}

// A target heard every ten minutes for four days never reaches the count: what is older than a day
// goes all the same, an hour of it at a time, and the newest stretch stays as it was heard.
TEST(TrackPointBound, ForgetsWhatIsOlderThanTheKeptTime) {
  const Path path{600, 20};
  const QelTrackPointBound bound;  // 1,000 points and 250 more, an hour whole, a day kept
  QelTrackPoints points;
  const size_t count = 4 * 144;
  const size_t perDay = size_t(bound.keptSeconds) / 600;
  EXPECT_LE(heard(path, count, bound, points), perDay + size_t(bound.ageSlack) / 600 + 1);
  EXPECT_GE(points.size(), perDay);
  EXPECT_LE(seconds(points[points.size() - 1]) - seconds(points[0]),
            bound.keptSeconds + bound.ageSlack);
  const size_t first = count - points.size();
  for (size_t k = 0; k < points.size(); ++k)
    ASSERT_EQ(points[k].location(), path.at(first + k)) << k;
}

// A track heard every second past its recent part: each time its older part goes, the points that
// stay are the same points, not copies (their stamps tell), and a list that held the points
// before, as a publication does, still holds every one of them.
TEST(TrackPointBound, LetsALongTracksOlderPartGoWithoutRewritingWhatStays) {
  const Path path{1, 50};
  const QelTrackPointBound bound{100, 25, 600.0, 240.0};
  QelTrackPoints points;
  heard(path, 700, bound, points);
  size_t thinned = 0;
  for (size_t i = 700; i < 1500; ++i) {
    points.push_back(path.point(i));
    const QelTrackPoints before = points;
    if (!bound.apply(points)) continue;
    ++thinned;
    ASSERT_LT(points.size(), before.size());
    const size_t gone = before.size() - points.size();
    for (size_t k = 0; k < points.size(); ++k) ASSERT_EQ(points[k].stamp(), before[gone + k].stamp()) << k;
    for (size_t k = 0; k < before.size(); ++k)
      ASSERT_EQ(before[k].location(), path.at(i + 1 - before.size() + k)) << k;
  }
  EXPECT_GT(thinned, 10u);
  expectRecentAsHeard(path, 1500, bound, points);
  EXPECT_LE(points.size(), 601u + bound.slack);
}

TEST(TrackPointBound, LeavesAListWithinTheBoundAsItIs) {
  const Path path;
  const QelTrackPointBound bound{100, 25, 600.0, 240.0};
  QelTrackPoints points;
  heard(path, 125, bound, points);
  const QelTrackPoints before = points;
  const uint64_t stamp = points[0].stamp();
  EXPECT_FALSE(bound.apply(points));
  EXPECT_EQ(points, before);
  EXPECT_EQ(points[0].stamp(), stamp);
}

}  // namespace track_point_bound_test
