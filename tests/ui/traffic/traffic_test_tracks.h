#pragma once
// Tracks for the traffic list's tests: one track of a sender and source, shaped by an edit, at a
// fixed time, held as the published lists hold them.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/track.h"
#include "model/track_snapshot.h"

inline constexpr QelDate kQelTrafficTestTime = QelDate::fromReferenceSeconds(770'000'000.0);

inline QelTrackRef qelTrafficTrack(std::string sender, std::string source,
                                   const std::function<void(QelTrack&)>& edit = {}) {
  QelTrack track = QelTrack::make(std::move(sender), std::move(source), std::nullopt, std::nullopt,
                                  kQelTrafficTestTime);
  if (edit) edit(track);
  return qelMakeTrackRef(std::move(track));
}

// A report at `location`, as a track's latest point.
inline void qelPlaceTrack(QelTrack& track, QelLocation location) {
  QelWaypoint point;
  point.id = track.sender + "-point";
  point.created = kQelTrafficTestTime;
  point.sender = track.sender;
  point.location = location;
  track.waypoints.push_back(point);
}

// The senders of a list, in order.
inline std::vector<std::string> qelSenders(const QelTrackList& tracks) {
  std::vector<std::string> senders;
  for (const QelTrackRef& track : tracks) senders.push_back(track->sender);
  return senders;
}
