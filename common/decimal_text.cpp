/*
 * Formats doubles with std::to_chars into stack buffers, so no locale is read; digit counts are
 * clamped first so that the buffers suffice.
 */
#include "common/decimal_text.h"

#include <algorithm>
#include <charconv>

namespace {

// DBL_MAX has 309 digits before the point: with at most 30 after it, every double fits.
constexpr int kLongestFixedText = 400;
// A sign, 309 digits, the point and 30 more make 341 characters, within the 400.
constexpr int kMostFractionDigits = 30;
constexpr int kMostSignificantDigits = 40;

}  // namespace

std::string qelFixedDecimalText(double value, int fractionDigits) {
  char buffer[kLongestFixedText];
  const int digits = std::clamp(fractionDigits, 0, kMostFractionDigits);
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

std::string qelGeneralDecimalText(double value, int significantDigits) {
  // The longest text is 47 characters: sign, 40 digits, point and an exponent such as e-308.
  char buffer[64];
  const int digits = std::clamp(significantDigits, 0, kMostSignificantDigits);
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}
