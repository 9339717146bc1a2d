// The world's settings with their side effects and the clearing of the live picture.

#include <utility>

#include "history/qt/history.h"
#include "world/world.h"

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
  sources_->restartInternetReaders();
}

// ---------------------------------------------------------------------------------------------
// The live picture

void QelWorld::clearMap() {
  sources_->statuses().releaseTrackCapNotes(tracks_->clear());
  reports_->clearAprsMessages();
  // A fresh FIS-B store, published at once; the datalink store forgets what it heard but keeps
  // the learned registrations.
  fisb_->clear();
  datalink_->clear();
}
