#pragma once
// Writing the stored JSON form of the APRS records. JSON has no form for NaN or the infinities, so a
// record that holds one is refused as a whole instead of being written with a null that would read
// back as a different record (or not at all, for a required number).

#include <cmath>
#include <stdexcept>

#include "common/record_fields.h"

class QelAprsJsonEncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace aprs_json_detail {

template <class T>
bool allFinite(const T& value) {
  using namespace record_fields_detail;
  if constexpr (IsOptional<T>::value) {
    return !value || allFinite(*value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(value);
  } else if constexpr (std::is_same_v<T, QelDate>) {
    return std::isfinite(value.sinceReference);
  } else if constexpr (QelRecord<T>) {
    bool finite = true;
    qelForEachField<T>([&](const auto& field) {
      if (finite) finite = allFinite(value.*(field.member));
    });
    return finite;
  } else if constexpr (IsVector<T>::value) {
    for (const auto& element : value)
      if (!allFinite(element)) return false;
    return true;
  } else if constexpr (IsMap<T>::value) {
    for (const auto& [key, element] : value)
      if (!allFinite(element)) return false;
    return true;
  } else {
    return true;
  }
}

}  // namespace aprs_json_detail

// Every number of the record (nested records included) is finite.
template <QelRecord R>
bool qelAprsRecordIsFinite(const R& record) {
  return aprs_json_detail::allFinite(record);
}

// The record's JSON form; throws QelAprsJsonEncodeError when a number or time is not finite.
template <QelRecord R>
QelJsonValue qelAprsRecordToJson(const R& record) {
  if (!qelAprsRecordIsFinite(record))
    throw QelAprsJsonEncodeError("a record holding a non-finite number has no JSON form");
  return qelRecordToJson(record);
}
