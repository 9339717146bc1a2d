/*
 * Checks how a glider record turns into labelled detail rows, mostly by comparing whole lists, so
 * that order, wording, rounding and left-out fields are tested together. The row builders append
 * to a list the caller owns, which is why tests that reuse one clear it first, while
 * qelDetailSections returns the titled sections of a record at once. Fields that are not set
 * produce no row, and a section without rows is missing from the result. Number formats follow
 * Qt's default locale, which the fixture sets to US English before a test and some tests switch to
 * German midway.
 */
#include "texts/glider_sections.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <string>
#include <vector>

#include "common/qt/default_display_locale.h"

namespace glider_sections_test {

using Rows = std::vector<QelDetailRow>;

// The digit separator splits seconds from milliseconds: 1709647402 s is 50,602 s after midnight,
// which is 14 h 3 min 22 s.
const QelDate kNoon = QelDate::fromUnixMillis(1709647402'000);  // 2024-03-05 14:03:22 UTC
// The credits depend on no field of the record, so even an empty one must end with this section.
const QelDetailSection kSource{
    "Source",
    {{"Data", "Open Glider Network, ODbL"}, {"Device data", "OGN Devices Database, ODC-BY"}}};

// Sets no time zone, unlike a test of local times would need, because the times in these rows are
// printed in UTC.
class GliderSections : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  // Runs even after a failed ASSERT has left the test early, so a test that switched to German
  // needs no cleanup of its own.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Returns a pointer into the caller's vector, or null when no title matches. The pointer dies with
// that vector, so a temporary list may be searched only when the result is used within the same
// expression.
const QelDetailSection* section(const std::vector<QelDetailSection>& sections,
                                std::string_view title) {
  for (const auto& s : sections)
    if (s.title == title) return &s;
  return nullptr;
}

// The sender comes from the second argument, not from the record, so it is there even when the
// record holds nothing.
TEST_F(GliderSections, AnEmptyRecordHasItsSenderAndTheCredits) {
  const auto sections = qelDetailSections(QelGlider(), "FLRDDA5BA");
  EXPECT_EQ(sections,
            (std::vector<QelDetailSection>{{"Identity", {{"Sender", "FLRDDA5BA"}}}, kSource}));
}

TEST_F(GliderSections, IdentityOfAnIdentifiedAircraft) {
  QelGlider g;
  g.toCall = "OGNFNT";
  // The code is shown in brackets as a hex digit, as the sender transmits it: 10 gives A, and 14
  // in the next test gives E.
  g.aircraftType = 10;
  g.address = "DDA5BA";
  g.addressType = 2;
  g.idDetails = "0x2A";
  g.realAddress = "DDA5BB";
  g.registration = "D-KXYZ";
  g.competitionNumber = "XY";
  g.aircraftModel = "ASG 29";
  // These two flags are independent inputs. Here the owner's details are shown although the device
  // database row says Not registered.
  g.identified = true;
  g.inDeviceDatabase = false;
  g.deviceType = "f";
  g.deviceCategory = 1;
  g.fanetName = "Max";
  g.adsbCallsign = "DKXYZ";
  g.adsbCategory = "B1";
  g.squawk = "7700";
  g.trackerId = "T1";
  g.trackerModel = "SkyEcho";
  g.trackerStatus = "ok";
  g.trackerRegistration = "D-KXYZ";
  g.pilotName = "Anna";
  g.trackerText = "hello";
  g.symbol = "/'";
  Rows rows;
  qelIdentityRows(g, rows, "FNT1111");
  EXPECT_EQ(rows, (Rows{{"Sender", "FNT1111"},
                        {"Reported as", "FANET (OGNFNT)"},
                        {"Aircraft type", "Unknown (A)"},
                        {"Address", "DDA5BA (FLARM)"},
                        {"Address type", "FLARM (2)"},
                        {"ID flags", "0x2A"},
                        {"Real address", "DDA5BB"},
                        {"Registration", "D-KXYZ"},
                        {"Competition number", "XY"},
                        {"Model", "ASG 29"},
                        {"Device database", "Not registered"},
                        {"Registered as", "FLARM address"},
                        {"Category", "Glider or motor glider (1)"},
                        {"FANET name", "Max"},
                        {"ADS-B callsign", "DKXYZ"},
                        {"ADS-B category", "B1, Glider or sailplane"},
                        {"Squawk", "7700, Emergency"},
                        {"Tracker ID", "T1"},
                        {"Tracker", "SkyEcho"},
                        {"Tracker status", "ok"},
                        {"Tracker registration", "D-KXYZ"},
                        {"Pilot", "Anna"},
                        {"Tracker says", "hello"},
                        {"Symbol", "/'"}}));

  // Clearing identified hides the seven fields that would name the aircraft or its pilot, while
  // the address and the tracker ID stay. The size check, 24 - 7 = 17, catches a further row
  // vanishing. With the registration rows gone, the database row moves up to index 7, right after
  // the real address, and gives the reason.
  g.identified = false;
  g.inDeviceDatabase = true;
  rows.clear();
  qelIdentityRows(g, rows, "FNT1111");
  for (const char* hidden : {"Registration", "Competition number", "Model", "FANET name",
                             "ADS-B callsign", "Tracker registration", "Pilot"})
    for (const auto& row : rows) EXPECT_NE(row.label, hidden);
  EXPECT_EQ(rows.size(), 24u - 7u);
  EXPECT_EQ(rows[7], (QelDetailRow{"Device database", "Not identified by its owner"}));
}

TEST_F(GliderSections, CodesAndCallsInTheIdentity) {
  // Takes a copy of the record and removes the Sender row, which comes first, so the cases below
  // list only what their own fields add.
  const auto identity = [](QelGlider g) {
    Rows rows;
    qelIdentityRows(g, rows, "S");
    rows.erase(rows.begin());
    return rows;
  };
  QelGlider g;
  g.aircraftType = 14;
  g.toCall = "OGFLR";
  EXPECT_EQ(identity(g), (Rows{{"Reported as", "OGFLR"}, {"Aircraft type", "Reserved (14) (E)"}}));
  // Zero is a transmitted aircraft type and still gets a row; only an unset type is left out, as
  // in the receiver case below.
  g.aircraftType = 0;
  g.toCall = "OGXYZ";
  EXPECT_EQ(identity(g),
            (Rows{{"Reported as", "OGXYZ (OGXYZ)"}, {"Aircraft type", "Unknown (0) (0)"}}));
  g = QelGlider();
  g.isReceiver = true;
  g.squawk = "1234";
  // Values without a known name fall back to themselves: Q stays Q and 9 becomes Category 9. A
  // squawk such as 1234 has no special meaning, so nothing follows it, unlike 7700 above.
  g.deviceType = "Q";
  g.deviceCategory = 9;
  EXPECT_EQ(identity(g), (Rows{{"Kind", "Receiver"},
                               {"Registered as", "Q"},
                               {"Category", "Category 9 (9)"},
                               {"Squawk", "1234"}}));
  g = QelGlider();
  // The presence of a weather object is enough to make the sender a weather station, even with
  // none of its readings set.
  g.weather = QelStationWeather();
  EXPECT_EQ(identity(g), (Rows{{"Kind", "Weather station"}}));
}

TEST_F(GliderSections, MotionRows) {
  QelGlider g;
  // The second unit is computed from the first: 394 ft/min × 0.00508 is 2.0 m/s, one rot is half a
  // turn a minute, so 0.5 × 180 = 90°/min, flight level 85.43 × 100 is 8,543 ft, and 1,234 m ÷
  // 0.3048 is 4,049 ft.
  g.climbRate = 394;
  g.turnRate = 0.5;
  g.flightLevel = 85.43;
  g.heightAboveGround = 1234;
  g.gpsHorizontal = 3;
  g.gpsVertical = 5;
  g.reported = kNoon;
  Rows rows;
  qelMotionRows(g, rows);
  EXPECT_EQ(rows, (Rows{{"Climb", "+394 ft/min (+2.0 m/s)"},
                        {"Turn rate", "+0.5 rot (+90°/min)"},
                        {"Pressure altitude", "FL085.43 (8,543 ft)"},
                        {"Above ground", "1,234 m (4,049 ft)"},
                        {"GPS accuracy", "3 m horizontal, 5 m vertical"},
                        {"Reported", "Mar 5, 14:03:22 UTC"}}));

  // A turn rate of zero is a reading and keeps its row, without a sign. The horizontal GPS
  // accuracy gives no row unless the vertical one is set too.
  g = QelGlider();
  g.climbRate = -1000;
  g.turnRate = 0;
  g.gpsHorizontal = 3;
  rows.clear();
  qelMotionRows(g, rows);
  EXPECT_EQ(rows, (Rows{{"Climb", "-1,000 ft/min (-5.1 m/s)"}, {"Turn rate", "0.0 rot (0°/min)"}}));

  // The flight level keeps its decimal point in German because it is a notation, not a measured
  // number in running text; the feet beside it do follow the locale, as 8.543. The climb rate is
  // reset because g still carries it from the case before.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  g.flightLevel = 85.43;
  g.climbRate.reset();
  g.turnRate = -1.25;
  rows.clear();
  qelMotionRows(g, rows);
  EXPECT_EQ(rows, (Rows{{"Turn rate", "-1,25 rot (-225°/min)"},
                        {"Pressure altitude", "FL085.43 (8.543 ft)"}}));
}

TEST_F(GliderSections, RadioRows) {
  QelGlider g;
  g.receiver = "Koenigsdf";
  g.relay = "OGN123456";
  g.qConstruct = "qAS";
  // A tie: 12.25 is exact in binary and rounds to the even digit, 12.2. A change of rounding
  // method would show up here.
  g.signal = 12.25;
  // Six is the first value to get the remark about trust; the second half of the test shows that
  // five does not.
  g.bitErrors = 6;
  g.frequencyOffset = -1.4;
  g.transmitPower = 14;
  g.heard = std::vector<std::string>{"FLR1", "FLR2"};
  // Packets are sorted by falling count and then by name, so APRS comes before OGNFNT although
  // both have 2.
  g.messageCounts = QelGlider::Counts{{"OGNFNT", 2}, {"OGFLR", 1500}, {"APRS", 2}};
  g.received = kNoon;
  Rows rows;
  qelRadioRows(g, rows);
  EXPECT_EQ(rows, (Rows{{"Receiver", "Koenigsdf"},
                        {"Relayed by", "OGN123456"},
                        {"q construct", "qAS"},
                        {"Signal", "12.2 dB"},
                        {"Bit errors", "6, more than OGN trusts"},
                        {"Frequency offset", "-1.4 kHz"},
                        {"Transmit power", "+14.0 dBm"},
                        {"Heard nearby", "2: FLR1, FLR2"},
                        {"Packets", "OGFLR ×1,500, APRS ×2, OGNFNT ×2"},
                        {"Received", "Mar 5, 14:03:22 UTC"}}));

  g = QelGlider();
  g.bitErrors = 5;
  // A list that is present but empty is treated like a missing one: no "0:" row for the senders
  // heard and no blank packets row.
  g.heard = std::vector<std::string>{};
  g.messageCounts = QelGlider::Counts{};
  g.signal = 1234.5;  // never grouped
  rows.clear();
  qelRadioRows(g, rows);
  EXPECT_EQ(rows, (Rows{{"Signal", "1234.5 dB"}, {"Bit errors", "5"}}));
}

// Fills the status fields so that pairs which share a row are tested together, such as free and
// total memory or the manual and automatic crystal correction. The time sent belongs to the
// glider, not to the status object, yet closes the same list.
TEST_F(GliderSections, ReceiverStatus) {
  QelGlider g;
  g.isReceiver = true;
  g.statusTime = kNoon;
  QelGlider::Status s;
  s.version = "0.2.8";
  s.platform = "RPI-GPU";
  s.software = "ogn-rf";
  s.cpuLoad = 0.7;
  s.ramFree = 500.5;
  s.ramTotal = 1024;
  s.ntpOffset = 0.25;
  s.ntpCorrection = -3.5;
  s.voltage = 5.1;
  s.amperage = 0.5;
  s.temperature = 45.3;
  s.visibleSenders = 3;
  s.senders = 12;
  s.latency = 0.8;
  s.rfCorrectionManual = 45;
  s.rfCorrectionAutomatic = 0.55;
  s.noise = 1.5;
  s.sendersSignal = 11.2;
  s.sendersMessages = 4567;
  s.goodSendersSignal = 15.3;
  s.goodSenders = 2;
  s.goodAndBadSenders = 5;
  s.geoidSeparation = 47;
  s.geoidModel = "EGM96";
  s.satellites = 9;
  s.fixQuality = 1;
  s.satelliteSignal = 32.5;
  // Metres are converted and feet put first: 512 ÷ 0.3048 is 1,679.8, shown as 1,680 ft.
  s.altitudeMetres = 512;
  s.pressure = 1001.5;
  s.humidity = 40;
  s.transmitPower = 14;
  s.noiseLevel = -110.5;
  s.packetsPerMinute = 60;
  s.uptime = "3d";
  s.signal = 9;
  s.frequencyOffset = 0;
  // Above the limit used in the radio rows, but the status row prints the bare number without the
  // remark.
  s.bitErrors = 7;
  // The empty entry gets no row but keeps its place in the count, so c is Other 3, not Other 2.
  s.other = std::vector<std::string>{"a", "", "c"};
  g.status = s;
  const auto sections = qelDetailSections(g, "Koenigsdf");
  const auto* receiver = section(sections, "Receiver");
  // A fatal check, because the row comparison below dereferences the pointer. For a receiver the
  // section is titled Receiver, and no Status section may appear beside it.
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(section(sections, "Status"), nullptr);
  EXPECT_EQ(receiver->rows, (Rows{{"Version", "0.2.8"},
                                  {"Platform", "RPI-GPU"},
                                  {"Software", "ogn-rf"},
                                  {"CPU load", "0.7"},
                                  {"Memory", "500.5 MB free of 1024 MB"},
                                  {"Clock", "0.25 ms off, -3.5 ppm"},
                                  {"Voltage", "5.10 V"},
                                  {"Current", "0.50 A"},
                                  {"Temperature", "45.3 °C (114 °F)"},
                                  {"Aircraft, last hour", "3 of 12"},
                                  {"Latency", "0.8 s"},
                                  {"Crystal correction", "+45 ppm set, +0.55 ppm measured"},
                                  {"Input noise", "+1.5 dB"},
                                  {"Signal at 10 km", "+11.2 dB over 4,567 messages"},
                                  {"Good aircraft at 10 km", "+15.3 dB for 2 of 5"},
                                  {"Geoid separation", "+47 m (EGM96)"},
                                  {"Satellites", "9, fix 1, 32.5 dB"},
                                  {"Altitude", "1,680 ft (512 m)"},
                                  {"Pressure", "1001.5 hPa"},
                                  {"Humidity", "40%"},
                                  {"Transmit power", "14 dBm"},
                                  {"Noise", "-110.5 dBm"},
                                  {"Packets a minute", "60"},
                                  {"Up", "3d"},
                                  {"Signal", "9.0 dB"},
                                  {"Frequency offset", "0.0 kHz"},
                                  {"Bit errors", "7"},
                                  {"Other 1", "a"},
                                  {"Other 3", "c"},
                                  {"Sent", "Mar 5, 14:03:22 UTC"}}));
}

// A status object with nothing set yields no section, but the time sent is enough to bring one
// about.
TEST_F(GliderSections, StatusSectionOnlyWithRows) {
  QelGlider g;
  g.status = QelGlider::Status();
  EXPECT_EQ(section(qelDetailSections(g, "X"), "Status"), nullptr);
  g.statusTime = kNoon;
  const auto sections = qelDetailSections(g, "X");
  ASSERT_NE(section(sections, "Status"), nullptr);
  EXPECT_EQ(section(sections, "Status")->rows, (Rows{{"Sent", "Mar 5, 14:03:22 UTC"}}));

  QelGlider receiver;
  receiver.isReceiver = true;
  receiver.status = QelGlider::Status();
  receiver.status->version = "1.0";
  EXPECT_EQ(*section(qelDetailSections(receiver, "X"), "Receiver"),
            (QelDetailSection{"Receiver", {{"Version", "1.0"}}}));
}

TEST_F(GliderSections, WeatherAndDavisRows) {
  QelGlider g;
  QelStationWeather w;
  // The wind row needs a direction as well, so this speed stays unseen until the last case sets
  // 45°. The gust has a row of its own and doesn't wait for it.
  w.windSpeed = 10;
  w.windGust = 15.55;
  // Station and Davis temperatures are in Fahrenheit and are converted for display: 32 gives 0 °C
  // and 212 gives 100 °C.
  w.temperature = 32;
  w.humidity = 80;
  w.pressure = 1013.25;
  w.rainLastHour = 0.1;
  w.rainLast24Hours = 1;
  w.rainSinceMidnight = 0.257;
  w.luminosity = 300;
  g.weather = w;
  QelGlider::Davis d;
  d.packets = 12345;
  d.transmitter = 1;
  // Exactly halfway between 2.562 and 2.563, so it rounds to the even last digit.
  d.interval = 2.5625;
  d.jitter = 12;
  d.signal = -80;
  d.frequencyOffset = 1.5;
  d.windDirection = 200;
  d.windSpeed = 5.25;
  d.windGust = 9;
  d.temperature = 212;
  d.humidity = 55.5;
  d.solar = 800;
  d.rainRate = 2;
  // Both sources can report the same quantity, so the Davis rows carry the name in their labels to
  // stay distinct. The numbering counts the empty entry, which makes x number 2.
  d.other = std::vector<std::string>{"", "x"};
  g.davis = d;
  Rows rows;
  qelWeatherRows(g, rows);
  EXPECT_EQ(rows, (Rows{{"Gust", "15.6 mph"},
                        {"Temperature", "0 °C (32 °F)"},
                        {"Humidity", "80%"},
                        {"Pressure", "1013.2 hPa"},
                        {"Rain, last hour", "0.10 in"},
                        {"Rain, 24 hours", "1.00 in"},
                        {"Rain since midnight", "0.26 in"},
                        {"Sunlight", "300 W/m²"},
                        {"Davis transmitter", "1, 12,345 packets"},
                        {"Interval", "2.562 s, 12 ms jitter"},
                        {"Davis signal", "-80 dB, +1.5 kHz"},
                        {"Davis wind", "200° S at 5.2 kt"},
                        {"Davis gust", "9 kt"},
                        {"Davis temperature", "100 °C (212 °F)"},
                        {"Davis humidity", "55.5%"},
                        {"Sunlight (Davis)", "800 W/m²"},
                        {"Rain rate", "2.0 mm/h"},
                        {"Davis other 2", "x"}}));

  g.davis.reset();
  g.weather->windDirection = 45;
  rows.clear();
  qelWeatherRows(g, rows);
  EXPECT_EQ(rows.front(), (QelDetailRow{"Wind", "045° NE at 10 mph"}));
}

// Gives each section at least one row, so that the titles show the full order, then looks into the
// sections not covered elsewhere. An empty hardware version adds nothing, and a climb of zero is
// shown without a sign.
TEST_F(GliderSections, DeviceOtherAndSectionOrder) {
  QelGlider g;
  g.softwareVersion = "7.20";
  g.hardwareVersion = "";
  g.receiverComment = "Hangar roof";
  g.unparsed = std::vector<std::string>{"", "", "zz"};
  g.statusText = "v0.2.8";
  g.lastInformation = "FLR>OGFLR:...";
  g.climbRate = 0;
  g.signal = 1;
  g.weather = QelStationWeather();
  g.weather->luminosity = 1;
  g.status = QelGlider::Status();
  g.status->version = "x";
  const auto sections = qelDetailSections(g, "FLR1");
  std::vector<std::string> titles;
  for (const auto& s : sections) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Identity", "Motion", "Radio", "Device", "Status",
                                              "Weather", "Other", "Source"}));
  EXPECT_EQ(section(sections, "Device")->rows, (Rows{{"Software", "7.20"}}));
  EXPECT_EQ(section(sections, "Other")->rows, (Rows{{"Receiver's comment", "Hangar roof"},
                                                    {"Unrecognised 3", "zz"},
                                                    {"Status text", "v0.2.8"},
                                                    {"Latest packet", "FLR>OGFLR:..."}}));
  EXPECT_EQ(section(sections, "Motion")->rows, (Rows{{"Climb", "0 ft/min (0.0 m/s)"}}));
}

// The last two arguments are the fewest and the most decimals: 0 and 1 round 12345.678 to 12345.7,
// while 2 and 2 pad 2 to 2.00. German changes the decimal sign but still adds no grouping.
TEST_F(GliderSections, UngroupedDecimals) {
  EXPECT_EQ(ungroupedDecimalText(12345.678, 0, 1), "12345.7");
  EXPECT_EQ(ungroupedDecimalText(2, 2, 2), "2.00");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(ungroupedDecimalText(12345.678, 0, 1), "12345,7");
}

}  // namespace glider_sections_test
