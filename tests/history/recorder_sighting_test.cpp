// The life of a sighting: cutting by gap, local midnight and 24 hours; thinning per kind and
// variant; inheritance from the sighting before; resuming a stored sighting after a restart; a
// transit vehicle's detail that follows its trip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "history/history_text.h"
#include "tests/support/history_fixtures.h"

namespace {

using namespace history_fixtures;

// Local midnight in the rig's zone (UTC+1) after kNoon: 2024-03-10 23:00 UTC.
constexpr int64_t kLocalMidnight = kNoon + 11 * 3600000;

struct CutCase {
  const char* name;
  QelTrackKind kind;
  const char* feed;
  int64_t first;       // first report, ms after kNoon
  int64_t last;        // last report before the probe
  int64_t probe;       // the report that continues or cuts
  bool continues;
};

class RecorderCutting : public ::testing::TestWithParam<CutCase> {};

TEST_P(RecorderCutting, ContinuesOrOpensANewSightingOfTheSameVehicle) {
  const CutCase& c = GetParam();
  PartsRig r;  // no file: cutting is decided in memory
  // Reports every half gap from the first to the last, so that only the probe can cut.
  const int64_t step = QelHistorySightingBook::rulesFor(c.kind).gap / 2;
  for (int64_t t = c.first; t < c.last; t += step) r.hear(report(c.kind, c.feed, "X1", kNoon + t));
  r.hear(report(c.kind, c.feed, "X1", kNoon + c.last));
  const auto before = r.live();
  r.hear(report(c.kind, c.feed, "X1", kNoon + c.probe));
  const auto after = r.live();
  EXPECT_EQ(after == before, c.continues);
  EXPECT_EQ(after->vehicleId, before->vehicleId);
  if (!c.continues) {
    EXPECT_TRUE(before->isClosed);
    EXPECT_EQ(r.sightings.closedByKey().at(before->key), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RecorderCutting,
    ::testing::Values(
        CutCase{"aircraftGapExactly", QelTrackKind::aircraft, "adsb", 0, 0, 600000, true},
        CutCase{"aircraftGapPlusOne", QelTrackKind::aircraft, "adsb", 0, 0, 600001, false},
        CutCase{"droneGap", QelTrackKind::drone, "rid", 0, 0, 300001, false},
        CutCase{"gliderGap", QelTrackKind::glider, "ogn", 0, 0, 900000, true},
        CutCase{"olderReportContinues", QelTrackKind::aircraft, "adsb", 0, 500000, 100000, true},
        // A station heard every few minutes still ends at local midnight.
        CutCase{"stationBeforeMidnight", QelTrackKind::station, "aprs", 0, kLocalMidnight - kNoon - 600000,
                kLocalMidnight - kNoon - 1, true},
        CutCase{"stationAtMidnight", QelTrackKind::station, "aprs", 0, kLocalMidnight - kNoon - 600000,
                kLocalMidnight - kNoon, false},
        CutCase{"vesselAtMidnight", QelTrackKind::vessel, "ais", 0, kLocalMidnight - kNoon - 60000,
                kLocalMidnight - kNoon + 60000, false},
        // Kinds that do not split daily end after 24 hours.
        CutCase{"balloonAt24Hours", QelTrackKind::balloon, "sonde", 0, 86400000 - 3000000, 86400000, true},
        CutCase{"balloonAfter24Hours", QelTrackKind::balloon, "sonde", 0, 86400000 - 3000000, 86400001,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderSighting, TheBatchClosesExpiredSightingsByGapAndDay) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  r.record({aircraft("A1", kNoon), report(QelTrackKind::station, "aprs", "S1", kLocalMidnight - 60000)},
           kNoon + 1000, false);
  r.record({}, kNoon + 600000, false);  // exactly the gap: stays
  EXPECT_EQ(r.sightings().live().size(), 2u);
  r.record({}, kNoon + 600001, false);
  EXPECT_EQ(r.sightings().live().size(), 1u);
  r.record({report(QelTrackKind::station, "aprs", "S1", kLocalMidnight - 1)}, kLocalMidnight, false);
  EXPECT_TRUE(r.sightings().live().empty());
}

TEST(RecorderSighting, ANewSightingInheritsTheSearchTextAndThreeFlagBits) {
  PartsRig r;
  QelTrack t = track("adsb", "ABC123@net");
  t.callsign = "DLH4AB";
  t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7700"; });
  QelHistoryReport first = aircraft("ABC123@net", kNoon);
  first.record = record(t);
  r.hear(first);
  const auto before = r.live();
  ASSERT_EQ(before->flags & 65, 65);  // internet and emergency
  r.hear(aircraft("ABC123@net", kNoon + 700000));
  const auto after = r.live();
  ASSERT_NE(after, before);
  EXPECT_EQ(after->ids, before->ids);
  EXPECT_EQ(after->name, before->name);
  EXPECT_EQ(after->record, before->record);
  EXPECT_TRUE(after->recordDirty);
  EXPECT_EQ(after->flags, 64);  // the emergency is not inherited
}

TEST(RecorderSighting, AnIdOrWordDifferingOnlyInCaseIsGatheredOnce) {
  std::vector<std::string> list;
  for (const char* entry : {"EIN12A", "ein12a", "Straße", "STRASSE", "Ärø", "ärø", "EIN12B"})
    QelHistorySightingBook::addSearchEntry(list, entry);
  EXPECT_EQ(list, (std::vector<std::string>{"EIN12A", "Straße", "Ärø", "EIN12B"}));
}

// A feed can give one aircraft new texts on every report: its sighting gathers only a bounded
// number of ids and words, of bounded length, and keeps the first ones it met.
TEST(RecorderSighting, TheSearchTextASightingGathersIsBounded) {
  PartsRig r;
  for (int i = 0; i < 1000; ++i) {
    QelTrack t = track("adsb", "4CA7B1", kNoon + i * 1000);
    t.callsign = i == 0 ? "EIN12A" : "C" + std::to_string(i) + std::string(1000, 'c');
    QelAircraft a;
    a.owner = i == 0 ? "Aer Lingus" : "O" + std::to_string(i) + std::string(10000, 'o');
    a.typeCode = i == 0 ? "A320" : "T" + std::to_string(i);
    t.aircraft = a;
    QelHistoryReport next = aircraft("4CA7B1", kNoon + i * 1000);
    next.record = record(t);
    r.hear(next);
  }
  ASSERT_EQ(r.sightings.live().size(), 1u);
  const auto s = r.live();
  EXPECT_EQ(s->ids.size(), QelHistoryText::kMaxSightingEntries);
  EXPECT_EQ(s->words.size(), QelHistoryText::kMaxSightingEntries);
  for (const auto& entry : s->ids) EXPECT_LE(entry.size(), QelHistoryText::kMaxEntryBytes);
  for (const auto& entry : s->words) EXPECT_LE(entry.size(), QelHistoryText::kMaxEntryBytes);
  EXPECT_EQ(std::vector<std::string>(s->ids.begin(), s->ids.begin() + 2),
            (std::vector<std::string>{"4CA7B1", "EIN12A"}));
  EXPECT_EQ(std::vector<std::string>(s->words.begin(), s->words.begin() + 2),
            (std::vector<std::string>{"A320", "Aer Lingus"}));
}

// Identifiers and words that differ only in case, in any script, are gathered once, as first met.
TEST(RecorderSighting, SearchTextIgnoresCaseBeyondAscii) {
  PartsRig r;
  const std::pair<const char*, const char*> reports[] = {
      {"éa123", "Ærø Straße"},
      {"ÉA123", "ærø STRASSE"},
      {"Éa123", "ÆRØ strasse"},
      {"EA123", "Aero Strasse"},  // other letters: other entries
  };
  int64_t at = kNoon;
  for (const auto& [callsign, owner] : reports) {
    QelTrack t = track("adsb", "4CA7B1", at);
    t.callsign = callsign;
    t.aircraft.edit([&](QelAircraft& a) { a.owner = owner; });
    QelHistoryReport next = aircraft("4CA7B1", at);
    next.record = record(t);
    r.hear(next);
    at += 1000;
  }
  const auto s = r.live();
  const auto count = [](const std::vector<std::string>& list, const char* entry) {
    return std::count(list.begin(), list.end(), std::string(entry));
  };
  EXPECT_EQ(count(s->ids, "éa123"), 1);
  EXPECT_EQ(count(s->ids, "ÉA123") + count(s->ids, "Éa123"), 0);
  EXPECT_EQ(count(s->ids, "EA123"), 1);
  EXPECT_EQ(count(s->words, "Ærø Straße"), 1);
  EXPECT_EQ(count(s->words, "ærø STRASSE") + count(s->words, "ÆRØ strasse"), 0);
  EXPECT_EQ(count(s->words, "Aero Strasse"), 1);
}

struct ThinCase {
  const char* name;
  QelTrackKind kind;
  const char* feed;
  const char* sender;
  std::optional<int64_t> aircraftType;  // glider variants
  // Offered points: ms after kNoon, latitude, altitude.
  std::vector<std::tuple<int64_t, double, std::optional<int64_t>>> points;
  int64_t kept;
};

class RecorderThinning : public ::testing::TestWithParam<ThinCase> {};

TEST_P(RecorderThinning, KeepsWhatTheKindAndVariantAskFor) {
  const ThinCase& c = GetParam();
  PartsRig r;
  for (size_t i = 0; i < c.points.size(); ++i) {
    const auto& [dt, lat, alt] = c.points[i];
    QelHistoryReport rep = report(c.kind, c.feed, c.sender, kNoon + dt, lat, 10.0, alt);
    if (i == 0 && c.aircraftType) {
      QelTrack t = track(c.feed, c.sender);
      t.glider.emplace().aircraftType = *c.aircraftType;
      rep.record = record(t);
    }
    r.hear(rep);
  }
  EXPECT_EQ(r.live()->positions, c.kept);
}

// 0.0001 degrees of latitude is about 11 m; 0.0005 about 56 m.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RecorderThinning,
    ::testing::Values(
        ThinCase{"aircraftStillWithin30s", QelTrackKind::aircraft, "adsb", "A1", {},
                 {{0, 50.0, 1000}, {5000, 50.0001, 1000}, {10000, 50.0001, 1000}}, 1},
        ThinCase{"aircraftAltitudeStep", QelTrackKind::aircraft, "adsb", "A1", {},
                 {{0, 50.0, 1000}, {5000, 50.00001, 1099}, {6000, 50.00002, 1100}}, 2},
        ThinCase{"aircraftAfter30s", QelTrackKind::aircraft, "adsb", "A1", {},
                 {{0, 50.0, 1000}, {30000, 50.00001, 1000}}, 2},
        ThinCase{"aircraftOffPath", QelTrackKind::aircraft, "adsb", "A1", {},
                 {{0, 50.0, 1000}, {5000, 50.0005, 1000}}, 2},
        ThinCase{"internetAircraftKeepsAll", QelTrackKind::aircraft, "adsb", "A1@net", {},
                 {{0, 50.0, 1000}, {1000, 50.0, 1000}, {1000, 50.0, 1000}}, 2},
        ThinCase{"stationWithin5m", QelTrackKind::station, "aprs", "S1", {},
                 {{0, 50.0, {}}, {60000, 50.00003, {}}, {120000, 50.0001, {}}}, 2},
        ThinCase{"stationAfter30Minutes", QelTrackKind::station, "aprs", "S1", {},
                 {{0, 50.0, {}}, {1800000, 50.0, {}}}, 2},
        ThinCase{"vesselIgnoresAltitude", QelTrackKind::vessel, "ais", "V1", {},
                 {{0, 50.0, 0}, {60000, 50.0001, 500}}, 1},
        ThinCase{"droneKeepsAllButDuplicates", QelTrackKind::drone, "rid", "D1", {},
                 {{0, 50.0, {}}, {0, 50.0, {}}, {1000, 50.0, {}}}, 2},
        ThinCase{"soaringGliderKeepsAll", QelTrackKind::glider, "ogn", "FLR1", 1,
                 {{0, 50.0, 1000}, {1000, 50.0, 1000}, {2000, 50.0, 1000}}, 3},
        ThinCase{"standardGliderThins", QelTrackKind::glider, "ogn", "FLR2", 8,
                 {{0, 50.0, 1000}, {1000, 50.0, 1000}, {2000, 50.0, 1000}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderSighting, ClosingKeepsTheLastDroppedPointAndARepeatedPositionIsIgnored) {
  PartsRig r;
  r.hear(aircraft("A1", kNoon, 50.0, 1.0, 1000));
  r.hear(aircraft("A1", kNoon + 5000, 50.00001, 1.0, 1000));
  const auto s = r.live();
  ASSERT_TRUE(s->waiting);
  EXPECT_EQ(s->waiting->t, kNoon + 5000);
  // The same position again within 30 s of the kept point: ignored, not even offered.
  r.hear(aircraft("A1", kNoon + 8000, 50.00001, 1.0, 1000));
  EXPECT_EQ(s->lastOffered->t, kNoon + 5000);
  EXPECT_EQ(s->waiting->t, kNoon + 5000);
  r.sightings.closeSighting(s);
  EXPECT_EQ(s->positions, 2);
  EXPECT_EQ(s->lastKept->t, kNoon + 5000);
}

// One bad report must not put an aircraft 400,000 miles up: a value past the point's 32 bits is
// left out of the point and of the sighting's altitude range, never clamped to the range's end.
TEST(RecorderSighting, AValuePastThePointsWidthIsLeftOutNeverClamped) {
  struct Case {
    int64_t value;
    std::optional<int32_t> stored;
  };
  const Case cases[] = {{1'000'000'000'000, std::nullopt}, {-1'000'000'000'000, std::nullopt},
                        {2147483648, std::nullopt},        {-2147483649, std::nullopt},
                        {2147483647, 2147483647},          {-2147483648, -2147483648}};
  for (const Case& c : cases) {
    PartsRig r;
    QelHistoryReport bad = aircraft("A1", kNoon, 50.0, 1.0, c.value);
    bad.position->speed = c.value;
    bad.position->heading = c.value;
    r.hear(bad);
    const auto s = r.live();
    ASSERT_TRUE(s->lastKept) << c.value;
    EXPECT_EQ(s->lastKept->alt, c.stored) << c.value;
    EXPECT_EQ(s->lastKept->speed, c.stored) << c.value;
    EXPECT_EQ(s->lastKept->heading, c.stored) << c.value;
    EXPECT_EQ(s->altMax, c.stored) << c.value;
    EXPECT_EQ(s->altMin, c.stored) << c.value;
  }
}

// A vessel's precise class B report and a coarse long-range one a moment later, as AIS receivers
// often hear them: the track ends where the later report put it, also when both came in the same
// millisecond (the keep test drops that one as not later, so only closing can keep it).
TEST(RecorderSighting, AVesselEndsAtItsLastReportAlsoOneInTheSameMillisecond) {
  struct Case {
    const char* name;
    int64_t later;       // ms after the precise report
    double north;        // degrees north of it
    int64_t positions;   // kept once closed
  };
  const Case cases[] = {
      {"same millisecond, 500 m off", 0, 0.0045, 2},
      {"same millisecond, 10 m off", 0, 0.00009, 2},
      {"3 ms later, 500 m off", 3, 0.0045, 2},
      {"3 ms later, 10 m off", 3, 0.00009, 2},
      {"the same report again", 0, 0, 1},
  };
  for (const Case& c : cases) {
    PartsRig r;
    QelHistoryReport precise = report(QelTrackKind::vessel, "ais", "244123456", kNoon, 52.123456, 4.654321);
    precise.position->speed = 8;
    precise.position->heading = 45;
    QelHistoryReport coarse = precise;
    coarse.time = QelDate::fromUnixMillis(kNoon + c.later);
    coarse.position->latitude += c.north;
    r.hear(precise);
    r.hear(coarse);
    const auto s = r.live();
    r.sightings.closeSighting(s);
    const int32_t lat = static_cast<int32_t>(std::lround((52.123456 + c.north) * 1e6));
    ASSERT_TRUE(s->lastKept) << c.name;
    EXPECT_EQ(s->lastKept->t, kNoon + c.later) << c.name;
    EXPECT_EQ(s->lastKept->lat, lat) << c.name;
    EXPECT_EQ(s->lastLat, lat) << c.name;
    EXPECT_EQ(s->positions, c.positions) << c.name;
  }
}

TEST(RecorderSighting, AnOlderPositionIsQueuedInTimeOrderAndLeavesTheLastPosition) {
  PartsRig r;
  r.hear(aircraft("A1@net", kNoon + 10000, 50.0, 1.0));
  r.hear(aircraft("A1@net", kNoon + 5000, 51.0, 1.0));
  const auto s = r.live();
  ASSERT_EQ(s->unjournaled.size(), 2u);
  EXPECT_EQ(s->unjournaled[0].t, kNoon + 5000);
  EXPECT_EQ(s->lastLat, 50000000);
  EXPECT_EQ(s->tLast, kNoon + 10000);
}

TEST(RecorderSighting, AFullBacklogWhileARetryWaitsDropsNewPositions) {
  PartsRig r;
  // An internet aircraft keeps every position of its own time: 200000 of them fill the backlog,
  // the last one while a retry already waits.
  for (int64_t i = 0; i < 200000; ++i) {
    if (i == 199999) r.sightings.setRetryWaiting(true);
    r.hear(aircraft("F1@net", kNoon - 200000 + i, 50.0, 1.0));
  }
  ASSERT_EQ(r.sightings.unjournaledCount(), 200000);
  ASSERT_EQ(r.sightings.droppedPositions(), 0);
  r.hear(aircraft("A1", kNoon, 50.0, 1.0));
  EXPECT_EQ(r.sightings.droppedPositions(), 1);
  const auto a1 = r.sightings.find({1, "A1"});
  EXPECT_EQ(a1->positions, 0);
  EXPECT_EQ(a1->reports, 1);
  // Without a retry waiting nothing is dropped, however many wait.
  r.sightings.setRetryWaiting(false);
  r.hear(aircraft("A1", kNoon + 60000, 51.0, 1.0));
  EXPECT_EQ(a1->positions, 1);
  EXPECT_EQ(r.sightings.droppedPositions(), 1);
}

// Once its record is in the file an open sighting lets it go (a flood's hundred thousand would
// hold each a copy); the sighting that follows it after the gap still begins with that record,
// read back from the file, as it would from memory.
TEST(RecorderSighting, ARecordLetGoOnceInTheFileIsStillInheritedByTheNextSighting) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  QelTrack t = track("adsb", "4CA7B1");
  t.callsign = "EIN12A";
  QelHistoryReport first = aircraft("4CA7B1", kNoon + 1000, 53.0, -6.0, 3000);
  first.record = record(t);
  r.record({first}, kNoon + 2000, false);
  const auto before = r.sightings().live().begin()->second;
  EXPECT_FALSE(before->record);
  EXPECT_TRUE(before->recordInFile);
  EXPECT_FALSE(before->recordDirty);

  r.record({aircraft("4CA7B1", kNoon + 700000, 53.1, -6.0, 3000)}, kNoon + 701000, false);
  const auto after = r.sightings().live().begin()->second;
  ASSERT_NE(after, before);
  EXPECT_TRUE(after->recordInFile);
  r.finish({}, kNoon + 800000);
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting_record"), 2);
  EXPECT_EQ(count(*check, "SELECT count(DISTINCT record) FROM sighting_record"), 1);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting_record WHERE instr(record, 'EIN12A') > 0"),
            2);
}

// After a restart a report within the gap resumes the stored sighting under its id, and what
// was searchable before the restart stays searchable when the text is written again.
TEST(RecorderSighting, AResumedSightingKeepsItsIdCountsAndSearchText) {
  TempFolder folder;
  {
    RecorderRig rig(folder.history());
    rig.open();
    QelTrack t = track("adsb", "4CA7B1");
    t.callsign = "EIN12A";
    t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7700"; });
    QelHistoryReport first = aircraft("4CA7B1", kNoon + 1000, 53.0, -6.0, 3000);
    first.record = record(t);
    rig.recorder.record({first, aircraft("4CA7B1", kNoon + 40000, 53.1, -6.0, 3000)}, kNoon + 50000,
                        false);
    // Quit without a final batch (a crash after the last commit).
    rig.recorder.database()->close();
  }
  RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open(kNoon + 100000), QelHistoryStatus::recording());
  QelHistoryRecorder& r = rig.recorder;
  QelTrack later = track("adsb", "4CA7B1", kNoon + 120000);
  later.callsign = "EIN99";
  later.aircraft.edit([&](QelAircraft& a) { a.squawk = "1200"; });
  QelHistoryReport again = aircraft("4CA7B1", kNoon + 120000, 53.2, -6.0, 3000);
  again.record = record(later);
  r.record({again}, kNoon + 130000, false);
  ASSERT_EQ(r.sightings().live().size(), 1u);
  const auto s = r.sightings().live().begin()->second;
  EXPECT_EQ(s->id, 1);
  EXPECT_EQ(s->sealedPositions, 2);
  r.finish({}, kNoon + 200000);

  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 1);
  EXPECT_EQ(count(*check, "SELECT positions FROM sighting"), 3);
  EXPECT_EQ(count(*check, "SELECT reports FROM sighting"), 3);
  for (const char* term : {"EIN12A", "7700", "EIN99"}) {
    SCOPED_TRACE(term);
    EXPECT_EQ(check->scalarInt64BoundText(
                  "SELECT count(*) FROM sighting_text WHERE sighting_text MATCH ?1",
                  std::string("\"") + term + "\""),
              1);
  }
}

// A transit vehicle's detail names its current trip: a record without a headsign or agency clears
// it, in a live sighting and in a stored one that a later record updates.
TEST(RecorderSighting, ATransitDetailFollowsTheCurrentTrip) {
  const std::string bus = "bus%407@net";
  const auto onTrip = [&](int64_t t, std::optional<std::string> headsign) {
    QelTrack vehicle = track("transit", bus, t);
    QelTransitVehicle& transit = vehicle.transit.mutate();
    transit.tripId = headsign ? "T1" : "T2";
    transit.headsign = std::move(headsign);
    return vehicle;
  };
  const auto heard = [&](int64_t t, std::optional<std::string> headsign) {
    QelHistoryReport r = report(QelTrackKind::transit, "transit", bus, t, 59.9, 10.7);
    r.record = record(onTrip(t, std::move(headsign)));
    return r;
  };
  TempFolder folder;
  {
    RecorderRig rig(folder.history());
    rig.open();
    rig.recorder.record({heard(kNoon + 1000, "Airport")}, kNoon + 2000, false);
    const auto s = rig.recorder.sightings().live().begin()->second;
    EXPECT_EQ(s->detail, "Airport");
    rig.recorder.record({heard(kNoon + 3000, std::nullopt)}, kNoon + 4000, false);
    EXPECT_EQ(s->detail, std::nullopt);
    rig.recorder.record({heard(kNoon + 5000, "Airport")}, kNoon + 6000, false);
    rig.recorder.finish({}, kNoon + 7000);
  }
  auto check = openCheck(folder.history());
  ASSERT_EQ(count(*check, "SELECT count(*) FROM sighting WHERE detail = 'Airport'"), 1);
  RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open(kNoon + 8000), QelHistoryStatus::recording());
  rig.recorder.record({record(onTrip(kNoon + 9000, std::nullopt))}, kNoon + 10000, false);
  EXPECT_TRUE(rig.recorder.sightings().live().empty());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting WHERE detail IS NULL"), 1);
}

TEST(RecorderSighting, AnImportedSightingIsNeverResumedButItsVehicleIsReused) {
  TempFolder folder;
  {
    RecorderRig rig(folder.history());
    rig.open();
    rig.recorder.record({aircraft("4CA7B1", kNoon + 1000, 53.0, -6.0)}, kNoon + 2000, false);
    rig.recorder.finish({}, kNoon + 3000);
  }
  openCheck(folder.history())->exec("UPDATE sighting SET flags = flags | 1024");
  RecorderRig second(folder.history());
  ASSERT_EQ(second.open(kNoon + 4000), QelHistoryStatus::recording());
  second.recorder.record({aircraft("4CA7B1", kNoon + 5000, 53.0, -6.0)}, kNoon + 6000, false);
  ASSERT_EQ(second.recorder.sightings().live().size(), 1u);
  const auto s = second.recorder.sightings().live().begin()->second;
  EXPECT_EQ(s->id, 2);
  EXPECT_EQ(s->vehicleId, 1);
}

}  // namespace
