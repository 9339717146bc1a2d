/*
 * Turns a position into an identifier text and into JSON, and rebuilds it from JSON. Both
 * coordinates pass through the same formatting helper for the identifier and the same checking
 * helper when decoded, so decoding yields a complete location or throws at the first bad member,
 * latitude first.
 */
#include "common/location.h"

#include <charconv>
#include <string_view>

#include "common/json_decode_error.h"
#include "common/json_value.h"

namespace location_detail {

void appendShortest(std::string& out, double value) {
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 32
  // are enough.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, ec == std::errc() ? size_t(end - buffer) : 0);
  out += text;
  // Integral values keep a decimal point ("1.0"); exponent forms and nan/inf are left as they are.
  if (text.find_first_not_of("-0123456789") == std::string_view::npos) out += ".0";
}

double requiredNumber(const QelJsonValue& json, std::string_view key) {
  const QelJsonValue* member = json.find(key);
  if (member == nullptr) throw QelJsonDecodeError("missing member \"" + std::string(key) + "\"");
  if (!member->isNumber())
    throw QelJsonDecodeError("member \"" + std::string(key) + "\" is not a number");
  // Being a number does not guarantee a double: an empty result here becomes its own error.
  const std::optional<double> value = member->doubleValue();
  if (!value)
    throw QelJsonDecodeError("member \"" + std::string(key) + "\" is not a finite number");
  return *value;
}

}  // namespace location_detail

std::string QelLocation::id() const {
  std::string out;
  out.reserve(48);
  // Longitude goes first, the reverse of the field order; swapping the calls would change every
  // identifier.
  location_detail::appendShortest(out, longitude);
  out += ' ';
  location_detail::appendShortest(out, latitude);
  return out;
}

QelJsonValue QelLocation::toJson() const {
  std::vector<QelJsonValue::Member> members;
  members.reserve(2);
  members.push_back({"latitude", QelJsonValue::number(latitude)});
  members.push_back({"longitude", QelJsonValue::number(longitude)});
  return QelJsonValue::object(std::move(members));
}

QelLocation QelLocation::fromJson(const QelJsonValue& json) {
  if (!json.isObject()) throw QelJsonDecodeError("a location must be a JSON object");
  const double latitude = location_detail::requiredNumber(json, "latitude");
  const double longitude = location_detail::requiredNumber(json, "longitude");
  // Filled by position, so the order must match the struct's fields; swapped doubles would still
  // compile.
  return QelLocation{latitude, longitude};
}
