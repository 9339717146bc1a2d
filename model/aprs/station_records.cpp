// JSON entries and the telemetry definition operations of the station's sub-records.

#include <algorithm>

#include "model/aprs/aprs_json.h"
#include "model/aprs/area_object.h"
#include "model/aprs/station_weather.h"
#include "model/aprs/telemetry.h"
#include "model/aprs/telemetry_definition.h"

// Writing goes through qelAprsRecordToJson while reading uses the general qelRecordFromJson. The
// other sub-records below follow the same pairing.
QelJsonValue QelStationWeather::toJson() const { return qelAprsRecordToJson(*this); }
QelStationWeather QelStationWeather::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelStationWeather>(json);
}

QelJsonValue QelTelemetry::toJson() const { return qelAprsRecordToJson(*this); }
QelTelemetry QelTelemetry::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelTelemetry>(json);
}

QelJsonValue QelTelemetryDefinition::toJson() const { return qelAprsRecordToJson(*this); }
QelTelemetryDefinition QelTelemetryDefinition::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelTelemetryDefinition>(json);
}

QelJsonValue QelAreaObject::toJson() const { return qelAprsRecordToJson(*this); }
QelAreaObject QelAreaObject::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelAreaObject>(json);
}

// Each part is replaced together with its own received time, so the two never come from different
// definitions; an incoming part without a time clears the held time. No times are compared: a part
// present in incoming wins, and a part it lacks stays as held, so the order of merge calls decides
// the result.
void QelTelemetryDefinition::merge(const QelTelemetryDefinition& incoming) {
  if (incoming.names) {
    names = incoming.names;
    namesReceived = incoming.namesReceived;
  }
  if (incoming.units) {
    units = incoming.units;
    unitsReceived = incoming.unitsReceived;
  }
  if (incoming.equations) {
    equations = incoming.equations;
    equationsReceived = incoming.equationsReceived;
  }
  if (incoming.bitSense) {
    bitSense = incoming.bitSense;
    bitsReceived = incoming.bitsReceived;
  }
  if (incoming.project) project = incoming.project;
}

// Takes the latest of the four part times and skips absent ones. With names at 10:00, bits at
// 10:05 and no other times the result is 10:05; with none set it is empty. A change of project
// alone does not show here, because project has no time of its own.
std::optional<QelDate> QelTelemetryDefinition::lastReceived() const {
  std::optional<QelDate> latest;
  for (const auto& time : {namesReceived, unitsReceived, equationsReceived, bitsReceived})
    if (time && (!latest || *latest < *time)) latest = time;
  return latest;
}
