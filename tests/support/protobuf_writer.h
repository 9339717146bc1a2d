#pragma once
// A Protocol Buffers wire encoder for tests and benchmarks: builds documents field by field, so a
// test states exactly which bytes a decoder meets (damaged ones included, through raw()).
//
//   QelProtobufWriter position;
//   position.float32(1, 51.5f).float32(2, -0.1f);
//   QelProtobufWriter vehicle;
//   vehicle.message(2, position).varint(5, 1700000000);

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class QelProtobufWriter {
 public:
  static std::string varintBytes(uint64_t value) {
    std::string out;
    while (value >= 0x80) {
      out.push_back(char(uint8_t(value) | 0x80));
      value >>= 7;
    }
    out.push_back(char(value));
    return out;
  }

  QelProtobufWriter& tag(uint64_t field, unsigned wireType) {
    bytes_ += varintBytes((field << 3) | wireType);
    return *this;
  }
  QelProtobufWriter& varint(uint64_t field, uint64_t value) {
    tag(field, 0);
    bytes_ += varintBytes(value);
    return *this;
  }
  // A negative value as a ten-byte varint, as int32 and int64 fields send it.
  QelProtobufWriter& signedVarint(uint64_t field, int64_t value) { return varint(field, uint64_t(value)); }
  QelProtobufWriter& fixed32(uint64_t field, uint32_t value) {
    tag(field, 5);
    for (int i = 0; i < 4; ++i) bytes_.push_back(char(value >> (8 * i)));
    return *this;
  }
  QelProtobufWriter& fixed64(uint64_t field, uint64_t value) {
    tag(field, 1);
    for (int i = 0; i < 8; ++i) bytes_.push_back(char(value >> (8 * i)));
    return *this;
  }
  QelProtobufWriter& float32(uint64_t field, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return fixed32(field, bits);
  }
  QelProtobufWriter& float64(uint64_t field, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return fixed64(field, bits);
  }
  QelProtobufWriter& bytes(uint64_t field, std::string_view payload) {
    tag(field, 2);
    bytes_ += varintBytes(payload.size());
    bytes_ += payload;
    return *this;
  }
  QelProtobufWriter& message(uint64_t field, const QelProtobufWriter& inner) { return bytes(field, inner.data()); }
  QelProtobufWriter& group(uint64_t field, const QelProtobufWriter& inner) {
    tag(field, 3);
    bytes_ += inner.data();
    return tag(field, 4);
  }
  // Bytes as they stand, for damage the typed writers cannot make.
  QelProtobufWriter& raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }

  const std::string& data() const { return bytes_; }

 private:
  std::string bytes_;
};
