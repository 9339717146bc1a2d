#pragma once
// A value of every field type of the records, that no empty record holds, and records with every
// field so set: for tests that walk a record's fields.

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "common/record_fields.h"
#include "model/record_delta.h"

namespace record_samples {

using record_fields_detail::IsMap;
using record_fields_detail::IsVector;

template <QelRecord R>
R everyField();

// A value of each field type that no empty record holds; `variant` picks another one.
template <class T>
T sample(int variant = 0) {
  if constexpr (record_delta_detail::IsStdOptional<T>::value) {
    return T(sample<typename T::value_type>(variant));
  } else if constexpr (std::is_same_v<T, bool>) {
    return variant % 2 == 0;
  } else if constexpr (std::is_enum_v<T>) {
    return T(1 + variant % 2);
  } else if constexpr (std::is_integral_v<T>) {
    return T(variant % 2 ? -987654321012 : 42);
  } else if constexpr (std::is_floating_point_v<T>) {
    // A decimal, a real of no short decimal form and a negative zero.
    return std::array<T, 3>{T(-123.456), T(std::sqrt(2.0)), T(-0.0)}[variant % 3];
  } else if constexpr (std::is_same_v<T, QelDate>) {
    return QelDate::fromUnixSeconds(1'750'000'000.125 + variant);
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    return QelLocation{51.123456789, -0.5 - variant};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return variant % 2 ? std::string("a text longer than a short string's room, é") : "TVL123";
  } else if constexpr (QelRawText<T>) {
    return T{sample<std::string>(variant)};
  } else if constexpr (IsVector<T>::value) {
    return T{sample<typename T::value_type>(variant), sample<typename T::value_type>(variant + 1)};
  } else if constexpr (IsMap<T>::value) {
    using K = typename T::key_type;
    using V = typename T::mapped_type;
    if constexpr (std::is_same_v<K, std::string>)
      return T{{"first", sample<V>(variant)}, {"second é", sample<V>(variant + 1)}};
    else
      return T{{-3, sample<V>(variant)}, {7, sample<V>(variant + 1)}};
  } else if constexpr (QelRecord<T>) {
    return everyField<T>();
  } else {
    static_assert(sizeof(T) == 0, "no sample for this field type");
  }
}

template <QelRecord R>
R everyField() {
  R record{};
  int variant = 0;
  qelForEachField<R>([&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    record.*(field.member) = sample<T>(variant++);
  });
  return record;
}

}  // namespace record_samples
