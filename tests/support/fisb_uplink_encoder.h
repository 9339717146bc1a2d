#pragma once
// The tests' FIS-B encoder: the inverse of the uplink decoder's bit fields. It builds DLAC text,
// APDUs, TWGO text and graphic records, grid blocks, information frames and whole uplink lines,
// so tests, fuzz seeds and benchmarks can write their own uplinks field by field.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_fisb_encoder {

using Bytes = std::vector<uint8_t>;

// Writes fields most significant bit first.
class BitWriter {
 public:
  void put(uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) {
      if (bit_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bit_ % 8));
      ++bit_;
    }
  }
  void putBytes(const Bytes& bytes) {
    for (uint8_t b : bytes) put(b, 8);
  }
  // Pads with zero bits to the next whole byte.
  void align() { bit_ = bytes_.size() * 8; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  size_t bit_ = 0;
};

// One 6-bit DLAC code per character: letters, the characters from " " to "?", line feed, "|",
// tab (take the blank count as the next code with `tab`), record separator and end of text.
inline unsigned dlacCode(char c) {
  if (c >= 'A' && c <= 'Z') return unsigned(c - 'A' + 1);
  if (c >= 'a' && c <= 'z') return unsigned(c - 'a' + 1);
  if (c >= 0x20 && c <= 0x3f) return unsigned(c);
  switch (c) {
    case '\n': return 30;
    case '|': return 31;
    case '\x1e': return 29;
    case '\x03': return 0;
    case '\t': return 28;
    default: return 63;  // "?"
  }
}

inline Bytes dlacCodes(const std::vector<unsigned>& codes) {
  BitWriter w;
  for (unsigned code : codes) w.put(code, 6);
  return w.bytes();
}

inline Bytes dlac(std::string_view text) {
  std::vector<unsigned> codes;
  for (char c : text) codes.push_back(dlacCode(c));
  return dlacCodes(codes);
}

// DLAC text padded or cut to exactly `bytes` bytes (zero codes, which decode to nothing).
inline Bytes dlacFixed(std::string_view text, size_t bytes) {
  Bytes out = dlac(text);
  out.resize(bytes, 0);
  return out;
}

struct ApduTime {
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct Segment {
  int fileId = 0, fileLength = 0, apduNumber = 0;
};

// An APDU: header in the published layout (time option 0 hh mm; 1 hh mm ss; 2 MM dd hh mm;
// 3 MM dd hh mm ss), then the payload from the next whole byte.
inline Bytes apdu(int productId, const Bytes& payload, int timeOption = 0, ApduTime time = {},
                  std::optional<Segment> segment = std::nullopt, int flags = 0) {
  BitWriter w;
  w.put(unsigned(flags), 3);
  w.put(unsigned(productId), 11);
  w.put(segment ? 1 : 0, 1);
  w.put(unsigned(timeOption), 2);
  if (timeOption == 2 || timeOption == 3) {
    w.put(unsigned(time.month), 4);
    w.put(unsigned(time.day), 5);
  }
  w.put(unsigned(time.hour), 5);
  w.put(unsigned(time.minute), 6);
  if (timeOption == 1 || timeOption == 3) w.put(unsigned(time.second), 6);
  if (segment) {
    w.put(unsigned(segment->fileId), 10);
    w.put(unsigned(segment->fileLength), 9);
    w.put(unsigned(segment->apduNumber), 9);
  }
  w.align();
  Bytes out = w.bytes();
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Generic text product (413): the records separated by record separators.
inline Bytes textProduct(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& record : records) text += record + "\x1e";
  return dlac(text);
}

// TWGO: the six-byte header, then the records area.
inline Bytes twgo(int recordFormat, int recordCount, std::string_view location, const Bytes& records,
                  int productVersion = 1, int referencePoint = 0) {
  Bytes out{uint8_t(recordFormat << 4 | productVersion), uint8_t(recordCount << 4)};
  const Bytes place = dlacFixed(location, 3);
  out.insert(out.end(), place.begin(), place.end());
  out.push_back(uint8_t(referencePoint));
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

inline Bytes twgoTextRecord(int reportNumber, int reportYear, bool active, std::string_view text) {
  const Bytes body = active ? dlac(text) : Bytes{};
  const size_t length = 5 + body.size();
  BitWriter w;
  w.put(length, 16);
  w.put(unsigned(reportNumber), 14);
  w.put(unsigned(reportYear), 7);
  w.put(active ? 1 : 0, 1);
  w.put(0, 2);
  w.putBytes(body);
  return w.bytes();
}

struct Point {
  double longitude = 0, latitude = 0;
  int altitude = 0;  // feet, steps of 100
};

struct Prism {
  double bottomLongitude = 0, bottomLatitude = 0, topLongitude = 0, topLatitude = 0;
  int bottomAltitude = 0, topAltitude = 0;  // feet, steps of 500
  double majorRadius = 0, minorRadius = 0;  // steps of 0.2
  int alpha = 0;
};

inline uint64_t angleField(double degrees, unsigned bits) {
  if (degrees < 0) degrees += 360;
  const double units = degrees * double(uint64_t{1} << bits) / 360.0;
  return uint64_t(units + 0.5) & ((uint64_t{1} << bits) - 1);
}

inline uint64_t latitudeField(double degrees, unsigned bits) {
  if (degrees < 0) degrees += 180;
  return angleField(degrees, bits);
}

struct GraphicRecord {
  int reportNumber = 1, reportYear = 24, overlayRecordId = 1;
  std::optional<std::string> label;
  bool hasElement = false, hasQualifiers = false, hasParameter = false;
  int element = 0, objectType = 0, objectStatus = 0;
  Bytes qualifiers;  // written when not empty
  int parameterType = 0, parameterValue = 0;
  int applicability = 0, dateTimeFormat = 0, geometry = 0, overlayOperator = 0;
  std::vector<int> start, stop;  // the time bytes as the format wants them
  std::vector<Point> points;
  std::vector<Prism> prisms;
  std::optional<int> length;  // default: the bytes written
  int vertexCountBits = -1;   // default: the number of vertices less one
};

inline Bytes graphicRecord(const GraphicRecord& r) {
  BitWriter body;
  if (r.label)
    body.putBytes(dlacFixed(*r.label, 9));
  else
    body.put(0, 16);
  body.put(r.hasElement, 1);
  body.put(r.hasQualifiers, 1);
  body.put(r.hasParameter, 1);
  body.put(unsigned(r.element), 5);
  body.put(unsigned(r.objectType), 4);
  body.put(unsigned(r.objectStatus), 4);
  body.putBytes(r.qualifiers);
  if (r.hasParameter) {
    body.put(unsigned(r.parameterType), 5);
    body.put(unsigned(r.parameterValue), 11);
  }
  body.put(unsigned(r.applicability), 2);
  body.put(unsigned(r.dateTimeFormat), 2);
  body.put(unsigned(r.geometry), 4);
  body.put(unsigned(r.overlayOperator), 2);
  const int vertices = int(r.points.size() + r.prisms.size());
  body.put(unsigned(r.vertexCountBits >= 0 ? r.vertexCountBits : std::max(vertices - 1, 0)), 6);
  for (int b : r.start) body.put(unsigned(b), 8);
  for (int b : r.stop) body.put(unsigned(b), 8);
  for (const Point& p : r.points) {
    body.put(angleField(p.longitude, 19), 19);
    body.put(latitudeField(p.latitude, 19), 19);
    body.put(unsigned(p.altitude / 100), 10);
  }
  for (const Prism& p : r.prisms) {
    body.put(angleField(p.bottomLongitude, 18), 18);
    body.put(latitudeField(p.bottomLatitude, 18), 18);
    body.put(angleField(p.topLongitude, 18), 18);
    body.put(latitudeField(p.topLatitude, 18), 18);
    body.put(unsigned(p.bottomAltitude / 500), 7);
    body.put(unsigned(p.topAltitude / 500), 7);
    body.put(unsigned(p.majorRadius / 0.2 + 0.5), 9);
    body.put(unsigned(p.minorRadius / 0.2 + 0.5), 9);
    body.put(unsigned(p.alpha), 8);
  }
  body.align();
  const size_t length = r.length ? size_t(*r.length) : 5 + body.bytes().size();
  BitWriter w;
  w.put(length, 10);
  w.put(unsigned(r.reportNumber), 14);
  w.put(unsigned(r.reportYear), 7);
  w.put(0, 2);
  w.put(0, 2);
  w.put(unsigned(r.overlayRecordId - 1), 4);
  w.put(r.label ? 1 : 0, 1);
  w.putBytes(body.bytes());
  return w.bytes();
}

// A grid block header: the flag byte's high nibble and the 20-bit block number.
inline Bytes blockHeader(bool runLength, int flagBits, int blockNumber) {
  return {uint8_t((runLength ? 0x80 : 0) | (flagBits & 7) << 4 | ((blockNumber >> 16) & 15)),
          uint8_t(blockNumber >> 8), uint8_t(blockNumber)};
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An information frame: 9-bit length, 3 reserved bits, 4-bit type, payload.
inline Bytes frame(int type, const Bytes& payload, int reserved = 0) {
  Bytes out{uint8_t(payload.size() >> 1), uint8_t((payload.size() & 1) << 7 | (reserved & 7) << 4 | (type & 15))};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The ground station header from raw position fields.
inline Bytes header(uint32_t latitudeField, uint32_t longitudeField, bool positionValid = true,
                    bool utcCoupled = true, bool appDataValid = true, int slotId = 0, int tisbSiteId = 0,
                    bool reservedBit = false, int reservedBits = 0) {
  return {uint8_t(latitudeField >> 15), uint8_t(latitudeField >> 7),
          uint8_t((latitudeField & 0x7f) << 1 | (longitudeField >> 23 & 1)), uint8_t(longitudeField >> 15),
          uint8_t(longitudeField >> 7), uint8_t((longitudeField & 0x7f) << 1 | (positionValid ? 1 : 0)),
          uint8_t((utcCoupled ? 0x80 : 0) | (reservedBit ? 0x40 : 0) | (appDataValid ? 0x20 : 0) | (slotId & 31)),
          uint8_t((tisbSiteId & 15) << 4 | (reservedBits & 15))};
}

// A station near 47.5 N 122.3 W.
inline Bytes stationHeader() { return header(uint32_t(47.5 / 360 * 16777216), uint32_t((360 - 122.3) / 360 * 16777216)); }

// A 432-byte message: header, frames back to back, zeros after them (a terminating header).
inline Bytes message(const Bytes& head, const std::vector<Bytes>& frames) {
  Bytes out = head;
  for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
  out.resize(432, 0);
  return out;
}

inline std::string hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// "+<hex>" followed by `fields` (for example ";rs=3;t=1700000000.5").
inline std::string line(const Bytes& message, std::string_view fields = {}) {
  return "+" + hex(message) + std::string(fields);
}

}  // namespace qel_fisb_encoder
