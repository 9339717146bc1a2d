#pragma once
// Small text tests the OGN token rules share. Comparisons are exact and case-sensitive; "numeric"
// and "letter" follow the Unicode properties of each code point.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace qel_ogn_text {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

inline bool allDigits(std::string_view text) {
  for (const char c : text)
    if (!isDigit(c)) return false;
  return true;
}
inline bool allHex(std::string_view text) {
  for (const char c : text)
    if (!isHex(c)) return false;
  return true;
}

// Every code point is numeric (or a letter); an empty text passes.
inline bool allNumeric(std::string_view text) {
  for (size_t i = 0; i < text.size();)
    if (!qelIsUnicodeNumber(qelNextCodePoint(text, i))) return false;
  return true;
}
inline bool allLetters(std::string_view text) {
  for (size_t i = 0; i < text.size();)
    if (!qelIsUnicodeLetter(qelNextCodePoint(text, i))) return false;
  return true;
}

inline size_t codePoints(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) qelNextCodePoint(text, i);
  return count;
}

// The text before `suffix` when the text is longer than it and ends with it.
inline bool strictSuffix(std::string_view text, std::string_view suffix, std::string_view& before) {
  if (text.size() <= suffix.size() || !text.ends_with(suffix)) return false;
  before = text.substr(0, text.size() - suffix.size());
  return true;
}

// The text between `prefix` and `suffix` when it has both and they do not overlap.
inline bool between(std::string_view text, std::string_view prefix, std::string_view suffix,
                    std::string_view& inside) {
  if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) || !text.ends_with(suffix))
    return false;
  inside = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return true;
}

// Split at every `separator`; `keepEmpty` false drops empty parts.
inline std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (keepEmpty || !part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

inline std::string upper(std::string_view text) { return qelAsciiUpper(text); }

}  // namespace qel_ogn_text
