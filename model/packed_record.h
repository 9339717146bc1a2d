#pragma once
// A record held in a packed form: the bytes of its present fields, in an immutable block that
// copies share. A track keeps its aircraft record so: as a struct the record is more than a
// kilobyte, nearly all of it absent fields, and packed it is a few dozen bytes, which is what a
// flood of new addresses fills memory with.
//
// Reading unpacks: *packed and value() give the record by value and packed->field unpacks it for
// that one expression, so a reader of several fields unpacks once (`const T record = *packed;`).
// A step that unpacks the record to change it packs it again once, with pack(), which keeps the
// block when the record packs to the bytes it holds.
//
// The form: for every field that differs from the empty record's, in field-table order, its
// index and its value; then kEnd. Values: bools as a byte, integers and enumerations as zig-zag
// varints, reals and dates as decimals where they are (as in model/record_delta.h), locations as
// their 16 bytes, texts as a varint length and the bytes, a nested record packed in turn, lists,
// sets and maps as their count and elements (flags a byte each), bytes as texts are. A field of any other type does not compile until its
// form is written here: a JSON text would not give every value back (a NaN or an infinity in a
// set of reals has no JSON form). The fields come in order, so unpacking walks the table once. What unpacks is equal to what was packed,
// field for field, a real's sign of zero too.

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/record_fields.h"
#include "model/counted_block.h"
#include "model/record_delta.h"
#include "model/records/record_box.h"

namespace packed_record_detail {

using namespace record_delta_detail;

using record_fields_detail::IsMap;
using record_fields_detail::IsSet;
using record_fields_detail::IsVector;

// The values a stored point's form writes as they are (model/record_delta.h), without the JSON
// text it falls back on for other types.
template <class T>
concept PlainValue = std::is_integral_v<T> || std::is_enum_v<T> || std::is_floating_point_v<T> ||
                     std::is_same_v<T, QelDate> || std::is_same_v<T, QelLocation> ||
                     std::is_same_v<T, std::string> || QelRawText<T>;

// Whether a record holds a NaN anywhere in its packed bytes' values, noted as it is packed: such a
// record is unequal to itself however its bytes compare.
inline thread_local bool packedNaN = false;

template <QelRecord R>
void packRecord(const R& record, std::string& out);
template <QelRecord R>
void unpackRecord(R& record, const uint8_t*& at);

template <class T>
void packValue(std::string& out, const T& value) {
  if constexpr (IsStdOptional<T>::value) {
    // An element of a list or map; an optional field is told by its entry.
    out.push_back(char(value ? 1 : 0));
    if (value) packValue(out, *value);
  } else if constexpr (QelRecord<T>) {
    packRecord(value, out);
  } else if constexpr (IsVector<T>::value && !std::is_same_v<T, std::vector<bool>>) {
    putVarint(out, value.size());
    for (const auto& element : value) packValue(out, element);
  } else if constexpr (std::is_same_v<T, QelBytes>) {
    putText(out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
    putVarint(out, value.size());
    for (const bool flag : value) out.push_back(char(flag ? 1 : 0));
  } else if constexpr (IsSet<T>::value) {
    putVarint(out, value.size());
    for (const auto& element : value) packValue(out, element);
  } else if constexpr (IsMap<T>::value) {
    putVarint(out, value.size());
    for (const auto& [key, element] : value) {
      packValue(out, key);
      packValue(out, element);
    }
  } else {
    static_assert(PlainValue<T>, "a field of this type has no packed form: write one here");
    if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, QelDate> ||
                  std::is_same_v<T, QelLocation>)
      if (!(value == value)) packedNaN = true;
    // Scalars and texts as a stored point writes them against an empty base.
    putValue(out, T{}, value);
  }
}

template <class T>
void unpackValue(const uint8_t*& at, T& value);

// Reads the value of an optional written as present into `value`, which is absent.
template <class T>
void unpackPresent(const uint8_t*& at, T& value) {
  using U = typename T::value_type;
  // Assigned from U{} rather than emplaced: clang does not count a record nested in its
  // enclosing one as default-constructible for emplace().
  value = U{};
  unpackValue(at, mutableValue(value));
}

// Reads a value written by packValue into `value`, which holds its type's empty value.
template <class T>
void unpackValue(const uint8_t*& at, T& value) {
  if constexpr (IsStdOptional<T>::value) {
    if (*at++ == 0) return;
    unpackPresent(at, value);
  } else if constexpr (QelRecord<T>) {
    unpackRecord(value, at);
  } else if constexpr (IsVector<T>::value && !std::is_same_v<T, std::vector<bool>>) {
    const size_t count = size_t(getVarint(at));
    value.resize(count);
    for (auto& element : value) unpackValue(at, element);
  } else if constexpr (std::is_same_v<T, QelBytes>) {
    const std::string_view bytes = getText(at);
    value.data.assign(bytes.begin(), bytes.end());
  } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
    value.resize(size_t(getVarint(at)));
    for (size_t i = 0; i < value.size(); ++i) value[i] = *at++ != 0;
  } else if constexpr (IsSet<T>::value) {
    const size_t count = size_t(getVarint(at));
    for (size_t i = 0; i < count; ++i) {
      typename T::value_type element{};
      unpackValue(at, element);
      value.insert(value.end(), std::move(element));
    }
  } else if constexpr (IsMap<T>::value) {
    const size_t count = size_t(getVarint(at));
    for (size_t i = 0; i < count; ++i) {
      typename T::key_type key{};
      unpackValue(at, key);
      unpackValue(at, value.emplace_hint(value.end(), std::move(key),
                                         typename T::mapped_type{})->second);
    }
  } else {
    getValue(at, value);
  }
}

// The entry of field `index` holding `value` (none for an absent optional, or a value equal to
// the empty record's `emptyValue`).
template <class V>
__attribute__((always_inline)) inline void packEntry(std::string& out, uint8_t index,
                                                     const V& value, const V& emptyValue) {
  if constexpr (IsStdOptional<V>::value) {
    using U = typename V::value_type;
    if (!value) {
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
      // Most fields: the entry and its varint appended at once.
      char bytes[11];
      bytes[0] = char(index);
      out.append(bytes, 1 + varintAt(bytes + 1, zigzag(int64_t(*value))));
    } else if constexpr (std::is_floating_point_v<U>) {
      // So are reals, most of the rest.
      if (!(*value == *value)) packedNaN = true;
      char bytes[1 + kMaxRealBytes];
      bytes[0] = char(index);
      out.append(bytes, 1 + realAt(bytes + 1, double(*value), 0.0));
    } else {
      out.push_back(char(index));
      packValue(out, *value);
    }
  } else if (!same(value, emptyValue)) {
    out.push_back(char(index));
    packValue(out, value);
  }
}

template <QelRecord R>
void packRecord(const R& record, std::string& out) {
  static_assert(decltype(R::fieldTable())::size < kEnd);
  uint8_t index = 0;
  // Inlined: a call per field would cost about as much as packing the field.
  qelForEachField<R>([&](const auto& field) __attribute__((always_inline)) {
    packEntry(out, index++, record.*(field.member), empty<R>().*(field.member));
  });
  out.push_back(char(kEnd));
}

template <QelRecord R>
void skipRecord(const uint8_t*& at);

// Steps past a value written by packValue without building it.
template <class T>
__attribute__((always_inline)) inline void skipValue(const uint8_t*& at) {
  if constexpr (IsStdOptional<T>::value) {
    if (*at++ != 0) skipValue<typename T::value_type>(at);
  } else if constexpr (QelRecord<T>) {
    skipRecord<T>(at);
  } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
    at += getVarint(at);
  } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
    for (uint64_t count = getVarint(at); count > 0; --count)
      skipValue<typename T::value_type>(at);
  } else if constexpr (IsMap<T>::value) {
    for (uint64_t count = getVarint(at); count > 0; --count) {
      skipValue<typename T::key_type>(at);
      skipValue<typename T::mapped_type>(at);
    }
  } else if constexpr (std::is_same_v<T, QelBytes> || std::is_same_v<T, std::string> ||
                       QelRawText<T>) {
    getText(at);
  } else if constexpr (std::is_same_v<T, bool>) {
    ++at;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    while (*at++ & 0x80) {
    }
  } else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, QelDate>) {
    if (*at++ == kRawReal)
      at += sizeof(double);
    else
      skipValue<int64_t>(at);
  } else if constexpr (std::is_same_v<T, QelLocation>) {
    at += sizeof(QelLocation);
  } else {
    static_assert(!sizeof(T*), "a value of this type has no packed form to step past");
  }
}

// The type a field's entry holds: an optional's value, or the field's own.
template <class V>
struct EntryType {
  using type = V;
};
template <class V>
  requires IsStdOptional<V>::value
struct EntryType<V> {
  using type = typename V::value_type;
};

// Calls `visit(field, index, entry)` for every field of R in table order, `entry` being the bytes of
// the field's entry in the packed record at `at` (its index first; empty when the record holds none
// for it), and leaves `at` past the record. `at` may be null: no record, every entry empty.
template <QelRecord R, class Visit>
void forEachEntry(const uint8_t*& at, Visit&& visit) {
  uint8_t index = 0;
  qelForEachField<R>([&](const auto& field) __attribute__((always_inline)) {
    std::string_view entry;
    if (at && *at == index) {
      const uint8_t* start = at++;
      skipValue<typename EntryType<typename std::remove_cvref_t<decltype(field)>::Type>::type>(at);
      entry = std::string_view(reinterpret_cast<const char*>(start), size_t(at - start));
    }
    visit(field, index++, entry);
  });
  if (at) ++at;  // kEnd
}

template <QelRecord R>
void skipRecord(const uint8_t*& at) {
  forEachEntry<R>(at, [](const auto&, uint8_t, std::string_view) {});
}

// The value of a field's entry (as forEachEntry gives it) into `value`, which holds the field's
// empty value.
template <class V>
void unpackEntry(std::string_view entry, V& value) {
  if (entry.empty()) return;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(entry.data()) + 1;
  if constexpr (IsStdOptional<V>::value)
    unpackPresent(at, value);
  else
    unpackValue(at, value);
}

// Unpacks the fields up to `last` (a member pointer; all of them when null) into `record`.
template <QelRecord R, auto last>
void unpackRecord(R& record, const uint8_t*& at) {
  uint8_t index = 0;
  bool done = false;  // never set while reading the whole record
  qelForEachField<R>([&](const auto& field) __attribute__((always_inline)) {
    if (done) return;
    if (*at == index) {
      ++at;
      auto& value = record.*(field.member);
      if constexpr (IsStdOptional<std::remove_cvref_t<decltype(value)>>::value)
        unpackPresent(at, value);
      else
        unpackValue(at, value);
    }
    if constexpr (std::is_same_v<decltype(field.member), decltype(last)>)
      done = field.member == last;
    ++index;
  });
  if (!done) ++at;  // kEnd
}

template <QelRecord R>
void unpackRecord(R& record, const uint8_t*& at) {
  unpackRecord<R, nullptr>(record, at);
}

// The bytes of one packed record, after this header, and room for more up to `capacity`. They
// change only while one reference holds the block; shared, it is immutable.
struct Block : QelCountedBlock {
  uint32_t size = 0;
  uint32_t capacity : 31 = 0;
  // A NaN among the values: the record is then unequal to itself (IEEE equality), bytes or not.
  uint32_t holdsNaN : 1 = 0;

  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  std::string_view bytes() const { return {reinterpret_cast<const char*>(data()), size}; }
  static QelCountedRef<Block> make(std::string_view bytes);
  static void freeBlock(Block* block);
};

static_assert(sizeof(Block) == 12, "a block's header is three words");

inline QelCountedRef<Block> Block::make(std::string_view bytes) {
  void* room = std::malloc(sizeof(Block) + bytes.size());
  if (!room) throw std::bad_alloc();
  Block* block = new (room) Block;
  block->size = uint32_t(bytes.size());
  // The allocator's own slack, for a record that packs a few bytes longer next time.
  block->capacity = uint32_t(std::max(malloc_usable_size(room), sizeof(Block) + bytes.size()) -
                             sizeof(Block));
  std::memcpy(static_cast<char*>(room) + sizeof(Block), bytes.data(), bytes.size());
  return QelCountedRef<Block>::adopt(block);
}

inline void Block::freeBlock(Block* block) {
  block->~Block();
  std::free(block);
}

}  // namespace packed_record_detail

template <QelRecord T>
class QelPackedRecord {
 public:
  using value_type = T;

  // The record for one expression of `packed->field`.
  class Unpacked {
   public:
    explicit Unpacked(T record) : record_(std::move(record)) {}
    const T* operator->() const { return &record_; }

   private:
    T record_;
  };

  QelPackedRecord() noexcept = default;
  QelPackedRecord(std::nullopt_t) noexcept {}
  QelPackedRecord(const T& record) { pack(record); }
  QelPackedRecord(const std::optional<T>& record) {
    if (record) pack(*record);
  }
  QelPackedRecord(const QelRecordBox<T>& record) {
    if (record) pack(*record);
  }

  QelPackedRecord& operator=(std::nullopt_t) noexcept {
    block_ = {};
    return *this;
  }

  bool has_value() const noexcept { return bool(block_); }
  explicit operator bool() const noexcept { return bool(block_); }

  // The record unpacked; the empty record when absent (value() throws then, as std::optional's).
  T operator*() const {
    T record{};
    if (block_) unpackInto(record);
    return record;
  }
  Unpacked operator->() const { return Unpacked(**this); }
  T value() const {
    if (!block_) throw std::bad_optional_access();
    return **this;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return block_ ? **this : T(std::forward<U>(fallback));
  }
  std::optional<T> optional() const {
    if (!block_) return std::nullopt;
    return **this;
  }

  void reset() noexcept { block_ = {}; }

  // Holds `record` packed; the block it holds stays when `record` packs to the same bytes, or
  // is written anew while no copy shares it and the bytes fit.
  void pack(const T& record) {
    std::string& scratch = packing();
    packed_record_detail::packRecord(record, scratch);
    hold(scratch);
  }
  // Packs anew by `write(out, held)`, which appends the record's bytes to `out` from the held
  // bytes (null while absent), copying the entries it keeps as they are: for a change of a few
  // fields, which need not unpack the rest. Holds nothing when `write` appends nothing.
  template <class Write>
  void repack(Write&& write) {
    std::string& scratch = packing();
    // Entries copied keep their NaNs, unnoticed: taken as there while the held record had one.
    const bool heldNaN = block_ && block_->holdsNaN;
    write(scratch, block_ ? block_->data() : nullptr);
    if (scratch.empty()) {
      block_ = {};
      return;
    }
    packed_record_detail::packedNaN = packed_record_detail::packedNaN || heldNaN;
    hold(scratch);
  }
  // Unpacks the record (the empty one when absent), lets `change` change it, and packs it again.
  template <class Change>
  void edit(Change&& change) {
    T record = **this;
    change(record);
    pack(record);
  }
  // Unpacks into `record`, which holds the empty record.
  void unpackInto(T& record) const {
    const uint8_t* at = block_->data();
    packed_record_detail::unpackRecord(record, at);
  }
  // One field of the record (its empty value when absent), unpacked without the fields after
  // it: for a reader of one field, where *packed would unpack them all.
  template <auto member>
  auto field() const {
    T record{};
    if (block_) {
      const uint8_t* at = block_->data();
      packed_record_detail::unpackRecord<T, member>(record, at);
    }
    return std::move(record.*member);
  }
  // The packed bytes (none when absent).
  std::string_view bytes() const { return block_ ? block_->bytes() : std::string_view(); }

  friend bool operator==(const QelPackedRecord& a, const QelPackedRecord& b) {
    if (!a.block_ || !b.block_) return a.block_.get() == b.block_.get();
    // The same bytes are the same record, unless a NaN in it is unequal to itself; other bytes
    // may still be an equal one (0.0 and -0.0).
    if (!a.block_->holdsNaN && (a.block_.get() == b.block_.get() || a.bytes() == b.bytes()))
      return true;
    return *a == *b;
  }
  friend bool operator==(const QelPackedRecord& a, std::nullopt_t) noexcept { return !a.block_; }

 private:
  // The scratch a record is packed into, cleared.
  static std::string& packing() {
    thread_local std::string scratch;
    scratch.clear();
    packed_record_detail::packedNaN = false;
    return scratch;
  }
  // Holds the bytes packed into `scratch`.
  void hold(const std::string& scratch) {
    // The same bytes hold the same NaNs.
    if (block_ && block_->bytes() == scratch) return;
    if (block_ && !block_.isShared() && block_->capacity >= scratch.size()) {
      packed_record_detail::Block& own = block_.soleBlock();
      std::memcpy(reinterpret_cast<char*>(&own) + sizeof own, scratch.data(), scratch.size());
      own.size = uint32_t(scratch.size());
      own.holdsNaN = packed_record_detail::packedNaN;
      return;
    }
    block_ = packed_record_detail::Block::make(scratch);
    block_.soleBlock().holdsNaN = packed_record_detail::packedNaN;
  }

  QelCountedRef<packed_record_detail::Block> block_;
};

// The field-table machinery treats a packed record as an optional: a presence marker in the hash,
// left out of the JSON form when absent.
namespace record_fields_detail {
template <class T>
struct IsOptional<QelPackedRecord<T>> : std::true_type {};
template <class T>
struct IsPacked<QelPackedRecord<T>> : std::true_type {};
}  // namespace record_fields_detail
