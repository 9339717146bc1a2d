#pragma once
// The per-kind record of a transit vehicle: one GTFS-Realtime vehicle position with the route,
// trip and agency names of the static feed. Enumerated feed values stay the integers the feed
// sent. The JSON form is stored by the history: member names are the field names and must not
// change.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"

#define QEL_TRANSIT_CARRIAGE_FIELDS(F)          \
  F(std::optional<std::string>, id)             \
  F(std::optional<std::string>, label)          \
  F(std::optional<int64_t>, occupancyStatus)    \
  F(std::optional<int64_t>, occupancyPercentage) \
  F(std::optional<int64_t>, sequence)

#define QEL_TRANSIT_VEHICLE_FIELDS(F)                                       \
  F(std::optional<std::string>, vehicleId)                                  \
  F(std::optional<std::string>, label)                                      \
  F(std::optional<std::string>, licensePlate)                               \
  F(std::optional<int64_t>, wheelchairAccessible)                           \
  F(std::optional<std::string>, tripId)                                     \
  F(std::optional<std::string>, routeId)                                    \
  F(std::optional<int64_t>, directionId)                                    \
  F(std::optional<std::string>, startTime)                                  \
  F(std::optional<std::string>, startDate)                                  \
  F(std::optional<int64_t>, scheduleRelationship)                           \
  F(std::optional<std::string>, modificationsId)                            \
  F(std::optional<std::string>, affectedTripId)                             \
  F(std::optional<double>, bearing)                                         \
  F(std::optional<double>, odometer)                                        \
  F(std::optional<double>, speed)                                           \
  F(std::optional<int64_t>, currentStopSequence)                            \
  F(std::optional<int64_t>, currentStatus)                                  \
  F(std::optional<std::string>, stopId)                                     \
  F(std::optional<int64_t>, congestionLevel)                                \
  F(std::optional<int64_t>, occupancyStatus)                                \
  F(std::optional<int64_t>, occupancyPercentage)                            \
  F(std::optional<std::vector<QelTransitVehicle::Carriage>>, carriages)     \
  F(std::optional<QelDate>, reported)                                       \
  F(std::optional<QelDate>, feedTime)                                       \
  F(std::optional<std::string>, realtimeVersion)                            \
  F(std::optional<int64_t>, incrementality)                                 \
  F(std::optional<std::string>, feedVersion)                                \
  F(std::optional<std::string>, entityId)                                   \
  F(std::optional<bool>, isDeleted)                                         \
  F(std::optional<std::vector<std::string>>, unknownFields)                 \
  F(std::optional<std::string>, routeShortName)                             \
  F(std::optional<std::string>, routeLongName)                              \
  F(std::optional<std::string>, routeColor)                                 \
  F(std::optional<std::string>, routeTextColor)                             \
  F(std::optional<int64_t>, routeType)                                      \
  F(std::optional<std::string>, headsign)                                   \
  F(std::optional<std::string>, tripShortName)                              \
  F(std::optional<std::string>, agencyName)

struct QelTransitVehicle {
  // One carriage of a multi-carriage vehicle.
  struct Carriage {
    QEL_RECORD_FIELDS(Carriage, QEL_TRANSIT_CARRIAGE_FIELDS)
    friend bool operator==(const Carriage&, const Carriage&) = default;
  };

  QEL_RECORD_FIELDS(QelTransitVehicle, QEL_TRANSIT_VEHICLE_FIELDS)

  friend bool operator==(const QelTransitVehicle&, const QelTransitVehicle&) = default;

  // Folds a newer report into this stored one. A report older than the stored one is ignored
  // whole; present description fields win; a timed report replaces the position fields and the
  // unknown fields as a whole; a report on another route or trip replaces the static names (route
  // names, colours and type, headsign, trip short name, agency) as a whole, leaving out those it
  // lacks. Non-finite reals of the newer record count as absent.
  void merge(const QelTransitVehicle& newer);

  // The position fields alone: what a track keeps with each stored point.
  QelTransitVehicle reducedCopy() const;

  // Whether this incoming record names a vehicle or trip that `stored` does not describe.
  bool differsInIdentity(const QelTransitVehicle* stored) const;
  bool differsInIdentity(const std::optional<QelTransitVehicle>& stored) const {
    return differsInIdentity(stored ? &*stored : nullptr);
  }

  QelJsonValue toJson() const;
  static QelTransitVehicle fromJson(const QelJsonValue& json);  // throws QelJsonDecodeError

 private:
  void mergeFinite(const QelTransitVehicle& newer);
};

template <>
struct std::hash<QelTransitVehicle::Carriage> {
  size_t operator()(const QelTransitVehicle::Carriage& carriage) const noexcept;
};

template <>
struct std::hash<QelTransitVehicle> {
  size_t operator()(const QelTransitVehicle& vehicle) const noexcept;
};
