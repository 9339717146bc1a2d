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
// changed: then it gets that time and a new id, as a new report. Everything else is made anew, over
// the storage of the vehicle's waypoint before (its record is copied first while another waypoint
// still shares it).
//
// The documents are decoded here, each into the storage of the one two polls back, so that the
// document before stays as it was to be compared with, without a copy of its entities.
//
// Not thread-safe: one document at a time, as a reader decodes them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "feeds/transit/decoders/gtfs_realtime.h"
#include "feeds/transit/decoders/gtfs_static_names.h"
#include "model/waypoint.h"

class QelGtfsRealtimeVehicles {
 public:
  // Decodes the next document (FeedMessage::decode), which waypoints() then maps. Throws
  // QelProtobufMessage::DecodeError; the document mapped last stays the one compared with.
  const QelGtfsRealtime::FeedMessage& decode(std::string_view bytes, const QelGtfsRealtime::Limits& limits = {});

  // The waypoints of the document decoded last, equal to
  // QelGtfsRealtimeMapping::waypoints(feed, names.get(), now) but for the ids of the waypoints made
  // anew. Nothing when no document was decoded since the last call.
  std::vector<QelWaypoint> waypoints(std::shared_ptr<const QelGtfsStaticNames> names, QelDate now);
  // The same for a document decoded elsewhere (copied in).
  std::vector<QelWaypoint> waypoints(const QelGtfsRealtime::FeedMessage& feed,
                                     std::shared_ptr<const QelGtfsStaticNames> names, QelDate now);

  // How many waypoints of the last document reused the record of the document before.
  size_t reused() const { return reused_; }

 private:
  struct Vehicle {
    // Its entity in the document mapped last.
    const QelGtfsRealtime::FeedEntity* entity = nullptr;
    QelWaypoint waypoint;
    // The document that last gave this vehicle, and where among that document's vehicles.
    uint64_t document = 0;
    size_t at = 0;
  };

  QelGtfsRealtime::FeedMessage& next() { return documents_[1 - mapped_]; }

  // The document mapped last and the one decoded after it (or to be).
  QelGtfsRealtime::FeedMessage documents_[2];
  int mapped_ = 0;
  bool hasMapped_ = false;
  bool decoded_ = false;
  // Node-based: the order below points at its entries.
  std::unordered_map<std::string, Vehicle> vehicles_;
  // The vehicles of the document mapped last, in its order: most documents list them as the one
  // before did, so the next of these is tried before the table.
  std::vector<Vehicle*> order_;
  std::vector<Vehicle*> nextOrder_;
  // Held, so that a new names object can never take the address of the one compared with.
  std::shared_ptr<const QelGtfsStaticNames> names_;
  uint64_t document_ = 0;
  size_t reused_ = 0;
};
