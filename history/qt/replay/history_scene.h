#pragma once
// The replay scene's pure parts: where a sighting stands at a replay time (its placement), and the
// track and trail the map draws for a placed sighting. The player keeps what it built between
// rebuilds and rebuilds a sighting only when its placement changed.
//
// Positions are interpolated between two points no further apart than the entry's `maxGap`;
// longitude goes the shorter way round, so a track across ±180° stays on its side of the globe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_extra.h"
#include "history/history_point.h"
#include "history/history_replay.h"
#include "history/qt/replay/history_player_entry.h"
#include "map/map_trail.h"
#include "model/track.h"

namespace QelHistoryScene {

// The interpolated position between points `last` and `last + 1` at the replay time.
struct Head {
  int64_t t = 0;  // always the replay time
  int32_t lat = 0;
  int32_t lon = 0;
  std::optional<int32_t> alt;  // feet
  friend bool operator==(const Head&, const Head&) = default;
};

struct Placement {
  int first = 0;  // first point of the trail
  int last = 0;   // last point at or before the replay time
  std::optional<Head> head;
  bool expired = false;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The last point at or before `t`; nothing when there is none.
std::optional<int> lastIndex(const std::vector<QelHistoryPoint>& points, int64_t t);
// The first point at or after `t`; the point count when there is none.
int firstIndex(const std::vector<QelHistoryPoint>& points, int64_t t);
// The nearest point at or before `start` (looking at no more than `limit` points) that carries
// extra bytes.
std::optional<int> extraIndex(const std::vector<QelHistoryPoint>& points, int start, int limit);

// Where the entry stands at `time` with a trail of `trailMillis`; nothing when it is not drawn
// (outside its first point and `keep` after its last). The whole-path entry is always drawn: from
// its first point, and before that standing expired on it.
std::optional<Placement> place(const QelHistoryPlayerEntry& entry, int64_t time, int64_t trailMillis,
                               bool wholePath);

// The trail from point `first` to `last`, then the head.
std::shared_ptr<const QelMapTrail> trail(const std::vector<QelHistoryPoint>& points,
                                         const Placement& placement);

// The replayed track: the stored track with one synthetic waypoint at the shown position, the
// given revision and the per-kind state at that moment (climb rate, sonde phase, the newest extra
// record merged). `partial` may be null.
QelTrack track(const std::string& waypointId, const QelHistoryRecordBox& box,
               const std::vector<QelHistoryPoint>& points, const Placement& placement,
               const QelHistoryExtra* partial, uint64_t revision);

}  // namespace QelHistoryScene
