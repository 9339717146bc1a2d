#include "feeds/aprs/decoders/aprs_text.h"

#include <cmath>
#include <limits>

#include "common/decimal_digits.h"
#include "common/text.h"

namespace aprs_text_detail {

constexpr char kHex[] = "0123456789abcdef";

inline bool isControl(uint32_t scalar) { return scalar < 32 || scalar == 127; }

inline void appendEscape(std::string& out, uint8_t value) {
  const char escape[6] = {'<', '0', 'x', kHex[value >> 4], kHex[value & 0x0F], '>'};
  out.append(escape, sizeof escape);
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 when there is none.
size_t sequenceLength(QelAprsDecoder::Bytes b, size_t i) {
  const uint8_t c = b[i];
  if (c < 0x80) return 1;
  const size_t left = b.size() - i;
  const auto cont = [&](size_t k) { return k < left && (b[i + k] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const uint8_t d = b[i + 1];
    if (c == 0xE0 && d < 0xA0) return 0;  // overlong
    if (c == 0xED && d > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const uint8_t d = b[i + 1];
    if (c == 0xF0 && d < 0x90) return 0;  // overlong
    if (c == 0xF4 && d > 0x8F) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

// One pass: whether the bytes are valid UTF-8 and whether they hold an ASCII control byte (the
// only way a control scalar can be written in valid UTF-8).
struct Scan {
  bool valid = true;
  bool control = false;
  size_t controls = 0;  // control bytes, each written as six characters
  size_t high = 0;      // bytes of 0x80 and above, each two bytes when read as ISO 8859-1
};

Scan scan(QelAprsDecoder::Bytes b) {
  Scan result;
  size_t i = 0;
  while (i < b.size()) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      if (isControl(c)) ++result.controls;
      ++i;
      continue;
    }
    const size_t n = sequenceLength(b, i);
    if (n == 0) {
      result.valid = false;
      // Read as ISO 8859-1 every byte is one scalar: the rest only needs counting.
      for (; i < b.size(); ++i) {
        if (isControl(b[i])) ++result.controls;
        if (b[i] >= 0x80) ++result.high;
      }
      break;
    }
    result.high += n;
    i += n;
  }
  result.control = result.controls > 0;
  return result;
}

}  // namespace aprs_text_detail

namespace QelAprsDecoder {

void appendByteText(std::string& out, uint8_t byte) {
  if (byte >= 32 && byte <= 126)
    out += char(byte);
  else
    aprs_text_detail::appendEscape(out, byte);
}

std::string byteText(uint8_t byte) {
  std::string out;
  appendByteText(out, byte);
  return out;
}

bool isValidUtf8(Bytes bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = aprs_text_detail::sequenceLength(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string escapedText(Bytes bytes) {
  namespace d = aprs_text_detail;
  const d::Scan found = d::scan(bytes);
  if (found.valid && !found.control) return std::string(textOf(bytes));
  std::string out;
  out.reserve(bytes.size() + 5 * found.controls + (found.valid ? 0 : found.high));
  for (const uint8_t c : bytes) {
    if (d::isControl(c)) {
      d::appendEscape(out, c);
    } else if (c < 0x80 || found.valid) {
      out += char(c);
    } else {
      // ISO 8859-1: the byte is the scalar, written as two UTF-8 bytes.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> trimmedText(Bytes bytes) {
  std::string text = escapedText(bytes);
  const std::string_view kept = trimBlanks(text);
  if (kept.empty()) return std::nullopt;
  // Cut in place rather than copied.
  const size_t from = size_t(kept.data() - text.data()), size = kept.size();
  text.resize(from + size);
  text.erase(0, from);
  return text;
}

std::string_view escapedView(Bytes bytes, std::string& storage) {
  const aprs_text_detail::Scan found = aprs_text_detail::scan(bytes);
  if (found.valid && !found.control) return textOf(bytes);
  storage = escapedText(bytes);
  return storage;
}

std::string informationText(Bytes bytes) {
  const aprs_text_detail::Scan found = aprs_text_detail::scan(bytes);
  if (found.valid && !found.control) return std::string(textOf(bytes));
  if (found.valid) return escapedText(bytes);
  std::string out;
  out.reserve(bytes.size() + 5 * (found.controls + found.high));
  for (const uint8_t c : bytes) appendByteText(out, c);
  return out;
}

std::optional<int64_t> base91Value(Bytes bytes) {
  int64_t value = 0;
  for (const uint8_t c : bytes) {
    if (c < 33 || c > 123) return std::nullopt;
    if (value > (std::numeric_limits<int64_t>::max() - 90) / 91) return std::nullopt;
    value = value * 91 + (c - 33);
  }
  return value;
}

std::optional<int64_t> decimalValue(Bytes bytes) { return qelParseDigits<int64_t>(textOf(bytes)); }

bool bytesMatch(Bytes bytes, std::string_view text) { return textOf(bytes) == text; }

bool bytesMatchNoCase(Bytes bytes, std::string_view text) {
  if (bytes.size() != text.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (lower(bytes[i]) != lower(uint8_t(text[i]))) return false;
  return true;
}

std::string_view trimBlanks(std::string_view text) { return qelTrimSpacesAndTabs(text); }

std::optional<double> numberValue(std::string_view text) {
  // Most numbers in packets are a few plain digits, which need no general parser.
  if (text.size() <= 15)
    if (const auto value = qelParseDigits<int64_t>(text)) return double(*value);
  return qelParseDouble(text, QelNumberRule::finiteOnly);
}

std::optional<int64_t> cutToInteger(double value) { return qelExactInt64(std::trunc(value)); }

}  // namespace QelAprsDecoder
