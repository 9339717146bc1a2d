/*
 * Makes, reads and writes 16-byte UUIDs. The text holds the bytes in order, two hex digits each,
 * so parse() reads back what writeText() writes. The other text functions go through writeText(),
 * and random() overwrites the version and variant bits of otherwise random bytes.
 */
#include "common/uuid.h"

#include <mutex>
#include <random>

namespace uuid_detail {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace uuid_detail

using uuid_detail::hexValue;

QelUuid QelUuid::random() {
  // One seeded engine per thread: std::random_device may be slow, so it seeds only.
  thread_local std::mt19937_64 engine{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  QelUuid u;
  for (int i = 0; i < 16; i += 8) {
    const uint64_t r = engine();
    for (int k = 0; k < 8; ++k) u.bytes[i + k] = uint8_t(r >> (8 * k));
  }
  // The low four bits stay random: 0xAB becomes 0x4B, so the third text group starts with 4.
  u.bytes[6] = uint8_t((u.bytes[6] & 0x0F) | 0x40);  // version 4
  u.bytes[8] = uint8_t((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return u;
}

std::optional<QelUuid> QelUuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  QelUuid u;
  size_t byte = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // Each group has an even number of digits, so a pair does not straddle a dash, and the last
    // one is read at 34 and 35.
    const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    u.bytes[byte++] = uint8_t(hi * 16 + lo);
    i += 2;
  }
  return u;
}

std::string QelUuid::text() const {
  std::string out;
  writeText(out);
  return out;
}

void QelUuid::writeText(std::string& out) const {
  // Filled in place: every report of every feed gets a new identifier's text.
  static constexpr char digits[] = "0123456789ABCDEF";
  out.resize(36);
  char* to = out.data();
  size_t at = 0;
  for (size_t i = 0; i < 16; ++i) {
    // Counted in bytes: the dashes land at text positions 8, 13, 18 and 23, where parse() expects
    // them.
    if (i == 4 || i == 6 || i == 8 || i == 10) to[at++] = '-';
    to[at++] = digits[bytes[i] >> 4];
    to[at++] = digits[bytes[i] & 0xF];
  }
}

bool QelUuid::isNull() const {
  for (uint8_t b : bytes)
    if (b) return false;
  return true;
}

std::string qelNewUuidText() { return QelUuid::random().text(); }

void qelNewUuidText(std::string& out) { QelUuid::random().writeText(out); }
