#pragma once
// A record written as its difference from another of its kind (the base): the fields that differ,
// each in a compact byte form, nested records again as their own differences. A stored point keeps
// its per-kind record so: most reports of a target differ from the one before in a few fields, and
// a whole record is a few kilobytes. Reading applies the difference to a copy of the base and gives
// back a record equal to the one written, field for field (a real's sign of zero too).
//
// The form, appended to a byte string: for every field that differs, its index in the field table
// (with kAbsent set for an optional that is absent, which then has no value) and its value; then
// kEnd. Values: bools as a byte, integers and enumerations as zig-zag varints, reals and dates as
// decimals where they are (see putReal), locations as their 16 bytes, texts as a varint length and
// the bytes, an optional as its value, a boxed or optional record after a byte (1 whole, 2 written
// as its difference from the base's), a nested record as its difference; any other field type
// (lists, maps) as the text of its JSON form. Lists and maps are so kept in their JSON form: what
// reads back is what that form gives (a text of malformed UTF-8 in a list comes back repaired, as
// the JSON form writes it), while the test for a difference compares them element by element as
// it compares fields, so that a list's -0.0 and 0.0 differ too.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/location.h"
#include "common/record_fields.h"
#include "model/records/record_box.h"

namespace record_delta_detail {

constexpr uint8_t kEnd = 0xFF;
// Marks the entry of an optional field that is absent, in place of its value.
constexpr uint8_t kAbsent = 0x80;

template <class T>
struct IsStdOptional : std::false_type {};
template <class T>
struct IsStdOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStdOptional<QelRecordBox<T>> : std::true_type {};

// An empty record of each kind, to write a whole record against.
template <class R>
const R& empty() {
  static const R record{};
  return record;
}

template <class T>
bool same(const T& a, const T& b);

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

// A list or a map, compared element by element (a list of flags has no reals to tell apart).
template <class T>
concept ListOrMap = std::ranges::sized_range<T> && !std::is_same_v<T, std::string> &&
                    !std::is_same_v<T, std::vector<bool>>;

template <class R>
bool sameRecord(const R& a, const R& b) {
  bool equal = true;
  qelForEachField<R>([&](const auto& field) {
    if (equal) equal = same(a.*(field.member), b.*(field.member));
  });
  return equal;
}

// Equality that tells -0.0 from 0.0, so that a difference keeps the sign of a zero.
template <class T>
bool same(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  } else if constexpr (std::is_same_v<T, QelDate>) {
    return same(a.sinceReference, b.sinceReference);
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    return same(a.latitude, b.latitude) && same(a.longitude, b.longitude);
  } else if constexpr (IsStdOptional<T>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
  } else if constexpr (QelRecord<T>) {
    return sameRecord(a, b);
  } else if constexpr (IsPair<T>::value) {
    return same(a.first, b.first) && same(a.second, b.second);
  } else if constexpr (ListOrMap<T>) {
    if (std::ranges::size(a) != std::ranges::size(b)) return false;
    auto other = std::ranges::begin(b);
    for (const auto& element : a)
      if (!same(element, *other++)) return false;
    return true;
  } else {
    return a == b;
  }
}

// A signed value as an unsigned one whose varint is short when the value is near zero, and back.
inline uint64_t zigzag(int64_t value) { return (uint64_t(value) << 1) ^ uint64_t(value >> 63); }
inline int64_t unzigzag(uint64_t value) { return int64_t(value >> 1) ^ -int64_t(value & 1); }

// Writes the varint of `value` at `bytes` (room for ten); gives the count written.
inline size_t varintAt(char* bytes, uint64_t value) {
  size_t count = 0;
  while (value >= 0x80) {
    bytes[count++] = char(uint8_t(value) | 0x80);
    value >>= 7;
  }
  bytes[count++] = char(uint8_t(value));
  return count;
}

// Written into a buffer of its own and appended at once: a byte at a time costs a call each.
inline void putVarint(std::string& out, uint64_t value) {
  char bytes[10];
  out.append(bytes, varintAt(bytes, value));
}

inline uint64_t getVarint(const uint8_t*& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *at++;
    value |= uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
}

template <class T>
void putRaw(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
void getRaw(const uint8_t*& at, T& value) {
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
}

inline void putText(std::string& out, std::string_view text) {
  putVarint(out, text.size());
  out.append(text);
}

inline std::string_view getText(const uint8_t*& at) {
  const size_t size = size_t(getVarint(at));
  const std::string_view text(reinterpret_cast<const char*>(at), size);
  at += size;
  return text;
}

// Reals are mostly decimals of few places (a decoder's text, or a count of tenths): such a real
// goes as its count of 10^-places, after a byte of the places, when that gives it back bit for
// bit; any other (and -0.0) as its 8 bytes after kRawReal. A date goes so as its distance from its
// base's.
constexpr uint8_t kRawReal = 0xFF;
constexpr double kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// Writes `value` against `base` at `bytes` (room for kMaxRealBytes); gives the count written.
constexpr size_t kMaxRealBytes = 11;
inline size_t realAt(char* bytes, double value, double base) {
  const double difference = value - base;
  // A whole number of the base's distance, as most are, without the search below (which would
  // find it at no places).
  if (std::fabs(difference) < 9.0e15) {
    const double count = double(int64_t(difference));
    if (count == difference) {
      const double back = base + count;
      if (std::memcmp(&back, &value, sizeof value) == 0) {
        bytes[0] = 0;
        return 1 + varintAt(bytes + 1, zigzag(int64_t(count)));
      }
    }
  }
  for (uint8_t places = 0; places < std::size(kPowersOfTen); ++places) {
    const double scaled = difference * kPowersOfTen[places];
    if (!(std::fabs(scaled) < 9.0e15)) break;
    const double count = std::nearbyint(scaled);
    const double back = base + count / kPowersOfTen[places];
    if (std::memcmp(&back, &value, sizeof value) == 0) {
      bytes[0] = char(places);
      return 1 + varintAt(bytes + 1, zigzag(int64_t(count)));
    }
  }
  bytes[0] = char(kRawReal);
  std::memcpy(bytes + 1, &value, sizeof value);
  return 1 + sizeof value;
}

inline void putReal(std::string& out, double value, double base) {
  char bytes[kMaxRealBytes];
  out.append(bytes, realAt(bytes, value, base));
}

inline double getReal(const uint8_t*& at, double base) {
  const uint8_t places = *at++;
  if (places == kRawReal) {
    double value = 0;
    getRaw(at, value);
    return value;
  }
  return base + double(unzigzag(getVarint(at))) / kPowersOfTen[places];
}

template <QelRecord R>
void writeDifference(const R& base, const R& record, std::string& out);
template <QelRecord R>
void readDifference(R& record, const uint8_t*& at);

// `value` in the form of its type; a nested record as its difference from `base`.
template <class T>
void putValue(std::string& out, const T& base, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out.push_back(char(value ? 1 : 0));
  } else if constexpr (std::is_integral_v<T>) {
    putVarint(out, zigzag(int64_t(value)));
  } else if constexpr (std::is_enum_v<T>) {
    putValue(out, std::underlying_type_t<T>{}, std::underlying_type_t<T>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    putReal(out, double(value), 0.0);
  } else if constexpr (std::is_same_v<T, QelDate>) {
    putReal(out, value.sinceReference, base.sinceReference);
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    putRaw(out, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    putText(out, value);
  } else if constexpr (QelRawText<T>) {
    putText(out, value.rawValue);
  } else if constexpr (IsStdOptional<T>::value) {
    // Present: an absent one is told by its field's entry.
    using U = typename T::value_type;
    if constexpr (QelRecord<U>) {
      if (base) {
        out.push_back(2);
        writeDifference(*base, *value, out);
      } else {
        out.push_back(1);
        writeDifference(empty<U>(), *value, out);
      }
    } else {
      putValue(out, base ? *base : U{}, *value);
    }
  } else if constexpr (QelRecord<T>) {
    writeDifference(base, value, out);
  } else {
    putText(out, qelEncodeJson(value).jsonText());
  }
}

template <class U>
U& mutableValue(std::optional<U>& value) {
  return *value;
}
template <class U>
U& mutableValue(QelRecordBox<U>& value) {
  return value.mutate();
}

// Reads a value written by putValue into `value`, which holds the base the value was written
// against.
template <class T>
void getValue(const uint8_t*& at, T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    value = *at++ != 0;
  } else if constexpr (std::is_integral_v<T>) {
    value = T(unzigzag(getVarint(at)));
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> raw{};
    getValue(at, raw);
    value = T(raw);
  } else if constexpr (std::is_floating_point_v<T>) {
    value = T(getReal(at, 0.0));
  } else if constexpr (std::is_same_v<T, QelDate>) {
    value.sinceReference = getReal(at, value.sinceReference);
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    getRaw(at, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    value = std::string(getText(at));
  } else if constexpr (QelRawText<T>) {
    value.rawValue = std::string(getText(at));
  } else if constexpr (IsStdOptional<T>::value) {
    using U = typename T::value_type;
    // Assigned from U{} rather than emplaced: clang does not count a record nested in its
    // enclosing one as default-constructible for emplace().
    if constexpr (QelRecord<U>) {
      if (*at++ == 1) value = U{};
      readDifference(mutableValue(value), at);
    } else {
      if (!value) value = U{};
      getValue(at, mutableValue(value));
    }
  } else if constexpr (QelRecord<T>) {
    readDifference(value, at);
  } else {
    value = qelDecodeJson<T>(*QelJsonValue::parse(getText(at)), "");
  }
}

template <QelRecord R>
void writeDifference(const R& base, const R& record, std::string& out) {
  static_assert(decltype(R::fieldTable())::size < kAbsent);
  uint8_t index = 0;
  qelForEachField<R>([&](const auto& field) {
    const auto& value = record.*(field.member);
    const auto& was = base.*(field.member);
    if (!same(was, value)) {
      if constexpr (IsStdOptional<std::decay_t<decltype(value)>>::value) {
        if (!value) {
          out.push_back(char(index | kAbsent));
          ++index;
          return;
        }
      }
      out.push_back(char(index));
      putValue(out, was, value);
    }
    ++index;
  });
  out.push_back(char(kEnd));
}

template <QelRecord R>
void readDifference(R& record, const uint8_t*& at) {
  for (uint8_t entry = *at++; entry != kEnd; entry = *at++) {
    const uint8_t next = entry & ~kAbsent;
    uint8_t index = 0;
    qelForEachField<R>([&](const auto& field) {
      if (index++ != next) return;
      auto& value = record.*(field.member);
      if constexpr (IsStdOptional<std::decay_t<decltype(value)>>::value) {
        if (entry & kAbsent) {
          value.reset();
          return;
        }
      }
      getValue(at, value);
    });
  }
}

}  // namespace record_delta_detail

// Appends the difference of `record` from `base` to `out`.
template <QelRecord R>
void qelWriteRecordDifference(const R& base, const R& record, std::string& out) {
  record_delta_detail::writeDifference(base, record, out);
}

// Applies the difference at `at` to `record`, which holds the base it was written against; returns
// the first byte past it.
template <QelRecord R>
const uint8_t* qelApplyRecordDifference(R& record, const uint8_t* at) {
  record_delta_detail::readDifference(record, at);
  return at;
}
