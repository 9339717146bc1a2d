#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <span>
#include <tuple>
#include <unordered_map>

#include "history/history_reader.h"
#include "history/history_chunk.h"
#include "history/history_extra.h"
#include "history/history_recorder.h"
#include "history/history_statement.h"
#include "model/point_schedule.h"

namespace history_reader_reload_detail {

constexpr int64_t kHour = 3600000;
constexpr int64_t kBalloonKind = 6;

// Chunks are written as they are sealed, so the window's lie among the newest rows: the table is
// read in place from the first of them on (the unary plus keeps the time index out of it), not row
// by row through the time index. Columns 6 to 9 complete the time index's order.
constexpr const char* kChunks =
    "SELECT sighting_id, t_start, lat_min, lon_min, points, extras, t_end, lat_max, lon_max, id\n"
    "FROM track_chunk\n"
    "WHERE id >= (SELECT min(id) FROM track_chunk WHERE t_start >= ?1 AND t_start <= ?2 AND t_end >= ?3)\n"
    "AND +t_start >= ?1 AND +t_start <= ?2 AND +t_end >= ?3";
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
// The sightings of a JSON array of ids, by id: one statement for all, not one per sighting.
constexpr const char* kSightings =
    "SELECT s.id, s.kind, s.feed, s.t_first, s.flags, v.sender, src.config_id, r.format, r.record\n"
    "FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id\n"
    "LEFT JOIN source src ON src.id = s.source_id\n"
    "LEFT JOIN sighting_record r ON r.sighting_id = s.id\n"
    "WHERE s.id IN (SELECT value FROM json_each(?1)) ORDER BY s.id";

struct Best {
  int64_t tFirst = 0;
  QelTrack track;
};

// A recorded point's time and place as its track point holds them.
double timeOf(const QelHistoryPoint& point) { return QelDate::fromUnixMillis(point.t).sinceReference; }
QelLocation locationOf(const QelHistoryPoint& point) { return {point.lat / 1e6, point.lon / 1e6}; }

// Keeps of the time-ordered `points` those a live track keeps of the same reports, by `rule`,
// which then stands as after them.
void keepLivePoints(std::vector<QelHistoryPoint>& points, QelScheduledPoints& rule) {
  size_t kept = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (rule.opens(timeOf(points[i]), locationOf(points[i]))) ++kept;
    if (kept - 1 != i) points[kept - 1] = std::move(points[i]);
  }
  points.erase(points.begin() + std::ptrdiff_t(kept), points.end());
}

}  // namespace history_reader_reload_detail

std::vector<QelHistoryPoint> thinHistoryPoints(const std::vector<QelHistoryPoint>& points,
                                               const QelMercatorProjection& map) {
  std::vector<QelHistoryPoint> result = points;
  thinHistoryPointsInPlace(result, map);
  return result;
}

void thinHistoryPointsInPlace(std::vector<QelHistoryPoint>& points,
                              const QelMercatorProjection& map) {
  using Map = QelMercatorProjection;
  if (points.size() < 3 || !map.isInitialized) return;
  // Projecting is most of the cost (the northing takes a logarithm, a tangent, a power and a
  // sine), and most points of a moving target are kept whatever their map points are exactly: the
  // easting grows with longitude at a fixed rate, and the northing by at least R(1 − e²) a radian
  // of latitude (its rate at the equator), which bound the box from below. Only a box those bounds
  // do not keep is measured exactly, as the map measures it, so the points thinned are the same.
  // The margins are far wider than the rounding of either computation.
  static constexpr int32_t kLimit = 89500000;  // the northing stops growing at ±89.5°, in millionths
  constexpr double kMostDegrees = 2147.483648;  // the largest longitude a point can hold
  const double perMillionth = Map::kEquatorialRadius * Map::kRadiansPerDegree / 1e6 * (1 - 1e-9);
  const double leastX = std::fabs(map.xRatio / map.zoom) * perMillionth;
  const double leastY = std::fabs(map.yRatio / map.zoom) * perMillionth *
                        (1 - Map::kEccentricity * Map::kEccentricity);
  const double slackX =
      1e-9 * std::fabs(map.xRatio) *
      (kMostDegrees * Map::kRadiansPerDegree * Map::kEquatorialRadius / std::fabs(map.zoom) +
       std::fabs(map.minX));
  const double slackY =
      1e-9 * (std::fabs(map.height) +
              std::fabs(map.yRatio) * (Map::mercatorY(Map::kLatitudeLimit) / std::fabs(map.zoom) +
                                       std::fabs(map.minY)));
  const bool bounded = std::isfinite(leastX) && std::isfinite(leastY) && std::isfinite(slackX) &&
                       std::isfinite(slackY);
  struct MapPoint {
    double x = 0, y = 0;
    bool hasX = false, hasY = false;
  };
  // The points kept so far are points[0, kept), their map points beside them, each coordinate
  // computed when first needed; a point that adds nothing is overwritten by the next.
  std::vector<MapPoint> mapPoints(points.size());
  const auto x = [&](size_t k) {
    MapPoint& m = mapPoints[k];
    if (!m.hasX) {
      const double lambda = points[k].lon / 1e6;
      m.x = map.xRatio *
            (lambda * Map::kPi / 180.0 * Map::kEquatorialRadius / map.zoom - map.minX);
      m.hasX = true;
    }
    return m.x;
  };
  const auto y = [&](size_t k) {
    MapPoint& m = mapPoints[k];
    if (!m.hasY) {
      m.y = map.height -
            map.yRatio * (Map::mercatorY(points[k].lat / 1e6) / map.zoom - map.minY);
      m.hasY = true;
    }
    return m.y;
  };
  size_t kept = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (kept != i) points[kept] = std::move(points[i]);
    mapPoints[kept] = MapPoint{};
    ++kept;
    if (kept <= 2) continue;
    const size_t a = kept - 3, b = kept - 2, c = kept - 1;
    if (bounded) {
      const QelHistoryPoint &pa = points[a], &pb = points[b], &pc = points[c];
      const int64_t lonSpan = int64_t(std::max({pa.lon, pb.lon, pc.lon})) -
                              std::min({pa.lon, pb.lon, pc.lon});
      const auto clamped = [](int32_t lat) { return std::clamp(lat, -kLimit, kLimit); };
      const int64_t latSpan = int64_t(std::max({clamped(pa.lat), clamped(pb.lat), clamped(pc.lat)})) -
                              std::min({clamped(pa.lat), clamped(pb.lat), clamped(pc.lat)});
      const double w = double(lonSpan) * leastX - slackX;
      const double h = double(latSpan) * leastY - slackY;
      if (w > 0 && h > 0 && 0.5 * w * h >= 50.0 * (1 + 1e-9)) continue;
    }
    const double w = std::max({x(a), x(b), x(c)}) - std::min({x(a), x(b), x(c)});
    const double h = std::max({y(a), y(b), y(c)}) - std::min({y(a), y(b), y(c)});
    if (0.5 * w * h < 50.0) {
      points[b] = std::move(points[c]);
      mapPoints[b] = mapPoints[c];
      --kept;
    }
  }
  points.erase(points.begin() + std::ptrdiff_t(kept), points.end());
}

QelTrackPoints qelHistoryTrackPoints(int64_t sightingId, std::span<const QelHistoryPoint> points,
                                     const std::string& sender) {
  static const std::optional<std::string> noCallsign;
  static const QelRecordBox<QelAircraft> noAircraft;
  static const QelRecordBox<QelGlider> noGlider;
  QelTrackPoints result;
  result.reserve(points.size());
  // "<sighting id>-": each point's index is written after it.
  char id[48];
  char* const indexAt = std::to_chars(id, id + 24, sightingId).ptr;
  *indexAt = '-';
  // The records of the last extra decoded: the next point with the same bytes shares them.
  QelRecordBox<QelVessel> vessel;
  QelRecordBox<QelStation> station;
  QelRecordBox<QelDrone> drone;
  QelRecordBox<QelSonde> sonde;
  QelRecordBox<QelTransitVehicle> transit;
  const std::vector<uint8_t>* decoded = nullptr;
  for (size_t i = 0; i < points.size(); ++i) {
    const QelHistoryPoint& point = points[i];
    if (!point.extra) {
      if (decoded) {
        vessel.reset();
        station.reset();
        drone.reset();
        sonde.reset();
        transit.reset();
        decoded = nullptr;
      }
    } else if (!decoded || *decoded != *point.extra) {
      decoded = &*point.extra;
      std::optional<QelHistoryExtra> extra = QelHistoryExtra::decode(*point.extra);
      if (!extra) extra.emplace();
      vessel = std::move(extra->vessel);
      station = std::move(extra->station);
      drone = std::move(extra->drone);
      sonde = std::move(extra->sonde);
      transit = std::move(extra->transit);
    }
    const char* const idEnd = std::to_chars(indexAt + 1, id + sizeof id, i).ptr;
    const auto number = [](const std::optional<int32_t>& value) {
      return value ? std::optional<int64_t>(*value) : std::nullopt;
    };
    const auto flag = [](bool set) { return set ? std::optional<bool>(true) : std::nullopt; };
    result.push_back(
        QelTrackPoint::Fields{std::string_view(id, size_t(idEnd - id)),
                              QelDate::fromUnixMillis(point.t), sender, noCallsign,
                              number(point.alt), number(point.speed), number(point.heading),
                              QelLocation{point.lat / 1e6, point.lon / 1e6}, flag(point.relayed),
                              flag(point.adsc)},
        QelTrackPoint::Records{vessel, noAircraft, station, drone, sonde, transit, noGlider});
  }
  return result;
}

QelHistoryReader::Reload QelHistoryReader::recentTracks(int64_t now,
                                                        const QelMercatorProjection* map,
                                                        int64_t pointInterval,
                                                        const ReloadKeeping* keeping) {
  try {
    return loadRecentTracks(now, map, pointInterval, keeping);
  } catch (const QelHistoryError& error) {
    note("History couldn't reload the last hour: " + error.description());
  } catch (const std::exception& error) {
    note(std::string("History couldn't reload the last hour: ") + error.what());
  }
  return {};
}

// The rows the reload read, per sighting: its chunks, whose blobs wait in `bytes` and are decoded
// only when its track is built (into one list of points that every track reuses), and its
// journaled points.
struct QelHistoryReader::RecentRows {
  struct Chunk {
    size_t points = 0, pointsLength = 0, extras = 0, extrasLength = 0;
    int64_t tStart = 0, tEnd = 0, id = 0;
    int32_t latMin = 0, latMax = 0, lonMin = 0, lonMax = 0;

    // The order of the time index (t_start, t_end, lat_min, lat_max, lon_min, lon_max, then the
    // row), in which a sighting's chunks give their points.
    friend bool operator<(const Chunk& a, const Chunk& b) {
      return std::tie(a.tStart, a.tEnd, a.latMin, a.latMax, a.lonMin, a.lonMax, a.id) <
             std::tie(b.tStart, b.tEnd, b.latMin, b.latMax, b.lonMin, b.lonMax, b.id);
    }
  };
  struct Sighting {
    std::vector<Chunk> chunks;
    // The journaled points: of the hour's, those the live rule keeps, as they are read (`rule`,
    // which starts as the chunks' points left it; `replacesLast`: the first of them took the
    // place of the chunks' last); of a whole flight, all.
    std::vector<QelHistoryPoint> tail;
    std::optional<QelScheduledPoints> rule;
    bool replacesLast = false;
    size_t chunksKept = 0;  // the chunks' points that the live rule keeps

    // The points the live rule keeps of the hour's.
    size_t kept() const { return chunksKept + tail.size() - (replacesLast && chunksKept > 0 ? 1 : 0); }
    // A balloon still aloft: its whole flight up to now, not only the hour's points.
    bool whole = false;
  };

  int64_t from = 0, now = 0;
  double interval = 0;  // seconds
  const QelMercatorProjection* map = nullptr;
  std::vector<uint8_t> bytes;
  std::unordered_map<int64_t, Sighting> sightings;

  // The chunk of the current row of a statement selecting t_start, lat_min, lon_min, points and
  // extras in these columns from `first` on; with `keyed`, t_end, lat_max, lon_max and id after them.
  void addChunk(Sighting& sighting, const QelHistoryStatement& row, int first, bool keyed) {
    const auto keep = [&](std::span<const uint8_t> blob) {
      bytes.insert(bytes.end(), blob.begin(), blob.end());
      return blob.size();
    };
    Chunk chunk;
    chunk.tStart = row.int64(first);
    chunk.latMin = static_cast<int32_t>(row.int64(first + 1));
    chunk.lonMin = static_cast<int32_t>(row.int64(first + 2));
    chunk.points = bytes.size();
    chunk.pointsLength = keep(row.blobBytes(first + 3));
    chunk.extras = bytes.size();
    chunk.extrasLength = keep(row.blobBytes(first + 4));
    if (keyed) {
      chunk.tEnd = row.int64(first + 5);
      chunk.latMax = static_cast<int32_t>(row.int64(first + 6));
      chunk.lonMax = static_cast<int32_t>(row.int64(first + 7));
      chunk.id = row.int64(first + 8);
    }
    if (chunk.pointsLength > 0) sighting.chunks.push_back(chunk);
  }

  // The live rule of `sighting`'s journaled points, standing as its chunks' points leave it (the
  // points themselves go again: they are decoded once more when its track is built, one sighting at
  // a time, rather than held for every sighting meanwhile).
  void startTail(Sighting& sighting, std::vector<QelHistoryPoint>& scratch) const {
    sighting.rule.emplace(interval, map);
    if (sighting.chunks.empty()) return;
    chunkPointsOf(sighting, scratch);
    history_reader_reload_detail::keepLivePoints(scratch, *sighting.rule);
    sighting.chunksKept = scratch.size();
  }

  // Of the hour's journaled points of `sighting`, the next as read: kept as the live rule keeps it.
  void addTail(Sighting& sighting, QelHistoryPoint point) const {
    namespace d = history_reader_reload_detail;
    if (!sighting.rule) sighting.rule.emplace(interval, map);
    if (sighting.rule->opens(d::timeOf(point), d::locationOf(point))) {
      sighting.tail.push_back(std::move(point));
    } else if (sighting.tail.empty()) {
      sighting.replacesLast = true;
      sighting.tail.push_back(std::move(point));
    } else {
      sighting.tail.back() = std::move(point);
    }
  }

  // The points of `sighting` into `points` that a live track keeps of them: each chunk's points in
  // the chunks' order (those of the hour, or all of a whole flight) kept by the live rule, then the
  // journaled ones kept by it as they were read; a whole flight's up to now, all by one rule.
  void keptPointsOf(Sighting& sighting, std::vector<QelHistoryPoint>& points) const {
    namespace d = history_reader_reload_detail;
    chunkPointsOf(sighting, points);
    QelScheduledPoints rule(interval, map);
    d::keepLivePoints(points, rule);
    if (sighting.whole) return;
    if (sighting.replacesLast && !points.empty()) points.pop_back();
    points.insert(points.end(), std::make_move_iterator(sighting.tail.begin()),
                  std::make_move_iterator(sighting.tail.end()));
    sortByTime(points);
  }

  // Chunks and the journal each give their points in time order; only a sighting read from both
  // may need sorting.
  static void sortByTime(std::vector<QelHistoryPoint>& points) {
    const auto earlier = [](const QelHistoryPoint& a, const QelHistoryPoint& b) { return a.t < b.t; };
    if (!std::is_sorted(points.begin(), points.end(), earlier))
      std::stable_sort(points.begin(), points.end(), earlier);
  }

  // The points of `sighting`'s chunks into `points` in time order (those of the hour, or all of a
  // whole flight, then its journaled ones, up to now).
  void chunkPointsOf(Sighting& sighting, std::vector<QelHistoryPoint>& points) const {
    points.clear();
    // A whole flight's chunks come in order of time already.
    if (!sighting.whole) std::sort(sighting.chunks.begin(), sighting.chunks.end());
    const std::span<const uint8_t> all(bytes);
    for (const Chunk& chunk : sighting.chunks) {
      const size_t first = points.size();
      QelHistoryChunk::appendPoints(points, all.subspan(chunk.points, chunk.pointsLength),
                                    all.subspan(chunk.extras, chunk.extrasLength), chunk.tStart,
                                    chunk.latMin, chunk.lonMin);
      if (sighting.whole) continue;
      points.erase(std::remove_if(points.begin() + std::ptrdiff_t(first), points.end(),
                                  [&](const QelHistoryPoint& p) { return p.t < from || p.t > now; }),
                   points.end());
    }
    if (sighting.whole) {
      points.insert(points.end(), std::make_move_iterator(sighting.tail.begin()),
                    std::make_move_iterator(sighting.tail.end()));
      std::erase_if(points, [&](const QelHistoryPoint& p) { return p.t > now; });
    }
    sortByTime(points);
  }
};

QelHistoryReader::Reload QelHistoryReader::loadRecentTracks(int64_t now,
                                                            const QelMercatorProjection* map,
                                                            int64_t pointInterval,
                                                            const ReloadKeeping* keeping) {
  namespace d = history_reader_reload_detail;
  QelHistoryDatabase& database = this->database();
  RecentRows rows;
  rows.from = now - d::kHour;
  rows.now = now;
  rows.interval = double(std::max<int64_t>(pointInterval, 0)) / 1000.0;
  rows.map = map;
  Reload reload;
  database.inReadTransaction([&] {
    {
      const int64_t hourStart = qelFloorDivide(rows.from, d::kHour) * d::kHour;
      auto& chunks = database.prepare(d::kChunks)->bind(hourStart, now, rows.from);
      while (chunks.step()) rows.addChunk(rows.sightings[chunks.int64(0)], chunks, 1, true);
    }
    {
      // A busy sky journals millions of positions an hour: only what the live rule keeps is held,
      // the rule going on from each sighting's chunks.
      std::vector<QelHistoryPoint> scratch;
      for (auto& [id, sighting] : rows.sightings) rows.startTail(sighting, scratch);
      auto& tail = database.prepare(d::kTail)->bind(rows.from, now);
      while (tail.step()) rows.addTail(rows.sightings[tail.int64(0)], qelHistoryTailPoint(tail));
    }
    {
      std::vector<int64_t> balloons;
      auto& ids = database.prepare(d::kBalloons)->bind(d::kBalloonKind, now - 108000000,
                                                       now - 21600000);
      while (ids.step()) balloons.push_back(ids.int64(0));
      for (const int64_t id : balloons) {
        RecentRows::Sighting& balloon = rows.sightings[id];
        balloon = RecentRows::Sighting{};
        balloon.whole = true;
        auto& chunks = database.prepare(d::kSightingChunks)->bind(id);
        while (chunks.step()) rows.addChunk(balloon, chunks, 0, false);
        auto& tail = database.prepare(d::kSightingTail)->bind(id);
        while (tail.step()) balloon.tail.push_back(qelHistoryTailPoint(tail));
      }
    }
    if (keeping && keeping->counted) {
      std::vector<uint32_t> counts;
      counts.reserve(rows.sightings.size());
      // A balloon's whole flight is counted as its chunks of the hour would be: there are few.
      for (const auto& [id, sighting] : rows.sightings)
        counts.push_back(uint32_t(std::min<size_t>(sighting.kept(), UINT32_MAX)));
      keeping->counted(std::move(counts));
    }
    reload = buildRecentTracks(database, rows, keeping);
  });
  return reload;
}

QelHistoryReader::Reload QelHistoryReader::buildRecentTracks(QelHistoryDatabase& database,
                                                             RecentRows& rows,
                                                             const ReloadKeeping* keeping) {
  namespace d = history_reader_reload_detail;
  std::string ids;
  for (const auto& [id, sighting] : rows.sightings) {
    ids += ids.empty() ? '[' : ',';
    char digits[24];
    ids.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
  }
  ids += ids.empty() ? "[]" : "]";

  Reload reload;
  std::unordered_map<std::string, d::Best> best;
  bool devicesLoaded = false;
  auto& sighting = database.prepare(d::kSightings)->bind(ids);
  std::vector<QelHistoryPoint> points;
  while (sighting.step()) {
    const int64_t id = sighting.int64(0);
    const auto rowsOf = rows.sightings.find(id);
    if (rowsOf == rows.sightings.end()) continue;
    rows.keptPointsOf(rowsOf->second, points);
    if (points.empty() || sighting.isNull(5)) continue;
    std::string sender = sighting.text(5);
    const int64_t tFirst = sighting.int64(3);
    if (const auto found = best.find(sender); found != best.end() && found->second.tFirst > tFirst)
      continue;
    std::optional<QelTrack> track = storedRecord(id, sighting, 7, 8);
    if (!track)
      track = freshTrack(sender, sighting.text(2), sighting.int64(4), sighting.optionalText(6));
    if (!applyPrivacy(*track, devicesLoaded)) {
      reload.forgotten.push_back(std::move(sender));
      continue;
    }
    QelTrackPoints trackPoints = qelHistoryTrackPoints(id, points, sender);
    QelTrack built(*track, std::move(trackPoints));
    if (keeping && keeping->keep) keeping->keep(built);
    best.insert_or_assign(std::move(sender), d::Best{tFirst, std::move(built)});
  }
  reload.tracks.reserve(best.size());
  for (auto& [sender, entry] : best) reload.tracks.push_back(std::move(entry.track));
  return reload;
}
