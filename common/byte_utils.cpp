/*
 * Renders bytes as a hex dump and searches buffers from a given position. qelHexDumpText() works
 * out the exact length of the text first, then writes through one moving pointer that putRuler()
 * and putHexHalf() take and return, so the length constants and the characters written must stay
 * in step. The printing functions all go through qelHexDumpBytes().
 */
#include "common/byte_utils.h"

#include "common/text.h"

#include <algorithm>
#include <cstdio>

namespace byte_utils_detail {

constexpr size_t kRulerLength = 5 + 79 + 1;
// Indent, two halves of eight "xx " groups with two spaces between, "  |  ", newline; one
// character per byte comes on top.
constexpr size_t kLineLayoutLength = 5 + 24 + 2 + 24 + 5 + 1;

char* putRuler(char* out) {
  out = std::fill_n(out, 5, ' ');
  out = std::fill_n(out, 79, '-');
  *out++ = '\n';
  return out;
}

// Writes 24 characters whatever present is, with blanks for the missing bytes. Nothing at or
// beyond present is read, so 0 reads no byte at all.
char* putHexHalf(char* out, const uint8_t* bytes, size_t present) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < 8; ++i) {
    if (i < present) {
      *out++ = kDigits[bytes[i] >> 4];
      *out++ = kDigits[bytes[i] & 0xF];
    } else {
      *out++ = ' ';
      *out++ = ' ';
    }
    *out++ = ' ';
  }
  return out;
}


}  // namespace byte_utils_detail

std::string qelHexDumpText(const void* bytes, int64_t count) {
  using namespace byte_utils_detail;
  if (bytes == nullptr || count < 0) count = 0;
  const auto* p = static_cast<const uint8_t*>(bytes);
  const size_t n = size_t(count);
  // Rounds up: 16 bytes give one line, 17 give two.
  const size_t lines = n / 16 + (n % 16 != 0);

  // For 17 bytes this is 2 * 85 + 2 * 61 + 17 = 309 characters.
  std::string text(2 * kRulerLength + lines * kLineLayoutLength + n, '\0');
  char* out = putRuler(text.data());
  for (size_t start = 0; start < n; start += 16) {
    const size_t run = std::min<size_t>(n - start, 16);
    const uint8_t* b = p + start;
    out = std::fill_n(out, 5, ' ');
    out = putHexHalf(out, b, std::min<size_t>(run, 8));
    *out++ = ' ';
    *out++ = ' ';
    // With eight bytes or fewer the second half is all blanks; b is passed because b + 8 could lie
    // beyond the buffer.
    out = run > 8 ? putHexHalf(out, b + 8, run - 8) : putHexHalf(out, b, 0);
    out = std::copy_n("  |  ", 5, out);
    for (size_t i = 0; i < run; ++i) *out++ = (b[i] >= 0x20 && b[i] <= 0x7E) ? char(b[i]) : '.';
    *out++ = '\n';
  }
  putRuler(out);
  return text;
}

void qelHexDumpBytes(const void* bytes, int64_t count) {
  std::string text = qelHexDumpText(bytes, count);
  text += '\n';
  // One write, so dumps from different threads do not interleave line by line.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void qelHexDumpData(std::span<const uint8_t> data) {
  qelHexDumpBytes(data.data(), int64_t(data.size()));
}

void qelHexDumpData(std::string_view data) { qelHexDumpBytes(data.data(), int64_t(data.size())); }

std::optional<size_t> qelFirstIndexAfter(uint8_t byte, size_t position,
                                         std::span<const uint8_t> data) {
  // Checked first, so that position + 1 below cannot wrap around to 0.
  if (position >= data.size()) return std::nullopt;
  for (size_t i = position + 1; i < data.size(); ++i) {
    if (data[i] == byte) return i;
  }
  return std::nullopt;
}

std::optional<size_t> qelFirstIndexFrom(char32_t character, size_t position,
                                        std::string_view text) {
  std::string encoded;
  if (!qelAppendUtf8(encoded, character) || position > text.size())
    return std::nullopt;
  // UTF-8 is self-synchronising: a whole encoded code point can only match where one begins.
  const size_t found = text.find(encoded, position);
  if (found == std::string_view::npos) return std::nullopt;
  return found;
}
