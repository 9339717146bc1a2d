// Hex dumps and searches over arbitrary bytes: the dump must have its fixed shape and the searches
// must stay inside the buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/byte_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dump = qelHexDumpText(data, int64_t(size));
  // Two 85-character rulers; each line is 61 characters of fixed layout plus one per byte.
  const size_t lines = (size + 15) / 16;
  const size_t expected = 2 * 85 + lines * 61 + size;
  if (dump.size() != expected) __builtin_trap();

  if (size < 5) return 0;
  // The first bytes choose what to look for and where to start; the rest is the buffer.
  const uint8_t byte = data[0];
  const size_t position = size_t(data[1]) | size_t(data[2]) << 8;
  const char32_t character = char32_t(data[3]) | char32_t(data[4]) << 8 | char32_t(data[0]) << 16;
  const std::span<const uint8_t> buffer(data + 5, size - 5);
  if (const auto at = qelFirstIndexAfter(byte, position, buffer)) {
    if (*at <= position || *at >= buffer.size() || buffer[*at] != byte) __builtin_trap();
  }
  const std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  if (const auto at = qelFirstIndexFrom(character, position, text)) {
    if (*at < position || *at >= text.size()) __builtin_trap();
  }
  return 0;
}
