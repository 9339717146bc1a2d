// The history reads that the user waits for, on a month of a busy site recorded by the recorder
// itself: the reload of the last hour at launch, replay windows over the whole map, the list of
// days and a day's overview.
//
// The file is made once (about a minute) and kept in the temporary directory between runs:
// "tolvane-history-reading-bench-v1/History.sqlite". Delete the folder to make it again.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "history/history_reader.h"
#include "history/history_recorder.h"

namespace history_reading_bench_detail {

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 86400000;
// The recording runs for 30 days up to `kEnd`, 2024-06-30 18:00 UTC.
constexpr int64_t kEnd = 1719770400000;
constexpr int64_t kStart = kEnd - 30 * kDay;
constexpr int kCruising = 200;         // aircraft in the air at any time of the month
constexpr int kLastHourTracks = 2000;  // and during the busy last hour
constexpr int64_t kFlight = 40 * kMinute;

const char* kConfig = "11111111-2222-3333-4444-555555555555";

std::filesystem::path folder() {
  return std::filesystem::temp_directory_path() / "tolvane-history-reading-bench-v1";
}

struct Aircraft {
  std::string sender;
  int64_t start = 0;
  double lat = 0, lon = 0, dlat = 0, dlon = 0;
  int64_t altitude = 0;
};

QelHistoryReport reportOf(const Aircraft& a, int64_t t, bool withRecord) {
  QelHistoryReport r;
  r.configId = *QelUuid::parse(kConfig);
  r.kind = QelTrackKind::aircraft;
  r.feed = "adsb";
  r.sender = a.sender;
  r.time = QelDate::fromUnixMillis(t);
  const double minutes = static_cast<double>(t - a.start) / kMinute;
  QelHistoryPosition p;
  p.latitude = a.lat + a.dlat * minutes;
  p.longitude = a.lon + a.dlon * minutes;
  p.altitude = a.altitude;
  p.speed = 420;
  p.heading = static_cast<int64_t>(std::lround(std::atan2(a.dlon, a.dlat) * 180 / M_PI + 360)) % 360;
  r.position = p;
  if (withRecord) {
    auto record = std::make_shared<QelHistoryRecord>();
    record->track = QelTrack::make(a.sender, "adsb", QelUuid::parse(kConfig), std::nullopt,
                                   QelDate::fromUnixMillis(t));
    record->track.callsign = "BEN" + a.sender.substr(2);
    record->track.altitude = a.altitude;
    r.record = record;
  }
  return r;
}

QelHistoryReport balloonReport(const std::string& sender, int64_t launch, int64_t t) {
  QelHistoryReport r;
  r.configId = *QelUuid::parse(kConfig);
  r.kind = QelTrackKind::balloon;
  r.feed = "sonde";
  r.sender = sender;
  r.time = QelDate::fromUnixMillis(t);
  const double minutes = static_cast<double>(t - launch) / kMinute;
  QelHistoryPosition p;
  p.latitude = 50.0 + minutes * 0.002;
  p.longitude = 8.5 + minutes * 0.004;
  p.altitude = static_cast<int64_t>(minutes * 1000);
  r.position = p;
  return r;
}

// Records the month into the folder once; returns the file.
std::filesystem::path recordedMonth() {
  const auto file = folder() / "History.sqlite";
  const auto done = folder() / "complete";
  if (std::filesystem::exists(done) && std::filesystem::exists(file)) return file;
  std::error_code error;
  std::filesystem::remove_all(folder(), error);
  std::fprintf(stderr, "Recording a month of traffic into %s ...\n", file.c_str());

  QelHistoryRecorder recorder(folder(), "bench", [](const std::filesystem::path&) {
    return std::optional<int64_t>(int64_t{100} * 1000 * 1000 * 1000);
  });
  QelHistorySource source;
  source.configId = kConfig;
  source.type = "adsbTcp";
  source.feed = "adsb";
  source.name = "Roof";
  recorder.open({source}, kStart);

  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int serial = 0;
  auto newAircraft = [&](int64_t start) {
    Aircraft a;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", 0x300000 + (serial++ % 0xFFFFF));
    a.sender = hex;
    a.start = start;
    a.lat = 48.5 + 3.0 * unit(random);
    a.lon = 6.0 + 4.0 * unit(random);
    const double heading = unit(random) * 2 * M_PI;
    a.dlat = std::cos(heading) * 0.12;
    a.dlon = std::sin(heading) * 0.18;
    a.altitude = 1000 + static_cast<int64_t>(unit(random) * 40000);
    return a;
  };

  std::vector<Aircraft> flying;
  for (int i = 0; i < kCruising; ++i) {
    flying.push_back(newAircraft(kStart));
    flying.back().start = kStart - static_cast<int64_t>(unit(random) * kFlight);
  }
  const int64_t busyFrom = kEnd - kHour;
  std::vector<QelHistoryItem> batch;
  for (int64_t t = kStart; t <= kEnd; t += kMinute) {
    batch.clear();
    // Twice a day a radiosonde goes up and is heard for two hours.
    const int64_t launch = t - (t % (12 * kHour));
    if (t - launch < 2 * kHour && (t - launch) % (2 * kMinute) == 0)
      batch.emplace_back(balloonReport("S" + std::to_string(launch / kHour), launch, t));
    const int wanted = t >= busyFrom ? kLastHourTracks : kCruising;
    while (static_cast<int>(flying.size()) < wanted) flying.push_back(newAircraft(t));
    for (size_t i = 0; i < flying.size(); ++i) {
      Aircraft& a = flying[i];
      if (t - a.start >= kFlight && t < busyFrom) {
        a = newAircraft(t);
      }
      batch.emplace_back(reportOf(a, t + static_cast<int64_t>(i % 50) * 100, t == a.start));
    }
    recorder.record(batch, t + 30000, false);
  }
  recorder.finish({}, kEnd + 60000);
  std::ofstream(done) << "ok\n";
  return file;
}

QelMercatorProjection projection() {
  QelMercatorProjection map;
  map.isInitialized = true;
  map.zoom = 250;
  map.minX = 6.0 * M_PI / 180 * QelMercatorProjection::kEquatorialRadius / map.zoom;
  map.minY = QelMercatorProjection::mercatorY(48.0) / map.zoom;
  map.width = map.height = 4000;
  return map;
}

std::shared_ptr<QelHistoryReader> reader() {
  return std::make_shared<QelHistoryReader>(recordedMonth(), nullptr, [] { return kEnd; });
}

}  // namespace history_reading_bench_detail

namespace d = history_reading_bench_detail;

// The launch: a new reader (its connection opened on first use) reloads the last hour.
void BM_ReloadLastHour(benchmark::State& state) {
  const auto map = d::projection();
  d::recordedMonth();
  size_t tracks = 0, points = 0;
  for (auto _ : state) {
    auto reader = d::reader();
    const auto reload = reader->recentTracks(d::kEnd + 60000, &map);
    tracks = reload.tracks.size();
    points = 0;
    for (const auto& track : reload.tracks) points += track.waypoints.size();
    benchmark::DoNotOptimize(reload);
  }
  state.counters["tracks"] = double(tracks);
  state.counters["waypoints"] = double(points);
}
BENCHMARK(BM_ReloadLastHour)->Unit(benchmark::kMillisecond)->UseRealTime();

// What SQLite alone costs of that reload: a new connection reads the same rows with the same
// queries in one read transaction (the hour's chunks in place with their blobs, its journaled
// points, then the sightings of all of them at once with their vehicle, source and record) and
// builds nothing from them.
void BM_ReadRowsOfTheLastHour(benchmark::State& state) {
  const int64_t now = d::kEnd + 60000;
  const int64_t from = now - d::kHour;
  d::recordedMonth();
  size_t rows = 0, bytes = 0;
  for (auto _ : state) {
    auto reader = d::reader();
    QelHistoryDatabase& database = reader->database();
    rows = bytes = 0;
    database.inReadTransaction([&] {
      std::vector<int64_t> ids;
      auto& chunks = database.prepare(
          "SELECT sighting_id, t_start, lat_min, lon_min, points, extras, t_end, lat_max, lon_max, id\n"
          "FROM track_chunk\n"
          "WHERE id >= (SELECT min(id) FROM track_chunk WHERE t_start >= ?1 AND t_start <= ?2 AND t_end >= ?3)\n"
          "AND +t_start >= ?1 AND +t_start <= ?2 AND +t_end >= ?3")->bind(from - from % d::kHour, now, from);
      while (chunks.step()) {
        ids.push_back(chunks.int64(0));
        bytes += chunks.blobBytes(4).size() + chunks.blobBytes(5).size();
        ++rows;
      }
      auto& tail = database.prepare(
          "SELECT sighting_id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
          "WHERE t >= ?1 AND t <= ?2")->bind(from, now);
      while (tail.step()) {
        ids.push_back(tail.int64(0));
        ++rows;
      }
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      std::string list;
      for (const int64_t id : ids) list += (list.empty() ? "[" : ",") + std::to_string(id);
      list += list.empty() ? "[]" : "]";
      auto& sightings = database.prepare(
          "SELECT s.id, s.kind, s.feed, s.t_first, s.flags, v.sender, src.config_id, r.format, r.record\n"
          "FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id\n"
          "LEFT JOIN source src ON src.id = s.source_id\n"
          "LEFT JOIN sighting_record r ON r.sighting_id = s.id\n"
          "WHERE s.id IN (SELECT value FROM json_each(?1)) ORDER BY s.id")->bind(list);
      while (sightings.step()) {
        bytes += sightings.text(5).size() + sightings.blobBytes(8).size();
        ++rows;
      }
    });
  }
  state.counters["rows"] = double(rows);
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ReadRowsOfTheLastHour)->Unit(benchmark::kMillisecond)->UseRealTime();

// A replay window of `range(0)` minutes over the whole map, at the end of the busy hour or in
// the middle of the month; `range(1)` 1 keeps the reader (and its record cache) between loads.
void BM_ReplayWholeMap(benchmark::State& state) {
  const int64_t length = state.range(0) * d::kMinute;
  const bool busy = state.range(1) == 0 || state.range(1) == 1;
  const bool warm = state.range(1) == 1 || state.range(1) == 3;
  const int64_t to = busy ? d::kEnd : d::kStart + 15 * d::kDay + 3 * d::kHour;
  const QelHistoryReplayRequest request{to - length, to, {-90, 90, -180, 180}};
  auto kept = d::reader();
  size_t sightings = 0;
  int64_t positions = 0;
  for (auto _ : state) {
    auto reader = warm ? kept : d::reader();
    const auto window = reader->replayWindow(request, d::kEnd + 60000);
    sightings = window ? window->sightings.size() : 0;
    positions = window ? window->positions : 0;
    benchmark::DoNotOptimize(window);
  }
  state.counters["sightings"] = double(sightings);
  state.counters["positions"] = double(positions);
}
// Arguments: minutes, then 0 busy cold, 1 busy warm, 2 quiet cold, 3 quiet warm.
BENCHMARK(BM_ReplayWholeMap)
    ->Args({15, 0})
    ->Args({15, 1})
    ->Args({15, 2})
    ->Args({15, 3})
    ->Args({60, 0})
    // What the history player reads at normal speed (2 h) and at x600 (7 h), busy and cold.
    ->Args({120, 0})
    ->Args({420, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Days(benchmark::State& state) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  auto reader = d::reader();
  const auto zone = QelHistoryTimeZone::system();
  size_t days = 0;
  for (auto _ : state) {
    const auto list = reader->days(d::kEnd - 365 * d::kDay, d::kEnd, zone);
    days = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["days"] = double(days);
}
BENCHMARK(BM_Days)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DayOverview(benchmark::State& state) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  auto reader = d::reader();
  const auto days = reader->days(d::kEnd - 2 * d::kDay, d::kEnd, QelHistoryTimeZone::system());
  const QelHistoryDay day = days.front();
  int64_t started = 0;
  for (auto _ : state) {
    const auto overview = reader->dayOverview(day);
    started = overview.started.empty() ? 0 : overview.started.begin()->second;
    benchmark::DoNotOptimize(overview);
  }
  state.counters["started"] = double(started);
}
BENCHMARK(BM_DayOverview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ActivityOfTheMonth(benchmark::State& state) {
  auto reader = d::reader();
  for (auto _ : state)
    benchmark::DoNotOptimize(reader->activity(d::kStart, d::kEnd, {}, std::nullopt));
}
BENCHMARK(BM_ActivityOfTheMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
