// The reports that are more than a waypoint: APRS packets, UAT uplinks, datalink messages and the
// hellos of Remote ID sniffers; and the datalink steps of ingestion.

#include <memory>
#include <utility>

#include "common/icao_address.h"
#include "history/history_event_builders_messages.h"
#include "history/qt/history.h"
#include "world/report_waypoints.h"
#include "world/world.h"

namespace world_reports_detail {

QelHistoryAprsPacketFacts::Kind factsKind(QelAprsPacket::Kind kind) {
  using K = QelHistoryAprsPacketFacts::Kind;
  switch (kind) {
    case QelAprsPacket::Kind::telemetryDefinition: return K::telemetryDefinition;
    case QelAprsPacket::Kind::telemetry: return K::telemetry;
    case QelAprsPacket::Kind::status: return K::status;
    case QelAprsPacket::Kind::other: return K::other;
  }
  return K::other;
}

bool isGridSquare(const QelStation* station) {
  return station && station->positionForm == QelStation::PositionForm::gridSquare;
}

// The track source of a datalink source's ADS-C positions: its feed's source name, when that is
// one the world files tracks under.
std::optional<QelWorldSourceName> adscSourceName(const QelNetworkConfig& config) {
  const auto feed = qelNetworkConfigTypeFeed(config.type);
  if (!feed) return std::nullopt;
  for (const QelWorldSourceName name : kQelWorldSourceNameAllCases)
    if (qelFeedFromSource(qelWorldSourceNameRawValue(name)) == feed) return name;
  return std::nullopt;
}

}  // namespace world_reports_detail

void QelWorld::handleAprsPacket(const QelAprsPacket& packet, const QelNetworkConfig& config) {
  using namespace world_reports_detail;
  if (isTerminating_) return;
  const bool internet = config.isInternet();

  bool isNewMessage = false;
  if (packet.message)
    isNewMessage = addAprsMessage(internet ? packet.message->markedViaInternet() : *packet.message);

  if (!internet && packet.line && history_->isAccepting())
    history_->addRawLine(*packet.line, packet.received, config);
  QelWaypoint waypoint = qelAprsPacketWaypoint(packet);
  const std::string key = internet ? QelTrack::internetSender(packet.subject) : packet.subject;

  std::optional<std::string> previousStatus;
  const QelTrack* existing = qelFindTrack(tracksStorage_, key);
  if (existing && existing->station) previousStatus = existing->station->status;

  // A grid square is far coarser than any other position: it never replaces a finer last position,
  // though the report still updates the station's data.
  if (isGridSquare(&packet.station) && waypoint.location && existing && !existing->waypoints.empty()) {
    const QelWaypoint& last = existing->waypoints.back();
    const QelStation* lastStation = last.station ? &*last.station : nullptr;
    if (last.location && !isGridSquare(lastStation)) {
      QelWaypoint reduced;
      reduced.id = waypoint.id;
      reduced.created = waypoint.created;
      reduced.sender = waypoint.sender;
      reduced.altitude = waypoint.altitude;
      reduced.speed = waypoint.speed;
      reduced.heading = waypoint.heading;
      QelStation station = packet.station;
      station.positionForm.reset();
      reduced.station = std::move(station);
      waypoint = std::move(reduced);
    }
  }

  ingest(waypoint, QelWorldSourceName::aprs, config);

  QelHistoryAprsPacketFacts facts;
  facts.kind = factsKind(packet.kind);
  facts.subject = packet.subject;
  facts.location = packet.location;
  facts.station = &packet.station;
  facts.message = packet.message ? &*packet.message : nullptr;
  facts.received = packet.received;
  facts.line = packet.line;
  auto events = qelHistoryAprsEvents(facts, key, config.id, previousStatus, isNewMessage);
  if (!events.empty()) history_->addEvents(std::move(events));

  // A killed object or item goes from the map at once instead of waiting for its expiry.
  if (packet.station.isKilled.value_or(false)) {
    const auto found = tracksStorage_.find(key);
    if (found != tracksStorage_.end() && found->second && !found->second->expired) {
      qelMutableTrack(found->second).expired = true;
      schedulePublishTracks();
    }
  }

  for (const auto& item : packet.items) handleAprsPacket(item, config);
}

void QelWorld::handleUplink(const QelUatUplink& uplink, const QelNetworkConfig& config) {
  if (isTerminating_) return;
  noteLastHeard(config.id, clock_->now());
  const auto products = fisbStorage_.ingest(uplink);
  if (!products.empty()) {
    std::vector<QelHistoryEvent> events;
    events.reserve(products.size());
    for (const auto& product : products) {
      QelHistoryEvent event;
      event.time = product.lastHeard;
      event.type = QelHistoryEventType::fisbProduct;
      event.configId = config.id;
      event.subject = product.location;
      if (const auto centre = product.graphicsCentre()) {
        event.latitude = centre->latitude;
        event.longitude = centre->longitude;
      }
      event.payloadIsJSON = false;
      event.content = QelHistoryEventContent::fisb(std::make_shared<const QelFisbProduct>(product));
      events.push_back(std::move(event));
    }
    history_->addEvents(std::move(events));
  }
  schedulePublishFisb();
}

void QelWorld::handleDatalinkMessage(const QelDatalinkMessage& message, const QelNetworkConfig& config) {
  using namespace world_reports_detail;
  if (isTerminating_) return;
  noteLastHeard(config.id, clock_->now());

  QelDatalinkMessage tagged = message;
  tagged.configId = config.id;
  auto filed = datalinkStorage_.file(std::move(tagged), [this](const std::string& callsign) {
    return aircraftSender(callsign, clock_->now());
  });
  if (filed.learnedSomething) scheduleSaveLearnedRegistrations();

  if (filed.message.aircraftAddress)
    applyDatalinkSummary(QelDatalinkSummary(filed.message), *filed.message.aircraftAddress);
  for (const auto& [address, messages] : filed.attached)
    for (const auto& attached : messages) applyDatalinkSummary(QelDatalinkSummary(attached), address);

  if (const auto waypoint = qelDatalinkAdscWaypoint(filed.message))
    if (const auto source = adscSourceName(config)) ingest(*waypoint, *source, config);

  history_->addEvent(qelHistoryDatalinkEvent(qelDatalinkHistoryFacts(filed.message),
                                             std::make_shared<const QelDatalinkMessage>(filed.message),
                                             config.id));
  for (const auto& [address, messages] : filed.attached) {
    std::vector<QelUuid> ids;
    ids.reserve(messages.size());
    for (const auto& attached : messages) ids.push_back(attached.id);
    history_->attach(std::move(ids), address);
  }
  schedulePublishDatalink();
}

void QelWorld::countUnreadableLine(const QelNetworkConfig& config) {
  if (isTerminating_) return;
  datalinkStorage_.countUnreadable(config.id);
  schedulePublishDatalink();
}

void QelWorld::handleRemoteIdHello(const QelRemoteIdReceiverInfo& info, const QelUuid& id,
                                   const QelUuid& instance) {
  const auto reader = readers_.find(id);
  if (reader == readers_.end() || reader->second.instance != instance) return;
  const auto found = remoteIdReceivers_.find(id);
  if (found != remoteIdReceivers_.end() && found->second == info) return;
  auto map = remoteIdReceivers_;
  map.insert_or_assign(id, info);
  storeRemoteIdReceivers(std::move(map));
}

void QelWorld::storeRemoteIdReceivers(RemoteIdReceiverMap map) {
  if (map == remoteIdReceivers_) return;
  remoteIdReceivers_ = std::move(map);
  Q_EMIT remoteIdReceiversChanged();
}

void QelWorld::publishFisbNow() {
  fisb_ = std::make_shared<const QelFisbStore>(fisbStorage_);
  ++fisbRevision_;
  Q_EMIT fisbChanged();
}

void QelWorld::takeWaitingDatalinkSummary(const std::string& key, QelTrack& track) {
  if (track.kind() != QelTrackKind::aircraft) return;
  const auto summary = datalinkStorage_.summaries.find(key);
  if (summary == datalinkStorage_.summaries.end()) return;
  QelAircraft aircraft = track.aircraft ? *track.aircraft : QelAircraft{};
  aircraft.datalink = summary->second;
  track.aircraft = std::move(aircraft);
}

void QelWorld::claimDatalinkByCallsign(const std::string& key, const QelTrack& track,
                                       const std::optional<QelTrack>& previous) {
  if (!track.callsign || track.kind() != QelTrackKind::aircraft) return;
  if (previous && previous->callsign == track.callsign) return;
  if (std::string_view(key).ends_with("@net") || !QelIcaoAddress::fromHex(key)) return;
  const auto claimed = datalinkStorage_.attachUnmatchedByCallsign(*track.callsign, key);
  if (claimed.empty()) return;
  std::vector<QelUuid> ids;
  ids.reserve(claimed.size());
  for (const auto& message : claimed) {
    applyDatalinkSummary(QelDatalinkSummary(message), key);
    ids.push_back(message.id);
  }
  history_->attach(std::move(ids), key);
  schedulePublishDatalink();
}
