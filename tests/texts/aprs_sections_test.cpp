/*
 * Checks how a station and its messages become the titled sections of label and value rows in the
 * detail view. One test compares the whole output of qelDetailSections for a full station; the
 * others mostly call the row builder of one section with a sparse station to pin down its edge
 * cases. The builders write into a caller's vector, so a test clears it before the next case.
 * Number formats follow the default QLocale, which the fixture sets before each test and resets
 * after it.
 */
#include "texts/aprs_sections.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/qt/default_display_locale.h"
#include "tests/support/full_records.h"

namespace aprs_sections_test {

// Symbol descriptions and device classes come from the shipped APRS tables, which load once per
// process: point at them before any test runs.
const bool kShippedTables = setenv("TOLVANE_RESOURCES", QEL_TEST_DATA_DIR "/aprs", 0) == 0;

using Rows = std::vector<QelDetailRow>;

// Expected texts such as "14:03 UTC" and "Mar 5, 14:03:22 UTC" are written out by hand from this
// instant, so changing it means changing them too.
const QelDate kNoon = QelDate::fromUnixMillis(1709647402'000);  // 2024-03-05 14:03:22 UTC

// The default QLocale belongs to the whole process. Setting it before each test and going back to
// the C locale afterwards keeps a test that switches to German from changing the number formats
// that the next one sees.
class AprsSections : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Builds a message with the fields that the cases share; number, group and reply data are set
// afterwards where needed. Every message gets the same arrival time, so the row order expected
// below comes from the order of the input and not from the clock.
QelAprsMessage message(QelAprsMessage::Kind kind, std::string sender, std::string addressee,
                       std::string text) {
  QelAprsMessage m;
  m.kind = kind;
  m.sender = std::move(sender);
  m.addressee = std::move(addressee);
  m.text = std::move(text);
  m.received = kNoon;
  return m;
}

// A station with something in every section.
QelStation fullStation() { return qelFullStation(kNoon); }

// Seven messages that give six rows, since the telemetry definition is left out. Three of them end
// up labelled "From K1ABC" (the text, the ack and the query), which brings in the numbering of
// repeated labels; the bulletin has the same sender but a label of its own.
std::vector<QelAprsMessage> fullMessages() {
  using Kind = QelAprsMessage::Kind;
  auto first = message(Kind::message, "K1ABC", "N0CALL-9", "Hello");
  first.number = "12";
  auto ack = message(Kind::ack, "K1ABC", "N0CALL-9", "");
  ack.number = "12";
  // The sender is the station itself, so this row is labelled by its addressee: "To K1ABC".
  auto reply = message(Kind::message, "N0CALL-9", "K1ABC", "Hi");
  reply.replyAck = "5";
  reply.viaInternet = true;
  return {first,
          message(Kind::telemetryDefinition, "N0CALL-9", "N0CALL-9", "PARM.A"),
          ack,
          reply,
          message(Kind::bulletin, "K1ABC", "BLN1", "Meeting"),
          message(Kind::nws, "NWS", "NWS-WARN", "Storm warning"),
          message(Kind::query, "K1ABC", "N0CALL-9", "APRSP")};
}

TEST_F(AprsSections, EverySectionOfAFullStation) {
  const auto messages = fullMessages();
  // Sections and rows are compared in order, so moving a row in a builder means moving it here.
  // Some values are derived: 71.6 °F is (71.6 - 32) × 5 / 9 = 22.0 °C, and the packet kinds run
  // from the highest count down.
  const std::vector<QelDetailSection> expected = {
      {"Identity",
       {{"Callsign", "N0CALL-9"},
        {"SSID", "9: primary mobile"},
        {"Symbol", "Car · />, from the destination"},
        {"Destination", "APY05D"},
        {"Device", "FT5D (Yaesu)"},
        {"Device class", "HT"},
        {"Operating system", "RTOS"},
        {"Mic-E suffix", "_Z (not in the device table)"},
        {"Messaging", "Yes"}}},
      {"Position",
       {{"Reported", "Mar 5, 14:03:22 UTC (day, hour, minute, UTC)"},
        {"Format", "Mic-E"},
        {"Ambiguity", "to the nearest minute (about 1 nmi)"},
        {"Datum", "W"},
        {"Precision", "base 91, about a foot"},
        {"Grid square", "JO59jw"},
        {"GPS fix", "Old"},
        {"NMEA source", "GPS"},
        {"Compression", "software"},
        {"Altitude", "12,345 ft"},
        {"Course", "225° SW"},
        {"Speed", "35 kt"},
        {"Hemisphere", "Written in lower case"},
        {"NMEA sentence", "$GPRMC"}}},
      {"Radio",
       {{"PHG", "25 W, 1,280 ft, 6 dBi, E, 12 mi range"},
        {"Beacons", "4 an hour"},
        {"Range", "5.2 mi"},
        {"DF strength", "S3, 20 ft, 3 dBi, omni"},
        {"DF report", "bearing 87°, 5 hits, 3.5 mi, quality 6 (under 8°)"},
        {"Frequency", "146.520 MHz (from the text)"},
        {"Tone", "100.0 Hz"},
        {"DCS", "027"},
        {"Offset", "-600 kHz"},
        {"Voice range", "25 mi"},
        {"Beam", "270°, 50 W ERP"}}},
      {"Path",
       {{"Path", "N0DIGI*,WIDE2-1*,WIDE3"},
        {"Heard via", "N0DIGI"},
        {"Gateway", "IGATE"},
        {"Inner path", "WIDE1-1"},
        {"Ever heard direct", "Yes"}}},
      {"Weather",
       {{"Wind", "12.3 mph from 090° E"},
        {"Gust", "20 mph"},
        {"Temperature", "71.6 °F (22.0 °C)"},
        {"Rain, last hour", "0.10 in"},
        {"Rain, 24 hours", "1.25 in"},
        {"Rain since midnight", "0.50 in"},
        {"Humidity", "55 %"},
        {"Pressure", "1013.2 hPa (29.92 inHg)"},
        {"Luminosity", "450 W/m²"},
        {"Snow, 24 hours", "2.00 in"},
        {"Rain counter", "1234"},
        {"Radiation", "1,235 nSv/h"},
        {"Flood level", "3.4 ft"},
        {"Battery", "12.6 V"},
        {"Device type", "WX-1"},
        {"Observed", "Mar 5, 14:03:22 UTC"},
        {"Software", "WinAPRS (w)"},
        {"Unit", "Davis (Dvs)"},
        {"Format", "positionless"},
        {"Raw text", "xyz"},
        {"Storm", "Hurricane, 90 kt sustained, gusts 110 kt, 960 mb"},
        {"Wind radii", "hurricane 25 nmi, storm 100 nmi, gale 150 nmi"}}},
      {"Telemetry",
       {{"Project", "Solar"},
        {"Sequence", "42"},
        {"Battery", "12.3 V (raw 123)"},
        {"A2", "7 (raw 7)"},
        {"Temp", "20 C (raw 80)"},
        {"A5", "2.5 (raw 2.5)"},
        {"Door", "1 · open"},
        {"B2", "0"},
        {"Text", "hello"},
        {"Base 91", "Yes"},
        {"Definitions received", "Mar 5, 14:03:22 UTC"}}},
      {"Status",
       {{"Status", "On the air"},
        {"Status time", "Mar 5, 14:03:22 UTC"},
        {"Received", "Mar 5, 14:03:22 UTC"},
        {"Beacon text", "Beacon"}}},
      {"Capabilities", {{"IGATE", "Yes"}, {"MSG_CNT", "12"}}},
      {"Mic-E",
       {{"Message", "En Route"},
        {"Type byte", "space (original Mic-E)"},
        {"Path code", "2, WIDE2-2"},
        {"Status text", "Hi"}}},
      {"Messages",
       {{"From K1ABC", "Hello · #12 · 14:03 UTC"},
        {"From K1ABC (2)", "ack 12 · 14:03 UTC"},
        {"To K1ABC", "Hi · acks 5 · via Internet · 14:03 UTC"},
        {"Bulletin", "Meeting · 14:03 UTC"},
        {"NWS bulletin", "Storm warning · 14:03 UTC"},
        {"From K1ABC (3)", "APRSP · query · 14:03 UTC"}}},
      {"Other",
       {{"User-defined", "id A, type B, xyz"},
        {"Query", "APRSD"},
        {"Invalid data", "junk"},
        {"Area", "Filled box, dim red, 30′ by 2.25°, 3 mi corridor"},
        {"Signpost", "55"}}},
      {"Packets",
       {{"Last data type", "micE"},
        {"Kinds", "Mic-E ×9, position ×5, status ×5"},
        {"Received", "Mar 5, 14:03:22 UTC"},
        {"Information", "`abc"}}},
  };
  // The name passed here is also what decides between "From" and "To" in the message rows.
  const auto sections = qelDetailSections(fullStation(), "N0CALL-9", messages);
  // Must stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(sections.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sections[i].title, expected[i].title);
    const auto& rows = sections[i].rows;
    // Runs to the longer of the two lists, with a placeholder standing in on the shorter side.
    // With three rows against four expected, the fourth round compares "<missing>" with the wanted
    // label, so the failure names the row instead of reading past the end.
    for (size_t r = 0; r < std::max(rows.size(), expected[i].rows.size()); ++r) {
      const QelDetailRow got = r < rows.size() ? rows[r] : QelDetailRow{"<missing>", ""};
      const QelDetailRow want =
          r < expected[i].rows.size() ? expected[i].rows[r] : QelDetailRow{"<extra>", ""};
      EXPECT_EQ(got.label, want.label) << expected[i].title << " row " << r;
      EXPECT_EQ(got.value, want.value) << expected[i].title << " " << want.label;
    }
  }
}

TEST_F(AprsSections, LocaleBoundRowsInACommaDecimalLocale) {
  // Replaces the US English default from SetUp; TearDown undoes it. The sections must be built
  // after this line, as the numbers are formatted during that call.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const auto sections = qelDetailSections(fullStation(), "N0CALL-9", {});
  const auto value = [&](std::string_view title, std::string_view label) {
    for (const auto& section : sections)
      if (section.title == title)
        for (const auto& row : section.rows)
          if (row.label == label) return row.value;
    return std::string("<none>");
  };
  // German swaps the two separators: the point groups thousands here, while the comma marks
  // decimals in the rows below.
  EXPECT_EQ(value("Position", "Altitude"), "12.345 ft");
  EXPECT_EQ(value("Radio", "PHG"), "25 W, 1.280 ft, 6 dBi, E, 12 mi range");
  EXPECT_EQ(value("Radio", "Range"), "5,2 mi");
  EXPECT_EQ(value("Radio", "Frequency"), "146,520 MHz (from the text)");
  EXPECT_EQ(value("Radio", "Tone"), "100,0 Hz");
  EXPECT_EQ(value("Weather", "Wind"), "12,3 mph from 090° E");
  EXPECT_EQ(value("Weather", "Temperature"), "71,6 °F (22,0 °C)");
  EXPECT_EQ(value("Weather", "Rain, last hour"), "0,10 in");
  EXPECT_EQ(value("Weather", "Radiation"), "1.235 nSv/h");
  // The counter is printed without grouping in either locale, unlike the radiation value above,
  // which has four digits as well.
  EXPECT_EQ(value("Weather", "Rain counter"), "1234");
  EXPECT_EQ(value("Telemetry", "Battery"), "12,3 V (raw 123)");
  EXPECT_EQ(value("Other", "Area"), "Filled box, dim red, 30′ by 2,25°, 3 mi corridor");
}

TEST_F(AprsSections, ANameAloneGivesOnlyTheIdentity) {
  // The suffix gives an SSID row for 0 and 9, but not for 16, a letter or a missing suffix. The
  // full name stays in the callsign row in every case.
  const std::pair<const char*, Rows> cases[] = {
      {"N0CALL-9", {{"Callsign", "N0CALL-9"}, {"SSID", "9: primary mobile"}}},
      {"N0CALL-0", {{"Callsign", "N0CALL-0"}, {"SSID", "0: primary station"}}},
      {"N0CALL-16", {{"Callsign", "N0CALL-16"}}},
      {"N0CALL-X", {{"Callsign", "N0CALL-X"}}},
      {"N0CALL", {{"Callsign", "N0CALL"}}},
  };
  for (const auto& [name, rows] : cases) {
    // An empty station has nothing for the other sections, and a section without rows is left out
    // rather than returned empty.
    const auto sections = qelDetailSections(QelStation(), name, {});
    ASSERT_EQ(sections.size(), 1u) << name;
    EXPECT_EQ(sections[0], (QelDetailSection{"Identity", rows})) << name;
  }
}

TEST_F(AprsSections, ObjectIdentityAndOverlaySymbols) {
  QelStation object;
  object.kind = QelStation::Kind::object;
  object.originator = "N0CALL";
  // Set together with a timestamp to show which one wins: the row reads "Permanent" and the time
  // is not shown. The item below has the time alone and does show it.
  object.objectIsPermanent = true;
  object.objectTimestamp = kNoon;
  object.isKilled = true;
  object.symbol = QelAprsSymbol{"I", "&", QelAprsSymbol::Source::information};
  Rows rows;
  qelIdentityRows(object, rows, true, "NET-1");
  EXPECT_EQ(rows, (Rows{{"Name", "NET-1"},
                        {"Kind", "Object"},
                        {"Sent by", "N0CALL"},
                        {"Object time", "Permanent"},
                        {"Killed", "Yes, it has left the map"},
                        {"Symbol", "iGate · I&"},
                        {"Overlay", "I: iGate"}}));

  QelStation item;
  item.kind = QelStation::Kind::item;
  item.objectTimestamp = kNoon;
  item.symbol = QelAprsSymbol{"X", "&", QelAprsSymbol::Source::ssid};
  // A class without a display name is shown as it came, so the row is not lost.
  item.deviceClass = "nosuchclass";
  rows.clear();
  qelIdentityRows(item, rows, true, "ITEM");
  EXPECT_EQ(rows, (Rows{{"Name", "ITEM"},
                        {"Kind", "Item"},
                        {"Object time", "Mar 5, 14:03:22 UTC"},
                        {"Symbol", "Gateway station · X&, from the SSID"},
                        {"Overlay", "X"},
                        {"Device class", "nosuchclass"}}));
}

TEST_F(AprsSections, RepeatedLabelsAreNumberedFromTwo) {
  Rows rows;
  // The first use of a label stays bare, and later ones count from 2.
  appendStationRow(rows, "A", "1");
  // A missing or empty value adds no row and uses up no number, which is why the next row that is
  // kept becomes "A (2)". A single space is not empty and is kept.
  appendStationRow(rows, "A", std::nullopt);
  appendStationRow(rows, "A", "");
  appendStationRow(rows, "A", " ");
  // Takes the label "B (3)" before any B is numbered. The third plain B would become "B (3)",
  // finds that taken and moves on to "B (4)", so no label occurs twice.
  appendStationRow(rows, "B (3)", "x");
  appendStationRow(rows, "A", "3");
  appendStationRow(rows, "B", "y");
  appendStationRow(rows, "B", "z");
  appendStationRow(rows, "B", "w");
  EXPECT_EQ(rows, (Rows{{"A", "1"},
                        {"A (2)", " "},
                        {"B (3)", "x"},
                        {"A (3)", "3"},
                        {"B", "y"},
                        {"B (2)", "z"},
                        {"B (4)", "w"}}));
}

TEST_F(AprsSections, AtMostTenMessagesWithoutTelemetryDefinitions) {
  std::vector<QelAprsMessage> messages;
  // Placed first on purpose: if the definition counted towards the limit of ten, the last row
  // would be K8 instead of K9.
  messages.push_back(
      message(QelAprsMessage::Kind::telemetryDefinition, "N0CALL", "N0CALL", "UNIT.V"));
  // Eleven messages, K0 to K10, one more than the limit. The first ten are kept in the given
  // order, so K10 is the one dropped. Each addressee differs, which keeps label numbering out of
  // this case.
  for (int i = 0; i < 11; ++i)
    messages.push_back(
        message(QelAprsMessage::Kind::message, "N0CALL", "K" + std::to_string(i), "m"));
  Rows rows;
  qelMessageRows(rows, messages, "N0CALL");
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().label, "To K0");
  EXPECT_EQ(rows.back().label, "To K9");

  rows.clear();
  auto reject = message(QelAprsMessage::Kind::reject, "K1ABC", "N0CALL", "");
  // Without a number the text is "ack " followed by the separator, hence the two spaces in the
  // expected row.
  auto ackWithoutNumber = message(QelAprsMessage::Kind::ack, "K1ABC", "N0CALL", "");
  auto announcement = message(QelAprsMessage::Kind::announcement, "K1ABC", "BLNQ", "Hamfest");
  // The label takes the group from this field, and both group kinds get a label built from it:
  // "Announcement Q" and "Bulletin WX".
  announcement.group = "Q";
  auto groupBulletin = message(QelAprsMessage::Kind::groupBulletin, "K1ABC", "BLN1WX", "Rain");
  groupBulletin.group = "WX";
  reject.number = "7";
  const QelAprsMessage more[] = {reject, ackWithoutNumber, announcement, groupBulletin};
  qelMessageRows(rows, more, "N0CALL");
  EXPECT_EQ(rows, (Rows{{"From K1ABC", "reject 7 · 14:03 UTC"},
                        {"From K1ABC (2)", "ack  · 14:03 UTC"},
                        {"Announcement Q", "Hamfest · 14:03 UTC"},
                        {"Bulletin WX", "Rain · 14:03 UTC"}}));
}

TEST_F(AprsSections, RadioEdgeValues) {
  QelStation station;
  // Zero is a value here and not a missing one: the tone row reads "None" and the offset row "0
  // kHz" without a sign.
  station.toneHz = 0;
  station.offsetKHz = 0;
  // DCS codes are written as three octal digits, so the stored 8 appears as "010".
  station.dcs = 8;
  station.dfBearing = 10;
  // With both optional fields empty, the antenna direction reads "omni".
  station.phg = QelStation::PHG{5, 20, 3, std::nullopt, std::nullopt, 6.5};
  Rows rows;
  qelRadioRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"PHG", "5 W, 20 ft, 3 dBi, omni, 6.5 mi range"},
                        {"DF report", "bearing 10°"},
                        {"Tone", "None"},
                        {"DCS", "010"},
                        {"Offset", "0 kHz"}}));
  // A positive offset gets an explicit plus sign, so it can be told from a shift downwards such as
  // "-600 kHz".
  station.offsetKHz = 5;
  rows.clear();
  qelRadioRows(station, rows);
  EXPECT_EQ(rows.back(), (QelDetailRow{"Offset", "+5 kHz"}));
}

TEST_F(AprsSections, PathThroughTheInternet) {
  QelStation station;
  QelAprsPath path;
  // A path without hops reads "None". Having come through a gateway, the station must not be
  // called heard direct, so there is no "Heard via" row.
  path.qConstruct = "qAR";
  path.gateway = "IGATE";
  station.path = path;
  Rows rows;
  qelPathRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Path", "None"},
                        {"Gateway", "IGATE"},
                        {"q construct", "qAR: gated from radio by a two-way iGate"}}));

  path = QelAprsPath();
  // With a network set, the gateway row adds "to radio" and a row for the network follows.
  path.network = "TCPIP";
  path.gateway = "GW";
  // The flag of a hop says whether it was used, and a used hop is marked with an asterisk in the
  // path row.
  path.hops = {{"WIDE1-1", true}};
  station.path = path;
  rows.clear();
  qelPathRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Path", "WIDE1-1*"}, {"Gateway", "GW, to radio"}, {"Network", "TCPIP"}}));

  path = QelAprsPath();
  // WIDE1-1 does not tell which digipeater repeated the packet, so "Heard via" is left out. The
  // unused hop in the next case means that nobody repeated it, and that gives "Direct".
  path.hops = {{"WIDE1-1", true}};  // used, but only by a generic alias
  station.path = path;
  rows.clear();
  qelPathRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Path", "WIDE1-1*"}}));

  path.hops = {{"WIDE1-1", false}};
  station.path = path;
  rows.clear();
  qelPathRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Path", "WIDE1-1"}, {"Heard via", "Direct"}}));
}

TEST_F(AprsSections, WeatherWithoutSpeedAndABareStorm) {
  QelStation station;
  QelStationWeather weather;
  // A direction without a speed gets a "Wind direction" row in place of the combined "Wind" row.
  weather.windDirection = 270;
  // A storm with no fields set still gives a row, with the plain word "Storm" as its value.
  weather.storm = QelStationWeather::Storm();
  // Unknown codes fall back in two ways: software repeats the code as its own name, "Q (Q)", while
  // a unit is shown as the bare code.
  weather.software = "Q";
  weather.unitType = "Xyz";
  station.weather = weather;
  Rows rows;
  qelWeatherRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Wind direction", "270° W"},
                        {"Software", "Q (Q)"},
                        {"Unit", "Xyz"},
                        {"Storm", "Storm"}}));

  weather.storm->type = "XX";
  // One radius is enough for the "Wind radii" row, which names just the radii that are set. It
  // comes last, with the storm row right before it.
  weather.storm->galeRadius = 40;
  station.weather = weather;
  rows.clear();
  qelWeatherRows(station, rows);
  EXPECT_EQ(rows.back(), (QelDetailRow{"Wind radii", "gale 40 nmi"}));
  EXPECT_EQ(rows[rows.size() - 2], (QelDetailRow{"Storm", "XX"}));
}

TEST_F(AprsSections, TelemetryWithAndWithoutADefinition) {
  QelStation station;
  QelTelemetry report;
  report.sequenceText = "MIC";
  // The gap in the second place drops the A2 row but does not shift the numbering, so the third
  // value stays A3. Without a definition there is no "(raw …)" part.
  report.analog = {1.0, std::nullopt, 3.0};
  station.telemetry = report;
  Rows rows;
  qelTelemetryRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Sequence", "MIC"}, {"A1", "1"}, {"A3", "3"}}));

  QelTelemetryDefinition definition;
  // A quadratic with the coefficients 0, 2 and 1 turns the raw value 1 into 0 + 2 + 1 = 3. The
  // second channel has no equation, so it keeps its value and still shows the raw one beside it.
  definition.equations = std::vector<QelTelemetryDefinition::Equation>{{0, 2, 1}};
  // The first five units belong to the analog channels and the bits follow, so the sixth entry,
  // "lamp", is the unit of B1. B2 has none and shows its bare digit.
  definition.units = std::vector<std::string>{"", "", "", "", "", "lamp"};
  definition.bitSense = std::vector<bool>{false, false};
  station.telemetryDefinition = definition;
  // Both the value and the raw value of the second channel are cut to three decimals: 0.12345
  // becomes 0.123.
  report.analog = {1.0, 0.12345};
  report.digital = std::vector<bool>{false, true};
  station.telemetry = report;
  rows.clear();
  qelTelemetryRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Sequence", "MIC"},
                        {"A1", "3 (raw 1)"},
                        {"A2", "0.123 (raw 0.123)"},
                        {"B1", "0 · lamp"},
                        {"B2", "1"}}));

  // Definitions alone: only their arrival time.
  station.telemetry.reset();
  station.telemetryDefinition->bitsReceived = kNoon;
  rows.clear();
  qelTelemetryRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Definitions received", "Mar 5, 14:03:22 UTC"}}));
}

TEST_F(AprsSections, DigitalBitsReadAgainstTheirSense) {
  QelStation station;
  QelTelemetryDefinition definition;
  definition.units = std::vector<std::string>{"", "", "", "", "", "open", "open"};
  // The sense is the bit value for which the label holds. With false for both, bit 0 reads "open"
  // and bit 1 reads "not open"; in the full station above, a 1 reads "open".
  definition.bitSense = std::vector<bool>{false, false};
  station.telemetryDefinition = definition;
  QelTelemetry report;
  report.digital = std::vector<bool>{false, true};
  station.telemetry = report;
  Rows rows;
  qelTelemetryRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"B1", "0 · open"}, {"B2", "1 · not open"}}));
}

TEST_F(AprsSections, OtherAndPacketEdges) {
  QelStation station;
  station.userDefinedData = "data";
  // Negative codes still give a readable "Circle, black". The sides use different units: 0.05° is
  // below one degree and becomes 0.05 × 60 = 3′, while 1 stays in degrees. No corridor is given,
  // so none is named.
  station.area = QelAreaObject{-2, -1, 0.05, 1, std::nullopt};
  // Counts run downwards and equal counts are ordered by name, so a comes before b. A kind without
  // a display name is shown by its key.
  station.packetCounts = {{"b", 2}, {"a", 2}, {"nwsBulletin", 3}};
  Rows rows;
  qelOtherRows(station, rows);
  // Adds to the rows of the call before it, so several builders can fill one list.
  qelPacketRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"User-defined", "data"},
                        {"Area", "Circle, black, 3′ by 1°"},
                        {"Kinds", "NWS bulletin ×3, a ×2, b ×2"}}));
  station.userDefinedData.reset();
  station.userDefinedType = "T";  // a type alone says nothing
  rows.clear();
  qelOtherRows(station, rows);
  EXPECT_EQ(rows.front().label, "Area");
}

TEST_F(AprsSections, PositionEdges) {
  QelStation station;
  // Zero gives no ambiguity row, and a time form without a reported time gives no row either. Only
  // the precision and the fix are left.
  station.ambiguity = 0;  // an exact position
  station.daoPrecision = "other";
  station.gpsFixCurrent = true;
  station.timeForm = QelStation::TimeForm::mdhm;  // no time to qualify
  Rows rows;
  qelPositionRows(station, rows);
  EXPECT_EQ(rows, (Rows{{"Precision", "other"}, {"GPS fix", "Current"}}));
  // Levels above the highest known one read like that one, the nearest degree. The time form set
  // earlier now shows, because there is a time for it to describe.
  station.ambiguity = 7;
  station.reportedTime = kNoon;
  rows.clear();
  qelPositionRows(station, rows);
  EXPECT_EQ(rows[0], (QelDetailRow{"Reported", "Mar 5, 14:03:22 UTC (month, day, hour, minute)"}));
  EXPECT_EQ(rows[1], (QelDetailRow{"Ambiguity", "to the nearest degree (about 60 nmi)"}));
}

TEST_F(AprsSections, TextHelpers) {
  EXPECT_EQ(compassPointText(45), "NE");
  // Bearings wrap around, so -90 is the same as 270.
  EXPECT_EQ(compassPointText(-90), "W");
  EXPECT_EQ(toneText(0), "None");
  EXPECT_EQ(toneText(88.5), "88.5 Hz");
  EXPECT_EQ(milesPerHourText(10), "10 mph");
  // 3.25 is exact in binary and so a true tie, and it comes out as 3.2, not 3.3. A whole speed, as
  // in the line above, has no decimals.
  EXPECT_EQ(milesPerHourText(3.25), "3.2 mph");
  EXPECT_EQ(temperatureFahrenheitCelsiusText(32), "32 °F (0.0 °C)");
  EXPECT_EQ(temperatureFahrenheitCelsiusText(-40), "-40 °F (-40.0 °C)");
  EXPECT_EQ(areaAngleText(0.5), "30′");
  EXPECT_EQ(areaAngleText(2.25), "2.25°");
  EXPECT_EQ(areaAngleText(1), "1°");
  // Anything below one degree is given in minutes: 0.999 × 60 = 59.94, shown as 59.9′ and not
  // rounded up to a full degree.
  EXPECT_EQ(areaAngleText(0.999), "59.9′");
}

}  // namespace aprs_sections_test
