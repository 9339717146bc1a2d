#include "ui/main_window/world_track_source.h"

#include "world/world.h"

QelTrackSnapshot QelWorldTrackSource::currentTracksSortedForDrawing() const {
  return world_.currentTracksSortedForDrawing();
}

uint64_t QelWorldTrackSource::currentTracksRevision() const { return world_.currentTracksRevision(); }

QelTrackSnapshot QelWorldTrackSource::expiredTracksSortedForDrawing() const {
  return world_.expiredTracksSortedForDrawing();
}

uint64_t QelWorldTrackSource::expiredTracksRevision() const { return world_.expiredTracksRevision(); }

QelTrackSnapshot QelWorldTrackSource::tracksSortedForSelecting() const { return world_.tracksSortedForSelecting(); }

QelMapDisplaySettings QelWorldTrackSource::displaySettings(const QelWorld& world) {
  using Key = QelWorldSettings::Key;
  QelMapDisplaySettings settings;
  settings.showBoundaries = world.setting(Key::showBoundaries);
  settings.showRoadways = world.setting(Key::showRoadways);
  settings.showAeroways = world.setting(Key::showAeroways);
  settings.showMyLocation = world.setting(Key::showMyLocation);
  settings.showTrails = world.setting(Key::showTrails);
  settings.showLabels = world.setting(Key::showLabels);
  settings.showOperators = world.setting(Key::showOperators);
  settings.showInactive = world.setting(Key::showInactive);
  return settings;
}
