#pragma once
// Reading and writing the fields of the service's JSON records: required and optional texts and
// Booleans, where an absent key or null is "absent" and a value of another type is a failure.

#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

#include "common/json_value.h"

namespace nembrel_json {

inline QString text(const QelJsonValue& value) { return QString::fromStdString(std::string(value.text())); }
inline QelJsonValue string(const QString& value) { return QelJsonValue::string(value.toStdString()); }

// A present string; nothing when absent, null or of another type.
inline std::optional<QString> requiredString(const QelJsonValue& object, const char* key) {
  const QelJsonValue* value = object.find(key);
  if (!value || !value->isString()) return std::nullopt;
  return text(*value);
}

// False when the key holds a value of another type; absent or null leaves `out` empty.
inline bool optionalString(const QelJsonValue& object, const char* key, std::optional<QString>& out) {
  out.reset();
  const QelJsonValue* value = object.find(key);
  if (!value || value->isNull()) return true;
  if (!value->isString()) return false;
  out = text(*value);
  return true;
}

inline bool optionalBool(const QelJsonValue& object, const char* key, std::optional<bool>& out) {
  out.reset();
  const QelJsonValue* value = object.find(key);
  if (!value || value->isNull()) return true;
  if (!value->isBool()) return false;
  out = value->boolValue();
  return true;
}

}  // namespace nembrel_json
