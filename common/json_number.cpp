#include "common/json_number.h"

#include <charconv>
#include <cmath>

#include "common/json_scan.h"
#include "common/text.h"

namespace json_number_detail {

// A plain decimal integer of at most 15 digits: below 9e15 in magnitude whatever they are.
std::optional<int64_t> shortInteger(std::string_view text) noexcept {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end || end - p > 15) return std::nullopt;
  int64_t value = 0;
  for (; p < end; ++p) {
    if (!json_scan::isDigit(*p)) return std::nullopt;
    value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
}

// Common number texts read without strtod. Both readers round correctly, so wherever from_chars
// reads the whole text to a normal finite value, strtod gives the same; anything else (signs,
// spaces, hex, overflow, subnormals, zero) is left to the full reader.
std::optional<double> quickDouble(std::string_view text) noexcept {
  if (text.empty() || !(json_scan::isDigit(text.front()) || text.front() == '-')) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isnormal(value)) return std::nullopt;
  return value;
}

// Plain decimal integers below 9e15 in magnitude: every one is exact as a double, so this is what
// reading it as a double and checking it is integral gives.
std::optional<int64_t> quickInteger(std::string_view text) noexcept {
  if (text.empty() || text.size() > 17) return std::nullopt;
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value <= -9'000'000'000'000'000 ||
      value >= 9'000'000'000'000'000)
    return std::nullopt;
  return value;
}

}  // namespace json_number_detail

std::optional<double> qelJsonNumberDouble(std::string_view text) {
  json_scan::Decimal decimal;
  if (json_scan::scanDecimal(text.data(), text.data() + text.size(), decimal) ==
          text.data() + text.size() &&
      decimal.exact)
    return decimal.value();
  if (const auto fast = json_number_detail::quickDouble(text)) return fast;
  const auto value = qelParseDouble(text, QelNumberRule::anyValue);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<int64_t> qelJsonNumberInteger(std::string_view text) {
  if (const auto small = json_number_detail::shortInteger(text)) return small;
  if (const auto fast = json_number_detail::quickInteger(text)) return fast;
  const auto value = qelJsonNumberDouble(text);
  if (!value || !(std::fabs(*value) < 9e15) || *value != std::round(*value)) return std::nullopt;
  return static_cast<int64_t>(*value);
}

const char* json_scan::scanStrictNumber(const char* p, const char* end) {
  const char* start = p;
  if (p < end && *p == '-') ++p;
  if (p == end || !isDigit(*p)) return nullptr;
  const char* integer = p;
  if (*p == '0') {
    ++p;
  } else {
    while (p < end && isDigit(*p)) ++p;
  }
  bool mayOverflow = p - integer > 308;
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    while (p < end && isDigit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    while (p < end && isDigit(*p)) ++p;
    mayOverflow = true;
  }
  if (mayOverflow) {
    const auto value = qelParseDouble(std::string_view(start, static_cast<size_t>(p - start)),
                                      QelNumberRule::anyValue);
    if (!value || std::isinf(*value)) return nullptr;
  }
  return p;
}
