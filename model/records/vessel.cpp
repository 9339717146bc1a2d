#include "model/records/vessel.h"

namespace vessel_detail {

// Counts come from stored JSON too, so a sum must not overflow.
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace vessel_detail

QelJsonValue QelWeather::toJson() const { return qelRecordToJson(*this); }

QelWeather QelWeather::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelWeather>(json);
}

size_t std::hash<QelWeather>::operator()(const QelWeather& weather) const noexcept {
  return qelRecordHash(weather);
}

void QelVessel::merge(const QelVessel& newer) {
  if (qelHasNonFinite(newer)) {
    // A non-finite number is no value: the held one stays.
    QelVessel finite = newer;
    qelDropNonFinite(finite);
    merge(finite);
    return;
  }
  // Every present newer value wins, `weather` included: a newer report replaces it whole.
  qelMergeNewerPresent(*this, newer);
  for (const auto& [type, count] : newer.messageCounts) {
    int64_t& held = messageCounts[type];
    held = vessel_detail::saturatingAdd(held, count);
  }
}

bool QelVessel::hasStaticData() const {
  return station || name || callsign || imo || shipType || aidType || vendorId || mothershipMmsi ||
         toBow || toStern || toPort || toStarboard || fixDevice || destination || etaMonth ||
         etaDay || draught;
}

QelJsonValue QelVessel::toJson() const { return qelRecordToJson(*this); }

QelVessel QelVessel::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelVessel>(json);
}

size_t std::hash<QelVessel>::operator()(const QelVessel& vessel) const noexcept {
  return qelRecordHash(vessel);
}
