#pragma once
// What one decoded GTFS-Realtime document becomes: a transit waypoint per live vehicle position,
// its record named from the static feed when there is one. No state; plain values in and out.
//
// Skipped without a message: deleted entities, entities without a vehicle position, and those
// without an identity (the vehicle descriptor's id, else the entity's id, not blank after trimming
// spaces and tabs). Unusable values are left out, never failing: a position outside ±90/±180, not
// finite or exactly 0, 0; a speed that is not finite or negative; a bearing or odometer that is not
// finite; a timestamp of 0 or past the system's distant future; and a speed or heading whose rounded value no 64-bit integer holds.

#include <optional>
#include <vector>

#include "common/date.h"
#include "feeds/transit/decoders/gtfs_realtime.h"
#include "feeds/transit/decoders/gtfs_static_names.h"
#include "model/records/transit_vehicle.h"
#include "model/waypoint.h"

struct QelGtfsRealtimeMapping {
  // Knots per metre per second.
  static constexpr double kKnotsPerMetrePerSecond = 1.943844;

  // One waypoint per usable entity, in entity order; `now` is the time of every vehicle and the
  // latest time a waypoint may carry (a future report time is clamped to it).
  static std::vector<QelWaypoint> waypoints(const QelGtfsRealtime::FeedMessage& feed,
                                            const QelGtfsStaticNames* names, QelDate now);
  // The waypoint of one entity of `feed`; nothing for an entity that gives none.
  static std::optional<QelWaypoint> waypoint(const QelGtfsRealtime::FeedEntity& entity,
                                             const QelGtfsRealtime::FeedMessage& feed,
                                             const QelGtfsStaticNames* names, QelDate now);
  // The identity an entity's waypoint is filed under; null for an entity that gives no waypoint.
  static const std::string* sender(const QelGtfsRealtime::FeedEntity& entity);
  // The waypoint of an entity that gives one (`sender` is its identity) written over `waypoint`,
  // every field, with a new id: the texts and the transit record held are reused (the record is
  // copied first when another waypoint shares it).
  static void fillWaypoint(QelWaypoint& waypoint, const QelGtfsRealtime::FeedEntity& entity, const std::string& sender,
                           const QelGtfsRealtime::FeedMessage& feed, const QelGtfsStaticNames* names, QelDate now,
                           bool namesHeld = false);
  // The time of the waypoint of `record` at `now`: the vehicle's report time, else the feed's,
  // else now, and never later than now.
  static QelDate created(const QelTransitVehicle& record, QelDate now);
  // The record of one vehicle position, with the static names when given.
  static QelTransitVehicle transitVehicle(const QelGtfsRealtime::VehiclePosition& vehicle,
                                          const QelGtfsRealtime::FeedEntity& entity,
                                          const QelGtfsRealtime::FeedMessage& feed,
                                          const QelGtfsStaticNames* names);
  // The same written over `record`, every field, reusing the texts it holds. `namesHeld`: the
  // record was filled from `names` before, so its names stand while its route and trip do.
  static void fillTransitVehicle(QelTransitVehicle& record, const QelGtfsRealtime::VehiclePosition& vehicle,
                                 const QelGtfsRealtime::FeedEntity& entity,
                                 const QelGtfsRealtime::FeedMessage& feed, const QelGtfsStaticNames* names,
                                 bool namesHeld = false);
};
