/*
 * Exercises how a track takes in reports: when it stores a point, how latest values and kind
 * records merge, how update time and revision move, and how points are thinned. Most tests build a
 * track, feed it fixture reports through add with an explicit "now", then inspect its public
 * fields, so no clock is involved. A projection argument turns thinning on and a null pointer
 * turns it off, which lets storage rules be tested apart from geometry. The later tests pin the
 * JSON form, equality and hashing, and run eight kinds of target through the whole path from make
 * to a JSON round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "model/track.h"
#include "tests/model/track_fixtures.h"

namespace track_test {

using namespace track_fixtures;

QelTrack radioTrack(const char* sender = "a1b2c3", const char* source = "adsb") {
  return QelTrack::make(sender, source, std::nullopt, QelTrackOrigin::radio, at(kT0));
}

// The flag has to be set here because add leaves the points unthinned when the projection is not
// initialized; the remaining members keep their defaults.
QelMercatorProjection projection() {
  QelMercatorProjection p;
  p.isInitialized = true;
  return p;
}

// Half the bounding box of three locations in map points, measured as the thinning measures it.
double halfBoxArea(const QelMercatorProjection& p, const std::vector<QelLocation>& locations) {
  // The extremes start inverted so that the first location sets all four. One location gives an
  // area of 0, but an empty list would give infinity rather than 0.
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const auto& location : locations) {
    // The result of point() is dereferenced unchecked, so callers must pass locations that this
    // projection can map.
    const QelPoint point = *p.point(location);
    minX = std::min(minX, point.x);
    maxX = std::max(maxX, point.x);
    minY = std::min(minY, point.y);
    maxY = std::max(maxY, point.y);
  }
  // This is half the box, not the area of the triangle: three points on a straight diagonal still
  // give a positive value, which the threshold test below relies on.
  return 0.5 * (maxX - minX) * (maxY - minY);
}

// Feeds the locations to a fresh track and returns how many points survive. Null for the
// projection counts them without thinning.
size_t pointsAfterAdding(const std::vector<QelLocation>& locations,
                         const QelMercatorProjection* p) {
  QelTrack track = radioTrack();
  int64_t millis = kT0;
  for (const auto& location : locations) {
    // Each report is a second newer than the last, because one that repeats the time of the stored
    // point is treated as superseded and would add nothing.
    millis += 1000;
    track.add(waypoint("a1b2c3", millis, location), p, at(millis));
  }
  return track.waypoints.size();
}

TEST(Track, MakeGivesANewIdentityAndTheCreationTime) {
  const QelTrack a = QelTrack::make("s", "ais", QelUuid::random(), QelTrackOrigin::internet, at(kT0));
  const QelTrack b = QelTrack::make("s", "ais", std::nullopt, std::nullopt, at(kT0));
  // A UUID in text form is 32 hex digits and 4 hyphens, hence 36 characters.
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_TRUE(QelUuid::parse(a.id).has_value());
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.created, at(kT0));
  // The update time starts at the creation time even though no report has arrived; it is held as a
  // plain number, so it is compared with sinceReference.
  EXPECT_EQ(a.updated, at(kT0).sinceReference);
  EXPECT_FALSE(a.expired);
  EXPECT_EQ(a.revision, 0u);
  EXPECT_TRUE(a.waypoints.empty());
}

TEST(Track, FirstPositionedReportIsStoredAndLatestValuesFollowAcceptedReports) {
  QelTrack track = radioTrack();
  QelWaypoint first = waypoint("a1b2c3", kT0);
  first.callsign = "DLH4AB";
  first.altitude = 35000;
  first.aircraft = aircraft();
  // Now is 10 ms later than the report, so the update time checked below shows which of the two
  // was used.
  EXPECT_TRUE(track.add(first, nullptr, at(kT0 + 10)));
  EXPECT_EQ(track.revision, 1u);
  ASSERT_EQ(track.waypoints.size(), 1u);
  EXPECT_FALSE(track.waypoints[0].aircraft().has_value());  // the full state lives in the track
  EXPECT_EQ(track.updated, at(kT0 + 10).sinceReference);
  EXPECT_EQ(track.callsign, "DLH4AB");

  // Without a location: latest values and kind record move, nothing is stored, no update time.
  QelWaypoint noPosition = waypoint("a1b2c3", kT0 + 1000, std::nullopt);
  noPosition.callsign = "";
  noPosition.altitude = 35100;
  noPosition.speed = 450;
  noPosition.heading = 90;
  noPosition.aircraft = aircraft();
  EXPECT_FALSE(track.add(noPosition, nullptr, at(kT0 + 5000)));
  EXPECT_EQ(track.revision, 2u);
  EXPECT_EQ(track.waypoints.size(), 1u);
  EXPECT_EQ(track.updated, at(kT0 + 10).sinceReference);
  EXPECT_EQ(track.callsign, "DLH4AB");  // an empty callsign never replaces
  EXPECT_EQ(track.altitude, 35100);
  EXPECT_EQ(track.speed, 450);
  EXPECT_EQ(track.heading, 90);
  // Each fixture aircraft carries a count of 2 under key 3, so two reports give 2 + 2 = 4,
  // although the second one had no position.
  EXPECT_EQ(track.aircraft->sbsCounts, (QelAircraft::SbsCounts{{3, 4}}));  // counters added

  // A report that carries nothing still counts as a change.
  EXPECT_FALSE(track.add(waypoint("a1b2c3", kT0, std::nullopt), nullptr, at(kT0)));
  // The revision counts calls to add, not stored points: three reports so far, one point.
  EXPECT_EQ(track.revision, 3u);
  EXPECT_EQ(track.altitude, 35100);
}

TEST(Track, SupersededReportStillNamesTheTargetAndMergesItsKindRecord) {
  QelTrack track = QelTrack::make("211000000@net", "ais", std::nullopt, QelTrackOrigin::internet,
                                  at(kT0));
  QelWaypoint first = waypoint("211000000@net", kT0);
  first.speed = 10;
  first.vessel = vessel();
  ASSERT_TRUE(track.add(first, nullptr, at(kT0)));

  // Has the same creation time as the stored point but another place and speed. The time alone
  // makes it superseded, so the new place is not stored and the speed stays at 10.
  QelWaypoint repeat = waypoint("211000000@net", kT0, QelLocation{53, 14});
  repeat.callsign = "PHAB";
  repeat.speed = 11;
  repeat.vessel = vessel();
  EXPECT_FALSE(track.add(repeat, nullptr, at(kT0 + 1000)));
  EXPECT_EQ(track.waypoints.size(), 1u);
  EXPECT_EQ(track.speed, 10);
  // The callsign is taken even from a superseded report, unlike the speed, because it names the
  // target rather than describing a moment.
  EXPECT_EQ(track.callsign, "PHAB");
  // Each fixture vessel counts 3 messages under key 1, so the superseded report still brings the
  // sum to 6.
  EXPECT_EQ(track.vessel->messageCounts, (QelVessel::MessageCounts{{1, 6}}));
  EXPECT_EQ(track.revision, 2u);
}

TEST(Track, UpdateTimeOfRadioAndInternetTracks) {
  QelTrack radio = radioTrack();
  radio.add(waypoint("a1b2c3", kT0 + 60000), nullptr, at(kT0 + 1000));
  EXPECT_EQ(radio.updated, at(kT0 + 1000).sinceReference);  // now, whatever the report says

  // Internet by sender, by origin, or both: never backwards, never past now.
  for (QelTrack internet : {QelTrack::make("A1B2C3@net", "adsb", std::nullopt, std::nullopt, at(kT0)),
                            QelTrack::make("A1B2C3", "adsb", std::nullopt, QelTrackOrigin::internet,
                                           at(kT0))}) {
    const std::string sender = internet.sender;
    internet.updated = at(kT0).sinceReference;
    // Three steps trace the rule. A report 30 s old leaves the time at kT0, one at +500 ms moves
    // it there, and one at +90 s is cut to now, +2000 ms.
    internet.add(waypoint(sender, kT0 - 30000), nullptr, at(kT0 + 1000));
    EXPECT_EQ(internet.updated, at(kT0).sinceReference) << sender;
    internet.add(waypoint(sender, kT0 + 500), nullptr, at(kT0 + 1000));
    EXPECT_EQ(internet.updated, at(kT0 + 500).sinceReference) << sender;
    internet.add(waypoint(sender, kT0 + 90000), nullptr, at(kT0 + 2000));
    EXPECT_EQ(internet.updated, at(kT0 + 2000).sinceReference) << sender;
    // The clamping concerns the update time only: the late report and the one from the future are
    // stored as points too.
    EXPECT_EQ(internet.waypoints.size(), 3u);
  }
}

TEST(Track, ThinningDropsTheMiddleOfThreePointsWhoseBoxIsSmall) {
  const QelMercatorProjection p = projection();
  // A box of zero height loses its middle point however wide it is.
  const std::vector<QelLocation> flat = {{10, 0}, {10, 50}, {10, 100}};
  EXPECT_EQ(pointsAfterAdding(flat, &p), 2u);
  EXPECT_EQ(pointsAfterAdding(flat, nullptr), 3u);
  QelMercatorProjection uninitialised = p;
  uninitialised.isInitialized = false;
  EXPECT_EQ(pointsAfterAdding(flat, &uninitialised), 3u);

  // A short diagonal, scaled so that half its box is exactly 50 map points: kept; a hair less:
  // thinned.
  const std::vector<QelLocation> diagonal = {{0, 0}, {0.001, 0.001}, {0.002, 0.002}};
  QelMercatorProjection scaled = p;
  // The division brings half the box close to 50, but rounding can leave it slightly off, and the
  // boundary check needs the exact value.
  scaled.xRatio = 50.0 / halfBoxArea(scaled, diagonal);
  // Moves the ratio by one representable double at a time, up when the area is below 50 and down
  // otherwise. The limit of 64 steps keeps the loop finite if rounding skips over 50.
  for (int i = 0; i < 64 && halfBoxArea(scaled, diagonal) != 50.0; ++i)
    scaled.xRatio = std::nextafter(scaled.xRatio, halfBoxArea(scaled, diagonal) < 50 ? 1e9 : 0.0);
  // Stops the test if the search did not land on 50 exactly, since the next expectation would then
  // say nothing about the boundary.
  ASSERT_EQ(halfBoxArea(scaled, diagonal), 50.0);
  EXPECT_EQ(pointsAfterAdding(diagonal, &scaled), 3u);
  // The smallest possible step down in the ratio; the assertion after it confirms that the step
  // was not lost in rounding before the thinning is tried.
  scaled.xRatio = std::nextafter(scaled.xRatio, 0.0);
  ASSERT_LT(halfBoxArea(scaled, diagonal), 50.0);
  EXPECT_EQ(pointsAfterAdding(diagonal, &scaled), 2u);

  // Only the last three are looked at, and a removed point stays removed.
  const std::vector<QelLocation> walk = {{10, 0}, {10, 1}, {10, 2}, {11, 2}, {12, 2}};
  QelTrack track = radioTrack();
  int64_t millis = kT0;
  std::vector<QelLocation> kept;
  for (const auto& location : walk) {
    millis += 1000;
    track.add(waypoint("a1b2c3", millis, location), &p, at(millis));
  }
  for (const auto& w : track.waypoints) kept.push_back(*w.location());
  EXPECT_EQ(kept, (std::vector<QelLocation>{{10, 0}, {10, 2}, {12, 2}}));
}

// Copies of a track share what its last thinning projected until one of them thins again: a copy
// that thins apart, at another projection, and the track it was copied from each thin as a track
// of their own would.
TEST(Track, CopiesThinApartAsTracksOfTheirOwn) {
  const QelMercatorProjection p = projection();
  // At `near` no middle point of the walk is small enough to go; at `p` each one is.
  QelMercatorProjection near = p;
  near.xRatio = p.xRatio * 1e6;
  near.yRatio = p.yRatio * 1e6;
  near.zoom = 20;
  // This track is never copied, so it is the reference for the one that is copied in every round.
  QelTrack alone = radioTrack();
  QelTrack track = radioTrack();
  std::vector<QelTrack> held;
  int64_t millis = kT0;
  for (int i = 0; i < 8; ++i) {
    millis += 1000;
    const QelLocation location{10.0 + 0.001 * i, 0.001 * (i % 2)};
    const QelLocation aside{10.0 + 0.001 * i, 0.002};
    // Taken before this round's report, so it starts from the same points as the track and may
    // share the coordinates projected at p.
    QelTrack apart = track;
    QelTrack fresh(track, track.waypoints);  // the same points, nothing projected yet
    // These copies stay alive to the end of the test, so later additions to the track must leave
    // their points untouched.
    held.push_back(track);
    const QelWaypoint sideways = waypoint("a1b2c3", millis, aside);
    apart.add(sideways, &near, at(millis));
    fresh.add(sideways, &near, at(millis));
    // Only the points are compared, because building fresh from a list of points has already
    // raised its revision by one.
    EXPECT_EQ(apart.waypoints, fresh.waypoints) << i;

    const QelWaypoint report = waypoint("a1b2c3", millis, location);
    alone.add(report, &p, at(millis));
    // Runs after apart has thinned at the other projection. If that had altered shared state, the
    // track would now differ from alone.
    track.add(report, &p, at(millis));
    EXPECT_EQ(track.waypoints, alone.waypoints) << i;
  }
  EXPECT_EQ(track.waypoints.size(), 2u);
  // Copy i was taken before report i: it holds 0, then 1, then 2 points, and stays at 2 because
  // each later report thins one away.
  for (size_t i = 0; i < held.size(); ++i)
    EXPECT_EQ(held[i].waypoints.size(), std::min<size_t>(i, 2)) << i;
}

// One feed for the interval test. The case name goes into the failure trace, and the kept times
// identify points, so the report times within a case must differ.
struct PointIntervalCase {
  const char* name;
  // In seconds, while the two lists are in milliseconds. Zero turns the limit off.
  double interval;
  std::vector<int64_t> reports;  // milliseconds after kT0
  std::vector<int64_t> kept;     // the reports whose points the track keeps
};

// At most one point a second: a report sooner replaces the last point, the schedule of points
// follows the feed's own rhythm, and the thinning is not needed for it (no projection here).
TEST(Track, APointIntervalKeepsOnePointASecondAndEveryReportOfASteadyFeed) {
  // The limit is not a minimum gap: in the steady feed 1850 follows 1200 by only 650 ms and both
  // stay, since the feed averages about one report a second. In each case the newest report is the
  // last point, even when it comes early.
  const PointIntervalCase cases[] = {
      {"a new track's burst keeps its first point and its latest report", 1.0,
       {0, 50, 100, 150, 200, 250, 300, 350, 400, 450}, {0, 450}},
      {"a burst after an on-time point keeps one point of the burst", 1.0,
       {0, 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700}, {0, 1700}},
      {"a burst after a silence keeps its first report and its latest", 1.0,
       {0, 5000, 5100, 5200, 5300, 5400, 5500, 5600, 5700}, {0, 5000, 5700}},
      {"a steady feed keeps every report, however they straddle the seconds", 1.0,
       {0, 1200, 1850, 3150, 3800, 5000, 6200, 6900, 8100},
       {0, 1200, 1850, 3150, 3800, 5000, 6200, 6900, 8100}},
      {"reports just past every second boundary and just before it", 1.0,
       {-100, 1050, 1950, 3050, 3950, 5050}, {-100, 1050, 1950, 3050, 3950, 5050}},
      {"ten reports a second keep one a second", 1.0,
       {0,    100,  200,  300,  400,  500,  600,  700,  800,  900,  1000, 1100, 1200, 1300, 1400,
        1500, 1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700, 2800, 2900},
       {0, 800, 1800, 2800, 2900}},
      {"a report after a silence starts the schedule again and stays", 1.0,
       {0, 1000, 10000, 10500, 11000}, {0, 1000, 10000, 11000}},

      {"without an interval every report is a point", 0.0, {0, 100, 200}, {0, 100, 200}},
  };
  for (const PointIntervalCase& c : cases) {
    SCOPED_TRACE(c.name);
    QelTrack track = radioTrack();
    for (size_t i = 0; i < c.reports.size(); ++i) {
      const int64_t millis = kT0 + c.reports[i];
      // The result is true even when the report replaces the last point instead of adding one. The
      // place alternates between two latitudes, so neighbouring reports differ in position.
      EXPECT_TRUE(track.add(waypoint("a1b2c3", millis, QelLocation{52.5 + 0.1 * double(i % 2), 13.4}),
                            nullptr, at(millis), c.interval));
    }
    std::vector<int64_t> kept;
    // Points are recognised by their creation time relative to kT0, so a replaced point must carry
    // the time of the report that replaced it.
    for (const QelTrackPoint& point : track.waypoints) kept.push_back(point.created().unixMillis() - kT0);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(Track, ThinningSkipsALastThreeWithAPointWithoutLocation) {
  const QelMercatorProjection p = projection();
  QelTrack track = radioTrack();
  // A point without location cannot come in through add, which does not store such reports, so the
  // track is rebuilt from a list that contains one.
  const QelTrack rebuilt(track, {waypoint("a1b2c3", kT0, QelLocation{10, 0}),
                                 waypoint("a1b2c3", kT0 + 1, std::nullopt)});
  track = rebuilt;
  // With a location in the middle point, the box of these three could be flat and thinned; without
  // one there is nothing to measure and all three stay.
  EXPECT_TRUE(track.add(waypoint("a1b2c3", kT0 + 2, QelLocation{10, 1}), &p, at(kT0)));
  EXPECT_EQ(track.waypoints.size(), 3u);
}

TEST(Track, RebuildReplacesThePointsAndRaisesTheRevision) {
  QelTrack track = radioTrack();
  track.callsign = "X";
  track.revision = 7;
  track.waypoints = {waypoint("a1b2c3", kT0)};
  const std::vector<QelWaypoint> points = {waypoint("a1b2c3", kT0 + 1), waypoint("a1b2c3", kT0 + 2)};
  const QelTrack rebuilt(track, points);
  EXPECT_EQ(rebuilt.revision, 8u);
  EXPECT_EQ(rebuilt.waypoints, points);
  // Copying the track and changing just the points and the revision shows that the rebuild carries
  // over everything else, such as the callsign.
  QelTrack expected = track;
  expected.waypoints = points;
  expected.revision = 8;
  EXPECT_EQ(rebuilt, expected);

  // The revision is unsigned and wraps from its maximum to 0, both on a rebuild and on add, so a
  // higher revision does not strictly mean a newer track.
  track.revision = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(QelTrack(track, {}).revision, 0u);
  QelTrack adding = track;
  adding.add(waypoint("a1b2c3", kT0, std::nullopt), nullptr, at(kT0));
  EXPECT_EQ(adding.revision, 0u);
}

TEST(Track, JsonFormPinsMemberNamesAndRequiredMembers) {
  // Only required members are set. Optional ones that are empty must be left out of the text
  // rather than written as null, while false, 0 and the empty list are written.
  QelTrack track;
  track.id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  track.sender = "a1b2c3";
  track.source = "adsb";
  track.created = at(kT0);
  // The fraction .25 is exact in binary, so the text and the value read back can be compared
  // exactly.
  track.updated = 787593600.25;
  EXPECT_EQ(track.toJson().jsonText(),
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sender":"a1b2c3","source":"adsb",)"
            R"("created":1765900800000,"updated":787593600.25,"expired":false,"waypoints":[],)"
            R"("revision":0})");
  EXPECT_EQ(QelTrack::fromJson(track.toJson()), track);

  // Given in lower case but written in upper case below; reading accepts either.
  track.configId = QelUuid::parse("0b3c2a9e-1d4f-4e2a-9c1b-2f3e4d5c6b7a");
  track.origin = QelTrackOrigin::internet;
  track.callsign = "DLH4AB";
  track.altitude = 35000;
  track.speed = 450;
  track.heading = 271;
  track.aircraft = QelAircraft{};
  track.expired = true;
  // The largest 64-bit value does not fit a double exactly, so this fails if the number passes
  // through floating point on the way out or in.
  track.revision = std::numeric_limits<uint64_t>::max();
  QelWaypoint point;
  point.id = "P";
  point.sender = "a1b2c3";
  point.created = at(kT0);
  track.waypoints = {point};
  const std::string text = track.toJson().jsonText();
  EXPECT_EQ(text,
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sender":"a1b2c3","source":"adsb",)"
            R"("configId":"0B3C2A9E-1D4F-4E2A-9C1B-2F3E4D5C6B7A","origin":"internet",)"
            R"("created":1765900800000,"callsign":"DLH4AB","altitude":35000,"speed":450,)"
            R"("heading":271,"aircraft":{"sbsCounts":{}},"updated":787593600.25,"expired":true,)"
            R"("waypoints":[{"id":"P","created":1765900800000,"sender":"a1b2c3"}],)"
            R"("revision":18446744073709551615})");
  EXPECT_EQ(QelTrack::fromJson(*QelJsonValue::parse(text)), track);

  // Holds the required members except waypoints and revision, so each case can supply, omit or
  // spoil those two. Appended members must begin with a comma.
  const std::string minimal =
      R"("id":"i","sender":"s","source":"adsb","created":0,"updated":0,"expired":false)";
  const auto read = [&](const std::string& members) {
    return QelTrack::fromJson(*QelJsonValue::parse("{" + minimal + members + "}"));
  };
  // Null in an optional member reads as absent and an unknown member is ignored, whereas null for
  // the required waypoints is an error below.
  EXPECT_EQ(read(R"(,"waypoints":[],"revision":0,"configId":null,"origin":null,"zzz":[])").origin,
            std::nullopt);
  EXPECT_EQ(read(R"(,"waypoints":[],"revision":0,"configId":"0b3c2a9e-1d4f-4e2a-9c1b-2f3e4d5c6b7a")")
                .configId,
            track.configId);
  // Covers missing members, wrong types, a revision below 0 and one past the 64-bit maximum, an
  // origin in the wrong letter case, a bad UUID, a point without its creation time, and an empty
  // station.
  for (const char* bad : {
           R"(,"revision":0)", R"(,"waypoints":[])", R"(,"waypoints":null,"revision":0)",
           R"(,"waypoints":{},"revision":0)", R"(,"waypoints":[],"revision":-1)",
           R"(,"waypoints":[],"revision":18446744073709551616)",
           R"(,"waypoints":[],"revision":0,"origin":"Radio")",
           R"(,"waypoints":[],"revision":0,"configId":"not-a-uuid")",
           R"(,"waypoints":[{"id":"P","sender":"s"}],"revision":0)",
           R"(,"waypoints":[],"revision":0,"station":{})"})
    EXPECT_THROW(read(bad), QelJsonDecodeError) << bad;
  // Whole objects are spelled out here because these cases spoil members that the shared text
  // supplies: a number for expired, no updated, no source.
  for (const char* bad : {
           R"({"id":"i","sender":"s","source":"a","created":0,"updated":0,"expired":0,"waypoints":[],"revision":0})",
           R"({"id":"i","sender":"s","source":"a","created":0,"expired":false,"waypoints":[],"revision":0})",
           R"({"id":"i","sender":"s","created":0,"updated":0,"expired":false,"waypoints":[],"revision":0})"})
    EXPECT_THROW(QelTrack::fromJson(*QelJsonValue::parse(bad)), QelJsonDecodeError) << bad;
}

TEST(Track, NonFiniteNumbersAreNotWritten) {
  QelTrack track = radioTrack();
  track.updated = std::numeric_limits<double>::infinity();
  EXPECT_THROW(track.toJson(), QelTrackEncodeError);
  // Back to a finite value, so that the second exception can come only from the NaN inside the
  // point.
  track.updated = 0;
  track.waypoints = {waypoint("s", kT0, QelLocation{1, std::nan("")})};
  EXPECT_THROW(track.toJson(), QelTrackEncodeError);
}

TEST(Track, EqualityAndHashTakeEveryField) {
  QelTrack a = radioTrack();
  a.add(waypoint("a1b2c3", kT0), nullptr, at(kT0));
  const QelTrack b = a;
  EXPECT_EQ(std::hash<QelTrack>()(a), std::hash<QelTrack>()(b));
  QelTrack revision = b;
  ++revision.revision;
  QelTrack pointId = b;
  // A stored point is not itself a waypoint, so it is converted to one, edited and put back with
  // set.
  QelWaypoint otherId = pointId.waypoints[0].waypoint();
  otherId.id = "other";
  pointId.waypoints.set(0, otherId);
  QelTrack updated = b;
  // Negative and positive zero compare equal, so they must hash equally too; hashing the raw bits
  // of the double would break that.
  updated.updated = -0.0;
  QelTrack zero = b;
  zero.updated = 0.0;
  EXPECT_NE(revision, a);
  EXPECT_NE(pointId, a);
  EXPECT_EQ(updated, zero);
  EXPECT_EQ(std::hash<QelTrack>()(updated), std::hash<QelTrack>()(zero));
  // Unequal tracks may share a hash in general; this checks that the revision contributes to it.
  EXPECT_NE(std::hash<QelTrack>()(revision), std::hash<QelTrack>()(a));
}

// One kind of target, with how to fill its reports and what must result. The source, sender and
// origin go to make, so they decide the kind before a report arrives.
struct KindCase {
  // Compared with the result of qelTrackKindName, so it is an expected value as well as a label.
  const char* name;
  const char* source;
  const char* sender;
  QelTrackOrigin origin;
  // The i-th report (0...3), all at the same place.
  std::function<void(QelWaypoint&, int i, int64_t millis)> fill;
  // What the merge must have made of the four reports.
  std::function<void(const QelTrack&)> check;
};

std::vector<KindCase> kindCases() {
  return {
      {"aircraft", "adsb", "3c6444", QelTrackOrigin::radio,
       [](QelWaypoint& w, int, int64_t) { w.aircraft = aircraft(); },
       [](const QelTrack& t) {
         // Four reports with a count of 2 each.
         EXPECT_EQ(t.aircraft->sbsCounts.at(3), 8);
         EXPECT_FALSE(t.waypoints.back().aircraft().has_value());
       }},
      {"vessel", "ais", "211000000@net", QelTrackOrigin::internet,
       [](QelWaypoint& w, int, int64_t) { w.vessel = vessel(); },
       [](const QelTrack& t) {
         EXPECT_EQ(t.vessel->messageCounts.at(1), 12);
         // The point keeps the record of its own report, with a count of 3, while the track holds
         // the sum of 12.
         EXPECT_EQ(t.waypoints.back().vessel(), vessel());
       }},
      {"station", "aprs", "N0CALL-9", QelTrackOrigin::radio,
       [](QelWaypoint& w, int, int64_t millis) { w.station = station(millis); },
       [](const QelTrack& t) {
         EXPECT_EQ(t.station->packetCounts.at("position"), 4);
         EXPECT_EQ(t.station->comment, "on the road");
         // The comment stays with the track only; the stored point keeps a station record without
         // it.
         EXPECT_FALSE(t.waypoints.back().station()->comment.has_value());
       }},
      {"drone", "rid", "1581F5FJD22", QelTrackOrigin::radio,
       [](QelWaypoint& w, int i, int64_t) { w.drone = drone(i % 2 ? 1 : 4); },
       [](const QelTrack& t) {
         // Reports 0 and 2 use type 4 and reports 1 and 3 use type 1, so each type is counted
         // twice.
         EXPECT_EQ(t.drone->messageCounts, (QelDrone::Counts{{1, 2}, {4, 2}}));
         EXPECT_EQ(t.drone->uasId, "1581F5FJD22");
       }},
      {"balloon", "sonde", "S1234567", QelTrackOrigin::radio,
       [](QelWaypoint& w, int i, int64_t millis) { w.sonde = sonde(i, millis); },
       [](const QelTrack& t) {
         EXPECT_EQ(t.sonde->frame, 3);
         // The latest frame is kept in full by the track, and its point holds the reduced form of
         // the same record.
         EXPECT_EQ(t.waypoints.back().sonde(), t.sonde->reducedCopy());
       }},
      {"transit", "transit", "bus-17@net", QelTrackOrigin::internet,
       [](QelWaypoint& w, int, int64_t millis) { w.transit = transit(millis); },
       [](const QelTrack& t) {
         EXPECT_EQ(t.transit->routeId, "M41");
         EXPECT_EQ(t.waypoints.back().transit(), t.transit->reducedCopy());
       }},
      {"glider", "ogn", "FLRDD1234@net", QelTrackOrigin::internet,
       [](QelWaypoint& w, int, int64_t millis) { w.glider = glider(millis); },
       [](const QelTrack& t) {
         // The newest record wins: the fourth report is made at kT0 + 1000 * 4.
         EXPECT_EQ(t.glider->reported, at(kT0 + 4000));
         EXPECT_FALSE(t.waypoints.back().glider().has_value());
       }},
      {"gps", "nmea", "gps", QelTrackOrigin::radio, [](QelWaypoint&, int, int64_t) {},
       [](const QelTrack& t) { EXPECT_EQ(t.altitude, 1003); }},
  };
}

TEST(Track, EveryKindBuildsMergesThinsAndRoundTripsThroughJson) {
  const QelMercatorProjection p = projection();
  for (const auto& c : kindCases()) {
    SCOPED_TRACE(c.name);
    QelTrack track = QelTrack::make(c.sender, c.source, QelUuid::random(), c.origin, at(kT0));
    EXPECT_EQ(qelTrackKindName(track.kind()), c.name);
    for (int i = 0; i < 4; ++i) {
      const int64_t millis = kT0 + 1000 * (i + 1);
      QelWaypoint w = waypoint(c.sender, millis);
      w.callsign = "CS";
      w.altitude = 1000 + i;
      c.fill(w, i, millis);
      // Returns true even for reports 2 and 3, where storing the new point makes the thinning
      // remove the one before it.
      EXPECT_TRUE(track.add(w, &p, at(millis)));
    }
    // Four reports at one place: each third point thinned away as it came.
    EXPECT_EQ(track.waypoints.size(), 2u);
    // One step for each report; the points removed by thinning do not raise it further.
    EXPECT_EQ(track.revision, 4u);
    c.check(track);
    // Goes through text rather than the JSON value alone, so number formatting and parsing are
    // covered for each kind of record.
    const QelTrack back = QelTrack::fromJson(*QelJsonValue::parse(track.toJson().jsonText()));
    EXPECT_EQ(back, track);
    EXPECT_EQ(std::hash<QelTrack>()(back), std::hash<QelTrack>()(track));
  }
}

}  // namespace track_test
