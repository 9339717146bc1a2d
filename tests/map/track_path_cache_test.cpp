#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map/track_path.h"
#include "model/track.h"
#include "model/track_snapshot.h"

namespace track_path_cache_test {

// A projection in which one map unit is one metre, so map points are easy to predict.
QelMercatorProjection projection(uint64_t revision = 1) {
  QelMercatorProjection p;
  p.isInitialized = true;
  p.zoom = 1;
  p.height = 0;
  p.revision = revision;
  return p;
}

// A projection widened over central Europe, as the map's own is widened by what it shows.
QelMercatorProjection projectionOverEurope() {
  QelMercatorProjection p;
  p.extend(QelLocation{50, 5});
  p.extend(QelLocation{55, 15});
  p.revision = 1;
  return p;
}

QPointF mapPoint(const QelLocation& location) {
  const QelPoint p = *projection().point(location);
  return QPointF(p.x, p.y);
}

QelWaypoint waypoint(double time, std::optional<QelLocation> location) {
  QelWaypoint w;
  w.created = QelDate{time};
  w.location = location;
  return w;
}

QelTrack track(const char* id, const char* source, std::vector<QelWaypoint> waypoints,
               uint64_t revision = 1) {
  QelTrack t;
  t.id = id;
  t.sender = id;
  t.source = source;
  t.waypoints = std::move(waypoints);
  t.revision = revision;
  return t;
}

const QelLocation a{10, 20}, b{10.01, 20.01}, c{10.02, 20.02}, d{10.03, 20.03};

// An entry's path as moves and lines.
struct Element {
  bool move;
  QPointF point;
};
std::vector<Element> elementsOf(const QelTrackPath::Entry& entry) {
  std::vector<Element> elements;
  bool move = false;
  for (const QPointF& p : entry.path()) {
    if (std::isnan(p.x())) {
      move = true;
      continue;
    }
    elements.push_back(Element{move, p});
    move = false;
  }
  return elements;
}

// A track that came before the base map's fit, its entry made then, shows where the fitted
// projection puts it: the fit moves the projection's revision, so the entry is no longer current.
TEST(TrackPathTest, AnEntryMadeBeforeTheProjectionsFitIsRebuiltAfterIt) {
  const QelTrack t = track("t", "adsb", {waypoint(0, a), waypoint(10, b), waypoint(20, c)});
  QelMercatorProjection map;
  map.extend(a);  // a window of one point, before the fit
  QelTrackPath cache;
  const std::vector<Element> before = elementsOf(cache.entry(t, map));
  map.extend(QelLocation{-56, -170});  // the fit over the base map's boundaries
  map.extend(QelLocation{72, 170});
  QelTrackPath fresh;
  const std::vector<Element> expected = elementsOf(fresh.entry(t, map));
  const std::vector<Element> after = elementsOf(cache.entry(t, map));
  ASSERT_EQ(after.size(), expected.size());
  ASSERT_FALSE(after.empty());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].point, expected[i].point) << i;
    EXPECT_EQ(after[i].move, expected[i].move) << i;
  }
  EXPECT_NE(before.front().point, after.front().point);
}

TEST(TrackPathTest, TracksWithoutPositionsHaveNoTrailAndNoHead) {
  QelTrackPath cache;
  for (const QelTrack& t : {track("t1", "adsb", {}),
                            track("t2", "adsb", {waypoint(0, std::nullopt), waypoint(5, std::nullopt)})}) {
    const QelTrackPath::Entry& e = cache.entry(t, projection());
    EXPECT_TRUE(e.path().empty());
    EXPECT_TRUE(e.bounds.isNull());
    EXPECT_FALSE(e.start || e.startNext || e.endPrev || e.end);
    EXPECT_FALSE(e.touches(QRectF(-1e9, -1e9, 2e9, 2e9), 24));
  }
}

TEST(TrackPathTest, JoinsPointsWithinTheGapLimitOfTheTracksKind) {
  const struct {
    const char* name;
    const char* source;
    double gap;
    bool joined;
  } cases[] = {{"aircraft 300 s", "adsb", 300, true},
               {"aircraft 301 s", "adsb", 301, false},
               {"aircraft back in time", "adsb", -50, true},
               {"station 1200 s", "aprs", 1200, true},
               {"station 1800 s", "aprs", 1800, true},
               {"station 1801 s", "aprs", 1801, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    QelTrackPath cache;
    const QelTrackPath::Entry& e =
        cache.entry(track("t", k.source, {waypoint(1000, a), waypoint(1000 + k.gap, b)}), projection());
    EXPECT_EQ(e.start, mapPoint(a));
    EXPECT_EQ(e.end, mapPoint(b));
    if (k.joined) {
      EXPECT_EQ(e.startNext, mapPoint(b));
      EXPECT_EQ(e.endPrev, mapPoint(a));
      EXPECT_FALSE(elementsOf(e).at(1).move);
    } else {
      EXPECT_EQ(e.startNext, std::nullopt);
      EXPECT_EQ(e.endPrev, std::nullopt);
      // Lone points draw nothing; of consecutive moves only the last is kept.
      EXPECT_EQ(elementsOf(e).size(), 1u);
    }
    EXPECT_EQ(e.bounds, QRectF(mapPoint(a), mapPoint(b)).normalized());
  }
}

TEST(TrackPathTest, EndPointsFollowTheRunsOfTheTrail) {
  QelTrackPath cache;
  // An isolated first point, a gap, then a joined run, then a gap before the last point; a
  // waypoint without a location is skipped without breaking the run.
  const QelTrackPath::Entry& e = cache.entry(
      track("t", "adsb", {waypoint(0, a), waypoint(1000, b), waypoint(1010, std::nullopt),
                          waypoint(1020, c), waypoint(5000, d)}),
      projection());
  EXPECT_EQ(e.start, mapPoint(a));
  EXPECT_EQ(e.startNext, mapPoint(c));
  EXPECT_EQ(e.end, mapPoint(d));
  EXPECT_EQ(e.endPrev, std::nullopt);
  const std::vector<Element> elements = elementsOf(e);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_FALSE(elements[1].move);
  EXPECT_TRUE(elements[2].move);
  // The bounds cover every drawn point, the lone ones included.
  EXPECT_EQ(e.bounds, QRectF(mapPoint(a), mapPoint(d)).normalized());

  const QelTrackPath::Entry& single = cache.entry(track("s", "adsb", {waypoint(0, a)}), projection());
  EXPECT_EQ(single.start, mapPoint(a));
  EXPECT_EQ(single.end, mapPoint(a));
  EXPECT_FALSE(single.startNext || single.endPrev);
  // A one-point trail still meets a visible rectangle around it.
  EXPECT_TRUE(single.touches(QRectF(mapPoint(a) + QPointF(10, 10), QSizeF(100, 100)), 24));
  EXPECT_FALSE(single.touches(QRectF(mapPoint(a) + QPointF(30, 30), QSizeF(100, 100)), 24));
}

TEST(TrackPathTest, TrailsOfOneTwoAndManyPointsDrawTheirPoints) {
  // Each case: the track's points (or a replayed trail's), the path as moves and lines, and the
  // head points; the bounds are the box of the points with a location. Built by entry() and by
  // prepare() alike.
  const auto at = [](const QelLocation& l) { return mapPoint(l); };
  const struct {
    const char* name;
    std::vector<QelWaypoint> points;
    std::vector<QelMapTrail::Point> replayed;
    std::vector<Element> path;
    std::optional<QPointF> startNext, endPrev;
  } cases[] = {
      {"one point", {waypoint(0, a)}, {}, {{true, at(a)}}, std::nullopt, std::nullopt},
      {"one point without a location", {waypoint(0, std::nullopt)}, {}, {}, std::nullopt, std::nullopt},
      {"two points joined", {waypoint(0, a), waypoint(10, b)}, {}, {{true, at(a)}, {false, at(b)}}, at(b), at(a)},
      {"two points across a gap", {waypoint(0, a), waypoint(1000, b)}, {}, {{true, at(b)}}, std::nullopt,
       std::nullopt},
      {"two points at one place", {waypoint(0, a), waypoint(10, a)}, {}, {{true, at(a)}}, at(a), at(a)},
      {"a point after one without a location", {waypoint(0, std::nullopt), waypoint(10, b)}, {},
       {{true, at(b)}}, std::nullopt, std::nullopt},
      {"many points, runs between gaps",
       {waypoint(0, a), waypoint(10, b), waypoint(20, std::nullopt), waypoint(1000, c), waypoint(1010, d),
        waypoint(1020, a)},
       {},
       {{true, at(a)}, {false, at(b)}, {true, at(c)}, {false, at(d)}, {false, at(a)}},
       at(b),
       at(d)},
      {"a replayed trail of one point", {waypoint(0, a)}, {{c.latitude, c.longitude, 0}}, {{true, at(c)}},
       std::nullopt, std::nullopt},
      {"a replayed trail of three points", {waypoint(0, a)},
       {{b.latitude, b.longitude, 0}, {c.latitude, c.longitude, 10}, {d.latitude, d.longitude, 20}},
       {{true, at(b)}, {false, at(c)}, {false, at(d)}},
       at(c),
       at(c)},
  };
  std::vector<QelTrack> tracks;
  std::vector<std::unique_ptr<QelMapTrail>> trails;
  QelTrackList list;
  for (const auto& k : cases) {
    tracks.push_back(track(k.name, "adsb", k.points));
    trails.push_back(k.replayed.empty() ? nullptr : std::make_unique<QelMapTrail>(k.replayed));
  }
  for (const QelTrack& t : tracks) list.push_back(std::make_shared<const QelTrack>(t));
  const auto trailOf = [&](const std::string& id) -> const QelMapTrail* {
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].id == id) return trails[i].get();
    return nullptr;
  };
  QelTrackPath prepared;
  std::vector<const QelTrackPath::Entry*> listed;
  prepared.prepare(list, projection(), trailOf, nullptr, 1, &listed);
  ASSERT_EQ(listed.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& k = cases[i];
    SCOPED_TRACE(k.name);
    QelTrackPath cache;
    for (const QelTrackPath::Entry* e : {listed[i], &cache.entry(tracks[i], projection(), trails[i].get())}) {
      const std::vector<Element> elements = elementsOf(*e);
      ASSERT_EQ(elements.size(), k.path.size());
      size_t moves = 0;
      for (size_t j = 0; j < elements.size(); ++j) {
        EXPECT_EQ(elements[j].move, k.path[j].move) << j;
        EXPECT_EQ(elements[j].point, k.path[j].point) << j;
        moves += elements[j].move;
      }
      EXPECT_EQ(e->path().size(), elements.size() + moves);
      std::vector<QPointF> located;
      if (k.replayed.empty()) {
        for (const QelWaypoint& w : k.points)
          if (w.location) located.push_back(at(*w.location));
      } else {
        for (const QelMapTrail::Point& r : k.replayed) located.push_back(at(QelLocation{r.latitude, r.longitude}));
      }
      EXPECT_EQ(e->start, located.empty() ? std::nullopt : std::optional(located.front()));
      EXPECT_EQ(e->end, located.empty() ? std::nullopt : std::optional(located.back()));
      EXPECT_EQ(e->startNext, k.startNext);
      EXPECT_EQ(e->endPrev, k.endPrev);
      QRectF box;
      if (!located.empty()) {
        const auto [left, right] = std::minmax_element(located.begin(), located.end(),
                                                       [](QPointF p, QPointF q) { return p.x() < q.x(); });
        const auto [top, bottom] = std::minmax_element(located.begin(), located.end(),
                                                       [](QPointF p, QPointF q) { return p.y() < q.y(); });
        box = QRectF(QPointF(left->x(), top->y()), QPointF(right->x(), bottom->y()));
      }
      EXPECT_EQ(e->bounds, box);
    }
  }
}

TEST(TrackPathTest, AnUninitialisedProjectionGivesAnEmptyEntryUntilItChanges) {
  QelTrackPath cache;
  QelMercatorProjection unset = projection(0);
  unset.isInitialized = false;
  const QelTrack t = track("t", "adsb", {waypoint(0, a), waypoint(10, b)});
  EXPECT_FALSE(cache.entry(t, unset).end);
  EXPECT_EQ(cache.entry(t, projection(1)).end, mapPoint(b));
}

TEST(TrackPathTest, ReusesEntriesUntilTheTrackOrTheProjectionMovesOn) {
  QelTrackPath cache;
  QelTrack first = track("one", "adsb", {waypoint(0, a), waypoint(10, b)}, 5);
  const QelTrack second = track("two", "adsb", {waypoint(0, c)}, 9);
  const QelTrackPath::Entry* firstEntry = &cache.entry(first, projection());
  const QelTrackPath::Entry* secondEntry = &cache.entry(second, projection());

  // Unchanged revisions (a pan or zoom): the stored entries, even when the points differ.
  first.waypoints.push_back(waypoint(20, c));
  EXPECT_EQ(cache.entry(first, projection()).end, mapPoint(b));
  EXPECT_EQ(&cache.entry(first, projection()), firstEntry);

  // A new report moves the track's revision: only that entry is rebuilt.
  first.revision = 6;
  EXPECT_EQ(cache.entry(first, projection()).end, mapPoint(c));
  EXPECT_EQ(cache.entry(first, projection()).trackRevision, 6u);
  EXPECT_EQ(secondEntry->trackRevision, 9u);
  EXPECT_EQ(secondEntry->projectionRevision, 1u);

  // A new projection rebuilds every entry once.
  EXPECT_EQ(cache.entry(second, projection(2)).projectionRevision, 2u);
  EXPECT_EQ(cache.count(), 2u);
}

TEST(TrackPathTest, ReplayTrailsReplaceWaypointsButNotTheReuseTest) {
  QelTrackPath cache;
  const QelTrack t = track("t", "adsb", {waypoint(0, a)});
  const QelMapTrail trail({{c.latitude, c.longitude, 0}, {d.latitude, d.longitude, 60}});
  const QelTrackPath::Entry& e = cache.entry(t, projection(), &trail);
  EXPECT_EQ(e.start, mapPoint(c));
  EXPECT_EQ(e.end, mapPoint(d));
  EXPECT_EQ(e.startNext, mapPoint(d));

  const QelMapTrail other({{a.latitude, a.longitude, 0}});
  EXPECT_EQ(cache.entry(t, projection(), &other).end, mapPoint(d));
}

TEST(TrackPathTest, PrunesToTheLiveTracks) {
  QelTrackPath cache;
  const std::vector<QelTrack> current = {track("a", "adsb", {waypoint(0, a)}),
                                         track("b", "adsb", {waypoint(0, b)})};
  const std::vector<QelTrack> expired = {track("b", "adsb", {}), track("c", "adsb", {})};
  for (const auto* list : {&current, &expired})
    for (const QelTrack& t : *list) cache.entry(t, projection());
  cache.entry(track("gone", "adsb", {}), projection());
  ASSERT_EQ(cache.count(), 4u);

  const auto ids = QelTrackPath::liveTrackIds({current, expired});
  EXPECT_EQ(ids, (std::unordered_set<std::string>{"a", "b", "c"}));
  cache.prune(ids);
  EXPECT_EQ(cache.count(), 3u);
  // In steps: what a prune to "a" would drop, dropped one at a time.
  auto dropping = cache.idsNotIn({"a"});
  std::sort(dropping.begin(), dropping.end());
  EXPECT_EQ(dropping, (std::vector<std::string>{"b", "c"}));
  cache.drop(std::span(dropping).first(1));
  EXPECT_EQ(cache.count(), 2u);
  cache.drop(dropping);
  EXPECT_EQ(cache.count(), 1u);
  cache.prune({});
  EXPECT_EQ(cache.count(), 0u);
}

TEST(TrackPathTest, APruneIsDueOnceAQuarterOfTheListedCountIsGone) {
  struct Case {
    size_t cached, listed, slack;
    bool due;
  };
  for (const Case& c : {Case{0, 0, 0, false}, Case{256, 0, 256, false}, Case{257, 0, 256, true},
                        Case{125'256, 100'000, 256, false}, Case{125'257, 100'000, 256, true},
                        // Fewer entries than listed tracks: nothing gone to drop.
                        Case{50, 100, 0, false}, Case{126, 100, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.cached << " cached for " << c.listed << " listed");
    EXPECT_EQ(QelTrackPath::holdsManyGone(c.cached, c.listed, c.slack), c.due);
  }
}

TEST(TrackPathTest, CachesCompareByVersion) {
  QelTrackPath empty;
  QelTrackPath filled;
  filled.entry(track("a", "adsb", {waypoint(0, a)}), projection());
  EXPECT_EQ(empty.version(), 0u);
  EXPECT_TRUE(empty == filled);
}

// Two entries draw the same: the same path, bit for bit (its NaN marks included), bounds and
// head points.
void expectSameTrail(const QelTrackPath::Entry& built, const QelTrackPath::Entry& rebuilt) {
  const std::span<const QPointF> x = built.path(), y = rebuilt.path();
  ASSERT_EQ(x.size(), y.size());
  EXPECT_TRUE(x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(QPointF)) == 0);
  EXPECT_EQ(built.bounds, rebuilt.bounds);
  EXPECT_EQ(built.start, rebuilt.start);
  EXPECT_EQ(built.startNext, rebuilt.startNext);
  EXPECT_EQ(built.endPrev, rebuilt.endPrev);
  EXPECT_EQ(built.end, rebuilt.end);
  EXPECT_EQ(built.trackRevision, rebuilt.trackRevision);
}

QelLocation east(double metres) { return QelLocation{10, 20 + metres * 1e-5}; }

TEST(TrackPathTest, AChangedTrackDrawsAsIfRebuilt) {
  // Each case: the points, then changes made one at a time; after every change the kept cache
  // (extended where it can be) must draw as a new one.
  using Points = QelTrackPoints;
  const struct {
    const char* name;
    const char* source;
    std::vector<QelWaypoint> points;
    std::vector<std::function<void(Points&)>> changes;
  } cases[] = {
      {"appends, joined and across gaps", "adsb", {waypoint(0, a), waypoint(10, b)},
       {[](Points& p) { p.push_back(waypoint(20, c)); },
        [](Points& p) {
          p.push_back(waypoint(30, d));
          p.push_back(waypoint(40, std::nullopt));
          p.push_back(waypoint(50, a));
        },
        [](Points& p) { p.push_back(waypoint(5000, b)); },
        [](Points& p) { p.push_back(waypoint(9000, c)); },
        [](Points& p) { p.push_back(waypoint(9010, c)); },
        [](Points&) {}}},
      {"thinning a joined point", "adsb", {waypoint(0, a), waypoint(10, b)},
       {[](Points& p) { p.replaceBack(waypoint(20, c)); },
        [](Points& p) {
          p.push_back(waypoint(30, d));
          p.replaceBack(waypoint(40, a));
        },
        [](Points& p) { p.replaceBack(waypoint(50, b)); }}},
      {"thinning into and out of gaps", "adsb", {waypoint(0, a), waypoint(10, b)},
       {[](Points& p) { p.replaceBack(waypoint(1000, c)); },  // the line becomes a move
        [](Points& p) { p.replaceBack(waypoint(20, d)); },    // and a line again
        [](Points& p) { p.push_back(waypoint(5000, a)); },
        [](Points& p) { p.replaceBack(waypoint(9000, b)); },  // two moves in a row: Qt merges
        [](Points& p) { p.push_back(waypoint(9010, c)); },
        [](Points& p) { p.replaceBack(waypoint(9020, b)); }}},  // back onto the point before
      {"thinning points without a location", "aprs", {waypoint(0, a)},
       {[](Points& p) { p.push_back(waypoint(10, std::nullopt)); },
        [](Points& p) { p.replaceBack(waypoint(20, b)); },
        [](Points& p) { p.replaceBack(waypoint(30, std::nullopt)); },
        [](Points& p) { p.replaceBack(waypoint(40, c)); }}},
      {"the first points replaced", "adsb", {waypoint(0, a)},
       {[](Points& p) { p.replaceBack(waypoint(10, b)); },
        [](Points& p) {
          p.push_back(waypoint(20, c));
          p.replaceBack(waypoint(30, d));
        }}},
      {"earlier points changed", "adsb", {waypoint(0, a), waypoint(10, b), waypoint(20, c)},
       {[](Points& p) { p.set(1, waypoint(10, d)); },
        [](Points& p) { p.set(0, waypoint(0, std::nullopt)); },
        [](Points& p) {
          p = Points{waypoint(0, c), waypoint(10, b)};
        },
        [](Points& p) { p.clear(); },
        [](Points& p) { p.push_back(waypoint(0, d)); }}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    QelTrackPath kept;
    QelTrack t = track("t", k.source, k.points);
    kept.entry(t, projection());
    for (size_t step = 0; step < k.changes.size(); ++step) {
      SCOPED_TRACE(step);
      k.changes[step](t.waypoints);
      ++t.revision;
      QelTrackPath fresh;
      expectSameTrail(kept.entry(t, projection()), fresh.entry(t, projection()));
    }
  }
}

TEST(TrackPathTest, ACopyThatWentAnotherWayDrawsAsIfRebuilt) {
  // The published track and the world's copy share their first points; each copy changed after.
  QelTrack original = track("t", "adsb", {waypoint(0, a), waypoint(10, b)});
  QelTrack other = original;
  original.waypoints.push_back(waypoint(20, c));
  original.waypoints.push_back(waypoint(30, d));
  other.waypoints.push_back(waypoint(20, east(50)));
  other.waypoints.push_back(waypoint(30, east(100)));
  ++original.revision;
  other.revision = original.revision + 1;

  QelTrackPath kept;
  kept.entry(original, projection());
  QelTrackPath fresh;
  expectSameTrail(kept.entry(other, projection()), fresh.entry(other, projection()));
}

TEST(TrackPathTest, ATrackThinnedAsItGrowsDrawsAsIfRebuilt) {
  QelMercatorProjection p = projectionOverEurope();
  QelTrack t = QelTrack::make("4CA7B5", "adsb", std::nullopt, QelTrackOrigin::radio, QelDate{0});
  t.id = "t";
  QelTrackPath kept;
  for (int i = 0; i < 100; ++i) {
    QelWaypoint w = waypoint(i * 10.0 + (i % 30 == 29 ? 400 : 0), QelLocation{51 + 0.01 * i, 8});
    // Straight stretches, thinned as they grow, between turns.
    if (i % 10 >= 7) w.location->longitude += 0.02 * (i % 2 == 0 ? 1 : -1);
    t.add(w, &p, w.created);
    QelTrackPath fresh;
    expectSameTrail(kept.entry(t, p), fresh.entry(t, p));
  }
  EXPECT_LT(t.waypoints.size(), 60u);
}

TEST(TrackPathTest, ARebuiltEntryDrawsAsOneBuiltFromNothing) {
  // Each case: a track of ten points, then changes made one at a time that the entry cannot be
  // extended by, so that it is rebuilt from its earlier points' northings; after every change it
  // must draw as an entry built from nothing.
  using Points = QelTrackPoints;
  using Change = std::function<void(Points&, QelMercatorProjection&)>;
  const auto at = [](int i) { return QelLocation{51 + 0.01 * i, 8 + 0.013 * i}; };
  const auto point = [&](int i) { return waypoint(i * 10.0, at(i)); };
  const auto keeping = [](Points& p, std::vector<size_t> dropped) {
    std::vector<bool> keep(p.size(), true);
    for (const size_t i : dropped) keep[i] = false;
    p.retain(keep);
  };
  const struct {
    const char* name;
    std::vector<Change> changes;
  } cases[] = {
      {"the oldest point dropped and a point appended",
       {[&](Points& p, QelMercatorProjection&) {
          p.push_back(point(10));
          keeping(p, {0});
        },
        [&](Points& p, QelMercatorProjection&) {
          p.push_back(point(11));
          p.push_back(point(12));
          keeping(p, {0, 1});
        }}},
      {"points dropped at the front", {[&](Points& p, QelMercatorProjection&) { keeping(p, {0, 1, 2}); }}},
      {"the list thinned", {[&](Points& p, QelMercatorProjection&) { keeping(p, {1, 2, 4, 7}); }}},
      {"a gap opened, closed and dropped",
       {[&](Points& p, QelMercatorProjection&) { p.set(5, waypoint(5000, at(5))); },
        [&](Points& p, QelMercatorProjection&) { keeping(p, {5}); },
        [&](Points& p, QelMercatorProjection&) {
          p.push_back(waypoint(9000, at(20)));
          keeping(p, {0, 1, 2, 3});
        }}},
      {"a track that jumps at the same times",
       {[&](Points& p, QelMercatorProjection&) {
          // Same times, other places: a latitude kept at its time, one moved, one moved back.
          p = Points{point(0), waypoint(10, QelLocation{at(1).latitude, 9}), waypoint(20, at(7)),
                     waypoint(30, at(2)), point(4)};
        },
        [&](Points& p, QelMercatorProjection&) {
          // Two points at one time, and one without a location between them.
          p = Points{point(0), waypoint(10, at(3)), waypoint(10, std::nullopt), waypoint(10, at(1)),
                     point(2)};
        }}},
      {"a new projection",
       {[&](Points&, QelMercatorProjection& projection) {
          projection.extend(QelLocation{40, -3});
          ++projection.revision;
        },
        [&](Points& p, QelMercatorProjection& projection) {
          keeping(p, {0});
          projection.zoom = 40;
          ++projection.revision;
        }}},
      {"an expired track seen again",
       {[&](Points& p, QelMercatorProjection&) { p.clear(); },
        [&](Points& p, QelMercatorProjection&) { p = Points{point(3), point(4), waypoint(50, at(8))}; }}},
      // What a publication brings: the same points as new ones to the list, the oldest gone.
      {"publications through gaps and lone points",
       [&] {
         std::vector<Change> changes;
         // Gaps after points 3, 4 and 9 (4 stands alone), 12 and 13.
         const auto gapped = [&](int i) {
           const int gaps = (i > 3) + (i > 4) + (i > 9) + (i > 12) + (i > 13);
           return waypoint(i * 10.0 + gaps * 1000.0, at(i));
         };
         changes.push_back([=](Points& p, QelMercatorProjection&) {
           p.clear();
           for (int i = 0; i < 10; ++i) p.push_back(gapped(i));
         });
         for (int i = 10; i < 40; ++i)
           changes.push_back([=](Points& p, QelMercatorProjection&) {
             p.push_back(gapped(i));
             keeping(p, {0});
           });
         return changes;
       }()},
      {"the oldest point dropped and the last one replaced",
       {[&](Points& p, QelMercatorProjection&) {
          p.replaceBack(point(10));
          keeping(p, {0});
        },
        [&](Points& p, QelMercatorProjection&) {
          p.push_back(point(11));
          p.push_back(point(12));
          p.replaceBack(waypoint(5000, at(13)));  // the line becomes a move
          keeping(p, {0, 1});
        },
        [&](Points& p, QelMercatorProjection&) {
          p.replaceBack(waypoint(130, at(13)));  // and a line again
          keeping(p, {0});
        }}},
      {"repeated places and points without a location at the front",
       {[&](Points& p, QelMercatorProjection&) {
          p = Points{point(0), waypoint(10, at(0)), waypoint(20, std::nullopt), waypoint(30, at(0)), point(4),
                     waypoint(50, at(4)), point(6), waypoint(1000, at(6)), point(200)};
        },
        [&](Points& p, QelMercatorProjection&) { keeping(p, {0}); },
        [&](Points& p, QelMercatorProjection&) { keeping(p, {0}); },
        [&](Points& p, QelMercatorProjection&) { keeping(p, {0, 1}); },
        [&](Points& p, QelMercatorProjection&) { keeping(p, {0}); },
        [&](Points& p, QelMercatorProjection&) {
          p.push_back(waypoint(2010, at(200)));
          keeping(p, {0});
        },
        [&](Points& p, QelMercatorProjection&) { keeping(p, {0, 1}); },
        [&](Points& p, QelMercatorProjection&) { p.push_back(point(202)); }}},
      {"a track that went back to a place of its own at the same time",
       {[&](Points& p, QelMercatorProjection&) {
          // The first point kept is found where it is, not at an earlier one of its time.
          p = Points{point(0), waypoint(10, at(1)), waypoint(10, at(2)), waypoint(10, at(1)), point(4)};
        },
        [&](Points& p, QelMercatorProjection&) { keeping(p, {0, 1, 2}); }}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    QelMercatorProjection p = projectionOverEurope();
    QelTrackPath kept;
    QelTrack t = track("t", "adsb", {});
    for (int i = 0; i < 10; ++i) t.waypoints.push_back(point(i));
    kept.entry(t, p);
    for (size_t step = 0; step < k.changes.size(); ++step) {
      SCOPED_TRACE(step);
      k.changes[step](t.waypoints, p);
      ++t.revision;
      QelTrackPath fresh;
      expectSameTrail(kept.entry(t, p), fresh.entry(t, p));
    }
  }
}

TEST(TrackPathTest, AListThatLostItsFrontDrawsAsIfRebuilt) {
  // What a publication brings now: a list that shares the points read before, some added and the
  // oldest gone a chunk at a time (dropFront keeps their stamps), so that the entry carries on. Each
  // case: a track of 36 points, then changes made one at a time; after every change the kept
  // entry must draw as one built from nothing.
  using Points = QelTrackPoints;
  constexpr size_t kChunk = QelTrackPoints::kChunkSize;
  // Gaps before these points: 12 starts a run, 25 stands alone after the run that ends at 24,
  // 36 stands alone between gaps, 48 ends a run before one, 62 starts one after a lone 61.
  const auto gapsBefore = [](int i) {
    int gaps = 0;
    for (const int at : {12, 25, 26, 36, 37, 49, 61, 62}) gaps += i >= at;
    return gaps;
  };
  const auto at = [](int i) { return QelLocation{51 + 0.01 * i, 8 + 0.013 * i}; };
  const auto point = [&](int i) { return waypoint(i * 10.0 + gapsBefore(i) * 1000.0, at(i)); };
  const auto plain = [&](int i) { return waypoint(i * 10.0, at(i)); };
  // The place of point `of` but `by` degrees north: a painter path takes it as the one before
  // (equal within a rounding), though not the same to the bit.
  const auto nearly = [&](int i, int of, double by) {
    QelLocation l = at(of);
    l.latitude += by;
    return waypoint(i * 10.0, l);
  };
  const auto publishing = [&](int from, int to, std::function<QelWaypoint(int)> made) {
    std::vector<std::function<void(Points&)>> changes;
    for (int i = from; i < to; ++i)
      changes.push_back([=](Points& p) {
        p.push_back(made(i));
        if (p.size() >= 3 * kChunk) p.dropFront(kChunk);
      });
    return changes;
  };
  const auto then = [](std::vector<std::function<void(Points&)>> a, std::vector<std::function<void(Points&)>> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* name;
    std::function<QelWaypoint(int)> made;
    std::vector<std::function<void(Points&)>> changes;
  } cases[] = {
      {"publications through gaps and lone points", point, publishing(36, 80, point)},
      {"repeated places at the front",
       [&](int i) { return i >= 11 && i <= 14 ? waypoint(i * 10.0 + gapsBefore(i) * 1000.0, at(11)) : point(i); },
       publishing(36, 40, point)},
      {"places equal within a rounding, kept as the front goes and cut off",
       [&](int i) { return i == 13 || i == 30 ? nearly(i, i - 1, 1e-12) : plain(i); },
       then(publishing(36, 75, [&](int i) { return i == 49 || i == 61 ? nearly(i, i - 1, 1e-12) : plain(i); }),
            {[&](Points& p) { p.push_back(nearly(80, 74, 1e-12)); },
             [&](Points& p) { p.set(p.size() - 1, nearly(81, 74, 2e-12)); },
             [&](Points& p) {
               p.push_back(plain(82));
               p.push_back(plain(83));
             },
             [&](Points& p) { p.set(p.size() - 2, plain(84)); },
             [&](Points& p) { p.push_back(nearly(85, 84, 1e-12)); },
             [&](Points& p) { p.dropFront(kChunk); }})},
      {"the front dropped alone, then the last point replaced",
       point,
       {[&](Points& p) { p.dropFront(kChunk); },
        [&](Points& p) { p.replaceBack(point(36)); },
        [&](Points& p) {
          p.push_back(waypoint(370, std::nullopt));
          p.push_back(point(38));
          p.dropFront(kChunk);
        },
        [&](Points& p) { p.replaceBack(point(39)); }}},
      {"two chunks dropped before a lone point, then the points after the first replaced",
       point,
       {[&](Points& p) { p.dropFront(2 * kChunk); },
        [&](Points& p) { p.set(1, waypoint(1250, at(50))); },
        [&](Points& p) { p.push_back(point(51)); }}},
      {"a lone point between gaps replaced by one farther out, then the front dropped",
       plain,
       {[&](Points& p) {
          p.push_back(waypoint(2000, at(40)));
          p.push_back(waypoint(4000, at(41)));
        },
        [&](Points& p) { p.set(p.size() - 2, waypoint(2000, at(100))); },
        [&](Points& p) { p.dropFront(kChunk); }}},
      {"a copy that lost its front and went another way",
       point,
       then({[&](Points& p) {
               p.dropFront(kChunk);
               p.set(p.size() - 3, point(40));
             },
             [&](Points& p) {
               p.push_back(point(41));
               p.dropFront(kChunk);
               p.set(p.size() - 1, waypoint(5000, at(2)));
             }},
            publishing(42, 60, point))},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    QelMercatorProjection p = projectionOverEurope();
    QelTrackPath kept;
    QelTrack t = track("t", "adsb", {});
    for (int i = 0; i < 36; ++i) t.waypoints.push_back(k.made(i));
    kept.entry(t, p);
    for (size_t step = 0; step < k.changes.size(); ++step) {
      SCOPED_TRACE(step);
      k.changes[step](t.waypoints);
      ++t.revision;
      QelTrackPath fresh;
      expectSameTrail(kept.entry(t, p), fresh.entry(t, p));
    }
  }
}

TEST(TrackPathTest, APublicationThatSharesThePointsReadCarriesTheTrailOn) {
  // The trail's merged form goes on from the points kept instead of being merged anew, as it does
  // only when the entry was not rebuilt.
  QelMercatorProjection p = projectionOverEurope();
  QelTrack t = track("t", "adsb", {});
  for (int i = 0; i < 40; ++i) t.waypoints.push_back(waypoint(i * 10.0, QelLocation{51 + 0.01 * i, 8 + 0.013 * (i % 3)}));
  QelTrackPath kept;
  const int level = QelMergedTrail::levelOf(0.001);
  const QelTrackPath::Entry& entry = kept.entry(t, p);
  entry.keepDrawn(level, entry.merged().formFor(entry.path(), level));
  ASSERT_EQ(entry.merged().level, level);

  QelTrack published = t;
  published.waypoints.push_back(waypoint(400, QelLocation{51.4, 8}));
  ASSERT_EQ(published.waypoints.dropFront(QelTrackPoints::kChunkSize), QelTrackPoints::kChunkSize);
  ++published.revision;
  QelTrackPath fresh;
  expectSameTrail(kept.entry(published, p), fresh.entry(published, p));
  EXPECT_EQ(kept.entry(published, p).merged().level, level);
}

TEST(TrackPathTest, PreparedEntriesAreTheOnesEntryBuilds) {
  // Enough tracks for several blocks of jobs on three threads, a replayed one and two that share an
  // id among them; then a publication in which every list was thinned and grew.
  QelMercatorProjection p = projectionOverEurope();
  std::vector<QelTrack> tracks;
  for (int i = 0; i < 300; ++i) {
    // The second "t0" at another revision: entries tell tracks apart by id and revision.
    QelTrack& t = tracks.emplace_back(track(i == 299 ? "t0" : ("t" + std::to_string(i)).c_str(),
                                            i % 7 == 0 ? "aprs" : "adsb", {}, i == 299 ? 7 : 1));
    for (int j = 0; j < 20; ++j)
      t.waypoints.push_back(waypoint(j * 10.0 + (j == 12 ? 900 : 0), QelLocation{51 + 0.01 * (i % 50) + 0.001 * j,
                                                                                  6 + 0.02 * (i / 50) + 0.002 * j}));
  }
  const QelMapTrail replayed({{52, 7, 0}, {52.1, 7.1, 30}});
  const auto trailOf = [&](const std::string& id) { return id == "t5" ? &replayed : nullptr; };
  std::atomic<int> jobsRun{0};
  const QelTrackPath::Runner threads = [&](int count, const std::function<void(int, int)>& job) {
    std::atomic<int> next{0};
    const auto take = [&](int worker) {
      for (int i = next++; i < count; i = next++) {
        job(i, worker);
        ++jobsRun;
      }
    };
    std::thread one(take, 1), two(take, 2);
    take(0);
    one.join();
    two.join();
  };

  QelTrackPath kept;
  for (int publication = 0; publication < 2; ++publication) {
    SCOPED_TRACE(publication);
    if (publication == 1)
      for (QelTrack& t : tracks) {
        t.waypoints.push_back(waypoint(400, QelLocation{54, 9}));
        std::vector<bool> keep(t.waypoints.size(), true);
        keep[0] = keep[3] = false;
        t.waypoints.retain(keep);
        ++t.revision;
      }
    QelTrackList list;
    for (const QelTrack& t : tracks) list.push_back(std::make_shared<const QelTrack>(t));
    jobsRun = 0;
    std::vector<const QelTrackPath::Entry*> listed;
    kept.prepare(list, p, trailOf, threads, 3, &listed);
    EXPECT_GT(jobsRun.load(), 1);
    EXPECT_EQ(kept.count(), 299u);
    // Listed in the list's order, each current, but for the two tracks of one id: they share an
    // entry, current for one of them.
    ASSERT_EQ(listed.size(), list.size());
    int currentOfTheTwo = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      const QelTrack& t = *list[i];
      if (t.id == "t0") currentOfTheTwo += QelTrackPath::isCurrent(*listed[i], t, p);
      else EXPECT_TRUE(QelTrackPath::isCurrent(*listed[i], t, p)) << t.id;
    }
    EXPECT_EQ(currentOfTheTwo, 1);
    for (size_t i = 0; i < list.size(); ++i) {
      const QelTrack& t = *list[i];
      SCOPED_TRACE(t.id);
      QelTrackPath fresh;
      const QelTrackPath::Entry& entry = kept.entry(t, p, trailOf(t.id));
      EXPECT_EQ(&entry, listed[i]);
      expectSameTrail(entry, fresh.entry(t, p, trailOf(t.id)));
    }
  }
}

}  // namespace track_path_cache_test
