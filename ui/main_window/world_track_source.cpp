/*
 * Passes the map view's questions about tracks and revisions straight on to the publication and
 * keeps no list of its own. Apart from that, one static function turns the world's display
 * switches into the settings struct the map view takes.
 */
#include "ui/main_window/world_track_source.h"

#include "world/track_publication.h"
#include "world/world_settings.h"

QelTrackSnapshot QelWorldTrackSource::currentTracksSortedForDrawing() const {
  return publication_.currentTracks();
}

uint64_t QelWorldTrackSource::currentTracksRevision() const { return publication_.currentTracksRevision(); }

QelTrackSnapshot QelWorldTrackSource::expiredTracksSortedForDrawing() const {
  return publication_.expiredTracks();
}

uint64_t QelWorldTrackSource::expiredTracksRevision() const { return publication_.expiredTracksRevision(); }

QelTrackSnapshot QelWorldTrackSource::tracksSortedForSelecting() const { return publication_.tracksForSelecting(); }

// Copies the switches into a fresh value, so a switch changed later shows only after another call.
// A field without a line here would stay at the struct's default.
QelMapDisplaySettings QelWorldTrackSource::displaySettings(const QelWorldSettings& switches) {
  using Key = QelWorldSettings::Key;
  QelMapDisplaySettings settings;
  settings.showBoundaries = switches.value(Key::showBoundaries);
  settings.showRoadways = switches.value(Key::showRoadways);
  settings.showAeroways = switches.value(Key::showAeroways);
  settings.showMyLocation = switches.value(Key::showMyLocation);
  settings.showTrails = switches.value(Key::showTrails);
  settings.showLabels = switches.value(Key::showLabels);
  settings.showOperators = switches.value(Key::showOperators);
  settings.showInactive = switches.value(Key::showInactive);
  return settings;
}
