#pragma once
// A JSON value as a person reads it, for showing decoder output: a string's text without quotes, a
// number as it was kept, "true", "false" and "null"; a container as compact JSON.

#include <string>

#include "common/json_value.h"

inline std::string qelJsonWrittenText(const QelJsonValue& value) {
  switch (value.kind()) {
    case QelJsonValue::Kind::string:
    case QelJsonValue::Kind::number:
      return std::string(value.text());
    case QelJsonValue::Kind::boolean:
      return *value.boolValue() ? "true" : "false";
    case QelJsonValue::Kind::null:
      return "null";
    case QelJsonValue::Kind::object:
    case QelJsonValue::Kind::array:
      break;
  }
  return value.jsonText();
}
