// FIS-B APDUs and their payloads: the header with all four time options and segmentation, generic
// text records, segment joining, TWGO text and graphic records with points and prisms, and the
// global block grids with their run-length codings and empty-block bitmaps.

#include <gtest/gtest.h>

#include <string>

#include "feeds/uat/decoders/uat_uplink_decoder.h"
#include "tests/support/fisb_uplink_encoder.h"

namespace fisb_apdu_test {

namespace enc = qel_fisb_encoder;
using D = QelUatUplinkDecoder;
using Content = QelFisbApdu::Content;

// Builds FIS-B bytes with the test encoder, hands them to the uplink decoder and compares the
// structures that come out, working inwards from the APDU header to text products, TWGO records
// and global block grids. Failures show in two ways: the decoders called directly throw a
// QelFisbDecodeError, which errorOf catches and returns for comparison, while decodeApdu throws
// only for a bad header and turns a bad payload into QelFisbInvalid content. Since encoder and
// decoder could agree on the same mistake, several cases use hand-written bytes or fixed sizes
// instead.
QelFisbDecodeError errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QelFisbDecodeError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return QelFisbDecodeError::truncated("none");
}

TEST(FisbApdu, TimeOptionsFollowThePublishedLayout) {
  struct Case {
    int option;
    bool segmented;
    // Also the length of the header, as the payload follows it directly.
    size_t payloadStart;
    std::optional<int> month, day, second;
  };
  // The header is 28 bits, plus 6 for seconds, 9 for month and day and 28 for a segment, rounded
  // up to whole bytes. So options 2 and 3 differ without a segment, 37 bits in 5 bytes against 43
  // in 6, but with one they take 65 and 71 bits, both 9 bytes.
  const Case cases[] = {
      {0, false, 4, {}, {}, {}}, {1, false, 5, {}, {}, 42}, {2, false, 5, 7, 14, {}}, {3, false, 6, 7, 14, 42},
      {0, true, 7, {}, {}, {}},  {1, true, 8, {}, {}, 42},  {2, true, 9, 7, 14, {}},  {3, true, 9, 7, 14, 42},
  };
  const enc::Bytes payload{0xDE, 0xAD};
  for (const Case& c : cases) {
    const auto segment = c.segmented ? std::optional<enc::Segment>(enc::Segment{1000, 300, 299}) : std::nullopt;
    const enc::Bytes data = enc::apdu(20, payload, c.option, {7, 14, 23, 59, 42}, segment, 5);
    // Checks the encoder's length first, so that a wrong header size is not blamed on the decoder.
    ASSERT_EQ(data.size(), c.payloadStart + payload.size()) << c.option;
    const auto apdu = D::decodeApdu(data);
    EXPECT_EQ(apdu.flags, 5);
    EXPECT_EQ(apdu.productId, 20);
    EXPECT_EQ(apdu.timeOption, c.option);
    EXPECT_EQ(apdu.month, c.month) << c.option;
    EXPECT_EQ(apdu.day, c.day) << c.option;
    EXPECT_EQ(apdu.hour, 23) << c.option;
    EXPECT_EQ(apdu.minute, 59) << c.option;
    EXPECT_EQ(apdu.second, c.second) << c.option;
    EXPECT_EQ(apdu.payload, payload) << c.option;
    if (c.segmented) {
      EXPECT_EQ(apdu.segment, (QelFisbApdu::Segment{1000, 300, 299}));
      // One segment is only part of a payload, so it is marked as segmented and not read by
      // product.
      EXPECT_EQ(apdu.content, Content(QelFisbApdu::Segmented{}));
    } else {
      EXPECT_FALSE(apdu.segment);
      // Product 20 has no payload decoder, so its bytes are kept as they are and the content is
      // Unknown.
      EXPECT_EQ(apdu.content, Content(QelFisbApdu::Unknown{}));
    }
    // One byte short of the header fails; the header alone decodes with an empty payload.
    const enc::Bytes headerOnly(data.begin(), data.end() - 2);
    EXPECT_TRUE(D::decodeApdu(headerOnly).payload.empty());
    // Leaves payloadStart - 1 bytes, the longest input that must still fail.
    const enc::Bytes cut(data.begin(), data.begin() + std::ptrdiff_t(c.payloadStart - 1));
    EXPECT_EQ(errorOf([&] { D::decodeApdu(cut); }), QelFisbDecodeError::truncated("APDU header")) << c.option;
  }
}

TEST(FisbApdu, ContentByProduct) {
  // Three bytes are below the smallest header of four, so this throws; the payload failures below
  // come back as content instead.
  EXPECT_EQ(errorOf([] { D::decodeApdu(enc::Bytes{0, 0, 0}); }), QelFisbDecodeError::truncated("APDU header"));
  // An empty text product is valid and simply holds no records, unlike an empty TWGO or grid
  // payload.
  EXPECT_EQ(D::decodeApdu(enc::apdu(413, {})).content, Content(QelFisbApdu::Texts{}));
  EXPECT_EQ(D::decodeApdu(enc::apdu(8, {})).content, Content(QelFisbInvalid{"Truncated TWGO header"}));
  EXPECT_EQ(D::decodeApdu(enc::apdu(63, {})).content, Content(QelFisbInvalid{"Truncated global block"}));
  const auto unknown = D::decodeApdu(enc::apdu(20, {1, 2, 3}));
  EXPECT_EQ(unknown.content, Content(QelFisbApdu::Unknown{}));
  EXPECT_EQ(unknown.payload, (enc::Bytes{1, 2, 3}));
  // A failed payload keeps the header and payload for the store's counts.
  const auto failed = D::decodeApdu(enc::apdu(11, {0x80, 0x10, 0, 0, 0, 0, 1}, 2, {3, 4, 5, 6}));
  EXPECT_EQ(failed.productId, 11);
  EXPECT_EQ(failed.month, 3);
  EXPECT_EQ(failed.payload.size(), 7u);
  EXPECT_EQ(failed.content, Content(QelFisbInvalid{"Truncated TWGO graphic record"}));
}

TEST(FisbApdu, GenericTextRecordsStayUntrimmed) {
  const std::string metar = "METAR KSEA 121753Z 18010KT 10SM FEW030 12/04 A3001\n";
  const std::string taf = " TAF KSEA 121730Z 1218/1324 18012KT P6SM SCT040";
  const auto records = D::decodeTextProduct(enc::textProduct({metar, "   \n ", taf}));
  // The record of nothing but whitespace is dropped. The others keep the newline at the end and
  // the blank at the front.
  EXPECT_EQ(records, (std::vector<std::string>{metar, taf}));
  // A tab code expands to its blanks inside a record.
  EXPECT_EQ(D::decodeTextProduct(enc::dlacCodes({1, 28, 2, 2, 29})), (std::vector<std::string>{"A  B"}));
}

TEST(FisbApdu, JoiningSegmentsDropsLaterTwgoHeaders) {
  // The first part is kept whole and each later one loses its first six bytes: 10 + (6 - 6) + (8 -
  // 6) = 12. The six threes vanish, leaving 4 and 5.
  const enc::Bytes joined = D::joinSegments({enc::Bytes(10, 1), enc::Bytes(6, 2), {3, 3, 3, 3, 3, 3, 4, 5}});
  EXPECT_EQ(joined.size(), 12u);
  EXPECT_EQ(joined[10], 4);
  EXPECT_EQ(joined[11], 5);
  EXPECT_TRUE(D::joinSegments({}).empty());
}

TEST(FisbTwgo, TextRecords) {
  const std::string notam = "NOTAM-D SEA 12/345 SEA RWY 16L/34R CLSD 2401011200-2401021200";
  const enc::Bytes records = enc::concat({enc::twgoTextRecord(345, 24, true, notam),
                                          enc::twgoTextRecord(346, 24, false, ""),
                                          enc::twgoTextRecord(347, 23, true, "NOTAM-FDC 4/1234")});
  // The arguments after the records are the record count and the reference point, which come back
  // unchanged below.
  const auto twgo = D::decodeTwgo(enc::twgo(2, 3, "SEA", records, 3, 9), 8);
  EXPECT_EQ(twgo.recordFormat, 2);
  EXPECT_EQ(twgo.productVersion, 3);
  EXPECT_EQ(twgo.recordCount, 3);
  EXPECT_EQ(twgo.location, "SEA");
  EXPECT_EQ(twgo.recordReferencePoint, 9);
  ASSERT_EQ(twgo.texts.size(), 3u);
  EXPECT_EQ(twgo.texts[0].text, notam);
  EXPECT_EQ(twgo.texts[0].reportNumber, 345);
  EXPECT_EQ(twgo.texts[0].reportYear, 24);
  EXPECT_TRUE(twgo.texts[0].isActive);
  EXPECT_FALSE(twgo.texts[1].isActive);
  // An inactive record may have no text; it still counts as a record and keeps its place in the
  // list.
  EXPECT_EQ(twgo.texts[1].text, "");
  EXPECT_EQ(twgo.texts[2].text, "NOTAM-FDC 4/1234");
  EXPECT_TRUE(twgo.graphics.empty());

  // Five bytes fail; six with no records succeed; an unknown format reads no records.
  EXPECT_EQ(errorOf([] { D::decodeTwgo(enc::Bytes(5, 0), 8); }), QelFisbDecodeError::truncated("TWGO header"));
  EXPECT_TRUE(D::decodeTwgo(enc::twgo(2, 0, "", {}), 8).texts.empty());
  // The same record bytes as above, so only the format number can be the reason that nothing is
  // read.
  const auto other = D::decodeTwgo(enc::twgo(5, 3, "", records), 8);
  EXPECT_TRUE(other.texts.empty() && other.graphics.empty());
  // A record length of 4, one past the area, or a header past the area fails the payload.
  enc::Bytes shortLength = enc::twgoTextRecord(1, 1, true, "AB");
  // Byte 1 holds the low part of the record's length, so changing it makes the record lie about
  // its size while its bytes stay intact.
  shortLength[1] = 4;
  enc::Bytes overlong = enc::twgoTextRecord(1, 1, true, "AB");
  // The length counts the whole record, its own bytes included, so size + 1 is the smallest value
  // that reaches past the end.
  overlong[1] = uint8_t(overlong.size() + 1);
  for (const auto& bad : {shortLength, overlong, enc::Bytes{0, 9, 0, 0}})
    EXPECT_EQ(errorOf([&] { D::decodeTwgo(enc::twgo(2, 1, "", bad), 8); }),
              QelFisbDecodeError::truncated("TWGO text record"));
}

TEST(FisbTwgo, GraphicRecordsWithPointsAndPrisms) {
  enc::GraphicRecord polygon;
  polygon.reportNumber = 1234;
  polygon.label = "TFR 4/5678";
  polygon.hasParameter = true;
  polygon.parameterType = 3;
  polygon.parameterValue = 1500;
  polygon.objectType = 14;
  polygon.objectStatus = 15;
  polygon.applicability = 3;
  polygon.dateTimeFormat = 1;
  // Start and stop run across New Year. A record time has no year, so the stop looks earlier than
  // the start and must come back that way.
  polygon.start = {12, 31, 23, 45};
  polygon.stop = {1, 1, 6, 0};
  polygon.geometry = 3;
  polygon.points = {{-122.3, 47.5, 1800}, {-122.0, 47.6, 1800}, {-121.9, 47.3, 1800}};
  enc::GraphicRecord circle;
  circle.geometry = 7;
  circle.applicability = 3;
  circle.dateTimeFormat = 0;
  // One prism whose bottom and top centres are the same point, from 0 up to 18000, with equal
  // radii.
  circle.prisms = {{-77.0, 38.9, -77.0, 38.9, 0, 18000, 15.0, 15.0, 90}};
  const auto twgo = D::decodeTwgo(
      enc::twgo(8, 2, "DCA", enc::concat({enc::graphicRecord(polygon), enc::graphicRecord(circle)})), 8);
  ASSERT_EQ(twgo.graphics.size(), 2u);
  const auto& p = twgo.graphics[0];
  EXPECT_EQ(p.reportNumber, 1234);
  EXPECT_EQ(p.label, "TFR 4/5678");
  EXPECT_EQ(p.parameterType, 3);
  EXPECT_EQ(p.parameterValue, 1500);
  EXPECT_EQ(p.objectType, 14);
  EXPECT_EQ(p.objectStatus, 15);
  EXPECT_EQ(p.start, (QelFisbRecordTime{12, 31, 23, 45}));
  EXPECT_EQ(p.stop, (QelFisbRecordTime{1, 1, 6, 0}));
  ASSERT_EQ(p.vertexCount, 3);
  // Checked with ASSERT because the lines below index into the list.
  ASSERT_EQ(p.vertices.size(), 3u);
  const auto* first = p.vertices[0].asPoint();
  ASSERT_TRUE(first);
  // Coordinates are stored in steps of 360 / 2^19, about 0.00069 degrees, so a value read back can
  // be off by up to a step.
  EXPECT_NEAR(first->longitude, -122.3, 0.0007);
  EXPECT_NEAR(first->latitude, 47.5, 0.0007);
  EXPECT_EQ(first->altitude, 1800);
  const auto& c = twgo.graphics[1];
  EXPECT_FALSE(c.label);
  EXPECT_FALSE(c.start || c.stop);  // applicability 3 with format 0 reads no times
  ASSERT_EQ(c.vertices.size(), 1u);
  const auto* prism = c.vertices[0].asPrism();
  ASSERT_TRUE(prism);
  // Prism corners get twice the margin allowed for points.
  EXPECT_NEAR(prism->bottomLongitude, -77.0, 0.0014);
  EXPECT_NEAR(prism->topLatitude, 38.9, 0.0014);
  EXPECT_EQ(prism->topAltitude, 18000);
  EXPECT_DOUBLE_EQ(prism->majorRadius, 15.0);
  EXPECT_EQ(prism->alpha, 90);
}

TEST(FisbTwgo, GraphicEdges) {
  // Wraps a single graphic record in a TWGO payload of format 8; the product matters only for the
  // qualifier cases.
  const auto decode = [](const enc::GraphicRecord& r, int product = 8) {
    return D::decodeTwgo(enc::twgo(8, 1, "", enc::graphicRecord(r)), product);
  };
  // Geometry 0: no vertices whatever the count bits say.
  enc::GraphicRecord none;
  none.vertexCountBits = 5;
  EXPECT_EQ(decode(none).graphics.at(0).vertexCount, 0);
  // Geometry 5 fails with its number.
  enc::GraphicRecord five;
  five.geometry = 5;
  five.vertexCountBits = 0;
  five.length = 30;
  // The error must name the geometry and not report a truncated record.
  EXPECT_EQ(errorOf([&] { decode(five); }), QelFisbDecodeError::unknownGeometry(5));
  // Extreme fields: longitude 2^19 - 1 is just west of 0, latitude 2^18 is 180 - 180 = 0.
  enc::GraphicRecord raw;
  raw.geometry = 3;
  raw.points = {{0, 0, 0}};
  enc::Bytes bytes = enc::graphicRecord(raw);
  // A point is 19 + 19 + 10 = 48 bits, so the only vertex is the last six bytes. Overwriting them
  // in place leaves the record's length valid.
  const size_t vertexAt = bytes.size() - 6;
  enc::BitWriter w;
  w.put((1u << 19) - 1, 19);
  w.put(1u << 18, 19);
  w.put(0, 10);
  std::copy(w.bytes().begin(), w.bytes().end(), bytes.begin() + std::ptrdiff_t(vertexAt));
  const auto point = *D::decodeTwgo(enc::twgo(8, 1, "", bytes), 8).graphics.at(0).vertices.at(0).asPoint();
  // One step below a full turn is 360 / 2^19, about 0.00068665 degrees, west of 0. The exact match
  // with -0.000687 shows the result rounded to six decimals.
  EXPECT_DOUBLE_EQ(point.longitude, -0.000687);
  EXPECT_DOUBLE_EQ(point.latitude, 0);
  // Qualifier bytes are taken by product 14 only.
  enc::GraphicRecord withQualifiers;
  withQualifiers.hasQualifiers = true;
  withQualifiers.qualifiers = {0x80, 0x01, 0x41};
  withQualifiers.applicability = 1;
  withQualifiers.dateTimeFormat = 3;
  withQualifiers.start = {6, 30};
  const auto gAirmet = decode(withQualifiers, 14).graphics.at(0);
  EXPECT_EQ(gAirmet.qualifiers, (std::vector<uint8_t>{0x80, 0x01, 0x41}));
  // Time format 3 carries only hour and minute, so month and day stay empty.
  EXPECT_EQ(gAirmet.start, (QelFisbRecordTime{{}, {}, 6, 30}));
  // The qualifier flag stays set while the bytes are removed, which is how the record looks for
  // products other than 14.
  enc::GraphicRecord plain = withQualifiers;
  plain.qualifiers.clear();
  const auto sigmet = decode(plain, 11).graphics.at(0);
  EXPECT_TRUE(sigmet.hasQualifiers);
  EXPECT_FALSE(sigmet.qualifiers);
  // The time follows the place where qualifiers would be. Reading 6:30 correctly shows that no
  // bytes were skipped for them.
  EXPECT_EQ(sigmet.start, (QelFisbRecordTime{{}, {}, 6, 30}));
  // A record cut inside its vertices or times fails.
  enc::GraphicRecord polygon;
  polygon.geometry = 3;
  polygon.points = {{1, 1, 100}, {2, 2, 100}};
  enc::Bytes cut = enc::graphicRecord(polygon);
  cut.resize(cut.size() - 1);
  EXPECT_EQ(errorOf([&] { D::decodeTwgo(enc::twgo(8, 1, "", cut), 8); }),
            QelFisbDecodeError::truncated("TWGO graphic record"));
}

TEST(FisbGrid, HeadersAndRunLengthCodings) {
  struct Case {
    int product;
    enc::Bytes runs;
    // A block has 128 bins, and the runs must add up to exactly that.
    std::vector<uint8_t> bins;  // one value per 128, or the pattern below
  };
  const auto same = [](uint8_t value) { return std::vector<uint8_t>(128, value); };
  // 96 bins of 7 followed by 32 bins of 0, to check the join between runs of different values.
  std::vector<uint8_t> nexradMixed(96, 7);
  nexradMixed.resize(128, 0);
  // For 63, 0xFF is 32 bins of 7, since the upper five bits plus one give the count and the lower
  // three the value; four fill the block and the fifth byte is ignored. For 70, 0x7F means 127 + 1
  // bins of the next byte. For 90, 0xE3 takes its count from the next byte, again 127 + 1, with
  // value 3. For 84, each 0xF2 is 16 bins of 2. For 103, 0xF8 covers 32 bins, while 0x78 and 0x77
  // cover 8 each.
  const Case cases[] = {
      {63, {0xFF, 0xFF, 0xFF, 0xFF, 0x00}, same(7)},
      {64, {0xFF, 0xFF, 0xFF, 0xF8, 0xFF}, nexradMixed},
      {70, {0x7F, 0x05}, same(5)},
      {90, {0xE3, 0x7F}, same(3)},
      {84, {0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2}, same(2)},
      {103, {0xF8, 0xF8, 0xF8, 0xF8}, same(0)},
      {103, {0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78}, same(0)},
      {103, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}, same(7)},
  };
  for (const Case& c : cases) {
    const auto block = D::decodeGlobalBlock(enc::concat({enc::blockHeader(true, 0, 4321), c.runs}), c.product);
    EXPECT_EQ(block.bins, c.bins) << c.product;
    EXPECT_EQ(block.blockNumber, 4321);
    EXPECT_TRUE(block.emptyBlocks.empty());
  }
  const auto failure = [](int product, const enc::Bytes& runs) {
    return errorOf([&] { D::decodeGlobalBlock(enc::concat({enc::blockHeader(true, 0, 1), runs}), product); });
  };
  // 32 + 32 + 32 + 1 is 97 bins, and the last run of 32 would make 129, one more than fits.
  EXPECT_EQ(failure(63, {0xFF, 0xFF, 0xFF, 0x00, 0xFF}), QelFisbDecodeError::badRunLength("NEXRAD"));
  // The count is there, but the value byte after it is missing.
  EXPECT_EQ(failure(70, {0x7F}), QelFisbDecodeError::truncated("global block"));
  // A run of 127 leaves one bin free, and the next run asks for 128.
  EXPECT_EQ(failure(70, {0x7E, 1, 0x7F, 1}), QelFisbDecodeError::badRunLength("icing"));
  EXPECT_EQ(failure(90, {0xE3}), QelFisbDecodeError::truncated("global block"));
  // The extended count is 255 + 1 = 256, twice the size of a block.
  EXPECT_EQ(failure(91, {0xE3, 0xFF}), QelFisbDecodeError::badRunLength("turbulence or cloud tops"));
  EXPECT_EQ(failure(103, {0x10, 0xF8, 0xF8, 0xF8, 0xF8}).kind(), QelFisbDecodeError::Kind::badRunLength);
  // A header with no runs at all is truncated, not an empty grid.
  EXPECT_EQ(failure(63, {}), QelFisbDecodeError::truncated("global block"));
  // Two bytes are less than the block header of three.
  EXPECT_EQ(errorOf([] { D::decodeGlobalBlock(enc::Bytes{0x80, 0}, 63); }),
            QelFisbDecodeError::truncated("global block"));

  // The flag byte: icing and turbulence take their altitude from it and force the rest.
  auto block = D::decodeGlobalBlock(enc::Bytes{0xF0, 0, 0, 0x7F, 1}, 70);
  EXPECT_TRUE(block.isRunLength);
  // 0xF0 is 1111 0000: the top bit marks run-length data and the next three give 7. For other
  // products those bits hold hemisphere and scale; here they select the altitude, so scale 1 and
  // north are fixed.
  EXPECT_EQ(block.productBits, 7);
  EXPECT_EQ(block.altitude, 16000);
  EXPECT_EQ(block.scaleFactor, 1);
  EXPECT_FALSE(block.isSouthern);
  // The same flag byte means a different altitude for product 71, 16000 above that of product 70.
  EXPECT_EQ(D::decodeGlobalBlock(enc::Bytes{0xF0, 0, 0, 0x7F, 1}, 71).altitude, 32000);
  block = D::decodeGlobalBlock(enc::Bytes{0xC0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 63);
  EXPECT_TRUE(block.isSouthern);
  EXPECT_EQ(block.scaleFactor, 0);
  // 0xC0 is 1100 0000, so the three bits are 100: southern set, scale 0. Product 63 reads them
  // that way and has no altitude.
  EXPECT_EQ(block.productBits, 4);
  EXPECT_FALSE(block.altitude);
}

TEST(FisbGrid, EmptyBlockBitmaps) {
  struct Case {
    int product;
    int flagBits;  // bits 6-4 of the flag byte: southern and scale factor
    int blockNumber;
    enc::Bytes bitmap;
    // Starts with the block from the header itself, which is empty too, followed by those set in
    // the bitmap.
    std::vector<int> blocks;
  };
  // In the first byte the upper four bits stand for steps 1 to 4 and the lower four count the
  // bytes that follow, each adding eight steps. So {0x01, 0x81} from 50 sets steps 5 and 12,
  // giving 55 and 62. At scale 1 a step is 5 blocks, so step 4 from 100 is 120. From 405000 on,
  // the next block is two numbers further, hence 405002.
  const Case cases[] = {
      {63, 0, 1000, {0x10}, {1000, 1001}},
      {63, 0, 404999, {0x30}, {404999, 405000, 405002}},
      {63, 1, 100, {0x80}, {100, 120}},
      {70, 0, 100, {0x80}, {100, 120}},       // scale factor forced to 1
      {63, 0, 50, {0x01, 0x81}, {50, 55, 62}},  // the bitmap byte counts from bit 0
      {63, 0, 50, {0x01, 0x00, 0xFF}, {50}},  // bytes past the count are ignored
  };
  for (const Case& c : cases) {
    const auto block =
        D::decodeGlobalBlock(enc::concat({enc::blockHeader(false, c.flagBits, c.blockNumber), c.bitmap}), c.product);
    EXPECT_FALSE(block.isRunLength);
    EXPECT_EQ(block.emptyBlocks, c.blocks) << c.blockNumber;
    EXPECT_TRUE(block.bins.empty());
  }
  // The low bits of 0x02 announce two more bytes, but only one follows.
  EXPECT_EQ(errorOf([] { D::decodeGlobalBlock(enc::concat({enc::blockHeader(false, 0, 1), {0x02, 0}}), 63); }),
            QelFisbDecodeError::truncated("global block"));
  // The first bitmap byte is required even when no further block is empty.
  EXPECT_EQ(errorOf([] { D::decodeGlobalBlock(enc::blockHeader(false, 0, 1), 63); }),
            QelFisbDecodeError::truncated("global block"));
}

}  // namespace fisb_apdu_test
