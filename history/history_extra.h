#pragma once
// The per-kind record kept beside a stored position: the vessel, APRS station, drone, radiosonde
// or transit vehicle record of the report. Its JSON form is an object with the members "vessel",
// "station", "drone", "sonde" and "transit", each written only when present, holding that record's
// own JSON form (dates as milliseconds since 1970). A point's `extra` holds exactly these bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/json_value.h"
#include "model/aprs/station.h"
#include "model/records/drone.h"
#include "model/records/sonde.h"
#include "model/records/transit_vehicle.h"
#include "model/records/vessel.h"
#include "model/waypoint.h"

struct QelHistoryExtra {
  std::optional<QelVessel> vessel;
  std::optional<QelStation> station;
  std::optional<QelDrone> drone;
  std::optional<QelSonde> sonde;
  std::optional<QelTransitVehicle> transit;

  // Nothing when all five are absent.
  static std::optional<QelHistoryExtra> make(std::optional<QelVessel> vessel,
                                             std::optional<QelStation> station,
                                             std::optional<QelDrone> drone,
                                             std::optional<QelSonde> sonde,
                                             std::optional<QelTransitVehicle> transit);
  // The five records of a report, or nothing when it carries none of them.
  static std::optional<QelHistoryExtra> fromWaypoint(const QelWaypoint& waypoint);

  QelJsonValue toJson() const;
  // The bytes stored as a point's extra; nothing when a record cannot be written (a point then
  // simply has no extra).
  std::optional<std::vector<uint8_t>> encoded() const;

  // A missing or null member gives an absent record; unknown members are ignored. Throws
  // QelJsonDecodeError when a present record does not decode or the value is not an object.
  static QelHistoryExtra fromJson(const QelJsonValue& json);
  // Nothing for bytes that are not JSON or not a valid extra.
  static std::optional<QelHistoryExtra> decode(std::span<const uint8_t> bytes);

  friend bool operator==(const QelHistoryExtra&, const QelHistoryExtra&) = default;
};
