// The datalink line decoder: one golden line of each kind a receiver box serves, then tables for
// the dispatch, the member kinds, the direction and Q-label rules, the layer walk, the application
// trees, the decoder's clock, and lines that give nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/decimal_text.h"
#include "common/display_locale.h"
#include "feeds/datalink/decoders/datalink_decoder.h"
#include "tests/feeds/datalink_lines.h"

namespace datalink_decoder_test {

using namespace datalink_lines;
using Decoder = QelDatalinkDecoder;
using Strings = std::vector<std::string>;

// Equals the stamp most lines here carry, and serves as the default fallback. An expected value of
// kNow therefore shows the fallback only where the line's own time is missing, unreadable or
// different.
const QelDate kNow = QelDate::fromUnixSeconds(kHeardUnix);

// Returns a value, so it can't use ASSERT: a line that gives no message records a failure, and the
// caller goes on with an empty message. Lines expected to give nothing must call decodeJson
// directly.
QelDatalinkMessage decoded(const std::string& line, QelDate fallback = kNow) {
  auto message = Decoder::decodeJson(line, fallback);
  EXPECT_TRUE(message) << line;
  return message.value_or(QelDatalinkMessage{});
}

// A dumpvdl2 line around the given AVLC members.
std::string vdl2(const std::string& avlc) {
  // The argument is bare member text without braces; the three closing braces end avlc, vdl2 and
  // the line. An empty argument still leaves a valid, empty avlc object.
  return R"({"vdl2":{"t":{"sec":1700000000},"avlc":{)" + avlc + "}}}";
}

// An AVLC frame from an aircraft carrying the given ACARS members.
std::string vdl2Acars(const std::string& acars) {
  // The aircraft source makes this a downlink with frame address 4CA7B5 whatever the block id
  // says, which the Q-label and ADS-C address cases rely on.
  return vdl2(R"("src":{"addr":"4CA7B5","type":"Aircraft"},"dst":{"addr":"10916C","type":"Ground station"},"acars":{)" +
              acars + "}");
}

// An acarsdec line with the given members after its label and mode.
std::string acarsdec(const std::string& members) {
  // Label and mode together are enough to have a line taken as acarsdec without an app name. The
  // comma is added only when members follow, because a trailing one would break the JSON.
  return R"({"label":"H1","mode":"2")" + (members.empty() ? std::string() : "," + members) + "}";
}

TEST(DatalinkDecoder, VdlFrameWithAcarsGoldenLine) {
  const auto m = decoded(kVdl2AcarsDownlink);
  EXPECT_EQ(m.link, QelDatalinkMessage::Link::vdl2);
  // Seconds and microseconds are joined: 1700000000 + 250000 / 1000000 = 1700000000.25.
  EXPECT_EQ(m.received, QelDate::fromUnixSeconds(1700000000.25));
  EXPECT_EQ(m.line, kVdl2AcarsDownlink);
  EXPECT_EQ(m.decoder, "dumpvdl2");
  EXPECT_EQ(m.decoderVersion, "2.3.0");
  EXPECT_EQ(m.station, "home");
  EXPECT_EQ(m.frequencyHz, 136975000);
  EXPECT_EQ(m.burstLength, 38);
  EXPECT_EQ(m.headerBitsFixed, 0);
  EXPECT_EQ(m.octetsCorrectedByFec, 2);
  EXPECT_EQ(m.channelIndex, 0);
  EXPECT_EQ(m.signalLevel, -20.5);
  EXPECT_EQ(m.noiseLevel, -35.0);
  EXPECT_EQ(m.frequencySkew, 0.4);
  ASSERT_TRUE(m.source && m.destination);
  // The line spells the address 4ca7b5; addresses come out in upper case, so they compare equal
  // however a decoder writes them.
  EXPECT_EQ(*m.source, (QelDatalinkMessage::AvlcAddress{"4CA7B5", "Aircraft", "Airborne"}));
  EXPECT_EQ(m.destination->type, "Ground station");
  EXPECT_EQ(m.commandResponse, "Command");
  EXPECT_EQ(m.frameType, "I");
  EXPECT_EQ(m.receiveSequence, 3);
  EXPECT_EQ(m.sendSequence, 2);
  EXPECT_EQ(m.poll, false);
  EXPECT_EQ(m.isDownlink, true);
  // The frame address is that of the aircraft's end, here the source because the frame is a
  // downlink.
  EXPECT_EQ(m.frameAddress, "4CA7B5");
  EXPECT_EQ(m.acarsError, false);
  EXPECT_EQ(m.crcOk, true);
  EXPECT_EQ(m.hasMore, false);
  // The line has ".EI-DEO"; the leading full stop is padding and is dropped.
  EXPECT_EQ(m.registration, "EI-DEO");
  EXPECT_EQ(m.mode, "2");
  EXPECT_EQ(m.label, "H1");
  EXPECT_EQ(m.blockId, "5");
  EXPECT_EQ(m.technicalAck, "!");
  EXPECT_EQ(m.flight, "EI0123");
  // Joined from two members, msg_num "M01" and msg_num_seq "A". An acarsdec line brings the same
  // thing whole in msgno.
  EXPECT_EQ(m.messageNumber, "M01A");
  EXPECT_EQ(m.sublabel, "DF");
  EXPECT_EQ(m.mfi, "M1");
  EXPECT_EQ(m.text, "good evening from the flight deck, all fine");
  EXPECT_EQ(m.layers, (Strings{"avlc", "acars"}));
  // Members the line lacks stay absent rather than turning into zero or empty text.
  EXPECT_FALSE(m.configId || m.aircraftAddress || m.matchedBy || m.errors || m.eta);
}

TEST(DatalinkDecoder, AcarsdecAdscGoldenLine) {
  const auto m = decoded(kAcarsAdsc);
  EXPECT_EQ(m.link, QelDatalinkMessage::Link::acars);
  EXPECT_EQ(m.received, QelDate::fromUnixSeconds(1700000000.25));
  EXPECT_EQ(m.station, "box");
  EXPECT_EQ(m.channelIndex, 2);
  // acarsdec gives megahertz and dumpvdl2 gives hertz: 131.550 has to be scaled to 131550000,
  // while 136975000 in the golden frame is taken as it stands.
  EXPECT_EQ(m.frequencyHz, 131550000);
  EXPECT_EQ(m.signalLevel, -22.1);
  EXPECT_EQ(m.noiseLevel, -40.2);
  // A reported zero is a value and must not be confused with an absent count.
  EXPECT_EQ(m.errors, 0);
  EXPECT_EQ(m.label, "B6");
  // No addresses are present, so the block id decides: the digit "3" means a downlink, where a
  // letter such as "A" means an uplink.
  EXPECT_EQ(m.isDownlink, true);
  // The line has "ack":false, which reads as NAK. A text ack is kept as written, and true gives
  // nothing.
  EXPECT_EQ(m.technicalAck, "NAK");
  EXPECT_EQ(m.registration, "N123AB");
  EXPECT_EQ(m.flight, "UA0917");
  EXPECT_EQ(m.messageNumber, "M12A");
  // The line has no "more" member; it carries "end":true, and the expected flag has the same
  // sense, not the opposite one.
  EXPECT_EQ(m.hasMore, true);
  EXPECT_EQ(m.decoder, "acarsdec");
  EXPECT_EQ(m.layers, (Strings{"acars", "arinc622", "adsc"}));
  ASSERT_TRUE(m.arinc622);
  EXPECT_EQ(*m.arinc622, (QelDatalinkMessage::Arinc622{"adsc_msg", "ABCXYZ", "N123AB", true}));
  // An ACARS line carries no frame: the airframe address of the report stands in for it.
  EXPECT_EQ(m.frameAddress, "ABCDEF");

  ASSERT_TRUE(m.adsc);
  const QelAdscReport& a = *m.adsc;
  EXPECT_EQ(a.reportKind, "basic_report");
  EXPECT_EQ(a.latitude, 51.5);
  EXPECT_EQ(a.longitude, -30.25);
  EXPECT_EQ(a.altitude, 35000);
  EXPECT_EQ(a.secondsPastHour, 1800.5);
  EXPECT_EQ(a.positionAccuracy, 0.25);
  EXPECT_EQ(a.navRedundancy, true);
  EXPECT_EQ(a.tcasAvailable, true);
  EXPECT_EQ(a.trueTrack, 359.6);
  EXPECT_EQ(a.groundSpeed, 480.4);
  EXPECT_EQ(a.verticalSpeed, 0);
  EXPECT_EQ(a.windSpeed, 45);
  EXPECT_EQ(a.windDirection, 270);
  EXPECT_EQ(a.temperature, -56.5);
  // The tag holds the address as a decimal number: 11259375 is ABCDEF in hexadecimal.
  EXPECT_EQ(a.icaoAddress, "ABCDEF");
  EXPECT_EQ(a.flightId, "UAL917");
  ASSERT_TRUE(a.nextWaypoint && a.nextNextWaypoint);
  EXPECT_EQ(*a.nextWaypoint, (QelAdscReport::Waypoint{52.0, -25.0, 35000, 600}));
  // An empty next_next_wpt object still gives a waypoint, one with no fields set. Only a missing
  // member leaves it absent.
  EXPECT_EQ(*a.nextNextWaypoint, QelAdscReport::Waypoint{});
  // The six tags of this line are each read into fields of the report, so none is left to be
  // listed by name.
  EXPECT_TRUE(a.otherTags.empty());
  EXPECT_EQ(a.error, false);
}

// Runs the remaining sample lines through the decoder, checking mainly what sets each kind apart:
// direction, layers and the application part it fills.
TEST(DatalinkDecoder, ApplicationLinesOfEachKind) {
  const auto cpdlc = decoded(kAcarsCpdlcUplink);
  EXPECT_EQ(cpdlc.isDownlink, false);
  EXPECT_EQ(cpdlc.layers, (Strings{"acars", "arinc622", "cpdlc"}));
  ASSERT_TRUE(cpdlc.cpdlc);
  EXPECT_EQ(cpdlc.cpdlc->isDownlink, false);
  EXPECT_EQ(cpdlc.cpdlc->messageId, 7);
  EXPECT_EQ(cpdlc.cpdlc->referenceId, 3);
  EXPECT_EQ(cpdlc.cpdlc->timestamp, "14:03:22");
  // The text is the element's label, a colon and its values. The "choice" member only names the
  // alternative taken, so it adds no value beside "350 ft".
  EXPECT_EQ(cpdlc.cpdlc->elementsText(), "CLIMB TO [altitude]: 350 ft");

  const auto atn = decoded(kVdl2AtnCpdlc);
  // The names are listed from the outside in, following the nesting of the members. Wrappers such
  // as atc_downlink_message are not layers and do not appear.
  EXPECT_EQ(atn.layers, (Strings{"avlc", "x25", "clnp", "cotp", "cpdlc"}));
  ASSERT_TRUE(atn.cpdlc);
  EXPECT_EQ(atn.cpdlc->isDownlink, true);
  // The header has no seconds, so the time stops at the minutes, whereas the uplink above shows
  // 14:03:22.
  EXPECT_EQ(atn.cpdlc->timestamp, "09:05");
  // Null data leaves the label alone, without a trailing colon.
  EXPECT_EQ(atn.cpdlc->elementsText(), "WILCO");

  const auto advisory = decoded(kAcarsMediaAdvisory);
  ASSERT_TRUE(advisory.mediaAdvisory);
  // Missing seconds are written as 00 here. Of the available links, the first gives its
  // description, the second has only a code and gives "H", and the bare 7 is dropped.
  EXPECT_EQ(*advisory.mediaAdvisory,
            (QelMediaAdvisory{0, "V", "VDL2", true, "12:15:00", {"Satellite", "H"}, std::nullopt, false}));

  const auto xid = decoded(kVdl2Xid);
  EXPECT_EQ(xid.layers, (Strings{"avlc", "xid"}));
  EXPECT_EQ(xid.command, "XID");
  // "pf" fills pollFinal; the "poll" member of information frames fills the separate poll field.
  EXPECT_EQ(xid.pollFinal, true);

  const auto squitter = decoded(kVdl2Squitter);
  EXPECT_EQ(squitter.technicalAck, "NAK");
  EXPECT_FALSE(squitter.registration);  // only full stops
  // An empty flight is kept as empty text, while a registration with nothing left after clean-up
  // becomes absent.
  EXPECT_EQ(squitter.flight, "");
  EXPECT_EQ(squitter.isDownlink, false);  // block "A", and neither end is an aircraft
  EXPECT_FALSE(squitter.frameAddress);

  const auto rr = decoded(kVdl2ReceiveReady);
  // The destination is the aircraft, so this is an uplink, settled without any ACARS block, and
  // the frame address comes from the destination.
  EXPECT_EQ(rr.isDownlink, false);
  EXPECT_EQ(rr.frameAddress, "4CA7B5");
  EXPECT_EQ(rr.layers, Strings{"avlc"});

  const auto oooi = decoded(kVdl2OooiReport);
  // The text splits into four-character fields: departure at 0, the four times at 4, 8, 12 and 16,
  // four dashes at 20 that are skipped, and the destination at 24.
  EXPECT_EQ(oooi.departure, "EGLL");
  EXPECT_EQ(oooi.gateOut, "0930");
  EXPECT_EQ(oooi.wheelsOff, "0945");
  EXPECT_EQ(oooi.wheelsOn, "1102");
  EXPECT_EQ(oooi.gateIn, "1115");
  EXPECT_EQ(oooi.destinationAirport, "KJFK");
}

// A vdl2 object decides first, even beside a complete acarsdec line. Failing that, the app name
// acarsdec in any letter case is enough, or else both label and mode must be present, if only as
// null. A vdl2 member that is not an object does not count.
TEST(DatalinkDecoder, DispatchByShapeOfTheLine) {
  struct Case {
    const char* line;
    std::optional<QelDatalinkMessage::Link> link;
  };
  const Case cases[] = {
      {"{}", std::nullopt},
      {"[1,2]", std::nullopt},
      {"hello", std::nullopt},
      {"42", std::nullopt},
      {R"({"vdl2":{"t":{"sec":1)", std::nullopt},
      {R"({"label":"H1"})", std::nullopt},
      {R"({"app":{"name":"other"},"label":"H1"})", std::nullopt},
      {R"({"app":{"name":"AcarsDec"}})", QelDatalinkMessage::Link::acars},
      {R"({"label":null,"mode":null})", QelDatalinkMessage::Link::acars},
      {R"({"vdl2":"x","label":"H1","mode":"2"})", QelDatalinkMessage::Link::acars},
      {R"({"app":{"name":"acarsdec"},"label":"H1","mode":"2","vdl2":{}})", QelDatalinkMessage::Link::vdl2},
      {R"({"vdl2":{}})", QelDatalinkMessage::Link::vdl2},
  };
  for (const Case& c : cases) {
    const auto message = Decoder::decodeJson(c.line, kNow);
    // Wrapping the link in an optional lets one comparison cover both outcomes: no message at all,
    // and a message of the wrong kind.
    EXPECT_EQ(message ? std::optional(message->link) : std::nullopt, c.link) << c.line;
  }
  // An empty frame header gives only what every message has.
  const auto bare = decoded(R"({"vdl2":{}})");
  // No avlc member means no layer; an avlc member of the wrong kind is still listed, as the frame
  // cases show.
  EXPECT_TRUE(bare.layers.empty());
  EXPECT_EQ(bare.received, kNow);
  const auto named = decoded(R"({"app":{"name":"AcarsDec"}})");
  EXPECT_EQ(named.decoder, "AcarsDec");
  EXPECT_EQ(named.layers, Strings{"acars"});
  // Null members were enough to recognise the line, but they give no value.
  EXPECT_FALSE(decoded(R"({"label":null,"mode":null})").label);
  // The same line twice: two messages, alike but for their identity.
  const auto a = decoded(kAcarsFreeText);
  const auto b = decoded(kAcarsFreeText);
  // Each decoding makes a new id, so equal content cannot be detected by comparing ids.
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.received, b.received);
}

// One unusable member must cost only its own field: the line still gives a message. Numbers
// written as text are accepted for the time, frequency, channel and noise, but a boolean time or a
// fractional channel is not.
TEST(DatalinkDecoder, AcarsdecMembersReadOnlyInTheirOwnKinds) {
  struct Case {
    std::string members;
    std::function<void(const QelDatalinkMessage&)> check;
  };
  // The stamp of 1700000010 lies ten seconds from kNow, inside the minute within which a decoder's
  // time is believed; a test value further off would come back as kNow.
  const Case cases[] = {
      {R"("timestamp":"1700000010")", [](auto& m) { EXPECT_EQ(m.received, QelDate::fromUnixSeconds(1700000010)); }},
      {R"("timestamp":true)", [](auto& m) { EXPECT_EQ(m.received, kNow); }},
      {R"("freq":"131.550")", [](auto& m) { EXPECT_EQ(m.frequencyHz, 131550000); }},
      {R"("freq":"abc")", [](auto& m) { EXPECT_FALSE(m.frequencyHz); }},
      {R"("channel":"3")", [](auto& m) { EXPECT_EQ(m.channelIndex, 3); }},
      {R"("channel":2.5)", [](auto& m) { EXPECT_FALSE(m.channelIndex); }},
      {R"("ack":true)", [](auto& m) { EXPECT_FALSE(m.technicalAck); }},
      {R"("ack":"!")", [](auto& m) { EXPECT_EQ(m.technicalAck, "!"); }},
      {R"("tail":"..G-ABCD ")", [](auto& m) { EXPECT_EQ(m.registration, "G-ABCD"); }},
      {R"("tail":"N 123")", [](auto& m) { EXPECT_EQ(m.registration, "N123"); }},
      {R"("tail":"...")", [](auto& m) { EXPECT_FALSE(m.registration); }},
      {R"("tail":"")", [](auto& m) { EXPECT_FALSE(m.registration); }},
      {R"("block_id":"A")", [](auto& m) { EXPECT_EQ(m.isDownlink, false); }},
      {R"("block_id":"")", [](auto& m) { EXPECT_EQ(m.blockId, ""); EXPECT_FALSE(m.isDownlink); }},
      {R"("block_id":5)", [](auto& m) { EXPECT_FALSE(m.blockId || m.isDownlink); }},
      {R"("depa":" KSFO ","dsta":"   ","eta":7)", [](auto& m) {
         // Airports are trimmed and blank ones become absent, but the flight in the next case
         // keeps its spaces.
         EXPECT_EQ(m.departure, "KSFO");
         EXPECT_FALSE(m.destinationAirport || m.eta);
       }},
      {R"("flight":" AB123 ","text":"")", [](auto& m) { EXPECT_EQ(m.flight, " AB123 "); EXPECT_EQ(m.text, ""); }},
      {R"("gtout":"1203","wloff":"1210","wlin":"1500","gtin":"1510")", [](auto& m) {
         EXPECT_EQ(m.gateOut, "1203");
         EXPECT_EQ(m.wheelsOff, "1210");
         EXPECT_EQ(m.wheelsOn, "1500");
         EXPECT_EQ(m.gateIn, "1510");
       }},
      {R"("app":"acarsdec","level":1e400,"noise":"-3","error":9e15)", [](auto& m) {
         // Three separate reasons for nothing: app is text and so has no name, 1e400 is beyond a
         // double, and 9e15 is a whole number too large for an error count.
         EXPECT_FALSE(m.decoder || m.signalLevel || m.errors);
         EXPECT_EQ(m.noiseLevel, -3);
       }},
      {R"("freq":1e300)", [](auto& m) { EXPECT_FALSE(m.frequencyHz); }},
  };
  for (const Case& c : cases) c.check(decoded(acarsdec(c.members)));
}

// Direction is settled in order: an aircraft source means downlink, then an aircraft destination
// means uplink, then the block id is consulted. The type is compared without regard to case.
TEST(DatalinkDecoder, Vdl2FrameMembersAndDirection) {
  struct Case {
    std::string line;
    std::function<void(const QelDatalinkMessage&)> check;
  };
  // An end without a text address is dropped entirely, type included. That is why a source of type
  // Aircraft with no addr leaves the destination to make the frame an uplink, and why a numeric
  // addr leaves block "5" to decide with no frame address.
  const Case cases[] = {
      {R"({"vdl2":{"t":{"sec":1700000000,"usec":500000}}})",
       [](auto& m) { EXPECT_EQ(m.received, QelDate::fromUnixSeconds(1700000000.5)); }},
      {R"({"vdl2":{"t":{"sec":"1700000001"}}})", [](auto& m) { EXPECT_EQ(m.received, QelDate::fromUnixSeconds(1700000001)); }},
      {R"({"vdl2":{"t":{"usec":500000}}})", [](auto& m) { EXPECT_EQ(m.received, kNow); }},
      {R"({"vdl2":{"t":{"sec":"abc"}}})", [](auto& m) { EXPECT_EQ(m.received, kNow); }},
      {R"({"vdl2":{"freq":136975000.5}})", [](auto& m) { EXPECT_FALSE(m.frequencyHz); }},
      {R"({"vdl2":{"avlc":7}})", [](auto& m) { EXPECT_EQ(m.layers, Strings{"avlc"}); EXPECT_FALSE(m.isDownlink); }},
      {vdl2(R"("src":{"addr":"abc123","type":"Ground station"},"dst":{"addr":"4ca7b5","type":"AIRCRAFT"})"),
       [](auto& m) {
         EXPECT_EQ(m.source->address, "ABC123");
         EXPECT_EQ(m.isDownlink, false);
         EXPECT_EQ(m.frameAddress, "4CA7B5");
       }},
      {vdl2(R"("src":{"addr":"111111","type":"Aircraft"},"dst":{"addr":"222222","type":"Aircraft"})"),
       [](auto& m) { EXPECT_EQ(m.isDownlink, true); EXPECT_EQ(m.frameAddress, "111111"); }},
      {vdl2(R"("src":{"type":"Aircraft"},"dst":{"addr":"222222","type":"Aircraft"})"),
       [](auto& m) { EXPECT_FALSE(m.source); EXPECT_EQ(m.isDownlink, false); }},
      {vdl2(R"("src":{"addr":5,"type":"Aircraft"},"acars":{"blk_id":"5"})"),
       [](auto& m) { EXPECT_FALSE(m.source); EXPECT_EQ(m.isDownlink, true); EXPECT_FALSE(m.frameAddress); }},
      {vdl2(R"("acars":{"blk_id":""})"), [](auto& m) { EXPECT_FALSE(m.isDownlink); }},
      {vdl2(R"("acars":7)"), [](auto& m) { EXPECT_EQ(m.layers, (Strings{"avlc", "acars"})); EXPECT_FALSE(m.label); }},
      {vdl2Acars(R"("ack":"\u0015","reg":" G ABCD. ","msg_num":"M01")"), [](auto& m) {
         EXPECT_EQ(m.technicalAck, "NAK");
         EXPECT_EQ(m.registration, "GABCD");
         EXPECT_EQ(m.messageNumber, "M01");
       }},
      {vdl2Acars(R"("ack":7,"msg_num_seq":"A")"), [](auto& m) { EXPECT_FALSE(m.technicalAck || m.messageNumber); }},
  };
  for (const Case& c : cases) c.check(decoded(c.line));
}

TEST(DatalinkDecoder, QLabelReportsOnlyFromDownlinksAtFixedPositions) {
  // departure, gate out, wheels off, wheels on, gate in, destination; "" for absent.
  struct Case {
    std::string line;
    Strings fields;
  };
  // The label and text are pasted into the JSON without escaping, so a quote or backslash in a
  // case would need escaping there.
  const auto downlink = [](const char* label, const char* text) {
    return vdl2Acars(std::string(R"("label":")") + label + R"(","msg_text":")" + text + "\"");
  };
  // A time counts only as four digits: "12" and "12A3" are dropped while the departure before them
  // stays. QC fills wheels on from position 4 and ignores the KBOS in front, and an unknown label
  // such as QZ fills nothing.
  const Case cases[] = {
      {downlink("QA", "KJFK1203"), {"KJFK", "1203", "", "", "", ""}},
      {downlink("QA", "KJFK12"), {"KJFK", "", "", "", "", ""}},
      {downlink("QA", "KJFK12A3"), {"KJFK", "", "", "", "", ""}},
      {downlink("QE", "EGLL0930LFPG"), {"EGLL", "0930", "", "", "", "LFPG"}},
      {downlink("QC", "KBOS1422"), {"", "", "", "1422", "", ""}},
      {downlink("Q1", "EGLL0930094511021115"), {"EGLL", "0930", "0945", "1102", "1115", ""}},
      {downlink("QA", ""), {"", "", "", "", "", ""}},
      {downlink("QZ", "KJFK1203"), {"", "", "", "", "", ""}},
      // The positions count characters, not bytes.
      {downlink("QA", "\u00c9GLL1203"), {"\u00c9GLL", "1203", "", "", "", ""}},
      // An uplink, and a frame without a direction, say nothing about the aircraft's times.
      {vdl2(R"("dst":{"addr":"4CA7B5","type":"Aircraft"},"acars":{"label":"QA","msg_text":"KJFK1203"})"),
       {"", "", "", "", "", ""}},
      {vdl2(R"("acars":{"label":"QA","msg_text":"KJFK1203"})"), {"", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    const auto m = decoded(c.line);
    // Absent and empty values both become "" here, so this table cannot tell one from the other.
    const Strings fields = {m.departure.value_or(""), m.gateOut.value_or(""),  m.wheelsOff.value_or(""),
                            m.wheelsOn.value_or(""),  m.gateIn.value_or(""),   m.destinationAirport.value_or("")};
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

TEST(DatalinkDecoder, LayerWalkEntersOnlyKnownNamesTwelveDeep) {
  // The x25 inside src is not reached, because src is not a layer name and the walk does not look
  // beneath it.
  EXPECT_EQ(decoded(vdl2(R"("src":{"x25":{}},"xid":{})")).layers, (Strings{"avlc", "xid"}));
  // With ACARS in the frame the walk does not run.
  EXPECT_EQ(decoded(vdl2(R"("acars":{},"x25":{})")).layers, (Strings{"avlc", "acars"}));
  // Fourteen x25 objects inside one clnp make fifteen known names in a row, so the bound is passed
  // by three. The unknown "x" placed first shows that the walk skips to the next known sibling.
  std::string chain = "{}";
  for (int i = 0; i < 14; ++i) chain = R"({"x25":)" + chain + "}";
  const auto deep = decoded(vdl2(R"("x":0,"clnp":)" + chain));
  EXPECT_EQ(deep.layers.size(), 13u);  // "avlc" and the first twelve names
}

// Known names are entered and listed; an unknown one such as foo hides what lies under it. A known
// name is listed even when its value is a number, and a repeated key is listed once for each
// occurrence.
TEST(DatalinkDecoder, ApplicationTreeWalk) {
  struct Case {
    std::string libacars;
    Strings layers;
    // Null means that only the layers matter for the case.
    std::function<void(const QelDatalinkMessage&)> check;
  };
  const Case cases[] = {
      {R"("text")", {"acars"}, nullptr},
      {R"({})", {"acars"}, nullptr},
      {R"({"foo":{"cpdlc":{}}})", {"acars"}, [](auto& m) { EXPECT_FALSE(m.cpdlc); }},
      {R"({"ohma":{"cpdlc":{}}})", {"acars", "ohma", "cpdlc"}, [](auto& m) { EXPECT_TRUE(m.cpdlc); }},
      {R"({"x225_spdu":{"x227_apdu":{"cpdlc":{}}}})", {"acars", "x225_spdu", "x227_apdu", "cpdlc"}, nullptr},
      {R"({"miam":{"single_transfer":{}}})", {"acars", "miam"}, [](auto& m) { EXPECT_EQ(m.miam, "single_transfer"); }},
      {R"({"miam":{}})", {"acars", "miam"}, [](auto& m) { EXPECT_EQ(m.miam, "miam"); }},
      {R"({"miam":4})", {"acars", "miam"}, [](auto& m) { EXPECT_EQ(m.miam, "miam"); }},
      {R"({"arinc622":{"air_addr":" .G ABCD. "}})", {"acars", "arinc622"},
       [](auto& m) { EXPECT_EQ(m.arinc622->aircraft, "GABCD"); }},
      {R"({"arinc622":{"air_addr":".."}})", {"acars", "arinc622"}, [](auto& m) { EXPECT_EQ(m.arinc622->aircraft, ""); }},
      {R"({"arinc622":7,"media-adv":"x"})", {"acars", "arinc622", "media-adv"}, [](auto& m) {
         // A wrong-kind value still marks the application as present, but with its fields at their
         // defaults.
         EXPECT_EQ(*m.arinc622, QelDatalinkMessage::Arinc622{});
         EXPECT_EQ(*m.mediaAdvisory, QelMediaAdvisory{});
       }},
      {R"({"cpdlc":{"a":1},"cpdlc":{"b":2}})", {"acars", "cpdlc", "cpdlc"}, nullptr},
  };
  for (const Case& c : cases) {
    const auto m = decoded(acarsdec(R"("libacars":)" + c.libacars));
    EXPECT_EQ(m.layers, c.layers) << c.libacars;
    // The guard is needed because calling an empty std::function throws.
    if (c.check) c.check(m);
  }
  // On a VDL2 frame that gave an address, an ADS-C airframe address does not replace it.
  const auto vdl = decoded(vdl2Acars(R"("arinc622":{"adsc":{"tags":[{"airframe_id":{"icao_id":255}}]}})"));
  EXPECT_EQ(vdl.frameAddress, "4CA7B5");
  // The number is padded to six hexadecimal digits: 255 becomes 0000FF.
  EXPECT_EQ(vdl.adsc->icaoAddress, "0000FF");
  EXPECT_EQ(vdl.layers, (Strings{"avlc", "acars", "arinc622", "adsc"}));
}

// The parse result is used unchecked, so the tags given must form valid JSON.
QelAdscReport adscOf(const std::string& tags) {
  return Decoder::decodeAdscTags(*QelJsonValue::parse(R"({"tags":[)" + tags + "]}"));
}

TEST(DatalinkDecoder, AdscTagRules) {
  // The first position report wins. The emergency report after it neither overwrites the position
  // nor counts as an unknown tag.
  auto r = adscOf(R"({"basic_report":{"lat":1,"lon":2}},{"emerg_basic_report":{"lat":3,"lon":4}})");
  EXPECT_EQ(r.reportKind, "basic_report");
  EXPECT_EQ(r.latitude, 1);
  EXPECT_TRUE(r.otherTags.empty());

  // Acknowledgements and cancellations are listed by name, and the first contract number stands,
  // so 3 is not replaced by 5. Tags that are not objects, or are empty, are passed over.
  r = adscOf(R"({"ack":{"contract_req_num":3}},{"cancel_contract":{"contract_num":5}},7,{})");
  EXPECT_EQ(r.otherTags, (Strings{"ack", "cancel_contract"}));
  EXPECT_EQ(r.contractNumber, 3);

  EXPECT_EQ(adscOf(R"({"earth_ref_data":{"vspd_ftmin":800}},{"air_ref_data":{"vspd_ftmin":600}})").verticalSpeed, 800);
  // The rate of an air reference is rounded with halves going away from zero, hence 300 and -300.
  EXPECT_EQ(adscOf(R"({"air_ref_data":{"vspd_ftmin":299.5}})").verticalSpeed, 300);
  EXPECT_EQ(adscOf(R"({"air_ref_data":{"vspd_ftmin":-299.5}})").verticalSpeed, -300);
  // An earth reference must hold a whole number: 299.5 is refused instead of rounded, which leaves
  // the field open for the air reference's 600.
  EXPECT_EQ(adscOf(R"({"earth_ref_data":{"vspd_ftmin":299.5}},{"air_ref_data":{"vspd_ftmin":600}})").verticalSpeed, 600);
  EXPECT_FALSE(adscOf(R"({"air_ref_data":{"vspd_ftmin":1e300}})").verticalSpeed);

  struct Id {
    const char* value;
    std::optional<std::string> address;
  };
  // Six hexadecimal digits hold at most 16777215, so 16777216 gives no address. A negative number
  // becomes zero, and text is refused even when it looks like an address.
  for (const Id& id : {Id{"11259375", "ABCDEF"}, Id{"255", "0000FF"}, Id{"16777216", std::nullopt},
                       Id{"-5", "000000"}, Id{"\"ABCDEF\"", std::nullopt}})
    EXPECT_EQ(adscOf(std::string(R"({"airframe_id":{"icao_id":)") + id.value + "}}").icaoAddress, id.address) << id.value;
  // An unusable id leaves an earlier one.
  EXPECT_EQ(adscOf(R"({"airframe_id":{"icao_id":255}},{"airframe_id":{"icao_id":"x"}})").icaoAddress, "0000FF");

  EXPECT_EQ(adscOf(R"({"flight_id":{"flight_id":"  ABC123 "}})").flightId, "ABC123");
  // Unlike the airframe id, a later blank flight id clears the earlier one.
  EXPECT_FALSE(adscOf(R"({"flight_id":{"flight_id":"ABC"}},{"flight_id":{"flight_id":"   "}})").flightId);
  r = adscOf(R"({"predicted_route":{"next_wpt":{}}})");
  EXPECT_EQ(r.nextWaypoint, QelAdscReport::Waypoint{});
  EXPECT_FALSE(r.nextNextWaypoint);
  // Tags must be an array; an object in its place, or a root that is no object, gives an empty
  // report.
  EXPECT_EQ(Decoder::decodeAdscTags(*QelJsonValue::parse(R"({"tags":{"basic_report":{}}})")), QelAdscReport{});
  EXPECT_EQ(Decoder::decodeAdscTags(*QelJsonValue::parse("3")), QelAdscReport{});
}

QelCpdlcSummary cpdlcOf(const std::string& json) { return Decoder::decodeCpdlc(*QelJsonValue::parse(json)); }

TEST(DatalinkDecoder, CpdlcIdentifiersTimeDirectionAndElements) {
  // Each identifier is the first usable one in the tree, searched independently: "x" and 7.5 are
  // passed over, so the message id comes from b and the reference from c.
  auto c = cpdlcOf(R"({"a":{"header":{"msg_id":"x"}},"b":{"header":{"msg_id":7,"msg_ref":7.5}},"c":{"header":{"msg_ref":2}}})");
  EXPECT_EQ(c.messageId, 7);
  EXPECT_EQ(c.referenceId, 2);
  EXPECT_EQ(cpdlcOf(R"({"x":[{"timestamp":{"hour":9,"min":5}}]})").timestamp, "09:05");
  EXPECT_EQ(cpdlcOf(R"({"timestamp":{"hour":9,"min":5,"sec":7}})").timestamp, "09:05:07");
  // An hour without minutes is not a time.
  EXPECT_FALSE(cpdlcOf(R"({"timestamp":{"hour":9}})").timestamp);
  EXPECT_EQ(cpdlcOf(R"({"msg_downlink":{}})").isDownlink, true);
  // The direction comes from a member name that contains uplink or downlink, in any letter case;
  // the member's value does not matter.
  EXPECT_EQ(cpdlcOf(R"({"a":{"Msg_Uplink":{}}})").isDownlink, false);
  // The search for the direction has a depth bound: a name beneath four wrappers is missed, while
  // the next line finds it beneath three.
  EXPECT_FALSE(cpdlcOf(R"({"a":{"b":{"c":{"d":{"downlink":1}}}}})").isDownlink);
  EXPECT_EQ(cpdlcOf(R"({"a":{"b":{"c":{"downlink":1}}}})").isDownlink, true);

  // An empty label makes no element, but the search goes on inside that object and finds A. Values
  // are joined by commas and elements by slashes.
  c = cpdlcOf(R"({"list":[{"choice_label":"","x":{"choice_label":"A","data":[1,2]}},{"choice_label":"B","data":null}]})");
  ASSERT_EQ(c.elements.size(), 2u);
  EXPECT_EQ(c.elementsText(), "A: 1, 2 / B");
  EXPECT_EQ(cpdlcOf("[{\"choice_label\":\"C\"}]").elements.size(), 1u);
}

TEST(DatalinkDecoder, CpdlcValueTexts) {
  // Without a locale source, numbers take a decimal point, as the table expects; a source left
  // installed by another test would change the results.
  qelInstallDisplayLocaleSource(nullptr);
  struct Case {
    const char* data;
    Strings values;
  };
  // The shape picks the form: val with unit, degrees with a direction, or hour and min with
  // nothing else. Other trees are flattened into their plain values in order, leaving out "choice"
  // and nulls. A val is cut to three decimals, so 0.12345 gives 0.123, whereas a plain 1.50 keeps
  // its spelling.
  const Case cases[] = {
      {R"({"val":350,"unit":"ft"})", {"350 ft"}},
      {R"({"val":0.12345,"unit":""})", {"0.123"}},
      {R"({"val":1234.5,"unit":"kg"})", {"1234.5 kg"}},
      {R"({"val":"FL350","unit":""})", {"FL350"}},
      {R"({"val":null,"unit":"x"})", {"null x"}},
      {R"({"deg":51,"min":28.5,"dir":"north"})", {"51\u00b028.5\u2032N"}},
      {R"({"deg":51,"dir":"s"})", {"51\u00b0S"}},
      {R"({"hour":14,"min":3})", {"14:03"}},
      {R"({"hour":14,"min":3,"sec":0,"x":[true,"y"]})", {"14", "3", "0", "true", "y"}},
      {R"({"choice":"x","flight_level":350})", {"350"}},
      {R"([1.50,false,null])", {"1.50", "false"}},
  };
  for (const Case& c : cases) {
    const auto data = QelJsonValue::parse(c.data);
    EXPECT_EQ(Decoder::cpdlcValues(&*data), c.values) << c.data;
  }
  EXPECT_TRUE(Decoder::cpdlcValues(nullptr).empty());
  // The number takes the user's decimal separator.
  qelInstallDisplayLocaleSource(
      [] { return std::make_shared<const QelDisplayLocale>(QelDisplayLocale{",", ".", "-", U'0', {}}); });
  EXPECT_EQ(Decoder::formatCpdlcNumber(0.12345), "0,123");
  // The source is shared beyond this test, so it has to be taken out again.
  qelInstallDisplayLocaleSource(nullptr);
}

TEST(DatalinkDecoder, MediaAdvisoryTime) {
  const auto advisory = [](const std::string& json) { return Decoder::decodeMediaAdvisory(*QelJsonValue::parse(json)); };
  EXPECT_EQ(advisory(R"({"current_link":{"time":{"hour":12,"min":5}}})").time, "12:05:00");
  // Missing seconds are filled in, but a missing hour is not.
  EXPECT_FALSE(advisory(R"({"current_link":{"time":{"min":5}}})").time);
  EXPECT_FALSE(advisory(R"({"current_link":7})").currentLinkCode);
}

// A receiver box without a real-time clock stamps its lines with whatever time it thinks it is:
// a time more than a minute from when the line was read is not believed.
TEST(DatalinkDecoder, DecoderTimeFarFromReceptionGivesWayToIt) {
  struct Case {
    double offset;  // seconds of the decoder's time after the fallback
    bool believed;
  };
  // The limit of one minute is inclusive: 60 seconds is believed and 61 is not. The same rule is
  // checked for both kinds of line.
  for (const Case& c : {Case{0, true}, Case{-59.5, true}, Case{60, true}, Case{-3600, false}, Case{61, false}}) {
    const double box = kHeardUnix + c.offset;
    const QelDate expected = c.believed ? QelDate::fromUnixSeconds(box) : kNow;
    // Six fixed decimals keep the half second of the -59.5 case, which is written as
    // 1699999940.500000.
    EXPECT_EQ(decoded(acarsdec(R"("timestamp":)" + qelFixedDecimalText(box, 6)), kNow).received, expected) << c.offset;
    EXPECT_EQ(decoded(R"({"vdl2":{"t":{"sec":)" + qelFixedDecimalText(box, 6) + "}}}", kNow).received, expected) << c.offset;
  }
}

TEST(DatalinkDecoder, HostileLinesGiveNothingOrOnlyWhatReads) {
  // Nesting past the parser's limit is not JSON to it.
  std::string deep = acarsdec(R"("libacars":)" + std::string(300, '[') + std::string(300, ']'));
  EXPECT_FALSE(Decoder::decodeJson(deep, kNow));
  // Deep but parseable trees are walked without trouble.
  std::string nested = "{}";
  // Each round adds an object and an array, so 95 rounds nest 190 levels: under the parser's
  // limit, while the 300 brackets above are over it.
  for (int i = 0; i < 95; ++i) nested = R"({"cpdlc":[)" + nested + R"(,{"choice_label":"E"}]})";
  EXPECT_TRUE(Decoder::decodeJson(acarsdec(R"("libacars":{"ohma":)" + nested + "}"), kNow));
  // Binary bytes and truncated text.
  EXPECT_FALSE(Decoder::decodeJson(std::string("\x00\xff{\"label\"", 9), kNow));
  // Malformed UTF-8 inside a string reads as replacement characters.
  EXPECT_EQ(decoded("{\"vdl2\":{\"avlc\":{\"acars\":{\"msg_text\":\"\x80\xfe\"}}}}").text,
            "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Huge numbers read as nothing, the rest of the line as usual.
  const auto m = decoded(R"({"vdl2":{"t":{"sec":1e400},"freq":1e400,"idx":-9e15,"avlc":{"rseq":99999999999999999999}}})");
  EXPECT_EQ(m.received, kNow);
  // These members are well-formed numbers that do not fit their fields; the reading of avlc is not
  // disturbed by them.
  EXPECT_FALSE(m.frequencyHz || m.channelIndex || m.receiveSequence);
  EXPECT_EQ(m.layers, Strings{"avlc"});
}

// A peer's oversized lines cost no more than a real receiver's largest: the tree is cut down to
// the bounds of one message before it is decoded, the message keeps the cut line (which decodes
// to the same message), and what went is counted.
TEST(DatalinkDecoder, AnOversizedLineIsCutDownToWhatOneMessageMayHold) {
  // This text is far longer than the 4095 bytes kept further down, yet it stays whole: single
  // texts are cut only when the line as a whole is over its limit.
  const std::string fits = acarsdec(R"("text":")" + std::string(12000, 'a') + "\"");
  ASSERT_LE(fits.size(), Decoder::kLineLimit);
  const auto whole = decoded(fits);
  EXPECT_EQ(whole.line, fits);
  EXPECT_EQ(whole.text->size(), 12000u);
  EXPECT_EQ(whole.leftOut, 0);

  // 50 kB of two-byte characters: the text ends at the last whole character within the limit.
  std::string text = "x";
  // The leading "x" puts each two-byte character at an odd offset, so a cut at an even byte count
  // would split one. The 4095 bytes expected are 1 + 2047 * 2.
  for (int i = 0; i < 25000; ++i) text += "\xC3\xA9";
  const auto cut = decoded(acarsdec(R"("tail":".N123AB","text":")" + text + "\""));
  EXPECT_LE(cut.line.size(), Decoder::kLineLimit);
  EXPECT_EQ(cut.text, text.substr(0, 4095));
  // For text the count is in bytes: 50001 - 4095 = 45906.
  EXPECT_EQ(cut.leftOut, int64_t(text.size() - 4095));
  EXPECT_EQ(cut.registration, "N123AB");
  // The kept line must be stable: decoding it again cuts nothing more and so counts nothing.
  const auto again = decoded(cut.line);
  EXPECT_EQ(again.text, cut.text);
  EXPECT_EQ(again.line, cut.line);
  EXPECT_EQ(again.leftOut, 0);

  // An ADS-C report with 2,000 tags keeps the first ones.
  std::string tags = R"({"basic_report":{"lat":51.5,"lon":-30.25,"alt":35000}})";
  for (int i = 1; i < 2000; ++i) tags += R"(,{"ack":{"contract_num":7}})";
  const auto adsc = decoded(acarsdec(R"("libacars":{"arinc622":{"msg_type":"adsc_msg","adsc":{"tags":[)" + tags + "]}}}"));
  ASSERT_TRUE(adsc.adsc);
  EXPECT_EQ(adsc.adsc->latitude, 51.5);
  // The basic report takes one of the places allowed, which leaves one fewer for the acks.
  // Repeated names are listed again, not merged.
  EXPECT_EQ(adsc.adsc->otherTags.size(), Decoder::kElementLimit - 1);
  // For arrays the count is in elements, so each dropped tag adds one whatever its size.
  EXPECT_EQ(adsc.leftOut, 2000 - int64_t(Decoder::kElementLimit));
  EXPECT_LE(adsc.line.size(), Decoder::kLineLimit);

  // Long keys are never cut: a line that stays too long gives no message.
  std::string members;
  // Seventy keys of over 400 bytes come to more than 28,000 bytes, with values too small for
  // cutting them to help.
  for (int i = 0; i < 70; ++i) members += (i ? "," : "") + ("\"k" + std::to_string(i) + std::string(400, 'y') + "\":1");
  EXPECT_FALSE(Decoder::decodeJson(acarsdec(members), kNow));
}

}  // namespace datalink_decoder_test
