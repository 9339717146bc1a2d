/*
 * Pins the waypoint, a track point that can carry one record for each kind of sender. The first
 * test covers the rule that decides whether a new report is too old to follow the last stored
 * point. The others cover the slimmed copy kept in a track, the JSON form, and equality with
 * hashing. Optional flags matter throughout, since an absent relayed differs from false in JSON
 * and equality but means the same to the age rule.
 */
#include <gtest/gtest.h>

#include "model/waypoint.h"
#include "tests/model/track_fixtures.h"

namespace waypoint_test {

using namespace track_fixtures;

// One row of the age table. A negative millisAfterLast puts the new report before the last point,
// and older is the expected answer.
struct OlderCase {
  const char* what;
  const char* sender;
  int64_t millisAfterLast;
  std::optional<bool> relayed, adsc;          // of the new report
  std::optional<bool> lastRelayed, lastAdsc;  // of the last stored point
  bool older;
};

TEST(Waypoint, SupersedeTest) {
  const std::nullopt_t no = std::nullopt;
  // A plain direct report is accepted even when earlier. An "@net" sender must be strictly later
  // than the last point. After a point that is not ADS-C, an ADS-C report must be at least 60 s
  // later, and a relayed report at least 5 s later than a direct point. Both limits are inclusive,
  // so 59900 ms is too old and 60000 ms is not. Between two ADS-C reports, any later time is
  // enough.
  const OlderCase cases[] = {
      {"direct report, same time", "a1b2c3", 0, no, no, no, no, false},
      {"direct report, earlier", "a1b2c3", -5000, no, no, no, no, false},
      {"internet, same time", "A1B2C3@net", 0, no, no, no, no, true},
      {"internet, earlier", "A1B2C3@net", -1, no, no, no, no, true},
      {"internet, later", "A1B2C3@net", 1, no, no, no, no, false},
      {"ADS-C 59.9 s after direct", "a1b2c3", 59900, no, true, no, no, true},
      {"ADS-C 60 s after direct", "a1b2c3", 60000, no, true, no, no, false},
      {"ADS-C after ADS-C, later", "a1b2c3", 1, no, true, no, true, false},
      {"ADS-C after ADS-C, same time", "a1b2c3", 0, no, true, no, true, true},
      {"ADS-C flag false is no ADS-C", "a1b2c3", 1, no, false, no, no, false},
      {"internet ADS-C 10 s after direct", "A1B2C3@net", 10000, no, true, no, no, true},
      {"relayed 4.9 s after direct", "a1b2c3", 4900, true, no, no, no, true},
      {"relayed 5 s after direct", "a1b2c3", 5000, true, no, no, no, false},
      {"relayed before direct", "a1b2c3", -1000, true, no, no, no, true},
      {"relayed after relayed", "a1b2c3", 1, true, no, true, no, false},
      {"direct after relayed", "a1b2c3", 1, no, no, true, no, false},
      {"relayed after point with relayed false", "a1b2c3", 1000, true, no, false, no, true},
  };
  for (const auto& c : cases) {
    // The last point always comes from a direct sender at the base time, so a row varies only its
    // flags.
    QelWaypoint last = waypoint("a1b2c3", kT0);
    last.relayed = c.lastRelayed;
    last.adsc = c.lastAdsc;
    QelWaypoint report = waypoint(c.sender, kT0 + c.millisAfterLast);
    report.relayed = c.relayed;
    report.adsc = c.adsc;
    EXPECT_EQ(report.isOlder(&last), c.older) << c.what;
  }
  // With no last point nothing is older, not even an internet report.
  EXPECT_FALSE(waypoint("A1B2C3@net", kT0).isOlder(nullptr));
}

TEST(Waypoint, StoredCopyKeepsPerPointStateOnly) {
  QelWaypoint plain = waypoint("211000000", kT0);
  plain.vessel = vessel();
  plain.callsign = "PHAB";
  EXPECT_EQ(plain.storedCopy(), plain);  // a vessel report is kept whole

  // Carries all kind records at once, so a single copy shows how each one is treated.
  QelWaypoint full = waypoint("x", kT0);
  full.callsign = "CS";
  full.altitude = 100;
  full.speed = 5;
  full.heading = 270;
  full.relayed = true;
  full.adsc = true;
  full.vessel = vessel();
  full.aircraft = aircraft();
  full.station = station(kT0);
  full.drone = drone(1);
  full.sonde = sonde(7, kT0);
  full.transit = transit(kT0);
  full.glider = glider(kT0);
  const QelWaypoint copy = full.storedCopy();
  QelWaypoint expected = full;
  // Aircraft and glider records are dropped entirely, while station, drone, sonde and transit
  // shrink to their own reduced forms. Everything else, the vessel included, must come through
  // unchanged.
  expected.aircraft.reset();
  expected.glider.reset();
  expected.station = full.station->positionPart();
  expected.drone = full.drone->positionPart();
  expected.sonde = full.sonde->reducedCopy();
  expected.transit = full.transit->reducedCopy();
  EXPECT_EQ(copy, expected);
  // Stops the test before the dereferences below if one of these records is missing.
  ASSERT_TRUE(copy.station && copy.drone && copy.sonde && copy.transit);
  EXPECT_FALSE(copy.station->comment.has_value());
  EXPECT_EQ(copy.drone->speedHorizontal, 3.5);
  EXPECT_FALSE(copy.drone->uasId.has_value());
  EXPECT_FALSE(copy.sonde->serial.has_value());
  EXPECT_FALSE(copy.transit->routeId.has_value());

  // Neither record has a position part to keep. The copy must then leave them absent instead of
  // holding empty records, while the waypoint keeps its id.
  QelWaypoint notLocation = waypoint("d", kT0);
  notLocation.drone = drone(4);
  QelStation onlyReceived;
  onlyReceived.comment = "no position";
  onlyReceived.received = at(kT0);
  notLocation.station = onlyReceived;
  const QelWaypoint reduced = notLocation.storedCopy();
  EXPECT_FALSE(reduced.drone.has_value());
  EXPECT_FALSE(reduced.station.has_value());
  EXPECT_EQ(reduced.id, notLocation.id);
}

TEST(Waypoint, JsonFormPinsMemberNamesAndOrder) {
  // Sets every member, with default kind records that show what each writes when empty. Some give
  // {} while vessel, aircraft and station still write their counts. The glider's text comes from
  // its own toJson, so this test does not pin it.
  QelWaypoint w;
  w.id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  w.created = at(kT0 + 123);
  w.sender = "a1b2c3";
  w.callsign = "DLH4AB";
  w.altitude = -50;
  w.speed = 0;
  w.heading = 359;
  w.location = QelLocation{52.5, -13.25};
  QelVessel v;
  v.name = "V";
  w.vessel = v;
  w.aircraft = QelAircraft{};
  w.station = QelStation{};
  w.relayed = false;
  w.drone = QelDrone{};
  w.sonde = QelSonde{};
  w.adsc = true;
  w.transit = QelTransitVehicle{};
  w.glider = QelGlider{};
  const std::string text = w.toJson().jsonText();
  EXPECT_EQ(text,
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","created":1765900800123,)"
            R"("sender":"a1b2c3","callsign":"DLH4AB","altitude":-50,"speed":0,"heading":359,)"
            R"("location":{"latitude":52.5,"longitude":-13.25},)"
            R"("vessel":{"name":"V","messageCounts":{}},"aircraft":{"sbsCounts":{}},)"
            R"("station":{"packetCounts":{}},"relayed":false,"drone":{},"sonde":{},"adsc":true,)"
            R"("transit":{},"glider":)" +
                QelGlider{}.toJson().jsonText() + "}");
  EXPECT_EQ(QelWaypoint::fromJson(*QelJsonValue::parse(text)), w);

  // The id, created and sender are written even when created was never set, so the default date
  // appears as a number. Absent optional members leave no trace.
  QelWaypoint bare;
  bare.id = "ID";
  bare.sender = "s";
  EXPECT_EQ(bare.toJson().jsonText(), R"({"id":"ID","created":978307200000,"sender":"s"})");
}

TEST(Waypoint, FullyPopulatedWaypointRoundTripsAndHashesWithEquality) {
  QelWaypoint w = waypoint("x", kT0);
  w.callsign = "CS";
  w.altitude = 9007199254740993;  // beyond what a double holds exactly
  w.speed = -1;
  w.heading = 0;
  w.vessel = vessel();
  w.aircraft = aircraft();
  w.station = station(kT0);
  w.relayed = true;
  w.drone = drone(1);
  w.sonde = sonde(3, kT0);
  w.adsc = false;
  w.transit = transit(kT0);
  w.glider = glider(kT0);
  // The altitude is 2^53 + 1, so reading it through a double would round it and break the equality
  // below.
  const QelWaypoint back = QelWaypoint::fromJson(*QelJsonValue::parse(w.toJson().jsonText()));
  EXPECT_EQ(back, w);
  EXPECT_EQ(std::hash<QelWaypoint>()(back), std::hash<QelWaypoint>()(w));

  QelWaypoint otherId = w;
  otherId.id = qelNewUuidText();
  EXPECT_NE(otherId, w);
  // Absent and false are two states, and both equality and the hash must keep them apart.
  QelWaypoint relayedAbsent = w;
  relayedAbsent.relayed.reset();
  QelWaypoint relayedFalse = w;
  relayedFalse.relayed = false;
  EXPECT_NE(relayedAbsent, relayedFalse);
  EXPECT_NE(std::hash<QelWaypoint>()(relayedAbsent), std::hash<QelWaypoint>()(relayedFalse));
  // A changed kind record in a copy leaves the original alone.
  QelWaypoint changed = w;
  // Kind records are changed through mutate(), which must not reach the record the original still
  // holds.
  changed.aircraft.mutate().callsign = "OTHER";
  EXPECT_EQ(w.aircraft->callsign, "DLH4AB");
  EXPECT_NE(changed, w);
}

TEST(Waypoint, DecodingRequiresIdCreatedSenderAndTypedMembers) {
  const auto read = [](const char* text) { return QelWaypoint::fromJson(*QelJsonValue::parse(text)); };
  // A null flag reads as absent, an unknown member is ignored, and a created value of 0 is valid.
  const QelWaypoint nullRelayed = read(R"({"id":"i","created":0,"sender":"s","relayed":null,"x":1})");
  const QelWaypoint falseRelayed = read(R"({"id":"i","created":0,"sender":"s","relayed":false})");
  EXPECT_FALSE(nullRelayed.relayed.has_value());
  EXPECT_EQ(falseRelayed.relayed, false);
  EXPECT_NE(nullRelayed, falseRelayed);
  // Leaves out each of the three required members in turn, then tries wrong types and fractions
  // where whole numbers are needed. Nested records keep their own rules, so an aircraft without
  // its counts or a location with one coordinate fails the whole waypoint.
  for (const char* bad : {
           R"({"created":0,"sender":"s"})", R"({"id":"i","sender":"s"})",
           R"({"id":"i","created":0})", R"({"id":"i","created":"0","sender":"s"})",
           R"({"id":"i","created":0.5,"sender":"s"})", R"({"id":1,"created":0,"sender":"s"})",
           R"({"id":"i","created":0,"sender":"s","altitude":1.5})",
           R"({"id":"i","created":0,"sender":"s","location":{"latitude":1}})",
           R"({"id":"i","created":0,"sender":"s","aircraft":{}})",
           R"({"id":"i","created":0,"sender":"s","vessel":{"messageCounts":[]}})",
           R"({"id":"i","created":0,"sender":"s","adsc":1})", R"([])"})
    EXPECT_THROW(read(bad), QelJsonDecodeError) << bad;
}

TEST(Waypoint, NonFiniteLocationIsNotWritten) {
  // JSON has no form for NaN, so writing throws instead of quietly leaving out the location.
  QelWaypoint w = waypoint("s", kT0, QelLocation{std::nan(""), 1});
  EXPECT_THROW(w.toJson(), QelTrackEncodeError);
}

}  // namespace waypoint_test
