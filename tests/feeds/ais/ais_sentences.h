#pragma once
// Builds AIS messages field by field and wraps them into NMEA sentences with a correct checksum, so
// tests state the values they mean instead of pasting opaque payloads.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ais_test {

class Bits {
 public:
  // Appends `width` bits of `value` (two's complement for negatives), most significant first.
  Bits& put(int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) bits_.push_back(static_cast<uint8_t>((value >> i) & 1));
    return *this;
  }
  // Six-bit text, padded with "@" (0) to `characters`.
  Bits& text(std::string_view s, int characters) {
    for (int i = 0; i < characters; ++i) {
      const int c = i < static_cast<int>(s.size()) ? static_cast<unsigned char>(s[static_cast<size_t>(i)]) : '@';
      put(c >= 64 ? c - 64 : c, 6);
    }
    return *this;
  }
  // Sets the bits at `start` (the layout tables name absolute positions); grows with zeros.
  Bits& at(int start, int64_t value, int width) {
    if (bits_.size() < static_cast<size_t>(start + width)) bits_.resize(static_cast<size_t>(start + width), 0);
    for (int i = 0; i < width; ++i)
      bits_[static_cast<size_t>(start + i)] = static_cast<uint8_t>((value >> (width - 1 - i)) & 1);
    return *this;
  }
  Bits& textAt(int start, std::string_view s, int characters) {
    Bits t;
    t.text(s, characters);
    for (size_t i = 0; i < t.bits_.size(); ++i) at(start + static_cast<int>(i), t.bits_[i], 1);
    return *this;
  }
  Bits& resize(size_t n) {
    bits_.resize(n, 0);
    return *this;
  }
  const std::vector<uint8_t>& bits() const { return bits_; }

  // Armoured payload and the number of fill bits it needs.
  std::pair<std::string, int> armoured() const {
    std::string payload;
    const int fill = static_cast<int>((6 - bits_.size() % 6) % 6);
    std::vector<uint8_t> padded = bits_;
    padded.resize(bits_.size() + static_cast<size_t>(fill), 0);
    for (size_t i = 0; i < padded.size(); i += 6) {
      int v = 0;
      for (size_t j = 0; j < 6; ++j) v = v * 2 + padded[i + j];
      payload.push_back(static_cast<char>(v < 40 ? v + 48 : v + 56));
    }
    return {payload, fill};
  }

 private:
  std::vector<uint8_t> bits_;
};

// The header of every message: type, repeat indicator 0, MMSI.
inline Bits header(int type, int64_t mmsi) {
  Bits b;
  b.put(type, 6).put(0, 2).put(mmsi, 30);
  return b;
}

inline std::string withChecksum(std::string_view body) {
  uint8_t sum = 0;
  for (const char c : body) sum ^= static_cast<uint8_t>(c);
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", sum);
  return "!" + std::string(body) + "*" + hex;
}

inline std::string sentence(std::string_view payload, int fill, int count = 1, int number = 1,
                            std::string_view sequence = "", std::string_view channel = "A",
                            std::string_view address = "AIVDM") {
  return withChecksum(std::string(address) + "," + std::to_string(count) + "," + std::to_string(number) + "," +
                      std::string(sequence) + "," + std::string(channel) + "," + std::string(payload) + "," +
                      std::to_string(fill));
}

inline std::string sentence(const Bits& bits, std::string_view channel = "A", std::string_view address = "AIVDM") {
  const auto [payload, fill] = bits.armoured();
  return sentence(payload, fill, 1, 1, "", channel, address);
}

// The message split into `parts` sentences under one sequence identifier.
inline std::vector<std::string> sentences(const Bits& bits, int parts, std::string_view sequence) {
  const auto [payload, fill] = bits.armoured();
  std::vector<std::string> out;
  const size_t chunk = (payload.size() + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
  for (int i = 0; i < parts; ++i) {
    const std::string piece = payload.substr(static_cast<size_t>(i) * chunk, chunk);
    out.push_back(sentence(piece, i + 1 == parts ? fill : 0, parts, i + 1, sequence));
  }
  return out;
}

}  // namespace ais_test
