/*
 * Builds history points, sightings and replay windows in memory from a few literal values. Points
 * go into a sighting, which takes its time range from the first and last of them, and sightings go
 * into a window. Points must therefore be passed in time order, as nothing here sorts them.
 */
#pragma once
// Recorded sightings for the player's and the scene's tests.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history_replay.h"
#include "model/track.h"

namespace replay_fixtures {

inline QelHistoryPoint point(int64_t t, int32_t lat, int32_t lon, std::optional<int32_t> alt = std::nullopt) {
  QelHistoryPoint p;
  p.t = t;
  p.lat = lat;
  p.lon = lon;
  p.alt = alt;
  return p;
}

// A sighting whose stored track is heard by `source`; `edit` may add records to the track.
template <class Edit = void (*)(QelTrack&)>
QelHistoryReplaySighting sighting(
    int64_t id, std::string sender, std::string source, std::vector<QelHistoryPoint> points,
    Edit edit = [](QelTrack&) {}) {
  QelTrack track = QelTrack::make(sender, source, std::nullopt, std::nullopt, QelDate{});
  edit(track);
  QelHistoryReplaySighting s;
  // The kind is read after edit has run, so it reflects the edited track.
  s.id = id;
  s.kind = track.kind();
  s.sender = std::move(sender);
  // Both times are read before points is moved from below; a sighting without points gets 0 for
  // both.
  s.tFirst = points.empty() ? 0 : points.front().t;
  s.tLast = points.empty() ? 0 : points.back().t;
  s.recordBox = std::make_shared<const QelHistoryRecordBox>(QelHistoryRecordBox{std::move(track)});
  s.points = std::move(points);
  return s;
}

inline QelHistoryReplayWindow window(const QelHistoryReplayRequest& request,
                                     std::vector<QelHistoryReplaySighting> sightings, int64_t newest) {
  QelHistoryReplayWindow w;
  w.request = request;
  w.sightings = std::move(sightings);
  w.newest = newest;
  return w;
}

}  // namespace replay_fixtures
