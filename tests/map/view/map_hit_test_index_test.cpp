// The hit test, reading the tracks layers' tables (QelHeadIndex) or the tracks' points without
// them, finds at every point the track a walk over built trail entries finds: under ties, expired
// tracks, drone operators, trails alone, tracks the tables do not list, a camera moved since the
// tables were built, a projection changed since, and tables of the publication before (every track
// a new object, some with points gained or lost since).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "map/track_path.h"
#include "map/view/head_index.h"
#include "map/view/map_hit_test.h"
#include "map/view/map_snapshots.h"
#include "tests/support/map_view_fixtures.h"

namespace map_hit_test_index_test {

QelTrack drone(const std::string& sender, QelLocation at, QelLocation operatorAt) {
  QelTrack track = qelMapTestTrack(sender, "rid", {at});
  QelDrone record;
  record.operatorLocation = operatorAt;
  track.drone = record;
  return track;
}

struct Scene {
  QelMercatorProjection projection = qelMapTestProjection();
  QelTrackPath cache;
  std::shared_ptr<QelMapTrails> trails = std::make_shared<QelMapTrails>();
  QelTrackSnapshot current, expired, selecting;

  Scene() {
    const QelLocation here{40, -100};
    std::vector<QelTrack> tracks = {
        qelMapTestTrack("A", "adsb", {{39.9, -100}, here}),
        // T1 and T2 end at the same point: a tie the earlier one in selecting order wins.
        qelMapTestTrack("T1", "adsb", {{40.1, -99.8}, {40.05, -99.95}}),
        qelMapTestTrack("T2", "adsb", {{39.95, -99.8}, {40.05, -99.95}}),
        drone("D", {40.2, -100.2}, {40.02, -100.06}),
        // Two long trails crossing near A, their heads far off: the earlier one wins on the trail.
        qelMapTestTrack("L1", "adsb", {{39.7, -100.3}, {40.3, -99.7}, {41.5, -98}}),
        qelMapTestTrack("L2", "adsb", {{40.3, -100.3}, {39.7, -99.7}, {38.5, -98}}),
        qelMapTestTrack("R", "adsb", {{41, -97}}),  // its trail is the recorded one below
        qelMapTestTrack("N", "adsb", {}),           // nothing to hit
        qelMapTestTrack("E", "adsb", {{39.98, -100.04}, {39.99, -100.02}}),
        drone("ED", {40.2, -99.6}, {39.97, -99.93}),
        qelMapTestTrack("X", "adsb", {{40.03, -100.01}}),  // listed for selecting only
    };
    tracks[8].expired = tracks[9].expired = true;
    trails->set(
        "id-R",
        std::make_shared<const QelMapTrail>(QelMapTrail::Points{
            {40.08, -100.1, 700'000'000}, {39.92, -99.9, 700'000'060}, {41, -97, 700'000'120}}));
    const QelTrackSnapshot all = qelMakeTrackSnapshot(std::move(tracks));
    auto currentList = std::make_shared<QelTrackList>(),
         expiredList = std::make_shared<QelTrackList>();
    for (const QelTrackRef& track : *all)
      if (track->sender != "X") (track->expired ? *expiredList : *currentList).push_back(track);
    // Selecting runs against the layers' order, the two lists interleaved, as the world lists them.
    auto selectingList = std::make_shared<QelTrackList>(all->rbegin(), all->rend());
    std::swap((*selectingList)[3], (*selectingList)[6]);
    current = currentList;
    expired = expiredList;
    selecting = selectingList;
  }

  std::shared_ptr<const QelHeadIndex> table(const QelTrackSnapshot& tracks) {
    TracksMapSnapshot snapshot;
    snapshot.tracks = tracks;
    snapshot.trails = trails;
    snapshot.map = projection;
    snapshot.trackCache = &cache;
    return QelHeadIndex::build(snapshot);
  }

  QPointF screen(QelLocation location, double zoom, QPointF offset) const {
    const QelPoint p = *projection.point(location);
    return QPointF(p.x, p.y) * zoom - offset;
  }
};

// The walk over trail entries built in `cache`: the nearest head or operator point within reach,
// else the first track in order whose entry's path passes within reach.
std::optional<std::string> entryWalk(const QelMapHitTest& test, QelTrackPath& cache, QPointF location,
                                     double radius) {
  const auto entryOf = [&](const QelTrack& track) -> const QelTrackPath::Entry& {
    return cache.entry(track, test.projection, test.trails ? test.trails->find(track.id) : nullptr);
  };
  const auto isCandidate = [&](const QelTrack& track) {
    return !track.expired || test.showInactive || test.selectedTrackId == track.sender;
  };
  std::optional<std::string> best;
  double bestDistance = std::numeric_limits<double>::max();
  const auto consider = [&](const QelTrack& track, QPointF mapPoint, double reach) {
    const QPointF s = mapPoint * test.zoom - test.offset;
    const double d = std::hypot(s.x() - location.x(), s.y() - location.y());
    if (d <= reach && d < bestDistance) best = track.sender, bestDistance = d;
  };
  for (const QelTrackRef& ref : *test.tracks) {
    if (!isCandidate(*ref)) continue;
    if (const auto& end = entryOf(*ref).end) consider(*ref, *end, 1.25 * radius);
    if (test.selectedTrackId == ref->sender || (test.showOperators && !ref->expired))
      if (const auto point = QelHeadIndex::operatorPointOf(*ref, test.projection)) consider(*ref, *point, radius);
  }
  if (best || !test.showTrails) return best;
  const QPointF q = (location + test.offset) / test.zoom;
  for (const QelTrackRef& ref : *test.tracks) {
    if (!isCandidate(*ref)) continue;
    const auto distance = QelMapHitTest::pathDistance(q, entryOf(*ref).path());
    if (distance && *distance <= 0.5 * radius / test.zoom) return ref->sender;
  }
  return std::nullopt;
}

// The same tracks as new objects, as the next publication brings them: most gained a point (some
// a point that turns away from the trail drawn), one lost its oldest, one is unchanged.
QelTrackSnapshot republished(const QelTrackSnapshot& tracks) {
  auto list = std::make_shared<QelTrackList>();
  int n = 0;
  for (const QelTrackRef& ref : *tracks) {
    QelTrack track = *ref;
    ++track.revision;
    const int which = n++ % 4;
    if (which < 2 && !track.waypoints.empty()) {
      QelWaypoint w = track.waypoints.back().waypoint();
      w.created = QelDate{w.created.sinceReference + 60};
      const QelLocation last = *w.location;
      w.location = which == 0 ? QelLocation{last.latitude + 0.04, last.longitude + 0.03}
                              : QelLocation{last.latitude - 0.05, last.longitude - 0.01};
      track.waypoints.push_back(w);
    } else if (which == 2 && track.waypoints.size() > 1) {
      std::vector<bool> keep(track.waypoints.size(), true);
      keep[0] = false;
      track.waypoints.retain(keep);
    }
    list->push_back(qelMakeTrackRef(std::move(track)));
  }
  return list;
}

struct Case {
  const char* name;
  double zoom;
  QelLocation centre;  // at the middle of a 400 × 400 view
  bool showInactive, showOperators, showTrails;
  std::optional<std::string> selected;
  bool projectionChanged = false;  // the tables were built before the projection last changed
  bool republished = false;        // the tables were built from the publication before
};

TEST(MapHitTestIndex, TheTablesFindWhatThePlainWalkFindsAtEveryPoint) {
  const Case cases[] = {
      {"as built", 1, {40, -100}, true, true, true, std::nullopt},
      {"zoomed in and moved", 3.5, {40.02, -99.97}, true, true, true, std::nullopt},
      {"zoomed out", 0.4, {40, -100}, true, true, true, std::nullopt},
      {"expired hidden", 1, {40, -100}, false, true, true, std::nullopt},
      {"expired hidden, one selected", 2, {40, -100}, false, false, true, "E"},
      {"operators hidden, expired drone selected", 2, {40, -100}, true, false, true, "ED"},
      {"operators hidden, drone selected", 2, {40.01, -100.03}, true, false, true, "D"},
      {"no trails", 1.5, {40, -100}, true, true, false, std::nullopt},
      {"another projection", 1, {40, -100}, true, true, true, std::nullopt, true},
      {"tables of the publication before", 1, {40, -100}, true, true, true, std::nullopt, false, true},
      {"tables of the publication before, zoomed in", 3.5, {40.02, -99.97}, false, true, true, "E",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    QelMapHitTest indexed;
    indexed.currentIndex = scene.table(scene.current);
    indexed.expiredIndex = scene.table(scene.expired);
    if (c.projectionChanged) {
      // Wider: every point lies elsewhere, and a table built before must not be read.
      scene.projection.extend(QelLocation{10, -150});
      ++scene.projection.revision;
    }
    indexed.tracks = c.republished ? republished(scene.selecting) : scene.selecting;
    indexed.trails = scene.trails;
    indexed.projection = scene.projection;
    indexed.zoom = c.zoom;
    const QPointF middle(200, 200);
    indexed.offset = scene.screen(c.centre, c.zoom, QPointF()) - middle;
    indexed.selectedTrackId = c.selected;
    indexed.showInactive = c.showInactive;
    indexed.showOperators = c.showOperators;
    indexed.showTrails = c.showTrails;
    QelMapHitTest plain = indexed;
    plain.currentIndex.reset();
    plain.expiredIndex.reset();

    QelTrackPath entries;
    std::map<std::string, int> hits;
    int differences = 0;
    for (double x = 0; x <= 400; x += 2.5)
      for (double y = 0; y <= 400; y += 2.5)
        for (const double radius : {12.0, 10.0}) {
          const auto expected = entryWalk(plain, entries, {x, y}, radius);
          if (expected) ++hits[*expected];
          for (const QelMapHitTest* test : {&indexed, &plain}) {
            const auto found = test->hitTest({x, y}, radius);
            if (found != expected && ++differences <= 5)
              ADD_FAILURE() << (test == &plain ? "without tables" : "with tables") << " at " << x
                            << ", " << y << " radius " << radius << ": " << found.value_or("none")
                            << " instead of " << expected.value_or("none");
          }
        }
    EXPECT_EQ(differences, 0);
    if (std::string(c.name) == "as built") {
      // The scene reaches every way of being hit: heads, operators, trails of both sources, an
      // expired track and the track only the walk's list has (T1 by its trail alone: T2 wins the
      // tie of their heads).
      std::set<std::string> hit;
      for (const auto& [sender, count] : hits) hit.insert(sender);
      EXPECT_EQ(hit,
                (std::set<std::string>{"A", "T1", "T2", "D", "L1", "L2", "R", "E", "ED", "X"}));
    }
  }
}

// A wheel notch or a drag changes only the camera: the table read for the list before is the
// table, and reading it again would walk every entry. Any other input makes a new one.
TEST(MapHitTestIndex, ATableIsReadAgainOnlyForANewListCacheTrailsOrProjection) {
  Scene scene;
  TracksMapSnapshot snapshot;
  snapshot.tracks = scene.current;
  snapshot.trails = scene.trails;
  snapshot.map = scene.projection;
  snapshot.trackCache = &scene.cache;
  const std::shared_ptr<const QelHeadIndex> built = QelHeadIndex::build(snapshot);
  ASSERT_TRUE(built);
  QelTrackPath otherCache;
  struct Case {
    const char* name;
    std::function<void(TracksMapSnapshot&)> change;
    bool same;
  };
  const Case cases[] = {
      {"camera moved", [](TracksMapSnapshot& s) { s.zoom = 3.5, s.offset = QPointF(120, -40); }, true},
      {"same tracks in a new list",
       [](TracksMapSnapshot& s) { s.tracks = std::make_shared<QelTrackList>(*s.tracks); }, false},
      {"another cache", [&](TracksMapSnapshot& s) { s.trackCache = &otherCache; }, false},
      {"other trails", [](TracksMapSnapshot& s) { s.trails = std::make_shared<QelMapTrails>(); }, false},
      {"projection changed", [](TracksMapSnapshot& s) { ++s.map->revision; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracksMapSnapshot changed = snapshot;
    c.change(changed);
    const std::shared_ptr<const QelHeadIndex> again = QelHeadIndex::build(changed, built);
    ASSERT_TRUE(again);
    EXPECT_EQ(again == built, c.same);
    EXPECT_EQ(again->size(), built->size());
  }
}

}  // namespace map_hit_test_index_test
