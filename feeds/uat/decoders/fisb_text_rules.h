#pragma once
// The text rules the FIS-B report parsers share: words, fields, trimming and numbers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace qel_fisb_text_rules {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first `pairs` pairs of characters as two-digit numbers; nothing unless all are ASCII digits
// (a digit of another script is no whole number).
template <size_t N = 5>
std::optional<std::array<int64_t, N>> leadingAsciiDigitPairs(std::string_view text, size_t pairs) {
  std::array<int64_t, N> out{};
  if (text.size() < pairs * 2) return std::nullopt;
  for (size_t i = 0; i < pairs; ++i) {
    if (!isDigit(text[2 * i]) || !isDigit(text[2 * i + 1])) return std::nullopt;
    out[i] = (text[2 * i] - '0') * 10 + (text[2 * i + 1] - '0');
  }
  return out;
}

// A whole number: optional sign, ASCII digits, nothing else, fits 64 bits.
inline std::optional<int64_t> wholeNumber(std::string_view text) { return qelParseInt64(text); }

// Every line feed becomes one blank.
inline std::string joinedLines(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

inline bool isSpaceOrNewline(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims blanks, tabs and line ends.
inline std::string_view trimmedWithNewlines(std::string_view text) {
  while (!text.empty() && isSpaceOrNewline(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpaceOrNewline(text.back())) text.remove_suffix(1);
  return text;
}

// Split at one character; empty pieces dropped, or kept.
inline std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (keepEmpty || !piece.empty()) out.push_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

inline std::vector<std::string_view> words(std::string_view text) { return split(text, ' ', false); }

inline bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
inline bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The run of ASCII digits from `at`.
inline std::string_view digitRun(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  return text.substr(at, end - at);
}

inline bool allDigits(std::string_view text) {
  for (char c : text)
    if (!isDigit(c)) return false;
  return true;
}

}  // namespace qel_fisb_text_rules
