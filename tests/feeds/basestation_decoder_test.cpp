// The BaseStation decoder: the eight transmission types in both field counts, the value rules of
// the fields, the emergency by squawk, the message time and its day arithmetic.

#include <gtest/gtest.h>

#include <string>

#include "feeds/adsb/decoders/adsb_report.h"

namespace basestation_decoder_test {

// 2024-05-01 12:00:00 UTC, the time the sample lines were generated.
const QelDate kGenerated = QelDate::fromUnixSeconds(1714564800);
// Two seconds after the generated time, so a report stamped with the message time can be told from
// one stamped with the clock.
const QelDate kNow = kGenerated + 2;

// Lines without a readable message time get `now` as their creation time, so tests of the clock
// pass their own.
std::optional<QelAdsbReport> decode(const std::string& line, QelDate now = kNow) {
  return QelAdsbReport::decodeSbs(line, now);
}

// What every typed case expects before its own fields: one count under its type, and the generated
// time as `received`. Cases compare whole aircraft, so a field the decoder sets beyond those
// listed fails the test too.
QelAircraft sbsAircraft(int64_t type) {
  QelAircraft a;
  a.format = QelAircraft::Format::sbs;
  a.sbsCounts = {{type, 1}};
  a.received = kGenerated;
  return a;
}

TEST(BaseStationDecoder, TransmissionTypesInBothFieldCounts) {
  // Fields 0 to 9. The '%' is swapped for the type, the lower-case address must come back in
  // capitals, and the logged time is 50 ms after the generated one, so `created` shows which of
  // the two was taken.
  const std::string head = "MSG,%,1,1,4ca2d6,1,2024/05/01,12:00:00.000,2024/05/01,12:00:00.050,";
  struct Case {
    int64_t type;
    std::string fields;  // fields 10 to 21
    QelAircraft aircraft;
    std::optional<QelLocation> location;
  };
  std::vector<Case> cases;
  {
    // The callsign is padded with a space on the line and must arrive trimmed.
    QelAircraft a = sbsAircraft(1);
    a.callsign = "RYR12AB";
    cases.push_back({1, "RYR12AB ,,,,,,,,,,,", a, std::nullopt});
  }
  {
    QelAircraft a = sbsAircraft(2);
    // Zero is a real altitude, distinct from an empty field, which leaves the optional unset.
    a.baroAltitude = 0;
    a.groundSpeed = 12.5;
    a.track = 90;
    a.onGround = true;
    cases.push_back({2, ",0,12.5,90,51.4700,-0.4543,,,,,,-1", a, QelLocation{51.47, -0.4543}});
  }
  {
    QelAircraft a = sbsAircraft(3);
    a.baroAltitude = 37000;
    // A "0" in a flag field is an explicit false; the types that leave the field empty expect no
    // value at all.
    a.alert = false;
    a.emergency = QelAircraft::Emergency::none;
    a.spi = false;
    a.onGround = false;
    cases.push_back({3, ",37000,,,51.47,-0.46,,,0,0,0,0", a, QelLocation{51.47, -0.46}});
  }
  {
    QelAircraft a = sbsAircraft(4);
    a.groundSpeed = 451.5;
    a.track = 273.2;
    // The H suffix moves a rate from the barometric field to the geometric one, as it does for
    // altitudes.
    a.geomRate = -64;
    cases.push_back({4, ",,451.5,273.2,,,-64H,,,,,", a, std::nullopt});
  }
  {
    QelAircraft a = sbsAircraft(5);
    a.geomAltitude = 37125;
    // Only alert and spi hold a "0" here; emergency and ground are empty, so they stay unset
    // rather than false.
    a.alert = false;
    a.spi = false;
    cases.push_back({5, ",37125H,,,,,,,0,,0,", a, std::nullopt});
  }
  {
    QelAircraft a = sbsAircraft(6);
    a.baroAltitude = 36000;
    a.squawk = "7700";
    a.alert = true;
    // The emergency field only says -1; which emergency it is comes from the squawk on the same
    // line, 7700 giving general.
    a.emergency = QelAircraft::Emergency::general;
    a.spi = false;
    a.onGround = false;
    cases.push_back({6, ",36000,,,,,,7700,-1,-1,0,0", a, std::nullopt});
  }
  {
    QelAircraft a = sbsAircraft(7);
    a.baroAltitude = -125;
    // The line writes this as "+1280": a leading plus sign is accepted.
    a.baroRate = 1280;
    cases.push_back({7, ",-125,,,,,+1280,,,,,", a, std::nullopt});
  }
  {
    QelAircraft a = sbsAircraft(8);
    a.onGround = false;
    cases.push_back({8, ",,,,,,,,,,,0", a, std::nullopt});
  }

  // Each case is decoded three times, with 22, 24 and 23 fields, always from a fresh copy of
  // `head`.
  for (const auto& c : cases) {
    std::string line = head;
    line.replace(line.find('%'), 1, std::to_string(c.type));
    line += c.fields;
    const auto report = decode(line);
    ASSERT_TRUE(report) << line;
    EXPECT_EQ(report->aircraft, c.aircraft) << line;
    EXPECT_EQ(report->location, c.location) << line;
    EXPECT_EQ(report->address, "4CA2D6");
    EXPECT_EQ(report->created, kGenerated) << line;
    EXPECT_TRUE(report->unknownKeys.empty());
    // This holds for type 5 as well, although its only altitude is a geometric one.
    EXPECT_FALSE(report->usesGeometricAltitude);

    // The 24-field form adds the signal level and the emitter category.
    const auto extended = decode(line + ",-18.7,A3");
    ASSERT_TRUE(extended) << line;
    QelAircraft more = c.aircraft;
    more.rssi = -18.7;
    more.category = "A3";
    EXPECT_EQ(extended->aircraft, more) << line;
    // 23 fields are read as 22.
    const auto twentyThree = decode(line + ",-18.7");
    ASSERT_TRUE(twentyThree);
    EXPECT_EQ(twentyThree->aircraft, c.aircraft) << line;
  }
}

TEST(BaseStationDecoder, LinesThatGiveNoReport) {
  // In turn: 21 fields, one short of the minimum; an unknown message word; the right word in lower
  // case; a blank address; an empty line; and nothing but commas.
  const char* lines[] = {
      "MSG,3,1,1,4CA2D6,1,2024/05/01,12:00:00.000,2024/05/01,12:00:00.000,,37000,,,,,,,0,0,0",
      "MSX,3,1,1,4CA2D6,1,,,,,,,,,,,,,,,,",
      "msg,3,1,1,4CA2D6,1,,,,,,,,,,,,,,,,",
      "MSG,3,1,1,  ,1,,,,,,,,,,,,,,,,",
      "",
      ",,,,,,,,,,,,,,,,,,,,,,,",
  };
  for (const char* line : lines) EXPECT_FALSE(decode(line)) << line;

  // Nothing else rejects a line.
  const auto bare = decode("MSG,,,,abc,,,,,,,,,,,,,,,,,");
  // The word, the field count and an address are enough. With no type there is nothing to count,
  // and with no times `received` stays unset while `created` falls back to now.
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->address, "ABC");
  EXPECT_EQ(bare->created, kNow);
  EXPECT_TRUE(bare->aircraft.sbsCounts.empty());
  EXPECT_FALSE(bare->aircraft.received);
  EXPECT_FALSE(bare->location);
}

TEST(BaseStationDecoder, FieldValueRules) {
  // `index` counts fields from 0, so 11 is the altitude and 21 the last field of the short form.
  struct Case {
    size_t index;
    std::string value;
    std::function<bool(const QelAdsbReport&)> check;
  };
  using R = const QelAdsbReport&;
  // Altitudes must be whole numbers that fit, so "370.5" and twenty nines give nothing, while
  // speeds take any finite number, "1e2" included, but no trailing text. Flags know just two
  // values: -1 is true, 0 is false, and "1" is as good as empty. One coordinate out of range drops
  // the whole location. A bad value costs only its own field, never the line.
  const std::vector<Case> cases = {
      {11, "37000", [](R r) { return r.aircraft.baroAltitude == 37000 && !r.aircraft.geomAltitude; }},
      {11, "37000H", [](R r) { return r.aircraft.geomAltitude == 37000 && !r.aircraft.baroAltitude; }},
      {11, "H", [](R r) { return !r.aircraft.geomAltitude && !r.aircraft.baroAltitude; }},
      {11, "370.5", [](R r) { return !r.aircraft.geomAltitude && !r.aircraft.baroAltitude; }},
      {11, "99999999999999999999", [](R r) { return !r.aircraft.baroAltitude; }},
      {16, "-64H", [](R r) { return r.aircraft.geomRate == -64 && !r.aircraft.baroRate; }},
      {12, "1e2", [](R r) { return r.aircraft.groundSpeed == 100.0; }},
      {12, "inf", [](R r) { return !r.aircraft.groundSpeed; }},
      {13, "nan", [](R r) { return !r.aircraft.track; }},
      {12, "12knots", [](R r) { return !r.aircraft.groundSpeed; }},
      {18, "-1", [](R r) { return r.aircraft.alert == true; }},
      {18, "0", [](R r) { return r.aircraft.alert == false; }},
      {18, "1", [](R r) { return !r.aircraft.alert; }},
      {18, "", [](R r) { return !r.aircraft.alert; }},
      {19, "-1", [](R r) { return r.aircraft.emergency == QelAircraft::Emergency::general; }},
      {19, "1", [](R r) { return !r.aircraft.emergency; }},
      {14, "91", [](R r) { return !r.location; }},
      {15, "-180.5", [](R r) { return !r.location; }},
      {1, "x", [](R r) { return r.aircraft.sbsCounts.empty(); }},
      {1, "12", [](R r) { return r.aircraft.sbsCounts == QelAircraft::SbsCounts{{12, 1}}; }},
      {10, "  ", [](R r) { return !r.aircraft.callsign; }},
      {17, " 1200\t", [](R r) { return r.aircraft.squawk == "1200"; }},
  };
  for (const auto& c : cases) {
    // A valid position is filled in beforehand, so the cases with latitude 91 or longitude -180.5
    // fail because of that value and not for want of the other half. The squawk is empty, which is
    // why emergency -1 reads as general.
    std::vector<std::string> fields = {"MSG", "3", "1", "1", "4ca2d6", "1", "", "", "", "", "",
                                       "", "", "", "51.5", "-0.5", "", "", "", "", "", ""};
    fields[c.index] = c.value;
    std::string line;
    // Empty fields keep their commas; otherwise the later values would slide to other positions.
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
    const auto report = decode(line);
    ASSERT_TRUE(report) << line;
    EXPECT_TRUE(c.check(*report)) << line;
  }
}

// A track adds up the counts of every line: a feed that invents transmission types for one
// aircraft must not make that sum grow with every number it sends.
TEST(BaseStationDecoder, OnlyASmallRangeOfTransmissionTypesIsCounted) {
  QelAircraft track;
  // 100,101 lines, each with its own type. A type outside the range still gives a report, just one
  // without a count.
  for (int type = -100; type <= 100000; ++type) {
    const auto report = decode("MSG," + std::to_string(type) + ",1,1,4ca2d6,1,,,,,,,,,,,,,,,,");
    ASSERT_TRUE(report) << type;
    track.merge(report->aircraft);
  }
  // The kept types are 1 to 32, so zero and negative numbers are left out as well as large ones.
  ASSERT_EQ(track.sbsCounts.size(), 32u);
  EXPECT_EQ(track.sbsCounts.begin()->first, 1);
  EXPECT_EQ(track.sbsCounts.rbegin()->first, 32);
}

TEST(BaseStationDecoder, EmergencyBySquawk) {
  struct Case {
    std::optional<std::string> squawk;
    QelAircraft::Emergency emergency;
  };
  // An unrelated squawk and a missing one both end as general: the flag alone already declares an
  // emergency, and the squawk merely narrows it.
  const Case cases[] = {{"7500", QelAircraft::Emergency::unlawful},
                        {"7600", QelAircraft::Emergency::nordo},
                        {"7700", QelAircraft::Emergency::general},
                        {"1200", QelAircraft::Emergency::general},
                        {std::nullopt, QelAircraft::Emergency::general}};
  for (const auto& c : cases) {
    EXPECT_EQ(QelAdsbReport::sbsEmergency(c.squawk), c.emergency);
    // The missing squawk becomes an empty field, so the line takes the same path as the direct
    // call above. The -1 after it is needed for any emergency to be set.
    const std::string line = "MSG,6,1,1,4CA2D6,1,,,,,,,,,,,," + c.squawk.value_or("") + ",,-1,,";
    const auto report = decode(line);
    ASSERT_TRUE(report) << line;
    EXPECT_EQ(report->aircraft.emergency, c.emergency) << line;
  }
}

TEST(BaseStationDecoder, DatesAndTimes) {
  struct Case {
    const char* date;
    const char* time;
    std::optional<double> unixSeconds;
  };
  // Days up to 31 pass in every month and the excess rolls over: 31 February 2024 is two days past
  // the 29th, hence 2 March. Seconds may run up to, but not including, 61. Pieces are filtered
  // before they are counted, so "2024/x/03/01" still has three while "2024/03/01/02" has four. The
  // last two years parse as integers, so the day arithmetic has to reject them without
  // overflowing.
  const Case cases[] = {
      {"2024/05/01", "12:00:00.000", 1714564800},
      {"1970/01/01", "00:00:00", 0},
      {"1969/12/31", "23:59:59.5", -0.5},
      {"2024/02/31", "00:00:00", 1709337600},  // 2 March 2024
      {"2023/02/31", "00:00:00", 1677801600},  // 3 March 2023
      {"2024/03/01", "00:00:60.5", 1709251260.5},
      {"2024/03/01", "00:00:61", std::nullopt},
      {"2024//03/01", "00::00:01", 1709251201},  // empty pieces are dropped
      {"2024/x/03/01", "00:00:00", 1709251200},  // pieces that are not integers too
      {"2024/03/01/02", "00:00:00", std::nullopt},
      {"2024/03", "00:00:00", std::nullopt},
      {"2024/13/01", "00:00:00", std::nullopt},
      {"2024/00/01", "00:00:00", std::nullopt},
      {"2024/01/32", "00:00:00", std::nullopt},
      {"2024/01/01", "24:00:00", std::nullopt},
      {"2024/01/01", "-1:00:00", std::nullopt},
      {"2024/01/01", "00:60:00", std::nullopt},
      {"2024/01/01", "00:00", std::nullopt},
      {"2024/01/01", "00:00:nan", std::nullopt},
      {"2024/01/01", "00:00:00:00", std::nullopt},
      {"9999999999/01/01", "00:00:00", std::nullopt},  // no storable date
      {"-9223372036854775807/01/01", "00:00:00", std::nullopt},
  };
  for (const auto& c : cases) {
    // Both sides are optionals, so one comparison covers the value and the refusal.
    const auto date = QelAdsbReport::sbsDate(c.date, c.time);
    EXPECT_EQ(date, c.unixSeconds ? std::optional(QelDate::fromUnixSeconds(*c.unixSeconds))
                                  : std::nullopt)
        << c.date << " " << c.time;
  }
}

TEST(BaseStationDecoder, MessageTimeStampsTheReportOnlyWhenCloseToNow) {
  const std::string tail = ",,,,,,,,,,,,";
  // Generated time unreadable: the logged one is taken.
  const auto logged = decode("MSG,1,1,1,4CA2D6,1,bad,time,2024/05/01,12:00:01.000" + tail);
  // "bad" and "time" cannot be read as a date, and the logged time is one second before now, close
  // enough to stamp the report.
  ASSERT_TRUE(logged);
  EXPECT_EQ(logged->aircraft.received, kGenerated + 1);
  EXPECT_EQ(logged->created, kGenerated + 1);

  struct Case {
    // Now minus the message time, in seconds; negative means the message comes from the future.
    double offset;
    bool used;
  };
  // Sixty seconds is still close in both directions, 60.5 is not.
  for (const Case c : {Case{-60, true}, Case{60, true}, Case{-120, false}, Case{60.5, false}}) {
    const auto report = decode(
        "MSG,1,1,1,4CA2D6,1,2024/05/01,12:00:00.000,2024/05/01,12:00:00.000" + tail,
        kGenerated + c.offset);
    ASSERT_TRUE(report);
    // The aircraft keeps the message's own time however far off it is; only `created` changes to
    // now.
    EXPECT_EQ(report->aircraft.received, kGenerated);
    EXPECT_EQ(report->created, c.used ? kGenerated : kGenerated + c.offset) << c.offset;
  }
}

TEST(BaseStationDecoder, GeometricOnlyAltitudeGivesNoWaypointAltitude) {
  const auto report = decode("MSG,5,1,1,4CA2D6,1,,,,,,37000H,,,,,,,,,,");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->aircraft.geomAltitude, 37000);
  // The H altitude stays in the aircraft record and is not passed on, so users of the waypoint
  // must cope with no altitude.
  EXPECT_FALSE(report->waypoint().altitude);
}

}  // namespace basestation_decoder_test
