#pragma once
// The world's track table: track key -> track. Tracks are held through shared, immutable
// references, so that a publication hands the very same track objects to every view without
// copying them (a track carries its thinned waypoints, and copying two thousand of them every
// second would dominate the main thread). Ingestion replaces a track by a changed copy; while
// nothing else holds the track (no publication since its last change) it may change it in place
// through qelMutableTrack.

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/track.h"
#include "model/track_snapshot.h"

using QelTrackTable = std::unordered_map<std::string, QelTrackRef>;

// Device address -> the OGN senders heard for it.
using QelOgnSendersByAddress = std::unordered_map<std::string, std::set<std::string>>;

// The track of `ref` for changing: the object itself while no one else holds it, else a copy that
// replaces `ref`. `ref` must not be null.
inline QelTrack& qelMutableTrack(QelTrackRef& ref) {
  if (ref.use_count() != 1) ref = std::make_shared<QelTrack>(*ref);
  // Sole owner of an object made non-const (qelMakeTrackRef): changing it is sound.
  return const_cast<QelTrack&>(*ref);
}

// The track filed under `key`, or null.
inline const QelTrack* qelFindTrack(const QelTrackTable& table, const std::string& key) {
  const auto found = table.find(key);
  return found == table.end() || !found->second ? nullptr : found->second.get();
}

// Track id -> when the track was last handed to the history as a record.
using QelTrackWrittenTimes = std::unordered_map<std::string, QelDate>;
