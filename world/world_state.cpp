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
  sources_->followLocation(location);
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

void QelWorld::schedulePublishFisb() { storeTasks_->schedulePublishFisb(); }

void QelWorld::schedulePublishDatalink() { storeTasks_->schedulePublishDatalink(); }

void QelWorld::scheduleSaveLearnedRegistrations() { storeTasks_->scheduleSaveLearnedRegistrations(); }

void QelWorld::clearMap() {
  statuses().releaseTrackCapNotes(tracks_->clear());
  aprsMessages_.clear();
  // A fresh FIS-B store, published at once; the datalink store forgets what it heard but keeps
  // the learned registrations.
  fisb_->clear();
  datalink_->clear();
}
