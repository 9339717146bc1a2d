#pragma once
// How the datalink decoders read members of a line: each kind accepts only its own JSON kind
// (numbers also from a string whose whole text is a number), and anything else is absent. Written
// once for a value of a tree (QelJsonValue) and a value found in the line's text (QelJsonSpan),
// which give the same results; inline, so that the optional numbers stay in registers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_cursor.h"
#include "common/json_value.h"

namespace datalink_json {

// The member of an object, or nothing (also when `value` is absent or not an object).
inline const QelJsonValue* member(const QelJsonValue* value, std::string_view key) {
  return value ? value->find(key) : nullptr;
}

// A JSON string, taken whole.
template <class Value>
inline std::optional<std::string> text(const Value* value) {
  if (!value || !value->isString()) return std::nullopt;
  std::string buffer;
  return std::string(qelJsonText(*value, buffer));
}

// Finite, integral and of magnitude below 9e15.
template <class Value>
[[gnu::always_inline]] inline std::optional<int64_t> integer(const Value* value) {
  if (!value) return std::nullopt;
  return value->intValue();
}

// Finite.
template <class Value>
[[gnu::always_inline]] inline std::optional<double> real(const Value* value) {
  if (!value) return std::nullopt;
  return value->doubleValue();
}

// A JSON boolean only.
template <class Value>
[[gnu::always_inline]] inline std::optional<bool> flag(const Value* value) {
  if (!value) return std::nullopt;
  return value->boolValue();
}

// The value as a tree, for the application data that is read from one: a tree as it is, a span
// read again from its text.
inline const QelJsonValue& tree(const QelJsonValue& value) { return value; }
inline QelJsonValue tree(const QelJsonSpan& value) { return value.tree(); }

}  // namespace datalink_json
