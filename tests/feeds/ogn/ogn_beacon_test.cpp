// The OGN beacon parser over real beacon lines decoded by the APRS decoder: aircraft beacons with
// every token kind, trackers, receiver and Davis status beacons, the id flags, the time stamp's
// day and the number readers.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "feeds/aprs/decoders/aprs_decoder.h"
#include "feeds/ogn/decoders/ogn.h"

namespace ogn_beacon_test {

// 2024-06-01 12:00:00 UTC.
const QelDate kNoon = QelDate::fromUnixSeconds(1717243200);

// Takes a beacon through both stages, the APRS decoder and then the OGN parser, which gets the
// decoded packet together with the original line. The default reception time is noon, so stamps
// close to 12:00:00 fall on the same day.
QelOgn::Report parse(const std::string& line, QelDate received = kNoon) {
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  auto packet = QelAprsDecoder::decodeTnc2Line(bytes, received);
  if (!packet) {
    // Lines the APRS decoder refuses still reach the parser in the tests through their header.
    packet.emplace();
    // Takes what stands between ">" and the first comma or colon. In "X>OGFLR:/12" these are at 1
    // and 7, so five characters from position 2 give OGFLR.
    packet->destination = line.substr(line.find('>') + 1, line.find_first_of(",:") - line.find('>') - 1);
  }
  return QelOgn::parse(*packet, line, received);
}

TEST(OgnBeacon, AnAircraftBeaconFillsItsFields) {
  const auto report = parse(
      "FLRDDA5BA>OGFLR,qAS,LFNW:/115958h4337.40N/00133.25E'086/007/A=000607 !W01! id0ADDA5BA -019fpm +0.4rot "
      "FL011.25 55.2dB 2e -4.3kHz gps3x5 s6.01 h03 rDDA5BA hearABCD hear1234 +12mAGL 10.5dBm "
      "Name=\"Jo Ann\" A3:EZY12  Sq7001 whatever");
  const QelGlider& g = report.glider;
  ASSERT_TRUE(report.id);
  // The two digits before the address are a bit field. 0x0A is 00 0010 10 in binary: both flags
  // clear, aircraft type 2, address type 2.
  EXPECT_EQ(report.id->details, "0A");
  EXPECT_EQ(report.id->address, "DDA5BA");
  EXPECT_EQ(report.id->aircraftType, 2);
  EXPECT_EQ(report.id->addressType, 2);
  EXPECT_FALSE(report.id->stealth || report.id->noTracking);
  EXPECT_FALSE(report.isStatus);
  // The stamp 11:59:58 lies two seconds before the reception at noon.
  EXPECT_EQ(report.time, QelDate::fromUnixSeconds(1717243200 - 2));
  EXPECT_EQ(g.reported, report.time);
  EXPECT_EQ(g.toCall, "OGFLR");
  EXPECT_EQ(g.messageCounts, (QelGlider::Counts{{"OGFLR", 1}}));
  EXPECT_EQ(g.address, "DDA5BA");
  EXPECT_EQ(g.idDetails, "0A");
  // The leading zero is dropped and the sign kept, so -019 reads as -19.
  EXPECT_EQ(g.climbRate, -19);
  EXPECT_EQ(g.turnRate, 0.4);
  EXPECT_EQ(g.flightLevel, 11.25);
  EXPECT_EQ(g.signal, 55.2);
  EXPECT_EQ(g.bitErrors, 2);
  EXPECT_EQ(g.frequencyOffset, -4.3);
  EXPECT_EQ(g.gpsHorizontal, 3);
  EXPECT_EQ(g.gpsVertical, 5);
  EXPECT_EQ(g.softwareVersion, "6.01");
  EXPECT_EQ(g.hardwareVersion, "03");
  EXPECT_EQ(g.realAddress, "DDA5BA");
  EXPECT_EQ(g.heard, (std::vector<std::string>{"ABCD", "1234"}));
  EXPECT_EQ(g.heightAboveGround, 12);
  EXPECT_EQ(g.transmitPower, 10.5);
  // The quoted name contains a space yet stays one token, and its quotes are removed from the
  // value.
  EXPECT_EQ(g.fanetName, "Jo Ann");
  EXPECT_EQ(g.adsbCategory, "A3");
  EXPECT_EQ(g.adsbCallsign, "EZY12");
  EXPECT_EQ(g.squawk, "7001");
  // Just the unknown word is left over, which shows that each other token was recognised and that
  // the double space before Sq7001 made no empty one.
  EXPECT_EQ(g.unparsed, (std::vector<std::string>{"whatever"}));
  EXPECT_EQ(g.receiver, "LFNW");
  EXPECT_EQ(g.qConstruct, "qAS");
  EXPECT_EQ(g.received, kNoon);
  EXPECT_TRUE(g.lastInformation && g.lastInformation->starts_with("/115958h"));
  EXPECT_FALSE(g.isReceiver);
  EXPECT_FALSE(g.statusTime || g.status);
}

TEST(OgnBeacon, IdTokens) {
  struct Case {
    const char* token;
    std::optional<QelOgn::Id> id;
  };
  // Eight hex digits are two of details and six of address; ten are four and six. Other lengths, a
  // non-hex digit or a capital ID are refused, and lower-case hex comes out in capitals. 0xC3 is
  // 11 0000 11 in binary: both flags, aircraft type 0, address type 3. In 0x3FFF both flags are
  // clear and the two types have all their bits set, 63 for the address type and 15 for the
  // aircraft type.
  const std::vector<Case> cases = {
      {"id0Adda5ba", QelOgn::Id{"0A", "DDA5BA", 2, 2, false, false}},
      {"id8ADDA5BA", QelOgn::Id{"8A", "DDA5BA", 2, 2, true, false}},
      {"id4ADDA5BA", QelOgn::Id{"4A", "DDA5BA", 2, 2, false, true}},
      {"idC3DDA5BA", QelOgn::Id{"C3", "DDA5BA", 3, 0, true, true}},
      {"id3FFFDDA5BA", QelOgn::Id{"3FFF", "DDA5BA", 63, 15, false, false}},
      {"idC000123456", QelOgn::Id{"C000", "123456", 0, 0, true, true}},
      {"id1234567", std::nullopt},
      {"id123456789", std::nullopt},
      {"id0ADDA5BG", std::nullopt},
      {"ID0ADDA5BA", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QelOgn::parseId(c.token), c.id) << c.token;

  // Not an id: tracker ids; and the later of two ids wins.
  const auto report = parse("FLRDDA5BA>OGFLR,qAS,X:/120000h4337.40N/00133.25E'000/000 id1234567 id0ADDA5BA id06DD1234");
  // Seven digits fit neither id length, so the token is kept as the tracker id instead.
  EXPECT_EQ(report.glider.trackerId, "1234567");
  ASSERT_TRUE(report.id);
  EXPECT_EQ(report.id->address, "DD1234");
  EXPECT_EQ(report.glider.address, "DD1234");
  // From the winning id: 0x06 is 00 0001 10 in binary, so aircraft type 1 and address type 2.
  EXPECT_EQ(report.glider.aircraftType, 1);
  EXPECT_EQ(parse("X>OGFLR:/120000h4337.40N/00133.25E'000/000 id12-34").glider.trackerId, "12-34");
  // Ten digits that happen to be decimal still make a device id: 1234 becomes the details and
  // 567890 the address.
  EXPECT_EQ(parse("X>OGFLR:/120000h4337.40N/00133.25E'000/000 id1234567890").id->address, "567890");
}

// Beacon forms that carry no device address or no "h" time stamp: a satellite messenger's
// 15-digit identifier is a tracker id, a day-hour-minute stamp leaves the beacon reported at
// reception, and a Davis status keeps no status time.
TEST(OgnBeacon, TrackerIdsDayStampsAndDavisStatus) {
  const auto messenger =
      parse("X>OGINRE,qAS,Y:/120000h4337.40N/00133.25E'000/000 id300434063839690 inReach");
  EXPECT_EQ(messenger.glider.trackerId, "300434063839690");
  EXPECT_FALSE(messenger.id || messenger.glider.address);

  const auto dayStamp = parse("FLRDDA5BA>OGFLR,qAS,X:/011159z4337.40N/00133.25E'000/000 id0ADDA5BA");
  EXPECT_FALSE(dayStamp.time);
  EXPECT_EQ(dayStamp.glider.reported, kNoon);
  EXPECT_EQ(dayStamp.glider.address, "DDA5BA");
  // The day stamp gives no time, but it is taken off the comment and does not turn up as an
  // unknown token.
  EXPECT_FALSE(dayStamp.glider.unparsed);

  const auto davis = parse("X>OGNDVS:>115959h 25:3 68.5F");
  // The stamp is still parsed and returned in the report; it is the glider that does not carry it.
  EXPECT_TRUE(davis.time);
  EXPECT_FALSE(davis.glider.statusTime || davis.glider.statusText);
}

TEST(OgnBeacon, TheTimeStampTakesTheNearestDay) {
  const QelDate afterMidnight = QelDate::fromUnixSeconds(1717200000 + 10);  // 2024-06-01 00:00:10
  // On the day of reception 23:59:59 would be almost 24 hours ahead, on the day before it is 11
  // seconds back, so the day before is taken.
  EXPECT_EQ(QelOgn::parseTime("235959h", afterMidnight), QelDate::fromUnixSeconds(1717200000 - 1));
  const QelDate beforeMidnight = QelDate::fromUnixSeconds(1717200000 - 10);
  // The mirror case: received ten seconds before midnight, 00:00:05 belongs to the next day, 15
  // seconds ahead.
  EXPECT_EQ(QelOgn::parseTime("000005h", beforeMidnight), QelDate::fromUnixSeconds(1717200000 + 5));
  // Midnight before and midnight after are equally far from noon; the tie goes to the day of
  // reception.
  EXPECT_EQ(QelOgn::parseTime("000000h", kNoon), QelDate::fromUnixSeconds(1717200000));  // exactly 12 h
  // In order: hour 24, minute 60, second 60, a digit too few, no "h", a letter among the digits,
  // and a character after the "h".
  for (const char* bad : {"240000h", "126000h", "120060h", "12000h", "1200000", "12a000h", "1200000h"})
    EXPECT_FALSE(QelOgn::parseTime(bad, kNoon)) << bad;

  // Without a valid stamp the position beacon is reported at reception; its first token still goes.
  const auto report = parse("FLRDDA5BA>OGFLR,qAS,X:/246000h4337.40N/00133.25E'000/000 +100fpm");
  EXPECT_FALSE(report.time);
  EXPECT_EQ(report.glider.reported, kNoon);
  // The comment behind the refused stamp is still read.
  EXPECT_EQ(report.glider.climbRate, 100);
  EXPECT_FALSE(report.glider.unparsed);
}

TEST(OgnBeacon, NumberReaders) {
  using S = QelOgn::Sign;
  EXPECT_EQ(QelOgn::parseInteger("-019", S::optional), -19);
  EXPECT_EQ(QelOgn::parseInteger("+5", S::required), 5);
  // With a required sign a bare number is refused, and with none a signed one is, so a token
  // pattern can insist on either form.
  EXPECT_FALSE(QelOgn::parseInteger("5", S::required));
  EXPECT_FALSE(QelOgn::parseInteger("-5", S::none));
  EXPECT_FALSE(QelOgn::parseInteger("-", S::optional));
  // Twelve digits are the most an integer may have here; the thirteenth makes the reader refuse
  // the text rather than cut it.
  EXPECT_EQ(QelOgn::parseInteger("123456789012", S::none), 123456789012);
  EXPECT_FALSE(QelOgn::parseInteger("1234567890123", S::none));
  // A digit is needed before the point but not after it: "5." is read, ".5" is not.
  EXPECT_EQ(QelOgn::parseDecimal("5.", S::none), 5.0);
  EXPECT_EQ(QelOgn::parseDecimal("-0.25", S::optional), -0.25);
  EXPECT_FALSE(QelOgn::parseDecimal(".5", S::none));
  EXPECT_FALSE(QelOgn::parseDecimal("1.2.3", S::none));
  EXPECT_FALSE(QelOgn::parseDecimal("1e5", S::none));
  // Seventeen digits are too many for a decimal, which gives no value instead of a rounded one.
  EXPECT_FALSE(QelOgn::parseDecimal("12345678901234567", S::none));

  // A signed flight level is not read; a GPS token without its second part neither.
  const auto g = parse("X>OGFLR:/120000h4337.40N/00133.25E'000/000 FL-10 gps3x Name=").glider;
  EXPECT_EQ(g.unparsed, (std::vector<std::string>{"FL-10", "gps3x"}));
  // An empty name is a value of its own, different from an absent one, and the token does not
  // count as unparsed.
  EXPECT_EQ(g.fanetName, "");
}

TEST(OgnBeacon, Tokenizer) {
  // Spaces inside quotes do not split, the quotes stay in the token, and text directly after the
  // closing quote still belongs to it. Leading and repeated spaces give no empty tokens.
  EXPECT_EQ(QelOgn::tokenize("  a  \"b c\"d e"), (std::vector<std::string_view>{"a", "\"b c\"d", "e"}));
  // A quote that is not closed takes everything up to the end of the text into its token.
  EXPECT_EQ(QelOgn::tokenize("a \"b c d"), (std::vector<std::string_view>{"a", "\"b c d"}));
  EXPECT_TRUE(QelOgn::tokenize("   ").empty());
}

TEST(OgnBeacon, TrackerDestinations) {
  const std::string position = ":/120000h4337.40N/00133.25E'000/000 ";
  auto g = parse("X>OGSPOT" + position + "SPOT3 OK hello").glider;
  // For this destination the first word is the model and the second the status; later words go
  // through the usual token reading, and an unknown one ends up in unparsed.
  EXPECT_EQ(g.trackerModel, "SPOT3");
  EXPECT_EQ(g.trackerStatus, "OK");
  EXPECT_EQ(g.unparsed, (std::vector<std::string>{"hello"}));
  g = parse("X>OGINRE" + position + "inReach Tracking Jane Doe").glider;
  EXPECT_EQ(g.trackerModel, "inReach");
  EXPECT_EQ(g.trackerStatus, "Tracking");
  // Here everything after the status is joined to the pilot's name, so nothing is left for
  // unparsed.
  EXPECT_EQ(g.pilotName, "Jane Doe");
  EXPECT_FALSE(g.unparsed);
  g = parse("X>ogspid" + position + "D-1234 some text").glider;
  // The destination is matched without regard to case and stored in capitals. The first word is
  // the registration, the rest free text.
  EXPECT_EQ(g.toCall, "OGSPID");
  EXPECT_EQ(g.trackerRegistration, "D-1234");
  EXPECT_EQ(g.trackerText, "some text");
  EXPECT_FALSE(g.unparsed);
  g = parse("X>OGLT24" + position + "a b").glider;
  // This destination has no leading fields: the whole comment is the text.
  EXPECT_EQ(g.trackerText, "a b");
}

TEST(OgnBeacon, ReceiverBeacons) {
  auto report = parse("LFNW>OGNSDR,TCPIP*,qAC,GLIDERN2:/120000h4337.40NI00133.25E&/A=000100 !W12! v0.2.8 comment");
  EXPECT_EQ(report.glider.isReceiver, true);
  EXPECT_EQ(report.glider.receiverComment, "v0.2.8 comment");
  EXPECT_EQ(report.glider.symbol, "I&");
  // The comment of a receiver position is kept whole, so its v0.2.8 is not also read as a software
  // version.
  EXPECT_FALSE(report.glider.unparsed || report.glider.softwareVersion);

  report = parse("LFNW>OGNSDR,TCPIP*,qAC,GLIDERN2:/120000h4337.40NI00133.25E&/A=000100 !W12!");
  // With nothing after the altitude and the !W12! extension there is no comment, rather than an
  // empty one.
  EXPECT_FALSE(report.glider.receiverComment);
  EXPECT_EQ(report.glider.isReceiver, true);

  report = parse(
      "LFNW>OGNSDR,TCPIP*,qAC,GLIDERN2:>115959h v0.2.8.RPI-GPU CPU:0.5 RAM:300.5/900.0MB NTP:0.5ms/-5.0ppm "
      "+45.0C 3/5Acfts[1h] Lat:1.5s RF:+54-1.1ppm/-0.16dB/+7.4dB@10km[19481]/+10.4dB@10km[3/5] RAM:1/2/3MB "
      "EGM96:+47m 12sat/2/30dB 5.0V 0.5A Soft=x UP:1d2h");
  const QelGlider& g = report.glider;
  EXPECT_TRUE(report.isStatus);
  EXPECT_EQ(g.statusTime, QelDate::fromUnixSeconds(1717243199));
  EXPECT_TRUE(g.statusText && g.statusText->starts_with("v0.2.8.RPI-GPU"));
  // A status beacon sets the status time, not the reported time that a position beacon sets.
  EXPECT_FALSE(g.reported);
  EXPECT_EQ(g.isReceiver, true);
  ASSERT_TRUE(g.status);
  const QelGlider::Status& s = *g.status;
  // The version ends after its third number; what follows the next dot is the platform.
  EXPECT_EQ(s.version, "0.2.8");
  EXPECT_EQ(s.platform, "RPI-GPU");
  EXPECT_EQ(s.cpuLoad, 0.5);
  EXPECT_EQ(s.ramFree, 300.5);
  EXPECT_EQ(s.ramTotal, 900.0);
  EXPECT_EQ(s.ntpOffset, 0.5);
  EXPECT_EQ(s.ntpCorrection, -5.0);
  EXPECT_EQ(s.temperature, 45.0);
  // From 3/5Acfts[1h]: the senders visible now come before the total.
  EXPECT_EQ(s.visibleSenders, 3);
  EXPECT_EQ(s.senders, 5);
  EXPECT_EQ(s.latency, 1.5);
  // The fields from here to goodAndBadSenders come from the single RF token: +54 is the manual and
  // -1.1 the automatic correction, then noise, then the signal with its message count 19481 in
  // brackets, then the good senders' signal with 3 of 5.
  EXPECT_EQ(s.rfCorrectionManual, 54);
  EXPECT_EQ(s.rfCorrectionAutomatic, -1.1);
  EXPECT_EQ(s.noise, -0.16);
  EXPECT_EQ(s.sendersSignal, 7.4);
  EXPECT_EQ(s.sendersMessages, 19481);
  EXPECT_EQ(s.goodSendersSignal, 10.4);
  EXPECT_EQ(s.goodSenders, 3);
  EXPECT_EQ(s.goodAndBadSenders, 5);
  EXPECT_EQ(s.geoidModel, "EGM96");
  EXPECT_EQ(s.geoidSeparation, 47);
  EXPECT_EQ(s.satellites, 12);
  EXPECT_EQ(s.fixQuality, 2);
  EXPECT_EQ(s.satelliteSignal, 30.0);
  EXPECT_EQ(s.voltage, 5.0);
  EXPECT_EQ(s.amperage, 0.5);
  EXPECT_EQ(s.software, "x");
  EXPECT_EQ(s.uptime, "1d2h");
  // The second RAM token has three numbers where the pattern takes two. It goes to other and
  // leaves the values of the first one untouched.
  EXPECT_EQ(s.other, (std::vector<std::string>{"RAM:1/2/3MB"}));
}

TEST(OgnBeacon, StatusBeaconEdges) {
  // Only RAM from another destination: filled, but not a receiver.
  auto g = parse("X>OGFLR:>120000h RAM:1/2MB").glider;
  ASSERT_TRUE(g.status);
  EXPECT_EQ(g.status->ramFree, 1.0);
  // A recognised status token fills the status but does not make the sender a receiver; the
  // destination OGNSDR does, as the next case shows.
  EXPECT_FALSE(g.isReceiver);
  // A receiver destination with nothing recognised is still a receiver.
  g = parse("X>OGNSDR:>120000h hello").glider;
  EXPECT_EQ(g.isReceiver, true);
  EXPECT_EQ(g.status->other, (std::vector<std::string>{"hello"}));
  // A failed RF block leaves every RF field unset.
  for (const char* rf : {"RF:+54-1.1ppm/-0.16dB/+7.4dB@10km[19481", "RF:-0.16dB/+7.4]dB@10km[1]"}) {
    g = parse(std::string("X>OGNSDR:>120000h ") + rf).glider;
    ASSERT_TRUE(g.status) << rf;
    // The first block lacks its closing bracket and the second has a stray one. The RF token is
    // taken whole or not at all, so the parts in front of the error are not kept either.
    EXPECT_FALSE(g.status->noise || g.status->sendersMessages || g.status->rfCorrectionManual) << rf;
    EXPECT_EQ(g.status->other, (std::vector<std::string>{rf}));
  }
  // ">" alone.
  const auto bare = parse("X>OGNTRK:>");
  EXPECT_TRUE(bare.isStatus);
  EXPECT_FALSE(bare.time || bare.glider.statusText || bare.glider.status);
  // Without a stamp the first token stays and the status text is the whole body.
  g = parse("X>OGNTRK:>v12 h05 v07").glider;
  // Of two version tokens the later one wins.
  EXPECT_EQ(g.softwareVersion, "07");
  EXPECT_EQ(g.hardwareVersion, "05");
  EXPECT_EQ(g.statusText, "v12 h05 v07");
  EXPECT_FALSE(g.statusTime);
  // Versions: a trailing dot gives an empty platform, two parts no platform.
  EXPECT_EQ(QelOgn::splitVersion("1.2.3."), (std::pair<std::string, std::optional<std::string>>{"1.2.3", ""}));
  EXPECT_EQ(QelOgn::splitVersion("1.2"), (std::pair<std::string, std::optional<std::string>>{"1.2", std::nullopt}));
}

TEST(OgnBeacon, DavisGateways) {
  // One token of each kind, and an unknown word at the end that has to land in other.
  auto report = parse("X>OGNDVS:>120000h 25:3 2.5s/100ms -10.5dB/+2.1kHz 270/5.0kt/12.5kt 68.5F 80% 120W/m2 1.5mm/h odd");
  ASSERT_TRUE(report.glider.davis);
  const QelGlider::Davis& d = *report.glider.davis;
  EXPECT_EQ(d.packets, 25);
  // The pair 25:3 is the packet count followed by the transmitter's number.
  EXPECT_EQ(d.transmitter, 3);
  EXPECT_EQ(d.interval, 2.5);
  EXPECT_EQ(d.jitter, 100);
  EXPECT_EQ(d.signal, -10.5);
  EXPECT_EQ(d.frequencyOffset, 2.1);
  EXPECT_EQ(d.windDirection, 270);
  EXPECT_EQ(d.windSpeed, 5.0);
  EXPECT_EQ(d.windGust, 12.5);
  // The value is kept as sent, in degrees Fahrenheit; the wind likewise stays in knots.
  EXPECT_EQ(d.temperature, 68.5);
  EXPECT_EQ(d.humidity, 80.0);
  EXPECT_EQ(d.solar, 120.0);
  EXPECT_EQ(d.rainRate, 1.5);
  EXPECT_EQ(d.other, (std::vector<std::string>{"odd"}));
  EXPECT_EQ(report.glider.isReceiver, true);
  // The readings are returned in davis alone, so the general status fields stay unset.
  EXPECT_FALSE(report.glider.statusText || report.glider.statusTime || report.glider.status);

  report = parse("X>OGNDVS:>120000h");
  // A stamp with nothing behind it still gives a Davis record, present but with no reading in it.
  EXPECT_EQ(report.glider.davis, QelGlider::Davis{});
}

TEST(OgnBeacon, PathsAndRepairedText) {
  auto g = parse("FLRDDA5BA>OGFLR,RELAY*,qAS,X:/120000h4337.40N/00133.25E'000/000").glider;
  // A starred RELAY is a generic path entry and names no station, so no relay is recorded.
  EXPECT_FALSE(g.relay);
  g = parse("FLRDDA5BA>OGFLR,OGN123456*,WIDE1-1*,qAS,X:/120000h4337.40N/00133.25E'000/000").glider;
  // The relay is the station's call without its star, and the starred WIDE1-1 after it does not
  // replace it.
  EXPECT_EQ(g.relay, "OGN123456");
  // UTF-8 read as ISO-8859-1 is mended.
  g = parse("X>OGFLR:/120000h4337.40N/00133.25E'000/000 Name=Ren\xC3\x83\xC2\xA9").glider;
  // The four bytes C3 83 C2 A9 are the characters U+00C3 and U+00A9. Written back as one byte each
  // they are C3 A9, which is the UTF-8 form of the accented e.
  EXPECT_EQ(g.fanetName, "Ren\xC3\xA9");
  // No ":" at all: an empty information field.
  QelAprsPacket packet;
  // The packet is filled by hand, so this case does not depend on whether the APRS decoder accepts
  // such a line.
  packet.destination = "OGFLR";
  const auto report = QelOgn::parse(packet, "X>OGFLR", kNoon);
  EXPECT_FALSE(report.isStatus || report.glider.lastInformation);
  // With no information field there is no stamp to read, and the reception time stands in for it.
  EXPECT_EQ(report.glider.reported, kNoon);
}

}  // namespace ogn_beacon_test
