#include "feeds/transit/decoders/gtfs_realtime_vehicles.h"

#include <utility>

#include "common/uuid.h"
#include "feeds/transit/decoders/gtfs_realtime_mapping.h"

const QelGtfsRealtime::FeedMessage& QelGtfsRealtimeVehicles::decode(std::string_view bytes,
                                                                    const QelGtfsRealtime::Limits& limits) {
  decoded_ = false;
  next().decode(bytes, limits);
  decoded_ = true;
  return next();
}

std::vector<QelWaypoint> QelGtfsRealtimeVehicles::waypoints(const QelGtfsRealtime::FeedMessage& feed,
                                                            std::shared_ptr<const QelGtfsStaticNames> names,
                                                            QelDate now) {
  next() = feed;
  decoded_ = true;
  return waypoints(std::move(names), now);
}

std::vector<QelWaypoint> QelGtfsRealtimeVehicles::waypoints(std::shared_ptr<const QelGtfsStaticNames> names,
                                                            QelDate now) {
  std::vector<QelWaypoint> result;
  if (!decoded_) return result;
  decoded_ = false;
  const QelGtfsRealtime::FeedMessage& feed = next();
  const bool sameContext = hasMapped_ && documents_[mapped_].header == feed.header && names_ == names;
  const uint64_t previous = document_++;
  reused_ = 0;
  size_t given = 0;  // vehicles of the table this document gave
  nextOrder_.clear();
  size_t guess = 0;  // where in the order before the next vehicle is likely to be
  result.reserve(feed.entities.size());
  for (const QelGtfsRealtime::FeedEntity& entity : feed.entities) {
    Vehicle* kept = nullptr;
    if (entity.id) {
      if (guess < order_.size() && order_[guess]->entity->id == entity.id) {
        kept = order_[guess];
      } else if (const auto found = vehicles_.find(*entity.id); found != vehicles_.end()) {
        kept = &found->second;
      }
      // Only the document before counts: an id met twice in one document is made twice.
      if (kept && kept->document != previous) kept = nullptr;
      if (kept) guess = kept->at + 1;
    }
    if (sameContext && kept && *kept->entity == entity) {
      QelWaypoint& waypoint = kept->waypoint;
      const QelDate created = QelGtfsRealtimeMapping::created(*waypoint.transit, now);
      if (created != waypoint.created) {
        waypoint.created = created;
        qelNewUuidText(waypoint.id);
      }
      ++reused_;
    } else {
      const std::string* sender = QelGtfsRealtimeMapping::sender(entity);
      if (!sender) continue;
      if (!entity.id) {
        result.push_back(*QelGtfsRealtimeMapping::waypoint(entity, feed, names.get(), now));
        continue;
      }
      // A vehicle of the document before was filled from the names before; one met already in this
      // document, from these.
      bool namesHeld = kept && names_ == names;
      if (!kept) {
        const auto [entry, added] = vehicles_.try_emplace(*entity.id);
        kept = &entry->second;
        namesHeld = !added;
      }
      QelGtfsRealtimeMapping::fillWaypoint(kept->waypoint, entity, *sender, feed, names.get(), now, namesHeld);
    }
    given += kept->document != document_;
    kept->entity = &entity;
    kept->document = document_;
    kept->at = nextOrder_.size();
    nextOrder_.push_back(kept);
    result.push_back(kept->waypoint);
  }
  // Vehicles this document did not give are not the document before's any more.
  if (given != vehicles_.size())
    std::erase_if(vehicles_, [&](const auto& entry) { return entry.second.document != document_; });
  order_.swap(nextOrder_);
  mapped_ = 1 - mapped_;
  hasMapped_ = true;
  names_ = std::move(names);
  return result;
}
