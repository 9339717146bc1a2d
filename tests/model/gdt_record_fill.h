#pragma once
// Test helper: fills every field of a record (nested records, lists, sets and maps included)
// with distinct values, so round trips and golden texts cover the whole field table.

#include <cstdint>
#include <iterator>
#include <string>

#include "common/record_fields.h"

namespace gdt_record_fill {

template <class T>
void fill(T& value, int& counter) {
  using namespace record_fields_detail;
  ++counter;
  if constexpr (IsOptional<T>::value) {
    --counter;
    // Assigned rather than emplaced: clang does not count a record nested in its enclosing one as
    // default-constructible for emplace().
    value = typename T::value_type{};
    fill(*value, counter);
  } else if constexpr (std::is_same_v<T, bool>) {
    value = counter % 2 == 0;
  } else if constexpr (std::is_integral_v<T>) {
    value = T(counter);
  } else if constexpr (std::is_floating_point_v<T>) {
    value = counter + 0.25;
  } else if constexpr (std::is_same_v<T, std::string>) {
    value = "t" + std::to_string(counter);
  } else if constexpr (QelStringEnum<T>) {
    constexpr auto count = std::size(QelEnumStrings<T>::values);
    value = QelEnumStrings<T>::values[size_t(counter) % count].first;
  } else if constexpr (std::is_same_v<T, QelDate>) {
    value = QelDate::fromUnixMillis(1765900000000 + counter * 1001);
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    value = QelLocation{counter + 0.5, -counter - 0.125};
  } else if constexpr (std::is_same_v<T, QelBytes>) {
    value = QelBytes{{uint8_t(counter), 0xFF, 0x00}};
  } else if constexpr (QelRecord<T>) {
    --counter;
    qelForEachField<T>([&](const auto& field) { fill(value.*(field.member), counter); });
  } else if constexpr (IsVector<T>::value) {
    --counter;
    value.resize(2);
    for (auto& element : value) fill(element, counter);
  } else if constexpr (IsSet<T>::value) {
    --counter;
    for (int i = 0; i < 2; ++i) {
      typename T::value_type element{};
      fill(element, counter);
      value.insert(element);
    }
  } else if constexpr (IsMap<T>::value) {
    --counter;
    for (int i = 0; i < 2; ++i) {
      typename T::key_type key{};
      fill(key, counter);
      fill(value[key], counter);
    }
  } else {
    static_assert(sizeof(T) == 0, "no filler for this field type");
  }
}

template <class R>
R filled() {
  R record;
  int counter = 0;
  fill(record, counter);
  return record;
}

}  // namespace gdt_record_fill
