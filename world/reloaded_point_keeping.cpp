/*
 * Thins reloaded tracks one at a time: counted() sets the shared budget from all counts and must
 * come first, then keep() applies the track's own bound and, where needed, the budget.
 */
#include "world/reloaded_point_keeping.h"

#include <utility>

QelReloadedPointKeeping::QelReloadedPointKeeping(const QelTrackPointBound& bound, size_t budget,
                                                 QelDate now)
    : bound_(bound), budget_(budget, bound), now_(now) {}

void QelReloadedPointKeeping::counted(std::vector<uint32_t> counts) {
  tracks_ = counts.size();
  for (const uint32_t count : counts) budget_.changed(0, count);
  budget_.measure(std::move(counts));
}

void QelReloadedPointKeeping::keep(QelTrack& track) {
  bound_.apply(track.waypoints);
  // Emptiness is tested first because the silence test reads the last point.
  if (track.waypoints.empty() || !budget_.isPast(track.waypoints)) return;
  const bool silent = track.waypoints.back().created() < now_ - track.expiryInterval();
  budget_.apply(track.waypoints, tracks_, silent, track.sender);
}
