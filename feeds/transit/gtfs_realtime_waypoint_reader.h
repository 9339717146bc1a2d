#pragma once
// Reads the documents polled from a GTFS-Realtime vehicle-positions feed. Every chunk its byte source
// delivers is one whole document (with the HTTP poll reader: the body of one successful response).
// Each document is decoded on the byte source's thread, one at a time in order of arrival: the names
// provider is asked once for the current static names, the time is taken once, and the document's
// header and counts and then one waypoint per usable vehicle reach the callbacks on the main thread,
// in order, through a QelMainThreadHandoff (its own, or one it is given to share with the rest of
// its source's readers). A vehicle unchanged since the previous document reuses that document's
// waypoint (QelGtfsRealtimeVehicles). At most QelGtfsRealtime::Limits::vehicles vehicles of a
// document are read; the rest are counted as left out. A chunk that does not decode gives one text to `onInvalid` and
// nothing else; the reader goes on with the next.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "feeds/transit/decoders/gtfs_realtime.h"
#include "feeds/transit/decoders/gtfs_realtime_mapping.h"
#include "feeds/transit/decoders/gtfs_realtime_vehicles.h"
#include "feeds/transit/decoders/gtfs_static_names.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelGtfsRealtimeWaypointReader final : public QelWaypointReader {
 public:
  // The static names of the source's feed, asked once per document from the byte source's thread;
  // null when there are none.
  using NamesProvider = std::function<std::shared_ptr<const QelGtfsStaticNames>()>;
  using WaypointHandler = std::function<void(const QelWaypoint&)>;
  // The header, the number of entities read (skipped ones included), the number of waypoints, and
  // the vehicles past the document's first QelGtfsRealtime::Limits::vehicles, which are not read.
  using FeedHandler = std::function<void(const QelGtfsRealtime::FeedHeader&, int64_t entities, int64_t waypoints,
                                         int64_t leftOut)>;
  using InvalidHandler = std::function<void(const std::string&)>;

  // `names`, `onFeed` and `onInvalid` may be empty. The callbacks cross through `handoff`, which
  // start() arms and stop() stops; null: a hand-over of its own to the main thread.
  QelGtfsRealtimeWaypointReader(std::shared_ptr<QelDataReader> reader, NamesProvider names,
                                WaypointHandler onWaypoint, FeedHandler onFeed, InvalidHandler onInvalid,
                                std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                                std::shared_ptr<QelMainThreadHandoff> handoff = nullptr);
  ~QelGtfsRealtimeWaypointReader() override;

  QelGtfsRealtimeWaypointReader(const QelGtfsRealtimeWaypointReader&) = delete;
  QelGtfsRealtimeWaypointReader& operator=(const QelGtfsRealtimeWaypointReader&) = delete;

  // Installs the data handler and starts the byte source; nothing while started.
  void start() override;
  // Stops the byte source; documents not yet handed over are dropped and no callback runs once
  // this returns. A later start() reads the same byte source again.
  void stop() override;

  // Decodes one document and hands on what it gives; never fails. Runs on the byte source's thread
  // (or, in tests, on any one thread at a time).
  void handleDocument(std::string_view bytes);

  // "Not a GTFS-realtime feed (N bytes): " and the decoding error's text.
  static std::string invalidText(size_t bytes, const QelProtobufMessage::DecodeError& error);

  static std::vector<QelWaypoint> waypoints(const QelGtfsRealtime::FeedMessage& feed,
                                            const QelGtfsStaticNames* names, QelDate now) {
    return QelGtfsRealtimeMapping::waypoints(feed, names, now);
  }
  static QelTransitVehicle transitVehicle(const QelGtfsRealtime::VehiclePosition& vehicle,
                                          const QelGtfsRealtime::FeedEntity& entity,
                                          const QelGtfsRealtime::FeedMessage& feed,
                                          const QelGtfsStaticNames* names) {
    return QelGtfsRealtimeMapping::transitVehicle(vehicle, entity, feed, names);
  }

  const std::shared_ptr<QelDataReader>& reader() const { return reader_; }

 private:
  struct Handlers {
    NamesProvider names;
    WaypointHandler waypoint;
    FeedHandler feed;
    InvalidHandler invalid;
  };

  // Shared by every item in the hand-over, so an item never copies them.
  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> reader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  // The documents, decoded each into the storage of the one two back, and the previous document's
  // vehicles, for reuse; only handleDocument touches them.
  QelGtfsRealtimeVehicles vehicles_;
  QelReaderLifecycle lifecycle_;
};
