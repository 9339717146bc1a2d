/*
 * Turns each chunk from a byte source into calls to the feed, waypoint and invalid callbacks.
 * start() routes chunks into handleDocument(), which decodes and maps them on the calling thread
 * and only posts closures to the hand-over. Those closures hold the shared handlers and their own
 * data, not the reader itself.
 */
#include "feeds/transit/gtfs_realtime_waypoint_reader.h"

#include <utility>

// lifecycle_ is declared after handoff_, so it is built from the final hand-over, whether that was
// given or made here.
QelGtfsRealtimeWaypointReader::QelGtfsRealtimeWaypointReader(std::shared_ptr<QelDataReader> reader,
                                                             NamesProvider names, WaypointHandler onWaypoint,
                                                             FeedHandler onFeed, InvalidHandler onInvalid,
                                                             std::shared_ptr<QelClock> clock,
                                                             std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(
          Handlers{std::move(names), std::move(onWaypoint), std::move(onFeed), std::move(onInvalid)})),
      reader_(std::move(reader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

// The data handler captures this, so the source is stopped and unhooked before the members go.
QelGtfsRealtimeWaypointReader::~QelGtfsRealtimeWaypointReader() { stop(); }

void QelGtfsRealtimeWaypointReader::start() {
  lifecycle_.start([this] {
    reader_->setOnData([this](std::string_view chunk) { handleDocument(chunk); });
    reader_->start();
  });
}

void QelGtfsRealtimeWaypointReader::stop() {
  // Stopping comes before clearing, so the source isn't left running with an empty handler.
  lifecycle_.stop([this] {
    reader_->stop();
    reader_->setOnData({});
  });
}

std::string QelGtfsRealtimeWaypointReader::invalidText(size_t bytes, const QelProtobufMessage::DecodeError& error) {
  return "Not a GTFS-realtime feed (" + std::to_string(bytes) + " bytes): " + error.text();
}

void QelGtfsRealtimeWaypointReader::handleDocument(std::string_view bytes) {
  const QelGtfsRealtime::FeedMessage* decoded = nullptr;
  try {
    // An empty body is no document: the wire decoder finds no header in it.
    decoded = &vehicles_.decode(bytes);
  } catch (const QelProtobufMessage::DecodeError& error) {
    // The text is built before posting, so the closure doesn't depend on the chunk's bytes.
    if (handlers_->invalid)
      handoff_->post([handlers = handlers_, text = invalidText(bytes.size(), error)] { handlers->invalid(text); });
    return;
  }
  const QelGtfsRealtime::FeedMessage& feed = *decoded;
  const auto names = handlers_->names ? handlers_->names() : nullptr;
  // Maps the document that decode() has just stored, so the two calls must keep this order.
  auto waypoints = vehicles_.waypoints(names, clock_->now());
  // With 40 entities kept and 3 vehicles left out, the handler gets 43 entities and 3 left out.
  if (handlers_->feed)
    handoff_->post([handlers = handlers_, header = feed.header,
                    entities = int64_t(feed.entities.size() + feed.vehiclesLeftOut), count = int64_t(waypoints.size()),
                    leftOut = int64_t(feed.vehiclesLeftOut)] { handlers->feed(header, entities, count, leftOut); });
  if (!handlers_->waypoint) return;
  for (auto& waypoint : waypoints)
    handoff_->post([handlers = handlers_, waypoint = std::move(waypoint)] { handlers->waypoint(waypoint); });
}
