#include "feeds/transit/decoders/gtfs_realtime_vehicles.h"

#include <utility>

#include "common/uuid.h"
#include "feeds/transit/decoders/gtfs_realtime_mapping.h"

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
      vehicle.entity = entity;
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
