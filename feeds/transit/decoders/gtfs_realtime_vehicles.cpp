#include "feeds/transit/decoders/gtfs_realtime_vehicles.h"

#include <utility>

#include "common/uuid.h"
#include "feeds/transit/decoders/gtfs_realtime_mapping.h"

namespace gtfs_realtime_vehicles_detail {

// A copy of `entity` into `kept` that shares no record with it, reusing what `kept` holds: the
// reader decodes its next document into the same entities, which then stay the only owners of
// their records and are read into in place instead of copied first.
void keepCopy(QelGtfsRealtime::FeedEntity& kept, const QelGtfsRealtime::FeedEntity& entity) {
  kept.id = entity.id;
  kept.isDeleted = entity.isDeleted;
  kept.otherContent = entity.otherContent;
  kept.unknown = entity.unknown;
  if (entity.vehicle) {
    kept.vehicle.mutate() = *entity.vehicle;
  } else {
    kept.vehicle.reset();
  }
}

}  // namespace gtfs_realtime_vehicles_detail

std::vector<QelWaypoint> QelGtfsRealtimeVehicles::waypoints(const QelGtfsRealtime::FeedMessage& feed,
                                                            std::shared_ptr<const QelGtfsStaticNames> names,
                                                            QelDate now) {
  const bool sameContext = header_ && *header_ == feed.header && names_ == names;
  const uint64_t previous = document_++;
  reused_ = 0;
  std::vector<QelWaypoint> result;
  result.reserve(feed.entities.size());
  for (const QelGtfsRealtime::FeedEntity& entity : feed.entities) {
    Vehicle* kept = nullptr;
    if (entity.id) {
      const auto found = vehicles_.find(*entity.id);
      // Only the document before counts: an id met twice in one document is made twice.
      if (found != vehicles_.end() && found->second.document == previous) kept = &found->second;
    }
    if (sameContext && kept && kept->entity == entity) {
      QelWaypoint waypoint = kept->waypoint;
      const QelDate created = QelGtfsRealtimeMapping::created(*waypoint.transit, now);
      if (created != waypoint.created) {
        waypoint.created = created;
        waypoint.id = qelNewUuidText();
        kept->waypoint = waypoint;
      }
      kept->document = document_;
      ++reused_;
      result.push_back(std::move(waypoint));
      continue;
    }
    auto made = QelGtfsRealtimeMapping::waypoint(entity, feed, names.get(), now);
    if (!made) continue;
    if (entity.id) {
      Vehicle& vehicle = kept ? *kept : vehicles_[*entity.id];
      gtfs_realtime_vehicles_detail::keepCopy(vehicle.entity, entity);
      vehicle.waypoint = *made;
      vehicle.document = document_;
    }
    result.push_back(std::move(*made));
  }
  // Vehicles this document did not give are not the document before's any more.
  std::erase_if(vehicles_, [&](const auto& entry) { return entry.second.document != document_; });
  header_ = feed.header;
  names_ = std::move(names);
  return result;
}
