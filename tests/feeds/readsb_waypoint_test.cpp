// The step from an aircraft report to the waypoint every aircraft reader hands on.

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "common/uuid.h"
#include "feeds/adsb/decoders/adsb_report.h"

namespace readsb_waypoint_test {

// Checks how waypoint() turns a report into a waypoint, starting each time from this baseline. It
// sets identity, time, position and extras but no altitude, speed or direction, so a test adds
// just the fields it is about and anything else must come out empty. The values are fixed, the
// time included, so two baseline reports give waypoints that differ only in their generated id.
QelAdsbReport report() {
  QelAdsbReport r;
  r.address = "~A1B2C3";
  r.created = QelDate::fromUnixSeconds(1700000000);
  r.location = QelLocation{37.5, -122.25};
  r.aircraft.callsign = "UAL123";
  r.aircraft.format = QelAircraft::Format::readsbJson;
  r.aircraft.extras = QelAircraft::Extras{{"x", "1"}};
  r.unknownKeys = {"x"};
  return r;
}

TEST(ReadsbWaypoint, CarriesTheReportAndAFreshId) {
  const QelAdsbReport r = report();
  const QelWaypoint a = r.waypoint();
  const QelWaypoint b = r.waypoint();
  EXPECT_TRUE(QelUuid::parse(a.id));
  EXPECT_EQ(a.id, QelUuid::parse(a.id)->text());  // upper-case form
  EXPECT_NE(a.id, b.id);
  // The ids differ by design, so one is copied over before comparing; any other difference between
  // the two calls then still shows.
  QelWaypoint sameId = b;
  sameId.id = a.id;
  EXPECT_EQ(a, sameId);

  EXPECT_EQ(a.sender, "~A1B2C3");
  EXPECT_EQ(a.created, r.created);
  EXPECT_EQ(a.callsign, "UAL123");
  EXPECT_EQ(a.location, r.location);
  // Stops the test here if the aircraft is missing, since the next line dereferences it.
  ASSERT_TRUE(a.aircraft);
  EXPECT_EQ(*a.aircraft, r.aircraft);
  EXPECT_FALSE(a.altitude);
  EXPECT_FALSE(a.speed);
  EXPECT_FALSE(a.heading);
  EXPECT_FALSE(a.relayed);
  EXPECT_FALSE(a.adsc);
  EXPECT_FALSE(a.station || a.vessel || a.drone || a.sonde || a.transit || a.glider);

  // Moving the report gives the same waypoint.
  QelWaypoint moved = report().waypoint();
  // The temporary report is an rvalue, unlike the const one above, and its id is again a new one.
  moved.id = a.id;
  EXPECT_EQ(moved, a);
}

// The order is track, true heading, magnetic heading, calculated track, and the first one present
// wins even when all are set. The result is a whole degree from 0 to 359.
TEST(ReadsbWaypoint, HeadingFromTheFirstDirectionPresent) {
  struct Case {
    std::optional<double> track, trueHeading, magneticHeading, calculatedTrack;
    std::optional<int64_t> heading;
  };
  const std::optional<double> none;
  // Rounding can reach a full turn, so 359.6 becomes 360 and then 0. Negative values are rounded
  // before a turn is added: -359.5 goes to -360 and so to 0, whereas adding 360 first would leave
  // 0.5 and give 1. For 1e300 the remainder has to be taken while it is still a double, as no
  // 64-bit integer holds it; that remainder is already whole, so the cast loses nothing.
  const Case cases[] = {
      {359.6, none, none, none, 0},
      {-1, none, none, none, 359},
      {720.5, none, none, none, 1},
      {-0.4, none, none, none, 0},
      {-359.5, none, none, none, 0},
      {1e300, none, none, none, int64_t(std::fmod(1e300, 360.0))},
      {none, 90.2, 80, none, 90},
      {none, none, 80, 10, 80},
      {none, none, none, 45.5, 46},
      {10, 20, 30, 40, 10},
      {none, none, none, none, std::nullopt},
  };
  for (const auto& c : cases) {
    QelAdsbReport r = report();
    r.aircraft.track = c.track;
    r.aircraft.trueHeading = c.trueHeading;
    r.aircraft.magneticHeading = c.magneticHeading;
    r.aircraft.calculatedTrack = c.calculatedTrack;
    EXPECT_EQ(r.waypoint().heading, c.heading) << c.track.value_or(-999);
  }
}

TEST(ReadsbWaypoint, SpeedRoundsHalfAwayFromZero) {
  struct Case {
    std::optional<double> groundSpeed;
    std::optional<int64_t> speed;
  };
  // The sign is judged before rounding, or -0.4 would pass as zero; -0.0 compares equal to zero
  // and is kept. Infinity, NaN and huge values must be refused before the conversion, which C++
  // leaves undefined for them. Unlike a heading, a speed cannot be wrapped into range.
  const Case cases[] = {{0.5, 1},
                        {451.49, 451},
                        {-0.4, std::nullopt},  // a speed has no sign, however close to zero
                        {-0.0, 0},
                        {-2.5, std::nullopt},
                        {std::nullopt, std::nullopt},
                        {1e300, std::nullopt},  // no integer holds it
                        {std::numeric_limits<double>::infinity(), std::nullopt},
                        {std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
  for (const auto& c : cases) {
    QelAdsbReport r = report();
    r.aircraft.groundSpeed = c.groundSpeed;
    EXPECT_EQ(r.waypoint().speed, c.speed);
  }
}

// The altitude steps share one report, so each depends on the changes made before it.
TEST(ReadsbWaypoint, AltitudeAndRelay) {
  QelAdsbReport r = report();
  r.aircraft.baroAltitude = 1000;
  r.aircraft.geomAltitude = 1100;
  EXPECT_EQ(r.waypoint().altitude, 1000);
  // The flag only allows the geometric altitude as a fallback; a barometric one still wins.
  r.usesGeometricAltitude = true;
  EXPECT_EQ(r.waypoint().altitude, 1000);
  r.aircraft.baroAltitude.reset();
  EXPECT_EQ(r.waypoint().altitude, 1100);
  r.usesGeometricAltitude = false;
  // The geometric 1100 is still set here, but without the flag it is not used.
  EXPECT_FALSE(r.waypoint().altitude);
  r.aircraft.onGround = true;
  r.aircraft.baroAltitude = 500;
  EXPECT_EQ(r.waypoint().altitude, 500);  // on ground changes nothing

  struct Case {
    std::optional<std::string> addressType, qualifier;
    std::optional<bool> relayed;
  };
  // The qualifier, when present, decides alone: tisb_icao with the qualifier adsb_icao is not
  // relayed. A report that is not relayed leaves the field empty instead of setting it to false.
  const Case cases[] = {{"tisb_icao", std::nullopt, true},
                        {"adsr_icao", std::nullopt, true},
                        {"adsb_icao", std::nullopt, std::nullopt},
                        {std::nullopt, std::nullopt, std::nullopt},
                        {std::nullopt, "tisb_trackfile", true},
                        {"tisb_icao", "adsb_icao", std::nullopt}};
  for (const auto& c : cases) {
    // A new report for each case keeps an address type or qualifier from carrying over into the
    // next.
    QelAdsbReport relay = report();
    if (c.addressType) relay.aircraft.addressType = QelAircraft::AddressType{*c.addressType};
    if (c.qualifier) {
      // The uat block is created only for cases with a qualifier, so the others also cover a
      // report that has none.
      relay.aircraft.uat.emplace().addressQualifier =
          QelAircraft::Uat::AddressQualifier{*c.qualifier};
    }
    EXPECT_EQ(relay.waypoint().relayed, c.relayed)
        << c.addressType.value_or("-") << " " << c.qualifier.value_or("-");
  }
}

}  // namespace readsb_waypoint_test
