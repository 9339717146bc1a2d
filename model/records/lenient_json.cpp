/*
 * Turns a JSON value, or one named member of an object, into a string, integer, boolean, double,
 * busy text or string map, giving nothing or an empty map when its shape does not convert. The
 * keyed readers look the member up through one helper that folds null into absent, then choose the
 * conversion by the value's type. The busy and map readers build on the string conversion, so they
 * share its spellings for numbers and booleans.
 */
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
std::optional<int64_t> decimalInteger(std::string_view text) { return qelParseInt64(text); }

// A JSON number's value as an integer when it is integral and within range.
std::optional<int64_t> integralNumber(const QelJsonValue& value) {
  // The digits are tried before the double because a double holds every whole number exactly only
  // up to 2^53: 9007199254740993 would come back ending in 992. Texts such as "5.0" or "1e3" are
  // not plain digits and take the double path.
  if (auto exact = decimalInteger(value.text())) return exact;
  const auto d = value.doubleValue();
  // 2^63 is about 9.223e18, so these bounds keep the cast below within int64_t; casting a larger
  // double would be undefined behaviour.
  if (!d || std::trunc(*d) != *d || *d < -9.2e18 || *d > 9.2e18) return std::nullopt;
  return int64_t(*d);
}

}  // namespace

std::string qelShortestNumberText(double value) {
  std::string text;
  // Seventeen significant digits restore any finite double, so the loop needs no more; 0.1 already
  // stops at precision 1.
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
    // The number 2 is true and 0.5 gives nothing, whereas the text "2" is false further down.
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
    // A JSON false has become "no" by now and ends here as not busy; the number 0 has become "0"
    // and counts as busy.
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
