// The world's observed fields, its settings with their side effects, the scheduling of the
// publications and the clearing of the live picture.

#include <utility>

#include "history/qt/history.h"
#include "world/world.h"

void QelWorld::setIsSetup(bool value) {
  if (isSetup_ == value) return;
  isSetup_ = value;
  Q_EMIT setupStateChanged();
}

void QelWorld::setIsLoaded(bool loaded) {
  if (isLoaded_ == loaded) return;
  isLoaded_ = loaded;
  Q_EMIT setupStateChanged();
}

void QelWorld::setIsTerminating(bool value) {
  if (isTerminating_ == value) return;
  isTerminating_ = value;
  Q_EMIT setupStateChanged();
}

void QelWorld::setMap(const QelMercatorProjection& map) {
  // Equal projections (same size and zoom) are stored without a notice.
  const bool notify = !(map_ == map);
  map_ = map;
  if (notify) Q_EMIT mapChanged();
}

void QelWorld::setUsesBluetoothTransport(bool uses) {
  if (usesBluetoothTransport_ == uses) return;
  usesBluetoothTransport_ = uses;
  Q_EMIT servicesChanged();
}

void QelWorld::setMyLocation(std::optional<QelLocation> location) {
  if (myLocation_ == location) return;
  myLocation_ = location;
  Q_EMIT myLocationChanged();
  conditions_->setMyLocation(location);
  for (const auto& [id, follow] : centreFollowers_)
    if (follow) follow(location);
}

// ---------------------------------------------------------------------------------------------
// Settings

void QelWorld::setSetting(QelWorldSettings::Key key, bool on) {
  using Key = QelWorldSettings::Key;
  switch (key) {
    case Key::internetSourcesEnabled: setInternetSourcesEnabled(on); return;
    case Key::showInternet: setShowInternet(on); return;
    case Key::useCellularForInternet: setUseCellularForInternet(on); return;
    default: settings_->setValue(key, on); return;
  }
}

void QelWorld::setInternetSourcesEnabled(bool on) {
  settings_->setValue(QelWorldSettings::Key::internetSourcesEnabled, on);
  if (history_->internetSourcesOn() != on) {
    history_->setInternetSourcesOn(on);
    history_->updateRecordingActivity();
  }
  updateConnections();
  schedulePublishTracks();
}

void QelWorld::setShowInternet(bool on) {
  settings_->setValue(QelWorldSettings::Key::showInternet, on);
  schedulePublishTracks();
}

void QelWorld::setUseCellularForInternet(bool on) {
  settings_->setValue(QelWorldSettings::Key::useCellularForInternet, on);
  conditions_->setUsesCellular(on);
  restartInternetReaders();
}

void QelWorld::setNetworkConfigs(const std::vector<QelNetworkConfig>& configs) {
  settings_->setNetworkConfigs(configs);
  history_->setSources(configs);
}

// ---------------------------------------------------------------------------------------------
// Publications

void QelWorld::schedulePublishTracks() {
  if (isTerminating_) return;
  publication_->schedule();
}

void QelWorld::schedulePublishFisb() { storeTasks_->schedulePublishFisb(); }

void QelWorld::schedulePublishDatalink() { storeTasks_->schedulePublishDatalink(); }

void QelWorld::scheduleSaveLearnedRegistrations() { storeTasks_->scheduleSaveLearnedRegistrations(); }

QelTrackPublication::Lists QelWorld::rebuildLists() const {
  const auto filter = QelTrackPublication::Filter::make(
      networkConfigs(), settings_->showObjects(), settings_->showInternet());
  return QelTrackPublication::build(tracksStorage_, filter);
}

void QelWorld::clearMap() {
  tracksStorage_.clear();
  releaseTrackCap();
  ognSendersByAddress_.clear();
  trackWritten_.clear();
  historyEvents_.clear();
  aprsMessages_.clear();
  // Empty lists, and both revisions one further even when the lists were empty already.
  publication_->clear();
  schedulePublishTracks();
  // A fresh FIS-B store, one revision on so views see it is new, published at once. The datalink
  // store forgets what it heard but keeps the learned registrations.
  fisbStorage_ = QelFisbStore{};
  ++fisbStorage_.revision;
  publishFisbNow();
  datalinkStorage_.clear();
  ++datalinkRevision_;
  Q_EMIT datalinkChanged();
}

// ---------------------------------------------------------------------------------------------
// Per-source tables: one notice per real change of a table.

void QelWorld::storeSourceStatus(SourceStatusMap map) {
  if (map == sourceStatus_) return;
  sourceStatus_ = std::move(map);
  Q_EMIT sourceStatusChanged();
}

void QelWorld::storeSourceLastHeard(SourceDateMap map) {
  if (map == sourceLastHeard_) return;
  sourceLastHeard_ = std::move(map);
  Q_EMIT sourceLastHeardChanged();
}

void QelWorld::storeSourceFormat(SourceFormatMap map) {
  if (map == sourceFormat_) return;
  sourceFormat_ = std::move(map);
  Q_EMIT sourceFormatChanged();
}

void QelWorld::storeInternetSources(InternetSourceMap map) {
  if (map == internetSources_) return;
  internetSources_ = std::move(map);
  Q_EMIT internetSourcesChanged();
}

void QelWorld::noteLastHeard(const QelUuid& id, QelDate now) {
  const auto found = sourceLastHeard_.find(id);
  if (found != sourceLastHeard_.end() && now - found->second < kLastHeardInterval) return;
  sourceLastHeard_[id] = now;
  Q_EMIT sourceLastHeardChanged();
}

bool QelWorld::isCurrentReader(const QelUuid& id, const QelUuid& instance) const {
  const auto found = readers_.find(id);
  return found != readers_.end() && found->second.instance == instance;
}

QelInternetSourceInfo QelWorld::internetInfo(const QelUuid& id) const {
  const auto found = internetSources_.find(id);
  return found == internetSources_.end() ? QelInternetSourceInfo{} : found->second;
}

void QelWorld::storeInternetInfo(const QelUuid& id, const QelInternetSourceInfo& info) {
  const auto found = internetSources_.find(id);
  if (found != internetSources_.end() && found->second == info) return;
  internetSources_[id] = info;
  Q_EMIT internetSourcesChanged();
}
