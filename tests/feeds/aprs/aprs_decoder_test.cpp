// The decoder entry: text and number helpers, the dispatch on the data type identifier, invalid
// data, third-party unwrapping; TNC2 headers and the finishing pass over the station.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/feeds/aprs/aprs_fixtures.h"

namespace aprs_decoder_test {

using namespace QelAprsDecoder;
using aprs_fixtures::bytes;
using aprs_fixtures::decodeInfo;
using aprs_fixtures::decodeLine;
using Kind = QelAprsPacket::Kind;

std::vector<uint8_t> raw(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(uint8_t(v));
  return out;
}

TEST(AprsText, EscapesControlsKeepsUtf8AndFallsBackToLatin1) {
  struct Case {
    std::vector<uint8_t> in;
    std::string escaped, information;
  };
  const Case cases[] = {
      {raw({'a', 0x0D, 'b', 0x7F}), "a<0x0d>b<0x7f>", "a<0x0d>b<0x7f>"},
      {raw({0xC3, 0xA9, 't', 0xC3, 0xA9}), "\xC3\xA9t\xC3\xA9",
       "\xC3\xA9t\xC3\xA9"},                                         // "été" as UTF-8
      {raw({'C', 0xE9, 0x01}), "C\xC3\xA9<0x01>", "C<0xe9><0x01>"},  // Latin-1 é
      {raw({0xED, 0xA0, 0x80}), "\xC3\xAD\xC2\xA0\xC2\x80",
       "<0xed><0xa0><0x80>"},  // a surrogate is not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapedText(c.in), c.escaped);
    EXPECT_EQ(informationText(c.in), c.information);
  }
  EXPECT_EQ(byteText(0x0D), "<0x0d>");
  EXPECT_EQ(trimmedText(bytes("   ")), std::nullopt);
  EXPECT_EQ(trimmedText(bytes(" \t ")), "<0x09>");  // escaped before trimming
  EXPECT_EQ(trimmedText(bytes("  x y ")), "x y");
}

TEST(AprsText, NumbersOverByteRuns) {
  EXPECT_EQ(base91Value(bytes("")), 0);
  EXPECT_EQ(base91Value(bytes("!!")), 0);
  EXPECT_EQ(base91Value(bytes("\"!")), 91);
  EXPECT_EQ(base91Value(bytes("|")), std::nullopt);
  EXPECT_EQ(base91Value(bytes("{{{{{{{{{{{{")), std::nullopt);  // past 64 bits
  EXPECT_EQ(decimalValue(bytes("0042")), 42);
  EXPECT_EQ(decimalValue(bytes("")), std::nullopt);
  EXPECT_EQ(decimalValue(bytes("4 2")), std::nullopt);
  EXPECT_TRUE(bytesMatch(bytes("$ULTW"), "$ULTW"));
  EXPECT_FALSE(bytesMatch(bytes("$ULT"), "$ULTW"));
}

// A row per identifier rule: the information field, the kind, and what the rule sets.
TEST(AprsDecoder, DispatchesOnTheDataTypeIdentifier) {
  struct Case {
    std::string info;
    Kind kind;
    std::map<std::string, int64_t> counts;
  };
  const std::string position = "4903.50N/07201.75W-";
  const std::string padding(38, 'x');
  const Case cases[] = {
      {"!" + position, Kind::position, {{"position", 1}}},
      {"=" + position, Kind::position, {{"position", 1}}},
      {"/092345z" + position, Kind::position, {{"position", 1}}},
      {"!!0064004002BC00102710", Kind::weather, {{"weather", 1}, {"ultimeter", 1}}},
      {"$ULTW0064004002BC0010", Kind::weather, {{"weather", 1}, {"ultimeter", 1}}},
      {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", Kind::rawNmea, {{"rawNmea", 1}}},
      {"#W1", Kind::weather, {{"weather", 1}, {"peetBros", 1}}},
      {"*W1", Kind::weather, {{"weather", 1}, {"peetBros", 1}}},
      {"T#005,1", Kind::telemetry, {{"telemetry", 1}}},
      {"T", Kind::other, {{"other", 1}}},
      {",test", Kind::invalid, {{"invalid", 1}}},
      {"}", Kind::other, {{"other", 1}}},
      {"xx" + padding.substr(0, 37) + "!" + position,
       Kind::position,
       {{"position", 1}, {"positionAfterText", 1}}},
      {"xx" + padding + "!" + position, Kind::other, {{"other", 1}}},  // the "!" stands at 40
      {"x!#junk!" + position, Kind::other, {{"other", 1}}},  // only the first "!" is tried
      {"Just text!", Kind::other, {{"other", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    const auto packet = decodeInfo(c.info);
    EXPECT_EQ(packet.kind, c.kind);
    EXPECT_EQ(packet.station.packetCounts, c.counts);
  }
  EXPECT_EQ(decodeInfo("!" + position).station.canMessage, false);
  EXPECT_EQ(decodeInfo("=" + position).station.canMessage, true);
  EXPECT_EQ(decodeInfo("@092345z" + position).station.canMessage, true);
  EXPECT_EQ(decodeInfo("x!" + position).station.canMessage, false);
  EXPECT_EQ(decodeInfo("T").station.beaconText, "T");
  EXPECT_EQ(decodeInfo(",test").station.lastInvalidData, "test");
  EXPECT_EQ(decodeInfo("*W1").station.weather->remainder, "W1");
}

TEST(AprsDecoder, OldMicEIdentifiersAreCountedAndLineEndsRemoved) {
  QelAx25Frame frame;
  frame.source = QelAx25Address("N0CALL", "");
  frame.destination = QelAx25Address("S32UVT", "");
  const std::string field = "(_fn,Oj/";
  for (const int identifier : {0x1C, 0x1D, int('\''), int('`')}) {
    frame.info = raw({identifier});
    frame.info.insert(frame.info.end(), field.begin(), field.end());
    const auto packet = decode(frame, aprs_fixtures::kReceived);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->kind, Kind::micE);
    const bool old = identifier < 0x20;
    EXPECT_EQ(packet->station.packetCounts.count("micERev0"), old ? 1u : 0u);
  }

  frame.info = raw({0x0D, 0x0A});
  EXPECT_FALSE(decode(frame, aprs_fixtures::kReceived));
  frame.info = raw({'!', 0x0D, 0x0A, 0x0D});
  const auto bare = decode(frame, aprs_fixtures::kReceived);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->kind, Kind::invalid);
  EXPECT_EQ(bare->station.lastInvalidData, "!");
  EXPECT_EQ(bare->station.lastInformation, "!");
}

TEST(AprsDecoder, InvalidFieldsDropTheLocationAndKeepTheData) {
  // The object reader sets a name, and the position reader fails: no location, the subject stays
  // the sender's.
  const auto packet = decodeInfo(";OBJECT   *092345z4963.50N/07201.75W>");
  EXPECT_EQ(packet.kind, Kind::invalid);
  EXPECT_FALSE(packet.location);
  EXPECT_EQ(packet.station.lastInvalidData, ";OBJECT   *092345z4963.50N/07201.75W>");
  EXPECT_EQ(packet.station.packetCounts.at("invalid"), 1);

  // A Mic-E packet with a bad destination is invalid, and the device table is not asked.
  const auto micE = decodeInfo("`(_fn,Oj/", "N0CALL>APRS");
  EXPECT_EQ(micE.kind, Kind::invalid);
  EXPECT_FALSE(micE.station.deviceModel);
}

TEST(AprsDecoder, ThirdPartyPacketsAreUnwrappedOneLevel) {
  const auto packet =
      decodeLine("GATE>APRS,RELAY*,WIDE2-1:}W1AW-5>APRS,TCPXX,qAR,N0GATE:!4903.50N/07201.75W-");
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->kind, Kind::position);
  EXPECT_EQ(packet->source, "W1AW-5");
  EXPECT_EQ(packet->subject, "W1AW-5");
  // The line is the outer one, as heard.
  EXPECT_EQ(packet->line->front(), 'G');
  const QelAprsPath& path = *packet->station.path;
  ASSERT_EQ(path.hops.size(), 2u);
  EXPECT_EQ(path.hops[0], (QelAprsPath::Hop{"RELAY", true}));
  EXPECT_EQ(path.hops[1], (QelAprsPath::Hop{"WIDE2-1", false}));
  EXPECT_EQ(path.gateway, "GATE");
  EXPECT_EQ(path.network, "TCPXX");
  EXPECT_EQ(path.innerPath, "TCPXX,qAR,N0GATE");
  EXPECT_FALSE(path.qConstruct);
  EXPECT_FALSE(packet->station.heardDirect);
  EXPECT_EQ(packet->station.packetCounts.at("thirdParty"), 1);

  // No inner digipeaters: the network is TCPIP and the inner path empty.
  const auto bare = decodeLine("GATE>APRS:}W1AW>APRS:>hello");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->station.path->network, "TCPIP");
  EXPECT_EQ(bare->station.path->innerPath, "");

  // A "}" inside a "}" is read as text; a "}" field without a header, or with an empty inner
  // field, is read as an unknown identifier.
  const auto nested = decodeLine("GATE>APRS:}W1AW>APRS:}K1ABC>APRS:>hi");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->source, "W1AW");
  EXPECT_EQ(nested->kind, Kind::other);
  EXPECT_EQ(nested->station.beaconText, "}K1ABC>APRS:>hi");
  for (const char* line : {"GATE>APRS:}no header here", "GATE>APRS:}W1AW>APRS:"}) {
    const auto plain = decodeLine(line);
    ASSERT_TRUE(plain) << line;
    EXPECT_EQ(plain->source, "GATE");
    EXPECT_EQ(plain->kind, Kind::other);
  }
}

TEST(AprsDecoder, KindsReadBackFromTheirRawValues) {
  for (const Kind kind : QelAprsPacket::allKinds)
    EXPECT_EQ(qelFromString<Kind>(qelToString(kind)), kind);
  EXPECT_FALSE(qelFromString<Kind>("Position"));
}

TEST(Tnc2Header, RefusesWhatIsNotTnc2Text) {
  const char* refused[] = {
      "N0CALL>APRS",            // no ":"
      "N0CALL >APRS:>x",        // a space in the header
      "N0CALL>AP\x01RS:>x",     // a control byte
      "N0CALL-APRS:>x",         // no ">"
      "N0CALL>APRS,,WIDE1:>x",  // an empty digipeater
      "N0CALL>:>x",             // an empty destination
      "N0CALL*>APRS:>x",        // a used source
      "N0CALL>APRS*:>x",        // a used destination
  };
  for (const char* line : refused) {
    EXPECT_FALSE(parseTnc2Header(bytes(line))) << line;
    EXPECT_FALSE(decodeLine(line)) << line;
  }
  // A line ending in ":" has a frame but no packet.
  const auto empty = parseTnc2Header(bytes("N0CALL>APRS:"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->info.empty());
  EXPECT_FALSE(decodeLine("N0CALL>APRS:"));
}

TEST(Tnc2Header, UsedMarksAreCarriedBackAndTheInformationKept) {
  const auto frame = parseTnc2Header(bytes("N0CALL-9>APRS-1,A,B*,C:>x:y\xFF"));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->source, QelAx25Address("N0CALL", "9"));
  EXPECT_EQ(frame->destination, QelAx25Address("APRS", "1"));
  ASSERT_EQ(frame->digipeaters.size(), 3u);
  EXPECT_TRUE(frame->digipeaters[0].used);
  EXPECT_TRUE(frame->digipeaters[1].used);
  EXPECT_FALSE(frame->digipeaters[2].used);
  EXPECT_EQ(frame->info, (std::vector<uint8_t>{'>', 'x', ':', 'y', 0xFF}));

  const std::string line = "N0CALL>APRS:>status";
  const auto packet = decodeLine(line);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->line, std::vector<uint8_t>(line.begin(), line.end()));
}

// Header addresses read exactly as QelAx25Address::parse reads them, SSIDs normalised alike.
TEST(Tnc2Header, AddressesReadAsAx25AddressesDo) {
  for (const std::string text :
       {"N0CALL", "N0CALL-7", "N0CALL-15", "N0CALL-05", "N0CALL-0", "N0CALL-00", "N0CALL-", "-1",
        "A-B-C", "N0CALL-+1", "N0CALL-99", "N0CALL-100", "qAR", "WIDE2*", "N0CALL-3*",
        "N0CALL-99999999999999999999", "X~#"}) {
    SCOPED_TRACE(text);
    const auto frame = parseTnc2Header(bytes("SRC>DST," + text + ":>x"));
    const auto expected = QelAx25Address::parse(text);
    ASSERT_EQ(frame.has_value(), expected.has_value());
    if (frame) {
      EXPECT_EQ(frame->digipeaters.at(0), *expected);
    }
  }
}

// The path, the q construct and heard-directly, a row per digipeater list.
TEST(FinishStation, BuildsThePathWithTheQConstruct) {
  struct Case {
    std::string digipeaters;
    std::vector<QelAprsPath::Hop> hops;
    std::optional<std::string> qConstruct, gateway;
    bool heardDirect;
  };
  const Case cases[] = {
      {"TCPIP*,qAC,T2SERVER", {{"TCPIP", true}}, "qAC", "T2SERVER", false},
      {"WIDE1-1,qAR", {{"WIDE1-1", false}}, "qAR", std::nullopt, false},
      {"qAO,IGATE", {}, "qAO", "IGATE", false},
      {"qAR-1,qA,QAR,WIDE2-2",
       {{"qAR-1", false}, {"qA", false}, {"QAR", false}, {"WIDE2-2", false}},
       std::nullopt,
       std::nullopt,
       true},
      {"", {}, std::nullopt, std::nullopt, true},
      {"RELAY*,WIDE2-1", {{"RELAY", true}, {"WIDE2-1", false}}, std::nullopt, std::nullopt, false},
      {"TCPXX", {{"TCPXX", false}}, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digipeaters);
    const std::string header =
        c.digipeaters.empty() ? "N0CALL>APRS" : "N0CALL>APRS," + c.digipeaters;
    const auto packet = decodeInfo(">hi", header);
    const QelAprsPath& path = *packet.station.path;
    EXPECT_EQ(path.hops, c.hops);
    EXPECT_EQ(path.qConstruct, c.qConstruct);
    EXPECT_EQ(path.gateway, c.gateway);
    EXPECT_FALSE(path.network);
    EXPECT_EQ(packet.station.heardDirect, c.heardDirect);
  }
}

TEST(FinishStation, SenderTestDeviceSymbolFallbackAndOriginator) {
  // The device by tocall; its messaging feature sets canMessage only when it is absent.
  const auto own = decodeInfo(">hi", "N0CALL-9>APWW11");
  EXPECT_EQ(own.station.kind, QelStation::Kind::station);
  EXPECT_EQ(own.station.destination, "APWW11");
  EXPECT_EQ(own.station.deviceModel, "APRSIS32");
  EXPECT_EQ(own.station.canMessage, true);
  EXPECT_EQ(own.station.symbol, (QelAprsSymbol{"/", ">", QelAprsSymbol::Source::ssid}));
  EXPECT_EQ(decodeInfo("!4903.50N/07201.75W-", "N0CALL>APWW11").station.canMessage, false);

  // Symbols: from the destination before the SSID; none after a rejected symbol.
  EXPECT_EQ(decodeInfo(">hi", "N0CALL-9>GPSC43").station.symbol,
            (QelAprsSymbol{"/", "K", QelAprsSymbol::Source::destination}));
  EXPECT_FALSE(decodeInfo("!4903.50N|07201.75W-", "N0CALL-9>APRS").station.symbol);

  // An object of the sender: destination, device, path, originator, but no symbol fallback.
  const auto object =
      decodeInfo(";LEADER   _092345z4903.50N/07201.75W\x01", "N0CALL-9>APWW11,WIDE1-1*");
  EXPECT_EQ(object.subject, "LEADER");
  EXPECT_EQ(object.station.originator, "N0CALL-9");
  EXPECT_EQ(object.station.deviceModel, "APRSIS32");
  EXPECT_EQ(object.station.heardDirect, false);
  EXPECT_FALSE(object.station.symbol);

  // A definition for another station changes only the counters, the last data and the time.
  const auto definition = decodeInfo(":W1AW     :PARM.Volts", "N0CALL>APWW11,WIDE1-1");
  QelStation expected;
  expected.telemetryDefinition = definition.station.telemetryDefinition;
  expected.lastDataType = ":";
  expected.packetCounts = {{"telemetryDefinition", 1}};
  expected.lastInformation = ":W1AW     :PARM.Volts";
  expected.received = aprs_fixtures::kReceived;
  EXPECT_EQ(definition.station, expected);
}

TEST(FinishStation, ExtraCountsCountOncePerEntry) {
  const auto packet = decodeInfo("\x1D(_fn,Oj/\x1Dtelemetry", "N0CALL>S32UVT");
  EXPECT_EQ(packet.station.packetCounts,
            (std::map<std::string, int64_t>{{"micE", 1}, {"micERev0", 1}, {"micETelemetry", 1}}));
}

}  // namespace aprs_decoder_test
