#pragma once
// Where a map view gets its tracks: the live world or a history player. The lists are published
// as immutable snapshots with a revision each; the map never observes or compares the lists
// themselves, only the revisions, so an adopter bumps the matching revision whenever it replaces
// a list (or its trails) and then tells the map view (QelMapView::noteTracksPublished).
//
// Used on the GUI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "map/map_trail.h"
#include "model/track_snapshot.h"

class QelMapTrackSource {
 public:
  virtual ~QelMapTrackSource() = default;

  // The tracks that have not expired, in drawing order (bottom first); may be null for none.
  virtual QelTrackSnapshot currentTracksSortedForDrawing() const = 0;
  virtual uint64_t currentTracksRevision() const = 0;
  // The expired tracks, in drawing order.
  virtual QelTrackSnapshot expiredTracksSortedForDrawing() const = 0;
  virtual uint64_t expiredTracksRevision() const = 0;
  // The tracks a click or hover may pick, in the order the hit test walks them (ties go to the
  // earlier one).
  virtual QelTrackSnapshot tracksSortedForSelecting() const = 0;
  // Recorded trails by track id; the live world has none (null or empty).
  virtual std::shared_ptr<const QelMapTrails> mapTrails() const = 0;

 protected:
  QelMapTrackSource() = default;
  QelMapTrackSource(const QelMapTrackSource&) = default;
  QelMapTrackSource& operator=(const QelMapTrackSource&) = default;
};
