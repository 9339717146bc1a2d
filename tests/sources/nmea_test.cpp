// NMEA sentences, the pieces of position sentences, and the GPS reader's reports.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "sources/decoders/nmea.h"
#include "sources/decoders/nmea_position_decoder.h"
#include "sources/nmea_waypoint_reader.h"
#include "tests/support/fake_data_reader.h"

namespace nmea_test {

// A sentence with its checksum appended.
std::string withChecksum(const std::string& payload) {
  // The sum covers only the bytes between "$" and "*". XOR of single bytes stays at or below 0xFF,
  // so "%02X" gives exactly two digits and four chars are enough with the terminator.
  unsigned sum = 0;
  // The cast matters for bytes from 0x80 up: a signed char would widen with its upper bits set and
  // spoil the sum.
  for (char c : payload) sum ^= static_cast<unsigned char>(c);
  char text[4];
  std::snprintf(text, sizeof text, "%02X", sum);
  return "$" + payload + "*" + text;
}

// The seconds are added to the finished instant instead of passed as a time part, so a fraction
// such as 59.9 is allowed. The result of dateTime is dereferenced unchecked: the date, hour and
// minute must be in range.
QelDate utc(int year, int month, int day, int hour, int minute, double second) {
  return *QelNmea::dateTime({year, month, day}, {hour, minute, 0, 0}) + second;
}

TEST(Nmea, ParsesSentences) {
  struct Case {
    const char* text;
    std::optional<QelNmea::Sentence> sentence;
  };
  // The last two values are hasChecksum and isChecksumValid. Without a "*" a sentence has no
  // checksum and still counts as valid; with a "*" and nothing after it, it is not valid. The
  // fields end at the first "*", so "$A,b*3*x" has the single field "b". No sentence results
  // unless the text starts with "$" and has a name before the first comma.
  const std::vector<Case> cases = {
      {"$GPGGA,1,,3", QelNmea::Sentence{"$GPGGA,1,,3", "GPGGA", {"1", "", "3"}, false, true}},
      {"$GPRMC", QelNmea::Sentence{"$GPRMC", "GPRMC", {}, false, true}},
      {"$GPXXX,a*", QelNmea::Sentence{"$GPXXX,a*", "GPXXX", {"a"}, true, false}},
      {"$A,b*3*x", QelNmea::Sentence{"$A,b*3*x", "A", {"b"}, true, false}},
      {"", std::nullopt},
      {"GPGGA,1", std::nullopt},
      {"!AIVDM,1", std::nullopt},
      {"$", std::nullopt},
      {"$,1,2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QelNmea::parse(c.text), c.sentence);
  }
}

TEST(Nmea, ChecksumRules) {
  // XOR of "GPTXT,x" is 0x2E... computed here rather than trusted.
  unsigned sum = 0;
  // 0x41 ^ 0x42 = 0x03, the value the "AB" rows below rely on.
  for (char c : std::string("AB")) sum ^= static_cast<unsigned char>(c);
  ASSERT_EQ(sum, 0x03u);
  struct Case {
    const char* payload;
    const char* checksum;
    bool matches;
  };
  // Surrounding white space is ignored, and characters after the first two do not count ("03zz").
  // A lone digit is refused although its value would fit, yet a sign may take the place of one
  // digit: "+3" is 3, "-0" is 0, and "-3" differs from 3. Hex letters match in either case. For
  // the two bytes of the UTF-8 row, 0xC3 ^ 0xA9 = 0x6A.
  const std::vector<Case> cases = {
      {"AB", "03", true},       {"AB", "3", false},      {"AB", "+3", true},
      {"AB", " 03\r\n", true},  {"AB", "03zz", true},    {"AB", "04", false},
      {"", "00", true},         {"", "-0", true},        {"AB", "-3", false},
      {"AB", "", false},        {"AB", "0x", false},     {"A", "41", true},
      {"a", "61", true},        {"\xC3\xA9", "6A", true}, {"j", "6a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.payload) + " / " + c.checksum);
    EXPECT_EQ(QelNmea::checksumMatches(c.payload, c.checksum), c.matches);
  }
  // Ties the helper to the parser: the sentences built with withChecksum further down are only
  // useful if parse accepts their checksums.
  const auto sentence = QelNmea::parse(withChecksum("GPGLL,1,N"));
  ASSERT_TRUE(sentence);
  EXPECT_TRUE(sentence->hasChecksum);
  EXPECT_TRUE(sentence->isChecksumValid);
}

TEST(Nmea, CoordinatesDatesAndTimes) {
  // The number is degrees times 100 plus minutes, so 4807.038 is 48 degrees and 7.038 minutes,
  // about 48.1173. The last argument names the hemisphere letter that makes the result negative;
  // it matches in either case, and an empty hemisphere leaves the value positive.
  EXPECT_DOUBLE_EQ(*QelNmea::coordinate("4807.038", "N", 'S'), 48 + 7.038 / 60);
  EXPECT_DOUBLE_EQ(*QelNmea::coordinate("4807.038", "", 'S'), 48 + 7.038 / 60);
  EXPECT_DOUBLE_EQ(*QelNmea::coordinate("4807.038", "s", 'S'), -(48 + 7.038 / 60));
  EXPECT_DOUBLE_EQ(*QelNmea::coordinate("01131.000", "W", 'W'), -(11 + 31.0 / 60));
  // Text that a lenient number parser would take, with a leading space, a trailing letter or a
  // non-finite value, must give no coordinate.
  for (const char* bad : {"", " 4807", "nan", "inf", "-infinity", "48x"})
    EXPECT_FALSE(QelNmea::coordinate(bad, "N", 'S')) << bad;

  struct DateCase {
    const char* text;
    std::optional<QelNmea::Date> date;
  };
  // The order is day, month, two-digit year. Years from 80 up belong to the 1900s and those below
  // to the 2000s, so 79 is 2079 and 80 is 1980. An unreadable year counts as 00, whereas a zero
  // day or month, or text that is too short, gives no date.
  const std::vector<DateCase> dates = {
      {"230394", QelNmea::Date{1994, 3, 23}}, {"010179", QelNmea::Date{2079, 1, 1}},
      {"010180", QelNmea::Date{1980, 1, 1}},  {"0101xx", QelNmea::Date{2000, 1, 1}},
      {"000194", std::nullopt},               {"010094", std::nullopt},
      {"01019", std::nullopt},                {"", std::nullopt},
  };
  for (const DateCase& c : dates) EXPECT_EQ(QelNmea::date(c.text), c.date) << c.text;

  struct TimeCase {
    const char* text;
    std::optional<QelNmea::Time> time;
  };
  // The fourth part is in nanoseconds, but digits past the third decimal are cut off, not rounded:
  // .1239 becomes 123'000'000.
  const std::vector<TimeCase> times = {
      {"123519", QelNmea::Time{12, 35, 19, 0}},
      {"123519.5", QelNmea::Time{12, 35, 19, 500'000'000}},
      {"123519.25", QelNmea::Time{12, 35, 19, 250'000'000}},
      {"123519.1239", QelNmea::Time{12, 35, 19, 123'000'000}},
      {"1235", std::nullopt},
  };
  for (const TimeCase& c : times) EXPECT_EQ(QelNmea::time(c.text), c.time) << c.text;

  // Parts outside their calendar ranges make no instant, rather than rolling into another day.
  EXPECT_TRUE(QelNmea::dateTime({2024, 2, 29}, {23, 59, 60, 0}));
  // 2023 is no leap year, while the line above accepts 29 February 2024 and even second 60.
  EXPECT_FALSE(QelNmea::dateTime({2023, 2, 29}, {0, 0, 0, 0}));
  EXPECT_FALSE(QelNmea::dateTime({2024, 13, 1}, {0, 0, 0, 0}));
  EXPECT_FALSE(QelNmea::dateTime({2024, 1, 1}, {24, 0, 0, 0}));
  // 23 March 1994 is day 8847 since 1970: 8847 * 86400 = 764380800, plus 45319 seconds for
  // 12:35:19.
  EXPECT_EQ(QelNmea::dateTime({1994, 3, 23}, {12, 35, 19, 0})->unixSeconds(), 764426119.0);
  // A tenth of a second before the new year still belongs to the old day; rounding to whole
  // seconds would give 1 January 2032.
  EXPECT_EQ(QelNmea::utcDate(utc(2031, 12, 31, 23, 59, 59.9)), (QelNmea::Date{2031, 12, 31}));
}

TEST(Nmea, OgnHelpers) {
  EXPECT_FALSE(qelHasNonAsciiScalar(""));
  // 0x7F is the last ASCII character and U+0080, the bytes C2 80 in the next check, is the first
  // one beyond it.
  EXPECT_FALSE(qelHasNonAsciiScalar("abc\x7F"));
  EXPECT_TRUE(qelHasNonAsciiScalar("abc\xC2\x80"));
  EXPECT_TRUE(qelHasNonAsciiScalar("\xC3\xA9" "abc"));
  const auto& toCalls = qelOgnReceiverToCalls();
  // The size together with the three lookups proves that the set holds exactly these names.
  // Lookups are exact: case and a trailing space make a difference.
  EXPECT_EQ(toCalls.size(), 3u);
  for (const char* member : {"OGNSDR", "OGNSXR", "OGNDVS"}) EXPECT_TRUE(toCalls.count(member));
  for (const char* other : {"ognsdr", "OGNSDR ", "OGNFLR"}) EXPECT_FALSE(toCalls.count(other));
}

// The position decoder: which lines report what.
class NmeaPositions : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each TEST_F, so every test starts with a decoder that has
  // seen no RMC and holds no altitude. The label comes back as the sender of the waypoints.
  QelNmeaPositionDecoder decoder{"GPS box"};
  // Only GGA reports depend on this time, because a GGA has a time of day but no date. An RMC
  // brings its own date, which is why its reports lie in 1994.
  QelDate now = utc(2024, 6, 15, 12, 0, 0);

  // All lines of a test go through the same decoder, so their order is part of what is tested.
  QelNmeaPositionDecoder::Result handle(const std::string& line) { return decoder.handleLine(line, now); }
};

// Status A marks a valid fix; 022.4 is the speed in knots, 084.4 the course and 230394 the date.
// The GGA below is one second later, has fix quality 1 and an altitude of 545.4 metres.
const std::string kRmc = withChecksum("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kGga = withChecksum("GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

TEST_F(NmeaPositions, RmcMakesTheReportAndGgaOnlyTheAltitudeAfterIt) {
  // An RMC report before any GGA has no altitude.
  auto rmc = handle("  " + kRmc + "\r");
  // The line came in with leading spaces and a trailing CR, so the decoder has to trim it before
  // parsing.
  ASSERT_TRUE(rmc.waypoint);
  EXPECT_FALSE(rmc.invalid);
  // A reference into rmc, which must stay alive and unchanged until the ids are compared at the
  // end.
  const QelWaypoint& w = *rmc.waypoint;
  EXPECT_EQ(w.sender, "GPS box");
  EXPECT_EQ(w.created, utc(1994, 3, 23, 12, 35, 19));
  // Speed and course are rounded to whole numbers: 22.4 to 22 and 84.4 to 84.
  EXPECT_EQ(w.speed, 22);
  EXPECT_EQ(w.heading, 84);
  EXPECT_FALSE(w.altitude);
  EXPECT_FALSE(w.callsign);
  EXPECT_DOUBLE_EQ(w.location->latitude, 48 + 7.038 / 60);
  EXPECT_DOUBLE_EQ(w.location->longitude, 11 + 31.0 / 60);
  // 36 characters is the length of a UUID in its hyphenated text form. Each report gets a new one,
  // even when the same sentence is repeated.
  EXPECT_EQ(w.id.size(), 36u);
  EXPECT_EQ(decoder.lastRmcDate(), (QelNmea::Date{1994, 3, 23}));

  // After the first RMC a GGA makes no report, but the next RMC carries its altitude.
  auto gga = handle(kGga);
  EXPECT_FALSE(gga.waypoint);
  EXPECT_FALSE(gga.invalid);
  auto next = handle(kRmc);
  ASSERT_TRUE(next.waypoint);
  // 545.4 / 0.3048 = 1789.4, rounded to whole feet.
  EXPECT_EQ(next.waypoint->altitude, 1789);  // 545.4 m
  EXPECT_NE(next.waypoint->id, w.id);
}

TEST_F(NmeaPositions, GgaBeforeAnyRmcReportsWithAltitudeOnTheNearestDay) {
  auto gga = handle(kGga);
  ASSERT_TRUE(gga.waypoint);
  EXPECT_EQ(gga.waypoint->altitude, 1789);
  EXPECT_FALSE(gga.waypoint->speed);
  EXPECT_FALSE(gga.waypoint->heading);
  EXPECT_EQ(gga.waypoint->created, utc(2024, 6, 15, 12, 35, 20));

  // Around midnight the time of day belongs to the neighbouring day.
  struct Case {
    QelDate now;
    const char* time;
    QelDate expected;
  };
  // The day chosen is the one that puts the time closest to now. At 00:00:05, 23:59:58 is 7
  // seconds back on the previous day but almost 24 hours ahead on the current one. The second row
  // also crosses into a new year. In the last row midnight is 12 hours away on either side, and
  // the tie goes to the current day.
  const std::vector<Case> cases = {
      {utc(2024, 6, 15, 0, 0, 5), "235958", utc(2024, 6, 14, 23, 59, 58)},
      {utc(2024, 12, 31, 23, 59, 58), "000003", utc(2025, 1, 1, 0, 0, 3)},
      {utc(2024, 6, 15, 12, 0, 0), "000000", utc(2024, 6, 15, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    QelNmeaPositionDecoder fresh("gps");
    // The altitude field is empty, which does not stop the report; it only leaves the altitude
    // unset. S and W check the signs.
    auto result = fresh.handleLine(
        withChecksum(std::string("GPGGA,") + c.time + ",4807.038,S,01131.000,W,1,08,0.9,,M,,M,,"), c.now);
    ASSERT_TRUE(result.waypoint) << c.time;
    EXPECT_EQ(result.waypoint->created, c.expected) << c.time;
    EXPECT_LT(result.waypoint->location->latitude, 0);
    EXPECT_LT(result.waypoint->location->longitude, 0);
    EXPECT_FALSE(result.waypoint->altitude);
  }
}

TEST_F(NmeaPositions, WhatIsInvalidAndWhatIsIgnored) {
  struct Case {
    std::string line;
    bool invalid;
  };
  // An unusable RMC is invalid: status V, a missing date, an unreadable latitude, day 00 or a
  // short time. An unusable GGA is only ignored, whether it has fix quality 0 or too few fields.
  // Blank lines, other sentence kinds and "!" lines are ignored too, even though parse gives no
  // sentence for "!AIVDM"; other text that does not parse is invalid.
  const std::vector<Case> cases = {
      {"", false},
      {"   ", false},
      {"!AIVDM,1,1,,A,15M67FC000G?ufbE`FepT@3n00Sa,0*5C", false},
      {withChecksum("GPGSV,3,1,11"), false},                                    // other kind
      {withChecksum("GPGGA,123520,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,"), false},
      {withChecksum("GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9"), false},    // too few fields
      {"garbage", true},
      {"$", true},
      {kRmc.substr(0, kRmc.size() - 2) + "00", true},                           // bad checksum
      {withChecksum("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394"), true},
      {withChecksum("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4"), true},
      {withChecksum("GPRMC,123519,A,nan,N,01131.000,E,022.4,084.4,230394"), true},
      {withChecksum("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,000394"), true},
      {withChecksum("GPRMC,12,A,4807.038,N,01131.000,E,022.4,084.4,230394"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto result = handle(c.line);
    EXPECT_FALSE(result.waypoint);
    EXPECT_EQ(result.invalid, c.invalid);
  }
  // Refused RMC sentences must not count as seen, otherwise they would silence the GGA reports
  // that are still wanted.
  EXPECT_FALSE(decoder.hasSeenRmc());
}

TEST_F(NmeaPositions, NonFiniteOrHugeNumbersBecomeAbsent) {
  auto rmc = handle("$GPRMC,123519,A,4807.038,N,01131.000,E,inf,1e300,230394");
  // The position is good, so the report is made. "inf" is not finite and 1e300 does not fit a
  // whole-number heading, so both fields stay unset.
  ASSERT_TRUE(rmc.waypoint);
  EXPECT_FALSE(rmc.waypoint->speed);
  EXPECT_FALSE(rmc.waypoint->heading);
  auto gga = handle("$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,nan,M,46.9,M,,");
  // No report because the RMC above was accepted; the unreadable altitude is not stored for later
  // reports either.
  EXPECT_FALSE(gga.waypoint);
  EXPECT_FALSE(decoder.lastAltitudeFeet());
  // A sentence without "*" is accepted; 0.5 knots round away from zero.
  auto half = handle("$GNRMC,000000.5,A,0000.000,N,00000.000,E,0.5,-0.5,010100");
  ASSERT_TRUE(half.waypoint);
  EXPECT_EQ(half.waypoint->speed, 1);
  EXPECT_EQ(half.waypoint->heading, -1);
  EXPECT_EQ(half.waypoint->created, utc(2000, 1, 1, 0, 0, 0.5));
}

// Only finiteness used to be checked: "99999.0" reads as about a thousand degrees.
TEST_F(NmeaPositions, PositionsOffTheGlobeAreRefused) {
  struct Case {
    const char* latitude;
    const char* longitude;
    bool accepted;
  };
  // The limits themselves are allowed: 9000.000 is exactly 90 degrees, while 9000.001 is 90 +
  // 0.001 / 60 and just outside. The hemisphere letter is part of each column. The last row has
  // its minus sign in the number, so the lower bound has to be checked as well.
  const Case cases[] = {
      {"9000.000,N", "18000.000,E", true},
      {"9000.000,S", "18000.000,W", true},
      {"9000.001,N", "01131.000,E", false},
      {"9000.001,S", "01131.000,E", false},
      {"4807.038,N", "18000.001,E", false},
      {"4807.038,N", "18000.001,W", false},
      {"99999.0,N", "01131.000,E", false},
      {"4807.038,N", "99999.0,E", false},
      {"-9999.0,N", "01131.000,E", false},
  };
  for (const Case& c : cases) {
    const std::string fields = std::string(c.latitude) + "," + c.longitude;
    SCOPED_TRACE(fields);
    // Each row needs its own decoder, and its GGA has to come before its RMC: once an RMC is
    // accepted, later GGA sentences make no report.
    QelNmeaPositionDecoder fresh("gps");
    const auto gga =
        fresh.handleLine(withChecksum("GPGGA,123520," + fields + ",1,08,0.9,545.4,M,,M,,"), now);
    EXPECT_EQ(gga.waypoint.has_value(), c.accepted);
    EXPECT_FALSE(gga.invalid);  // a GGA without a usable fix is read past
    // A refused position takes the altitude with it, so no later RMC can carry a height from that
    // sentence.
    EXPECT_EQ(fresh.lastAltitudeFeet().has_value(), c.accepted);
    const auto rmc =
        fresh.handleLine(withChecksum("GPRMC,123519,A," + fields + ",022.4,084.4,230394"), now);
    EXPECT_EQ(rmc.waypoint.has_value(), c.accepted);
    EXPECT_EQ(rmc.invalid, !c.accepted);
    if (rmc.waypoint) {
      EXPECT_LE(std::fabs(rmc.waypoint->location->latitude), 90);
      EXPECT_LE(std::fabs(rmc.waypoint->location->longitude), 180);
    }
  }
}

TEST(NmeaWaypointReader, APositionOffTheGlobeIsAnInvalidLine) {
  auto source = std::make_shared<QelFakeDataReader>();
  // Callbacks wait in this executor until runAll, which lets the test decide when they arrive.
  auto main = std::make_shared<QelManualExecutor>();
  std::vector<QelWaypoint> waypoints;
  std::vector<std::string> invalid;
  QelNmeaWaypointReader reader([&](const QelWaypoint& w) { waypoints.push_back(w); },
                               [&](const std::string& line) { invalid.push_back(line); }, source,
                               "Box GPS",
                               std::make_shared<QelManualClock>(utc(2024, 6, 15, 12, 0, 0)), main);
  reader.start();
  // The checksum is correct, so the latitude is the only reason to refuse the line.
  const std::string offGlobe =
      withChecksum("GPRMC,123519,A,99999.0,N,01131.000,E,022.4,084.4,230394");
  // Both sentences come in one chunk, to show that a bad line does not hold up the good one behind
  // it.
  source->feed(offGlobe + "\n" + kRmc + "\n");
  // This has to run before stop(), which drops callbacks that are still queued.
  main->runAll();
  reader.stop();
  EXPECT_EQ(invalid, std::vector<std::string>{offGlobe});
  ASSERT_EQ(waypoints.size(), 1u);
  EXPECT_DOUBLE_EQ(waypoints[0].location->latitude, 48 + 7.038 / 60);
}

TEST(NmeaWaypointReader, ReportsOnTheCallbackThreadAndKeepsStateOverARestart) {
  auto source = std::make_shared<QelFakeDataReader>();
  auto main = std::make_shared<QelManualExecutor>();
  auto clock = std::make_shared<QelManualClock>(utc(2024, 6, 15, 12, 0, 0));
  std::vector<QelWaypoint> waypoints;
  std::vector<std::string> invalid;
  QelNmeaWaypointReader reader([&](const QelWaypoint& w) { waypoints.push_back(w); },
                               [&](const std::string& line) { invalid.push_back(line); }, source,
                               "Box GPS", clock, main);
  reader.start();
  // A second start while running must not start the source again.
  reader.start();
  EXPECT_EQ(source->starts, 1);
  // The GGA comes before any RMC and so makes a report of its own. The RMC is split after 20 bytes
  // and must be joined with the next chunk.
  source->feed(kGga + "\r\n" + " bad line \r\n" + kRmc.substr(0, 20));
  source->feed(kRmc.substr(20) + "\n");
  EXPECT_TRUE(waypoints.empty());  // nothing until the main thread runs
  main->runAll();
  ASSERT_EQ(waypoints.size(), 2u);
  EXPECT_EQ(waypoints[0].sender, "Box GPS");
  EXPECT_FALSE(waypoints[0].speed);   // the GGA report
  EXPECT_EQ(waypoints[1].speed, 22);  // the RMC report
  EXPECT_EQ(waypoints[1].altitude, 1789);
  EXPECT_EQ(invalid, (std::vector<std::string>{" bad line "}));  // untrimmed, CR removed

  // Queued reports are dropped by stop(); the RMC seen before still silences GGA reports.
  source->feed(kRmc + "\n");
  // Stopped after the line was fed but before its callback ran: the report is lost, so the count
  // stays at two.
  reader.stop();
  main->runAll();
  EXPECT_EQ(waypoints.size(), 2u);
  EXPECT_EQ(source->stops, 1);
  reader.start();
  // A decoder rebuilt on restart would report this GGA and make the count three.
  source->feed(kGga + "\n");
  main->runAll();
  EXPECT_EQ(waypoints.size(), 2u);
}

}  // namespace nmea_test
