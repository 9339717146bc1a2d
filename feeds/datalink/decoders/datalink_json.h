#pragma once
// How the datalink decoders read members of a parsed line: each kind accepts only its own JSON
// kind (numbers also from a string whose whole text is a number), and anything else is absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_value.h"

namespace datalink_json {

// The member of an object, or nothing (also when `value` is absent or not an object).
inline const QelJsonValue* member(const QelJsonValue* value, std::string_view key) {
  return value ? value->find(key) : nullptr;
}

// A JSON string, taken whole.
inline std::optional<std::string> text(const QelJsonValue* value) {
  if (!value || !value->isString()) return std::nullopt;
  return std::string(value->text());
}

// Finite, integral and of magnitude below 9e15.
inline std::optional<int64_t> integer(const QelJsonValue* value) {
  return value ? value->intValue() : std::nullopt;
}

// Finite.
inline std::optional<double> real(const QelJsonValue* value) {
  return value ? value->doubleValue() : std::nullopt;
}

// A JSON boolean only.
inline std::optional<bool> flag(const QelJsonValue* value) {
  return value ? value->boolValue() : std::nullopt;
}

}  // namespace datalink_json
