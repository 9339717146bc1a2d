/*
 * Rebuilds one sighting from the history database as an expired track with at most one waypoint.
 * The track comes from the stored record, or is made fresh from the sighting's own fields when no
 * record can be had. Privacy is applied before any position is read and can end the call with
 * nothing. The newest position is then picked from the latest chunk and the journal tail, and it
 * supplies both the waypoint and the update time.
 */
#include "history/history_reader.h"
#include "history/history_statement.h"

namespace history_reader_stored_track_detail {

constexpr const char* kRecord = "SELECT format, record FROM sighting_record WHERE sighting_id = ?1";
constexpr const char* kNewestChunk =
    "SELECT t_start, lat_min, lon_min, points, extras FROM track_chunk WHERE sighting_id = ?1 "
    "ORDER BY t_start DESC LIMIT 1";
constexpr const char* kNewestTail =
    "SELECT sighting_id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE sighting_id = ?1 ORDER BY t DESC LIMIT 1";

}  // namespace history_reader_stored_track_detail

std::vector<QelWaypoint> QelHistoryReader::lastWaypoint(const QelHistoryPoint& point,
                                                        const QelHistorySighting& sighting) const {
  return {qelHistoryPointWaypoint(point, std::to_string(sighting.id) + "-last", sighting.sender)};
}

std::optional<QelTrack> QelHistoryReader::storedTrack(QelHistoryDatabase& database,
                                                      const QelHistorySighting& sighting,
                                                      const std::optional<std::string>& configId) {
  namespace d = history_reader_stored_track_detail;
  auto& record = database.prepare(d::kRecord)->bind(sighting.id);
  // The record statement holds its row until the end; it is reset on every way out.
  struct ResetOnExit {
    QelHistoryStatement& statement;
    ~ResetOnExit() { statement.bind(); }
  } resetRecord{record};

  std::optional<QelTrack> track;
  // A record row that yields no track is treated like a missing row: both fall through to the
  // fresh track.
  if (record.step()) track = storedRecord(sighting.id, record, 0, 1);
  if (!track) track = freshTrack(sighting.sender, sighting.feed, sighting.flags, configId);
  bool devicesLoaded = false;
  if (!applyPrivacy(*track, devicesLoaded)) return std::nullopt;

  std::optional<QelHistoryPoint> newest;
  {
    auto& chunk = database.prepare(d::kNewestChunk)->bind(sighting.id);
    if (chunk.step()) {
      // The numbers are column positions in the chunk query: points 3, extras 4, then t_start,
      // lat_min and lon_min.
      const auto points = qelHistoryChunkPoints(chunk, 3, 4, 0, 1, 2);
      if (!points.empty()) newest = points.back();
      chunk.bind();
    }
  }
  // The journal may hold the newest positions of a sighting of any age: a recorder paused for
  // hours (a full disk, a locked file) seals nothing meanwhile.
  {
    auto& tail = database.prepare(d::kNewestTail)->bind(sighting.id);
    if (tail.step()) {
      const QelHistoryPoint point = qelHistoryTailPoint(tail);
      // On equal times the journal wins: with a chunk ending at 5000 and a tail row at 5000, the
      // tail's point is used.
      if (!newest || newest->t <= point.t) newest = point;
      tail.bind();
    }
  }

  std::vector<QelWaypoint> waypoints;
  // Without any position the sighting's own end time stands in, raised to 0 if negative.
  int64_t updated = std::max<int64_t>(sighting.tLast, 0);
  if (newest) {
    waypoints = lastWaypoint(*newest, sighting);
    updated = std::max(newest->t, sighting.tLast);
  }
  QelTrack result(*track, std::move(waypoints));
  result.updated = QelDate::fromUnixMillis(updated).sinceReference;
  result.expired = true;
  return result;
}
