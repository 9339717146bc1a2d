#pragma once
// Cutting feed text to a byte budget without splitting a UTF-8 sequence, for the bounded texts
// that the aircraft decoders keep or cite.

#include <cstddef>
#include <string>
#include <string_view>

// The longest prefix of at most `maxBytes` bytes that does not end inside a UTF-8 sequence.
inline std::string_view qelUtf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Back off over continuation bytes to the start of the sequence that would be split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Appends the text, cut to `maxBytes` bytes with "…" after a cut.
inline void qelAppendUtf8Prefix(std::string& out, std::string_view text, size_t maxBytes) {
  const std::string_view kept = qelUtf8Prefix(text, maxBytes);
  out.append(kept);
  if (kept.size() < text.size()) out.append("\xE2\x80\xA6");
}
