#pragma once
// What the history player replays: a window of recorded positions over one time range and one
// map area, with the stored track of every sighting that has positions in it.

#include <cstdint>
#include <memory>
#include <vector>

#include "history/history_area.h"
#include "history/history_point.h"
#include "model/track.h"

// The request of one window: times in ms since 1970, both inclusive.
struct QelHistoryReplayRequest {
  int64_t from = 0;
  int64_t to = 0;
  QelHistoryArea area;
  friend bool operator==(const QelHistoryReplayRequest&, const QelHistoryReplayRequest&) = default;
};

// The stored track record of one sighting. Never changed once made: a changed record gets a new
// box, so windows, the record cache and the player share one box safely.
struct QelHistoryRecordBox {
  QelTrack track;
};
using QelHistoryRecordBoxRef = std::shared_ptr<const QelHistoryRecordBox>;

// One sighting of a window.
struct QelHistoryReplaySighting {
  int64_t id = 0;
  QelTrackKind kind = QelTrackKind::aircraft;
  std::string sender;
  int64_t sourceId = 0;
  int64_t tFirst = 0;
  int64_t tLast = 0;
  int64_t flags = 0;  // QelHistorySightingFlags
  QelHistoryRecordBoxRef recordBox;
  // Ascending by t; never empty in a window (empty in the record cache).
  std::vector<QelHistoryPoint> points;
};

struct QelHistoryReplayWindow {
  QelHistoryReplayRequest request;
  // Ascending by tFirst; equal tFirst keep ascending id.
  std::vector<QelHistoryReplaySighting> sightings;
  // The end of recorded time when the window was built.
  int64_t newest = 0;
  // All points of all sightings.
  int64_t positions = 0;
  // Time spent building it (monotonic clock); for diagnostics only.
  double milliseconds = 0;
};
