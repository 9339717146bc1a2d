// Status, capabilities, queries, user-defined data, grid beacons, and messages of every kind.

#include <gtest/gtest.h>

#include <string>

#include "feeds/aprs/decoders/message_reader.h"
#include "tests/feeds/aprs/aprs_fixtures.h"

namespace aprs_reports_message_test {

using aprs_fixtures::decodeInfo;
using Kind = QelAprsPacket::Kind;
using MK = QelAprsMessage::Kind;

TEST(Status, TimeStampLocatorSymbolAndBeam) {
  struct Case {
    std::string info;
    std::optional<std::string> status, grid;
    std::optional<QelAprsSymbol> symbol;
  };
  const QelAprsSymbol slash{"/", "-", QelAprsSymbol::Source::information};
  // A six-character locator stands alone or before a blank, but a four-character one needs its
  // symbol behind it; otherwise "IO91 Hello" is plain text. One blank after the locator or symbol
  // is dropped.
  const Case cases[] = {
      {">IO91SX", std::nullopt, "IO91sx", std::nullopt},
      {">IO91SX Going home", "Going home", "IO91sx", std::nullopt},
      {">IO91SX/-Hello", "Hello", "IO91sx", slash},
      {">IO91/- Hello", "Hello", "IO91", slash},
      {">IO91 Hello", "IO91 Hello", std::nullopt, std::nullopt},
      {">092345z", std::nullopt, std::nullopt, std::nullopt},
      {">092345zIO91SX", "IO91SX", std::nullopt, std::nullopt},  // a time stamp excludes a locator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    const auto packet = decodeInfo(c.info);
    EXPECT_EQ(packet.kind, Kind::status);
    EXPECT_EQ(packet.station.status, c.status);
    EXPECT_EQ(packet.station.gridSquare, c.grid);
    EXPECT_EQ(packet.station.symbol, c.symbol);
    // The locator is the only source of a location here, so both must appear or be missing
    // together.
    EXPECT_EQ(packet.location.has_value(), c.grid.has_value());
  }
  const auto net = decodeInfo(">092345zNet tonight");
  // The stamp says day 9, 23:45 UTC, which is 9 March 2024, the most recent such day before the
  // fixture's reception time.
  EXPECT_EQ(net.station.statusTime, QelDate::fromUnixSeconds(1710027900));
  EXPECT_EQ(net.station.status, "Net tonight");
  EXPECT_EQ(net.station.statusReceived, aprs_fixtures::kReceived);

  const auto beam = decodeInfo(">On the air^B7");
  // "B" continues after 9 as 11, and times 10 that is 110 degrees; the power is 7 squared times
  // 10, or 490 watts.
  EXPECT_EQ(beam.station.beamHeading, 110);
  EXPECT_EQ(beam.station.erpWatts, 490);
  EXPECT_EQ(beam.station.status, "On the air");
  const auto noBeam = decodeInfo(">On the air^B0");
  EXPECT_FALSE(noBeam.station.beamHeading || noBeam.station.erpWatts);
  // A zero power code makes no beam, and the marker then stays in the status text so that nothing
  // is lost.
  EXPECT_EQ(noBeam.station.status, "On the air^B0");
}

TEST(SmallReports, CapabilitiesQueriesUserDefinedAndGridBeacons) {
  // Empty entries are skipped and a repeated name takes its last value, so LOC_CNT is 15. "=x"
  // becomes the name x without a value, while " =y" has only a blank for a name and is dropped.
  EXPECT_EQ(
      decodeInfo("<IGATE,MSG_CNT=43,,LOC_CNT=14,=x, =y,LOC_CNT=15").station.capabilities,
      (QelStation::Capabilities{{"IGATE", ""}, {"MSG_CNT", "43"}, {"LOC_CNT", "15"}, {"x", ""}}));
  // An empty list is still a capabilities report, so the field is present and empty, not missing.
  EXPECT_EQ(decodeInfo("<").station.capabilities, QelStation::Capabilities{});

  EXPECT_EQ(decodeInfo("?APRS?").station.query, "APRS?");
  // The run of blanks after the query name shrinks to one.
  EXPECT_EQ(decodeInfo("?APRS?  34.5,-84.2,200").station.query, "APRS? 34.5,-84.2,200");
  EXPECT_EQ(decodeInfo("?WX").station.query, "WX");

  // The first byte is the id, the second the type and the rest the data; parts the text does not
  // reach stay empty.
  const auto user = decodeInfo("{Q1abc");
  EXPECT_EQ(user.station.userDefinedId, "Q");
  EXPECT_EQ(user.station.userDefinedType, "1");
  EXPECT_EQ(user.station.userDefinedData, "abc");
  const auto shortUser = decodeInfo("{Q");
  EXPECT_EQ(shortUser.station.userDefinedId, "Q");
  EXPECT_FALSE(shortUser.station.userDefinedType || shortUser.station.userDefinedData);

  const auto beacon = decodeInfo("[IO91]");
  EXPECT_EQ(beacon.kind, Kind::position);
  EXPECT_EQ(beacon.station.gridSquare, "IO91");
  EXPECT_FALSE(beacon.station.comment);
  // One lacks the closing bracket, the other starts with a letter past R. Both are invalid, yet
  // they are still counted under the form they claimed to be.
  for (const char* bad : {"[IO91", "[XX91]"}) {
    const auto packet = decodeInfo(bad);
    EXPECT_EQ(packet.kind, Kind::invalid) << bad;
    EXPECT_EQ(packet.station.packetCounts.at("maidenheadBeacon"), 1) << bad;
  }
}

// The packet's kind and the message's kind are listed apart because they need not match: NTS
// traffic is an ordinary message packet, and a group bulletin shares the packet kind of a numbered
// one.
struct MessageCase {
  std::string info;
  Kind kind;
  MK messageKind;
  std::string text;
  std::optional<std::string> number, replyAck, group;
};

TEST(Messages, KindsNumbersAndGroups) {
  // The addressee is padded to nine characters before the second colon. A number has at most five
  // characters, so "{123456" stays in the text, and an overlong reply ack keeps the whole tail
  // there too. "ack" and "rej" count only in lower case and before a valid number, whereas "bln1"
  // is accepted in either case. "BLN4WX" yields the group "WX 4", name before digit.
  const MessageCase cases[] = {
      {":KB2ICI-14:ack12", Kind::ack, MK::ack, "", "12", std::nullopt, std::nullopt},
      {":KB2ICI-14:ack12}AB", Kind::ack, MK::ack, "", "12", "AB", std::nullopt},
      {":KB2ICI-14:ack 12 ", Kind::ack, MK::ack, "", "12", std::nullopt, std::nullopt},
      {":KB2ICI-14:rej7", Kind::reject, MK::reject, "", "7", std::nullopt, std::nullopt},
      {":KB2ICI-14:acknowledged", Kind::message, MK::message, "acknowledged", std::nullopt,
       std::nullopt, std::nullopt},
      {":KB2ICI-14:ACK12", Kind::message, MK::message, "ACK12", std::nullopt, std::nullopt,
       std::nullopt},
      {":KB2ICI-14:Hello{12}AB", Kind::message, MK::message, "Hello", "12", "AB", std::nullopt},
      {":KB2ICI-14:Hello{12}", Kind::message, MK::message, "Hello", "12", std::nullopt,
       std::nullopt},
      {":KB2ICI-14:Hello{123456", Kind::message, MK::message, "Hello{123456", std::nullopt,
       std::nullopt, std::nullopt},
      {":KB2ICI-14:Hello{12}ABCDEF", Kind::message, MK::message, "Hello{12}ABCDEF", std::nullopt,
       std::nullopt, std::nullopt},
      {":KB2ICI-14:Hello {12", Kind::message, MK::message, "Hello ", "12", std::nullopt,
       std::nullopt},
      {":bln1     :Snow", Kind::bulletin, MK::bulletin, "Snow", std::nullopt, std::nullopt, "1"},
      {":BLNA     :Meet", Kind::announcement, MK::announcement, "Meet", std::nullopt, std::nullopt,
       "A"},
      {":BLN4WX   :Rain", Kind::bulletin, MK::groupBulletin, "Rain", std::nullopt, std::nullopt,
       "WX 4"},
      {":BLN      :Plain", Kind::message, MK::message, "Plain", std::nullopt, std::nullopt,
       std::nullopt},
      {":NWS-WARN :Storm", Kind::nwsBulletin, MK::nws, "Storm", std::nullopt, std::nullopt, "WARN"},
      {":NWS_     :Storm", Kind::nwsBulletin, MK::nws, "Storm", std::nullopt, std::nullopt,
       std::nullopt},
      {":CWA      :Storm", Kind::nwsBulletin, MK::nws, "Storm", std::nullopt, std::nullopt,
       std::nullopt},
      {":W1AW     :?APRSD{5", Kind::directedQuery, MK::query, "?APRSD", "5", std::nullopt,
       std::nullopt},
      {":W1AW     :NTS traffic", Kind::message, MK::nts, "NTS traffic", std::nullopt, std::nullopt,
       std::nullopt},
      {":W1AW     :NB\\text", Kind::message, MK::nts, "NB\\text", std::nullopt, std::nullopt,
       std::nullopt},
      {":W1AW     :Nb\\text", Kind::message, MK::message, "Nb\\text", std::nullopt, std::nullopt,
       std::nullopt},
      {":W1AW     :PARM.A,B{5", Kind::telemetryDefinition, MK::telemetryDefinition, "PARM.A,B{5",
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    const auto packet = decodeInfo(c.info);
    EXPECT_EQ(packet.kind, c.kind);
    // Stops here if there is no message, because the reference below would otherwise be taken from
    // an empty optional.
    ASSERT_TRUE(packet.message);
    const QelAprsMessage& m = *packet.message;
    EXPECT_EQ(m.kind, c.messageKind);
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.number, c.number);
    EXPECT_EQ(m.replyAck, c.replyAck);
    EXPECT_EQ(m.group, c.group);
    EXPECT_EQ(m.sender, "N0CALL");
    EXPECT_EQ(m.received, aprs_fixtures::kReceived);
    // The id is derived from the other fields, so a decoder that changes one of them afterwards
    // must compute it again.
    EXPECT_EQ(m.id, m.idFromFields());
    // Sending a message shows that the station can message; a telemetry definition only uses the
    // message format and leaves the question open.
    EXPECT_EQ(packet.station.canMessage,
              c.kind == Kind::telemetryDefinition ? std::nullopt : std::optional(true));
  }
  // A definition's last name keeps the "{5".
  EXPECT_EQ(decodeInfo(":W1AW     :PARM.A,B{5").station.telemetryDefinition->names,
            (std::vector<std::string>{"A", "B{5"}));
}

TEST(Messages, ItemsInMessagesAndInvalidFields) {
  const auto item = decodeInfo(":W1AW     :)AID #2!4903.50N/07201.75WA{7");
  // The number is taken off before the remaining text is read as an item, so "{7" does not end up
  // in the item's comment.
  EXPECT_EQ(item.message->kind, MK::itemInMessage);
  EXPECT_EQ(item.message->number, "7");
  ASSERT_EQ(item.items.size(), 1u);
  EXPECT_EQ(item.items[0].kind, Kind::item);
  EXPECT_EQ(item.items[0].subject, "AID #2");
  // The item belongs to the station that sent the message. Its own counts hold just the item,
  // without the message that carried it.
  EXPECT_EQ(item.items[0].station.originator, "N0CALL");
  EXPECT_EQ(item.items[0].station.packetCounts, (QelStation::PacketCounts{{"item", 1}}));

  // The name before "!" is empty, so this is no item and the text falls back to an ordinary
  // message.
  const auto notItem = decodeInfo(":W1AW     :)!nothing");
  EXPECT_EQ(notItem.message->kind, MK::message);
  EXPECT_TRUE(notItem.items.empty());

  // In turn: a blank addressee, a report that ends before the second colon, and a blank where that
  // colon has to be.
  for (const char* bad : {":         :text", ":W1AW     ", ":W1AW      text"}) {
    const auto packet = decodeInfo(bad);
    EXPECT_EQ(packet.kind, Kind::invalid) << bad;
    EXPECT_FALSE(packet.message) << bad;
  }
  // An empty number passes the check, so a caller that needs one must test for that itself;
  // punctuation such as the hyphen is refused.
  EXPECT_TRUE(QelAprsDecoder::isValidMessageNumber(""));
  EXPECT_FALSE(QelAprsDecoder::isValidMessageNumber("12-3"));
}

}  // namespace aprs_reports_message_test
