#pragma once
// Byte-level helpers shared by the JSON parser, writer and value builders. Internal to common/.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace json_scan {

inline constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The UTF-8 sequence that starts with the non-ASCII byte at `p`: its length when it is well formed,
// otherwise minus the length of its maximal malformed subpart (the bytes that one U+FFFD replaces).
inline int utf8Sequence(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned c = p[0];
  int need;
  unsigned lo = 0x80, hi = 0xBF;
  if (c < 0xC2) return -1;  // a continuation byte or an overlong two-byte lead
  if (c < 0xE0) {
    need = 1;
  } else if (c < 0xF0) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;       // overlong
    else if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c < 0xF5) {
    need = 3;
    if (c == 0xF0) lo = 0x90;       // overlong
    else if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return -1;
  }
  if (end - p < 2 || p[1] < lo || p[1] > hi) return -1;
  for (int i = 2; i <= need; ++i)
    if (end - p <= i || (p[i] & 0xC0) != 0x80) return -i;
  return need + 1;
}

inline bool isValidUtf8(std::string_view text) noexcept {
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const int n = utf8Sequence(p, end);
    if (n < 0) return false;
    p += n;
  }
  return true;
}

// Appends `text` with every malformed UTF-8 sequence replaced by U+FFFD.
inline void appendRepairedUtf8(std::string& out, std::string_view text) {
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  auto* end = p + text.size();
  auto* run = p;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const int n = utf8Sequence(p, end);
    if (n > 0) {
      p += n;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    out.append(kReplacement);
    p += -n;
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
}

inline std::string repairedUtf8(std::string text) {
  if (isValidUtf8(text)) return text;
  std::string out;
  out.reserve(text.size() + 8);
  appendRepairedUtf8(out, text);
  return out;
}

inline bool isDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

// The number rule: optional minus, digits, optional full stop and digits (a digit on at least one
// side), optional exponent with at least one digit. Returns the end of the number, or nullptr.
inline const char* scanNumber(const char* p, const char* end) noexcept {
  if (p < end && *p == '-') ++p;
  const char* digits = p;
  while (p < end && isDigit(*p)) ++p;
  size_t count = static_cast<size_t>(p - digits);
  if (p < end && *p == '.') {
    ++p;
    const char* fraction = p;
    while (p < end && isDigit(*p)) ++p;
    count += static_cast<size_t>(p - fraction);
  }
  if (count == 0) return nullptr;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* exponent = p;
    while (p < end && isDigit(*p)) ++p;
    if (p == exponent) return nullptr;
  }
  return p;
}

// The special-number rule: an optional sign, then a run of ASCII letters spelling nan, inf or
// infinity in any case. Returns the end of the run, or nullptr.
inline const char* scanSpecialNumber(const char* p, const char* end) noexcept {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  const char* letters = p;
  while (p < end && static_cast<unsigned char>((*p | 0x20) - 'a') < 26) ++p;
  const size_t n = static_cast<size_t>(p - letters);
  if (n != 3 && n != 8) return nullptr;
  char lower[8];
  for (size_t i = 0; i < n; ++i) lower[i] = static_cast<char>(letters[i] | 0x20);
  const std::string_view word(lower, n);
  return (word == "nan" || word == "inf" || word == "infinity") ? p : nullptr;
}

inline bool isNumberText(std::string_view text) noexcept {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* stop = scanNumber(begin, end);
  if (stop == nullptr) stop = scanSpecialNumber(begin, end);
  return stop == end && !text.empty();
}

// Whether any byte of the 8-byte word is a quotation mark, a backslash or below 0x20 (and, with
// kStopAtHighBytes, 0x80 or above). The lowest flagged byte is always a true match.
template <bool kStopAtHighBytes>
inline uint64_t specialMask(uint64_t x) noexcept {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  const uint64_t quote = x ^ (ones * '"');
  const uint64_t slash = x ^ (ones * '\\');
  uint64_t mask = ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((x - ones * 0x20) & ~x);
  if constexpr (kStopAtHighBytes) mask |= x;
  return mask & highs;
}

template <bool kStopAtHighBytes>
inline bool isSpecialByte(unsigned char c) noexcept {
  return c == '"' || c == '\\' || c < 0x20 || (kStopAtHighBytes && c >= 0x80);
}

// The first byte from `p` on that a string scan must stop at, or `end`.
template <bool kStopAtHighBytes>
inline const char* findSpecial(const char* p, const char* end) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      uint64_t x;
      std::memcpy(&x, p, 8);
      if (const uint64_t mask = specialMask<kStopAtHighBytes>(x))
        return p + (std::countr_zero(mask) >> 3);
      p += 8;
    }
  }
  while (p < end && !isSpecialByte<kStopAtHighBytes>(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace json_scan
