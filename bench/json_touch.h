#pragma once
// Every value of a line read once, numbers as doubles and strings unescaped: the least any decoder
// of the line must do. Our cursor does it, and so does simdjson's On-Demand reader (Debian:
// libsimdjson-dev) as the yardstick, built only where the package is found (QEL_BENCH_SIMDJSON).

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json_cursor.h"

namespace json_touch {

// Adds what it read to `sum` so that nothing can be optimised away.
inline void touch(const QelJsonSpan& value, double& sum, std::string& buffer);

// The members of the object at `members`, nested objects entered in place (one pass over them).
inline bool touchMembers(QelJsonCursor& members, double& sum, std::string& buffer) {
  QelJsonSpan value;
  while (members.nextKey()) {
    sum += double(members.key().size());
    if (members.atObject()) {
      QelJsonCursor inner = members.enter();
      touchMembers(inner, sum, buffer);
      if (!members.leave(inner, value)) break;
    } else {
      if (!members.readValue(value)) break;
      touch(value, sum, buffer);
    }
  }
  return members.valid();
}

inline void touch(const QelJsonSpan& value, double& sum, std::string& buffer) {
  switch (value.kind()) {
    case QelJsonValue::Kind::object: {
      QelJsonCursor members(value);
      touchMembers(members, sum, buffer);
      break;
    }
    case QelJsonValue::Kind::array:
      qelJsonForEachElement(value, [&](const QelJsonSpan& element) { touch(element, sum, buffer); });
      break;
    case QelJsonValue::Kind::number:
      sum += value.doubleValue().value_or(0);
      break;
    case QelJsonValue::Kind::string:
      sum += double(value.text(buffer).size());
      break;
    case QelJsonValue::Kind::boolean:
      sum += *value.boolValue() ? 1 : 0;
      break;
    case QelJsonValue::Kind::null:
      break;
  }
}

// Every value of one line with our cursor.
inline double touchLine(std::string_view line) {
  double sum = 0;
  std::string buffer;
  QelJsonCursor members(line);
  if (!touchMembers(members, sum, buffer)) std::abort();
  return sum;
}

}  // namespace json_touch

#ifdef QEL_BENCH_SIMDJSON

#include <simdjson.h>

#include <vector>

namespace simdjson_walk {

// Adds what it read to `sum` so that nothing can be optimised away.
inline void touch(simdjson::ondemand::value value, double& sum) {
  using Type = simdjson::ondemand::json_type;
  switch (value.type().value()) {
    case Type::object:
      for (auto field : value.get_object()) {
        sum += double(field.unescaped_key().value().size());
        touch(field.value().value(), sum);
      }
      break;
    case Type::array:
      for (auto element : value.get_array()) touch(element.value(), sum);
      break;
    case Type::number:
      sum += value.get_double().value();
      break;
    case Type::string:
      sum += double(value.get_string().value().size());
      break;
    case Type::boolean:
      sum += value.get_bool().value() ? 1 : 0;
      break;
    case Type::null:
      sum += value.is_null() ? 0 : 1;
      break;
  }
}

// The lines with the padding simdjson reads past their ends.
inline std::vector<simdjson::padded_string> padded(const std::vector<std::string>& lines) {
  std::vector<simdjson::padded_string> out;
  for (const auto& line : lines) out.emplace_back(line);
  return out;
}

// Every value of one line; aborts on a line simdjson refuses.
inline double touchLine(simdjson::ondemand::parser& parser, const simdjson::padded_string& line) {
  double sum = 0;
  auto document = parser.iterate(line);
  if (document.error()) std::abort();
  for (auto field : document.get_object()) {
    sum += double(field.unescaped_key().value().size());
    touch(field.value().value(), sum);
  }
  return sum;
}

}  // namespace simdjson_walk

#endif
