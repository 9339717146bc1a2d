// Line cutting over arbitrary bytes in arbitrary chunks, checked against a plain restatement of the
// rule: a buffer that is cut back to half the limit when it passes it, fed the chunks split just
// after each line feed. Every delivered line must be valid UTF-8 and equal the reference's line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sources/decoders/line_buffer.h"

namespace fuzz_line_buffer {

// Well-formed UTF-8 by the table of the Unicode standard, one byte at a time.
bool wellFormed(std::string_view text) {
  size_t i = 0;
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  while (i < text.size()) {
    const unsigned c = byte(i);
    size_t need = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c <= 0x7F) need = 0;
    else if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) need = 2, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) need = 2, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) need = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) need = 3, hi = 0x8F;
    else return false;
    if (i + need >= text.size()) return false;  // the sequence runs past the end
    for (size_t k = 1; k <= need; ++k) {
      const unsigned d = byte(i + k);
      if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) return false;
    }
    i += need + 1;
  }
  return true;
}

std::vector<std::string> reference(const std::vector<std::string_view>& chunks, size_t max) {
  std::vector<std::string> lines;
  std::string buffer;
  for (std::string_view chunk : chunks) {
    while (!chunk.empty()) {
      const size_t lf = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, lf == std::string_view::npos ? chunk.size() : lf + 1);
      chunk.remove_prefix(piece.size());
      buffer += piece;
      if (buffer.size() > max) buffer.erase(0, buffer.size() - max / 2);
      for (size_t at; (at = buffer.find('\n')) != std::string::npos;) {
        std::string line = buffer.substr(0, at);
        buffer.erase(0, at + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
      }
    }
  }
  return lines;
}

}  // namespace fuzz_line_buffer

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // First byte: limit and decoding; second: chunk-size seed; the rest: the stream.
  const size_t max = 2 + data[0] % 64;
  const bool latin1 = data[0] & 0x80;
  uint32_t seed = data[1] | 1u;
  const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<std::string_view> chunks;
  for (size_t at = 0; at < stream.size();) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (seed >> 16) % 97, stream.size() - at);
    chunks.push_back(stream.substr(at, n));
    at += n;
  }

  std::vector<std::string> lines;
  QelLineBuffer buffer(int64_t(max),
                       latin1 ? QelLineBuffer::Decoding::latin1 : QelLineBuffer::Decoding::utf8,
                       [&](std::string_view line) { lines.emplace_back(line); });
  for (std::string_view chunk : chunks) {
    buffer.ingest(chunk);
    if (buffer.bufferedBytes() > max) __builtin_trap();
  }

  const std::vector<std::string> expected = fuzz_line_buffer::reference(chunks, max);
  if (lines.size() != expected.size()) __builtin_trap();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!fuzz_line_buffer::wellFormed(lines[i])) __builtin_trap();
    std::string decoded;
    if (latin1) qelAppendLatin1AsUtf8(decoded, expected[i]);
    else qelAppendRepairedUtf8(decoded, expected[i]);
    if (decoded != lines[i]) __builtin_trap();
    // Valid UTF-8 passes unchanged.
    if (!latin1 && fuzz_line_buffer::wellFormed(expected[i]) && lines[i] != expected[i])
      __builtin_trap();
  }
  return 0;
}
