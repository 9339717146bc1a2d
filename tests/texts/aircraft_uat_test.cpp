/*
 * Checks how the UAT part of a record becomes up to three sections: the aircraft's own data, its
 * capabilities and its reception. fullUat feeds the tests that need many rows, in US and German
 * formatting, while the table test sets one or two fields at a time. The second argument of
 * qelDetailSections is the live flag, and the third decides whether the rate source may be shown.
 * The fixture sets the process-wide locale for each test and resets it.
 */
#include "texts/aircraft_uat.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <optional>
#include <string>
#include <vector>

#include "common/qt/default_display_locale.h"

namespace aircraft_uat_test {

using Rows = std::vector<QelDetailRow>;
using Sections = std::vector<QelDetailSection>;
using Uat = QelAircraftUat;

const QelDate kNoon = QelDate::fromUnixMillis(1709647402'000);  // 2024-03-05 14:03:22 UTC
// Shared because this row appears even for a record with no field set, so nearly every expected
// reception section has to include it.
const QelDetailRow kFormat{"Format", "dump978 JSON"};

// The locale is global to the process, so it is set afresh for each test and returned to C
// afterwards, even after a test has changed it to German.
class AircraftUat : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Fills fields of both truth values, since false is not always silent: utcCoupled = false gives
// "No" and singleAntenna = false gives "Two (diversity)", while atcServices = false is just left
// out of the modes.
Uat fullUat() {
  Uat u;
  u.addressQualifier = Uat::AddressQualifier{"tisb_icao"};
  u.airGroundState = Uat::AirGroundState::supersonic;
  u.northVelocity = 120;
  // The sign carries the direction: positive is east or north, so -30 is shown as "30 kt west".
  u.eastVelocity = -30;
  u.verticalRateSource = Uat::VerticalRateSource::barometric;
  u.length = 25;
  u.width = 28.5;
  // A lateral offset of 0 is a real position, worded "On the centre line", and not a missing
  // value.
  u.gpsLateralOffset = 0;
  u.gpsLongitudinalOffset = 4;
  u.gpsOffsetApplied = true;
  u.utcCoupled = false;
  u.uplinkFeedback = 7;
  u.tisbSiteId = 12;
  u.mopsVersion = 2;
  u.transmitMso = 42;
  u.receivesUat = true;
  u.receives1090 = true;
  u.tcasOperational = true;
  u.tcasAdvisoryActive = true;
  u.identActive = true;
  u.atcServices = false;
  u.singleAntenna = false;
  u.nicSupplement = true;
  u.rssi = -20.5;
  u.correctedErrors = 3;
  u.received = kNoon;
  u.rawTimestamp = 123456789;
  // Expected from the highest count down: 20,000, then 1,500, then 7. That differs from the order
  // written here. The unknown type odd keeps its own name.
  u.messageCounts = Uat::MessageCounts{{"adsb_icao", 1500}, {"tisb_icao", 20000}, {"odd", 7}};
  return u;
}

TEST_F(AircraftUat, FullyPopulatedRecord) {
  const Sections expected = {
      {"UAT",
       {{"Link", "TIS-B or ADS-R from a ground station, ICAO address (2)"},
        {"UAT version", "2, DO-282B"},
        {"State", "Airborne, supersonic"},
        {"Velocity", "120 kt north, 30 kt west"},
        {"Rate source", "Barometric"},
        {"Size", "Up to 25 m long, 28.5 m wide"},
        {"GPS antenna", "On the centre line, 4 m behind the nose, offset applied by the sensor"},
        {"NIC supplement", "Yes"},
        {"UTC coupled", "No"}}},
      {"UAT capabilities",
       {{"Receives", "UAT and 1090ES"},
        {"TCAS", "Operational"},
        {"Modes", "TCAS advisory active, IDENT"},
        {"Antenna", "Two (diversity)"}}},
      {"UAT reception",
       {{"Signal", "-20.5 dBFS"},
        {"Corrected errors", "3"},
        {"Transmit MSO", "42 (of 0 to 63)"},
        {"Uplink feedback", "7 (of 0 to 7)"},
        {"TIS-B site", "12"},
        {"Messages", "TIS-B or ADS-R ×20,000, ADS-B ×1,500, odd ×7"},
        kFormat,
        {"Received", "Mar 5, 14:03:22 UTC"},
        {"Raw timestamp", "123456789"}}},
  };
  EXPECT_EQ(qelDetailSections(fullUat(), true, true), expected);
}

TEST_F(AircraftUat, EmptyRecordKeepsOnlyTheFormat) {
  // The rate flag is true here, yet no rate source appears: the flag permits the row but the
  // record must still supply the source.
  EXPECT_EQ(qelDetailSections(Uat{}, true, true), (Sections{{"UAT reception", {kFormat}}}));
}

TEST_F(AircraftUat, ReceptionTimeFollowsLiveness) {
  Uat u;
  u.received = kNoon;
  // Only the label depends on the live flag; the time is the same in both results.
  EXPECT_EQ(qelDetailSections(u, true, false),
            (Sections{{"UAT reception", {kFormat, {"Received", "Mar 5, 14:03:22 UTC"}}}}));
  EXPECT_EQ(qelDetailSections(u, false, false),
            (Sections{{"UAT reception", {kFormat, {"Last heard", "Mar 5, 14:03:22 UTC"}}}}));
}

// One field set at a time: the section it lands in and its rows (nothing when absent).
TEST_F(AircraftUat, RowsOfSingleFields) {
  struct Case {
    const char* name;
    void (*fill)(Uat&);
    const char* title;
    Rows rows;
  };
  // The most negative velocity is there because its magnitude, 9223372036854775808, is one more
  // than INT64_MAX, so plain negation would overflow. Zero counts as positive and reads east.
  // Length needs a width to be shown. For the receivers one reported field is enough: receivesUat
  // = false alone gives "Neither link", and receives1090 = true alone gives "1090ES". One false
  // mode gives "None", as something was reported.
  const Case cases[] = {
      {"south alone", [](Uat& u) { u.northVelocity = -40; }, "UAT", {{"Velocity", "40 kt south"}}},
      {"east zero", [](Uat& u) { u.eastVelocity = 0; }, "UAT", {{"Velocity", "0 kt east"}}},
      {"most negative velocity",
       [](Uat& u) { u.eastVelocity = INT64_MIN; },
       "UAT",
       {{"Velocity", "9223372036854775808 kt west"}}},
      {"rate source without a rate",
       [](Uat& u) { u.verticalRateSource = Uat::VerticalRateSource::barometric; },
       "UAT",
       {}},
      {"length without width", [](Uat& u) { u.length = 25; }, "UAT", {}},
      {"antenna left",
       [](Uat& u) { u.gpsLateralOffset = -1.5; },
       "UAT",
       {{"GPS antenna", "1.5 m left of centre"}}},
      {"antenna right and behind",
       [](Uat& u) {
         u.gpsLateralOffset = 2;
         // A longitudinal offset of 0 is still written out as "0 m behind the nose", whereas an
         // unset one, as in the case before, adds nothing.
         u.gpsLongitudinalOffset = 0;
       },
       "UAT",
       {{"GPS antenna", "2 m right of centre, 0 m behind the nose"}}},
      {"offset applied alone",
       [](Uat& u) { u.gpsOffsetApplied = true; },
       "UAT",
       {{"GPS antenna", "Offset applied by the sensor"}}},
      {"offset not applied alone", [](Uat& u) { u.gpsOffsetApplied = false; }, "UAT", {}},
      {"version 3", [](Uat& u) { u.mopsVersion = 3; }, "UAT", {{"UAT version", "3"}}},
      {"version 0", [](Uat& u) { u.mopsVersion = 0; }, "UAT", {{"UAT version", "0, DO-282"}}},
      {"version -1", [](Uat& u) { u.mopsVersion = -1; }, "UAT", {{"UAT version", "-1"}}},
      {"ground",
       [](Uat& u) { u.airGroundState = Uat::AirGroundState::ground; },
       "UAT",
       {{"State", "On ground"}}},
      {"unknown qualifier", [](Uat& u) { u.addressQualifier = {"odd"}; }, "UAT", {{"Link", "odd"}}},
      {"receives neither",
       [](Uat& u) { u.receivesUat = false; },
       "UAT capabilities",
       {{"Receives", "Neither link"}}},
      {"receives 1090 only",
       [](Uat& u) { u.receives1090 = true; },
       "UAT capabilities",
       {{"Receives", "1090ES"}}},
      {"no modes", [](Uat& u) { u.identActive = false; }, "UAT capabilities", {{"Modes", "None"}}},
      {"ATC services",
       [](Uat& u) { u.atcServices = true; },
       "UAT capabilities",
       {{"Modes", "Receiving ATC services"}}},
      {"TCAS off",
       [](Uat& u) { u.tcasOperational = false; },
       "UAT capabilities",
       {{"TCAS", "Not operational"}}},
      {"single antenna",
       [](Uat& u) { u.singleAntenna = true; },
       "UAT capabilities",
       {{"Antenna", "Single"}}},
      {"empty message counts",
       [](Uat& u) { u.messageCounts = Uat::MessageCounts{}; },
       "UAT reception",
       {kFormat}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uat u;
    c.fill(u);
    // Stays empty if no section has the wanted title. The search is needed because the reception
    // section is always there beside the one under test.
    Rows rows;
    for (const auto& section : qelDetailSections(u, true, false))
      if (section.title == c.title) rows = section.rows;
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(AircraftUat, CommaDecimalLocale) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const Sections s = qelDetailSections(fullUat(), true, true);
  // Stops the test before the fixed indices below could read past the end.
  ASSERT_EQ(s.size(), 3u);
  // The row numbers follow the order pinned in FullyPopulatedRecord, counted from 0, so a row
  // added above one of these shifts its index.
  EXPECT_EQ(s[0].rows[5], (QelDetailRow{"Size", "Up to 25 m long, 28,5 m wide"}));
  EXPECT_EQ(s[2].rows[0], (QelDetailRow{"Signal", "-20,5 dBFS"}));
  EXPECT_EQ(s[2].rows[5],
            (QelDetailRow{"Messages", "TIS-B or ADS-R ×20.000, ADS-B ×1.500, odd ×7"}));
  // The raw timestamp is printed digit for digit, without the grouping dots that the message
  // counts get.
  EXPECT_EQ(s[2].rows[8], (QelDetailRow{"Raw timestamp", "123456789"}));
}

}  // namespace aircraft_uat_test
