// What the receiver readers' state callbacks make of a source's status, the track cap's notes
// beside it, the per-source tables' writes and their pruning by reconciliation.

#include "world/source_statuses.h"

#include <utility>

#include "world/source_bookkeeping.h"

// Turns reader states into status values and keeps five tables keyed by source id. The apply
// methods pick a status and pass it to setSourceStatus, which asks the environment whether the
// calling build is current; place, prune and the track cap methods take no build and skip that
// question. Whole-table writes change a copy and give it to a store method, which swaps it in
// before notifying, so a listener reads the new table. The environment must supply
// isCurrentReader, while the change callbacks may be empty.
QelSourceStatuses::QelSourceStatuses(Environment environment)
    : environment_(std::move(environment)) {}

// The fallback is worked out per call and not recorded, so asking about a source without an entry
// sends no notice.
QelSourceStatus QelSourceStatuses::statusOf(const QelNetworkConfig& config, bool active) const {
  const auto found = status_.find(config.id);
  if (found != status_.end()) return found->second;
  return active ? QelSourceStatus::connecting() : QelSourceStatus::off();
}

// After a failure the line reads retrying, a following connecting is dropped, and connected
// replaces it. The hold covers retrying alone: over unavailable or paused, connecting is written.
void QelSourceStatuses::setSourceStatus(const QelSourceStatus& status, const QelUuid& id,
                                        const QelUuid& instance) {
  if (!isCurrentReader(id, instance)) return;
  const auto found = status_.find(id);
  if (found != status_.end()) {
    // A reconnecting source keeps showing why its last attempt failed until it is connected.
    if (status.statusCase() == QelSourceStatus::Case::connecting &&
        found->second.statusCase() == QelSourceStatus::Case::retrying)
      return;
    if (found->second == status) return;
  }
  auto map = status_;
  map.insert_or_assign(id, status);
  storeStatus(std::move(map));
}

namespace source_statuses_detail {

// A retry keeps the text of a current retrying or unavailable status.
QelSourceStatus retryingKeepingText(const QelSourceStatuses::StatusMap& statuses,
                                    const QelUuid& id) {
  const auto found = statuses.find(id);
  if (found != statuses.end() && (found->second.statusCase() == QelSourceStatus::Case::retrying ||
                                  found->second.statusCase() == QelSourceStatus::Case::unavailable))
    return QelSourceStatus::retrying(found->second.text());
  return QelSourceStatus::retrying();
}

}  // namespace source_statuses_detail

void QelSourceStatuses::applyTcpState(const QelTcpReader::State& state,
                                      const QelNetworkConfig& config, const QelUuid& instance) {
  using Kind = QelTcpReader::State::Kind;
  const QelUuid& id = config.id;
  switch (state.kind) {
    // This state's text is not used, so the reason an earlier failed left is read back from the
    // table: after failed with "timed out", the line stays retrying with "timed out" through the
    // wait.
    case Kind::waitingToRetry:
      setSourceStatus(source_statuses_detail::retryingKeepingText(status_, id), id, instance);
      return;
    case Kind::failed:
      setSourceStatus(QelSourceStatus::retrying(state.message), id, instance);
      return;
    case Kind::connecting:
      setSourceStatus(QelSourceStatus::connecting(), id, instance);
      return;
    case Kind::connected:
      setSourceStatus(connected(id), id, instance);
      return;
    // Neither state writes, so the last status stays until a later write or a prune changes it.
    case Kind::idle:
    case Kind::closed:
      return;
  }
}

void QelSourceStatuses::applyBleState(const std::optional<QelTcpReader::State>& state,
                                      const QelNetworkConfig& config, const QelUuid& instance) {
  if (state) {
    applyTcpState(*state, config, instance);
    return;
  }
  // While the box is searched for after a failure, the failure's text stays, as setSourceStatus
  // drops connecting over retrying.
  setSourceStatus(QelSourceStatus::connecting(), config.id, instance);
}

void QelSourceStatuses::applyScannerState(ScannerState state, const QelNetworkConfig& config,
                                          const QelUuid& instance) {
  const QelUuid& id = config.id;
  switch (state) {
    case ScannerState::stopped:
      return;
    // Can follow poweredOff: that line is unavailable, not retrying, so connecting replaces it.
    case ScannerState::waiting:
      setSourceStatus(QelSourceStatus::connecting(), id, instance);
      return;
    case ScannerState::scanning:
      setSourceStatus(connected(id), id, instance);
      return;
    case ScannerState::poweredOff:
      setSourceStatus(QelSourceStatus::unavailable("Bluetooth is switched off"), id, instance);
      return;
    case ScannerState::unauthorized:
      setSourceStatus(
          QelSourceStatus::unavailable("Allow Bluetooth for Tolvane in System Settings"), id,
          instance);
      return;
    case ScannerState::unsupported:
      setSourceStatus(QelSourceStatus::unavailable("This device has no Bluetooth"), id, instance);
      return;
  }
}

void QelSourceStatuses::handleRemoteIdHello(const QelRemoteIdReceiverInfo& info, const QelUuid& id,
                                            const QelUuid& instance) {
  if (!isCurrentReader(id, instance)) return;
  const auto found = remoteIdReceivers_.find(id);
  if (found != remoteIdReceivers_.end() && found->second == info) return;
  auto map = remoteIdReceivers_;
  map.insert_or_assign(id, info);
  storeRemoteIdReceivers(std::move(map));
}

void QelSourceStatuses::noteLastHeard(const QelUuid& id, QelDate now) {
  const auto found = lastHeard_.find(id);
  // With 100.0 stored, a report at 104.9 is dropped and one at 105.0 is written, as a gap equal to
  // the interval is not below it. The entry is then written in place, which spares copying and
  // comparing the whole table.
  if (found != lastHeard_.end() && now - found->second < kLastHeardInterval) return;
  lastHeard_[id] = now;
  if (environment_.lastHeardChanged) environment_.lastHeardChanged();
}

void QelSourceStatuses::noteFormat(const QelUuid& id, QelAircraft::Format format) {
  const auto stored = format_.find(id);
  if (stored != format_.end() && stored->second == format) return;
  format_[id] = format;
  if (environment_.formatChanged) environment_.formatChanged();
}

// The counts in leftOut are not read: the note comes from the environment's connected callback,
// which has to know the new counts before this call. Changes gather in one copy, so several
// sources cost one notice and an empty leftOut none.
void QelSourceStatuses::refreshTrackCapNotes(const std::unordered_map<QelUuid, int64_t>& leftOut) {
  auto map = status_;
  for (const auto& [id, count] : leftOut) {
    const auto found = map.find(id);
    // Only a connected source shows the note: any other state says more about the source.
    if (found == map.end() || found->second.statusCase() != QelSourceStatus::Case::connected)
      continue;
    found->second = connected(id);
  }
  storeStatus(std::move(map));
}

// Writes the plain connected status instead of asking the environment's callback, so the note goes
// whatever counts that callback still holds.
void QelSourceStatuses::releaseTrackCapNotes(const std::vector<QelUuid>& released) {
  if (released.empty()) return;
  auto map = status_;
  for (const auto& id : released) {
    const auto found = map.find(id);
    if (found != map.end() && found->second.statusCase() == QelSourceStatus::Case::connected)
      found->second = QelSourceStatus::connected();
  }
  storeStatus(std::move(map));
}

// A source that is configured but not running keeps its status, last-heard time and format, yet
// loses its sniffer hello and internet figures. Tables are stored one after another, so a listener
// told of the first change still sees the later tables unpruned.
void QelSourceStatuses::prune(const std::vector<QelNetworkConfig>& configs,
                              const std::unordered_map<QelUuid, QelNetworkConfig>& running) {
  const auto configured = QelSourceBookkeeping::configuredIds(configs);
  storeStatus(QelSourceBookkeeping::pruned(status_, configured));
  storeLastHeard(QelSourceBookkeeping::pruned(lastHeard_, configured));
  storeFormat(QelSourceBookkeeping::pruned(format_, configured));
  storeRemoteIdReceivers(QelSourceBookkeeping::pruned(remoteIdReceivers_, running));
  storeInternetSources(QelSourceBookkeeping::pruned(internetSources_, running));
}

// No build is checked and retrying is not held, so reconciliation can put connecting over a
// failure text that setSourceStatus would keep.
void QelSourceStatuses::place(const QelUuid& id, const QelSourceStatus& status) {
  auto map = status_;
  map.insert_or_assign(id, status);
  storeStatus(std::move(map));
}

// ---------------------------------------------------------------------------------------------
// One notice per real change of a table.

void QelSourceStatuses::storeStatus(StatusMap map) {
  // Callers such as prune hand over a table without checking for a change; this comparison keeps
  // them silent when nothing differs.
  if (map == status_) return;
  status_ = std::move(map);
  if (environment_.statusChanged) environment_.statusChanged();
}

void QelSourceStatuses::storeLastHeard(DateMap map) {
  if (map == lastHeard_) return;
  lastHeard_ = std::move(map);
  if (environment_.lastHeardChanged) environment_.lastHeardChanged();
}

void QelSourceStatuses::storeFormat(FormatMap map) {
  if (map == format_) return;
  format_ = std::move(map);
  if (environment_.formatChanged) environment_.formatChanged();
}

void QelSourceStatuses::storeInternetSources(InternetSourceMap map) {
  if (map == internetSources_) return;
  internetSources_ = std::move(map);
  if (environment_.internetSourcesChanged) environment_.internetSourcesChanged();
}

void QelSourceStatuses::storeRemoteIdReceivers(RemoteIdReceiverMap map) {
  if (map == remoteIdReceivers_) return;
  remoteIdReceivers_ = std::move(map);
  if (environment_.remoteIdReceiversChanged) environment_.remoteIdReceiversChanged();
}
