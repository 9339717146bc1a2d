/*
 * Pins the titles, order, labels and wording of the detail sections that qelDetailSections builds
 * from an aircraft record, an address and a live flag, plus the emergency and vertical trend
 * texts. One test compares a fully filled record section by section. The others set a few fields
 * and check one row, a whole short result or just the titles. The fixture's speak helper sets the
 * process-wide locale that number formatting reads, and TearDown resets it. An unset optional
 * field and a field set to zero or an empty value are different inputs here, and many cases turn
 * on that difference.
 */
#include "texts/aircraft_sections.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <optional>
#include <string>
#include <vector>

#include "common/qt/default_display_locale.h"
#include "tests/support/full_records.h"

namespace aircraft_sections_test {

using Rows = std::vector<QelDetailRow>;
using Sections = std::vector<QelDetailSection>;

const QelDate kNoon = QelDate::fromUnixMillis(1709647402'000);  // 2024-03-05 14:03:22 UTC

// Every field the sections show, so one comparison pins the order and wording of every row.
QelAircraft fullAircraft() { return qelFullAircraft(kNoon); }

// SetUp and the German test both go through speak, which installs the display default first and
// then calls QLocale::setDefault, so the language asked for is the one left in force. TearDown
// returns to the C locale because the default is shared by the whole process.
class AircraftSections : public ::testing::Test {
 protected:
  void SetUp() override { speak(QLocale::English, QLocale::UnitedStates); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  static void speak(QLocale::Language language, QLocale::Territory territory) {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(language, territory));
  }
};

// Finds one row by section title and label, returning the first match. A missing section and a
// missing row both give nullopt, so a test that expects nullopt cannot tell which of the two was
// absent. Titles matter because labels repeat: "Format" and "Received" occur under both "Signal"
// and "UAT reception".
std::optional<std::string> valueOf(const Sections& sections, std::string_view title,
                                   std::string_view label) {
  for (const auto& section : sections)
    if (section.title == title)
      for (const auto& row : section.rows)
        if (row.label == label) return row.value;
  return std::nullopt;
}

TEST_F(AircraftSections, FullyPopulatedAircraftInOrder) {
  // The order of sections and rows is part of what is checked, so adding or moving a row means
  // editing this list too. Some texts combine fields: the geometric altitude carries its
  // difference from the barometric one, 36,275 - 36,150 = +125 ft. Signs are used for rates and
  // differences, while turn rate and roll use the words left and right.
  const Sections expected = {
      {"Identity",
       {{"ICAO address", "3C6444"},
        {"Country", "Germany"},
        {"Registration", "D-AIKO (database)"},
        {"Type", "A333, Airbus A330-300"},
        {"Owner", "Lufthansa"},
        {"Year", "2004"},
        {"Callsign", "DLH4AB"},
        {"Category", "A3 · Large, 75,000 to 300,000 lb"},
        {"Source", "ADS-B"},
        {"ADS-B version", "2, DO-260B"},
        {"Flags", "Interesting, LADD"}}},
      {"Altitude",
       {{"Barometric", "36,150 ft"},
        {"Geometric", "36,275 ft (+125 ft)"},
        {"Barometric rate", "-1,216 ft/min"},
        {"Geometric rate", "+64 ft/min"},
        {"On ground", "No"}}},
      {"Speed",
       {{"Ground speed", "451.3 kt"},
        {"Indicated airspeed", "262 kt"},
        {"True airspeed", "470 kt"},
        {"Mach", "0.800"}}},
      {"Direction",
       {{"Track", "045° NE"},
        {"Track (from positions)", "000° N"},
        {"Turn rate", "0.25°/s left"},
        {"Roll", "1.5° right"},
        {"Magnetic heading", "040° NE"},
        {"True heading", "042° NE"}}},
      {"Autopilot",
       {{"Selected altitude", "36,000 ft"},
        {"FMS altitude", "38,000 ft"},
        {"Selected heading", "270° W"},
        {"Altimeter", "1013.2 hPa (29.92 inHg)"},
        {"Modes", "Autopilot, VNAV, Altitude hold, Approach, LNAV, TCAS, foo"}}},
      {"Transponder",
       {{"Squawk", "1200, VFR"},
        {"Emergency", "None"},
        {"Alert", "Squawk changed"},
        {"Ident", "Off"},
        {"ACAS advisory", "Climb"},
        {"Complement", "Do not descend"},
        {"Threat", "4CA2D1, Ireland"},
        {"Advisory heard", "Mar 5, 14:03:22 UTC"},
        {"Advisory bits", "ARA 4100 · RAT 0 · MTE 0 · TTI 1"},
        {"Advisory format", "DF16"},
        {"Advisory bytes", "E1990000"},
        {"Advisory message", "ra"}}},
      {"Position quality",
       {{"NIC", "8 (Rc 186 m)"},
        {"NACp", "9, under 30 m"},
        {"NACv", "2, under 3 m/s"},
        {"SIL", "3, 1 in 10 million or better, per flight hour"},
        {"GVA", "2, under 45 m"},
        {"NIC baro", "1, cross-checked"},
        {"SDA", "2, major"},
        {"Position age", "12.5 s"},
        {"Last position", "52.50000°, 13.25000°, 30 s old, NIC 7"},
        {"GPS", "Degraded since 14:03 UTC, last good at 52.50000°, 13.25000°"},
        {"Rough position", "52.40000°, 13.30000°"},
        {"From MLAT", "position, altitude, ground speed"},
        {"From TIS-B", "callsign, squawk"}}},
      {"Wind and air",
       {{"Wind", "35 kt from 270° W"},
        {"Outside air", "-52 °C (-62 °F)"},
        {"Total air", "-25 °C (-13 °F)"}}},
      {"Signal",
       {{"Signal", "-12.3 dBFS"},
        {"Messages", "12,345"},
        {"Last message", "0.4 s"},
        {"From receiver", "12.4 nmi (14.3 mi) at 045° NE"},
        {"From query point", "100.0 nmi (115.1 mi) at 180° S"},
        {"Format", "readsb JSON"},
        {"SBS messages", "identification ×4, velocity ×120"},
        {"Received", "Mar 5, 14:03:22 UTC"}}},
      {"UAT",
       {{"Link", "TIS-B or ADS-R from a ground station, ICAO address (2)"},
        {"UAT version", "2, DO-282B"}}},
      {"UAT reception", {{"Format", "dump978 JSON"}, {"Received", "Mar 5, 14:03:22 UTC"}}},
      {"Other", {{"a", "1"}, {"b", "2"}}},
  };
  // The address is passed separately from the record. Country and the ICAO address row come from
  // it, whereas the registration here is the record's own and is therefore marked "(database)".
  const Sections actual = qelDetailSections(fullAircraft(), "3C6444", true);
  // This must be an ASSERT: the loop below indexes actual by the expected count and would read
  // past its end if sections were missing.
  ASSERT_EQ(actual.size(), expected.size());
  // Comparing section by section and printing the index keeps a failure down to the section that
  // differs instead of dumping both lists.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << i;
}

// The ground speed row follows the card's rule: a speed below zero is none, however close to zero.
TEST_F(AircraftSections, GroundSpeedHasNoSign) {
  // Negative zero compares equal to zero, so it is not below zero and must print as "0 kt" with no
  // minus sign. -0.4 is dropped, not rounded to zero, and 0.4 keeps its decimal, while a plain
  // zero has none.
  const struct {
    double knots;
    std::optional<std::string> shown;
  } cases[] = {{451.3, "451.3 kt"}, {0.4, "0.4 kt"}, {0.0, "0 kt"}, {-0.0, "0 kt"}, {-0.4, std::nullopt},
               {-12.0, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knots);
    QelAircraft aircraft;
    aircraft.groundSpeed = c.knots;
    // The address also yields an Identity section, so the test looks up the one row instead of
    // comparing the whole result.
    EXPECT_EQ(valueOf(qelDetailSections(aircraft, "3C6444", false), "Speed", "Ground speed"), c.shown);
  }
}

TEST_F(AircraftSections, CommaDecimalLocale) {
  speak(QLocale::German, QLocale::Germany);
  // The live flag is false here, which is why the position age below ends in "at last report".
  const Sections s = qelDetailSections(fullAircraft(), "3C6444", false);
  // The dot is the German thousands separator. The difference in brackets follows the same
  // grouping but is too small to show it.
  EXPECT_EQ(valueOf(s, "Altitude", "Geometric"), "36.275 ft (+125 ft)");
  EXPECT_EQ(valueOf(s, "Altitude", "Barometric rate"), "-1.216 ft/min");
  EXPECT_EQ(valueOf(s, "Speed", "Ground speed"), "451,3 kt");
  EXPECT_EQ(valueOf(s, "Speed", "Mach"), "0,800");
  EXPECT_EQ(valueOf(s, "Direction", "Turn rate"), "0,25°/s left");
  EXPECT_EQ(valueOf(s, "Autopilot", "Altimeter"), "1013,2 hPa (29,92 inHg)");
  EXPECT_EQ(valueOf(s, "Signal", "Messages"), "12.345");
  EXPECT_EQ(valueOf(s, "Position quality", "Position age"), "12,5 s, at last report");
  // Plain decimals and printf-style parts take no locale.
  EXPECT_EQ(valueOf(s, "Speed", "Indicated airspeed"), "262 kt");
  EXPECT_EQ(valueOf(s, "Wind and air", "Wind"), "35 kt from 270° W");
  // The commas belong to the fixed wording of the category, not to formatted numbers, so they stay
  // as they are in German.
  EXPECT_EQ(valueOf(s, "Identity", "Category"), "A3 · Large, 75,000 to 300,000 lb");
}

TEST_F(AircraftSections, EmptyRecordHasNoSections) {
  // With no fields and an empty address, sections that would have no rows are left out entirely
  // instead of appearing with a bare title.
  EXPECT_TRUE(qelDetailSections(QelAircraft{}, "", true).empty());
  // An empty UAT part still names its format.
  QelAircraft a;
  // Setting the optional to a default value makes the UAT part present with no field filled, which
  // differs from leaving it unset.
  a.uat = QelAircraftUat{};
  const Sections s = qelDetailSections(a, "", true);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], (QelDetailSection{"UAT reception", {{"Format", "dump978 JSON"}}}));
}

TEST_F(AircraftSections, AddressCountryAndRegistration) {
  struct Case {
    const char* address;
    std::optional<std::string> registration;
    Rows identity;
  };
  // A leading ~ marks a non-ICAO address: the mark is removed and neither country nor registration
  // is derived. Lower-case digits are shown as sent but still looked up, so a1b2c3 gives N2085A.
  // US addresses yield a registration by calculation, A00001 being N1, unless the record has its
  // own, which wins and is marked "(database)". The Irish address gives only a country, the
  // five-digit one gives neither, and an empty address gives no address row.
  const Case cases[] = {
      {"~A1B2C3", std::nullopt, {{"ICAO address", "A1B2C3 (non-ICAO)"}}},
      {"a1b2c3",
       std::nullopt,
       {{"ICAO address", "a1b2c3"}, {"Country", "United States"}, {"Registration", "N2085A"}}},
      {"A00001",
       std::nullopt,
       {{"ICAO address", "A00001"}, {"Country", "United States"}, {"Registration", "N1"}}},
      {"A00001",
       "N999ZZ",
       {{"ICAO address", "A00001"},
        {"Country", "United States"},
        {"Registration", "N999ZZ (database)"}}},
      {"4CA2D1", std::nullopt, {{"ICAO address", "4CA2D1"}, {"Country", "Ireland"}}},
      {"4CA2D", std::nullopt, {{"ICAO address", "4CA2D"}}},
      {"", "G-ABCD", {{"Registration", "G-ABCD (database)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    QelAircraft a;
    a.registration = c.registration;
    const Sections s = qelDetailSections(a, c.address, true);
    // Guards the s[0] reads below and also shows that the address and registration feed no section
    // besides Identity.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].title, "Identity");
    EXPECT_EQ(s[0].rows, c.identity);
  }
}

TEST_F(AircraftSections, SingleRowEdgeCases) {
  struct Case {
    const char* name;
    void (*fill)(QelAircraft&);
    // Title and label pick the row to look at, and a nullopt value means that row must not exist.
    // Other rows a case may produce are not checked.
    const char* title;
    const char* label;
    std::optional<std::string> value;
  };
  // Unknown input is mostly shown as it came: ADS-B versions 3 and -1 print without a standard's
  // name, and source "uat" passes through. An unknown flag bit such as 16 gives no row at all.
  // Track 22.5 must become 023, where rounding half to even would give 022, and -0.4 must become
  // 000 without a sign. A wind direction needs a speed to be shown, but a speed stands alone.
  const Case cases[] = {
      {"type description alone", [](QelAircraft& a) { a.typeDescription = "Cessna 172"; },
       "Identity", "Type", "Cessna 172"},
      {"ADS-B version 3", [](QelAircraft& a) { a.adsbVersion = 3; }, "Identity", "ADS-B version",
       "3"},
      {"ADS-B version -1", [](QelAircraft& a) { a.adsbVersion = -1; }, "Identity", "ADS-B version",
       "-1"},
      {"ADS-B version 0", [](QelAircraft& a) { a.adsbVersion = 0; }, "Identity", "ADS-B version",
       "0, DO-260"},
      {"unknown flag bits", [](QelAircraft& a) { a.dbFlags = 16; }, "Identity", "Flags",
       std::nullopt},
      {"unknown address type", [](QelAircraft& a) { a.addressType = {"uat"}; }, "Identity",
       "Source", "uat"},
      {"equal altitudes",
       [](QelAircraft& a) {
         // A difference of zero is still shown, without a plus sign. With the barometric altitude
         // missing, as in the next case, the bracket disappears.
         a.geomAltitude = 36150;
         a.baroAltitude = 36150;
       },
       "Altitude", "Geometric", "36,150 ft (0 ft)"},
      {"geometric alone", [](QelAircraft& a) { a.geomAltitude = 36275; }, "Altitude", "Geometric",
       "36,275 ft"},
      {"geometric below barometric",
       [](QelAircraft& a) {
         // The difference is geometric minus barometric: 1000 - 2500 = -1500 ft.
         a.geomAltitude = 1000;
         a.baroAltitude = 2500;
       },
       "Altitude", "Geometric", "1,000 ft (-1,500 ft)"},
      {"extreme altitudes do not overflow",
       [](QelAircraft& a) {
         // INT64_MAX - (-1) is one more than int64_t can hold, and signed overflow is undefined
         // behaviour. The expected text shows the difference held at INT64_MAX instead.
         a.geomAltitude = INT64_MAX;
         a.baroAltitude = -1;
       },
       "Altitude", "Geometric", "9,223,372,036,854,775,807 ft (+9,223,372,036,854,775,807 ft)"},
      {"on ground", [](QelAircraft& a) { a.onGround = true; }, "Altitude", "On ground", "Yes"},
      {"empty nav modes", [](QelAircraft& a) { a.navModes = std::vector<std::string>{}; },
       "Autopilot", "Modes", "None"},
      {"some nav modes",
       [](QelAircraft& a) {
         // Known modes are reworded, althold becoming "Altitude hold", and foo is kept as sent. An
         // empty list, in the case before, reads "None" because the aircraft did report its modes.
         a.navModes = std::vector<std::string>{"autopilot", "althold", "foo"};
       },
       "Autopilot", "Modes", "Autopilot, Altitude hold, foo"},
      {"zero roll", [](QelAircraft& a) { a.roll = 0; }, "Direction", "Roll", "0°"},
      {"track half degree rounds away from zero", [](QelAircraft& a) { a.track = 22.5; },
       "Direction", "Track", "023° NE"},
      {"negative track", [](QelAircraft& a) { a.track = -0.4; }, "Direction", "Track", "000° N"},
      {"squawk without meaning", [](QelAircraft& a) { a.squawk = "2345"; }, "Transponder", "Squawk",
       "2345"},
      {"emergency squawk", [](QelAircraft& a) { a.squawk = "7700"; }, "Transponder", "Squawk",
       "7700, Emergency"},
      {"emergency state", [](QelAircraft& a) { a.emergency = QelAircraft::Emergency::downed; },
       "Transponder", "Emergency", "Downed aircraft"},
      {"alert off", [](QelAircraft& a) { a.alert = false; }, "Transponder", "Alert", "No"},
      {"SPI on", [](QelAircraft& a) { a.spi = true; }, "Transponder", "Ident", "SPI on"},
      {"wind direction alone", [](QelAircraft& a) { a.windDirection = 270; }, "Wind and air",
       "Wind", std::nullopt},
      {"wind speed alone", [](QelAircraft& a) { a.windSpeed = 12; }, "Wind and air", "Wind",
       "12 kt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelAircraft a;
    c.fill(a);
    // The empty address keeps address, country and derived registration out of the result, so
    // Identity rows come from the filled field alone.
    EXPECT_EQ(valueOf(qelDetailSections(a, "", true), c.title, c.label), c.value);
  }
}

TEST_F(AircraftSections, AcasAdvisoryRows) {
  QelAircraft a;
  // An advisory with no details still gets a row with general wording, because its presence is
  // news in itself.
  a.acasAdvisory = QelAcasAdvisory{};
  EXPECT_EQ(qelDetailSections(a, "", true),
            (Sections{{"Transponder", {{"ACAS advisory", "Resolution advisory"}}}}));

  QelAcasAdvisory ra;
  ra.threatAddress = "~123456";  // not an ICAO address: shown as sent, no country
  ra.rac = "8";
  ra.mte = true;
  a.acasAdvisory = ra;
  // The bits row joins only the parts that are set, so RAC and MTE appear here and ARA, RAT and
  // TTI do not. No row is made for the unset time, format, bytes or message.
  EXPECT_EQ(qelDetailSections(a, "", true), (Sections{{"Transponder",
                                                       {{"ACAS advisory", "Resolution advisory"},
                                                        {"Threat", "~123456"},
                                                        {"Advisory bits", "RAC 8 · MTE 1"}}}}));
}

TEST_F(AircraftSections, OtherRowsByKeyWithoutEmptyTexts) {
  QelAircraft a;
  // An entry with empty text is skipped, and as it was the only one, the "Other" section goes with
  // it.
  a.extras = QelAircraft::Extras{{"c", ""}};
  EXPECT_TRUE(qelDetailSections(a, "", true).empty());
  // Keys are expected in byte order, where capitals come before small letters: Z, calc_track,
  // rr_lat. They are shown raw, without translation.
  a.extras = QelAircraft::Extras{{"rr_lat", "51.5"}, {"calc_track", "12"}, {"Z", "z"}};
  EXPECT_EQ(qelDetailSections(a, "", true),
            (Sections{{"Other", {{"Z", "z"}, {"calc_track", "12"}, {"rr_lat", "51.5"}}}}));
}

TEST_F(AircraftSections, UatSectionsFollowSignalAndPrecedeOther) {
  QelAircraft a;
  a.rssi = -3;
  a.extras = QelAircraft::Extras{{"k", "v"}};
  QelAircraftUat uat;
  // With no vertical rate on the aircraft, this source produces no row, so the titles below
  // contain "UAT reception" but no "UAT".
  uat.verticalRateSource = QelAircraftUat::VerticalRateSource::geometric;
  a.uat = uat;
  std::vector<std::string> titles;
  for (const auto& section : qelDetailSections(a, "", true)) titles.push_back(section.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Signal", "UAT reception", "Other"}));

  // The rate's source is shown once the aircraft has a rate.
  a.geomRate = 0;
  // The rate just set is 0, which counts as having one: presence decides, not size. The rate sits
  // on the aircraft and its source on the UAT part, so the section builder has to combine the two.
  const Sections s = qelDetailSections(a, "", true);
  EXPECT_EQ(valueOf(s, "UAT", "Rate source"), "Geometric");
}

TEST_F(AircraftSections, EmergencyTestAndWording) {
  using E = QelAircraft::Emergency;
  struct Case {
    std::optional<std::string> squawk;
    std::optional<E> emergency;
    bool isEmergency;
    std::optional<std::string> text;
  };
  // The squawks 7500, 7600 and 7700 come first: 7700 stays an emergency even when the state says
  // none or lifeguard, and its text then starts with the code. Otherwise a state other than none
  // decides, and its text has no code, even if a harmless squawk such as 1200 is set. 7701 shows
  // that the code must match in full.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, std::nullopt},
      {"7500", std::nullopt, true, "7500 · Unlawful interference"},
      {"7600", std::nullopt, true, "7600 · Radio failure"},
      {"7700", E::lifeguard, true, "7700 · Emergency"},
      {"7700", E::none, true, "7700 · Emergency"},
      {"7701", std::nullopt, false, std::nullopt},
      {"1200", E::none, false, std::nullopt},
      {std::nullopt, E::general, true, "Emergency"},
      {std::nullopt, E::lifeguard, true, "Lifeguard, medical"},
      {"1200", E::minfuel, true, "Minimum fuel"},
      {std::nullopt, E::nordo, true, "No radio"},
      {std::nullopt, E::unlawful, true, "Unlawful interference"},
      {std::nullopt, E::downed, true, "Downed aircraft"},
      {std::nullopt, E::reserved, true, "Emergency, reserved code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.squawk.value_or("-"));
    QelAircraft a;
    a.squawk = c.squawk;
    a.emergency = c.emergency;
    // The two functions must agree: in each case the text is present exactly when the test is
    // true. A change to the rule in one has to reach the other.
    EXPECT_EQ(qelIsEmergency(a), c.isEmergency);
    EXPECT_EQ(qelEmergencyText(a), c.text);
  }
}

TEST_F(AircraftSections, VerticalTrendArrow) {
  struct Case {
    std::optional<int64_t> baro;
    std::optional<int64_t> geom;
    std::optional<std::string> arrow;
  };
  // The arrow starts at 100 ft/min in either direction, inclusive: -100 gives ▼ and 99 gives
  // nothing. The geometric rate is used only when the barometric one is absent, not when it is
  // small, so -99 with -2000 shows no arrow, and opposite rates of -3000 and 3000 show ▼.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {50, 2000, std::nullopt},  // the barometric rate wins
      {std::nullopt, -100, "▼"},
      {std::nullopt, 99, std::nullopt},
      {100, std::nullopt, "▲"},
      {-99, -2000, std::nullopt},
      {-3000, 3000, "▼"},
  };
  for (const Case& c : cases) {
    QelAircraft a;
    a.baroRate = c.baro;
    a.geomRate = c.geom;
    EXPECT_EQ(qelVerticalTrendArrow(a), c.arrow);
  }
}

}  // namespace aircraft_sections_test
