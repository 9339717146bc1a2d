// What the readers' state callbacks make of a source's status, the track cap's notes beside it, and
// the reports that are more than a waypoint.

#include <utility>

#include "common/text.h"
#include "history/qt/history.h"
#include "world/world.h"

// Translates the states of TCP, Bluetooth and scanner readers into source statuses, and records
// AIS safety messages in the history. The reader states all pass through setSourceStatus, which
// drops reports from a reader that is not current and holds back changes that would hide a failure
// or change nothing. Connected statuses come from the track cap, which can add its note; the two
// cap methods update those notes later. Each change is made on a copy of the status map and handed
// over whole to storeSourceStatus.
void QelWorld::setSourceStatus(const QelSourceStatus& status, const QelUuid& id, const QelUuid& instance) {
  if (!isCurrentReader(id, instance)) return;
  const auto found = sourceStatus_.find(id);
  if (found != sourceStatus_.end()) {
    // A reconnecting source keeps showing why its last attempt failed until it is connected.
    if (status.statusCase() == QelSourceStatus::Case::connecting &&
        found->second.statusCase() == QelSourceStatus::Case::retrying)
      return;
    // An equal status is not stored again, so a reader repeating its state causes no update.
    if (found->second == status) return;
  }
  auto map = sourceStatus_;
  map.insert_or_assign(id, status);
  storeSourceStatus(std::move(map));
}

namespace world_status_detail {

// A retry keeps the text of a current retrying or unavailable status.
QelSourceStatus retryingKeepingText(const QelWorld::SourceStatusMap& statuses, const QelUuid& id) {
  // The text survives the whole retry cycle: failed with "timed out" stores a retrying status with
  // that text, waitingToRetry builds the same status again, and the following connecting is held
  // back by setSourceStatus. Connected then replaces it.
  const auto found = statuses.find(id);
  if (found != statuses.end() && (found->second.statusCase() == QelSourceStatus::Case::retrying ||
                                  found->second.statusCase() == QelSourceStatus::Case::unavailable))
    return QelSourceStatus::retrying(found->second.text());
  // A source that was connected, or has no status yet, has no failure text to carry over.
  return QelSourceStatus::retrying();
}

}  // namespace world_status_detail

void QelWorld::applyTcpState(const QelTcpReader::State& state, const QelNetworkConfig& config,
                             const QelUuid& instance) {
  using Kind = QelTcpReader::State::Kind;
  const QelUuid& id = config.id;
  switch (state.kind) {
    case Kind::waitingToRetry:
      setSourceStatus(world_status_detail::retryingKeepingText(sourceStatus_, id), id, instance);
      return;
    case Kind::failed: setSourceStatus(QelSourceStatus::retrying(state.message), id, instance); return;
    case Kind::connecting: setSourceStatus(QelSourceStatus::connecting(), id, instance); return;
    case Kind::connected: setSourceStatus(trackCap_->connected(id), id, instance); return;
    // These states leave the last status standing.
    case Kind::idle:
    case Kind::closed: return;
  }
}

void QelWorld::applyBleState(const std::optional<QelTcpReader::State>& state,
                             const QelNetworkConfig& config, const QelUuid& instance) {
  // A Bluetooth reader may have no TCP state to report; it then counts as connecting, which still
  // does not replace a retrying status.
  if (state) {
    applyTcpState(*state, config, instance);
    return;
  }
  setSourceStatus(QelSourceStatus::connecting(), config.id, instance);
}

void QelWorld::applyScannerState(ScannerState state, const QelNetworkConfig& config, const QelUuid& instance) {
  const QelUuid& id = config.id;
  switch (state) {
    case ScannerState::stopped: return;
    // This replaces an unavailable status, for example once Bluetooth is back on, because
    // setSourceStatus holds back connecting only after retrying.
    case ScannerState::waiting: setSourceStatus(QelSourceStatus::connecting(), id, instance); return;
    case ScannerState::scanning: setSourceStatus(trackCap_->connected(id), id, instance); return;
    case ScannerState::poweredOff:
      setSourceStatus(QelSourceStatus::unavailable("Bluetooth is switched off"), id, instance);
      return;
    case ScannerState::unauthorized:
      setSourceStatus(QelSourceStatus::unavailable("Allow Bluetooth for Tolvane in System Settings"), id,
                      instance);
      return;
    case ScannerState::unsupported:
      setSourceStatus(QelSourceStatus::unavailable("This device has no Bluetooth"), id, instance);
      return;
  }
}

void QelWorld::refreshTrackCapNotes() {
  if (isTerminating_) return;
  auto map = sourceStatus_;
  for (const auto& [id, count] : trackCap_->leftOut()) {
    const auto found = map.find(id);
    // Only a connected source shows the note: any other state says more about the source.
    if (found == map.end() || found->second.statusCase() != QelSourceStatus::Case::connected) continue;
    // Asking the cap again rebuilds the status with its present note.
    found->second = trackCap_->connected(id);
  }
  storeSourceStatus(std::move(map));
}

void QelWorld::releaseTrackCap() {
  // The cap decides from the number of tracks now held which sources lose their note; with none
  // released, the map is neither copied nor stored.
  const auto released = trackCap_->release(tracksStorage_.size());
  if (released.empty()) return;
  auto map = sourceStatus_;
  for (const auto& id : released) {
    const auto found = map.find(id);
    // A source that has since left the connected state keeps its status, so releasing a note
    // cannot hide a failure.
    if (found != map.end() && found->second.statusCase() == QelSourceStatus::Case::connected)
      found->second = QelSourceStatus::connected();
  }
  storeSourceStatus(std::move(map));
}

// The Remote ID hello, the APRS packet, the UAT uplink and the datalink message handlers join
// with their feeds' record types.

void QelWorld::handleAisSafety(const QelWaypoint& waypoint, const std::vector<std::string>& sentences,
                               const QelNetworkConfig& config) {
  if (isTerminating_) return;
  // The waypoint is ingested even when no event follows; the event needs both vessel data and at
  // least one sentence.
  ingest(waypoint, QelWorldSourceName::ais, config);
  if (!waypoint.vessel || sentences.empty()) return;

  QelHistoryEvent event;
  event.time = waypoint.created;
  event.type = QelHistoryEventType::aisSafety;
  event.configId = config.id;
  // For an internet source the sender is converted by internetSender, while the subject below
  // keeps the sender as received.
  event.sender = config.isInternet() ? QelTrack::internetSender(waypoint.sender) : waypoint.sender;
  event.kind = QelTrackKind::vessel;
  event.subject = waypoint.sender;
  event.peer = waypoint.vessel->safetyTextDestination;
  if (const auto& text = waypoint.vessel->safetyText) {
    std::string trimmed(qelTrimSpacesAndTabs(*text));
    // The summary takes its copy before the move below empties trimmed. A text of blanks only
    // gives an empty summary and leaves event.text unset.
    event.summary = trimmed;
    if (!trimmed.empty()) event.text = std::move(trimmed);
  }
  std::string joined;
  for (size_t i = 0; i < sentences.size(); ++i) {
    // Newlines go between sentences only, so two sentences A and B are stored as the bytes of
    // "A\nB".
    if (i > 0) joined += '\n';
    joined += sentences[i];
  }
  event.payload = std::vector<uint8_t>(joined.begin(), joined.end());
  event.payloadIsJSON = false;
  history_->addEvent(std::move(event));
}
