/*
 * Joins a sighting's positions from sealed chunks and from the journal, either as a whole path or
 * to find a time at which it was inside an area. Both reads run in one read transaction, and a
 * database error is noted and becomes an empty result. The path is sorted after joining, while the
 * area search stops at its first match and so relies on the order of its queries.
 */
#include <algorithm>

#include "history/history_chunk.h"
#include "history/history_reader.h"
#include "history/history_statement.h"

namespace history_reader_path_detail {

constexpr const char* kChunks =
    "SELECT t_start, lat_min, lon_min, points, extras FROM track_chunk WHERE sighting_id = ?1 "
    "ORDER BY t_start";
constexpr const char* kTail =
    "SELECT sighting_id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE sighting_id = ?1";
// Picks chunks whose box overlaps the area, edges included: latitudes 5 to 15 meet an area of 10
// to 20, since 15 >= 10 and 5 <= 20. A point at 5 is still outside, so each decoded point is
// tested again.
constexpr const char* kChunksInArea =
    "SELECT t_start, lat_min, lon_min, points, extras FROM track_chunk WHERE sighting_id = ?1 AND "
    "lat_max >= ?2 AND lat_min <= ?3 AND lon_max >= ?4 AND lon_min <= ?5 ORDER BY t_start";
constexpr const char* kTailInOrder =
    "SELECT sighting_id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE sighting_id = ?1 ORDER BY t";

}  // namespace history_reader_path_detail

// Opens no transaction and catches nothing: the caller supplies the transaction, as path() does,
// and handles QelHistoryError.
std::vector<QelHistoryPoint> QelHistoryReader::sightingPoints(QelHistoryDatabase& database,
                                                              int64_t sightingId) {
  namespace d = history_reader_path_detail;
  std::vector<QelHistoryPoint> points;
  auto& chunks = database.prepare(d::kChunks)->bind(sightingId);
  while (chunks.step()) {
    const auto decoded = qelHistoryChunkPoints(chunks, 3, 4, 0, 1, 2);
    points.insert(points.end(), decoded.begin(), decoded.end());
  }
  auto& tail = database.prepare(d::kTail)->bind(sightingId);
  while (tail.step()) points.push_back(qelHistoryTailPoint(tail));
  // The journal query has no order, and its rows are appended after the chunks' points. Points
  // with equal times keep that order, chunk points first.
  std::stable_sort(points.begin(), points.end(),
                   [](const QelHistoryPoint& a, const QelHistoryPoint& b) { return a.t < b.t; });
  return points;
}

std::vector<QelHistoryPoint> QelHistoryReader::path(int64_t sightingId) {
  try {
    QelHistoryDatabase& database = this->database();
    std::vector<QelHistoryPoint> points;
    // Chunks and journal from one state of the file: a seal between the two reads would move
    // its positions out of the journal after the chunks were read.
    database.inReadTransaction([&] { points = sightingPoints(database, sightingId); });
    return points;
  } catch (const QelHistoryError& error) {
    note("History couldn't read sighting " + std::to_string(sightingId) +
         "'s path: " + error.description());
    return {};
  }
}

std::optional<int64_t> QelHistoryReader::whenInView(int64_t sightingId, const QelHistoryArea& area) {
  namespace d = history_reader_path_detail;
  try {
    QelHistoryDatabase& database = this->database();
    const auto bounds = area.microdegrees();
    const int32_t s = bounds[0], n = bounds[1], w = bounds[2], e = bounds[3];
    auto inside = [&](int32_t lat, int32_t lon) {
      return s <= lat && lat <= n && w <= lon && lon <= e;
    };
    // As for the path: chunks and journal seen in one state of the file.
    std::optional<int64_t> found;
    database.inReadTransaction([&] {
      auto& chunks = database.prepare(d::kChunksInArea)->bind(sightingId, s, n, w, e);
      while (chunks.step()) {
        // Extras are not needed to find a time.
        for (const QelHistoryPoint& point : qelHistoryChunkPoints(chunks, 3, -1, 0, 1, 2)) {
          if (inside(point.lat, point.lon)) {
            chunks.bind();
            found = point.t;
            return;
          }
        }
      }
      // Reached only if no chunk gave a point inside, so a match in a chunk wins whatever the
      // journal holds.
      auto& tail = database.prepare(d::kTailInOrder)->bind(sightingId);
      while (tail.step()) {
        const auto lat = static_cast<int32_t>(tail.int64(2));
        const auto lon = static_cast<int32_t>(tail.int64(3));
        if (inside(lat, lon)) {
          // Taken before the rebinding because the time comes from the current row; in the chunk
          // loop the point is already decoded, so there the order doesn't matter.
          found = tail.int64(1);
          tail.bind();
          return;
        }
      }
    });
    return found;
  } catch (const QelHistoryError& error) {
    note("History couldn't find when sighting " + std::to_string(sightingId) +
         " was in view: " + error.description());
    return std::nullopt;
  }
}
