/*
 * Checks the texts for AIS vessels: the kind name, arrival time, rate of turn, and the titled
 * sections built from a vessel record and its MMSI. A test fills in some optional fields, builds
 * the sections and picks one by title, so it does not depend on which other sections are present.
 * Numbers and month names follow the default QLocale, which is state shared by the whole process;
 * the fixture therefore sets it before a test and resets it afterwards. Some checks address rows
 * by index, so adding or reordering rows in a section means adjusting them.
 */
#include "texts/vessel_sections.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include "common/qt/default_display_locale.h"
#include "texts/vessel_texts.h"

namespace vessel_sections_test {

using Rows = std::vector<QelDetailRow>;

class VesselTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    // Set last, so that US English is the default the test runs with. The expected decimal points
    // and month names depend on it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  // The default locale outlives the fixture, so without this reset the German one from the last
  // test would leak into whatever runs next.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Returns a copy of the rows of the first section with this title. A missing section gives an
// empty list, so comparing it with expected rows fails cleanly, but a caller that indexes the
// result needs the section to exist.
Rows rowsOf(const std::vector<QelDetailSection>& sections, std::string_view title) {
  for (const auto& section : sections)
    if (section.title == title) return section.rows;
  return {};
}

// Needed for checks on absence, since rowsOf gives the same empty list for a missing section and
// for one without rows.
bool hasSection(const std::vector<QelDetailSection>& sections, std::string_view title) {
  for (const auto& section : sections)
    if (section.title == title) return true;
  return false;
}

QelDate utc(double unixSeconds) { return QelDate::fromUnixSeconds(unixSeconds); }

TEST_F(VesselTexts, KindName) {
  QelVessel vessel;
  EXPECT_EQ(qelKindName(vessel, "257123456"), std::nullopt);  // an ordinary ship
  // The MMSI alone decides here: the record is still empty, and the 970 prefix marks a search and
  // rescue transmitter.
  EXPECT_EQ(qelKindName(vessel, "970123456"), "AIS-SART");
  vessel.station = QelVessel::Station::classB;
  EXPECT_EQ(qelKindName(vessel, "257123456"), "Class B");
  // Ship type 0 says nothing about the ship, so the station name stays. A known type such as 71
  // replaces it, and an aid type goes before both, although the station and ship type are still
  // set.
  vessel.shipType = 0;
  EXPECT_EQ(qelKindName(vessel, "257123456"), "Class B");
  vessel.shipType = 71;
  EXPECT_EQ(qelKindName(vessel, "257123456"), "Cargo");
  vessel.aidType = 25;
  EXPECT_EQ(qelKindName(vessel, "257123456"), "Starboard hand mark");
  const std::pair<QelVessel::Station, const char*> stations[] = {
      {QelVessel::Station::classA, "Class A"},
      {QelVessel::Station::baseStation, "Base station"},
      {QelVessel::Station::aidToNavigation, "Aid to navigation"},
      {QelVessel::Station::sarAircraft, "SAR aircraft"}};
  for (const auto& [station, name] : stations) {
    QelVessel v;
    v.station = station;
    EXPECT_EQ(qelKindName(v, "1"), name);
  }
}

TEST_F(VesselTexts, EtaAndRateOfTurn) {
  const auto eta = [](std::optional<int64_t> month, std::optional<int64_t> day,
                      std::optional<int64_t> hour, std::optional<int64_t> minute) {
    QelVessel v;
    v.etaMonth = month;
    v.etaDay = day;
    v.etaHour = hour;
    v.etaMinute = minute;
    return qelEtaText(v);
  };
  using std::nullopt;
  // Minutes without an hour mean nothing, so there is no text; an hour without minutes is shown as
  // a full hour.
  EXPECT_EQ(eta(nullopt, nullopt, nullopt, 30), nullopt);
  EXPECT_EQ(eta(nullopt, nullopt, 8, nullopt), "08:00 UTC");
  EXPECT_EQ(eta(3, 14, 8, 30), "Mar 14, 08:30 UTC");
  EXPECT_EQ(eta(3, nullopt, nullopt, nullopt), "Mar");
  EXPECT_EQ(eta(nullopt, 14, nullopt, nullopt), "Day 14");
  // Month 13 is out of range and is dropped, while the day and time are kept.
  EXPECT_EQ(eta(13, 14, 8, 5), "Day 14, 08:05 UTC");
  // A month is set but unusable, which gives an empty string and not nullopt.
  EXPECT_EQ(eta(0, nullopt, nullopt, nullopt), "");

  // The AIS value is turned into degrees per minute by dividing by 4.733 and squaring, with the
  // sign choosing the side: 17 / 4.733 is 3.59, squared 12.9. The values 127 and -127 are not
  // converted but mean a turn faster than the sensor can measure. A value of 1 rounds to 0° yet
  // still names its side.
  const std::pair<std::optional<int64_t>, std::optional<std::string>> turns[] = {
      {nullopt, nullopt},
      {0, "None"},
      {127, "Starboard, over 10°/min"},
      {-127, "Port, over 10°/min"},
      {17, "Starboard 12.9°/min"},
      {-5, "Port 1.1°/min"},
      {1, "Starboard 0°/min"},
      {126, "Starboard 708.7°/min"},
  };
  for (const auto& [rate, text] : turns) {
    QelVessel v;
    v.rateOfTurn = rate;
    EXPECT_EQ(qelRateOfTurnText(v), text);
  }
}

TEST_F(VesselTexts, EmptyRecordGivesNothingButTheMmsi) {
  // Without an MMSI even the identity section is left out.
  EXPECT_EQ(qelDetailSections(QelVessel{}, ""), std::vector<QelDetailSection>{});
  const auto sections = qelDetailSections(QelVessel{}, "257123456");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].rows[0], (QelDetailRow{"MMSI", "257123456"}));
}

TEST_F(VesselTexts, IdentityVoyageSizeAndMotion) {
  QelVessel v{};
  v.isOwnShip = true;
  v.name = "NORDLYS";
  v.callsign = "LHCW";
  // An IMO number of 0 gives no row, as the identity rows below show.
  v.imo = 0;
  v.shipType = 60;
  v.aisVersion = 2;
  v.unitModel = 3;
  v.navigationStatus = 0;
  v.destination = "BERGEN";
  v.etaMonth = 3;
  v.etaDay = 14;
  // Rounded to one decimal with a trailing zero dropped, so 6.04 becomes "6 m".
  v.draught = 6.04;
  v.dataTerminalReady = false;
  // Bow and stern add up to 0, so no length is shown. The beam is 12 + 4 = 16 m, and the antenna
  // row still uses the zero distance from the bow.
  v.toBow = 0;
  v.toStern = 0;
  v.toPort = 12;
  v.toStarboard = 4;
  v.speedOverGround = 12.34;
  // Rounds to zero and is shown as "000° N", with no minus sign.
  v.courseOverGround = -0.4;
  v.trueHeading = 271;
  // Metres, shown in feet: 300 m is 984.25 ft.
  v.altitude = 300;
  v.maneuver = 3;
  const auto sections = qelDetailSections(v, "257123456");
  const Rows identity = rowsOf(sections, "Identity");
  EXPECT_EQ(identity[0], (QelDetailRow{"MMSI", "257123456"}));
  // The flag's value is left unchecked, so the comparison below starts after the first two rows.
  EXPECT_EQ(identity[1].label, "Flag");
  EXPECT_EQ(Rows(identity.begin() + 2, identity.end()), (Rows{{"Own ship", "Yes"},
                                                              {"Name", "NORDLYS"},
                                                              {"Call sign", "LHCW"},
                                                              {"Type", "Passenger (60)"},
                                                              {"AIS version", "ITU-R M.1371-5"},
                                                              {"Unit model", "3"}}));
  EXPECT_EQ(rowsOf(sections, "Voyage"), (Rows{{"Status", "Under way using engine (0)"},
                                              {"Destination", "BERGEN"},
                                              {"ETA", "Mar 14"},
                                              {"Draught", "6 m"},
                                              {"Data terminal", "Not ready"}}));
  EXPECT_EQ(rowsOf(sections, "Size"),
            (Rows{{"Beam", "16 m"}, {"Antenna", "0 m from bow, 12 m from port"}}));
  EXPECT_EQ(rowsOf(sections, "Motion"), (Rows{{"Speed", "12.3 kt"},
                                              {"Course", "000° N"},
                                              {"Heading", "271° W"},
                                              {"Altitude", "984 ft"},
                                              {"Manoeuvre", "Not available"}}));
  // Manoeuvre 0 drops its row, whereas 3 gave "Not available"; the altitude then becomes the last
  // motion row.
  v.maneuver = 0;
  v.toBow = INT64_MAX;  // a sum that does not fit gives no length
  v.toStern = 1;
  const Rows motion = rowsOf(qelDetailSections(v, "257123456"), "Motion");
  EXPECT_EQ(motion.back().label, "Altitude");
  // With no length row, the beam comes first.
  EXPECT_EQ(rowsOf(qelDetailSections(v, "257123456"), "Size")[0].label, "Beam");
}

TEST_F(VesselTexts, FixClassBBaseStationAndSafety) {
  QelVessel v;
  v.positionAccuracy = true;
  v.fixDevice = 1;
  // A flag set to false still gets a row with its own wording; just an unset one is left out.
  v.raim = false;
  v.utcSecond = 7;
  v.gnssPosition = false;
  v.assigned = true;
  v.carrierSense = true;
  v.hasDisplay = false;
  v.hasDsc = true;
  v.wholeBand = false;
  v.acceptsChannelManagement = false;
  // The time alone brings up the base station section, although no station kind is set.
  v.utcTime = utc(1709647402);
  // An empty message opens no safety section.
  v.safetyText = "";
  auto sections = qelDetailSections(v, "003160001");
  EXPECT_EQ(rowsOf(sections, "Position fix"), (Rows{{"Accuracy", "High, under 10 m"},
                                                    {"Fix device", "GPS"},
                                                    {"RAIM", "Not in use"},
                                                    {"Fix second", ":07"},
                                                    {"GNSS position", "Not current"},
                                                    {"Assigned mode", "Yes"}}));
  EXPECT_EQ(rowsOf(sections, "Class B unit"), (Rows{{"Unit", "Carrier sense"},
                                                    {"Display", "No display"},
                                                    {"DSC", "Yes"},
                                                    {"Band", "525 kHz"},
                                                    {"Channel management", "No"}}));
  EXPECT_EQ(rowsOf(sections, "Base station"), (Rows{{"UTC time", "Mar 5, 14:03:22 UTC"}}));
  EXPECT_FALSE(hasSection(sections, "Safety message"));
  // The leading 00 of this MMSI marks a coast station.
  EXPECT_EQ(rowsOf(sections, "Identity")[2], (QelDetailRow{"Station", "Coast station"}));

  // Up to 59 the value is a real second, padded to two digits. The values 60 to 63 are AIS codes
  // for why there is no second, so they get words.
  const std::pair<int64_t, const char*> seconds[] = {{59, ":59"},
                                                     {60, "Not available"},
                                                     {61, "Manual input"},
                                                     {62, "Dead reckoning"},
                                                     {63, "Positioning inoperative"}};
  for (const auto& [second, text] : seconds) {
    v.utcSecond = second;
    // Index 3 is the "Fix second" row in the list above.
    EXPECT_EQ(rowsOf(qelDetailSections(v, "1"), "Position fix")[3].value, text);
  }
  // A destination is enough to show the section, though the message text is still empty and gets
  // no row.
  v.safetyTextDestination = "257123456";
  EXPECT_EQ(rowsOf(qelDetailSections(v, "1"), "Safety message"), (Rows{{"To", "257123456"}}));
}

TEST_F(VesselTexts, WeatherSection) {
  QelVessel v;
  v.weather = QelWeather{};
  v.weather->location = QelLocation{60.5, 5.25};
  EXPECT_EQ(rowsOf(qelDetailSections(v, "1"), "Weather"),
            (Rows{{"Station", "60.50000°, 5.25000°"}}));

  // Refers to the value inside the optional, so changes through it reach the vessel in the later
  // calls.
  QelWeather& w = *v.weather;
  w.day = 5;
  w.hour = 8;
  w.windSpeed = 12;
  w.windDirection = 270;
  w.windGust = 20;
  w.airTemperature = 21;
  w.humidity = 80;
  // Fahrenheit is rounded to whole degrees: -3.5 °C is 25.7 °F, shown as 26.
  w.dewPoint = -3.5;
  w.pressure = 1013;
  // Tendency 3 adds no word after the pressure; 0, 1 and 2 do, as the loop below checks.
  w.pressureTendency = 3;
  // Shown with one decimal as 5.2, and with "over" because the value is marked as a lower bound.
  w.visibility = 5.25;
  w.visibilityIsAtLeast = true;
  w.waterLevel = -0.5;
  w.waterLevelTrend = 2;
  w.currentSpeed = 1.5;
  w.currentDirection = 90;
  w.waveHeight = 1.5;
  w.wavePeriod = 6;
  w.waveDirection = 225;
  w.swellHeight = 2;
  w.seaState = 4;
  w.waterTemperature = 8;
  // Code 8 gives no precipitation row, unlike ice code 3, which is shown as "Not available".
  w.precipitation = 8;
  w.salinity = 35.04;
  w.ice = 3;
  const Rows rows = rowsOf(qelDetailSections(v, "1"), "Weather");
  // The station's position comes last, although it was set first.
  EXPECT_EQ(rows, (Rows{{"Observed", "Day 5, 08:00 UTC"},
                        {"Wind", "12 kt from 270° W"},
                        {"Gust", "20 kt"},
                        {"Air temperature", "21 °C (70 °F)"},
                        {"Humidity", "80%"},
                        {"Dew point", "-3.5 °C (26 °F)"},
                        {"Pressure", "1013 hPa"},
                        {"Visibility", "over 5.2 nmi"},
                        {"Water level", "-0.5 m, rising"},
                        {"Current", "1.5 kt toward 090° E"},
                        {"Waves", "1.5 m, 6 s, from 225° SW"},
                        {"Swell", "2 m"},
                        {"Sea state", "Beaufort 4"},
                        {"Water temperature", "8 °C (46 °F)"},
                        {"Salinity", "35‰"},
                        {"Ice", "Not available"},
                        {"Station", "60.50000°, 5.25000°"}}));
  const std::pair<int64_t, const char*> precipitation[] = {
      {0, "Reserved"},     {1, "Rain"}, {2, "Thunderstorm"}, {3, "Freezing rain"},
      {4, "Mixed or ice"}, {5, "Snow"}, {6, "Reserved"},     {7, "None"}};
  for (const auto& [code, text] : precipitation) {
    w.precipitation = code;
    // Runs through 0, 1 and 2 as the code counts up, which covers steady, falling and rising.
    w.pressureTendency = code % 3;
    const Rows r = rowsOf(qelDetailSections(v, "1"), "Weather");
    // Precipitation now has a row between water temperature and salinity, at index 14.
    EXPECT_EQ(r[14], (QelDetailRow{"Precipitation", text}));
    EXPECT_EQ(r[6].value, std::string("1013 hPa, ") + (code % 3 == 0   ? "steady"
                                                       : code % 3 == 1 ? "falling"
                                                                       : "rising"));
  }
}

TEST_F(VesselTexts, RadioSection) {
  QelVessel v;
  v.channel = "B";
  v.repeatIndicator = 1;
  v.lastMessageType = 5;
  // Given with type 5 first, but the text lists the counts by message type.
  v.messageCounts = {{5, 2}, {1, 40}};
  v.received = utc(1709647402);
  EXPECT_EQ(rowsOf(qelDetailSections(v, "1"), "Radio"),
            (Rows{{"Channel", "AIS B"},
                  {"Repeated", "1 time"},
                  {"Last message", "Static and voyage data (5)"},
                  {"Messages", "1 ×40, 5 ×2"},
                  {"Received", "Mar 5, 14:03:22 UTC"}}));
  v.repeatIndicator = 2;
  EXPECT_EQ(rowsOf(qelDetailSections(v, "1"), "Radio")[1].value, "2 times");
  // Zero repeats give no row, so the last message moves up to index 1.
  v.repeatIndicator = 0;
  EXPECT_EQ(rowsOf(qelDetailSections(v, "1"), "Radio")[1].label, "Last message");
}

TEST_F(VesselTexts, CommaDecimalLocale) {
  // Replaces the US English default from SetUp for this test; TearDown puts the C locale back.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QelVessel v;
  v.speedOverGround = 12.34;
  v.altitude = 1000;
  v.rateOfTurn = 17;
  v.etaMonth = 3;
  v.etaDay = 14;
  const auto sections = qelDetailSections(v, "257123456");
  // Just the numbers follow the locale. The labels and units stay English, and the dot in "3.281
  // ft" is the German thousands separator: 1000 m is 3280.8 ft.
  EXPECT_EQ(rowsOf(sections, "Motion"), (Rows{{"Speed", "12,3 kt"},
                                              {"Rate of turn", "Starboard 12,9°/min"},
                                              {"Altitude", "3.281 ft"}}));
  // The month name is German, but the month still stands before the day. It is the first row
  // because neither a status nor a destination is set.
  EXPECT_EQ(rowsOf(sections, "Voyage")[0].value, "März 14");
}

}  // namespace vessel_sections_test
