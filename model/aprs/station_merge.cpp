// The station merge: the general "a set newer value wins, an older record only fills gaps" rule
// comes from the field table; the position group, symbol, heardDirect, telemetry definition,
// capabilities and packet counts are merged by hand.

#include <limits>

#include "model/aprs/station.h"

namespace station_merge_detail {

// Fields set in `incoming` that `held` lacks.
void fillGaps(QelStation& held, const QelStation& incoming,
              std::initializer_list<std::string_view> except) {
  qelForEachField<QelStation>([&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    if constexpr (record_fields_detail::IsOptional<T>::value) {
      for (std::string_view skipped : except)
        if (skipped == field.name) return;
      auto& value = held.*(field.member);
      if (!value && incoming.*(field.member)) value = incoming.*(field.member);
    }
  });
}

// Counts come from outside (stored JSON) and must not overflow when summed.
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

}  // namespace station_merge_detail

void QelStation::merge(const QelStation& incoming) {
  using namespace station_merge_detail;
  const QelDate incomingTime = incoming.received.value_or(QelDate::distantFuture());
  const QelDate heldTime = received.value_or(QelDate::distantPast());
  const bool incomingIsOlder = incomingTime < heldTime;

  // A newer position report replaces the whole group, absent values clearing held ones; only a
  // grid-square position leaves a held grid square unless it carries one itself.
  if (incoming.positionForm && !incomingIsOlder) {
    qelCopyFields(*this, incoming,
                  {"reportedTime", "timeForm", "positionForm", "ambiguity", "daoDatum",
                   "daoPrecision", "gpsFixCurrent", "nmeaSource", "compressionOrigin",
                   "lowercaseHemisphere", "course", "speed"});
    if (incoming.positionForm != PositionForm::gridSquare) gridSquare = incoming.gridSquare;
  }

  // The general rule, for every field but the five merged by hand below.
  if (incomingIsOlder)
    fillGaps(*this, incoming,
             {"symbol", "heardDirect", "telemetryDefinition", "capabilities", "packetCounts"});
  else
    qelMergeNewerPresent(*this, incoming,
                         {"symbol", "heardDirect", "telemetryDefinition", "capabilities", "packetCounts"});

  if (incoming.symbol &&
      (!symbol || (!incomingIsOlder && symbolRank(incoming.symbol->source) >= symbolRank(symbol->source))))
    symbol = incoming.symbol;

  if (incoming.heardDirect == true)
    heardDirect = true;
  else if (!heardDirect)
    heardDirect = incoming.heardDirect;

  if (incoming.telemetryDefinition) {
    if (!telemetryDefinition) telemetryDefinition.emplace();
    telemetryDefinition->merge(*incoming.telemetryDefinition);
  }

  if (incoming.capabilities) {
    if (!capabilities) capabilities.emplace();
    for (const auto& [key, value] : *incoming.capabilities) (*capabilities)[key] = value;
  }

  for (const auto& [key, count] : incoming.packetCounts) {
    int64_t& held = packetCounts[key];
    held = saturatingAdd(held, count);
  }
}

std::optional<QelStation> QelStation::positionPart() const {
  QelStation part;
  qelCopyFields(part, *this,
                {"reportedTime", "timeForm", "positionForm", "ambiguity", "daoDatum", "daoPrecision",
                 "gridSquare", "weather", "telemetry", "received"});
  if (part == QelStation(received)) return std::nullopt;
  return part;
}
