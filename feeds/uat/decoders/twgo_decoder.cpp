// Text and graphics (TWGO) payloads: the header, text records and graphic overlay records.

#include <cmath>

#include "feeds/uat/decoders/uat_uplink_decoder.h"

namespace twgo_decoder_detail {

// Decodes a TWGO payload: a six-byte header, then a counted series of text or graphic records,
// chosen by the format field. Both record decoders walk the area behind the header with an offset
// that advances by the length each record states. Inside a graphic record a second cursor passes
// optional parts announced by flags read earlier, so the order of reading is fixed. An error in
// one record throws and discards the whole payload's result.
constexpr const char* kTextLabel = "TWGO text record";
constexpr const char* kGraphicLabel = "TWGO graphic record";

double rounded(double degrees) { return std::round(degrees * 1e6) / 1e6; }

// The field is a fraction of a full circle, folded to the range above -180 up to 180: 19-bit
// 393216 is 270 degrees and becomes -90.
double longitude(uint64_t field, unsigned bits) {
  double degrees = double(field) * 360.0 / double(uint64_t{1} << bits);
  if (degrees > 180) degrees -= 360;
  return rounded(degrees);
}

// Folds by half a circle rather than a whole one: 19-bit 196608 is 135 degrees and becomes -45.
double latitude(uint64_t field, unsigned bits) {
  double degrees = double(field) * 360.0 / double(uint64_t{1} << bits);
  if (degrees > 90) degrees -= 180;
  return rounded(degrees);
}

bool isPointGeometry(int g) { return g == 3 || g == 4 || (g >= 9 && g <= 12); }
bool isPrismGeometry(int g) { return g == 7 || g == 8; }

}  // namespace twgo_decoder_detail

QelFisbTwgo QelUatUplinkDecoder::decodeTwgo(Bytes payload, int productId) {
  if (payload.size() < 6) throw QelFisbDecodeError::truncated("TWGO header");
  QelFisbTwgo twgo;
  twgo.recordFormat = payload[0] >> 4;
  twgo.productVersion = payload[0] & 15;
  twgo.recordCount = payload[1] >> 4;
  twgo.reservedBits = payload[1] & 15;
  // Three bytes hold four 6-bit characters.
  twgo.location = decodeDlacText(payload.subspan(2, 3), false);
  twgo.recordReferencePoint = payload[5];
  const Bytes area = payload.subspan(6);
  // Any other format leaves both lists empty and is not an error.
  if (twgo.recordFormat == 8)
    twgo.graphics = decodeTwgoGraphicRecord(area, twgo.recordCount, productId);
  else if (twgo.recordFormat == 2)
    twgo.texts = decodeTwgoTextRecord(area, twgo.recordCount);
  return twgo;
}

std::vector<QelFisbTextRecord> QelUatUplinkDecoder::decodeTwgoTextRecord(Bytes area, int count) {
  using namespace twgo_decoder_detail;
  std::vector<QelFisbTextRecord> records;
  size_t p = 0;
  const size_t n = area.size();
  for (int i = 0; i < count; ++i) {
    if (p + 4 >= n) throw QelFisbDecodeError::truncated(kTextLabel);
    QelFisbTextRecord record;
    record.length = int(area[p]) << 8 | area[p + 1];
    // The length includes the five header bytes; a smaller one would make the unsigned subtraction
    // for the text size wrap around.
    if (record.length < 5 || p + size_t(record.length) > n) throw QelFisbDecodeError::truncated(kTextLabel);
    // The 14-bit number and 7-bit year share a byte: 0x01 0x0B gives number 66, and the low two
    // bits of 0x0B begin the year.
    record.reportNumber = int(area[p + 2]) << 6 | area[p + 3] >> 2;
    record.reportYear = int(area[p + 3] & 3) << 5 | area[p + 4] >> 3;
    record.isActive = area[p + 4] & 4;
    record.reservedBits = area[p + 4] & 3;
    // An inactive record keeps its number and year but its text is not decoded.
    if (record.isActive) record.text = decodeDlacText(area.subspan(p + 5, size_t(record.length) - 5), false);
    p += size_t(record.length);
    records.push_back(std::move(record));
  }
  return records;
}

std::optional<QelFisbRecordTime> QelUatUplinkDecoder::decodeRecordTime(int format, size_t& cursor, Bytes bytes,
                                                                       const char* label) {
  size_t size = 0;
  switch (format) {
    case 1: size = 4; break;
    case 2: size = 3; break;
    case 3: size = 2; break;
    default: return std::nullopt;
  }
  // Checking the full size first means the cursor stays put when this throws.
  if (cursor + size > bytes.size()) throw QelFisbDecodeError::truncated(label);
  QelFisbRecordTime time;
  size_t q = cursor;
  // The formats drop leading fields: 1 has month, day, hour and minute, 2 starts at the day and 3
  // at the hour. A dropped field keeps its default.
  if (format == 1) time.month = bytes[q++];
  if (format <= 2) time.day = bytes[q++];
  time.hour = bytes[q++];
  time.minute = bytes[q++];
  cursor = q;
  return time;
}

std::vector<QelFisbGraphicRecord> QelUatUplinkDecoder::decodeTwgoGraphicRecord(Bytes area, int count,
                                                                               int productId) {
  using namespace twgo_decoder_detail;
  std::vector<QelFisbGraphicRecord> records;
  const size_t n = area.size();
  size_t p = 0;
  // Takes the index of the last byte about to be read, not a count.
  const auto need = [n](size_t last) {
    if (last >= n) throw QelFisbDecodeError::truncated(kGraphicLabel);
  };
  for (int i = 0; i < count; ++i) {
    need(p + 4);
    QelFisbGraphicRecord record;
    const size_t headerBit = p * 8;
    record.length = int(readBits(headerBit, 10, area, kGraphicLabel));
    record.reportNumber = int(readBits(headerBit + 10, 14, area, kGraphicLabel));
    record.reportYear = int(readBits(headerBit + 24, 7, area, kGraphicLabel));
    record.startYearOffset = int(readBits(headerBit + 31, 2, area, kGraphicLabel));
    record.endYearOffset = int(readBits(headerBit + 33, 2, area, kGraphicLabel));
    // Stored less one, so the 4-bit field covers 1 to 16.
    record.overlayRecordId = int(readBits(headerBit + 35, 4, area, kGraphicLabel)) + 1;
    const bool hasLabel = readBits(headerBit + 39, 1, area, kGraphicLabel) != 0;
    size_t q;
    if (hasLabel) {
      need(p + 13);
      record.label = decodeDlacText(area.subspan(p + 5, 9), false);
      // The nine label bytes, 12 characters, fill p + 5 to p + 13. Without a label, two bytes
      // after the five-byte header are passed over instead.
      q = p + 14;
    } else {
      q = p + 7;
    }
    need(q + 1);
    record.hasElement = area[q] & 0x80;
    record.hasQualifiers = area[q] & 0x40;
    record.hasParameter = area[q] & 0x20;
    record.element = area[q] & 0x1f;
    record.objectType = area[q + 1] >> 4;
    record.objectStatus = area[q + 1] & 15;
    q += 2;
    // The three qualifier bytes are read for product 14 only; for other products the flag moves
    // nothing.
    if (productId == 14 && record.hasQualifiers) {
      need(q + 2);
      record.qualifiers = std::vector<uint8_t>(area.begin() + q, area.begin() + q + 3);
      q += 3;
    }
    if (record.hasParameter) {
      need(q + 1);
      record.parameterType = area[q] >> 3;
      record.parameterValue = int(area[q] & 7) << 8 | area[q + 1];
      q += 2;
    }
    need(q + 1);
    record.applicability = area[q] >> 6;
    record.dateTimeFormat = (area[q] >> 4) & 3;
    record.geometry = area[q] & 15;
    record.overlayOperator = area[q + 1] >> 6;
    // The count is stored less one, giving 1 to 64. Geometry 0 has no vertices, so it never
    // reaches the unknown-geometry error below.
    record.vertexCount = record.geometry == 0 ? 0 : (area[q + 1] & 0x3f) + 1;
    q += 2;
    // Value 3 means both times, with the start first. Each call moves q, so swapping them would
    // exchange the times.
    if (record.applicability == 1 || record.applicability == 3)
      record.start = decodeRecordTime(record.dateTimeFormat, q, area, kGraphicLabel);
    if (record.applicability == 2 || record.applicability == 3)
      record.stop = decodeRecordTime(record.dateTimeFormat, q, area, kGraphicLabel);
    record.vertices.reserve(size_t(record.vertexCount));
    for (int v = 0; v < record.vertexCount; ++v) {
      const size_t bit = q * 8;
      if (isPointGeometry(record.geometry)) {
        const uint64_t lon = readBits(bit, 19, area, kGraphicLabel);
        const uint64_t lat = readBits(bit + 19, 19, area, kGraphicLabel);
        const uint64_t alt = readBits(bit + 38, 10, area, kGraphicLabel);
        // Altitude is in steps of 100, so a field of 350 gives 35000.
        record.vertices.push_back(QelFisbVertex::point(longitude(lon, 19), latitude(lat, 19), int(alt) * 100));
        // The fields take 19 + 19 + 10 = 48 bits, exactly six bytes, so each vertex starts on a
        // byte boundary.
        q += 6;
      } else if (isPrismGeometry(record.geometry)) {
        QelFisbPrism prism;
        prism.bottomLongitude = longitude(readBits(bit, 18, area, kGraphicLabel), 18);
        prism.bottomLatitude = latitude(readBits(bit + 18, 18, area, kGraphicLabel), 18);
        prism.topLongitude = longitude(readBits(bit + 36, 18, area, kGraphicLabel), 18);
        prism.topLatitude = latitude(readBits(bit + 54, 18, area, kGraphicLabel), 18);
        prism.bottomAltitude = int(readBits(bit + 72, 7, area, kGraphicLabel)) * 500;
        prism.topAltitude = int(readBits(bit + 79, 7, area, kGraphicLabel)) * 500;
        // Radii are in steps of 0.2, so a field of 25 gives 5.
        prism.majorRadius = double(readBits(bit + 86, 9, area, kGraphicLabel)) * 0.2;
        prism.minorRadius = double(readBits(bit + 95, 9, area, kGraphicLabel)) * 0.2;
        prism.alpha = int(readBits(bit + 104, 8, area, kGraphicLabel));
        record.vertices.push_back(QelFisbVertex::prism(prism));
        // Four 18-bit, two 7-bit, two 9-bit and one 8-bit field make 112 bits, or 14 bytes.
        q += 14;
      } else {
        // Without a known vertex size the cursor cannot move on, so decoding stops here.
        throw QelFisbDecodeError::unknownGeometry(record.geometry);
      }
    }
    p += size_t(record.length);
    records.push_back(std::move(record));
  }
  return records;
}
