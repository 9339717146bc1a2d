#include "model/records/lenient_json.h"

#include <cerrno>
#include <cmath>

#include "common/decimal_text.h"
#include "common/text.h"

namespace {

const QelJsonValue* member(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = object.find(key);
  return value && !value->isNull() ? value : nullptr;
}

// "+"/"-" once, then ASCII digits only, within the signed 64-bit range.
std::optional<int64_t> decimalInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = uint64_t(c - '0');
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
  return int64_t(magnitude);
}

// A JSON number's value as an integer when it is integral and within range.
std::optional<int64_t> integralNumber(const QelJsonValue& value) {
  if (auto exact = decimalInteger(value.text())) return exact;
  const auto d = value.doubleValue();
  if (!d || std::trunc(*d) != *d || *d < -9.2e18 || *d > 9.2e18) return std::nullopt;
  return int64_t(*d);
}

}  // namespace

std::string qelShortestNumberText(double value) {
  std::string text;
  for (int precision = 1; precision <= 17; ++precision) {
    text = qelGeneralDecimalText(value, precision);
    if (qelParseDouble(text, QelNumberRule::anyValue) == value) break;
  }
  return text;
}

std::optional<std::string> qelLenientStringValue(const QelJsonValue& value) {
  if (value.isString()) return std::string(value.text());
  if (value.isNumber()) {
    if (auto integer = integralNumber(value)) return std::to_string(*integer);
    if (auto d = value.doubleValue()) return qelShortestNumberText(*d);
    return std::nullopt;
  }
  if (value.isBool()) return *value.boolValue() ? "yes" : "no";
  return std::nullopt;
}

std::optional<std::string> qelLenientString(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = member(object, key);
  return value ? qelLenientStringValue(*value) : std::nullopt;
}

std::optional<int64_t> qelLenientInt(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = member(object, key);
  if (!value) return std::nullopt;
  if (value->isNumber()) {
    if (auto integer = integralNumber(*value)) return integer;
    const auto d = value->doubleValue();
    if (!d || *d <= -9.2e18 || *d >= 9.2e18) return std::nullopt;
    return int64_t(std::trunc(*d));
  }
  if (value->isString()) return decimalInteger(value->text());
  return std::nullopt;
}

std::optional<bool> qelLenientBool(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = member(object, key);
  if (!value) return std::nullopt;
  if (value->isBool()) return value->boolValue();
  if (value->isNumber()) {
    if (auto integer = integralNumber(*value)) return *integer != 0;
    return std::nullopt;
  }
  if (value->isString()) {
    const std::string lower = qelAsciiLower(value->text());
    return lower == "yes" || lower == "true" || lower == "1";
  }
  return std::nullopt;
}

std::optional<double> qelLenientDouble(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = member(object, key);
  if (!value || !(value->isNumber() || value->isString())) return std::nullopt;
  return value->doubleValue();
}

std::optional<std::string> qelLenientBusy(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = member(object, key);
  if (!value) return std::nullopt;
  if (auto text = qelLenientStringValue(*value)) {
    if (text->empty() || *text == "no") return std::nullopt;
    return text;
  }
  if (value->isObject()) {
    if (auto op = qelLenientString(*value, "op")) return op;
    if (auto what = qelLenientString(*value, "what")) return what;
    return "busy";
  }
  return std::nullopt;
}

std::map<std::string, std::string> qelLenientStringMap(const QelJsonValue& object, std::string_view key) {
  std::map<std::string, std::string> result;
  const QelJsonValue* value = member(object, key);
  if (!value || !value->isObject()) return result;
  for (const auto& entry : value->members())
    if (auto text = qelLenientStringValue(entry.value)) result.insert_or_assign(entry.key, std::move(*text));
  return result;
}
