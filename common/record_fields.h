#pragma once
// Records with many optional fields are declared once, as a field table, and the routine parts are
// generated from it: the hash, the JSON form, and the "a field set in the newer record wins" part
// of the merge. Equality is the defaulted operator== (memberwise, in declaration order). Only each
// record's exceptions are written by hand.
//
// Declaring a record:
//
//   #define QEL_SONDE_FIELDS(F)  F(std::optional<std::string>, type)  F(std::optional<double>,
//     altitude)  F(QelSonde::Extras, extras)     (a type with commas needs an alias; one field
//     per line with a trailing backslash in real code)
//
//   struct QelSonde {
//     using Extras = std::map<std::string, QelJsonValue>;
//     QEL_RECORD_FIELDS(QelSonde, QEL_SONDE_FIELDS)
//     friend bool operator==(const QelSonde&, const QelSonde&) = default;
//   };
//
// The JSON form is an object with one member per field, named as the field, in declaration order;
// absent optionals are left out (never null). Reading: a missing or null member leaves an optional
// field absent; a non-optional field is required; a member of the wrong type fails the whole record
// with QelJsonDecodeError. Unknown members are ignored. Dates are integer milliseconds since 1970;
// a date before the far past or after the far future (QelDate) reads as that far-off date.
//
// Supported field types: bool, integers, double (must be finite: a non-finite value never enters a
// record, and is refused when read), std::string, QelDate, QelLocation, QelUuid, QelJsonValue,
// enumerations with a QelEnumStrings table, text codes (QelRawText), QelBytes (Base64 text),
// nested records with a field table, std::optional, std::vector, std::set, std::map keyed by
// integers (written as decimal text) or strings, and types with a plain form (QelPlainFormField).
// Optional list elements are written as null in their place.
//
// qelRecordFromJsonText<R>(text) reads a record straight from text: the same record as
// qelRecordFromJson<R>(*QelJsonValue::parse(text)), or the same QelJsonDecodeError.

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/json_decode_error.h"
#include "common/json_value.h"
#include "common/location.h"
#include "common/record_json_reader.h"
#include "common/uuid.h"

// ---------------------------------------------------------------------------------------------
// Field tables

template <class Record, class T>
struct QelField {
  using Type = T;
  const char* name;
  T Record::*member;
  size_t nameLength;  // of `name`, so that comparing names need not measure them
};

// A record's field descriptors: a tuple with one constructor and nothing else. std::tuple's
// constrained constructors cost seconds of compile time per record of fifty fields, in every file
// that includes the record.
template <size_t I, class F>
struct QelFieldSlot {
  F field;
};

template <class Indices, class... Fs>
struct QelFieldSlots;

template <size_t... I, class... Fs>
struct QelFieldSlots<std::index_sequence<I...>, Fs...> : QelFieldSlot<I, Fs>... {
  constexpr explicit QelFieldSlots(const Fs&... fields) : QelFieldSlot<I, Fs>{fields}... {}
};

template <class... Fs>
struct QelFieldTable : QelFieldSlots<std::index_sequence_for<Fs...>, Fs...> {
  static constexpr size_t size = sizeof...(Fs);

  constexpr QelFieldTable(const Fs&... fields)  // NOLINT: built from a braced list of fields
      : QelFieldSlots<std::index_sequence_for<Fs...>, Fs...>(fields...) {}

  // fn(field...) over every descriptor, in declaration order.
  template <class Fn>
  constexpr decltype(auto) apply(Fn&& fn) const {
    return applyIndexed(fn, std::index_sequence_for<Fs...>{});
  }

  template <size_t I>
  constexpr const auto& get() const {
    return slot<I>(*this);
  }

 private:
  template <size_t I, class F>
  static constexpr const F& slot(const QelFieldSlot<I, F>& s) {
    return s.field;
  }
  template <class Fn, size_t... I>
  constexpr decltype(auto) applyIndexed(Fn& fn, std::index_sequence<I...>) const {
    return fn(slot<I>(*this)...);
  }
};

template <class... Fs>
QelFieldTable(Fs...) -> QelFieldTable<Fs...>;

#define QEL_RECORD_MEMBER_(type, name) type name{};
#define QEL_RECORD_DESCRIPTOR_(type, name) QelField<QelRecordSelf_, type>{#name, &QelRecordSelf_::name, sizeof(#name) - 1},

// Declares the members of `Record` from the field list and its table of descriptors.
#define QEL_RECORD_FIELDS(Record, FIELDS)                                    \
  FIELDS(QEL_RECORD_MEMBER_)                                                 \
  using QelRecordSelf_ = Record;                                             \
  static constexpr auto fieldTable() {                                       \
    return QelFieldTable{FIELDS(QEL_RECORD_DESCRIPTOR_)};                    \
  }

template <class T>
concept QelRecord = requires { T::fieldTable(); };

// A field type held in a form of its own but hashed, written and read as a plain type: it names
// that type PlainForm, gives its value by plainForm() and is made from it. A list of records kept
// compactly is hashed and written exactly as the std::vector of the records.
template <class T>
concept QelPlainFormField = requires(const T& value) {
  typename T::PlainForm;
  { value.plainForm() } -> std::convertible_to<typename T::PlainForm>;
} && std::constructible_from<T, typename T::PlainForm>;

// The table is built once, at compile time, not on every walk over the fields.
template <class Record>
inline constexpr auto qelFieldTable = Record::fieldTable();

template <class Record, class Fn>
constexpr void qelForEachField(Fn&& fn) {
  qelFieldTable<Record>.apply([&](const auto&... field) { (fn(field), ...); });
}

// ---------------------------------------------------------------------------------------------
// Enumerations with string raw values: specialise QelEnumStrings<E> with
//   static constexpr std::pair<E, std::string_view> values[] = {{E::a, "a"}, ...};

template <class E>
struct QelEnumStrings;

template <class E>
concept QelStringEnum = std::is_enum_v<E> && requires { QelEnumStrings<E>::values; };

template <QelStringEnum E>
constexpr std::string_view qelToString(E value) {
  for (const auto& [v, text] : QelEnumStrings<E>::values)
    if (v == value) return text;
  return {};
}

template <QelStringEnum E>
constexpr std::optional<E> qelFromString(std::string_view text) {
  for (const auto& [v, t] : QelEnumStrings<E>::values)
    if (t == text) return v;
  return std::nullopt;
}

// Text codes held as a record of one text, `rawValue` (any text accepted unchanged), written as
// the bare text: struct Code { std::string rawValue; friend bool operator==(...) = default; };
template <class T>
concept QelRawText = requires(const T& v) {
  { v.rawValue } -> std::same_as<const std::string&>;
} && std::is_aggregate_v<T> && sizeof(T) == sizeof(std::string);

// Raw bytes that are written as Base64 text.
struct QelBytes {
  std::vector<uint8_t> data;
  friend auto operator<=>(const QelBytes&, const QelBytes&) = default;
};

std::string qelBase64Encode(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> qelBase64Decode(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Hashing: every field in declaration order, an optional as a presence marker (0 or 1) followed by
// the value when present.

class QelHasher {
 public:
  void combine(uint64_t value) {
    state_ ^= value + 0x9E3779B97F4A7C15ull + (state_ << 6) + (state_ >> 2);
  }
  void combineBytes(std::string_view bytes);
  size_t finish() const { return size_t(state_); }

 private:
  uint64_t state_ = 0xCBF29CE484222325ull;
};

template <class T>
void qelHashValue(QelHasher& h, const T& value);

template <QelRecord R>
void qelHashRecord(QelHasher& h, const R& record) {
  qelForEachField<R>([&](const auto& field) { qelHashValue(h, record.*(field.member)); });
}

template <QelRecord R>
size_t qelRecordHash(const R& record) {
  QelHasher h;
  qelHashRecord(h, record);
  return h.finish();
}

namespace record_fields_detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
// An optional field held in another form than its value (a packed record): read into a value
// first, which the field then takes.
template <class T> struct IsPacked : std::false_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class T> struct IsSet<std::set<T>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class V> struct IsMap<std::map<K, V>> : std::true_type {};
}  // namespace record_fields_detail

template <class T>
void qelHashValue(QelHasher& h, const T& value) {
  using namespace record_fields_detail;
  if constexpr (IsOptional<T>::value) {
    h.combine(value.has_value() ? 1 : 0);
    if (value) qelHashValue(h, *value);
  } else if constexpr (std::is_same_v<T, bool>) {
    h.combine(value ? 1 : 0);
  } else if constexpr (std::is_integral_v<T>) {
    h.combine(uint64_t(int64_t(value)));
  } else if constexpr (std::is_enum_v<T>) {
    h.combine(uint64_t(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    const double d = value == 0 ? 0.0 : double(value);  // -0.0 hashes as 0.0
    uint64_t bits;
    static_assert(sizeof bits == sizeof d);
    std::memcpy(&bits, &d, sizeof bits);
    h.combine(bits);
  } else if constexpr (std::is_same_v<T, std::string>) {
    h.combineBytes(value);
  } else if constexpr (QelRawText<T>) {
    h.combineBytes(value.rawValue);
  } else if constexpr (std::is_same_v<T, QelDate>) {
    qelHashValue(h, value.sinceReference);
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    qelHashValue(h, value.latitude);
    qelHashValue(h, value.longitude);
  } else if constexpr (std::is_same_v<T, QelUuid>) {
    h.combineBytes(std::string_view(reinterpret_cast<const char*>(value.bytes.data()), 16));
  } else if constexpr (std::is_same_v<T, QelJsonValue>) {
    h.combine(value.hash());
  } else if constexpr (std::is_same_v<T, QelBytes>) {
    h.combineBytes(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  } else if constexpr (QelPlainFormField<T>) {
    qelHashValue(h, typename T::PlainForm(value.plainForm()));
  } else if constexpr (QelRecord<T>) {
    qelHashRecord(h, value);
  } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
    h.combine(value.size());
    for (const auto& element : value) qelHashValue(h, element);
  } else if constexpr (IsMap<T>::value) {
    h.combine(value.size());
    for (const auto& [k, v] : value) {
      qelHashValue(h, k);
      qelHashValue(h, v);
    }
  } else {
    static_assert(sizeof(T) == 0, "no hash for this field type");
  }
}

// ---------------------------------------------------------------------------------------------
// JSON

template <class T>
QelJsonValue qelEncodeJson(const T& value);
template <class T>
T qelDecodeJson(const QelJsonValue& json, const char* name);

namespace record_fields_detail {
// A real, location or date with a NaN or infinite part has no JSON form; records hold it as absent.
template <class T>
bool isFiniteScalar(const T& value) {
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
  else if constexpr (std::is_same_v<T, QelLocation>)
    return std::isfinite(value.latitude) && std::isfinite(value.longitude);
  else if constexpr (std::is_same_v<T, QelDate>) return std::isfinite(value.sinceReference);
  else return true;
}
}  // namespace record_fields_detail

template <QelRecord R>
QelJsonValue qelRecordToJson(const R& record) {
  std::vector<QelJsonValue::Member> members;
  members.reserve(decltype(R::fieldTable())::size);
  qelForEachField<R>([&](const auto& field) {
    const auto& value = record.*(field.member);
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (record_fields_detail::IsOptional<T>::value) {
      if (!value) return;
      const auto& present = *value;  // a packed record unpacks here, once
      if (!record_fields_detail::isFiniteScalar(present)) return;  // non-finite: absent
      members.push_back({field.name, qelEncodeJson(present)});
    } else {
      members.push_back({field.name, qelEncodeJson(value)});
    }
  });
  return QelJsonValue::object(std::move(members));
}

template <QelRecord R>
R qelRecordFromJson(const QelJsonValue& json) {
  if (!json.isObject()) throw QelJsonDecodeError("expected an object");
  R record;
  // Records are written in field order, so the next unread member is tried first. That gives the
  // same member as find() (the first of repeated keys): while the text keeps to field order, the
  // members before `next` hold the names of earlier fields. After a member out of order, find().
  const auto& members = json.members();
  size_t next = 0;
  bool inOrder = true;
  qelForEachField<R>([&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    const QelJsonValue* member = nullptr;
    const std::string_view name(field.name, field.nameLength);
    if (inOrder && next < members.size() && members[next].key == name) {
      member = &members[next++].value;
    } else {
      member = json.find(name);
      if (member) inOrder = false;
    }
    if constexpr (record_fields_detail::IsOptional<T>::value) {
      if (member && !member->isNull())
        record.*(field.member) = qelDecodeJson<typename T::value_type>(*member, field.name);
    } else {
      if (!member || member->isNull())
        throw QelJsonDecodeError(std::string("missing member \"") + field.name + "\"");
      record.*(field.member) = qelDecodeJson<T>(*member, field.name);
    }
  });
  return record;
}

namespace record_fields_detail {
[[noreturn]] void throwWrongType(const char* name, const char* expected);
template <class T>
std::optional<T> exactInteger(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}
// Decimal integer text as written for integer map keys ("-12", "7"); nothing else.
bool parseIntKey(std::string_view text, int64_t& out);
template <class K>
std::string mapKeyText(const K& key) {
  if constexpr (std::is_same_v<K, std::string>) return key;
  else return std::to_string(key);
}
template <class K>
K mapKeyFromText(std::string_view text, const char* name) {
  if constexpr (std::is_same_v<K, std::string>) {
    return std::string(text);
  } else {
    static_assert(std::is_integral_v<K>);
    int64_t parsed = 0;
    if (!parseIntKey(text, parsed) || parsed < int64_t(std::numeric_limits<K>::min()) ||
        parsed > int64_t(std::numeric_limits<K>::max()))
      throwWrongType(name, "an integer key");
    return K(parsed);
  }
}
}  // namespace record_fields_detail

template <class T>
QelJsonValue qelEncodeJson(const T& value) {
  using namespace record_fields_detail;
  if constexpr (IsOptional<T>::value) {
    // Only inside lists: an absent entry is written as null, so positions are kept.
    return value ? qelEncodeJson(*value) : QelJsonValue();
  } else if constexpr (std::is_same_v<T, bool>) {
    return QelJsonValue::boolean(value);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t))
      if (value > uint64_t(std::numeric_limits<int64_t>::max()))
        return QelJsonValue::numberText(std::to_string(value));
    return QelJsonValue::integer(int64_t(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return QelJsonValue::number(double(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return QelJsonValue::string(value);
  } else if constexpr (QelRawText<T>) {
    return QelJsonValue::string(value.rawValue);
  } else if constexpr (QelStringEnum<T>) {
    return QelJsonValue::string(std::string(qelToString(value)));
  } else if constexpr (std::is_same_v<T, QelDate>) {
    return QelJsonValue::integer(value.unixMillis());
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    return value.toJson();
  } else if constexpr (std::is_same_v<T, QelUuid>) {
    return QelJsonValue::string(value.text());
  } else if constexpr (std::is_same_v<T, QelJsonValue>) {
    return value;
  } else if constexpr (std::is_same_v<T, QelBytes>) {
    return QelJsonValue::string(qelBase64Encode(value.data));
  } else if constexpr (QelPlainFormField<T>) {
    return qelEncodeJson(typename T::PlainForm(value.plainForm()));
  } else if constexpr (QelRecord<T>) {
    return qelRecordToJson(value);
  } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
    std::vector<QelJsonValue> elements;
    elements.reserve(value.size());
    for (const auto& element : value) elements.push_back(qelEncodeJson(element));
    return QelJsonValue::array(std::move(elements));
  } else if constexpr (IsMap<T>::value) {
    std::vector<QelJsonValue::Member> members;
    members.reserve(value.size());
    for (const auto& [k, v] : value) members.push_back({mapKeyText(k), qelEncodeJson(v)});
    return QelJsonValue::object(std::move(members));
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this field type");
  }
}

template <class T>
T qelDecodeJson(const QelJsonValue& json, const char* name) {
  using namespace record_fields_detail;
  if constexpr (IsOptional<T>::value) {
    if (json.isNull()) return T();
    return qelDecodeJson<typename T::value_type>(json, name);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!json.isBool()) throwWrongType(name, "a boolean");
    return *json.boolValue();
  } else if constexpr (std::is_integral_v<T>) {
    if (!json.isNumber()) throwWrongType(name, "an integer");
    // Plain decimal text is read exactly over the type's whole range (a double would not be).
    if (const auto exact = exactInteger<T>(json.text())) return *exact;
    const auto v = json.intValue();
    if (!v || *v < int64_t(std::numeric_limits<T>::min()) ||
        (std::is_signed_v<T> && *v > int64_t(std::numeric_limits<T>::max())) ||
        (!std::is_signed_v<T> && uint64_t(*v) > uint64_t(std::numeric_limits<T>::max())))
      throwWrongType(name, "an integer in range");
    return T(*v);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!json.isNumber()) throwWrongType(name, "a number");
    const auto v = json.doubleValue();
    if (!v) throwWrongType(name, "a finite number");
    return T(*v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!json.isString()) throwWrongType(name, "a string");
    return std::string(json.text());
  } else if constexpr (QelRawText<T>) {
    if (!json.isString()) throwWrongType(name, "a string");
    return T{std::string(json.text())};
  } else if constexpr (QelStringEnum<T>) {
    if (!json.isString()) throwWrongType(name, "a string");
    const auto v = qelFromString<T>(json.text());
    if (!v) throwWrongType(name, "a known value");
    return *v;
  } else if constexpr (std::is_same_v<T, QelDate>) {
    if (!json.isNumber()) throwWrongType(name, "a date in milliseconds");
    const auto v = json.intValue();
    if (!v) throwWrongType(name, "a date in whole milliseconds");
    return QelDate::fromUnixMillisWithinCalendar(*v);
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    return QelLocation::fromJson(json);
  } else if constexpr (std::is_same_v<T, QelUuid>) {
    if (!json.isString()) throwWrongType(name, "a UUID string");
    const auto v = QelUuid::parse(json.text());
    if (!v) throwWrongType(name, "a UUID string");
    return *v;
  } else if constexpr (std::is_same_v<T, QelJsonValue>) {
    return json;
  } else if constexpr (std::is_same_v<T, QelBytes>) {
    if (!json.isString()) throwWrongType(name, "Base64 text");
    auto v = qelBase64Decode(json.text());
    if (!v) throwWrongType(name, "Base64 text");
    return QelBytes{std::move(*v)};
  } else if constexpr (QelPlainFormField<T>) {
    return T(qelDecodeJson<typename T::PlainForm>(json, name));
  } else if constexpr (QelRecord<T>) {
    return qelRecordFromJson<T>(json);
  } else if constexpr (IsVector<T>::value) {
    if (!json.isArray()) throwWrongType(name, "an array");
    T out;
    out.reserve(json.elements().size());
    for (const auto& e : json.elements())
      out.push_back(qelDecodeJson<typename T::value_type>(e, name));
    return out;
  } else if constexpr (IsSet<T>::value) {
    if (!json.isArray()) throwWrongType(name, "an array");
    T out;
    for (const auto& e : json.elements()) out.insert(qelDecodeJson<typename T::value_type>(e, name));
    return out;
  } else if constexpr (IsMap<T>::value) {
    if (!json.isObject()) throwWrongType(name, "an object");
    T out;
    for (const auto& m : json.members())
      out[mapKeyFromText<typename T::key_type>(m.key, name)] =
          qelDecodeJson<typename T::mapped_type>(m.value, name);
    return out;
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this field type");
  }
}

// ---------------------------------------------------------------------------------------------
// Writing the JSON text of a record directly, without building the value tree first: the same text
// as qelRecordToJson(record).jsonText(), at a fraction of the cost (the history writes every
// record it keeps).

template <class T>
void qelAppendJson(std::string& out, const T& value);

namespace record_fields_detail {
// Numbers are written as QelJsonValue::integer / number write them, straight into the text.
inline void appendChars(std::string& out, const char* begin, const char* end) {
  out.append(begin, static_cast<size_t>(end - begin));
}
inline void appendInteger(std::string& out, int64_t value) {
  char buffer[24];
  appendChars(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}
inline void appendUnsigned(std::string& out, uint64_t value) {
  char buffer[24];
  appendChars(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}
inline void appendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null", 4);
    return;
  }
  char buffer[32];
  appendChars(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}
// A text that may need repair: quoted as it stands when valid UTF-8, as QelJsonValue::string
// writes it otherwise.
inline void appendText(std::string& out, std::string_view text) {
  if (qelJsonIsValidUtf8(text)) qelJsonAppendQuoted(out, text);
  else QelJsonValue::string(std::string(text)).appendJsonText(out);
}
// `,"name":` in one append. Field names are identifiers, so they never need an escape.
inline void appendMemberName(std::string& out, bool comma, const char* name, size_t length) {
  char buffer[64];
  if (length + 4 > sizeof buffer) {
    if (comma) out.push_back(',');
    qelJsonAppendQuoted(out, std::string_view(name, length));
    out.push_back(':');
    return;
  }
  char* p = buffer;
  if (comma) *p++ = ',';
  *p++ = '"';
  std::memcpy(p, name, length);
  p += length;
  *p++ = '"';
  *p++ = ':';
  appendChars(out, buffer, p);
}
}  // namespace record_fields_detail

template <QelRecord R>
void qelRecordAppendJson(std::string& out, const R& record) {
  out.push_back('{');
  bool first = true;
  const auto member = [&](const char* name, size_t nameLength) {
    record_fields_detail::appendMemberName(out, !first, name, nameLength);
    first = false;
  };
  qelForEachField<R>([&](const auto& field) {
    const auto& value = record.*(field.member);
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (record_fields_detail::IsOptional<T>::value) {
      if (!value) return;
      const auto& present = *value;  // a packed record unpacks here, once
      if (!record_fields_detail::isFiniteScalar(present)) return;
      member(field.name, field.nameLength);
      qelAppendJson(out, present);
    } else {
      member(field.name, field.nameLength);
      qelAppendJson(out, value);
    }
  });
  out.push_back('}');
}

template <QelRecord R>
std::string qelRecordToJsonText(const R& record) {
  // Records of one type write texts of similar length: start at the last one's size.
  thread_local size_t lastSize = 512;
  std::string out;
  out.reserve(lastSize);
  qelRecordAppendJson(out, record);
  lastSize = std::clamp<size_t>(out.size(), 512, size_t{1} << 16);
  return out;
}

template <class T>
void qelAppendJson(std::string& out, const T& value) {
  using namespace record_fields_detail;
  if constexpr (IsOptional<T>::value) {
    // Only inside lists: an absent entry is written as null, so positions are kept.
    if (value) qelAppendJson(out, *value);
    else out.append("null", 4);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value) out.append("true", 4);
    else out.append("false", 5);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_unsigned_v<T>) appendUnsigned(out, uint64_t(value));
    else appendInteger(out, int64_t(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    appendDouble(out, double(value));
  } else if constexpr (std::is_same_v<T, QelDate>) {
    appendInteger(out, value.unixMillis());
  } else if constexpr (std::is_same_v<T, std::string>) {
    appendText(out, value);
  } else if constexpr (QelRawText<T>) {
    appendText(out, value.rawValue);
  } else if constexpr (QelStringEnum<T>) {
    appendText(out, qelToString(value));
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    out.append("{\"latitude\":", 12);
    appendDouble(out, value.latitude);
    out.append(",\"longitude\":", 13);
    appendDouble(out, value.longitude);
    out.push_back('}');
  } else if constexpr (std::is_same_v<T, QelUuid>) {
    appendText(out, value.text());
  } else if constexpr (std::is_same_v<T, QelJsonValue>) {
    value.appendJsonText(out);
  } else if constexpr (std::is_same_v<T, QelBytes>) {
    appendText(out, qelBase64Encode(value.data));
  } else if constexpr (QelPlainFormField<T>) {
    qelAppendJson(out, typename T::PlainForm(value.plainForm()));
  } else if constexpr (QelRecord<T>) {
    qelRecordAppendJson(out, value);
  } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      qelAppendJson(out, element);
    }
    out.push_back(']');
  } else if constexpr (IsMap<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, v] : value) {
      if (!first) out.push_back(',');
      first = false;
      qelAppendJson(out, mapKeyText(k));
      out.push_back(':');
      qelAppendJson(out, v);
    }
    out.push_back('}');
  } else {
    qelEncodeJson(value).appendJsonText(out);
  }
}

// ---------------------------------------------------------------------------------------------
namespace record_fields_detail {
// Merges name the fields they treat by hand once per report; the names are looked up in a sorted
// table built at compile time, so a merge costs one pass over the fields, not fields x names.
template <class Record>
struct FieldNames {
  using Entry = std::pair<std::string_view, size_t>;  // a field's name and position
  static constexpr size_t count = std::remove_cvref_t<decltype(qelFieldTable<Record>)>::size;

  // By length first: most look-ups are then decided without comparing text.
  static constexpr bool before(const Entry& a, const Entry& b) {
    if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
    for (size_t i = 0; i < a.first.size(); ++i)  // names are short: no call to memcmp
      if (a.first[i] != b.first[i]) return a.first[i] < b.first[i];
    return false;
  }

  static constexpr auto sorted = [] {
    std::array<Entry, count> names{};
    size_t i = 0;
    qelFieldTable<Record>.apply(
        [&](const auto&... f) { ((names[i] = {std::string_view(f.name, f.nameLength), i}, ++i), ...); });
    std::sort(names.begin(), names.end(), before);
    return names;
  }();

  // The positions of the named fields; unknown names select nothing.
  static std::bitset<count> select(std::initializer_list<std::string_view> names) {
    std::bitset<count> selected;
    for (std::string_view name : names) {
      const auto it = std::lower_bound(sorted.begin(), sorted.end(), Entry(name, 0), before);
      if (it != sorted.end() && !before(Entry(name, 0), *it)) selected.set(it->second);
    }
    return selected;
  }
};

template <class Record, class Fn>
void forEachFieldIndexed(Fn&& fn) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (fn(qelFieldTable<Record>.template get<I>(), I), ...);
  }(std::make_index_sequence<FieldNames<Record>::count>{});
}
}  // namespace record_fields_detail

// A set of a record's fields named once, e.g. the group a merge copies whole. Merges run for every
// report, so they keep their sets in function-local statics and pay for the name look-up once.
template <QelRecord R>
class QelFieldSet {
 public:
  QelFieldSet(std::initializer_list<std::string_view> names)
      : selected_(record_fields_detail::FieldNames<R>::select(names)) {}
  bool contains(size_t index) const { return selected_[index]; }

 private:
  std::bitset<record_fields_detail::FieldNames<R>::count> selected_;
};

// Merge: every optional field set in `newer` replaces the held value; absent fields leave it alone.
// Non-optional fields (counters) are left to the record's own merge. `except` names fields the
// record merges by hand (compared by name).

template <QelRecord R>
void qelMergeNewerPresent(R& held, const R& newer, const QelFieldSet<R>& except) {
  record_fields_detail::forEachFieldIndexed<R>([&](const auto& field, size_t index) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    if constexpr (record_fields_detail::IsOptional<T>::value) {
      if (except.contains(index)) return;
      const auto& value = newer.*(field.member);
      if (value) held.*(field.member) = value;
    }
  });
}

template <QelRecord R>
void qelMergeNewerPresent(R& held, const R& newer,
                          std::initializer_list<std::string_view> except = {}) {
  qelMergeNewerPresent(held, newer, QelFieldSet<R>(except));
}

// Copies the named fields from `from` unchanged (absent values clearing held ones): the groups
// that some records take whole from the newer report.
template <QelRecord R>
void qelCopyFields(R& to, const R& from, const QelFieldSet<R>& names) {
  record_fields_detail::forEachFieldIndexed<R>([&](const auto& field, size_t index) {
    if (names.contains(index)) to.*(field.member) = from.*(field.member);
  });
}

template <QelRecord R>
void qelCopyFields(R& to, const R& from, std::initializer_list<std::string_view> names) {
  qelCopyFields(to, from, QelFieldSet<R>(names));
}

// Copies every field but the named ones: a record without its bulky parts (a track without its
// points), so that a new field is copied too without anyone listing it.
template <QelRecord R>
void qelCopyFieldsExcept(R& to, const R& from, const QelFieldSet<R>& except) {
  record_fields_detail::forEachFieldIndexed<R>([&](const auto& field, size_t index) {
    if (!except.contains(index)) to.*(field.member) = from.*(field.member);
  });
}

// ---------------------------------------------------------------------------------------------
// Non-finite values: an optional real, location or date holding NaN or an infinity counts as
// absent. qelDropNonFinite clears such fields (in nested records and lists of records too) and
// tells whether it cleared any; qelHasNonFinite only looks.

namespace record_fields_detail {
template <class T, class Fn>
bool visitNonFinite(T& value, Fn&& onField);

template <QelRecord R, class Fn>
bool visitRecordNonFinite(R& record, Fn&& onField) {
  bool found = false;
  qelForEachField<std::remove_const_t<R>>([&](const auto& field) {
    found = visitNonFinite(record.*(field.member), onField) || found;
  });
  return found;
}

template <class T, class Fn>
bool visitNonFinite(T& value, Fn&& onField) {
  using V = std::remove_const_t<T>;
  if constexpr (IsOptional<V>::value) {
    if (!value) return false;
    if (!isFiniteScalar(*value)) {
      onField(value);
      return true;
    }
    return visitNonFinite(*value, onField);
  } else if constexpr (QelRecord<V>) {
    return visitRecordNonFinite(value, onField);
  } else if constexpr (IsVector<V>::value) {
    if constexpr (QelRecord<typename V::value_type> ||
                  IsOptional<typename V::value_type>::value) {
      bool found = false;
      for (auto& element : value) found = visitNonFinite(element, onField) || found;
      return found;
    }
    return false;
  } else {
    return false;
  }
}
}  // namespace record_fields_detail

template <QelRecord R>
bool qelHasNonFinite(const R& record) {
  return record_fields_detail::visitRecordNonFinite(record, [](const auto&) {});
}

template <QelRecord R>
bool qelDropNonFinite(R& record) {
  return record_fields_detail::visitRecordNonFinite(record, [](auto& field) { field.reset(); });
}

// ---------------------------------------------------------------------------------------------
// Reading a record straight from JSON text. The text our own writer produces (members in field
// order, each once, values of the expected kinds) is read in one pass without a value tree; at
// the first thing outside that form the reader gives up and the text goes through
// QelJsonValue::parse and qelRecordFromJson. Every value the quick reader takes is converted by
// the same steps as qelDecodeJson, so both ways give the same record.

namespace record_fields_detail {
using record_json_reader_detail::QelJsonTextCursor;

template <class T>
bool quickReadValue(QelJsonTextCursor& in, T& out, int depth, std::string& scratch);

template <QelRecord R>
bool quickReadRecord(QelJsonTextCursor& in, R& record, int depth, std::string& scratch) {
  if (depth > record_json_reader_detail::kMaxDepth || !in.take('{')) return false;
  bool ok = true;
  // Whether a member is waiting, its key's text next in the input (its quotation mark taken).
  bool more = !in.take('}');
  if (more && !in.take('"')) return false;
  qelForEachField<R>([&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    if (!ok) return;
    if (!more || !in.matchKey(field.name, field.nameLength)) {
      if constexpr (!IsOptional<T>::value) ok = false;  // a required member missing or elsewhere
      return;
    }
    if (!in.take(':') || in.next('n')) {  // null is left to the full path
      ok = false;
      return;
    }
    // emplace(value) rather than emplace(): clang takes nested records with member initialisers
    // for not default-constructible while their enclosing record is being defined.
    if constexpr (IsPacked<T>::value) {
      typename T::value_type value{};
      ok = quickReadValue(in, value, depth + 1, scratch);
      if (ok) record.*(field.member) = value;
    } else if constexpr (IsOptional<T>::value)
      ok = quickReadValue(in, (record.*(field.member)).emplace(typename T::value_type{}),
                          depth + 1, scratch);
    else
      ok = quickReadValue(in, record.*(field.member), depth + 1, scratch);
    if (!ok) return;
    if (in.take(',')) ok = in.take('"');
    else if (in.take('}')) more = false;
    else ok = false;
  });
  // A member still unread is unknown, repeated or out of order.
  return ok && !more;
}

template <class T>
bool quickReadValue(QelJsonTextCursor& in, T& out, int depth, std::string& scratch) {
  using record_json_reader_detail::numberDouble;
  using record_json_reader_detail::numberInt;
  if (depth > record_json_reader_detail::kMaxDepth) return false;
  if constexpr (IsOptional<T>::value) {
    // Only inside lists, as qelDecodeJson reads them: null is absent.
    if (in.next('n')) {
      out.reset();
      return in.literal("null");
    }
    return quickReadValue(in, out.emplace(typename T::value_type{}), depth, scratch);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (in.literal("true")) out = true;
    else if (in.literal("false")) out = false;
    else return false;
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    std::string_view text;
    if (!in.number(text)) return false;
    const auto exact = exactInteger<T>(text);
    if (!exact) return false;  // other forms and ranges: the full path
    out = *exact;
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    std::string_view text;
    double value = 0;
    if (!in.number(text) || !numberDouble(text, value)) return false;
    out = T(value);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::string_view text;
    if (!in.string(text, scratch)) return false;
    out.assign(text);
    return true;
  } else if constexpr (QelRawText<T>) {
    std::string_view text;
    if (!in.string(text, scratch)) return false;
    out.rawValue.assign(text);
    return true;
  } else if constexpr (QelStringEnum<T>) {
    std::string_view text;
    if (!in.string(text, scratch)) return false;
    const auto value = qelFromString<T>(text);
    if (!value) return false;
    out = *value;
    return true;
  } else if constexpr (std::is_same_v<T, QelDate>) {
    std::string_view text;
    int64_t millis = 0;
    if (!in.number(text) || !numberInt(text, millis)) return false;
    out = QelDate::fromUnixMillisWithinCalendar(millis);
    return true;
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    std::string_view latitude, longitude;
    double lat = 0, lon = 0;
    if (!(in.take('{') && in.take('"') && in.matchKey("latitude", 8) && in.take(':') &&
          in.number(latitude) && in.take(',') && in.take('"') && in.matchKey("longitude", 9) &&
          in.take(':') && in.number(longitude) && in.take('}')))
      return false;
    if (!numberDouble(latitude, lat) || !numberDouble(longitude, lon)) return false;
    out = QelLocation{lat, lon};
    return true;
  } else if constexpr (std::is_same_v<T, QelUuid>) {
    std::string_view text;
    if (!in.string(text, scratch)) return false;
    const auto value = QelUuid::parse(text);
    if (!value) return false;
    out = *value;
    return true;
  } else if constexpr (std::is_same_v<T, QelJsonValue>) {
    std::string_view span;
    int nesting = 0;
    if (!in.valueSpan(span, nesting) || depth + nesting > record_json_reader_detail::kMaxDepth)
      return false;
    auto value = QelJsonValue::parse(span);
    if (!value) return false;
    out = std::move(*value);
    return true;
  } else if constexpr (std::is_same_v<T, QelBytes>) {
    std::string_view text;
    if (!in.string(text, scratch)) return false;
    auto value = qelBase64Decode(text);
    if (!value) return false;
    out.data = std::move(*value);
    return true;
  } else if constexpr (QelPlainFormField<T>) {
    typename T::PlainForm plain{};
    if (!quickReadValue(in, plain, depth, scratch)) return false;
    out = T(std::move(plain));
    return true;
  } else if constexpr (QelRecord<T>) {
    return quickReadRecord(in, out, depth, scratch);
  } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
    if (!in.take('[')) return false;
    if (in.take(']')) return true;
    do {
      typename T::value_type element{};
      if (!quickReadValue(in, element, depth + 1, scratch)) return false;
      if constexpr (IsVector<T>::value) out.push_back(std::move(element));
      else out.insert(std::move(element));
    } while (in.take(','));
    return in.take(']');
  } else if constexpr (IsMap<T>::value) {
    using K = typename T::key_type;
    if (!in.take('{')) return false;
    if (in.take('}')) return true;
    do {
      std::string_view keyText;
      if (!in.string(keyText, scratch)) return false;
      K key{};
      if constexpr (std::is_same_v<K, std::string>) {
        key.assign(keyText);
      } else {
        int64_t parsed = 0;
        if (!parseIntKey(keyText, parsed) || parsed < int64_t(std::numeric_limits<K>::min()) ||
            parsed > int64_t(std::numeric_limits<K>::max()))
          return false;
        key = K(parsed);
      }
      if (!in.take(':')) return false;
      typename T::mapped_type value{};
      if (!quickReadValue(in, value, depth + 1, scratch)) return false;
      out[std::move(key)] = std::move(value);  // a repeated key: the last one, as the tree gives
    } while (in.take(','));
    return in.take('}');
  } else {
    return false;
  }
}
}  // namespace record_fields_detail

template <QelRecord R>
R qelRecordFromJsonText(std::string_view text) {
  {
    record_fields_detail::QelJsonTextCursor in(text);
    std::string scratch;
    R record;
    if (record_fields_detail::quickReadRecord(in, record, 0, scratch) && in.atEnd()) return record;
  }
  const auto json = QelJsonValue::parse(text);
  if (!json) throw QelJsonDecodeError("not JSON text");
  return qelRecordFromJson<R>(*json);
}
