/*
 * Fills in drone records field by field and checks the unit texts, summary lines and titled detail
 * sections made from them. The section tests go through the sections helper, which supplies a
 * fixed current time, and then pick out rows by title and label with rowsOf and valueOf. Comparing
 * a whole row list also fixes the order of rows and the absence of others, while valueOf looks at
 * one row. The fixture sets US English before a test and the C locale after it, because number
 * texts follow the process-wide default.
 */
#include "texts/drone_sections.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include "common/qt/default_display_locale.h"
#include "texts/drone_texts.h"

namespace drone_sections_test {

using Rows = std::vector<QelDetailRow>;

class DroneTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Returns a copy, so the rows stay valid after a temporary section list is gone. A missing section
// and a section without rows both come back as an empty list.
Rows rowsOf(const std::vector<QelDetailSection>& sections, std::string_view title) {
  for (const auto& section : sections)
    if (section.title == title) return section.rows;
  return {};
}

// Takes the first row with the label. No value means that the row is absent, which lets a test
// check that something is left out.
std::optional<std::string> valueOf(const Rows& rows, std::string_view label) {
  for (const auto& row : rows)
    if (row.label == label) return row.value;
  return std::nullopt;
}

// Takes seconds, not milliseconds.
QelDate utc(double unixSeconds) { return QelDate::fromUnixSeconds(unixSeconds); }
// Passed as the current time, so that ages such as "8s ago" don't depend on when the test runs.
const QelDate kNow = utc(1709647402);  // 2024-03-05 14:03:22 UTC

// The flag comes before the position here, but qelDetailSections takes the position first; keep
// the two orders apart when adding arguments.
std::vector<QelDetailSection> sections(const QelDrone& drone, std::string_view sender = "bt:AA",
                                       bool isLive = true,
                                       std::optional<QelLocation> position = std::nullopt) {
  return qelDetailSections(drone, sender, position, isLive, kNow);
}

// Speeds go in as metres a second and altitudes as metres: 6.17 m/s is 11.99 kt and shows as 12,
// and 376.1 m is 1,233.9 ft and shows as 1,234. The input is repeated in brackets without padded
// zeros.
TEST_F(DroneTexts, UnitTexts) {
  EXPECT_EQ(droneSpeedText(6.17), "12 kt (6.17 m/s)");
  EXPECT_EQ(droneSpeedText(0), "0 kt (0 m/s)");
  EXPECT_EQ(droneClimbText(0), "Level");
  EXPECT_EQ(droneClimbText(3), "+591 ft/min (+3 m/s)");
  // Just above zero is already a climb: 0.01 m/s is 1.97 ft/min and shows as +2, so "Level" isn't
  // chosen by the rounded figure.
  EXPECT_EQ(droneClimbText(0.01), "+2 ft/min (+0.01 m/s)");
  EXPECT_EQ(droneClimbText(-5.08), "-1,000 ft/min (-5.08 m/s)");
  EXPECT_EQ(droneAltitudeText(376.1), "1,234 ft (376.1 m)");
  // 207.4 seconds are 3 full minutes and 27.4 seconds.
  EXPECT_EQ(secondsAfterHourText(207.4), "03:27.4");
  EXPECT_EQ(secondsAfterHourText(5), "00:05.0");
  EXPECT_EQ(secondsAfterHourText(3599.96), "59:60.0");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(droneSpeedText(6.17), "12 kt (6,17 m/s)");
  EXPECT_EQ(droneAltitudeText(376.1), "1.234 ft (376,1 m)");
  EXPECT_EQ(secondsAfterHourText(207.4), "03:27.4");  // printf-style: always a point
}

TEST_F(DroneTexts, DistanceAndDirection) {
  // One degree of latitude is about 69.1 statute miles on this sphere.
  const double feet = 1.0 / 69.17 / 5280;  // about one foot of latitude, in degrees
  // The origin comes first, latitude before longitude, and the direction points from it to the
  // second position. Nine feet count as "here", 523 feet are rounded to the nearest ten, and 0.2
  // miles, or 1,056 feet, are already given in miles.
  EXPECT_EQ(distanceAndDirectionText(50, 8, 50 + 9 * feet, 8), "here");
  EXPECT_EQ(distanceAndDirectionText(50, 8, 50 + 523 * feet, 8), "520 ft N");
  EXPECT_EQ(distanceAndDirectionText(50, 8, 50 - 0.2 / 69.17, 8), "0.2 mi S");
  // 0.2 degrees of longitude at the equator are about 13.8 miles, shown as a whole number; the
  // diagonal below comes to about 0.98 miles and keeps one decimal.
  EXPECT_EQ(distanceAndDirectionText(0, 0, 0, 0.2), "14 mi E");
  EXPECT_EQ(distanceAndDirectionText(0, 0, -0.01, -0.01), "1.0 mi SW");
  EXPECT_EQ(distanceAndDirectionText(0, 0, 1, 0), "69 mi N");
  // Bearings of 22.4 and 22.5 degrees lie on either side of the N/NE boundary.
  const auto at = [](double degrees) {
    // Cosine gives the step north and sine the step east. So close to the equator a degree of
    // longitude is practically as long as a degree of latitude, so the bearing of the step equals
    // the requested angle.
    const double r = degrees * 3.141592653589793 / 180;
    return distanceAndDirectionText(0, 0, std::cos(r) * 0.01, std::sin(r) * 0.01);
  };
  EXPECT_TRUE(at(22.4).ends_with(" N"));
  EXPECT_TRUE(at(22.6).ends_with(" NE"));
  // The north sector runs through zero, from 337.5 to 22.5 degrees, so a bearing just above 337.5
  // has to wrap round to N.
  EXPECT_TRUE(at(337.6).ends_with(" N"));
}

TEST_F(DroneTexts, TrafficDetailStatusAndType) {
  QelDrone drone;
  EXPECT_EQ(qelTrafficDetail(drone, std::nullopt, std::nullopt), std::nullopt);
  drone.uaType = 0;
  // Type 0 adds no text, so the line is still absent and not an empty string.
  EXPECT_EQ(qelTrafficDetail(drone, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(qelTrafficDetail(drone, 12, 1500), "1,500 ft · 12 kt");
  // 121.92 m are exactly 400 ft. The drone's own height replaces the altitude of 1500 that is
  // passed in, as the next check shows.
  drone.height = 121.92;
  drone.uaType = 2;
  EXPECT_EQ(qelTrafficDetail(drone, 12, 1500), "400 ft · 12 kt · Multirotor");

  const std::pair<int64_t, const char*> types[] = {{1, "Aeroplane"},
                                                   {2, "Multirotor"},
                                                   {4, "Hybrid lift"},
                                                   {13, "Tethered"},
                                                   {16, "Reserved (16)"}};
  for (const auto& [type, name] : types) {
    drone.uaType = type;
    EXPECT_EQ(qelUaTypeName(drone), name);
  }
  // Status 0 falls back to the type name. Its expected text, "Reserved (16)", comes from the type
  // that the loop above set last, so reordering that table breaks this one.
  const std::pair<int64_t, const char*> statuses[] = {{1, "On ground"},
                                                      {2, "Airborne"},
                                                      {3, "Emergency"},
                                                      {4, "RID failure"},
                                                      {0, "Reserved (16)"}};
  for (const auto& [status, text] : statuses) {
    drone.status = status;
    EXPECT_EQ(qelStatusOrTypeText(drone), text);
  }
}

TEST_F(DroneTexts, OperatorDistance) {
  QelDrone drone;
  const QelLocation here{0, 0};
  EXPECT_EQ(qelOperatorDistanceText(drone, here), std::nullopt);
  // The distance needs both ends: without an operator location or without a position to measure
  // from there is no text. The operator lies north and east of the origin, hence NE.
  drone.operatorLocation = QelLocation{0.01, 0.01};
  EXPECT_EQ(qelOperatorDistanceText(drone, std::nullopt), std::nullopt);
  EXPECT_EQ(qelOperatorDistanceText(drone, here), "Operator 1.0 mi NE");
  // An unset type and type 0 must stay apart: unset reads "Operator", while 0 names the take-off
  // point.
  drone.operatorLocationType = 0;
  EXPECT_EQ(qelOperatorDistanceText(drone, here), "Take-off 1.0 mi NE");
  drone.operatorLocationType = 2;
  EXPECT_EQ(qelOperatorDistanceText(drone, here), "Operator (fixed) 1.0 mi NE");
}

TEST_F(DroneTexts, IdentitySection) {
  QelDrone drone;
  // This sender yields no section at all, whereas the one on the next line is shown as the UAS ID.
  EXPECT_TRUE(sections(drone, "bt:AA:BB").empty());
  EXPECT_EQ(rowsOf(sections(drone, "1596F1234"), "Identity"), (Rows{{"UAS ID", "1596F1234"}}));

  drone.idType = 1;
  drone.serialNumber = "1596F1234";  // equals the shown ID
  drone.registrationId = "FIN87astrdge12k8";
  drone.otherId = "X-1";
  drone.otherIdType = 7;
  drone.uaType = 2;
  drone.operatorIdType = 0;
  drone.operatorId = "FIN87astrdge12k8";
  // The serial number gets no row of its own because it would repeat the UAS ID, yet it still
  // supplies the manufacturer, its first four characters. The operator ID is listed although it
  // equals the registration, and operator ID type 0 adds no row.
  EXPECT_EQ(rowsOf(sections(drone, "1596F1234"), "Identity"),
            (Rows{{"UAS ID", "1596F1234"},
                  {"ID type", "Serial number (1)"},
                  {"Registration", "FIN87astrdge12k8"},
                  {"Other ID", "X-1 (ID type 7)"},
                  {"Type", "Multirotor or helicopter (2)"},
                  {"Manufacturer", "1596"},
                  {"Operator ID", "FIN87astrdge12k8"}}));

  drone.serialNumber = "1596";  // four characters: no manufacturer
  // The name for this value already contains the number and the row adds the code once more, hence
  // "Private (201) (201)".
  drone.operatorIdType = 201;
  const Rows rows = rowsOf(sections(drone, "bt:AA"), "Identity");
  EXPECT_EQ(valueOf(rows, "UAS ID"), std::nullopt);
  EXPECT_EQ(valueOf(rows, "Serial number"), "1596");
  EXPECT_EQ(valueOf(rows, "Manufacturer"), std::nullopt);
  EXPECT_EQ(valueOf(rows, "Operator ID type"), "Private (201) (201)");
  // The prefix is counted in characters, not bytes. Each of these first four letters takes two
  // bytes in UTF-8, so a cut after four bytes would leave just "ÄÖ".
  drone.serialNumber = "ÄÖÜßX";
  EXPECT_EQ(valueOf(rowsOf(sections(drone), "Identity"), "Manufacturer"), "ÄÖÜß");
}

TEST_F(DroneTexts, FlightAccuracyAndArea) {
  QelDrone drone;
  drone.status = 2;
  // Rounds to 360, which has to wrap to "000° N" and not appear as 360°.
  drone.direction = 359.6;
  drone.speedHorizontal = 6.17;
  drone.speedVertical = 0;
  drone.altitudeBaro = 100;
  drone.height = 50;
  drone.positionTime = kNow - 8;
  drone.horizontalAccuracy = 10;
  // Counted in tenths of a second, so 3 becomes "within 0.3 s".
  drone.timestampAccuracy = 3;
  // A count of 1 and a radius of 0 describe no real area, so the section is left with its ceiling;
  // 3 aircraft and 12.5 m further down do get rows.
  drone.areaCount = 1;
  drone.areaRadius = 0;
  drone.areaCeiling = 120;
  auto all = sections(drone);
  EXPECT_EQ(rowsOf(all, "Flight"), (Rows{{"Status", "Airborne (2)"},
                                         {"Direction", "000° N"},
                                         {"Speed", "12 kt (6.17 m/s)"},
                                         {"Climb", "Level"},
                                         {"Pressure altitude", "328 ft (100 m)"},
                                         {"Height above take-off", "164 ft (50 m)"},
                                         {"Position time", "14:03:14.0 UTC, 8s ago"}}));
  EXPECT_EQ(rowsOf(all, "Accuracy"),
            (Rows{{"Horizontal", "within 10 m"}, {"Time", "within 0.3 s"}}));
  EXPECT_EQ(rowsOf(all, "Operating area"), (Rows{{"Ceiling", "394 ft (120 m)"}}));

  // Changes the label as well as the meaning: the same 50 m move from "Height above take-off" to
  // "Height above ground".
  drone.heightType = 1;
  drone.direction = 360;
  drone.positionTime = kNow - 2;
  drone.areaCount = 3;
  drone.areaRadius = 12.5;
  all = sections(drone);
  const Rows flight = rowsOf(all, "Flight");
  EXPECT_EQ(valueOf(flight, "Direction"), "000° N");
  EXPECT_EQ(valueOf(flight, "Height above ground"), "164 ft (50 m)");
  EXPECT_EQ(valueOf(flight, "Position time"), "14:03:20.0 UTC, now");
  EXPECT_EQ(rowsOf(all, "Operating area"),
            (Rows{{"Aircraft", "3"}, {"Radius", "12.5 m"}, {"Ceiling", "394 ft (120 m)"}}));
  // With isLive false the time is kept but the age after it is dropped.
  EXPECT_EQ(valueOf(rowsOf(sections(drone, "bt:AA", false), "Flight"), "Position time"),
            "14:03:20.0 UTC");

  // With no full date the row falls back to the seconds after the hour, and no age is given
  // because the hour isn't known.
  drone.positionTime.reset();
  drone.positionSecondsAfterHour = 207.4;
  EXPECT_EQ(valueOf(rowsOf(sections(drone), "Flight"), "Position time"), "03:27.4 after the hour");
}

TEST_F(DroneTexts, OperatorClassificationSelfIdAndAuthentication) {
  QelDrone drone;
  drone.operatorLocationType = 1;
  drone.operatorLocation = QelLocation{0.01, 0.01};
  drone.operatorAltitude = 10;
  drone.systemTime = kNow;
  drone.classificationType = 1;
  drone.categoryEU = 1;
  // The code is one higher than the class it names: 2 stands for C1.
  drone.classEU = 2;
  drone.descriptionType = 0;
  drone.selfDescription = "Survey";
  drone.authType = 10;
  drone.authPages = QelDrone::Pages{};
  // Page 0 holds 17 bytes and later pages 23. Five pages make 17 + 4 × 23 = 109, the length set
  // below. The last page number counts from zero, so 4 means five pages.
  drone.authPages->emplace(0, QelBytes{std::vector<uint8_t>(17, 0xAB)});
  drone.authPages->emplace(1, QelBytes{std::vector<uint8_t>(23, 0xCD)});
  drone.authLastPage = 4;
  drone.authLength = 109;
  // The position given here is the drone's; "From drone" is measured from it to the operator,
  // again about 0.98 miles.
  const auto all = sections(drone, "bt:AA", true, QelLocation{0, 0});
  EXPECT_EQ(rowsOf(all, "Operator"), (Rows{{"Location type", "Operator (live GNSS) (1)"},
                                           {"Position", "0.01000°, 0.01000°"},
                                           {"From drone", "1.0 mi NE"},
                                           {"Altitude", "33 ft (10 m)"},
                                           {"System time", "Mar 5, 14:03:22 UTC"}}));
  EXPECT_EQ(rowsOf(all, "Classification"),
            (Rows{{"Scheme", "EU (1)"}, {"Category", "Open (1)"}, {"Class", "C1 (2)"}}));
  EXPECT_EQ(rowsOf(all, "Self-ID"), (Rows{{"Type", "Text (0)"}, {"Text", "Survey"}}));
  const Rows auth = rowsOf(all, "Authentication");
  EXPECT_EQ(valueOf(auth, "Type"), "Private (0xA) (10)");
  EXPECT_EQ(valueOf(auth, "Pages"), "2 of 5 pages, 109 bytes");
  // Pages 0 and 1 of a five-page session, so the data stops after page 1.
  EXPECT_EQ(valueOf(auth, "Data")->substr(0, 8), "ABABABAB");

  // A page map that exists but is empty still gives a Pages row. Without a last page number the
  // total is taken as one, in the singular, and with no bytes there is no Data row.
  drone.authPages = QelDrone::Pages{};
  drone.authLastPage.reset();
  drone.authLength.reset();
  EXPECT_EQ(valueOf(rowsOf(sections(drone), "Authentication"), "Pages"), "0 of 1 page");
  EXPECT_EQ(valueOf(rowsOf(sections(drone), "Authentication"), "Data"), std::nullopt);
}

TEST_F(DroneTexts, RadioSection) {
  QelDrone drone;
  drone.transports = std::set<QelDrone::Transport>{
      QelDrone::Transport::nan, QelDrone::Transport::bt4, QelDrone::Transport::beacon};
  // The last transport used leads the list although the set holds it among others. The same goes
  // for lastHeardBy: Roof comes before Attic and Mast, which follow in alphabetical order.
  drone.lastTransport = QelDrone::Transport::beacon;
  drone.addresses = std::set<std::string>{"b2", "a1"};
  drone.rssi = -67;
  drone.channel = 6;
  drone.ssid = "";
  drone.messageCounter = 12;
  drone.protocolVersion = 2;
  // The counts come out by message type number, whatever order they are written in here, and a
  // type without a name shows its number.
  drone.messageCounts = QelDrone::Counts{{1, 140}, {0, 12}, {9, 1}};
  drone.heardBy = std::set<std::string>{"Roof", "Attic", "Mast"};
  drone.lastHeardBy = "Roof";
  drone.received = kNow;
  // A receiver clock 5 seconds ahead adds no row to the live section, as the full list below
  // shows.
  drone.receiverTime = kNow + 5;
  EXPECT_EQ(rowsOf(sections(drone), "Radio"),
            (Rows{{"Transport", "Wi-Fi beacon, Bluetooth 4, Wi-Fi NAN"},
                  {"Address", "a1, b2"},
                  {"Signal", "-67 dBm"},
                  {"Wi-Fi channel", "6"},
                  {"Counter", "12"},
                  {"Protocol version", "2"},
                  {"Messages", "Basic ID ×12, Location ×140, Type 9 ×1"},
                  {"Heard by", "Roof, Attic, Mast"},
                  {"Received", "Mar 5, 14:03:22 UTC"}}));
  // 5.1 seconds before 14:03:22 is 14:03:16.9, and the text drops the fraction. With isLive false
  // the time of reception is labelled "Last heard" and not "Received".
  drone.receiverTime = kNow - 5.1;
  const Rows history = rowsOf(sections(drone, "bt:AA", false), "Radio");
  EXPECT_EQ(valueOf(history, "Last heard"), "Mar 5, 14:03:22 UTC");
  EXPECT_EQ(valueOf(history, "Received"), std::nullopt);
  EXPECT_EQ(valueOf(history, "Receiver clock"), "Mar 5, 14:03:16 UTC");
}

}  // namespace drone_sections_test
