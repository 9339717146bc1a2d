/*
 * Pins the titled sections and label/value rows that a radiosonde record is turned into for a
 * detail view. Each test fills a QelSonde, passes it to qelDetailSections with the sender and an
 * optional position, and compares whole sections or single rows. Row order is part of what is
 * checked, and several tests index rows directly, so inserting a row shifts their expectations.
 * The recurring rule is that an unset field gives no row, while a field that is set but empty
 * keeps a row with an empty value. Numbers follow Qt's default locale, which the fixture sets
 * before each test and resets after it.
 */
#include "texts/sonde_sections.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include "common/qt/default_display_locale.h"

namespace sonde_sections_test {

using Rows = std::vector<QelDetailRow>;

// Gives each test US English number formats, whatever the machine's own settings are. TearDown
// also runs after a failed test, so a test may switch the locale without restoring it.
class SondeSections : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Returns a pointer into the given vector, or null when no section has that title. The pointer is
// valid only while the vector lives unchanged.
const QelDetailSection* find(const std::vector<QelDetailSection>& sections,
                             std::string_view title) {
  for (const auto& section : sections)
    if (section.title == title) return &section;
  return nullptr;
}

// Copies the rows out, so it may be called on a temporary section list. A section that is absent
// gives an empty list, which then shows up as an ordinary mismatch in the comparison.
Rows rowsOf(const std::vector<QelDetailSection>& sections, std::string_view title) {
  const auto* section = find(sections, title);
  return section ? section->rows : Rows{};
}

QelDate utc(int64_t unixSeconds) { return QelDate::fromUnixSeconds(double(unixSeconds)); }

// A record with no fields still yields one section, because the sender stands in for the serial;
// sections without rows are left out. With DFM-123 the prefix is removed for the serial, and the
// full form is kept in an extra ID row.
TEST_F(SondeSections, EmptyRecordShowsTheSenderAsItsSerial) {
  EXPECT_EQ(qelDetailSections(QelSonde{}, "S1234567", std::nullopt),
            (std::vector<QelDetailSection>{{"Sonde", {{"Serial", "S1234567"}}}}));
  EXPECT_EQ(rowsOf(qelDetailSections(QelSonde{}, "DFM-123", std::nullopt), "Sonde"),
            (Rows{{"Serial", "123"}, {"ID", "DFM-123"}}));
}

TEST_F(SondeSections, SondeSection) {
  QelSonde sonde;
  sonde.type = "RS41";
  sonde.subtype = "RS41-SGP";
  sonde.serial = "S1234567";
  sonde.dfmCode = "0xa";
  sonde.rawId = "";  // present but empty: kept
  // Shown in decimal and hexadecimal: 20510 is 0x501E.
  sonde.mainboardFirmware = 20510;
  sonde.battery = 2.9;
  sonde.burstTimer = 30;
  sonde.isEncrypted = false;
  // Seven hex digits still count as three whole bytes in the "Received" row, since the byte count
  // is half the length rounded down.
  sonde.calibration = "0123456";  // odd length: no data row
  // Text that does not parse as hex is shown as it came; valid hex is regrouped, as the second
  // half of the test shows.
  sonde.conf0x32 = "not hex";
  EXPECT_EQ(rowsOf(qelDetailSections(sonde, "ignored", std::nullopt), "Sonde"),
            (Rows{{"Model", "RS41-SGP"},
                  {"Maker", "Vaisala"},
                  {"Type", "RS41"},
                  {"Serial", "S1234567"},
                  {"DFM code", "0xa (DFM09 or DFM17)"},
                  {"Raw ID", ""},
                  {"Firmware", "20510 (0x501E)"},
                  {"Battery", "2.90 V"},
                  {"Burst timer", "30 s"},
                  {"Encrypted", "No"},
                  {"Calibration", "Received, 3 bytes"},
                  {"Configuration 0x32", "not hex"}}));

  // The same record is reused with some fields changed, so rows from the first half that are not
  // compared below, such as the battery, are still present.
  sonde.isEncrypted = true;
  sonde.calibration = "0a1B2c3D";
  sonde.conf0x32 = "0A1B2C3D4E";
  sonde.type = "DFM";
  sonde.subtype.reset();
  sonde.serial = "DFM-123";
  const Rows rows = rowsOf(qelDetailSections(sonde, "x", std::nullopt), "Sonde");
  EXPECT_EQ(rows[0], (QelDetailRow{"Model", "DFM"}));
  EXPECT_EQ(rows[1], (QelDetailRow{"Maker", "Graw"}));
  EXPECT_EQ(rows[2], (QelDetailRow{"Serial", "123"}));  // the type equals the model: no row
  EXPECT_EQ(rows[3], (QelDetailRow{"ID", "DFM-123"}));
  // Compares the last four rows counted from the end, so the rows in between need not be listed
  // again. Hex is put in upper case and split every four bytes, which is why the fifth byte, 4E,
  // stands apart.
  const Rows tail(rows.end() - 4, rows.end());
  EXPECT_EQ(tail, (Rows{{"Encrypted", "Yes (RS41-SGM): its telemetry can't be decoded"},
                        {"Calibration", "Received, 4 bytes"},
                        {"Calibration data", "0A1B2C3D"},
                        {"Configuration 0x32", "0A1B2C3D 4E"}}));
}

// The climb shows metres and feet per minute together: 5.08 m/s is 1,000 ft/min. Without recent
// climbs the rate counts as one sample, "last 1"; three recent climbs make it "last 3" while the
// rate itself stays the same.
TEST_F(SondeSections, FlightSection) {
  QelSonde sonde;
  sonde.phase = QelSonde::Phase::descending;
  sonde.ascentRate = 5.08;
  sonde.maxAltitude = 30000;
  sonde.maxAltitudeTime = utc(1709647402);  // 2024-03-05 14:03:22 UTC
  sonde.burstAltitude = 30000;
  sonde.landedTime = utc(1709650000);
  sonde.landingAltitude = 300;
  sonde.firstHeard = utc(1709640000);
  // Ten seconds before first heard would give a negative duration, which is held at zero.
  sonde.received = utc(1709639990);  // earlier than first heard: reads 0 s
  sonde.frameCount = 12345;
  EXPECT_EQ(rowsOf(qelDetailSections(sonde, "S1", std::nullopt), "Flight"),
            (Rows{{"Phase", "Descending"},
                  {"Climb", "↑ 5.1 m/s (+1,000 ft/min) (last 1)"},
                  {"Highest", "98,425 ft · 30.0 km, 14:03 UTC"},
                  {"Burst", "98,425 ft · 30.0 km"},
                  {"Landed", "Mar 5, 14:46:40 UTC, went quiet at 984 ft · 0.3 km while descending"},
                  {"First heard", "Mar 5, 12:00:00 UTC"},
                  {"Heard for", "0 s"},
                  {"Frames", "12,345"}}));

  // Once the landing was heard, the last altitude and phase drop out of the Landed row, although
  // both are still set.
  sonde.landingHeard = true;
  sonde.recentClimbs = std::vector<double>{1, 2, 3};
  // 7,500 seconds after first heard: two hours and 300 seconds, so "2 h 05 min" with the minutes
  // padded.
  sonde.received = utc(1709647500);
  const Rows rows = rowsOf(qelDetailSections(sonde, "S1", std::nullopt), "Flight");
  EXPECT_EQ(rows[1].value, "↑ 5.1 m/s (+1,000 ft/min) (last 3)");
  EXPECT_EQ(rows[4].value, "Mar 5, 14:46:40 UTC, heard on the ground");
  EXPECT_EQ(rows[6].value, "2 h 05 min");
}

// The inputs are chosen for their rounding and signs. Ties such as 45.25, 1013.25 and 1.25 are
// exact in binary and round to the even digit: 45.2, 1013.2 and 1.2.
TEST_F(SondeSections, PositionSensorsFrameRadioAndOther) {
  QelSonde sonde;
  sonde.altitude = 1000;
  sonde.positionReference = "GPS";
  sonde.gpsToMslDifference = 25.5;
  sonde.verticalSpeed = -5.08;
  sonde.horizontalSpeed = 10;
  // Headings are wrapped into the circle: -10.4 becomes 349.6 and is shown as 350°.
  sonde.heading = -10.4;
  sonde.satellites = 9;
  sonde.temperature = -3.5;
  sonde.humidity = 45.25;
  sonde.pressure = 1013.25;
  sonde.xdata = "";
  sonde.frame = 4321;
  sonde.sondeTime = utc(1709647402);
  sonde.timeReference = "GPS";
  sonde.gpsUtcLeapSeconds = 18;
  sonde.gpsTimeOfWeek = 345600.25;
  // The three frequencies arrive in different units: 403 is in MHz, 403010 in kHz and 403012345 in
  // Hz. All are shown in MHz.
  sonde.frequency = 403;
  sonde.transmitFrequency = 403010;
  sonde.centreFrequency = 403012345;
  sonde.frequencyError = -1500;
  sonde.toneEstimates = std::vector<double>{2400.04, -1200};
  sonde.ppm = 1.25;
  sonde.snr = 12.34;
  sonde.sdrDevice = "RTLSDR-0";
  sonde.decoderVersion = "1.7.1";
  // Given as b then a, but the Other section lists a first; the empty value keeps its row.
  sonde.extras = QelSonde::Extras{{"b", ""}, {"a", "x"}};
  const auto sections = qelDetailSections(sonde, "S1", QelLocation{52.1, -0.5});
  EXPECT_EQ(rowsOf(sections, "Position"), (Rows{{"Altitude", "3,281 ft · 1.0 km (1,000 m)"},
                                                {"Measured from", "The WGS-84 ellipsoid (GPS)"},
                                                {"GPS to sea level", "+25.5 m"},
                                                {"Vertical speed", "↓ 5.1 m/s (-1,000 ft/min)"},
                                                {"Ground speed", "19 kt (36 km/h, 10.0 m/s)"},
                                                {"Drifting", "350° N"},
                                                {"Satellites", "9"},
                                                {"Position", "52.10000°, -0.50000°"}}));
  EXPECT_EQ(rowsOf(sections, "Sensors"), (Rows{{"Temperature", "-3.5 °C (26 °F)"},
                                               {"Humidity", "45.2 %"},
                                               {"Pressure", "1013.2 hPa (29.92 inHg)"},
                                               {"XDATA", ""}}));
  EXPECT_EQ(rowsOf(sections, "Frame"), (Rows{{"Frame", "4321"},
                                             {"Sonde time", "Mar 5, 14:03:22 UTC (GPS time)"},
                                             {"GPS leap seconds", "18 s"},
                                             {"GPS time of week", "345600.25"}}));
  EXPECT_EQ(rowsOf(sections, "Radio"), (Rows{{"Frequency", "403.000 MHz"},
                                             {"Its own frequency", "403.010 MHz"},
                                             {"Signal centre", "403.0123 MHz"},
                                             {"Frequency error", "-1.5 kHz"},
                                             {"Tone estimates", "2,400 Hz, -1,200 Hz"},
                                             {"Frequency offset", "1.2 ppm"},
                                             {"SNR", "12.3 dB"},
                                             {"Dongle", "RTLSDR-0"},
                                             {"Decoder", "radiosonde_auto_rx 1.7.1"}}));
  EXPECT_EQ(sections.back(), (QelDetailSection{"Other", {{"a", "x"}, {"b", ""}}}));

  // Only the upper-case spelling was merged into the sonde time above. The lower-case one is kept
  // verbatim in a row of its own, which moves the following Frame rows down by one.
  sonde.timeReference = "gps";
  sonde.positionReference = "MSL";
  // Rounding gives 360, which must read as 000 and not as 360.
  sonde.heading = 359.6;
  sonde.toneEstimates = std::vector<double>{};
  const auto lower = qelDetailSections(sonde, "S1", std::nullopt);
  const Rows frame = rowsOf(lower, "Frame");
  EXPECT_EQ(frame[1], (QelDetailRow{"Sonde time", "Mar 5, 14:03:22 UTC"}));
  EXPECT_EQ(frame[2], (QelDetailRow{"Time reference", "gps"}));
  EXPECT_EQ(rowsOf(lower, "Position")[1].value, "Mean sea level");
  EXPECT_EQ(rowsOf(lower, "Position")[5].value, "000° N");
  EXPECT_EQ(rowsOf(lower, "Radio")[4], (QelDetailRow{"Tone estimates", ""}));
}

// Both values take German separators, but only the frame count is grouped. The time of week stays
// 345600,25 without a thousands separator.
TEST_F(SondeSections, LocaleFollowsTheUser) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QelSonde sonde;
  sonde.gpsTimeOfWeek = 345600.25;
  sonde.frameCount = 12345;
  const auto sections = qelDetailSections(sonde, "S1", std::nullopt);
  EXPECT_EQ(rowsOf(sections, "Frame"), (Rows{{"GPS time of week", "345600,25"}}));
  EXPECT_EQ(rowsOf(sections, "Flight"), (Rows{{"Frames", "12.345"}}));
}

}  // namespace sonde_sections_test
