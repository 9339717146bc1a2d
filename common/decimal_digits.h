#pragma once
// Reads a run of ASCII decimal digits as an integer: the one parser behind the fixed-width and
// digits-only number fields of the decoders. Independent of the locale (std::from_chars); no sign,
// no spaces, no other byte; leading zeros are allowed.

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

// The whole text as a number of type T; nothing when the text is empty, holds a byte that is not
// '0'...'9', or names a value past T's range.
template <std::integral T>
std::optional<T> qelParseDigits(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}
