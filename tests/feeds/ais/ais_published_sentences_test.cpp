// Sentences published as worked examples in public AIS decoding guides, with the values those
// guides decode from them. Unlike the field-by-field tests, these do not restate our own bit
// offsets: a shifted field or a wrong scale shows up as a value the guides disagree with.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "feeds/ais/decoders/ais_assembler.h"

namespace ais_published_sentences_test {

const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

// The message of the given lines, fed in order to a fresh assembler.
QelAisMessage decoded(const std::vector<std::string>& lines) {
  QelAisAssembler assembler;
  QelAisAssembler::Result result = QelAisAssembler::Waiting{};
  for (const auto& line : lines) result = assembler.process(line, kNow);
  const auto* message = std::get_if<QelAisMessage>(&result);
  EXPECT_TRUE(message) << lines.front();
  return message ? *message : QelAisMessage{};
}

// Positions are published to six decimals of a degree.
constexpr double kPublishedDegrees = 5e-7;

TEST(AisPublishedSentences, ClassAPositionReports) {
  struct Case {
    std::string line;
    std::string mmsi;
    int64_t status;
    std::optional<int64_t> rateOfTurn;  // raw ROT_AIS; -128 (no turn information) is absent
    double speed;
    double latitude, longitude;
    double course;
    std::optional<int64_t> heading;  // 511 (not available) is absent
    int64_t second;
    bool raim;
  } cases[] = {
      // Moored, heading 181: the worked example of the AIVDM/AIVDO decoding guide.
      {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", "477553000", 5, 0, 0.0, 47.582833, -122.345833, 51.0,
       181, 15, false},
      // Restricted in manoeuvrability, in San Francisco Bay.
      {"!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C", "366053209", 3, 0, 0.0, 37.802118, -122.341618, 219.3,
       1, 59, false},
      // Under way using engine, no turn information, no heading, RAIM in use.
      {"!AIVDM,1,1,,B,15NG6V0P01G?cFhE`R2IU?wn28R>,0*05", "367380120", 0, std::nullopt, 0.1, 37.806948,
       -122.404333, 245.2, std::nullopt, 59, true},
      // East of Greenwich, off Le Havre.
      {"!AIVDM,1,1,,A,13HOI:0P0000VOHLCnHQKwvL05Ip,0*23", "227006760", 0, std::nullopt, 0.0, 49.475577, 0.131380,
       36.7, std::nullopt, 14, false},
  };
  for (const auto& c : cases) {
    const QelAisMessage m = decoded({c.line});
    const QelVessel& v = m.vessel;
    EXPECT_EQ(m.type, 1) << c.line;
    EXPECT_EQ(m.mmsi, c.mmsi) << c.line;
    EXPECT_EQ(v.station, QelVessel::Station::classA) << c.line;
    EXPECT_EQ(v.repeatIndicator, 0) << c.line;
    EXPECT_EQ(v.navigationStatus, c.status) << c.line;
    EXPECT_EQ(v.rateOfTurn, c.rateOfTurn) << c.line;
    EXPECT_EQ(v.speedOverGround, c.speed) << c.line;
    EXPECT_EQ(v.positionAccuracy, false) << c.line;
    ASSERT_TRUE(m.location) << c.line;
    EXPECT_NEAR(m.location->latitude, c.latitude, kPublishedDegrees) << c.line;
    EXPECT_NEAR(m.location->longitude, c.longitude, kPublishedDegrees) << c.line;
    EXPECT_EQ(v.courseOverGround, c.course) << c.line;
    EXPECT_EQ(v.trueHeading, c.heading) << c.line;
    EXPECT_EQ(v.utcSecond, c.second) << c.line;
    EXPECT_EQ(v.maneuver, 0) << c.line;
    EXPECT_EQ(v.raim, c.raim) << c.line;
    EXPECT_EQ(v.channel, std::string(1, c.line[12])) << c.line;
  }
}

TEST(AisPublishedSentences, BaseStationReport) {
  const QelAisMessage m = decoded({"!AIVDM,1,1,,A,403OviQuMGCqWrRO9>E6fE700@GO,0*4D"});
  EXPECT_EQ(m.type, 4);
  EXPECT_EQ(m.mmsi, "003669702");
  EXPECT_EQ(m.vessel.station, QelVessel::Station::baseStation);
  EXPECT_EQ(m.vessel.utcTime, QelDate::fromUnixSeconds(1179172659));  // 2007-05-14 19:57:39 UTC
  EXPECT_EQ(m.vessel.positionAccuracy, true);
  ASSERT_TRUE(m.location);
  EXPECT_NEAR(m.location->latitude, 36.883767, kPublishedDegrees);
  EXPECT_NEAR(m.location->longitude, -76.352362, kPublishedDegrees);
  EXPECT_EQ(m.vessel.fixDevice, 7);  // surveyed
  EXPECT_EQ(m.vessel.raim, false);
}

TEST(AisPublishedSentences, StaticAndVoyageDataInTwoParts) {
  const QelAisMessage m = decoded({
      "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C",
      "!AIVDM,2,2,1,A,88888888880,2*25",
  });
  const QelVessel& v = m.vessel;
  EXPECT_EQ(m.type, 5);
  EXPECT_EQ(m.mmsi, "351759000");
  EXPECT_EQ(v.aisVersion, 0);
  EXPECT_EQ(v.imo, 9134270);
  EXPECT_EQ(v.callsign, "3FOF8");
  EXPECT_EQ(v.name, "EVER DIADEM");
  EXPECT_EQ(v.shipType, 70);  // cargo
  EXPECT_EQ(v.toBow, 225);
  EXPECT_EQ(v.toStern, 70);
  EXPECT_EQ(v.toPort, 1);
  EXPECT_EQ(v.toStarboard, 31);
  EXPECT_EQ(v.fixDevice, 1);  // GPS
  EXPECT_EQ(v.etaMonth, 5);
  EXPECT_EQ(v.etaDay, 15);
  EXPECT_EQ(v.etaHour, 14);
  EXPECT_EQ(v.etaMinute, 0);
  ASSERT_TRUE(v.draught);
  EXPECT_DOUBLE_EQ(*v.draught, 12.2);
  EXPECT_EQ(v.destination, "NEW YORK");
  EXPECT_EQ(v.dataTerminalReady, true);  // the DTE bit 0: terminal available
}

TEST(AisPublishedSentences, ClassBPositionReport) {
  const QelAisMessage m = decoded({"!AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4C"});
  const QelVessel& v = m.vessel;
  EXPECT_EQ(m.type, 18);
  EXPECT_EQ(m.mmsi, "338087471");
  EXPECT_EQ(v.station, QelVessel::Station::classB);
  EXPECT_EQ(v.speedOverGround, 0.1);
  EXPECT_EQ(v.positionAccuracy, false);
  ASSERT_TRUE(m.location);
  EXPECT_NEAR(m.location->latitude, 40.684540, kPublishedDegrees);
  EXPECT_NEAR(m.location->longitude, -74.072132, kPublishedDegrees);
  EXPECT_EQ(v.courseOverGround, 79.6);
  EXPECT_FALSE(v.trueHeading);  // 511
  EXPECT_EQ(v.utcSecond, 49);
  EXPECT_EQ(v.carrierSense, true);
  EXPECT_EQ(v.hasDisplay, false);
  EXPECT_EQ(v.hasDsc, true);
  EXPECT_EQ(v.wholeBand, true);
  EXPECT_EQ(v.acceptsChannelManagement, true);
  EXPECT_EQ(v.assigned, false);
  EXPECT_EQ(v.raim, true);
}

}  // namespace ais_published_sentences_test
