#pragma once
// Byte-level helpers shared by the JSON parser, writer, value builders and the one-pass cursor
// (whose inline walk includes them). Not for use outside common/.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/json_number.h"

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

// A number's digits read as an integer mantissa and a power of ten.
struct Decimal {
  uint64_t mantissa = 0;
  int exponent = 0;
  bool negative = false;
  // The plain form (-digits[.digits][e[sign]digits]) with at most 19 digits, a mantissa up to 2^53
  // and a power of ten within ±22: value() is then exactly what strtod reads.
  bool exact = false;

  double value() const noexcept { return qelJsonExactDecimal(mantissa, exponent, negative); }
};

// scanNumber, reading the digits on the way into `out`.
[[gnu::always_inline]] inline const char* scanDecimal(const char* p, const char* end,
                                                      Decimal& out) noexcept {
  out.negative = p < end && *p == '-';
  if (out.negative) ++p;
  uint64_t mantissa = 0;
  const char* digits = p;
  for (; p < end && isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  const size_t whole = static_cast<size_t>(p - digits);
  size_t fraction = 0;
  bool point = false;
  if (p < end && *p == '.') {
    point = true;
    const char* first = ++p;
    for (; p < end && isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    fraction = static_cast<size_t>(p - first);
  }
  if (whole + fraction == 0) return nullptr;
  int exponent = 0;
  bool small = true;  // the written exponent has at most four digits
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* first = p;
    for (; p < end && isDigit(*p); ++p)
      if (p - first < 4) exponent = exponent * 10 + (*p - '0');
    if (p == first) return nullptr;
    small = p - first <= 4;
    if (down) exponent = -exponent;
  }
  out.mantissa = mantissa;
  out.exact = false;
  if (whole > 0 && (!point || fraction > 0) && whole + fraction <= 19 && small &&
      mantissa <= (uint64_t{1} << 53)) {
    out.exponent = exponent - static_cast<int>(fraction);
    out.exact = out.exponent >= -22 && out.exponent <= 22;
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

inline int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = c | 0x20;
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// The code unit of four hex digits at `p` (at least four bytes available), or -1.
inline int hex4(const char* p) noexcept {
  int unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hexDigit(p[i]);
    if (d < 0) return -1;
    unit = unit << 4 | d;
  }
  return unit;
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

// What the one-letter escape `\<c>` stands for, or 0 when `c` starts no such escape ('u' and
// anything else).
inline char simpleEscape(char c) noexcept {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

// Which texts a reader takes. Lenient, as the project has always read its own files and most
// feeds: malformed UTF-8 and lone surrogate escapes (each read as U+FFFD), numbers such as "01",
// ".5" or "1e400", the nan and inf words. Strict, standard JSON only, as documents that other
// programs publish are read: the string and number rules below are then the only ones.
enum class Rules : uint8_t { lenient, strict };

// The body of a string from `p`, just after its opening quotation mark: returns its closing
// quotation mark, or nullptr when the string is refused (it does not end, has a raw control byte
// or a malformed escape; strictly also malformed UTF-8 or a surrogate escape without its partner).
// `plain` turns false when the body holds an escape or malformed UTF-8 (which the lenient reading
// repairs), so that the string's value differs from its bytes.
template <Rules kRules = Rules::lenient>
[[gnu::always_inline]] inline const char* scanString(const char* p, const char* end,
                                                  bool& plain) noexcept {
  for (;;) {
    p = findSpecial<true>(p, end);
    if (p == end) return nullptr;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return p;
    if (c >= 0x80) {
      const int n = utf8Sequence(reinterpret_cast<const unsigned char*>(p),
                                 reinterpret_cast<const unsigned char*>(end));
      if (n < 0) {
        if constexpr (kRules == Rules::strict) return nullptr;
        plain = false;
      }
      p += n < 0 ? -n : n;
      continue;
    }
    if (c < 0x20 || end - p < 2) return nullptr;
    plain = false;
    if (simpleEscape(p[1]) != 0) {
      p += 2;
      continue;
    }
    if (p[1] != 'u' || end - p < 6) return nullptr;
    const int unit = hex4(p + 2);
    if (unit < 0) return nullptr;
    p += 6;
    if constexpr (kRules == Rules::strict) {
      // A surrogate only as a high one directly followed by its low partner.
      if (unit >= 0xDC00 && unit <= 0xDFFF) return nullptr;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return nullptr;
        const int low = hex4(p + 2);
        if (low < 0xDC00 || low > 0xDFFF) return nullptr;
        p += 6;
      }
    }
    // Leniently, a surrogate's partner is checked as an escape of its own.
  }
}

// The number of standard JSON: "-"? ("0" | [1-9] digits) ("." digits)? ([eE] [+-]? digits)?, and
// a value that a double holds (an overflow to infinity is refused; an underflow reads as zero).
// Returns the end of the number, or nullptr.
const char* scanStrictNumber(const char* p, const char* end);

// Appends the value of a string body that scanString accepted (`end` at its closing quotation
// mark): escapes decoded, each malformed UTF-8 sequence replaced by U+FFFD, a lone surrogate too.
void decodeString(const char* p, const char* end, std::string& out);

}  // namespace json_scan
