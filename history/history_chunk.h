#pragma once
// A sealed run of a sighting's points, stored as one row of track_chunk: time span, bounding box
// and count in plain columns, the points in a delta-coded blob and their extras in a second blob.
//
// Points blob, version 1: the byte 1, then per point: varint time delta (0 when negative), zigzag
// varint latitude and longitude deltas (the first against latMin/lonMin), a flags byte, then the
// fields the flags announce. Altitude, speed and heading carry over from point to point:
//   0x01 zigzag altitude delta follows (against the previous altitude, 0 when absent)
//   0x02 speed follows (varint; a negative speed is written as none)
//   0x04 heading follows (varint; a negative heading is written as none)
//   0x08 altitude becomes absent
//   0x10 relayed, 0x20 ADS-C, 0x40 the point has an extra (read from the extras blob)
//   0x80 speed and heading become absent before 0x02 and 0x04 apply
// Extras blob, version 1: the byte 1, then per point with an extra: varint index, varint length,
// the bytes. Version 2 is its compressed form (see compressExtras).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "history/history_point.h"

struct QelHistoryChunk {
  int64_t tStart = 0;       // t of the first point
  int64_t tEnd = 0;         // t of the last point (not the largest t)
  int64_t count = 0;        // number of points (readers count the blob's records instead)
  int32_t latMin = 0, latMax = 0;
  int32_t lonMin = 0, lonMax = 0;
  std::optional<int32_t> altMin, altMax;  // absent when no point has an altitude
  std::vector<uint8_t> points;
  std::optional<std::vector<uint8_t>> extras;  // absent when no point has an extra

  QelHistoryChunk() = default;
  // Builds the chunk of `points` in time order (the callers pass at least one point; an empty
  // list gives an empty chunk). A point earlier than its predecessor is stored at the
  // predecessor's time.
  explicit QelHistoryChunk(std::span<const QelHistoryPoint> points);

  // The points of a stored chunk: `points` and `extras` (empty when absent) as stored, `tStart`,
  // `latBase` and `lonBase` the row's t_start, lat_min and lon_min. Never fails: a wrong version
  // gives no points, damage ends the list at the last whole record, a damaged extras blob keeps
  // the extras attached before the damage.
  static std::vector<QelHistoryPoint> decodePoints(std::span<const uint8_t> points,
                                                   std::span<const uint8_t> extras, int64_t tStart,
                                                   int32_t latBase, int32_t lonBase);
  // The same points appended to `out`, whose points stay as they are.
  static void appendPoints(std::vector<QelHistoryPoint>& out, std::span<const uint8_t> points,
                           std::span<const uint8_t> extras, int64_t tStart, int32_t latBase,
                           int32_t lonBase);

  friend bool operator==(const QelHistoryChunk&, const QelHistoryChunk&) = default;
};
