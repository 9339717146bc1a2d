#pragma once
// Published track lists. Tracks are shared through immutable references, so that a publication
// hands the very same track objects to every view (the live map, the traffic list, a history
// player) without copying them: a track carries its thinned waypoints, and copying two thousand of
// them every second would dominate the main thread. A published list is never changed; a new
// publication replaces it whole.

#include <memory>
#include <utility>
#include <vector>

#include "model/track.h"

using QelTrackRef = std::shared_ptr<const QelTrack>;
using QelTrackList = std::vector<QelTrackRef>;
using QelTrackSnapshot = std::shared_ptr<const QelTrackList>;

// Tracks are always made non-const behind the const view, so their sole owner may change one.
inline QelTrackRef qelMakeTrackRef(QelTrack track) {
  return std::make_shared<QelTrack>(std::move(track));
}

// A snapshot of plain tracks, each moved into its own reference.
inline QelTrackSnapshot qelMakeTrackSnapshot(std::vector<QelTrack> tracks) {
  auto list = std::make_shared<QelTrackList>();
  list->reserve(tracks.size());
  for (QelTrack& track : tracks) list->push_back(qelMakeTrackRef(std::move(track)));
  return list;
}
