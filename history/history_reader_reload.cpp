#include <algorithm>
#include <unordered_map>

#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_statement.h"

namespace history_reader_reload_detail {

constexpr int64_t kHour = 3600000;
constexpr int64_t kBalloonKind = 6;

constexpr const char* kChunks =
    "SELECT sighting_id, t_start, lat_min, lon_min, points, extras FROM track_chunk\n"
    "WHERE t_start >= ?1 AND t_start <= ?2 AND t_end >= ?3";
constexpr const char* kTail =
    "SELECT sighting_id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE t >= ?1 AND t <= ?2";
constexpr const char* kBalloons =
    "SELECT id FROM sighting WHERE kind = ?1 AND t_first >= ?2 AND t_last >= ?3";
constexpr const char* kSightingChunks =
    "SELECT t_start, lat_min, lon_min, points, extras FROM track_chunk WHERE sighting_id = ?1 "
    "ORDER BY t_start";
constexpr const char* kSightingTail =
    "SELECT sighting_id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE sighting_id = ?1";
constexpr const char* kSighting =
    "SELECT s.kind, s.feed, s.t_first, s.flags, v.sender, src.config_id, r.format, r.record\n"
    "FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id\n"
    "LEFT JOIN source src ON src.id = s.source_id\n"
    "LEFT JOIN sighting_record r ON r.sighting_id = s.id\n"
    "WHERE s.id = ?1";

struct Best {
  int64_t tFirst = 0;
  QelTrack track;
};

}  // namespace history_reader_reload_detail

std::vector<QelHistoryPoint> thinHistoryPoints(const std::vector<QelHistoryPoint>& points,
                                               const QelMercatorProjection& map) {
  if (points.size() < 3) return points;
  struct MapPoint {
    bool present = false;
    double x = 0, y = 0;
  };
  std::vector<QelHistoryPoint> result;
  std::vector<MapPoint> mapPoints;
  result.reserve(std::min<size_t>(points.size(), 256));
  mapPoints.reserve(std::min<size_t>(points.size(), 256));
  for (const QelHistoryPoint& point : points) {
    MapPoint mapPoint;
    if (map.isInitialized) {
      const double lambda = point.lon / 1e6;
      const double phi = point.lat / 1e6;
      mapPoint.present = true;
      mapPoint.x = map.xRatio * (lambda * QelMercatorProjection::kPi / 180.0 *
                                     QelMercatorProjection::kEquatorialRadius / map.zoom -
                                 map.minX);
      mapPoint.y =
          map.height - map.yRatio * (QelMercatorProjection::mercatorY(phi) / map.zoom - map.minY);
    }
    result.push_back(point);
    mapPoints.push_back(mapPoint);
    const size_t n = result.size();
    if (n <= 2) continue;
    const MapPoint& a = mapPoints[n - 3];
    const MapPoint& b = mapPoints[n - 2];
    const MapPoint& c = mapPoints[n - 1];
    if (!a.present || !b.present || !c.present) continue;
    const double w = std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x});
    const double h = std::max({a.y, b.y, c.y}) - std::min({a.y, b.y, c.y});
    if (0.5 * w * h < 50.0) {
      result.erase(result.end() - 2);
      mapPoints.erase(mapPoints.end() - 2);
    }
  }
  return result;
}

QelHistoryReader::Reload QelHistoryReader::recentTracks(int64_t now,
                                                        const QelMercatorProjection* map) {
  try {
    return loadRecentTracks(now, map);
  } catch (const QelHistoryError& error) {
    note("History couldn't reload the last hour: " + error.description());
  } catch (const std::exception& error) {
    note(std::string("History couldn't reload the last hour: ") + error.what());
  }
  return {};
}

QelHistoryReader::Reload QelHistoryReader::loadRecentTracks(int64_t now,
                                                            const QelMercatorProjection* map) {
  namespace d = history_reader_reload_detail;
  QelHistoryDatabase& database = this->database();
  const int64_t from = now - d::kHour;
  std::unordered_map<int64_t, std::vector<QelHistoryPoint>> pointsBySighting;

  {
    const int64_t hourStart = qelFloorDivide(from, d::kHour) * d::kHour;
    auto& chunks = database.prepare(d::kChunks)->bind(hourStart, now, from);
    while (chunks.step()) {
      std::vector<QelHistoryPoint> points = qelHistoryChunkPoints(chunks, 4, 5, 1, 2, 3);
      std::erase_if(points, [&](const QelHistoryPoint& p) { return p.t < from || p.t > now; });
      if (points.empty()) continue;
      auto& list = pointsBySighting[chunks.int64(0)];
      list.insert(list.end(), points.begin(), points.end());
    }
  }
  {
    auto& tail = database.prepare(d::kTail)->bind(from, now);
    while (tail.step()) pointsBySighting[tail.int64(0)].push_back(qelHistoryTailPoint(tail));
  }
  {
    std::vector<int64_t> balloons;
    auto& ids = database.prepare(d::kBalloons)->bind(d::kBalloonKind, now - 108000000,
                                                     now - 21600000);
    while (ids.step()) balloons.push_back(ids.int64(0));
    for (const int64_t id : balloons) {
      std::vector<QelHistoryPoint> points;
      auto& chunks = database.prepare(d::kSightingChunks)->bind(id);
      while (chunks.step()) {
        const auto decoded = qelHistoryChunkPoints(chunks, 3, 4, 0, 1, 2);
        points.insert(points.end(), decoded.begin(), decoded.end());
      }
      auto& tail = database.prepare(d::kSightingTail)->bind(id);
      while (tail.step()) points.push_back(qelHistoryTailPoint(tail));
      std::erase_if(points, [&](const QelHistoryPoint& p) { return p.t > now; });
      pointsBySighting[id] = std::move(points);
    }
  }

  std::vector<int64_t> ids;
  ids.reserve(pointsBySighting.size());
  for (const auto& [id, points] : pointsBySighting) ids.push_back(id);
  std::sort(ids.begin(), ids.end());

  Reload reload;
  std::unordered_map<std::string, d::Best> best;
  bool devicesLoaded = false;
  auto& sighting = *database.prepare(d::kSighting);
  for (const int64_t id : ids) {
    std::vector<QelHistoryPoint>& points = pointsBySighting[id];
    if (points.empty()) continue;
    sighting.bind(id);
    if (!sighting.step()) continue;
    if (sighting.isNull(4)) {
      sighting.bind();
      continue;
    }
    const std::string sender = sighting.text(4);
    const int64_t tFirst = sighting.int64(2);
    if (const auto found = best.find(sender); found != best.end() && found->second.tFirst > tFirst) {
      sighting.bind();
      continue;
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const QelHistoryPoint& a, const QelHistoryPoint& b) { return a.t < b.t; });
    if (map) points = thinHistoryPoints(points, *map);
    std::vector<QelWaypoint> waypoints;
    waypoints.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
      waypoints.push_back(waypoint(id, i, points[i], sender));

    std::optional<QelTrack> track = storedRecord(id, sighting, 6, 7);
    if (!track)
      track = freshTrack(sender, sighting.text(1), sighting.int64(3), sighting.optionalText(5));
    sighting.bind();
    if (!applyPrivacy(*track, devicesLoaded)) {
      reload.forgotten.push_back(sender);
      continue;
    }
    best.insert_or_assign(sender, d::Best{tFirst, QelTrack(*track, std::move(waypoints))});
  }
  reload.tracks.reserve(best.size());
  for (auto& [sender, entry] : best) reload.tracks.push_back(std::move(entry.track));
  return reload;
}
