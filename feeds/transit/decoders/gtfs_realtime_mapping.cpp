#include "feeds/transit/decoders/gtfs_realtime_mapping.h"

#include <cmath>
#include <utility>

#include "common/text.h"
#include "common/uuid.h"

namespace gtfs_realtime_mapping_detail {

// POSIX seconds as a time; 0 means "not sent", and a time past any date the system stores (its
// distant future) is no time either: the record must read back from the history.
std::optional<QelDate> posixTime(const std::optional<uint64_t>& seconds) {
  if (!seconds || *seconds == 0) return std::nullopt;
  const QelDate date = QelDate::fromUnixSeconds(double(*seconds));
  if (date > QelDate::distantFuture()) return std::nullopt;
  return date;
}

std::optional<double> finite(const std::optional<float>& value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return double(*value);
}

bool isUsableIdentity(const std::optional<std::string>& id) {
  return id && !qelTrimSpacesAndTabs(*id).empty();
}

void append(std::vector<std::string>& all, const std::vector<std::string>& more) {
  if (!more.empty()) all.insert(all.end(), more.begin(), more.end());
}

}  // namespace gtfs_realtime_mapping_detail

using namespace gtfs_realtime_mapping_detail;

QelTransitVehicle QelGtfsRealtimeMapping::transitVehicle(const QelGtfsRealtime::VehiclePosition& vehicle,
                                                         const QelGtfsRealtime::FeedEntity& entity,
                                                         const QelGtfsRealtime::FeedMessage& feed,
                                                         const QelGtfsStaticNames* names) {
  QelTransitVehicle record;
  fillTransitVehicle(record, vehicle, entity, feed, names);
  return record;
}

void QelGtfsRealtimeMapping::fillTransitVehicle(QelTransitVehicle& record,
                                                const QelGtfsRealtime::VehiclePosition& vehicle,
                                                const QelGtfsRealtime::FeedEntity& entity,
                                                const QelGtfsRealtime::FeedMessage& feed,
                                                const QelGtfsStaticNames* names) {
  // Most entities have no unknown fields: the list is gathered only from those that do.
  std::vector<std::string> unknown;
  append(unknown, entity.unknown);
  append(unknown, vehicle.unknown);

  if (const auto& descriptor = vehicle.vehicle) {
    record.vehicleId = descriptor->id;
    record.label = descriptor->label;
    record.licensePlate = descriptor->licensePlate;
    record.wheelchairAccessible = descriptor->wheelchairAccessible;
  }
  if (const auto& trip = vehicle.trip) {
    record.tripId = trip->tripId;
    record.routeId = trip->routeId;
    record.startTime = trip->startTime;
    record.startDate = trip->startDate;
    record.scheduleRelationship = trip->scheduleRelationship;
    if (trip->directionId) record.directionId = int64_t(*trip->directionId);
    if (trip->modifiedTrip) {
      record.modificationsId = trip->modifiedTrip->modificationsId;
      record.affectedTripId = trip->modifiedTrip->affectedTripId;
    }
    append(unknown, trip->unknown);
  }
  if (vehicle.vehicle) append(unknown, vehicle.vehicle->unknown);
  if (const auto& position = vehicle.position) {
    record.bearing = finite(position->bearing);
    if (position->odometer && std::isfinite(*position->odometer)) record.odometer = position->odometer;
    // −0 is not below 0 and stays.
    if (const auto speed = finite(position->speed); speed && !(*speed < 0)) record.speed = speed;
    append(unknown, position->unknown);
  }
  if (vehicle.currentStopSequence) record.currentStopSequence = int64_t(*vehicle.currentStopSequence);
  record.currentStatus = vehicle.currentStatus;
  record.stopId = vehicle.stopId;
  record.congestionLevel = vehicle.congestionLevel;
  record.occupancyStatus = vehicle.occupancyStatus;
  if (vehicle.occupancyPercentage) record.occupancyPercentage = int64_t(*vehicle.occupancyPercentage);
  if (!vehicle.carriages.empty()) {
    auto& carriages = record.carriages.emplace();
    carriages.reserve(vehicle.carriages.size());
    for (const auto& details : vehicle.carriages) {
      QelTransitVehicle::Carriage carriage;
      carriage.id = details.id;
      carriage.label = details.label;
      carriage.occupancyStatus = details.occupancyStatus;
      if (details.occupancyPercentage) carriage.occupancyPercentage = int64_t(*details.occupancyPercentage);
      if (details.carriageSequence) carriage.sequence = int64_t(*details.carriageSequence);
      carriages.push_back(std::move(carriage));
    }
  }
  record.reported = posixTime(vehicle.timestamp);
  record.feedTime = posixTime(feed.header.timestamp);
  record.realtimeVersion = feed.header.version;
  record.incrementality = feed.header.incrementality;
  record.feedVersion = feed.header.feedVersion;
  record.entityId = entity.id;
  record.isDeleted = entity.isDeleted;
  if (!unknown.empty()) record.unknownFields = std::move(unknown);

  if (names) {
    static const std::optional<std::string> none;
    const auto match = vehicle.trip ? names->lookup(vehicle.trip->routeId, vehicle.trip->tripId)
                                    : names->lookup(none, none);
    if (const auto* route = match.route) {
      record.routeShortName = route->shortName;
      record.routeLongName = route->longName;
      record.routeColor = route->color;
      record.routeTextColor = route->textColor;
      record.routeType = route->type;
    }
    if (const auto* trip = match.trip) {
      record.headsign = trip->headsign;
      record.tripShortName = trip->shortName;
    }
    const auto& agencies = names->agencies();
    const auto agency = match.route && match.route->agencyId ? agencies.find(*match.route->agencyId) : agencies.end();
    if (agency != agencies.end()) {
      record.agencyName = agency->second;
    } else if (agencies.size() == 1) {
      record.agencyName = agencies.begin()->second;
    }
  }
}

std::vector<QelWaypoint> QelGtfsRealtimeMapping::waypoints(const QelGtfsRealtime::FeedMessage& feed,
                                                           const QelGtfsStaticNames* names, QelDate now) {
  std::vector<QelWaypoint> result;
  result.reserve(feed.entities.size());
  for (const auto& entity : feed.entities)
    if (auto made = waypoint(entity, feed, names, now)) result.push_back(std::move(*made));
  return result;
}

QelDate QelGtfsRealtimeMapping::created(const QelTransitVehicle& record, QelDate now) {
  const QelDate reported = record.reported ? *record.reported : record.feedTime ? *record.feedTime : now;
  return now < reported ? now : reported;
}

std::optional<QelWaypoint> QelGtfsRealtimeMapping::waypoint(const QelGtfsRealtime::FeedEntity& entity,
                                                            const QelGtfsRealtime::FeedMessage& feed,
                                                            const QelGtfsStaticNames* names, QelDate now) {
  if (entity.isDeleted == true || !entity.vehicle) return std::nullopt;
  const auto& vehicle = *entity.vehicle;
  const std::optional<std::string>* identity = nullptr;
  if (vehicle.vehicle && isUsableIdentity(vehicle.vehicle->id)) {
    identity = &vehicle.vehicle->id;
  } else if (isUsableIdentity(entity.id)) {
    identity = &entity.id;
  } else {
    return std::nullopt;
  }

  QelWaypoint waypoint;
  // Made in its box: a record is a kilobyte, not to be built on the stack and then moved.
  QelTransitVehicle& record = waypoint.transit.emplace();
  fillTransitVehicle(record, vehicle, entity, feed, names);
  waypoint.id = qelNewUuidText();
  waypoint.sender = **identity;

  if (const auto& position = vehicle.position; position && position->latitude && position->longitude) {
    const double latitude = *position->latitude;
    const double longitude = *position->longitude;
    if (std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
        std::fabs(longitude) <= 180 && !(latitude == 0 && longitude == 0))
      waypoint.location = QelLocation{latitude, longitude};
  }

  waypoint.created = created(record, now);
  waypoint.callsign = record.routeShortName ? record.routeShortName : record.routeId;
  if (record.speed) waypoint.speed = qelExactInt64(std::round(*record.speed * kKnotsPerMetrePerSecond));
  if (record.bearing) {
    if (const auto rounded = qelExactInt64(std::round(*record.bearing))) {
      const int64_t remainder = *rounded % 360;
      waypoint.heading = remainder < 0 ? remainder + 360 : remainder;
    }
  }
  return waypoint;
}
