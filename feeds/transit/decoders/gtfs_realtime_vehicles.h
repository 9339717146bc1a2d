#pragma once
// The waypoints of the successive documents of one GTFS-Realtime feed: what
// QelGtfsRealtimeMapping gives for each document, reusing the previous document's waypoint of every
// vehicle that did not change. A feed polled more often than it is regenerated sends the same
// vehicles again and again, and a vehicle that has not reported since the last poll sends the same
// entity: those cost a comparison and a copy of a waypoint that shares its record, not a new record.
//
// A vehicle is reused when its entity (matched by entity id) equals the one of the document before,
// and the document's header and the static names (the same object) are those of the document before.
// Its waypoint is then the one made before, with its id, unless its time, which may follow `now`,
// changed: then it gets that time and a new id, as a new report. Everything else is made anew.
//
// Not thread-safe: one document at a time, as a reader decodes them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "feeds/transit/decoders/gtfs_realtime.h"
#include "feeds/transit/decoders/gtfs_static_names.h"
#include "model/waypoint.h"

class QelGtfsRealtimeVehicles {
 public:
  // The waypoints of `feed`, equal to QelGtfsRealtimeMapping::waypoints(feed, names.get(), now) but
  // for the ids of the waypoints made anew.
  std::vector<QelWaypoint> waypoints(const QelGtfsRealtime::FeedMessage& feed,
                                     std::shared_ptr<const QelGtfsStaticNames> names, QelDate now);

  // How many waypoints of the last document reused the record of the document before.
  size_t reused() const { return reused_; }

 private:
  struct Vehicle {
    QelGtfsRealtime::FeedEntity entity;
    QelWaypoint waypoint;
    // The document that last gave this vehicle.
    uint64_t document = 0;
  };

  std::unordered_map<std::string, Vehicle> vehicles_;
  std::optional<QelGtfsRealtime::FeedHeader> header_;
  // Held, so that a new names object can never take the address of the one compared with.
  std::shared_ptr<const QelGtfsStaticNames> names_;
  uint64_t document_ = 0;
  size_t reused_ = 0;
};
