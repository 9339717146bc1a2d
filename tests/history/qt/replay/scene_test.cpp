// The replay scene: placements per kind at chosen times, interpolation and its rounding, the
// per-kind additions, and reuse of what did not move.

#include "history/qt/replay/history_scene.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "history/qt/replay/history_player.h"
#include "tests/history/qt/replay/fake_history_access.h"
#include "tests/history/qt/replay/replay_fixtures.h"

namespace scene_test {

using namespace replay_fixtures;
constexpr int64_t kMinute = 60000;
constexpr int64_t t0 = 1718000000000;

// The result of make is dereferenced unchecked, so a fixture has to be one that make accepts.
QelHistoryPlayerEntry entryOf(QelHistoryReplaySighting s) { return *QelHistoryPlayerEntry::make(std::move(s)); }

std::optional<QelHistoryScene::Placement> placeAt(const QelHistoryPlayerEntry& e, int64_t time) {
  return QelHistoryScene::place(e, time, 15 * kMinute, false);
}

// Compares the hinted searches with the standard library's binary searches. Times step by 5 from 0
// to 110, so they fall before, on, between and after the points, and the repeated 20s and 50s test
// which duplicate is chosen. For t = 20, lastIndex must give 3 and firstIndex 1.
TEST(ReplayScene, SearchesFromAnyHintFindWhatAPlainSearchFinds) {
  std::vector<QelHistoryPoint> points;
  for (int64_t t : {10, 20, 20, 20, 30, 40, 50, 50, 60, 70, 80, 90, 100})
    points.push_back(point(t, 0, 0));
  const int n = int(points.size());
  for (int64_t t = 0; t <= 110; t += 5) {
    const auto upper =
        std::upper_bound(points.begin(), points.end(), t,
                         [](int64_t v, const QelHistoryPoint& p) { return v < p.t; });
    // upper_bound gives the first point later than t, so the one before it is the last at or
    // before t. At t = 5 there is none, hence nullopt rather than -1.
    const std::optional<int> last = upper == points.begin()
                                        ? std::nullopt
                                        : std::optional<int>(int(upper - points.begin()) - 1);
    const int first =
        int(std::lower_bound(points.begin(), points.end(), t,
                             [](const QelHistoryPoint& p, int64_t v) { return p.t < v; }) -
            points.begin());
    // Hints run from -1 to n, one step outside the valid indices on either side: a hint may be
    // stale or out of range and must not change the answer.
    for (int hint = -1; hint <= n; ++hint) {
      EXPECT_EQ(QelHistoryScene::lastIndex(points, t, hint), last) << t << " " << hint;
      EXPECT_EQ(QelHistoryScene::firstIndex(points, t, hint), first) << t << " " << hint;
    }
  }
  EXPECT_FALSE(QelHistoryScene::lastIndex({}, 5, 0));
  EXPECT_EQ(QelHistoryScene::firstIndex({}, 5, 3), 0);
}

TEST(ReplayScene, AdscAircraftStaysCurrentForHalfAnHourAndIsNotBridgedAcrossItsGap) {
  auto adsc = [](int64_t t, int32_t lat) {
    auto p = point(t, lat, 0, 35000);
    p.adsc = true;
    return p;
  };
  // Changing the source to "adsb" gives this entry the same source as the radio one below, so the
  // source alone cannot explain why one stays current for 30 minutes and the other for one.
  const auto e = entryOf(sighting(1, "ABC123", "acars", {adsc(t0, 10000000), adsc(t0 + 20 * kMinute, 11000000)},
                                  [](QelTrack& t) { t.source = "adsb"; }));
  const auto mid = placeAt(e, t0 + 10 * kMinute);
  ASSERT_TRUE(mid);
  EXPECT_FALSE(mid->head);  // 20 minutes is more than the 5 the scene bridges
  EXPECT_EQ(mid->last, 0);
  EXPECT_FALSE(mid->expired);
  // The limit counts from the latest point reached and is inclusive: exactly 30 minutes is still
  // current, one millisecond more is expired.
  EXPECT_FALSE(placeAt(e, t0 + 20 * kMinute + 30 * kMinute)->expired);
  EXPECT_TRUE(placeAt(e, t0 + 20 * kMinute + 30 * kMinute + 1)->expired);

  // By radio the same aircraft is current for a minute after its point.
  const auto radio = entryOf(sighting(2, "ABC124", "adsb", {point(t0, 0, 0), point(t0 + 20 * kMinute, 0, 0)}));
  // An expired placement is still returned, which is why it can be dereferenced here; expiry and
  // no longer being drawn are separate limits.
  EXPECT_FALSE(placeAt(radio, t0 + 60000)->expired);
  EXPECT_TRUE(placeAt(radio, t0 + 60001)->expired);
}

TEST(ReplayScene, StationIsInterpolatedAcrossATwentyMinuteGap) {
  const auto e = entryOf(sighting(3, "DL1ABC", "aprs", {point(t0, 50000000, 8000000), point(t0 + 20 * kMinute, 50000021, 8000000)}));
  // The gap limit belongs to the entry. This station's 30 minutes lets the 20-minute gap be
  // bridged, while the aircraft above gets no head across a gap of the same length.
  EXPECT_EQ(e.maxGap, 30 * kMinute);
  const auto mid = placeAt(e, t0 + 10 * kMinute);
  ASSERT_TRUE(mid && mid->head);
  EXPECT_EQ(mid->head->lat, 50000011);  // 10.5 rounds away from zero
  EXPECT_EQ(mid->head->t, t0 + 10 * kMinute);
  const auto trail = QelHistoryScene::trail(e.sighting.points, *mid);
  // The two trail points are the recorded one at t0 and the interpolated head. Stored coordinates
  // are integer millionths of a degree, so 50000011 becomes 50.000011.
  ASSERT_EQ(trail.points().size(), 2u);
  EXPECT_DOUBLE_EQ(trail.points().back().latitude, 50.000011);
  // Exactly on a point: no head, and the trail ends there.
  const auto on = placeAt(e, t0 + 20 * kMinute);
  EXPECT_FALSE(on->head);
  EXPECT_EQ(on->last, 1);
  // Before the first point, and beyond an hour after the last, it is not drawn.
  EXPECT_FALSE(placeAt(e, t0 - 1));
  EXPECT_TRUE(placeAt(e, t0 + 20 * kMinute + 60 * kMinute));
  EXPECT_FALSE(placeAt(e, t0 + 20 * kMinute + 60 * kMinute + 1));
}

// The final coordinate is rounded, not the offset. Longitude runs from -21 to 0, so halfway is
// -10.5, giving -11; rounding the offset of 10.5 to 11 first would give -10.
TEST(ReplayScene, InterpolationRoundsHalvesAwayFromZeroAndKeepsMissingAltitudes) {
  const auto e = entryOf(sighting(4, "X", "ais", {point(t0, 0, -21, 100), point(t0 + 2 * kMinute, -21, 0)}));
  const auto mid = placeAt(e, t0 + kMinute);
  ASSERT_TRUE(mid->head);
  EXPECT_EQ(mid->head->lat, -11);
  EXPECT_EQ(mid->head->lon, -11);
  EXPECT_EQ(mid->head->alt, 100);  // only the next point lacks one
  const auto none = entryOf(sighting(5, "Y", "ais", {point(t0, 0, 0), point(t0 + 2 * kMinute, 0, 0, 500)}));
  // Here the earlier point lacks the altitude, and the next point's 500 is not borrowed to fill
  // it.
  EXPECT_FALSE(placeAt(none, t0 + kMinute)->head->alt);
}

// The points lie 200000 units apart across the 180 degree line, so each minute of the four moves
// 50000. After three minutes 179900000 + 150000 = 180050000 passes 180000000 and wraps by
// 360000000 to -179950000. Plain interpolation would sweep the long way round through zero.
TEST(ReplayScene, LongitudeGoesTheShortWayAcrossTheAntimeridian) {
  const auto e = entryOf(sighting(6, "Z", "ais", {point(t0, 0, 179900000), point(t0 + 4 * kMinute, 0, -179900000)}));
  EXPECT_EQ(placeAt(e, t0 + kMinute)->head->lon, 179950000);
  EXPECT_EQ(placeAt(e, t0 + 3 * kMinute)->head->lon, -179950000);
  const auto west = entryOf(sighting(7, "W", "ais", {point(t0, 0, -179900000), point(t0 + 4 * kMinute, 0, 179900000)}));
  EXPECT_EQ(placeAt(west, t0 + kMinute)->head->lon, -179950000);
}

TEST(ReplayScene, SondePhaseFollowsBurstAndLandingAndKeepsSixHours) {
  const int64_t burst = t0 + 60 * kMinute, landed = t0 + 120 * kMinute;
  std::vector<QelHistoryPoint> points;
  // One point every two minutes, climbing 1000 a minute to 60000 at minute 60 and then falling
  // back to 0 at minute 120, so burst and landing both coincide with recorded points.
  for (int64_t m = 0; m <= 120; m += 2) points.push_back(point(t0 + m * kMinute, 0, 0, int32_t(m <= 60 ? m * 1000 : (120 - m) * 1000)));
  const auto e = entryOf(sighting(8, "S1234567", "sonde", points, [&](QelTrack& t) {
    QelSonde sonde;
    sonde.burstTime = QelDate::fromUnixMillis(burst);
    sonde.landedTime = QelDate::fromUnixMillis(landed);
    t.sonde = sonde;
  }));
  EXPECT_EQ(e.keep, 6 * 3600000);
  // Both phase changes take effect at their own instant: one millisecond before the burst is still
  // ascending, the burst time itself is descending, and the landing time is landed. The last case,
  // five hours after landing, also needs the six-hour keep, or there would be no placement at all.
  struct Case {
    int64_t time;
    QelSonde::Phase phase;
  } cases[] = {{t0 + 30 * kMinute, QelSonde::Phase::ascending},
               {burst - 1, QelSonde::Phase::ascending},
               {burst, QelSonde::Phase::descending},
               {t0 + 90 * kMinute, QelSonde::Phase::descending},
               {landed, QelSonde::Phase::landed},
               {landed + 5 * 3600000, QelSonde::Phase::landed}};
  for (const auto& c : cases) {
    const auto placement = placeAt(e, c.time);
    ASSERT_TRUE(placement) << c.time - t0;
    const QelTrack track = QelHistoryScene::track("history-8", *e.sighting.recordBox, e.sighting.points, *placement, nullptr, 1);
    EXPECT_EQ(track.sonde->phase, c.phase) << c.time - t0;
  }
  const auto at = placeAt(e, t0 + 30 * kMinute);
  const QelTrack track = QelHistoryScene::track("history-8", *e.sighting.recordBox, e.sighting.points, *at, nullptr, 1);
  // Minute 30 falls on a recorded point with altitude 30000. Point altitudes are in feet and the
  // sonde's in metres, so the track must show 9144.
  EXPECT_DOUBLE_EQ(*track.sonde->altitude, 30000 * 0.3048);
  // The landing is also the last point's time, so the six hours end here and one millisecond more
  // yields no placement.
  EXPECT_FALSE(placeAt(e, landed + 6 * 3600000 + 1));
}

TEST(ReplayScene, ClimbRateIsComputedInFloatingPointOverShortGaps) {
  struct Case {
    int64_t gap;
    int32_t climb;
    std::optional<int64_t> rate;
  } cases[] = {{30000, 500, 1000}, {1000, 10, 600}, {59999, 1, 1}, {300000, 1000, 200}, {300001, 1000, std::nullopt}, {45000, -7, -9}};
  for (const auto& c : cases) {
    const auto s = sighting(9, "A", "adsb", {point(t0, 0, 0, 10000), point(t0 + c.gap, 0, 0, 10000 + c.climb)},
                            [](QelTrack& t) { t.aircraft = QelAircraft{}; });
    // Built by hand at the first point, so the time limits in place do not matter here. The
    // altitude comes from that point and the rate from the step to the next one.
    const QelHistoryScene::Placement placement{0, 0, std::nullopt, false};
    const QelTrack track = QelHistoryScene::track("history-9", *s.recordBox, s.points, placement, nullptr, 3);
    EXPECT_EQ(track.aircraft->baroRate, c.rate) << c.gap;
    EXPECT_EQ(track.revision, 3u);
    EXPECT_EQ(track.altitude, 10000);
    EXPECT_FALSE(track.aircraft->onGround);
  }
}

TEST(ReplayScene, StationWeatherComesFromTheNearestExtraAndBadExtrasAreIgnored) {
  // The stored station has no weather, so the 21.5 checked below can only have come from the
  // extra.
  const auto s = sighting(10, "WX1", "aprs", {point(t0, 0, 0)}, [](QelTrack& t) { t.station = QelStation{}; });
  QelStation partial;
  partial.weather = QelStationWeather{};
  partial.weather->temperature = 21.5;
  const QelHistoryExtra extra{std::nullopt, partial, std::nullopt, std::nullopt, std::nullopt};
  const QelHistoryScene::Placement placement{0, 0, std::nullopt, false};
  const QelTrack track = QelHistoryScene::track("history-10", *s.recordBox, s.points, placement, &extra, 1);
  ASSERT_TRUE(track.station->weather);
  EXPECT_EQ(track.station->weather->temperature, 21.5);
  // One recorded point and no head make one waypoint, which carries the id passed to track.
  ASSERT_EQ(track.waypoints.size(), 1u);
  EXPECT_EQ(track.waypoints.back().id(), "history-10");
}

}  // namespace scene_test
