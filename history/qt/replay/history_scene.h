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

// The last point at or before `t`; nothing when there is none. `hint` (any value) is where the
// search starts: the answer of the last rebuild is a few points away, and a long point list is then
// not searched from its middle.
std::optional<int> lastIndex(const std::vector<QelHistoryPoint>& points, int64_t t, int hint = -1);
// The first point at or after `t`; the point count when there is none.
int firstIndex(const std::vector<QelHistoryPoint>& points, int64_t t, int hint = -1);
// The nearest point at or before `start` (looking at no more than `limit` points) that carries
// extra bytes.
std::optional<int> extraIndex(const std::vector<QelHistoryPoint>& points, int start, int limit);

// What placing an entry found out about its points, kept between rebuilds: while the replay time
// stays between the same two points, and the trail's start between the same two, a new placement
// needs no search and reads no point (except to interpolate a head). The indices also start the
// searches when the time moved on. Made by place().
struct Near {
  int last = -1;                        // the last point at or before the time (-1: unknown)
  int64_t lastFrom = 0, lastUntil = 0;  // its time, and the next point's (or the largest)
  bool adsc = false;                    // whether it came by ADS-C
  int first = -1;  // the first point at or after the trail's start (-1: unknown)
  int64_t firstAfter = 0,
          firstUpTo =
              0;  // the time of the point before it (or the smallest), and its own (or the largest)
};

// Where the entry stands at `time` with a trail of `trailMillis`; nothing when it is not drawn
// (outside its first point and `keep` after its last). The whole-path entry is always drawn: from
// its first point, and before that standing expired on it. `near`, when given, is what the last
// placement of the entry found (or a fresh Near) and is brought up to date; it changes only the
// speed.
std::optional<Placement> place(const QelHistoryPlayerEntry& entry, int64_t time,
                               int64_t trailMillis, bool wholePath, Near* near = nullptr);

// The trail from point `first` to `last`, then the head. `earlier`, when given, is a trail made by
// this from the same points at `earlierPlacement`: its stored points are shared when they are the
// same, and the points the two have in common are copied from it rather than converted again.
QelMapTrail trail(const std::vector<QelHistoryPoint>& points, const Placement& placement,
                  const QelMapTrail* earlier = nullptr,
                  const Placement* earlierPlacement = nullptr);

// The replayed track: the stored track with one synthetic waypoint at the shown position, the
// given revision and the per-kind state at that moment (climb rate, sonde phase, the newest extra
// record merged). `partial` may be null. `earlier`, when given, is a track made by this from the
// same record box and the same partial: a kind record that comes out equal to its record is shared
// with it instead of being copied again (a moving aircraft's climb rate seldom changes).
QelTrack track(const std::string& waypointId, const QelHistoryRecordBox& box,
               const std::vector<QelHistoryPoint>& points, const Placement& placement,
               const QelHistoryExtra* partial, uint64_t revision,
               const QelTrack* earlier = nullptr);

}  // namespace QelHistoryScene
