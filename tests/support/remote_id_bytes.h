#pragma once
// Remote ID messages built byte by byte from the published message layouts, for tests and
// benchmarks: a 25-byte message with setters for its little-endian fields, message packs, and the
// hex text a sniffer line carries.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct QelRemoteIdBytes {
  std::array<uint8_t, 25> bytes{};

  // A message of `type` (0-15) and protocol version 2.
  explicit QelRemoteIdBytes(int type, int version = 2) { bytes[0] = uint8_t(type << 4 | version); }

  QelRemoteIdBytes& u8(size_t at, unsigned value) {
    bytes[at] = uint8_t(value);
    return *this;
  }
  QelRemoteIdBytes& u16(size_t at, unsigned value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
    return *this;
  }
  QelRemoteIdBytes& u32(size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
    return *this;
  }
  QelRemoteIdBytes& i32(size_t at, int32_t value) { return u32(at, uint32_t(value)); }
  QelRemoteIdBytes& text(size_t at, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) bytes[at + i] = uint8_t(text[i]);
    return *this;
  }
  QelRemoteIdBytes& raw(size_t at, std::initializer_list<uint8_t> values) {
    for (const uint8_t value : values) bytes[at++] = value;
    return *this;
  }

  std::vector<uint8_t> vector() const { return {bytes.begin(), bytes.end()}; }

  // A Basic ID of an ID type and a text (UA type 2).
  static QelRemoteIdBytes basicId(int idType, std::string_view id) {
    return QelRemoteIdBytes(0).u8(1, unsigned(idType << 4 | 2)).text(2, id);
  }
  // A Location/Vector message: airborne, at latitude and longitude in degrees, 100 m geodetic,
  // stamped `tenths` of seconds after the hour.
  static QelRemoteIdBytes location(double latitude, double longitude, unsigned tenths = 0xFFFF) {
    return QelRemoteIdBytes(1)
        .u8(1, 0x20)
        .i32(5, int32_t(latitude * 1e7))
        .i32(9, int32_t(longitude * 1e7))
        .u16(15, 2200)
        .u16(21, tenths);
  }
};

// A message pack of the messages, with its header (type 15, size 25, count).
inline std::vector<uint8_t> qelRemoteIdPack(std::initializer_list<QelRemoteIdBytes> messages) {
  std::vector<uint8_t> pack{0xF2, 25, uint8_t(messages.size())};
  for (const auto& message : messages) pack.insert(pack.end(), message.bytes.begin(), message.bytes.end());
  return pack;
}

inline std::string qelHex(const std::vector<uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}
