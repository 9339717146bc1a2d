#include "model/packed_aircraft_merge.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace packed_aircraft_merge_detail {

using namespace packed_record_detail;

template <class T>
struct IsBox : std::false_type {};
template <class T>
struct IsBox<QelRecordBox<T>> : std::true_type {};

// The value of a field's entry into `value`, which holds its type's empty value (an optional's
// value for an optional field); whether there was an entry.
template <class T>
bool unpackEntryValue(std::string_view entry, T& value) {
  if (entry.empty()) return false;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(entry.data()) + 1;
  unpackValue(at, value);
  return true;
}

// Whether the entry holds `value` already, told without packing it, for the types whose
// packed bytes are quickly read: a report repeats most of them, whose entries are then kept.
template <class U>
bool holds(std::string_view entry, const U& value) {
  if (entry.empty()) return false;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(entry.data()) + 1;
  // Flags, integers and enumerations go as the varint of an entry's fast form (packEntry).
  if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
    return unzigzag(getVarint(at)) == int64_t(value);
  else if constexpr (std::is_floating_point_v<U>) {
    // Bit for bit, as packing tells -0.0 from 0.0.
    const U held = U(getReal(at, 0.0));
    return std::memcmp(&held, &value, sizeof value) == 0;
  } else if constexpr (std::is_same_v<U, std::string>)
    return getText(at) == value;
  else if constexpr (QelRawText<U>)
    return getText(at) == value.rawValue;
  else
    return false;
}

constexpr size_t kFields = record_fields_detail::FieldNames<QelAircraft>::count;

}  // namespace packed_aircraft_merge_detail

void qelMergePackedAircraft(QelPackedRecord<QelAircraft>& held, const QelAircraft& newer) {
  using namespace packed_aircraft_merge_detail;
  using Format = QelAircraft::Format;
  // Whether each field is cleared when a report leaves it out: the readsb group for a readsb
  // report, nothing for another.
  static const std::array<bool, kFields> inReadsbGroup = [] {
    std::array<bool, kFields> group{};
    for (size_t i = 0; i < group.size(); ++i) group[i] = QelAircraft::inReadsbGroup(i);
    return group;
  }();
  static const std::array<bool, kFields> inNoGroup{};
  const auto& cleared = QelAircraft::isReadsb(newer.format) ? inReadsbGroup : inNoGroup;
  const QelAircraft& none = empty<QelAircraft>();
  held.repack([&](std::string& out, const uint8_t* at) {
    // Entries kept as they are lie one after the other in the held bytes: each run of them is
    // copied at once, before the next entry written anew.
    std::string_view kept;
    const auto keep = [&](std::string_view entry) {
      if (entry.empty()) return;
      if (!kept.empty() && kept.data() + kept.size() == entry.data()) {
        kept = std::string_view(kept.data(), kept.size() + entry.size());
        return;
      }
      if (!kept.empty()) out.append(kept);
      kept = entry;
    };
    const auto write = [&] {
      if (!kept.empty()) out.append(kept);
      kept = {};
      return &out;
    };
    forEachEntry<QelAircraft>(at, [&](const auto& field, uint8_t index, std::string_view entry) {
      using V = typename std::remove_cvref_t<decltype(field)>::Type;
      const V& value = newer.*(field.member);
      const V& emptyValue = none.*(field.member);
      if constexpr (std::is_same_v<V, QelAircraft::SbsCounts>) {
        if (value.empty()) return keep(entry);
        V counts;
        unpackEntryValue(entry, counts);
        QelAircraft::addSbsCounts(counts, value);
        packEntry(*write(), index, counts, emptyValue);
      } else if constexpr (std::is_same_v<V, std::optional<Format>>) {
        std::optional<Format> held;
        if (Format format{}; unpackEntryValue(entry, format)) held = format;
        packEntry(*write(), index, QelAircraft::mergedFormat(held, value), emptyValue);
      } else if constexpr (IsBox<V>::value) {
        // The UAT part and the datalink summary merge by their own rules; the boxed groups of a
        // readsb report go whole, as every other field.
        if constexpr (std::is_same_v<V, QelRecordBox<QelAircraftUat>> ||
                      std::is_same_v<V, QelRecordBox<QelDatalinkSummary>>) {
          if (!value) return keep(entry);
          typename V::value_type merged{};
          unpackEntryValue(entry, merged);
          merged.merge(*value);
          write()->push_back(char(index));
          packRecord(merged, out);
        } else if (value) {
          packEntry(*write(), index, value, emptyValue);
        } else if (!cleared[index]) {
          keep(entry);
        }
      } else if constexpr (IsStdOptional<V>::value) {
        if (!value) {
          if (!cleared[index]) keep(entry);
        } else if (holds(entry, *value)) {
          keep(entry);
        } else {
          packEntry(*write(), index, value, emptyValue);
        }
      } else {
        static_assert(!sizeof(V*), "a field merge() changes by hand has no packed merge here");
      }
    });
    write()->push_back(char(kEnd));
  });
}
