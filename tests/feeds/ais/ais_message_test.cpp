// The AIS message decoder over bit arrays built field by field: each type's layout, the
// not-available values, short messages, positions, texts, dimensions, ETA and met/hydro data.

#include <gtest/gtest.h>

#include "feeds/ais/decoders/ais_message.h"
#include "tests/feeds/ais/ais_sentences.h"

namespace ais_message_test {

using ais_test::Bits;
using ais_test::header;

// The message tests write raw values at absolute bit positions behind a 38-bit header, pass them
// through the helper `decode` and compare the identity, vessel fields and location that come back.
// Two further tests call aisText, aisUnsigned, aisSigned and aisFlag directly. Builders are
// changed in place and decoded again, so a later block of a test inherits the fields an earlier
// one set. An empty optional stands for a value that was not available, and the tests keep that
// apart from a real zero or false. The fixed kNow makes the received times comparable.
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

// Uses EXPECT_TRUE because GoogleTest's ASSERT macros need a function returning void. If decoding
// fails, the default message is returned, so the caller's own checks still run without reading an
// empty optional.
QelAisMessage decode(const Bits& b, bool ownShip = false) {
  auto m = QelAisMessage::decode(b.bits(), std::string("A"), ownShip, kNow);
  EXPECT_TRUE(m);
  return m.value_or(QelAisMessage{});
}

// Longitude and latitude in 1/10000 minute at `start`.
void position(Bits& b, int start, double lat, double lon) {
  // A degree is 60 minutes of 10000 units, hence 600000: a longitude of -0.25 becomes -150000.
  // Latitude follows directly after the 28 bits of longitude, so the pair fills 55 bits from
  // `start`.
  b.at(start, static_cast<int64_t>(std::llround(lon * 600000)), 28);
  b.at(start + 28, static_cast<int64_t>(std::llround(lat * 600000)), 27);
}

TEST(AisMessage, CommonFieldsAndRejections) {
  // The header takes 6 + 2 + 30 = 38 bits, so 37 cuts off the last bit of the MMSI. The next two
  // lines try the type numbers just outside 1 to 27.
  EXPECT_FALSE(QelAisMessage::decode(header(1, 1).resize(37).bits(), std::nullopt, false, kNow));
  EXPECT_FALSE(QelAisMessage::decode(header(0, 1).bits(), std::nullopt, false, kNow));
  EXPECT_FALSE(QelAisMessage::decode(header(28, 1).bits(), std::nullopt, false, kNow));
  const auto m = decode(header(1, 1234567).resize(168));
  EXPECT_EQ(m.type, 1);
  // The MMSI becomes text with leading zeros up to nine digits. The largest 30-bit value, checked
  // at the end of this test, has ten digits and is kept whole.
  EXPECT_EQ(m.mmsi, "001234567");
  EXPECT_EQ(m.vessel.station, QelVessel::Station::classA);
  EXPECT_EQ(m.vessel.channel, "A");
  EXPECT_EQ(m.vessel.repeatIndicator, 0);
  EXPECT_EQ(m.vessel.lastMessageType, 1);
  EXPECT_EQ(m.vessel.messageCounts, (QelVessel::MessageCounts{{1, 1}}));
  EXPECT_EQ(m.vessel.received, kNow);
  // When the caller passes false the field stays absent instead of becoming false.
  EXPECT_EQ(m.vessel.isOwnShip, std::nullopt);
  EXPECT_EQ(decode(header(1, 1).resize(168), true).vessel.isOwnShip, true);
  // A type without a fixed length keeps the fields that lie wholly inside a short message.
  const auto bare = decode(header(4, 2300000));
  EXPECT_EQ(bare.vessel.station, QelVessel::Station::baseStation);
  EXPECT_FALSE(bare.location);
  EXPECT_FALSE(bare.vessel.utcTime);
  EXPECT_EQ(decode(header(7, 1073741823)).mmsi, "1073741823");
}

TEST(AisMessage, PositionReportsOfAnotherLengthAreDropped) {
  // ITU-R M.1371 lengths: class A and class B reports 168 bits, the extended class B report 312,
  // the long-range report 96. Accepted besides: class A and class B reports up to five bits short
  // (fill bits declared where none are due), longer class A and class B reports (read from their
  // first 168 or 312 bits), and the long-range report padded to 168, as transmitters send them.
  struct Case {
    int type;
    size_t bits;
    bool decoded;
  } cases[] = {
      {1, 168, true},   {1, 163, true},   {1, 162, false},  {1, 169, true},   {1, 204, true},
      {1, 38, false},   {2, 168, true},   {3, 165, true},   {3, 174, true},   {18, 168, true},
      {18, 167, true},  {18, 163, true},  {18, 162, false}, {18, 159, false}, {18, 169, true},
      {18, 174, true},  {18, 312, true},  {19, 312, true},  {19, 311, true},  {19, 307, true},
      {19, 306, false}, {19, 313, true},  {19, 318, true},  {19, 424, true},  {19, 168, false},
      {19, 169, false}, {27, 96, true},   {27, 168, true},  {27, 95, false},  {27, 97, false},
      {27, 132, false},
      // Types without a fixed length keep the fields inside a message of any length.
      {4, 38, true},   {5, 130, true},  {9, 100, true},  {21, 272, true}, {24, 160, true},
  };
  for (const auto& c : cases) {
    // Growing pads with zeros and shrinking cuts from the end, so within one type the cases differ
    // in length alone.
    Bits b = header(c.type, 211234567);
    b.resize(c.bits);
    EXPECT_EQ(QelAisMessage::decode(b.bits(), std::nullopt, false, kNow).has_value(), c.decoded)
        << "type " << c.type << ", " << c.bits << " bits";
  }
}

TEST(AisMessage, ClassAPositionReport) {
  Bits b = header(3, 211234567);
  // Values are raw: speed and course count tenths, so 125 reads as 12.5 and 2705 as 270.5, while
  // the rate of turn is a signed 8-bit number. Bits 61 to 115 are left for the position, which
  // ends exactly where the course starts at 116.
  b.at(38, 5, 4).at(42, -20, 8).at(50, 125, 10).at(60, 1, 1).at(116, 2705, 12).at(128, 271, 9);
  b.at(137, 61, 6).at(143, 2, 2).at(148, 1, 1).resize(168);
  position(b, 61, 53.5, -0.25);
  const auto m = decode(b);
  const QelVessel& v = m.vessel;
  EXPECT_EQ(v.navigationStatus, 5);
  EXPECT_EQ(v.rateOfTurn, -20);
  EXPECT_EQ(v.speedOverGround, 12.5);
  EXPECT_EQ(v.positionAccuracy, true);
  ASSERT_TRUE(m.location);
  EXPECT_DOUBLE_EQ(m.location->latitude, 53.5);
  EXPECT_DOUBLE_EQ(m.location->longitude, -0.25);
  EXPECT_EQ(v.courseOverGround, 270.5);
  EXPECT_EQ(v.trueHeading, 271);
  EXPECT_EQ(v.utcSecond, 61);
  EXPECT_EQ(v.maneuver, 2);
  EXPECT_EQ(v.raim, true);

  // Sent with 36 bits more, the report reads as its first 168 bits.
  Bits longer = b;
  // The 36 extra bits are all ones, so a decoder that read any field past bit 167 would be likely
  // to produce a different vessel than the zero-free tail of the nominal report.
  longer.at(168, (int64_t{1} << 36) - 1, 36);
  const auto fromLonger = decode(longer);
  EXPECT_EQ(fromLonger.vessel, m.vessel);
  EXPECT_EQ(fromLonger.location, m.location);

  // Each field now holds its own "not available" number. The second shows why a plain range check
  // is not enough: 60 is absent here, while 61 above was kept as a value.
  b.at(42, -128, 8).at(50, 1023, 10).at(116, 3600, 12).at(128, 511, 9).at(137, 60, 6);
  const auto na = decode(b);
  EXPECT_FALSE(na.vessel.rateOfTurn);
  EXPECT_FALSE(na.vessel.speedOverGround);
  EXPECT_FALSE(na.vessel.courseOverGround);
  EXPECT_FALSE(na.vessel.trueHeading);
  EXPECT_FALSE(na.vessel.utcSecond);
}

TEST(AisMessage, PositionRangeTable) {
  // Raw units of 1/10000 minute: 108000000 is 180 degrees and 54000000 is 90, both still accepted.
  // The rejected rows are 181 and 91 degrees, then one unit past a limit. Zero for both is a real
  // position, not a missing one.
  struct Case {
    int64_t lon, lat;
    bool present;
  } cases[] = {
      {108600000, 0, false},  {0, 54600000, false},     {-108000001, 0, false}, {0, 54000001, false},
      {108000000, 54000000, true}, {-108000000, -54000000, true}, {0, 0, true},
  };
  for (const auto& c : cases) {
    Bits b = header(1, 1);
    b.at(61, c.lon, 28).at(89, c.lat, 27).resize(168);
    EXPECT_EQ(decode(b).location.has_value(), c.present) << c.lon << " " << c.lat;
  }
}

TEST(AisMessage, BaseStationDate) {
  Bits b = header(4, 2300000);
  // Date and time occupy bits 38 to 77, the position 79 to 133, and the fix device starts right
  // after it at 134.
  b.at(38, 2026, 14).at(52, 12, 4).at(56, 17, 5).at(61, 14, 5).at(66, 30, 6).at(72, 5, 6).at(134, 7, 4);
  b.resize(168);
  position(b, 79, 1, 2);
  auto m = decode(b);
  EXPECT_EQ(m.vessel.station, QelVessel::Station::baseStation);
  EXPECT_EQ(m.vessel.utcTime, QelDate::fromUnixSeconds(1797517805));  // 2026-12-17 14:30:05 UTC
  EXPECT_EQ(m.vessel.fixDevice, 7);
  // A year of 0 removes the whole time, although month to second are still valid, and leaves the
  // position untouched.
  b.at(38, 0, 14);
  m = decode(b);
  EXPECT_FALSE(m.vessel.utcTime);
  EXPECT_TRUE(m.location);
}

TEST(AisMessage, StaticAndVoyageData) {
  Bits b = header(5, 244000001);
  b.at(38, 1, 2).at(40, 9123456, 30).textAt(70, "PD AB1", 7).textAt(112, " NORDIC  STAR ", 20).at(232, 70, 8);
  // The 30 zero bits at 240 cover all four dimensions, and with all of them zero none is reported.
  // Day 0, hour 24 and minute 60 are the absent values of the ETA, whereas a draught of 0 is
  // expected back as 0.0.
  b.at(240, 0, 30).at(270, 1, 4).at(274, 12, 4).at(278, 0, 5).at(283, 24, 5).at(288, 60, 6).at(294, 0, 8);
  b.textAt(302, "ROTTERDAM", 20).at(422, 0, 1).resize(424);
  auto v = decode(b).vessel;
  EXPECT_EQ(v.aisVersion, 1);
  EXPECT_EQ(v.imo, 9123456);
  EXPECT_EQ(v.callsign, "PD AB1");
  // Blanks at both ends are dropped, but the double blank inside the name stays.
  EXPECT_EQ(v.name, "NORDIC  STAR");
  EXPECT_EQ(v.shipType, 70);
  EXPECT_FALSE(v.toBow);
  EXPECT_FALSE(v.toStarboard);
  EXPECT_EQ(v.etaMonth, 12);
  EXPECT_FALSE(v.etaDay);
  EXPECT_FALSE(v.etaHour);
  EXPECT_FALSE(v.etaMinute);
  EXPECT_EQ(v.draught, 0.0);
  EXPECT_EQ(v.destination, "ROTTERDAM");
  // The bit is inverted: 0 on the wire means the terminal is ready.
  EXPECT_EQ(v.dataTerminalReady, true);

  // One non-zero dimension is enough to make the other three zeros count as values. Month is now
  // the absent part of the ETA, and the remaining parts are kept at their upper limits of 31, 23
  // and 59.
  b.at(240, 12, 9).at(274, 0, 4).at(278, 31, 5).at(283, 23, 5).at(288, 59, 6).at(294, 125, 8);
  v = decode(b).vessel;
  EXPECT_EQ(v.toBow, 12);
  EXPECT_EQ(v.toStern, 0);
  EXPECT_EQ(v.toPort, 0);
  EXPECT_EQ(v.toStarboard, 0);
  EXPECT_FALSE(v.etaMonth);
  EXPECT_EQ(v.etaDay, 31);
  EXPECT_EQ(v.etaHour, 23);
  EXPECT_EQ(v.etaMinute, 59);
  EXPECT_EQ(v.draught, 12.5);

  // A message cut inside the name keeps what lies wholly inside it.
  v = decode(Bits(b).resize(130)).vessel;
  // The name starts at bit 112, so 130 bits leave 18 of it, which is three characters.
  EXPECT_EQ(v.name, "NO");  // " NO", the leading space dropped
  EXPECT_FALSE(v.shipType);
}

TEST(AisMessage, TextRules) {
  Bits b;
  b.text("AB@CD", 5);
  // The first "@" ends the text, so "CD" behind it is never returned.
  EXPECT_EQ(aisText(b.bits(), 0, 30), "AB");
  EXPECT_FALSE(aisText(b.bits(), 12, 30));  // starts with 0
  Bits spaces;
  spaces.text("   ", 3);
  EXPECT_FALSE(aisText(spaces.bits(), 0, 18));
  // Five bits hold no whole six-bit character. The two checks below start at the end of the array
  // and before its beginning.
  EXPECT_FALSE(aisText(b.bits(), 0, 5));
  EXPECT_FALSE(aisText(b.bits(), 30, 6));
  EXPECT_FALSE(aisText(b.bits(), -1, 6));
  Bits symbols;
  // Six-bit codes below 32 stand for characters 64 to 95, the others for themselves. "_" is code
  // 31 and the blank is 32, so both sides of that boundary are covered.
  symbols.text("?_ 0", 4);
  EXPECT_EQ(aisText(symbols.bits(), 0, 24), "?_ 0");
}

TEST(AisMessage, SarAircraftSpeedInWholeKnots) {
  Bits b = header(9, 111232511);
  // This type sends speed in whole knots, so 600 must not be divided by ten as in the class A
  // report, while course still counts tenths (900 is 90.0). Altitude 4094 is the last real value;
  // 4095, set below, means none.
  b.at(38, 4094, 12).at(50, 600, 10).at(116, 900, 12).at(128, 60, 6).at(142, 1, 1).at(146, 1, 1).resize(168);
  position(b, 61, 10, 20);
  auto m = decode(b);
  EXPECT_EQ(m.vessel.station, QelVessel::Station::sarAircraft);
  EXPECT_EQ(m.vessel.altitude, 4094);
  EXPECT_EQ(m.vessel.speedOverGround, 600.0);
  EXPECT_EQ(m.vessel.courseOverGround, 90.0);
  EXPECT_FALSE(m.vessel.utcSecond);
  EXPECT_EQ(m.vessel.dataTerminalReady, false);
  EXPECT_EQ(m.vessel.assigned, true);
  EXPECT_TRUE(m.location);
  b.at(38, 4095, 12);
  EXPECT_FALSE(decode(b).vessel.altitude);
}

TEST(AisMessage, SafetyMessages) {
  Bits addressed = header(12, 2);
  addressed.at(40, 12345, 30).textAt(72, "MAYDAY RELAY", 12);
  auto m = decode(addressed);
  EXPECT_EQ(m.vessel.safetyTextDestination, "000012345");
  EXPECT_EQ(m.vessel.safetyText, "MAYDAY RELAY");
  // The time belongs to the message, not to its text: the empty broadcast below has no text but
  // still carries it.
  EXPECT_EQ(m.vessel.safetyTextReceived, kNow);
  EXPECT_FALSE(m.vessel.station);
  EXPECT_FALSE(m.location);

  Bits broadcast = header(14, 3);
  m = decode(broadcast);
  EXPECT_FALSE(m.vessel.safetyText);
  EXPECT_EQ(m.vessel.safetyTextReceived, kNow);
  broadcast.textAt(40, "SECURITE ICE", 12);
  EXPECT_EQ(decode(broadcast).vessel.safetyText, "SECURITE ICE");
}

TEST(AisMessage, ClassBReports) {
  Bits b = header(18, 235000001);
  b.at(46, 87, 10).at(112, 1234, 12).at(124, 123, 9).at(133, 12, 6).at(141, 1, 1).at(143, 1, 1).resize(168);
  position(b, 57, -33.5, 151.25);
  auto m = decode(b);
  EXPECT_EQ(m.vessel.station, QelVessel::Station::classB);
  EXPECT_EQ(m.vessel.speedOverGround, 8.7);
  EXPECT_EQ(m.vessel.courseOverGround, 123.4);
  EXPECT_EQ(m.vessel.trueHeading, 123);
  EXPECT_EQ(m.vessel.carrierSense, true);
  EXPECT_EQ(m.vessel.hasDisplay, false);
  EXPECT_EQ(m.vessel.hasDsc, true);
  ASSERT_TRUE(m.location);
  EXPECT_DOUBLE_EQ(m.location->latitude, -33.5);

  // The copy turns into type 19 by overwriting the six type bits. Speed, position, course and
  // heading keep their offsets, but the name now starts at 143. Bit 141 is still set from the
  // class B report and must not come back as carrierSense.
  Bits e = b;
  e.at(0, 19, 6).textAt(143, "SEA SPRAY", 20).at(263, 37, 8).at(271, 5, 9).at(280, 6, 9).at(289, 2, 6);
  e.at(295, 2, 6).at(306, 1, 1).resize(312);
  m = decode(e);
  EXPECT_EQ(m.vessel.name, "SEA SPRAY");
  EXPECT_EQ(m.vessel.shipType, 37);
  EXPECT_EQ(m.vessel.toBow, 5);
  EXPECT_EQ(m.vessel.toStarboard, 2);
  EXPECT_EQ(m.vessel.dataTerminalReady, false);
  EXPECT_FALSE(m.vessel.carrierSense);

  // Sent longer, each report reads as its first 168 or 312 bits: the bits past them change nothing.
  for (const auto& [report, length] : {std::pair{b, 168}, std::pair{e, 312}}) {
    const auto nominal = decode(report);
    // The 144 extra bits bring the 168-bit report to 312, the length of the extended one, so this
    // also proves that the type and not the length selects the layout.
    for (const int extra : {1, 6, 144}) {
      Bits longer = report;
      longer.resize(size_t(length + extra));
      for (int i = 0; i < extra; ++i) longer.at(length + i, 1, 1);
      const auto fromLonger = decode(longer);
      EXPECT_EQ(fromLonger.vessel, nominal.vessel) << length << " + " << extra;
      EXPECT_EQ(fromLonger.location, nominal.location) << length << " + " << extra;
    }
  }
}

TEST(AisMessage, AidToNavigationNameExtension) {
  Bits b = header(21, 992351000);
  // The name uses all 20 characters, its last being a blank, and that blank separates it from
  // "EAST". The extension begins at bit 272 and its 14 characters end at 356.
  b.at(38, 13, 5).textAt(43, "NORTH CARDINAL BUOY ", 20).textAt(272, "EAST", 14).at(269, 1, 1).resize(360);
  position(b, 164, 51, 1.5);
  auto m = decode(b);
  EXPECT_EQ(m.vessel.station, QelVessel::Station::aidToNavigation);
  EXPECT_EQ(m.vessel.aidType, 13);
  EXPECT_EQ(m.vessel.name, "NORTH CARDINAL BUOY EAST");
  EXPECT_EQ(m.vessel.virtualAid, true);
  EXPECT_TRUE(m.location);
  // Cutting at 272 removes the extension entirely, which leaves the blank trailing, so it is
  // dropped.
  b.resize(272);
  EXPECT_EQ(decode(b).vessel.name, "NORTH CARDINAL BUOY");

  // The name and its extension join as sent: a blank at either side of the seam is kept, and
  // blanks only trail the whole.
  struct Case {
    const char* name;
    const char* extension;
    std::optional<std::string> joined;
  } cases[] = {
      {"ROTTERDAM MAAS CH LB", " 6", "ROTTERDAM MAAS CH LB 6"},
      {"ROTTERDAM MAAS CH L ", "B6", "ROTTERDAM MAAS CH L B6"},
      {"ROTTERDAM MAAS CH LB", "6   ", "ROTTERDAM MAAS CH LB6"},
      {"NAB TOWER", "X", "NAB TOWERX"},  // a short name ends at its "@"
      {"ROTTERDAM MAAS CH LB", "   ", "ROTTERDAM MAAS CH LB"},
      {"", "EAST", std::nullopt},
  };
  for (const auto& c : cases) {
    Bits n = header(21, 992351000);
    n.textAt(43, c.name, 20).textAt(272, c.extension, 14).resize(360);
    // The last row shows that an empty name stays absent even when an extension was sent.
    EXPECT_EQ(decode(n).vessel.name, c.joined) << c.name << "|" << c.extension;
  }
}

TEST(AisMessage, StaticDataReportParts) {
  Bits a = header(24, 235000002);
  a.at(38, 0, 2).textAt(40, "DINGHY", 20);
  EXPECT_EQ(decode(a).vessel.name, "DINGHY");

  // The 30 bits from 132 to 161 have two readings. They are dimensions for an ordinary MMSI and
  // the mothership's MMSI for one that begins with 98, so both uses share this builder and only
  // the MMSI and length vary.
  auto partB = [](int64_t mmsi, size_t size) {
    Bits b = header(24, mmsi);
    b.at(38, 1, 2).at(40, 36, 8).textAt(48, "ACM", 3).at(66, 3, 4).at(70, 4242, 20).textAt(90, "MABC1", 7);
    b.at(132, 10, 9).at(141, 4, 9).at(150, 2, 6).at(156, 2, 6).resize(size);
    return b;
  };
  auto v = decode(partB(235000002, 168)).vessel;
  EXPECT_EQ(v.shipType, 36);
  EXPECT_EQ(v.vendorId, "ACM");
  EXPECT_EQ(v.unitModel, 3);
  EXPECT_EQ(v.unitSerial, 4242);
  EXPECT_EQ(v.callsign, "MABC1");
  EXPECT_EQ(v.toBow, 10);
  EXPECT_FALSE(v.mothershipMmsi);
  v = decode(partB(982350001, 168)).vessel;
  EXPECT_TRUE(v.mothershipMmsi);
  EXPECT_FALSE(v.toBow);
  v = decode(partB(982350001, 161)).vessel;  // too short for the mothership: the rule falls to dimensions
  EXPECT_FALSE(v.mothershipMmsi);
  // The bow field ends at bit 140, inside the 161 bits, so its absence shows that the dimensions
  // are taken as a group.
  EXPECT_FALSE(v.toBow);  // ...which do not fit either

  Bits other = header(24, 1);
  other.at(38, 2, 2).textAt(40, "IGNORED", 20);
  v = decode(other).vessel;
  // An unknown part number yields no part fields, but the station still follows from the type.
  EXPECT_EQ(v.station, QelVessel::Station::classB);
  EXPECT_FALSE(v.name);
}

TEST(AisMessage, LongRangeBroadcast) {
  Bits b = header(27, 1);
  // Positions here count tenths of a minute, 600 to a degree, so the `position` helper does not
  // fit. Course is in whole degrees, speed 63 means none, and a 0 in the last field reads as
  // gnssPosition true.
  b.at(40, 3, 4).at(44, 600 * 10, 18).at(62, -600 * 5, 17).at(79, 63, 6).at(85, 90, 9).at(94, 0, 1).resize(96);
  auto m = decode(b);
  EXPECT_EQ(m.vessel.isLongRange, true);
  EXPECT_EQ(m.vessel.navigationStatus, 3);
  ASSERT_TRUE(m.location);
  EXPECT_DOUBLE_EQ(m.location->longitude, 10);
  EXPECT_DOUBLE_EQ(m.location->latitude, -5);
  EXPECT_FALSE(m.vessel.speedOverGround);
  EXPECT_EQ(m.vessel.courseOverGround, 90.0);
  EXPECT_EQ(m.vessel.gnssPosition, true);
  b.at(44, 108600, 18);
  EXPECT_FALSE(decode(b).location);
}

TEST(AisMessage, MetHydroWeather) {
  Bits b = header(8, 2);
  b.at(40, 1, 10).at(50, 31, 6);
  const int s = 56;
  // Coordinates in this block count 1/1000 minute, 60000 to a degree, with longitude first in 25
  // bits and latitude in 24. Day 0 and hour 24 are absent one by one, so minute 30 survives them.
  b.at(s, 10 * 60000, 25).at(s + 25, 50 * 60000, 24).at(s + 50, 0, 5).at(s + 55, 24, 5).at(s + 60, 30, 6);
  b.at(s + 66, 127, 7).at(s + 98, -1023, 11).at(s + 109, 101, 7).at(s + 116, 501, 10).at(s + 126, 0, 9);
  b.at(s + 145, 0, 12).at(s + 266, 12, 4).at(s + 270, -15, 10).at(s + 283, 510, 9).resize(s + 294);
  auto w = decode(b).vessel.weather;
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->location);
  EXPECT_DOUBLE_EQ(w->location->latitude, 50);
  EXPECT_FALSE(w->day);
  EXPECT_FALSE(w->hour);
  EXPECT_EQ(w->minute, 30);
  EXPECT_FALSE(w->windSpeed);
  EXPECT_EQ(w->airTemperature, -102.3);
  EXPECT_FALSE(w->humidity);
  EXPECT_FALSE(w->dewPoint);
  // Some fields carry an offset: raw pressure 0 means 799 and raw water level 0 means -10.0, so a
  // zero here is a measurement. Temperatures count signed tenths, -1023 being -102.3.
  EXPECT_EQ(w->pressure, 799);
  EXPECT_EQ(w->waterLevel, -10.0);
  EXPECT_EQ(w->seaState, 12);
  EXPECT_EQ(w->waterTemperature, -1.5);
  EXPECT_FALSE(w->salinity);
  b.at(s + 98, -1024, 11).at(s + 126, 511, 9);
  w = decode(b).vessel.weather;
  EXPECT_FALSE(w->airTemperature);
  EXPECT_FALSE(w->pressure);

  // Only the identifier changes, and the same data bits are no longer read as weather.
  b.at(50, 22, 6);
  EXPECT_FALSE(decode(b).vessel.weather);
  // Addressed (type 6): the identifier sits later and needs 88 bits.
  Bits addressed = header(6, 2);
  addressed.at(72, 1, 10).at(82, 31, 6).resize(88);
  // The message ends with the identifier at bit 88, so the weather object exists even without any
  // data behind it.
  EXPECT_TRUE(decode(addressed).vessel.weather);
  EXPECT_FALSE(decode(Bits(addressed).resize(87)).vessel.weather);
}

TEST(AisMessage, FieldReadersStayInsideTheArray) {
  Bits b;
  // Eight one bits read as 255 unsigned and -1 signed. The refusals that follow are a range one
  // bit too long, a negative start, a zero width and a flag just past the end.
  b.put(-1, 8);
  EXPECT_EQ(aisUnsigned(b.bits(), 0, 8), 255);
  EXPECT_EQ(aisSigned(b.bits(), 0, 8), -1);
  EXPECT_FALSE(aisUnsigned(b.bits(), 1, 8));
  EXPECT_FALSE(aisUnsigned(b.bits(), -1, 2));
  EXPECT_FALSE(aisUnsigned(b.bits(), 0, 0));
  EXPECT_FALSE(aisFlag(b.bits(), 8));
}

}  // namespace ais_message_test
