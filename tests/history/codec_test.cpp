// The stored byte formats of positions, extras and payloads: fixed byte for byte, because files
// written by one version are read by every later one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/json_decode_error.h"
#include "history/history_chunk.h"
#include "history/history_codec.h"
#include "history/history_date.h"
#include "history/history_extra.h"

namespace codec_test_detail {

using Bytes = std::vector<uint8_t>;

QelHistoryPoint point(int64_t t, int32_t lat, int32_t lon, std::optional<int32_t> alt = {},
                      std::optional<int32_t> speed = {}, std::optional<int32_t> heading = {}) {
  QelHistoryPoint p;
  p.t = t;
  p.lat = lat;
  p.lon = lon;
  p.alt = alt;
  p.speed = speed;
  p.heading = heading;
  return p;
}

std::vector<QelHistoryPoint> decode(const QelHistoryChunk& chunk) {
  return QelHistoryChunk::decodePoints(chunk.points, chunk.extras.value_or(Bytes{}), chunk.tStart,
                                       chunk.latMin, chunk.lonMin);
}

Bytes filler(size_t n) {
  Bytes bytes;
  for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>('a' + i % 3));
  return bytes;
}


TEST(HistoryCodec, WorkedExampleIsStoredByteForByte) {
  const int64_t T = 1700000000000;
  const int32_t L = 47123456, M = 8234567;
  QelHistoryPoint a = point(T, L, M + 100, 150, 120, 270);
  QelHistoryPoint b = point(T + 5000, L + 100, M, 175, 120);
  b.relayed = true;
  b.extra = Bytes{0x7B, 0x7D};
  const std::vector<QelHistoryPoint> points{a, b};

  const QelHistoryChunk chunk(points);
  EXPECT_EQ(chunk.tStart, T);
  EXPECT_EQ(chunk.tEnd, T + 5000);
  EXPECT_EQ(chunk.count, 2);
  EXPECT_EQ(chunk.latMin, L);
  EXPECT_EQ(chunk.latMax, L + 100);
  EXPECT_EQ(chunk.lonMin, M);
  EXPECT_EQ(chunk.lonMax, M + 100);
  EXPECT_EQ(chunk.altMin, 150);
  EXPECT_EQ(chunk.altMax, 175);
  EXPECT_EQ(chunk.points, (Bytes{0x01, 0x00, 0x00, 0xC8, 0x01, 0x07, 0xAC, 0x02, 0x78, 0x8E,
                                 0x02, 0x88, 0x27, 0xC8, 0x01, 0xC7, 0x01, 0xD3, 0x32, 0x78}));
  EXPECT_EQ(chunk.extras, (Bytes{0x01, 0x01, 0x02, 0x7B, 0x7D}));
  EXPECT_EQ(decode(chunk), points);
}

TEST(HistoryCodec, CarriedFieldsRoundTrip) {
  struct Case {
    const char* name;
    std::vector<QelHistoryPoint> points;
    Bytes expected;  // when not empty, the exact points blob
  };
  QelHistoryPoint withEmptyExtra = point(10, 5, 5);
  withEmptyExtra.extra = Bytes{};
  QelHistoryPoint adsc = point(20, 5, 5, 100);
  adsc.adsc = true;
  const std::vector<Case> cases = {
      // A single point: deltas 00 00 00 against its own bounds; no altitude at index 0 is 0x08.
      {"one point", {point(1000, -5, 7)}, {0x01, 0x00, 0x00, 0x00, 0x08}},
      // A second altitude-less point announces nothing.
      {"no altitude twice", {point(0, 0, 0), point(1, 0, 0)}, {0x01, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00}},
      // Speed goes absent while the heading stays: reset, heading written again.
      {"speed gone", {point(0, 0, 0, {}, 10, 90), point(1, 0, 0, {}, {}, 90)},
       {0x01, 0x00, 0x00, 0x00, 0x0E, 0x0A, 0x5A, 0x01, 0x00, 0x00, 0x84, 0x5A}},
      {"empty extra", {withEmptyExtra}, {}},
      {"adsc and unchanged values", {adsc, adsc, point(30, -2000000000, 2000000000, -50, 7, 359)}, {}},
      {"extreme coordinates", {point(0, INT32_MIN, INT32_MAX), point(1, INT32_MAX, INT32_MIN)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QelHistoryChunk chunk(c.points);
    if (!c.expected.empty()) {
      EXPECT_EQ(chunk.points, c.expected);
    }
    EXPECT_EQ(decode(chunk), c.points);
  }
}

TEST(HistoryCodec, StoredFormsOfOddInput) {
  // A negative speed or heading has no stored form: it is stored as none, never as a real-looking
  // 0, and the values before it do not carry over to its point.
  auto decoded = decode(QelHistoryChunk(
      std::vector{point(0, 0, 0, {}, -3, -1), point(1, 0, 0, {}, 12, 90), point(2, 0, 0, {}, -1, 90)}));
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[0].speed, std::nullopt);
  EXPECT_EQ(decoded[0].heading, std::nullopt);
  EXPECT_EQ(decoded[1].speed, 12);
  EXPECT_EQ(decoded[2].speed, std::nullopt);
  EXPECT_EQ(decoded[2].heading, 90);

  // A point earlier than its predecessor is stored at that time; the ones after keep theirs.
  decoded = decode(QelHistoryChunk(std::vector{point(100, 0, 0), point(50, 0, 0), point(120, 0, 0)}));
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[1].t, 100);
  EXPECT_EQ(decoded[2].t, 120);
}

TEST(HistoryCodec, DamagedPointsBlobsGiveThePointsBeforeTheDamage) {
  const QelHistoryChunk chunk(std::vector{point(0, 1, 1, 300, 4, 5), point(7000, 2, 2, 310, 4, 5),
                                          point(9000, 3, 3, 320, 4, 5)});
  const auto all = decode(chunk);
  ASSERT_EQ(all.size(), 3u);
  // Every cut inside the last record drops exactly that record.
  for (size_t cut = 1; cut < chunk.points.size(); ++cut) {
    const Bytes part(chunk.points.begin(), chunk.points.begin() + cut);
    const auto points = QelHistoryChunk::decodePoints(part, {}, 0, 1, 1);
    ASSERT_LE(points.size(), all.size());
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i], all[i]);
  }
  EXPECT_TRUE(QelHistoryChunk::decodePoints(Bytes{0x01}, {}, 0, 0, 0).empty());
  EXPECT_TRUE(QelHistoryChunk::decodePoints(Bytes{}, {}, 0, 0, 0).empty());
  // Another version: no points, and the extras are not looked at.
  EXPECT_TRUE(QelHistoryChunk::decodePoints(Bytes{0x02, 0, 0, 0, 0}, Bytes{1, 0, 0}, 0, 0, 0).empty());
  // An unterminated eleven-byte varint.
  Bytes longVarint{0x01};
  longVarint.insert(longVarint.end(), 11, 0xFF);
  EXPECT_TRUE(QelHistoryChunk::decodePoints(longVarint, {}, 0, 0, 0).empty());
  // A time that would overflow is damage.
  const Bytes overflow{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00};
  EXPECT_TRUE(QelHistoryChunk::decodePoints(overflow, {}, 10, 0, 0).empty());
}

TEST(HistoryCodec, ExtrasBlobs) {
  // Entries past the points are skipped, a later entry for an index wins, damage keeps what came
  // before it.
  const Bytes points{0x01, 0x00, 0x00, 0x00, 0x48, 0x01, 0x00, 0x00, 0x48};  // two points
  auto decoded = QelHistoryChunk::decodePoints(
      points, Bytes{0x01, 0x05, 0x01, 0xAA, 0x00, 0x01, 0xBB, 0x00, 0x01, 0xCC, 0x01, 0x00}, 0, 0, 0);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].extra, (Bytes{0xCC}));
  EXPECT_EQ(decoded[1].extra, Bytes{});
  decoded = QelHistoryChunk::decodePoints(points, Bytes{0x01, 0x00, 0x01, 0xAA, 0x01, 0x05, 0xBB}, 0, 0, 0);
  EXPECT_EQ(decoded[0].extra, (Bytes{0xAA}));
  EXPECT_FALSE(decoded[1].extra.has_value());
  decoded = QelHistoryChunk::decodePoints(points, Bytes{0x03, 0x00, 0x00}, 0, 0, 0);
  EXPECT_FALSE(decoded[0].extra.has_value());

  // 128 bytes are never compressed; 129 compressible bytes are, and read back the same.
  Bytes small{0x01};
  const Bytes fill = filler(127);
  small.insert(small.end(), fill.begin(), fill.end());
  EXPECT_EQ(compressExtras(small), small);
  std::vector<QelHistoryPoint> many;
  for (int i = 0; i < 20; ++i) {
    many.push_back(point(i * 1000, i, i));
    many.back().extra = filler(40);
  }
  const QelHistoryChunk chunk(many);
  ASSERT_TRUE(chunk.extras.has_value());
  EXPECT_EQ(chunk.extras->front(), 2);
  EXPECT_EQ(decode(chunk), many);
  // Incompressible extras stay plain.
  Bytes random{0x01};
  std::srand(7);
  for (int i = 0; i < 300; ++i) random.push_back(static_cast<uint8_t>(std::rand()));
  EXPECT_EQ(compressExtras(random), random);
}

TEST(HistoryCodec, Varints) {
  struct Case {
    uint64_t value;
    Bytes bytes;
  };
  const std::vector<Case> cases = {{0, {0x00}},
                                   {127, {0x7F}},
                                   {128, {0x80, 0x01}},
                                   {300, {0xAC, 0x02}},
                                   {UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}};
  for (const auto& c : cases) {
    Bytes out;
    qelHistoryAppendVarint(out, c.value);
    EXPECT_EQ(out, c.bytes);
    size_t offset = 0;
    EXPECT_EQ(qelHistoryReadVarint(c.bytes, offset), c.value);
    EXPECT_EQ(offset, c.bytes.size());
  }
  // Of a tenth byte only the lowest bit counts; an eleventh byte is damage.
  size_t offset = 0;
  const Bytes tenth{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(qelHistoryReadVarint(tenth, offset), UINT64_MAX);
  offset = 0;
  const Bytes eleven{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  EXPECT_EQ(qelHistoryReadVarint(eleven, offset), std::nullopt);
  offset = 0;
  EXPECT_EQ(qelHistoryReadVarint(Bytes{0x80}, offset), std::nullopt);

  for (const int64_t v : {int64_t{0}, int64_t{-1}, int64_t{1}, int64_t{-2}, INT64_MIN, INT64_MAX})
    EXPECT_EQ(qelHistoryUnzigzag(qelHistoryZigzag(v)), v);
  EXPECT_EQ(qelHistoryZigzag(-1), 1u);
  EXPECT_EQ(qelHistoryZigzag(2), 4u);
}

TEST(HistoryCodec, Payloads) {
  const Bytes text = filler(600);
  const auto compressed = compressPayload(text);
  ASSERT_TRUE(compressed.has_value());
  EXPECT_EQ(compressed->at(0), 0xD8);  // varint 600
  EXPECT_EQ(compressed->at(1), 0x04);
  EXPECT_EQ(decompressPayload(*compressed), text);
  // Not shorter: nothing, the caller stores the plain bytes.
  EXPECT_FALSE(compressPayload(Bytes{1, 2, 3}).has_value());
  EXPECT_FALSE(compressPayload(Bytes{}).has_value());

  // A wrong length, a cut stream, a huge claim or a damaged varint give nothing.
  Bytes wrongLength = *compressed;
  wrongLength[0] = 0xD9;
  EXPECT_FALSE(decompressPayload(wrongLength).has_value());
  EXPECT_FALSE(decompressPayload(Bytes(compressed->begin(), compressed->end() - 2)).has_value());
  EXPECT_FALSE(decompressPayload(Bytes{0x80, 0x80, 0x80, 0x20, 0x00}).has_value());  // 2^26
  EXPECT_FALSE(decompressPayload(Bytes{0x80}).has_value());
  EXPECT_FALSE(decompressPayload(Bytes{}).has_value());
  // A stream that holds more than the stated length.
  Bytes shorter{0xD7, 0x04};
  shorter.insert(shorter.end(), compressed->begin() + 2, compressed->end());
  EXPECT_FALSE(decompressPayload(shorter).has_value());

  EXPECT_EQ(inflateRaw(Bytes{0x12, 0x34}, 0), Bytes{});
  EXPECT_FALSE(inflateRaw(Bytes{}, 3).has_value());
  // Any valid raw DEFLATE stream is read, also a stored (uncompressed) block.
  EXPECT_EQ(inflateRaw(Bytes{0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}, 3), (Bytes{'a', 'b', 'c'}));
}

TEST(HistoryCodec, Dates) {
  EXPECT_EQ(encodeHistoryDate(QelDate::fromUnixSeconds(0.0025)), 3);
  EXPECT_EQ(encodeHistoryDate(QelDate::fromUnixSeconds(-0.0025)), -3);
  EXPECT_EQ(encodeHistoryDate(QelDate::fromUnixSeconds(1e300)), std::nullopt);

  struct Case {
    QelJsonValue value;
    double unixSeconds;
  };
  const std::vector<Case> cases = {
      {QelJsonValue::integer(1000000000000), 1e9},
      {QelJsonValue::number(9999999999.0), 9999999999.0 + QelDate::kReferenceFromUnix},
      {QelJsonValue::string("1.5e12"), 1.5e9},
      {QelJsonValue::number(0.5), 0.5 + QelDate::kReferenceFromUnix},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(decodeHistoryDate(c.value).unixSeconds(), c.unixSeconds) << c.value.jsonText();

  for (const auto& bad : {QelJsonValue::string(" 1"), QelJsonValue::string(""),
                          QelJsonValue::string("1x"), QelJsonValue::string("nan"),
                          QelJsonValue::boolean(true), QelJsonValue()}) {
    try {
      decodeHistoryDate(bad);
      ADD_FAILURE() << bad.jsonText();
    } catch (const QelJsonDecodeError& e) {
      EXPECT_STREQ(e.what(), "not a date history knows");
    }
  }
}

TEST(HistoryCodec, DatesInTheMiddleRangeAreLocalTime) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  // 1e11 ms written as local milliseconds since 2001 at UTC+1.
  const double seconds = decodeHistoryDate(QelJsonValue::integer(100000000000)).sinceReference;
  if (previous)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_DOUBLE_EQ(seconds, 1e8 + 3600);
}

TEST(HistoryCodec, ExtraJson) {
  EXPECT_FALSE(QelHistoryExtra::make({}, {}, {}, {}, {}).has_value());
  QelWaypoint waypoint;
  EXPECT_FALSE(QelHistoryExtra::fromWaypoint(waypoint).has_value());

  QelSonde sonde;
  sonde.serial = "S1234567";
  sonde.burstTime = QelDate::fromUnixMillis(1700000000123);
  waypoint.sonde = sonde;
  const auto extra = QelHistoryExtra::fromWaypoint(waypoint);
  ASSERT_TRUE(extra.has_value());
  const auto bytes = extra->encoded();
  ASSERT_TRUE(bytes.has_value());
  const std::string text(bytes->begin(), bytes->end());
  EXPECT_EQ(text.rfind("{\"sonde\":{", 0), 0u) << text;
  EXPECT_NE(text.find("1700000000123"), std::string::npos) << text;
  EXPECT_EQ(QelHistoryExtra::decode(*bytes), extra);

  // Null and unknown members are ignored; a broken record or non-JSON gives nothing.
  const std::string lenient = "{\"vessel\":null,\"other\":1}";
  EXPECT_EQ(QelHistoryExtra::decode(Bytes(lenient.begin(), lenient.end())), QelHistoryExtra{});
  const std::string broken = "{\"sonde\":5}";
  EXPECT_FALSE(QelHistoryExtra::decode(Bytes(broken.begin(), broken.end())).has_value());
  EXPECT_FALSE(QelHistoryExtra::decode(Bytes{'{'}).has_value());
}

}  // namespace codec_test_detail
