/*
 * Estimates how much memory a waiting history item holds, which lets the inbox limit itself by
 * bytes as well as by count. The estimate starts from the item's fixed size and adds what the held
 * alternative keeps elsewhere, found by a compile-time walk through its fields, containers and
 * shared objects. Nothing is stored between calls and no lock is taken here; the inbox's append
 * does this work before it locks. Fixed sizes are added by whoever owns the storage, so a helper
 * must state whether its result includes them, or bytes get counted twice or lost.
 */
#include "history/history_inbox.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>

#include "common/json_value.h"
#include "model/aprs/station_weather.h"
#include "model/packed_record.h"
#include "model/records/datalink_message.h"
#include "model/records/fisb_product.h"
#include "model/records/record_box.h"

namespace history_inbox_detail {

// What a node of a tree-based container costs beside its value (three links and a colour).
constexpr size_t kTreeNode = 32;
// What a shared allocation costs beside its value (the control block).
constexpr size_t kSharedBlock = 16;

// These traits match a plain type only, not a const or reference one. That suffices because
// heapBytes takes const T&, which deduces T without either.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T, class C, class A>
struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class T>
struct IsRecordBox : std::false_type {};
template <class T>
struct IsRecordBox<QelRecordBox<T>> : std::true_type {};

// Counts only what lies outside the value itself, since the array, object or field holding it
// already counts its slot. It recurses once per nesting level.
size_t jsonHeap(const QelJsonValue& value) {
  switch (value.kind()) {
    case QelJsonValue::Kind::string:
    case QelJsonValue::Kind::number: {
      const size_t length = value.text().size();
      // A text of 14 bytes counts 0, one of 15 counts 15 + 16 = 31.
      return length > 14 ? length + kSharedBlock : 0;  // short texts live inside the value
    }
    case QelJsonValue::Kind::array: {
      // Capacity, not size: reserved slots take memory even while empty. The product covers the
      // elements' own slots, so the loop adds only what they keep beyond them.
      size_t total = kSharedBlock + value.elements().capacity() * sizeof(QelJsonValue);
      for (const auto& element : value.elements()) total += jsonHeap(element);
      return total;
    }
    case QelJsonValue::Kind::object: {
      size_t total = kSharedBlock + value.members().capacity() * sizeof(QelJsonValue::Member);
      for (const auto& member : value.members()) {
        if (member.key.capacity() > 15) total += member.key.capacity() + 1;
        total += jsonHeap(member.value);
      }
      return total;
    }
    case QelJsonValue::Kind::boolean:
    case QelJsonValue::Kind::null: return 0;
  }
  // Each case above returns, so this is reached only for a kind that none of them names.
  return 0;
}

// The heap bytes a value keeps beyond its own size: texts, lists, sets and maps, boxed and packed
// records, JSON values, and every field of a record declared with a field table. Other values
// (numbers, dates, enumerations, small plain structures) count nothing.
template <class T>
size_t heapBytes(const T& value) {
  // Tests run top to bottom and the first match wins. A string capacity of up to 15 is taken as
  // stored inside the string; a capacity of 31 counts 32, with the terminator.
  if constexpr (std::is_same_v<T, std::string>) {
    return value.capacity() > 15 ? value.capacity() + 1 : 0;
  } else if constexpr (std::is_same_v<T, QelJsonValue>) {
    return jsonHeap(value);
  } else if constexpr (IsOptional<T>::value) {
    // An optional holds its value in place, so the value's own size is already part of the
    // owner's.
    return value ? heapBytes(*value) : 0;
  } else if constexpr (IsVector<T>::value) {
    size_t total = value.capacity() * sizeof(typename T::value_type);
    // Numbers own no heap, so a long byte payload is sized in one step instead of being walked.
    if constexpr (!std::is_arithmetic_v<typename T::value_type>)
      for (const auto& element : value) total += heapBytes(element);
    return total;
  } else if constexpr (IsSet<T>::value) {
    // One node per element: a set of three 8-byte numbers counts 3 * (32 + 8) = 120.
    size_t total = value.size() * (kTreeNode + sizeof(typename T::value_type));
    for (const auto& element : value) total += heapBytes(element);
    return total;
  } else if constexpr (IsMap<T>::value) {
    size_t total = value.size() * (kTreeNode + sizeof(typename T::value_type));
    for (const auto& [key, element] : value) total += heapBytes(key) + heapBytes(element);
    return total;
  } else if constexpr (record_fields_detail::IsPacked<T>::value) {
    return value ? kSharedBlock + value.bytes().size() : 0;
  } else if constexpr (IsRecordBox<T>::value) {
    // Unlike an optional, a box keeps its value in a separate allocation, so the value's fixed
    // size is added here too.
    return value ? kSharedBlock + sizeof(typename T::value_type) + heapBytes(*value) : 0;
  } else if constexpr (requires { T::fieldTable(); }) {
    // Sums over the member pointers in the table; a field not listed there is not counted.
    size_t total = 0;
    T::fieldTable().apply([&](const auto&... fields) { ((total += heapBytes(value.*(fields.member))), ...); });
    return total;
  } else {
    // A type with neither a branch above nor a field table compiles and counts 0, even if it owns
    // texts. A new heap-owning type needs one of the two to be seen.
    return 0;
  }
}

// Leaves out the extra's fixed size, which the caller covers with sizeof(QelHistoryPartial).
size_t extraBytes(const QelHistoryExtra& extra) {
  return heapBytes(extra.vessel) + heapBytes(extra.station) + heapBytes(extra.drone) +
         heapBytes(extra.sonde) + heapBytes(extra.transit);
}

// A datalink message's own texts are parts of its line, so the line's length stands in for the
// short ones; the long text, the line and the decoded lists are counted as they are.
size_t datalinkBytes(const QelDatalinkMessage& message) {
  return sizeof(QelDatalinkMessage) + heapBytes(message.line) + message.line.size() +
         heapBytes(message.text) + heapBytes(message.layers) + heapBytes(message.adsc) +
         heapBytes(message.cpdlc) + heapBytes(message.mediaAdvisory);
}

size_t contentBytes(const QelHistoryEventContent& content) {
  return std::visit(
      [](const auto& box) -> size_t {
        using T = typename std::decay_t<decltype(box)>::element_type;
        // An empty box must return before the branches below dereference it.
        if (!box) return 0;
        // element_type keeps the pointee's const, so the compared types must name it or these
        // branches would not match.
        if constexpr (std::is_same_v<T, const QelDatalinkMessage>) {
          return kSharedBlock + datalinkBytes(*box);
        } else if constexpr (std::is_same_v<T, const QelFisbProduct>) {
          return kSharedBlock + sizeof(QelFisbProduct) + heapBytes(box->id);
        } else {
          return kSharedBlock + sizeof(T) + heapBytes(*box);
        }
      },
      content.value());
}

// Leaves out sizeof(QelHistoryEvent); the class's function of the same name adds it.
size_t eventBytes(const QelHistoryEvent& event) {
  return heapBytes(event.sender) + heapBytes(event.subject) + heapBytes(event.peer) +
         heapBytes(event.summary) + heapBytes(event.text) + heapBytes(event.payload) +
         (event.content ? contentBytes(*event.content) : 0);
}

size_t recordBytes(const QelHistoryRecord& record) {
  return kSharedBlock + sizeof(QelHistoryRecord) + heapBytes(record.track);
}

}  // namespace history_inbox_detail

size_t QelHistoryInbox::eventBytes(const QelHistoryEvent& event) {
  // The namespace must be spelled out: inside the class the bare name finds this very function,
  // which would call itself without end.
  return sizeof(QelHistoryEvent) + history_inbox_detail::eventBytes(event);
}

size_t QelHistoryInbox::estimatedBytes(const QelHistoryItem& item) {
  using namespace history_inbox_detail;
  // Each branch returns only what lies outside the variant. The slot, added at the end, has the
  // same size whichever alternative is held, so a forget item with a sender of up to 15 characters
  // usually costs just that slot.
  const size_t own = std::visit(
      [](const auto& value) -> size_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, QelHistoryReport>) {
          size_t total = heapBytes(value.feed) + heapBytes(value.sender);
          if (value.partial) total += kSharedBlock + sizeof(QelHistoryPartial) + extraBytes(value.partial->extra);
          // A report may carry a whole track, which then usually outweighs its other parts.
          if (value.record) total += recordBytes(*value.record);
          return total;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const QelHistoryRecord>>) {
          return value ? recordBytes(*value) : 0;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const QelHistoryEvent>>) {
          return value ? kSharedBlock + QelHistoryInbox::eventBytes(*value) : 0;
        } else if constexpr (std::is_same_v<T, std::vector<QelHistorySource>>) {
          size_t total = value.capacity() * sizeof(QelHistorySource);
          for (const auto& source : value)
            total += heapBytes(source.configId) + heapBytes(source.type) + heapBytes(source.feed) +
                     heapBytes(source.name) + heapBytes(source.host);
          return total;
        } else if constexpr (std::is_same_v<T, QelHistoryForget>) {
          return heapBytes(value.sender);
        } else if constexpr (std::is_same_v<T, QelHistoryAttach>) {
          return value.messages.capacity() * sizeof(QelUuid) + heapBytes(value.sender);
        } else {
          // A new alternative in the item's variant stops compilation here until it gets its own
          // branch, instead of being measured as a raw line.
          static_assert(std::is_same_v<T, QelHistoryRawLine>);
          return value.line.capacity();
        }
      },
      item);
  return sizeof(QelHistoryItem) + own;
}
