#pragma once
// What kind of event a stored event is; its raw value is the id stored in event.type (and in the
// type column of the activity tables), the id of its event_type row.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/record_fields.h"

enum class QelHistoryEventType : int64_t {
  aprsMessage = 1,
  aprsStatus = 2,
  aprsWeather = 3,
  aprsTelemetry = 4,
  acars = 10,
  vdl2 = 11,
  fisbProduct = 20,
  aisSafety = 30,
  droneOperator = 40,
  balloonBurst = 50,
  balloonLanding = 51,
  emergency = 60
};

template <>
struct QelEnumStrings<QelHistoryEventType> {
  using E = QelHistoryEventType;
  static constexpr std::pair<E, std::string_view> values[] = {
      {E::aprsMessage, "aprsMessage"},     {E::aprsStatus, "aprsStatus"},
      {E::aprsWeather, "aprsWeather"},     {E::aprsTelemetry, "aprsTelemetry"},
      {E::acars, "acars"},                 {E::vdl2, "vdl2"},
      {E::fisbProduct, "fisbProduct"},     {E::aisSafety, "aisSafety"},
      {E::droneOperator, "droneOperator"}, {E::balloonBurst, "balloonBurst"},
      {E::balloonLanding, "balloonLanding"}, {E::emergency, "emergency"}};
};

// The stored id of a type.
constexpr int64_t qelHistoryEventTypeId(QelHistoryEventType type) { return static_cast<int64_t>(type); }

// The type of a stored id; nothing for an id that is none of the twelve.
constexpr std::optional<QelHistoryEventType> qelHistoryEventTypeFromId(int64_t id) {
  for (const auto& [type, name] : QelEnumStrings<QelHistoryEventType>::values)
    if (static_cast<int64_t>(type) == id) return type;
  return std::nullopt;
}
