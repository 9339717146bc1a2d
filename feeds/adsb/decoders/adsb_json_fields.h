#pragma once
// The lenient conversions behind QelAdsbReport::jsonDouble ... jsonLocation (see adsb_report.h),
// written once for a member value of a tree (QelJsonValue) and one found in a line's text
// (QelJsonSpan), which give the same results. The small ones are forced inline: returned from a
// call, an optional number takes a trip through memory that stalls on every absent field.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_cursor.h"
#include "common/location.h"
#include "common/text.h"

namespace adsb_json {

// A number (never a boolean) that is finite.
template <class Value>
[[gnu::always_inline]] inline std::optional<double> real(const Value* value) {
  if (value == nullptr || !value->isNumber()) return std::nullopt;
  return value->doubleValue();  // absent when not finite
}

template <class Value>
[[gnu::always_inline]] inline std::optional<int64_t> integer(const Value* value) {
  if (value == nullptr || !value->isNumber()) return std::nullopt;
  // Integral texts read exactly without going through a double.
  if (const auto exact = value->intValue()) {
    if (std::abs(*exact) < 1'000'000'000'000'000) return *exact;
    return std::nullopt;
  }
  const auto number = real(value);
  if (!number || !(std::fabs(*number) < 1e15)) return std::nullopt;
  return static_cast<int64_t>(std::round(*number));
}

template <class Value>
[[gnu::always_inline]] inline std::optional<std::string> text(const Value* value) {
  if (value == nullptr || !value->isString()) return std::nullopt;
  std::string buffer;
  const std::string_view text = qelJsonText(*value, buffer);
  // Every space the trim knows ends in a space, a tab or a byte of a UTF-8 sequence.
  const auto plainEdge = [](char c) {
    return c != ' ' && c != '\t' && static_cast<unsigned char>(c) < 0x80;
  };
  const std::string_view trimmed = !text.empty() && plainEdge(text.front()) && plainEdge(text.back())
                                       ? text
                                       : qelTrimSpacesAndTabs(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

template <class Value>
[[gnu::always_inline]] inline std::optional<bool> flag(const Value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->isBool()) return value->boolValue();
  if (value->isNumber()) {
    const auto number = value->doubleValue();
    if (!number) return std::nullopt;
    return std::trunc(*number) != 0;
  }
  if (value->isString()) {
    std::string buffer;
    const std::string_view text = qelJsonText(*value, buffer);
    if (text == "1" || text == "true") return true;
    if (text == "0" || text == "false") return false;
  }
  return std::nullopt;
}

template <class Value>
inline std::optional<std::vector<std::string>> texts(const Value* value) {
  if (value == nullptr || !value->isArray()) return std::nullopt;
  std::vector<std::string> texts;
  std::string buffer;
  qelJsonForEachElement(*value, [&](const Value& element) {
    if (!element.isString()) return;
    // Room for a usual list at once (readsb's nav_modes hold up to six), not one growth per text.
    if (texts.empty()) texts.reserve(6);
    texts.emplace_back(qelJsonText(element, buffer));
  });
  return texts;
}

template <class Value>
[[gnu::always_inline]] inline std::optional<QelLocation> location(const Value* latitude, const Value* longitude) {
  const auto lat = real(latitude);
  const auto lon = real(longitude);
  if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
  return QelLocation{*lat, *lon};
}

// The text an unknown member keeps (QelAdsbReport::jsonText), for either kind of value.
std::string extraText(const QelJsonValue* value);
std::string extraText(const QelJsonSpan* value);

}  // namespace adsb_json
