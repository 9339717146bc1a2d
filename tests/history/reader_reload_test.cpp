// The reload of the last hour at launch, on files written by the recorder: the window's edges,
// the journal replayed by a restart, one track per sender, balloons aloft, glider privacy,
// thinning and records that no longer decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "history/history_extra.h"
#include "tests/support/history_reading_fixtures.h"

namespace reader_reload_test {

using history_fixtures::kNoon;
using namespace history_reading_fixtures;

constexpr int64_t kHour = 3600000;

const QelTrack* trackOf(const QelHistoryReader::Reload& reload, const std::string& sender) {
  for (const QelTrack& track : reload.tracks)
    if (track.sender == sender) return &track;
  return nullptr;
}

// A stored point with a time and a location and nothing else.
QelHistoryPoint point(int64_t t, int32_t lat, int32_t lon) {
  QelHistoryPoint p;
  p.t = t;
  p.lat = lat;
  p.lon = lon;
  return p;
}

std::vector<int64_t> times(int64_t t0, int64_t step, int first, int last) {
  std::vector<int64_t> out;
  for (int i = first; i <= last; ++i) out.push_back(t0 + i * step);
  return out;
}

TEST(ReaderReload, TakesTheLastHourWithBothEdgesFromChunksAndJournalAndAgainAfterARestart) {
  ReadingRig rig;
  // Eleven points two minutes apart: the first ten sealed into chunks, the last still journaled.
  const int64_t step = 120000;
  rig.recordEach(aircraftFlight("3C6DD1", kNoon, 11, step));
  {
    auto db = rig.writer();
    ASSERT_GT(history_fixtures::count(*db, "SELECT count(*) FROM track_chunk"), 0);
    ASSERT_EQ(history_fixtures::count(*db, "SELECT count(*) FROM position_tail"), 1);
  }

  struct Case {
    int64_t now;
    std::vector<int64_t> expected;
  };
  const Case cases[] = {
      // from = now - 1 h falls on the fourth point: it is in, the third is not.
      {kNoon + 3 * step + kHour, times(kNoon, step, 3, 10)},
      // The last point lies one millisecond after now.
      {kNoon + 10 * step - 1, times(kNoon, step, 0, 9)},
      // Nothing heard in the last hour.
      {kNoon + 10 * step + kHour + 1, {}},
  };
  for (const Case& c : cases) {
    const auto reload = rig.reader.recentTracks(c.now, nullptr);
    const QelTrack* track = trackOf(reload, "3C6DD1");
    if (c.expected.empty()) {
      EXPECT_TRUE(reload.tracks.empty());
      continue;
    }
    ASSERT_NE(track, nullptr) << c.now;
    EXPECT_EQ(waypointTimes(*track), c.expected) << c.now;
    EXPECT_EQ(track->source, "adsb");
  }

  // A crash leaves the last point journaled; the next start seals it, and the reload reads the
  // same points from the chunks alone.
  const auto before = rig.reader.recentTracks(kNoon + 10 * step, nullptr);
  rig.recorder().closeDatabase();
  history_fixtures::RecorderRig restarted(rig.folder.history());
  ASSERT_EQ(restarted.open(kNoon + 10 * step + 5000), QelHistoryStatus::recording());
  {
    auto db = rig.writer();
    EXPECT_EQ(history_fixtures::count(*db, "SELECT count(*) FROM position_tail"), 0);
  }
  QelHistoryReader fresh(rig.file(), rig.devices, [] { return kNoon; });
  const auto after = fresh.recentTracks(kNoon + 10 * step, nullptr);
  ASSERT_EQ(before.tracks.size(), 1u);
  ASSERT_EQ(after.tracks.size(), 1u);
  EXPECT_EQ(waypointTimes(after.tracks[0]), waypointTimes(before.tracks[0]));
  EXPECT_EQ(after.tracks[0].waypoints, before.tracks[0].waypoints);
}

TEST(ReaderReload, GivesOneTrackPerSenderFromItsNewestSightingWithWaypointIdsOfThatSighting) {
  ReadingRig rig;
  auto first = aircraftFlight("4CA001", kNoon, 2, 60000);
  // Silent for more than the aircraft gap: a second sighting of the same sender.
  auto second = aircraftFlight("4CA001", kNoon + 60000 + 700000, 3, 60000, 51.0);
  second[0] = withRecord(second[0], history_fixtures::track("adsb", "4CA001", second[0].time.unixMillis()));
  rig.recordEach(first);
  rig.recordEach(second);
  const auto ids = rig.sightingIds("4CA001");
  ASSERT_EQ(ids.size(), 2u);

  const auto reload = rig.reader.recentTracks(kNoon + 1200000, nullptr);
  ASSERT_EQ(reload.tracks.size(), 1u);
  const QelTrack& track = reload.tracks[0];
  ASSERT_EQ(track.waypoints.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(track.waypoints[i].id(), std::to_string(ids[1]) + "-" + std::to_string(i));
  EXPECT_EQ(track.waypoints[0].location()->latitude, 51.0);
  EXPECT_EQ(track.waypoints[0].sender(), "4CA001");
  // The stored record, rebuilt with the points: one revision more.
  EXPECT_EQ(track.revision, 1u);
  EXPECT_TRUE(rig.notes.empty());
}

TEST(ReaderReload, BringsBackTheWholeFlightOfABalloonStillAloft) {
  ReadingRig rig;
  // Launched 20 h before `now`, heard every 50 minutes until 6 h before it.
  const int64_t now = kNoon + 24 * kHour;
  const int64_t launch = now - 20 * kHour;
  auto reports = flight(QelTrackKind::balloon, "sonde", "T1234567", launch, 17, 50 * 60000, 48.0, 0.02);
  reports.push_back(history_fixtures::report(QelTrackKind::balloon, "sonde", "T1234567",
                                             now - 6 * kHour, 49.0, 8.0, 30000));
  rig.recordEach(reports);
  ASSERT_EQ(rig.sightingIds("T1234567").size(), 1u);

  const auto aloft = rig.reader.recentTracks(now, nullptr);
  ASSERT_EQ(aloft.tracks.size(), 1u);
  EXPECT_EQ(aloft.tracks[0].waypoints.size(), reports.size());
  EXPECT_EQ(waypointTimes(aloft.tracks[0]).front(), launch);
  // One millisecond later it was last heard more than six hours ago.
  EXPECT_TRUE(rig.reader.recentTracks(now + 1, nullptr).tracks.empty());
}

TEST(ReaderReload, HidesOrStripsGlidersAsTheDeviceDatabaseNowSays) {
  ReadingRig rig;
  rig.devices->table["DD1111"] = {{false, true}};   // not to be tracked
  rig.devices->table["DD2222"] = {{true, false}};   // not to be identified
  rig.record({glider("FLRDD1111", kNoon, 50.0), glider("FLRDD2222", kNoon + 1000, 50.1),
              glider("FLRDD3333", kNoon + 2000, 50.2),
              history_fixtures::aircraft("3C6DD1", kNoon + 3000, 50.3, 8.0)},
             kNoon + 5000);

  for (int round = 0; round < 2; ++round) {
    const auto reload = rig.reader.recentTracks(kNoon + 60000, nullptr);
    EXPECT_EQ(reload.forgotten, std::vector<std::string>{"FLRDD1111"});
    EXPECT_EQ(trackOf(reload, "FLRDD1111"), nullptr);
    const QelTrack* stripped = trackOf(reload, "FLRDD2222");
    ASSERT_NE(stripped, nullptr);
    ASSERT_TRUE(stripped->glider);
    EXPECT_FALSE(stripped->glider->registration);
    EXPECT_FALSE(stripped->glider->competitionNumber);
    EXPECT_EQ(stripped->glider->identified, false);
    const QelTrack* plain = trackOf(reload, "FLRDD3333");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->glider->registration, "D-DD33");
    EXPECT_NE(trackOf(reload, "3C6DD1"), nullptr);
  }
  // Loaded once per reload that meets a glider.
  EXPECT_EQ(rig.devices->loadCalls, 2);
}

TEST(ReaderReload, ThinsPointsThatMeetOnTheMapOnlyWithAnInitialisedProjection) {
  ReadingRig rig;
  // A zigzag, so that at close range every three points span an area.
  auto reports = aircraftFlight("4CA002", kNoon, 6, 60000);
  for (size_t i = 1; i < reports.size(); i += 2) reports[i].position->longitude += 0.01;
  rig.recordEach(reports);
  const int64_t now = kNoon + 10 * 60000;

  QelMercatorProjection far;  // so far out that the whole flight is one map point
  far.isInitialized = true;
  far.zoom = 1e12;
  QelMercatorProjection unset = far;
  unset.isInitialized = false;
  QelMercatorProjection near;  // a kilometre is a thousand map units
  near.isInitialized = true;
  near.zoom = 1.0;

  const int64_t id = rig.sightingId("4CA002");
  const auto thinned = rig.reader.recentTracks(now, &far);
  ASSERT_EQ(thinned.tracks.size(), 1u);
  ASSERT_EQ(thinned.tracks[0].waypoints.size(), 2u);
  EXPECT_EQ(thinned.tracks[0].waypoints[1].id(), std::to_string(id) + "-1");
  EXPECT_EQ(waypointTimes(thinned.tracks[0]), (std::vector<int64_t>{kNoon, kNoon + 5 * 60000}));
  EXPECT_EQ(rig.reader.recentTracks(now, &unset).tracks[0].waypoints.size(), 6u);
  EXPECT_EQ(rig.reader.recentTracks(now, &near).tracks[0].waypoints.size(), 6u);
  EXPECT_EQ(rig.reader.recentTracks(now, nullptr).tracks[0].waypoints.size(), 6u);
}

// The times of the points a live track keeps of reports at `times` (ms) with `interval` (ms).
std::vector<int64_t> liveTimes(const std::vector<int64_t>& times, int64_t interval) {
  QelTrack track = QelTrack::make("3C6DD2", "adsb", std::nullopt, std::nullopt, QelDate::fromUnixMillis(times[0]));
  for (const int64_t t : times) {
    QelWaypoint report;
    report.created = QelDate::fromUnixMillis(t);
    report.location = QelLocation{50.0, 8.0};
    track.add(report, nullptr, report.created, double(interval) / 1000.0);
  }
  return waypointTimes(track);
}

TEST(ReaderReload, KeepsThePointsALiveTrackKeepsAcrossChunksAndJournal) {
  ReadingRig rig;
  // Four reports a second for four seconds around a seal's boundary: those before it sealed into a
  // chunk, the rest journaled.
  rig.recordEach(aircraftFlight("3C6DD2", kNoon - 2000, 17, 250));
  {
    auto db = rig.writer();
    ASSERT_GT(history_fixtures::count(*db, "SELECT count(*) FROM track_chunk"), 0);
    ASSERT_GT(history_fixtures::count(*db, "SELECT count(*) FROM position_tail"), 0);
  }
  const std::vector<int64_t> reported = times(kNoon - 2000, 250, 0, 16);
  struct Case {
    int64_t interval;
    std::vector<int64_t> expected;  // from kNoon
  };
  const Case cases[] = {
      {0, times(-2000, 250, 0, 16)},
      // The first, the report after it (the first is never replaced), then the latest before each
      // next one due on the schedule, across the boundary as if there were none.
      {1000, {-2000, -1250, -250, 750, 1750, 2000}},
      {2000, {-2000, -500, 1500, 2000}},
      {60000, {-2000, 2000}},
  };
  for (const Case& c : cases) {
    const auto reload = rig.reader.recentTracks(kNoon + 10000, nullptr, c.interval);
    ASSERT_EQ(reload.tracks.size(), 1u) << c.interval;
    std::vector<int64_t> expected;
    for (const int64_t t : c.expected) expected.push_back(kNoon + t);
    EXPECT_EQ(waypointTimes(reload.tracks[0]), expected) << c.interval;
    EXPECT_EQ(liveTimes(reported, c.interval), expected) << c.interval;
    // The ids count the points kept.
    EXPECT_EQ(reload.tracks[0].waypoints.back().id(),
              std::to_string(rig.sightingId("3C6DD2")) + "-" + std::to_string(expected.size() - 1));
  }
}

struct ZigzagCase {
  const char* name;
  int perSecond;
  int seconds;
};

// A target that swings from side to side at every report, recorded through the real recorder (the
// older minutes sealed into chunks, the newest journaled) and reloaded at the map the live track
// was kept at: the trail comes back as the live rule kept it, one point a second on the live
// schedule and the swings the map shows, not a point of each whole second that all lie on one side
// of the swing and add nothing to each other.
TEST(ReaderReload, AZigzagTrailComesBackAsTheLiveTrackKeptIt) {
  const ZigzagCase cases[] = {
      {"ten reports a second", 10, 900},
      {"one report a second", 1, 1800},
  };
  QelMercatorProjection map;
  map.extend(QelLocation{42.0, -12.0});
  map.extend(QelLocation{56.0, 12.0});
  for (const ZigzagCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReadingRig rig;
    // Ending five minutes into a seal window: those minutes are journaled.
    const int64_t start = kNoon + 300000 - int64_t{c.seconds} * 1000;
    QelTrack live = QelTrack::make("4CA7B5", "adsb", std::nullopt, std::nullopt, QelDate::fromUnixMillis(start));
    std::vector<QelHistoryItem> second;
    int64_t last = start;
    for (int i = 0; i < c.seconds * c.perSecond; ++i) {
      last = start + int64_t{i} * 1000 / c.perSecond;
      // Microdegrees, as the history stores them.
      const double swing = i % 2 ? 0.4 : -0.4;
      const double lat = std::round((50.0 + 0.0002 * i / c.perSecond + swing) * 1e6) / 1e6;
      const double lon = std::round((8.0 + swing) * 1e6) / 1e6;
      second.emplace_back(history_fixtures::aircraft("4CA7B5", last, lat, lon, 30000));
      QelWaypoint report;
      report.created = QelDate::fromUnixMillis(last);
      report.location = QelLocation{lat, lon};
      live.add(report, &map, report.created, 1.0);
      if ((i + 1) % c.perSecond == 0) {
        rig.record(std::move(second), last + 1000);
        second.clear();
      }
    }
    {
      auto db = rig.writer();
      ASSERT_GT(history_fixtures::count(*db, "SELECT count(*) FROM track_chunk"), 0);
      ASSERT_GT(history_fixtures::count(*db, "SELECT count(*) FROM position_tail"), 0);
    }
    const auto reload = rig.reader.recentTracks(last + 1000, &map, 1000);
    ASSERT_EQ(reload.tracks.size(), 1u);
    const std::vector<int64_t> kept = waypointTimes(reload.tracks[0]);
    const std::vector<int64_t> expected = waypointTimes(live);
    ASSERT_GT(expected.size(), size_t(c.seconds) * 9 / 10);
    EXPECT_NEAR(double(kept.size()), double(expected.size()), 0.05 * double(expected.size()));
    // The last five minutes as the live track holds them.
    const auto lastMinutes = [&](const std::vector<int64_t>& times) {
      return std::vector<int64_t>(std::lower_bound(times.begin(), times.end(), last - 300000), times.end());
    };
    EXPECT_EQ(lastMinutes(kept), lastMinutes(expected));
  }
}

TEST(ThinHistoryPoints, RemovesTheMiddleOfThreeBelowHalfAnAreaOfFifty) {
  QelMercatorProjection map;
  map.isInitialized = true;
  map.zoom = 1.0;
  map.xRatio = 1.0;
  map.yRatio = 1.0;
  // Longitude steps of d degrees are d × 111319.49 map units; latitude stays 0.
  // A straight line along the equator has no area at all: only the ends stay.
  const std::vector<QelHistoryPoint> line = {point(1, 0, 0), point(2, 0, 1000), point(3, 0, 2000),
                                             point(4, 0, 3000)};
  EXPECT_EQ(thinHistoryPoints(line, map).size(), 2u);
  // A corner with a box of about 111 × 111 units keeps its middle.
  const std::vector<QelHistoryPoint> corner = {point(1, 0, 0), point(2, 0, 1000), point(3, 1000, 1000)};
  EXPECT_EQ(thinHistoryPoints(corner, map).size(), 3u);
  // Two points are never thinned.
  EXPECT_EQ(thinHistoryPoints({point(1, 0, 0), point(2, 0, 0)}, map).size(), 2u);
}

// The rule as written, each point projected as the map projects it.
std::vector<QelHistoryPoint> thinnedByTheRule(const std::vector<QelHistoryPoint>& points,
                                              const QelMercatorProjection& map) {
  std::vector<QelHistoryPoint> kept;
  std::vector<QelPoint> onMap;
  for (const QelHistoryPoint& point : points) {
    kept.push_back(point);
    onMap.push_back(*map.point(QelLocation{point.lat / 1e6, point.lon / 1e6}));
    const size_t n = kept.size();
    if (n < 3) continue;
    const QelPoint a = onMap[n - 3], b = onMap[n - 2], c = onMap[n - 1];
    const double w = std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x});
    const double h = std::max({a.y, b.y, c.y}) - std::min({a.y, b.y, c.y});
    if (0.5 * w * h < 50.0) {
      kept.erase(kept.end() - 2);
      onMap.erase(onMap.end() - 2);
    }
  }
  return kept;
}

TEST(ThinHistoryPoints, KeepsAndDropsExactlyWhatTheRuleDoesAtEveryScaleAndLatitude) {
  std::mt19937 random(52);
  struct Scale {
    double zoom, yRatio;
    int32_t step;  // largest move between points, in millionths of a degree
    int32_t lat0;
  };
  const Scale scales[] = {{250, 1, 20000, 48000000},   {250, 1, 3000, 51000000},
                          {2, 1, 50, -33000000},       {1e4, 1, 200000, 70000000},
                          {30, -2.5, 1000, 0},         {100, 1, 5000, 89490000},
                          {100, 1, 5000, -89490000},   {0.5, 0.001, 3000, 10000000}};
  for (const Scale& scale : scales) {
    QelMercatorProjection map;
    map.isInitialized = true;
    map.zoom = scale.zoom;
    map.yRatio = scale.yRatio;
    map.xRatio = 1.5;
    map.height = 4000;
    map.minY = QelMercatorProjection::mercatorY(scale.lat0 / 1e6) / map.zoom;
    std::uniform_int_distribution<int32_t> move(-scale.step, scale.step);
    for (int round = 0; round < 20; ++round) {
      std::vector<QelHistoryPoint> points(200);
      int32_t lat = scale.lat0, lon = 8000000;
      for (size_t i = 0; i < points.size(); ++i) {
        // Runs of straight moves, standing still and zigzags.
        if (i % 40 < 10) {
          lat += scale.step / 2;
        } else if (i % 40 < 15) {
        } else {
          lat = std::clamp(lat + move(random), -90000000, 90000000);
          lon += move(random);
        }
        points[i].t = int64_t(i);
        points[i].lat = lat;
        points[i].lon = lon;
      }
      const auto expected = thinnedByTheRule(points, map);
      EXPECT_EQ(thinHistoryPoints(points, map), expected) << scale.zoom << " " << scale.lat0;
    }
  }
}

TEST(HistoryTrackPoints, AreThePointsOfTheWaypointsOfEachStoredPoint) {
  QelHistoryExtra vessel;
  vessel.vessel.emplace();
  vessel.vessel->name = "NORDLYS";
  QelHistoryExtra station;
  station.station.emplace();
  station.station->comment = "mobile";
  QelHistoryExtra sonde;
  sonde.sonde.emplace();
  sonde.sonde->frame = 77;
  const auto bytes = [](const QelHistoryExtra& extra) { return extra.encoded(); };
  const std::vector<uint8_t> notJson = {'{', '"', 'v'};
  std::vector<QelHistoryPoint> points;
  for (int i = 0; i < 30; ++i) points.push_back(point(kNoon + i * 1000, 50000000 + i, -8000000 - i));
  // Numbers at their ends, flags, and extras that repeat, change, fail to decode and stop.
  points[1].alt = std::numeric_limits<int32_t>::min();
  points[1].speed = 0;
  points[1].heading = 359;
  points[2].alt = std::numeric_limits<int32_t>::max();
  points[2].relayed = true;
  points[3].adsc = true;
  points[3].lat = -90000000;
  points[3].lon = 180000000;
  for (int i = 4; i < 8; ++i) points[size_t(i)].extra = bytes(vessel);
  points[8].extra = bytes(station);
  points[10].extra = bytes(station);
  points[11].extra = notJson;
  points[12].extra = bytes(sonde);
  points[13].extra = std::vector<uint8_t>();
  points[14].extra = bytes(sonde);
  points[29].t = -5;

  const std::string sender = "211000001";
  for (const int64_t sighting : {int64_t{7}, int64_t{123456789012}, int64_t{-3}}) {
    std::vector<QelWaypoint> waypoints;
    for (size_t i = 0; i < points.size(); ++i)
      waypoints.push_back(qelHistoryPointWaypoint(
          points[i], std::to_string(sighting) + "-" + std::to_string(i), sender));
    const QelTrackPoints made = qelHistoryTrackPoints(sighting, points, sender);
    EXPECT_EQ(made, QelTrackPoints(waypoints)) << sighting;
    EXPECT_EQ(made.plainForm(), waypoints) << sighting;
  }
  EXPECT_TRUE(qelHistoryTrackPoints(1, {}, sender).empty());
}

TEST(ReaderReload, BuildsAFreshTrackWhenTheRecordIsMissingOrNoLongerDecodes) {
  ReadingRig rig;
  // An internet aircraft without any record, and one whose record is damaged afterwards.
  rig.record({history_fixtures::report(QelTrackKind::aircraft, "adsbJson", "4CA003@net", kNoon, 50.0, 8.0),
              withRecord(history_fixtures::aircraft("4CA004", kNoon + 1000, 50.5, 8.0),
                         history_fixtures::track("adsb", "4CA004"))},
             kNoon + 5000);
  const int64_t damaged = rig.sightingId("4CA004");
  rig.writer()->prepareUncached("UPDATE sighting_record SET record = x'7b2269' WHERE sighting_id = ?1")
      ->bind(damaged)
      .run();

  rig.clockNow = kNoon + 77000;
  const auto reload = rig.reader.recentTracks(kNoon + 60000, nullptr);
  ASSERT_EQ(reload.tracks.size(), 2u);
  const QelTrack* internet = trackOf(reload, "4CA003@net");
  ASSERT_NE(internet, nullptr);
  EXPECT_EQ(internet->source, "adsbJson");
  EXPECT_EQ(internet->origin, QelTrackOrigin::internet);
  EXPECT_EQ(internet->configId, history_fixtures::radioConfig());
  EXPECT_EQ(internet->created.unixMillis(), kNoon + 77000);
  EXPECT_EQ(internet->revision, 1u);
  const QelTrack* fallback = trackOf(reload, "4CA004");
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->origin);
  EXPECT_EQ(fallback->waypoints.size(), 1u);
  ASSERT_EQ(rig.notes.size(), 1u);
  EXPECT_NE(rig.notes[0].find("sighting " + std::to_string(damaged)), std::string::npos);
}

}  // namespace reader_reload_test
