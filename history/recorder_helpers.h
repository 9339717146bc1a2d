#pragma once
// Small decisions of the recorder: whether a new position is kept, when a journalled position's
// chunk is due, the ordered merge of positions and the cleaning of a raw receiver line.
//
// Distances are flat-earth, 111195 m per degree of latitude; speeds in knots become metres per
// second with 0.514444.

#include <cstdint>
#include <span>
#include <vector>

#include "history/history_point.h"

// Whether to keep `point` after the sighting's last kept point (null: none, keep).
//   mode 0 (dead reckoning): drop a point not later than the last; keep one `interval` ms or more
//     after it; unless `limit` is 2147483647, keep on an altitude step of `limit` feet or when
//     only one of the two has an altitude; keep when the last lacks speed or heading; otherwise
//     keep when the point lies more than `threshold` metres from where the last one's speed and
//     heading predict it.
//   mode 1 (minimum movement): keep when `limit` ms or more have passed, else when the point lies
//     `threshold` metres or more from the last.
//   mode 2 and any other (duplicates only): drop only the same time at the same place.
bool keepsPoint(const QelHistoryPoint& point, const QelHistoryPoint* lastKept, double threshold,
                int64_t limit, int64_t interval, int mode);

// The seal time of `t`: the end of the `interval`-long window (aligned to multiples of `interval`
// since 1970) that holds it, (floor(t / interval) + 1) × interval; always after `t`.
// `interval` is positive.
int64_t nextBoundary(int64_t t, int64_t interval);

// Appends `points` to `list`; when they start before the list's last point the whole list is
// sorted by time (stable: equal times keep their order).
void appendInTimeOrder(std::span<const QelHistoryPoint> points, std::vector<QelHistoryPoint>& list);

// A received line as stored in a raw-line block: trailing CR and LF removed, then any CR or LF
// left inside written as "<0x0d>" and "<0x0a>".
std::vector<uint8_t> rawLineBytes(std::span<const uint8_t> line);

// The same operations under the names the batch code uses.
inline bool keepTest(const QelHistoryPoint& point, const QelHistoryPoint* lastKept,
                     double tolerance, int64_t limitA, int64_t limitB, int mode) {
  return keepsPoint(point, lastKept, tolerance, limitA, limitB, mode);
}
inline int64_t sealTime(int64_t t, int64_t interval) { return nextBoundary(t, interval); }
inline std::vector<uint8_t> escapeRawLine(std::span<const uint8_t> line) {
  return rawLineBytes(line);
}
