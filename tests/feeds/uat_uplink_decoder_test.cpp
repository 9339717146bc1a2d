// The UAT uplink line decoder: the line grammar and its fields, the receiver-time guard, the
// station header, the frame loop with its truncation rules, report lists and service status, and
// the bit reader and DLAC text every payload decoder shares.

#include <gtest/gtest.h>

#include <string>

#include "feeds/uat/decoders/uat_uplink_decoder.h"
#include "tests/support/fisb_uplink_encoder.h"

namespace uat_uplink_decoder_test {

namespace enc = qel_fisb_encoder;
using D = QelUatUplinkDecoder;

// Checks the uplink decoder from the outside in: a text line of hex digits with optional fields,
// then the station header, the loop over frames, the payloads of two frame types, and the bit and
// DLAC readers below them. Messages are built by the test encoder and then damaged byte by byte
// where a case needs it. Errors raised deep in a payload are expected to end as invalid content in
// their own frame, so the frames around it survive. This fixed instant stands for the current time
// and is the fallback for the received time.
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

// Two digits make one byte, so 864 digits are one whole message of 432 bytes.
std::string zeros(size_t digits) { return std::string(digits, '0'); }

TEST(UatUplinkLine, GrammarRejectsWhatIsNoUplink) {
  const std::string good = zeros(864);
  std::string withG = good;
  withG[500] = 'g';
  // The digits alone fail for want of the leading plus sign. 862 and 866 digits are still whole
  // bytes, 431 and 433 of them, so these cases show that the length must match exactly.
  for (const std::string& line : {std::string("+"), std::string("+0"), "-" + good, good, "+" + withG,
                                  "+" + zeros(862), "+" + zeros(866), std::string()})
    EXPECT_FALSE(D::decodeLine(line, kNow)) << line.substr(0, 8) << " size " << line.size();
}

TEST(UatUplinkLine, BareMessageAndCaseOfDigits) {
  enc::Bytes message = enc::message(enc::stationHeader(), {});
  message[300] = 0xAB;  // after the terminator: not examined, but part of the bytes
  const std::string lower = enc::line(message);
  std::string upper = lower;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const auto a = D::decodeLine(lower, kNow);
  const auto b = D::decodeLine(upper, kNow);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->received, kNow);
  EXPECT_FALSE(a->correctedErrors || a->rssi || a->rawTimestamp);
  // The decoded uplink does not show the byte set after the terminator, so the parsed line is
  // checked for it.
  EXPECT_EQ(D::Line::parse(upper)->bytes, message);
}

TEST(UatUplinkLine, FieldsAndTheReceiverTimeGuard) {
  const std::string message = enc::line(enc::message(enc::stationHeader(), {}));
  // Empty optionals stand for fields that must be absent; a bad field leaves the rest of the
  // uplink intact.
  struct Case {
    std::string fields;
    std::optional<int64_t> rs;
    std::optional<double> rssi;
    std::optional<int64_t> rt;
    QelDate received;
  };
  const std::string t2 = std::to_string(int64_t(kNow.unixSeconds()) - 2);
  // One second beyond a minute ahead of the current time, so the decoder must ignore it and use
  // its own time.
  const std::string t61 = std::to_string(int64_t(kNow.unixSeconds()) + 61);
  const Case cases[] = {
      {";rs=3;rssi=-21.5;t=" + t2 + ";rt=9876", 3, -21.5, 9876, kNow - 2},
      {";t=" + t61, {}, {}, {}, kNow},
      {";t=abc", {}, {}, {}, kNow},
      {";rs=abc", {}, {}, {}, kNow},
      {";rs=2;rs=abc", {}, {}, {}, kNow},           // the last occurrence wins, also unreadable
      {";x=1;rs;;;rt=+5", {}, {}, 5, kNow},          // unknown key, no "=", empty pieces
      {";==rs=4", 4, {}, {}, kNow},                  // leading "=" belong to no key
      {";rs=", {}, {}, {}, kNow},                    // nothing after "="
      {";rs= 4", {}, {}, {}, kNow},                  // blanks do not parse
      {";rssi=nan;RS=7", {}, {}, {}, kNow},          // NaN is absent; keys are case-sensitive
  };
  for (const Case& c : cases) {
    const auto uplink = D::decodeLine(message + c.fields, kNow);
    ASSERT_TRUE(uplink) << c.fields;
    EXPECT_EQ(uplink->correctedErrors, c.rs) << c.fields;
    EXPECT_EQ(uplink->rssi, c.rssi) << c.fields;
    EXPECT_EQ(uplink->rawTimestamp, c.rt) << c.fields;
    EXPECT_EQ(uplink->received, c.received) << c.fields;
  }
}

TEST(UatUplinkHeader, PositionAndFlags) {
  struct Case {
    uint32_t latitudeField, longitudeField;
    double latitude, longitude;
  };
  // One step is 360 / 2^24 degrees, so 2^22 is 90 and 2^23 is 180. One step more passes the limit
  // and wraps, latitude by 180 and longitude by 360: 90.0000215 - 180 = -89.9999785. The expected
  // value has six decimals because the decoder rounds to that.
  const Case cases[] = {
      {1u << 22, 1u << 23, 90.0, 180.0},
      {(1u << 22) + 1, (1u << 23) + 1, -89.999979, -179.999979},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto h = D::decodeHeader(enc::header(c.latitudeField, c.longitudeField));
    EXPECT_DOUBLE_EQ(h.latitude, c.latitude);
    EXPECT_DOUBLE_EQ(h.longitude, c.longitude);
    // Latitude sits above the 24 longitude bits. Widening it before the shift matters, since the
    // result does not fit 32 bits.
    EXPECT_EQ(h.rawPosition, uint64_t(c.latitudeField) << 24 | c.longitudeField);
  }
  const auto h = D::decodeHeader(enc::header(100, 200, true, false, true, 17, 9, true, 5));
  EXPECT_TRUE(h.positionValid);
  EXPECT_FALSE(h.utcCoupled);
  EXPECT_TRUE(h.appDataValid);
  EXPECT_TRUE(h.reservedBit);
  EXPECT_EQ(h.slotId, 17);
  EXPECT_EQ(h.tisbSiteId, 9);
  EXPECT_EQ(h.reservedBits, 5);
}

TEST(UatUplinkFrames, LoopBytesUsedAndTruncation) {
  const auto decode = [](const enc::Bytes& message) { return D::decodeUplink(message, kNow); };

  const auto empty = decode(enc::message(enc::stationHeader(), {}));
  EXPECT_TRUE(empty.frames.empty());
  EXPECT_EQ(empty.bytesUsed, 0);
  EXPECT_FALSE(empty.isTruncated);

  const auto two = decode(enc::message(enc::stationHeader(), {enc::frame(2, enc::Bytes(10, 7), 5),
                                                              enc::frame(9, enc::Bytes(20, 1))}));
  ASSERT_EQ(two.frames.size(), 2u);
  // Each frame counts its two header bytes as well: 2 + 10 + 2 + 20. The station header is not
  // included.
  EXPECT_EQ(two.bytesUsed, 34);
  EXPECT_EQ(two.frames[0].reservedBits, 5);
  // A type without a decoder of its own keeps its payload bytes unread.
  EXPECT_EQ(two.frames[0].content, QelUatFrame::Content(QelUatFrame::Other{enc::Bytes(10, 7)}));

  // A frame filling everything up to the last two bytes, then a header there with a length.
  enc::Bytes message = enc::message(enc::stationHeader(), {enc::frame(2, enc::Bytes(420, 0))});
  // Byte 430 is 8 of station header, 2 of frame header and 420 of payload. A frame header fits in
  // the last two bytes, but nothing remains for the payload it announces.
  message[430] = 0x01;
  auto uplink = decode(message);
  EXPECT_TRUE(uplink.isTruncated);
  EXPECT_EQ(uplink.frames.size(), 1u);
  // The cut-off frame is neither stored nor counted, so only 2 + 420 remain.
  EXPECT_EQ(uplink.bytesUsed, 422);
  // Only the last byte left: the loop ends quietly.
  message = enc::message(enc::stationHeader(), {enc::frame(2, enc::Bytes(421, 0))});
  // The payload now ends one byte later, at 431, and a single byte cannot hold a frame header,
  // whatever its value.
  message[431] = 0xFF;
  uplink = decode(message);
  EXPECT_FALSE(uplink.isTruncated);
  EXPECT_EQ(uplink.bytesUsed, 423);
  // A length past the message.
  message = enc::message(enc::stationHeader(), {});
  // These two bytes set the nine bits of the length to 511, more than the 422 bytes left after the
  // frame header.
  message[8] = 0xFF;
  message[9] = 0x80;
  uplink = decode(message);
  EXPECT_TRUE(uplink.isTruncated);
  EXPECT_TRUE(uplink.frames.empty());
}

TEST(UatUplinkFrames, AFailedApduOnlyMarksItsFrame) {
  const auto uplink = D::decodeUplink(
      enc::message(enc::stationHeader(), {enc::frame(0, {0x00, 0x04, 0x00}),
                                          enc::frame(0, enc::apdu(413, enc::textProduct({"METAR KSEA 121753Z"})))}),
      kNow);
  ASSERT_EQ(uplink.frames.size(), 2u);
  EXPECT_EQ(uplink.frames[0].type, 0);
  EXPECT_EQ(uplink.frames[0].length, 3);
  // The frame keeps its type and length, and the reason takes the place of its content.
  EXPECT_EQ(uplink.frames[0].content, QelUatFrame::Content(QelFisbInvalid{"Truncated APDU header"}));
  // Points into the uplink, which therefore has to stay alive through the checks below.
  const auto* apdu = std::get_if<QelFisbApdu>(&uplink.frames[1].content);
  ASSERT_TRUE(apdu);
  EXPECT_EQ(apdu->content, QelFisbApdu::Content(QelFisbApdu::Texts{{"METAR KSEA 121753Z"}}));
}

TEST(UatUplinkFrames, EqualityFollowsEveryField) {
  const enc::Bytes message = enc::message(enc::stationHeader(), {enc::frame(3, {1, 2})});
  const auto a = D::decodeUplink(message, kNow);
  EXPECT_EQ(a, D::decodeUplink(message, kNow));
  auto b = a;
  b.header.reservedBit = true;
  EXPECT_NE(a, b);
  // Starts again from the original, so the next comparison differs in one nested field only.
  b = a;
  b.frames[0].reservedBits = 1;
  EXPECT_NE(a, b);
  EXPECT_EQ(QelUatFrame::typeName(0), "FIS-B APDU");
  EXPECT_EQ(QelUatFrame::typeName(1), "Development");
  // Types without a name carry their number in the text.
  EXPECT_EQ(QelUatFrame::typeName(2), "Reserved (2)");
  EXPECT_EQ(QelUatFrame::typeName(13), "Reserved (13)");
  EXPECT_EQ(QelUatFrame::typeName(14), "Current report list");
  EXPECT_EQ(QelUatFrame::typeName(15), "TIS-B/ADS-R service status");
}

TEST(UatReportList, FieldsAndTruncation) {
  // Product 8, TFR list, overflow, location flag, range 20 (100 NM), location "SEA", two reports.
  enc::Bytes payload{8 >> 3, uint8_t((8 & 7) << 5 | 0x10 | 0x02 | 0x01), 20};
  const enc::Bytes place = enc::dlacFixed("SEA", 3);
  payload.insert(payload.end(), place.begin(), place.end());
  // The count, then three bytes a report. 0x98 is a flag bit over 24; 0x81 0x23 is two flag bits,
  // 1 and 0, over the 14-bit number 0x0123. In the second report 0x40 0x05 sets the other flag
  // over the number 5.
  payload.insert(payload.end(), {2, 0x98, 0x81, 0x23, 0x18, 0x40, 0x05});
  const auto list = D::decodeReportList(payload);
  EXPECT_EQ(list.productId, 8);
  EXPECT_TRUE(list.isTfr);
  EXPECT_TRUE(list.hasOverflow);
  EXPECT_EQ(list.rangeNauticalMiles, 100);
  EXPECT_EQ(list.location, "SEA");
  ASSERT_EQ(list.reports.size(), 2u);
  EXPECT_EQ(list.reports[0], (QelFisbCrl::Entry{24, 0x0123, true, false, true}));
  EXPECT_EQ(list.reports[1], (QelFisbCrl::Entry{24, 5, false, true, false}));

  // Goes through a whole uplink because it is the frame loop that turns a decoding error into
  // invalid content.
  const auto frameContent = [](const enc::Bytes& p) {
    return D::decodeUplink(enc::message(enc::stationHeader(), {enc::frame(14, p)}), kNow).frames.at(0).content;
  };
  const QelUatFrame::Content truncated = QelFisbInvalid{"Truncated current report list"};
  EXPECT_EQ(frameContent({0, 0, 1}), truncated);                  // no count byte
  EXPECT_EQ(frameContent({0, 1, 1, 0, 0, 0}), truncated);         // location, no count byte
  EXPECT_EQ(frameContent({0, 0, 1, 2, 1, 2, 3, 4, 5}), truncated);  // two reports, five bytes
  // Kept in a variable so that the pointer taken from it below stays valid.
  const auto emptyList = frameContent({0, 0, 1, 0});
  const auto* empty = std::get_if<QelFisbCrl>(&emptyList);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->reports.empty());
  EXPECT_FALSE(empty->location);
}

TEST(UatServiceStatus, GroupsOfFour) {
  // 0xAD is 1010 1 101 in bits, giving 10, 1 and 5, and the next three bytes are the address. The
  // three trailing bytes make no full group and are ignored.
  const auto entries = D::decodeServiceStatus(enc::Bytes{0xAD, 0xA1, 0xB2, 0xC3, 9, 9, 9});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], (QelFisbServiceEntry{10, 1, 5, 0xA1B2C3}));
  EXPECT_TRUE(D::decodeServiceStatus(enc::Bytes{1, 2, 3}).empty());
}

TEST(FisbBits, ReaderStaysInsideItsBytes) {
  const enc::Bytes bytes{0xAB, 0xCD};
  // Bits count from the top of the first byte, so skipping four leaves B, C and D, of which eight
  // bits are taken.
  EXPECT_EQ(D::readBits(4, 8, bytes, "x"), 0xBCu);
  EXPECT_EQ(D::readBits(0, 16, bytes, "x"), 0xABCDu);
  EXPECT_EQ(D::readBits(15, 1, bytes, "x"), 1u);
  // Reading no bits succeeds even without any bytes.
  EXPECT_EQ(D::readBits(0, 0, {}, "x"), 0u);
  try {
    // Bits 12 to 19 of a 16-bit input: the read must throw and not return the four bits that
    // exist.
    D::readBits(12, 8, bytes, "label");
    FAIL();
  } catch (const QelFisbDecodeError& error) {
    EXPECT_EQ(error, QelFisbDecodeError::truncated("label"));
    EXPECT_EQ(error.description(), "Truncated label");
  }
  EXPECT_EQ(QelFisbDecodeError::badRunLength("NEXRAD").description(), "Run lengths don't make 128 bins (NEXRAD)");
  EXPECT_EQ(QelFisbDecodeError::unknownGeometry(5).description(), "Unknown overlay geometry 5");
}

TEST(FisbBits, DlacText) {
  // Six bits a character, so three bytes hold the codes 1, 2, 3 and 4.
  EXPECT_EQ(D::decodeDlacText(enc::Bytes{0x04, 0x20, 0xC4}, false), "ABCD");
  // Code 28 is the tab, and the code after it is the number of spaces, not a letter.
  EXPECT_EQ(D::decodeDlacText(enc::Bytes{0x70, 0x30, 0x42}, false), "   AB");  // tab, count 3
  // Codes 27, 0 and 29: 27 never shows, 0 and 29 only with the controls kept.
  const enc::Bytes controls = enc::dlacCodes({1, 27, 0, 29});
  EXPECT_EQ(D::decodeDlacText(controls, false), "A");
  EXPECT_EQ(D::decodeDlacText(controls, true), "A\x03\x1e");
  // Four bytes give five codes.
  EXPECT_EQ(D::decodeDlacText(enc::Bytes{0x04, 0x20, 0xC4, 0x14}, false), "ABCDE");
  EXPECT_EQ(D::decodeDlacText(enc::dlac("KSEA 12/3 |X\n"), false), "KSEA 12/3 |X\n");
  // The tab has no count after it, so the text ends there without an error.
  EXPECT_EQ(D::decodeDlacText(enc::dlacCodes({1, 28}), false), "A");  // a last tab appends nothing
}

}  // namespace uat_uplink_decoder_test
