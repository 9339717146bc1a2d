#include <algorithm>
#include <chrono>
#include <map>

#include "common/decimal_text.h"
#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_statement.h"
#include "history/history_text.h"

namespace history_reader_replay_detail {

constexpr int64_t kHour = 3600000;

constexpr const char* kChunks =
    "SELECT c.sighting_id, c.t_start, c.lat_min, c.lon_min, c.points, c.extras FROM track_chunk c\n"
    "WHERE c.t_start >= ?1 AND c.t_start <= ?2 AND c.t_end >= ?3 AND c.lat_max >= ?4 AND "
    "c.lat_min <= ?5 AND c.lon_max >= ?6 AND c.lon_min <= ?7";
constexpr const char* kTail =
    "SELECT sighting_id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE t >= ?1 AND t <= ?2";
constexpr const char* kBalloons =
    "SELECT id FROM sighting WHERE kind = ?1 AND t_first >= ?2 AND t_first <= ?3 AND t_last >= ?4 "
    "AND flags & 2048 = 0\n"
    "AND (lat_max IS NULL OR (lat_max >= ?5 AND lat_min <= ?6 AND lon_max >= ?7 AND lon_min <= ?8))";
constexpr const char* kSighting =
    "SELECT s.kind, s.feed, s.t_first, s.t_last, s.flags, s.source_id, v.sender, src.config_id\n"
    "FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id\n"
    "LEFT JOIN source src ON src.id = s.source_id\n"
    "WHERE s.id = ?1";
constexpr const char* kRecord = "SELECT format, record FROM sighting_record WHERE sighting_id = ?1";

std::string requestText(const QelHistoryReplayRequest& request) {
  const QelHistoryArea& a = request.area;
  const auto degrees = [](double value) { return qelFixedDecimalText(value, 6); };
  return "from " + std::to_string(request.from) + " to " + std::to_string(request.to) + " in " +
         degrees(a.south) + ", " + degrees(a.north) + ", " + degrees(a.west) + ", " +
         degrees(a.east);
}

}  // namespace history_reader_replay_detail

std::optional<QelHistoryReplayWindow> QelHistoryReader::replayWindow(
    const QelHistoryReplayRequest& request, int64_t now) {
  namespace d = history_reader_replay_detail;
  const auto started = std::chrono::steady_clock::now();
  try {
    QelHistoryDatabase& database = this->database();
    QelHistoryReplayWindow window;
    // Chunks, journal and balloons from one state of the file: a seal between the reads would
    // move positions out of the journal after the chunks were read.
    database.inReadTransaction([&] { window = readReplayWindow(database, request, now); });
    window.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    return window;
  } catch (const QelHistoryError& error) {
    note("History couldn't replay " + d::requestText(request) + ": " + error.description());
    return std::nullopt;
  }
}

QelHistoryReplayWindow QelHistoryReader::readReplayWindow(QelHistoryDatabase& database,
                                                          const QelHistoryReplayRequest& request,
                                                          int64_t now) {
  namespace d = history_reader_replay_detail;
  const auto bounds = request.area.microdegrees();
  const int32_t s = bounds[0], n = bounds[1], w = bounds[2], e = bounds[3];
  const int64_t from = request.from;
  const int64_t to = request.to;
  // Ordered by id, the order in which sightings are looked at.
  std::map<int64_t, std::vector<QelHistoryPoint>> lists;

  auto& chunks = database.prepare(d::kChunks)
                     ->bind(qelFloorDivide(from, d::kHour) * d::kHour, to, from, s, n, w, e);
  while (chunks.step()) {
    // A chunk whose box meets the area gives all of its points in the time range.
    std::vector<QelHistoryPoint> points = qelHistoryChunkPoints(chunks, 4, 5, 1, 2, 3);
    std::erase_if(points, [&](const QelHistoryPoint& p) { return p.t < from || p.t > to; });
    if (points.empty()) continue;
    auto& list = lists[chunks.int64(0)];
    list.insert(list.end(), points.begin(), points.end());
  }

  {
    // The journal is read whatever the window's age: the recorder seals it only while its
    // batches succeed, so a recorder paused for hours (a full disk, a locked file) leaves
    // positions of any age there. It is small, and its rows are filtered by time.
    auto& tail = database.prepare(d::kTail)->bind(from, to);
    while (tail.step()) {
      const int64_t id = tail.int64(0);
      const auto lat = static_cast<int32_t>(tail.int64(2));
      const auto lon = static_cast<int32_t>(tail.int64(3));
      auto found = lists.find(id);
      if (found == lists.end()) {
        if (!(s <= lat && lat <= n && w <= lon && lon <= e)) continue;
        found = lists.emplace(id, std::vector<QelHistoryPoint>()).first;
      }
      found->second.push_back(qelHistoryTailPoint(tail));
    }
  }

  {
    std::vector<int64_t> balloons;
    auto& ids = database.prepare(d::kBalloons)
                    ->bind(int64_t{6}, from - 108000000, to, from - 21600000, s, n, w, e);
    while (ids.step()) balloons.push_back(ids.int64(0));
    for (const int64_t id : balloons) {
      // A balloon's whole flight up to the window's end, wherever it lies.
      std::vector<QelHistoryPoint> points = sightingPoints(database, id);
      std::erase_if(points, [&](const QelHistoryPoint& p) { return p.t > to; });
      if (!points.empty()) lists[id] = std::move(points);
    }
  }

  records.window += 1;
  QelHistoryReplayWindow window;
  window.request = request;
  bool devicesLoaded = false;
  for (auto& [id, points] : lists) {
    if (points.empty()) continue;
    std::optional<QelHistoryReplaySighting> sighting = replaySighting(database, id, now);
    if (!sighting) continue;
    if (sighting->kind == QelTrackKind::glider) {
      QelTrack track = sighting->recordBox->track;
      if (!applyPrivacy(track, devicesLoaded)) continue;
      sighting->recordBox = std::make_shared<const QelHistoryRecordBox>(
          QelHistoryRecordBox{std::move(track)});
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const QelHistoryPoint& a, const QelHistoryPoint& b) { return a.t < b.t; });
    window.positions += static_cast<int64_t>(points.size());
    sighting->points = std::move(points);
    window.sightings.push_back(std::move(*sighting));
  }
  records.trim();
  std::stable_sort(window.sightings.begin(), window.sightings.end(),
                   [](const QelHistoryReplaySighting& a, const QelHistoryReplaySighting& b) {
                     return a.tFirst < b.tFirst;
                   });
  window.newest = latestRecordedTime(database, now);
  return window;
}

std::optional<QelHistoryReplaySighting> QelHistoryReader::replaySighting(QelHistoryDatabase& database,
                                                                         int64_t id, int64_t now) {
  namespace d = history_reader_replay_detail;
  if (const auto cached = records.entries.find(id);
      cached != records.entries.end() && cached->second.ended) {
    // An ended sighting no longer changes: no query at all.
    cached->second.used = records.window;
    return cached->second.sighting;
  }
  auto& row = database.prepare(d::kSighting)->bind(id);
  if (!row.step()) return std::nullopt;
  if (row.isNull(6) || (row.int64(4) & QelHistorySightingFlags::leftOut) != 0) {
    row.bind();
    return std::nullopt;
  }
  QelHistoryReplaySighting sighting;
  sighting.id = id;
  sighting.kind = qelHistoryKindFromId(row.int64(0)).value_or(QelTrackKind::aircraft);
  sighting.sender = row.text(6);
  sighting.sourceId = row.int64(5);
  sighting.tFirst = row.int64(2);
  sighting.tLast = row.int64(3);
  sighting.flags = row.int64(4);
  const std::string feed = row.text(1);
  const std::optional<std::string> configId = row.optionalText(7);
  row.bind();

  const bool isGlider = sighting.kind == QelTrackKind::glider;
  if (!isGlider) {
    if (auto box = records.lookup(id, sighting.tLast)) sighting.recordBox = std::move(*box);
  }
  if (!sighting.recordBox) {
    std::optional<QelTrack> track;
    auto& record = database.prepare(d::kRecord)->bind(id);
    if (record.step()) {
      track = storedRecord(id, record, 0, 1);
      record.bind();
    }
    if (!track) track = freshTrack(sighting.sender, feed, sighting.flags, configId);
    sighting.recordBox = std::make_shared<const QelHistoryRecordBox>(QelHistoryRecordBox{std::move(*track)});
  }
  // Gliders are decided anew in every window, so they never enter the cache.
  if (!isGlider) records.insert(sighting, now);
  return sighting;
}

int64_t QelHistoryReader::newest(int64_t now) {
  QelHistoryDatabase* connection = nullptr;
  try {
    connection = &database();
  } catch (const QelHistoryError& error) {
    // Nothing recorded yet, or nothing that can be read: recorded time ends now, so that the
    // player can still come back to live. A file that is there but cannot be read is noted.
    if (error.primaryCode() != SQLITE_CANTOPEN)
      note("History couldn't read its newest time: " + error.description());
    return now;
  }
  return latestRecordedTime(*connection, now);
}

int64_t QelHistoryReader::latestRecordedTime(QelHistoryDatabase& database, int64_t now) {
  try {
    if (const auto minute = database.scalarInt64("SELECT max(minute) FROM activity")) {
      // The end of that minute, computed without overflow for any stored value.
      int64_t end = 0;
      if (*minute >= qelFloorDivide(now, 60000) ||
          __builtin_mul_overflow(*minute + 1, int64_t{60000}, &end))
        return *minute >= 0 ? now : INT64_MIN;
      return std::min(end, now);
    }
  } catch (const QelHistoryError&) {
    // Falls through to the sightings.
  }
  try {
    if (const auto last = database.scalarInt64("SELECT max(t_last) FROM sighting WHERE flags & 2048 = 0"))
      return std::min(*last, now);
  } catch (const QelHistoryError&) {
  }
  return now;
}
