#pragma once
// AIS sentences for the benches: a message's bits written field by field, armoured into a payload,
// and put into a tagged AIVDM sentence with its checksum.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_ais {

struct BitWriter {
  std::vector<uint8_t> bits;
  void put(int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) bits.push_back(static_cast<uint8_t>((value >> i) & 1));
  }
  std::string armoured(int& fill) const {
    fill = static_cast<int>((6 - bits.size() % 6) % 6);
    std::vector<uint8_t> padded = bits;
    padded.resize(bits.size() + static_cast<size_t>(fill), 0);
    std::string out;
    for (size_t i = 0; i < padded.size(); i += 6) {
      int v = 0;
      for (size_t j = 0; j < 6; ++j) v = v * 2 + padded[i + j];
      out.push_back(static_cast<char>(v < 40 ? v + 48 : v + 56));
    }
    return out;
  }
};

inline std::string sentence(const std::string& payload, int fill, int count, int number, const std::string& sequence) {
  char body[256];
  std::snprintf(body, sizeof body, "AIVDM,%d,%d,%s,B,%s,%d", count, number, sequence.c_str(), payload.c_str(), fill);
  uint8_t sum = 0;
  for (const char* c = body; *c; ++c) sum ^= static_cast<uint8_t>(*c);
  char line[300];
  std::snprintf(line, sizeof line, "\\s:rx1,c:1700000000*00\\!%s*%02X", body, sum);
  return line;
}

}  // namespace bench_ais
