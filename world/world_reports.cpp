// What the readers report: waypoints (the source heard, a GPS fix moving the user, the track
// store's ingestion), and the reports that are more than a waypoint: APRS packets, UAT uplinks,
// datalink messages (their stores do the filing).

#include <memory>
#include <utility>

#include "common/text.h"
#include "history/history_event_builders_messages.h"
#include "history/qt/history.h"
#include "world/datalink_feed_store.h"
#include "world/fisb_feed_store.h"
#include "world/report_waypoints.h"
#include "world/track_store.h"
#include "world/world_reports.h"

namespace world_reports_detail {

// Passes each reader report on to the part that keeps it, and adds history events where a report
// is more than a position. ingest() is the shared path for waypoints: it marks the source heard
// and hands the waypoint to the track store, and the APRS and AIS safety handlers go through it
// before they record their events. Uplinks and datalink messages bypass it for their own stores.
// For APRS the order matters, because the track's previous status and last position must be read
// before ingest() can change them.
QelHistoryAprsPacketFacts::Kind factsKind(QelAprsPacket::Kind kind) {
  using K = QelHistoryAprsPacketFacts::Kind;
  switch (kind) {
    case QelAprsPacket::Kind::telemetryDefinition: return K::telemetryDefinition;
    case QelAprsPacket::Kind::telemetry: return K::telemetry;
    case QelAprsPacket::Kind::status: return K::status;
    // Packet kinds not listed above all become "other", so a newly added kind lands here without a
    // compiler error.
    default: return K::other;
  }
}

// Null answers false, so in handleAprsPacket a last point without a station record counts as finer
// than a grid square.
bool isGridSquare(const QelStation* station) {
  return station && station->positionForm == QelStation::PositionForm::gridSquare;
}

}  // namespace world_reports_detail

// environment_ is declared before aprsMessages_ and so is initialised first; the message lists
// take their callback from the member because the parameter has already been moved from.
QelWorldReports::QelWorldReports(Environment environment)
    : environment_(std::move(environment)), aprsMessages_(environment_.aprsMessagesChanged) {}

void QelWorldReports::ingest(const QelWaypoint& waypoint, QelWorldSourceName source, const QelNetworkConfig& config) {
  if (isTerminating()) return;
  if (source == QelWorldSourceName::nmea && waypoint.location) environment_.setMyLocation(*waypoint.location);
  // One clock reading serves both calls, so the source's last-heard time and the time given to the
  // track store agree.
  const QelDate now = environment_.clock->now();
  statuses().noteLastHeard(config.id, now);
  environment_.tracks->ingest(waypoint, source, config, now);
}

void QelWorldReports::applyLocation(const QelLocation& location) {
  if (isTerminating()) return;
  environment_.setMyLocation(location);
}

void QelWorldReports::handleAprsPacket(const QelAprsPacket& packet, const QelNetworkConfig& config) {
  using namespace world_reports_detail;
  if (isTerminating()) return;
  const bool internet = config.isInternet();

  // Filed before the events are built, because whether the message is new or a repeat is passed on
  // to them.
  bool isNewMessage = false;
  if (packet.message)
    isNewMessage = addAprsMessage(internet ? packet.message->markedViaInternet() : *packet.message);

  if (!internet && packet.line && environment_.history->isAccepting())
    environment_.history->addRawLine(*packet.line, packet.received, config);
  QelWaypoint waypoint = qelAprsPacketWaypoint(packet);
  // Used for the track lookup, the history events and the expiry alike, so it has to match the key
  // the track is filed under.
  const std::string key = internet ? QelTrack::internetSender(packet.subject) : packet.subject;

  // Copied out now, since ingest() below may overwrite the station's status; it stays empty when
  // there is no track or no station data.
  std::optional<std::string> previousStatus;
  const QelTrack* existing = qelFindTrack(environment_.tracks->tracks(), key);
  if (existing && existing->station) previousStatus = existing->station->status;

  // A grid square is far coarser than any other position: it never replaces a finer last position,
  // though the report still updates the station's data.
  if (isGridSquare(&packet.station) && waypoint.location && existing && !existing->waypoints.empty()) {
    const QelTrackPoint& last = existing->waypoints.back();
    // Kept as a named local because lastStation points at its content.
    const QelRecordBox<QelStation> lastRecord = last.station();
    const QelStation* lastStation = lastRecord ? &*lastRecord : nullptr;
    // A last position that is itself a grid square does not enter this branch, so a new grid
    // square replaces it as usual.
    if (last.location() && !isGridSquare(lastStation)) {
      // Built from an empty waypoint, so the location stays unset and so does every field not
      // copied here; a field added to QelWaypoint that should survive must be added to this list.
      QelWaypoint reduced;
      reduced.id = waypoint.id;
      reduced.created = waypoint.created;
      reduced.sender = waypoint.sender;
      reduced.altitude = waypoint.altitude;
      reduced.speed = waypoint.speed;
      reduced.heading = waypoint.heading;
      QelStation station = packet.station;
      // With the location gone, the form would describe a position this waypoint does not carry.
      station.positionForm.reset();
      reduced.station = std::move(station);
      waypoint = std::move(reduced);
    }
  }

  ingest(waypoint, QelWorldSourceName::aprs, config);

  QelHistoryAprsPacketFacts facts;
  facts.kind = factsKind(packet.kind);
  facts.subject = packet.subject;
  // Taken from the packet, not from the waypoint, so the event builder still receives a
  // grid-square location that was kept from the track. The station and message pointers below also
  // refer into the packet and are valid only while it lives.
  facts.location = packet.location;
  facts.station = &packet.station;
  facts.message = packet.message ? &*packet.message : nullptr;
  facts.received = packet.received;
  facts.line = packet.line;
  auto events = qelHistoryAprsEvents(facts, key, config.id, previousStatus, isNewMessage);
  if (!events.empty()) environment_.history->addEvents(std::move(events));

  // A killed object or item goes from the map at once instead of waiting for its expiry.
  if (packet.station.isKilled.value_or(false)) environment_.tracks->expireNow(key);

  // Each wrapped packet runs the whole path under its own subject and key, after the outer one is
  // finished; the recursion ends at packets without items.
  for (const auto& item : packet.items) handleAprsPacket(item, config);
}

void QelWorldReports::handleUplink(const QelUatUplink& uplink, const QelNetworkConfig& config) {
  if (isTerminating()) return;
  // An uplink does not pass through ingest(), so its source is marked heard here.
  statuses().noteLastHeard(config.id, environment_.clock->now());
  environment_.fisb->ingest(uplink, config.id);
}

void QelWorldReports::handleDatalinkMessage(const QelDatalinkMessage& message, const QelNetworkConfig& config) {
  if (isTerminating()) return;
  statuses().noteLastHeard(config.id, environment_.clock->now());
  environment_.datalink->file(message, config);
}

void QelWorldReports::countUnreadableLine(const QelNetworkConfig& config) {
  if (isTerminating()) return;
  // Only the count changes: an unreadable line does not mark its source as heard.
  environment_.datalink->countUnreadable(config.id);
}

void QelWorldReports::handleRawLine(const std::string& line, QelDate time, const QelNetworkConfig& config) {
  if (isTerminating()) return;
  environment_.history->addRawLine(std::vector<uint8_t>(line.begin(), line.end()), time, config);
}

void QelWorldReports::handleAisSafety(const QelWaypoint& waypoint, const std::vector<std::string>& sentences,
                               const QelNetworkConfig& config) {
  if (isTerminating()) return;
  // Comes before the check below, so a report without vessel data or sentences still reaches the
  // track store and merely leaves no event.
  ingest(waypoint, QelWorldSourceName::ais, config);
  if (!waypoint.vessel || sentences.empty()) return;

  QelHistoryEvent event;
  event.time = waypoint.created;
  event.type = QelHistoryEventType::aisSafety;
  event.configId = config.id;
  // The sender takes the internet form for an internet source, while the subject keeps the plain
  // sender.
  event.sender = config.isInternet() ? QelTrack::internetSender(waypoint.sender) : waypoint.sender;
  event.kind = QelTrackKind::vessel;
  event.subject = waypoint.sender;
  event.peer = waypoint.vessel->safetyTextDestination;
  if (const auto& text = waypoint.vessel->safetyText) {
    std::string trimmed(qelTrimSpacesAndTabs(*text));
    // Copied first because the text below takes the string by move. A safety text of blanks only
    // gives an empty summary and leaves event.text unset.
    event.summary = trimmed;
    if (!trimmed.empty()) event.text = std::move(trimmed);
  }
  std::string joined;
  // Newlines go between sentences only: two sentences A and B give "A", a newline, "B", with none
  // at the end.
  for (size_t i = 0; i < sentences.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += sentences[i];
  }
  event.payload = std::vector<uint8_t>(joined.begin(), joined.end());
  event.payloadIsJSON = false;
  environment_.history->addEvent(std::move(event));
}

bool QelWorldReports::addAprsMessage(const QelAprsMessage& message) { return aprsMessages_.file(message); }

void QelWorldReports::applyDatalinkSummary(const QelDatalinkSummary& summary, const std::string& sender) {
  environment_.tracks->applyDatalinkSummary(summary, sender, environment_.clock->now());
}
