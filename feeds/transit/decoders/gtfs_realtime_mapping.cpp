/*
 * Turns decoded vehicle positions into waypoints, each with a transit record that keeps the sent
 * values and adds route, trip and agency names. Control runs from sender, which decides whether an
 * entity counts, through fillWaypoint to fillTransitVehicle; the waypoint's time, callsign, speed
 * and heading are then derived from the finished record, so the record has to be filled first. The
 * fill functions write over objects that may hold an earlier report, so an absent value has to
 * clear its field, not skip it. The other entry points build a fresh object and hand it to them.
 */
#include "feeds/transit/decoders/gtfs_realtime_mapping.h"

#include <atomic>
#include <cmath>
#include <utility>

#include "common/fitting_number.h"
#include "common/text.h"
#include "common/uuid.h"

namespace gtfs_realtime_mapping_detail {

// POSIX seconds as a time; 0 means "not sent", and a time past any date the system stores (its
// distant future) is no time either: the record must read back from the history.
inline std::optional<QelDate> posixTime(const std::optional<uint64_t>& seconds) {
  if (!seconds || *seconds == 0) return std::nullopt;
  // The conversion cannot overflow: a double spans the whole range of uint64_t and only rounds
  // above 2^53, so even the largest value sent reaches the comparison below.
  const QelDate date = QelDate::fromUnixSeconds(double(*seconds));
  if (date > QelDate::distantFuture()) return std::nullopt;
  return date;
}

// Absent, NaN and infinite values all become absent, so callers test only for presence. Widening a
// float to double is exact.
inline std::optional<double> finite(const std::optional<float>& value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return double(*value);
}

// A 32-bit field as the record's 64-bit one.
template <class Narrow>
std::optional<int64_t> widened(const std::optional<Narrow>& value) {
  // The value is kept whatever its sign: an int32_t of -1 stays -1, and a uint32_t of 4294967295
  // stays positive because 64 bits hold it.
  return value ? std::optional<int64_t>(int64_t(*value)) : std::nullopt;
}

// A text over the one held: one of the same length is written over in place, without a call.
void assignText(std::optional<std::string>& to, const std::optional<std::string>& from) {
  // Equal lengths mean that the size held is already right and only the characters change. Any
  // other case, including an absent text on either side, goes through the plain assignment, which
  // also clears `to` when `from` is absent.
  if (to && from && to->size() == from->size()) {
    QelProtobufMessage::copyBytes(to->data(), *from);
    return;
  }
  to = from;
}

bool isUsableIdentity(const std::optional<std::string>& id) {
  if (!id || id->empty()) return false;
  // Most identities begin with a letter or digit, which no trimming removes.
  const char first = (*id)[0];
  if ((first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) return true;
  // Reached for ids such as " 42" or "_7", or those starting with a non-ASCII byte. Trimming
  // serves only this test; the id is later used as it was sent, spaces included.
  return !qelTrimSpacesAndTabs(*id).empty();
}

void append(std::vector<std::string>& all, const std::vector<std::string>& more) {
  if (!more.empty()) all.insert(all.end(), more.begin(), more.end());
}

}  // namespace gtfs_realtime_mapping_detail

using namespace gtfs_realtime_mapping_detail;

// Starts from an empty record and leaves `namesHeld` at false, so the names are always looked up.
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
                                                const QelGtfsStaticNames* names, bool namesHeld) {
  // Every field is written, present or not: the record may hold another report's values. Texts are
  // assigned over the ones held, which keeps their storage.
  static const std::optional<std::string> none;
  static const QelGtfsRealtime::VehicleDescriptor noDescriptor;
  static const QelGtfsRealtime::TripDescriptor noTrip;
  static const QelGtfsRealtime::ModifiedTripSelector noSelector;
  static const QelGtfsRealtime::Position noPosition;

  // Most entities have no unknown fields: the list is gathered only from those that do.
  std::vector<std::string> unknown;
  // The order of these calls is the order of the texts in the record: entity, vehicle position,
  // trip, vehicle descriptor, position. Unknown fields of the feed header are not copied into the
  // records.
  append(unknown, entity.unknown);
  append(unknown, vehicle.unknown);

  const auto& descriptor = vehicle.vehicle ? *vehicle.vehicle : noDescriptor;
  assignText(record.vehicleId, descriptor.id);
  assignText(record.label, descriptor.label);
  assignText(record.licensePlate, descriptor.licensePlate);
  record.wheelchairAccessible = descriptor.wheelchairAccessible;

  const auto& trip = vehicle.trip ? *vehicle.trip : noTrip;
  // The names depend on the route and trip alone: looked up again only when these changed.
  const bool keepNames = namesHeld && record.routeId == trip.routeId && record.tripId == trip.tripId;
  // Has to come after `keepNames` is worked out: once the ids are written over, record and trip
  // would compare equal and stale names would be kept.
  assignText(record.tripId, trip.tripId);
  assignText(record.routeId, trip.routeId);
  assignText(record.startTime, trip.startTime);
  assignText(record.startDate, trip.startDate);
  record.scheduleRelationship = trip.scheduleRelationship;
  record.directionId = widened(trip.directionId);
  const auto& selector = trip.modifiedTrip ? *trip.modifiedTrip : noSelector;
  assignText(record.modificationsId, selector.modificationsId);
  assignText(record.affectedTripId, selector.affectedTripId);
  append(unknown, trip.unknown);
  append(unknown, descriptor.unknown);

  const auto& position = vehicle.position ? *vehicle.position : noPosition;
  // Kept as sent, neither rounded nor brought into a range; fillWaypoint does that for the
  // heading.
  record.bearing = finite(position.bearing);
  record.odometer.reset();
  if (position.odometer && std::isfinite(*position.odometer)) record.odometer = position.odometer;
  // −0 is not below 0 and stays.
  record.speed.reset();
  if (const auto speed = finite(position.speed); speed && !(*speed < 0)) record.speed = speed;
  append(unknown, position.unknown);

  record.currentStopSequence = widened(vehicle.currentStopSequence);
  record.currentStatus = vehicle.currentStatus;
  assignText(record.stopId, vehicle.stopId);
  record.congestionLevel = vehicle.congestionLevel;
  record.occupancyStatus = vehicle.occupancyStatus;
  record.occupancyPercentage = widened(vehicle.occupancyPercentage);
  // No carriages leaves the field absent, not an empty list. The list is built anew each time,
  // unlike the texts, which are written over.
  record.carriages.reset();
  if (!vehicle.carriages.empty()) {
    auto& carriages = record.carriages.emplace();
    carriages.reserve(vehicle.carriages.size());
    for (const auto& details : vehicle.carriages) {
      QelTransitVehicle::Carriage carriage;
      carriage.id = details.id;
      carriage.label = details.label;
      carriage.occupancyStatus = details.occupancyStatus;
      carriage.occupancyPercentage = widened(details.occupancyPercentage);
      carriage.sequence = widened(details.carriageSequence);
      carriages.push_back(std::move(carriage));
    }
  }
  // Both times pass through posixTime, so a timestamp of 0 is absent here and created() falls
  // through to the next choice.
  record.reported = posixTime(vehicle.timestamp);
  record.feedTime = posixTime(feed.header.timestamp);
  assignText(record.realtimeVersion, feed.header.version);
  record.incrementality = feed.header.incrementality;
  assignText(record.feedVersion, feed.header.feedVersion);
  assignText(record.entityId, entity.id);
  record.isDeleted = entity.isDeleted;
  record.unknownFields.reset();
  if (!unknown.empty()) record.unknownFields = std::move(unknown);

  // Everything taken from the feed is written by now; only the fields from the static names,
  // below, are left as they stand.
  if (keepNames) return;
  const QelGtfsStaticNames::Route* route = nullptr;
  const QelGtfsStaticNames::Trip* named = nullptr;
  const std::string* agencyName = nullptr;
  if (names) {
    const auto match = names->lookup(trip.routeId, trip.tripId);
    route = match.route;
    named = match.trip;
    const auto& agencies = names->agencies();
    // A route that is not found, has no agency id or names an unlisted agency ends up at end().
    // The name then comes from the sole agency if there is exactly one; with two or more it stays
    // absent, as nothing tells which one applies.
    const auto agency = route && route->agencyId ? agencies.find(*route->agencyId) : agencies.end();
    if (agency != agencies.end()) {
      agencyName = &agency->second;
    } else if (agencies.size() == 1) {
      agencyName = &agencies.begin()->second;
    }
  }
  // Without static names, or without a match, `route` and `named` are null and these assignments
  // clear the names of an earlier fill.
  assignText(record.routeShortName, route ? route->shortName : none);
  assignText(record.routeLongName, route ? route->longName : none);
  assignText(record.routeColor, route ? route->color : none);
  assignText(record.routeTextColor, route ? route->textColor : none);
  record.routeType = route ? route->type : std::nullopt;
  assignText(record.headsign, named ? named->headsign : none);
  assignText(record.tripShortName, named ? named->shortName : none);
  record.agencyName.reset();
  if (agencyName) record.agencyName = *agencyName;
}

std::vector<QelWaypoint> QelGtfsRealtimeMapping::waypoints(const QelGtfsRealtime::FeedMessage& feed,
                                                           const QelGtfsStaticNames* names, QelDate now) {
  std::vector<QelWaypoint> result;
  // An upper bound, since an entity gives at most one waypoint.
  result.reserve(feed.entities.size());
  for (const auto& entity : feed.entities)
    if (auto made = waypoint(entity, feed, names, now)) result.push_back(std::move(*made));
  return result;
}

QelDate QelGtfsRealtimeMapping::created(const QelTransitVehicle& record, QelDate now) {
  // With a report time of 1000, a feed time of 1010 and now at 1005, the result is 1000; without
  // the report time, the feed's 1010 is cut to 1005.
  const QelDate reported = record.reported ? *record.reported : record.feedTime ? *record.feedTime : now;
  return now < reported ? now : reported;
}

const std::string* QelGtfsRealtimeMapping::sender(const QelGtfsRealtime::FeedEntity& entity) {
  // An absent deletion flag does not equal true, so such an entity counts as live.
  if (entity.isDeleted == true || !entity.vehicle) return nullptr;
  const auto& vehicle = *entity.vehicle;
  // The pointer returned leads into the entity itself and is good only while that entity is
  // neither changed nor destroyed.
  if (vehicle.vehicle && isUsableIdentity(vehicle.vehicle->id)) return &*vehicle.vehicle->id;
  if (isUsableIdentity(entity.id)) return &*entity.id;
  return nullptr;
}

std::optional<QelWaypoint> QelGtfsRealtimeMapping::waypoint(const QelGtfsRealtime::FeedEntity& entity,
                                                            const QelGtfsRealtime::FeedMessage& feed,
                                                            const QelGtfsStaticNames* names, QelDate now) {
  // A non-null identity also proves that the entity has a vehicle position, which fillWaypoint
  // dereferences without a test.
  const std::string* identity = sender(entity);
  if (!identity) return std::nullopt;
  QelWaypoint waypoint;
  fillWaypoint(waypoint, entity, *identity, feed, names, now);
  return waypoint;
}

void QelGtfsRealtimeMapping::fillWaypoint(QelWaypoint& waypoint, const QelGtfsRealtime::FeedEntity& entity,
                                          const std::string& sender, const QelGtfsRealtime::FeedMessage& feed,
                                          const QelGtfsStaticNames* names, QelDate now, bool namesHeld) {
  const auto& vehicle = *entity.vehicle;
  // Made in its box: a record is a kilobyte, not to be built on the stack and then moved. A record
  // handed on before (to the main thread) is written over only once no other waypoint holds it;
  // the fence puts the last reads of the thread that let go of it before these writes.
  QelTransitVehicle& record = waypoint.transit.mutate();
  std::atomic_thread_fence(std::memory_order_acquire);
  fillTransitVehicle(record, vehicle, entity, feed, names, namesHeld);
  // Each fill gives a new id, even for equal content; QelGtfsRealtimeVehicles keeps an id by not
  // calling this for an unchanged vehicle.
  qelNewUuidText(waypoint.id);
  waypoint.sender = sender;

  waypoint.location.reset();
  if (const auto& position = vehicle.position; position && position->latitude && position->longitude) {
    const double latitude = *position->latitude;
    const double longitude = *position->longitude;
    // Only the pair 0, 0 is dropped: latitude 0 with longitude 32.5 is a place on the equator and
    // stays. The waypoint is still made without a location.
    if (std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
        std::fabs(longitude) <= 180 && !(latitude == 0 && longitude == 0))
      waypoint.location = QelLocation{latitude, longitude};
  }

  waypoint.created = created(record, now);
  // The short name comes from the static names, so without them the callsign is the route id, and
  // it is cleared when that is absent too.
  assignText(waypoint.callsign, record.routeShortName ? record.routeShortName : record.routeId);
  waypoint.altitude.reset();
  waypoint.speed.reset();
  // The record stays in metres per second and the waypoint gets whole knots: 10 m/s is 19.43844,
  // stored as 19.
  if (record.speed)
    waypoint.speed = qelRoundedFitting<QelWaypointInteger>(*record.speed * kKnotsPerMetrePerSecond);
  waypoint.heading.reset();
  if (record.bearing) {
    if (const auto rounded = qelRoundedFitting<int64_t>(*record.bearing)) {
      // Rounding comes before the remainder so that 359.7 becomes 360 and then 0, never a heading
      // of 360. The remainder takes the sign of the bearing, so -90 gives -90 and is lifted to
      // 270; the result lies in 0 to 359.
      const int64_t remainder = *rounded % 360;
      waypoint.heading = remainder < 0 ? remainder + 360 : remainder;
    }
  }
  // A transit vehicle's waypoint carries no record of another kind.
  waypoint.vessel.reset();
  waypoint.aircraft.reset();
  waypoint.station.reset();
  waypoint.relayed.reset();
  waypoint.drone.reset();
  waypoint.sonde.reset();
  waypoint.adsc.reset();
  waypoint.glider.reset();
}
