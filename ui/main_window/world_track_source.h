#pragma once
// The live world as the map view's track source: the world's published lists and revisions as
// they are (the same immutable snapshots, never copied). The live world records no replay
// trails, so it has none to give. Also reads the world's display switches into the map view's
// settings.
//
// Main thread only; the publication must outlive the adapter.

#include "map/view/map_snapshots.h"
#include "map/view/map_track_source.h"

class QelTrackPublication;
class QelWorldSettings;

class QelWorldTrackSource final : public QelMapTrackSource {
 public:
  explicit QelWorldTrackSource(const QelTrackPublication& publication) : publication_(publication) {}

  QelTrackSnapshot currentTracksSortedForDrawing() const override;
  uint64_t currentTracksRevision() const override;
  QelTrackSnapshot expiredTracksSortedForDrawing() const override;
  uint64_t expiredTracksRevision() const override;
  QelTrackSnapshot tracksSortedForSelecting() const override;
  std::shared_ptr<const QelMapTrails> mapTrails() const override { return nullptr; }

  // The map's switches as the world's settings hold them now.
  static QelMapDisplaySettings displaySettings(const QelWorldSettings& settings);

 private:
  const QelTrackPublication& publication_;
};
