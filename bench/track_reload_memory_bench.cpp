// What the reload of the last hour holds at a restart: an hour of 1,000 aircraft heard once a
// second on a zig-zag (every position kept at the map), recorded by the recorder itself, reloaded
// with the budget of kept points scaled to the sky (a fifth of it, so each track's share is the
// one 5,000 aircraft have under the whole budget). Arg 0: the hour built whole, then kept (as
// QelTrackStore::keepReloadedPoints keeps it); arg 1: each track kept as it is built
// (QelReloadedPointKeeping through the reader).
//
// Counters, as differences to the state before the reload: the heap (malloc's count and the
// point pool's blocks in use) at its most, sampled as each track is built and after the keeping,
// and at the end; the same of the resident set (the pool's slabs stay mapped while any block in
// them is used); the pool's blocks in use at the end; the points kept. Run each argument in a
// process of its own (--benchmark_filter) for the resident figures.
//
// The file is made once (a few seconds) and kept in the temporary directory between runs:
// "tolvane-track-reload-memory-bench-v1/History.sqlite". Delete the folder to make it again.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_history_file.h"
#include "bench/process_memory.h"
#include "history/history_reader.h"
#include "world/reloaded_point_keeping.h"
#include "world/track_store.h"

namespace track_reload_memory_bench {

constexpr int kAircraft = 1000;
constexpr int64_t kHour = 3600000;
// Five minutes into a seal window: the newest minutes are journaled, the rest in chunks.
constexpr int64_t kEnd = 1719770400000 + 300000;
const char* kConfig = "11111111-2222-3333-4444-555555555555";

std::filesystem::path recordedHour() {
  return qelBenchHistoryFile("tolvane-track-reload-memory-bench-v1", "an hour of 1,000 aircraft",
                             [](QelHistoryRecorder& recorder) {
    recorder.open({qelBenchAdsbSource(kConfig)}, kEnd - 2 * kHour);
    std::vector<QelHistoryItem> batch;
    int number = 0;
    for (int64_t t = kEnd - kHour; t < kEnd; t += 1000) {
      batch.clear();
      ++number;
      for (int i = 0; i < kAircraft; ++i) {
        QelHistoryReport r;
        r.configId = *QelUuid::parse(kConfig);
        r.kind = QelTrackKind::aircraft;
        r.feed = "adsb";
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", 0x400000 + i);
        r.sender = hex;
        r.time = QelDate::fromUnixMillis(t + i % 10 * 50);
        QelHistoryPosition p;
        // Swinging at every report, as scripts/intake-stall --path zigzag flies them.
        const double swing = number % 2 ? 0.4 : -0.4;
        p.latitude = 44.0 + (i % 100) * 0.12 + double(t - kEnd + kHour) / 1000.0 * 0.002 + swing;
        p.longitude = -4.0 + (i / 100) * 0.3 + swing;
        p.altitude = 30000;
        p.speed = 420;
        p.heading = swing > 0 ? 45 : 225;
        r.position = p;
        batch.emplace_back(std::move(r));
      }
      recorder.record(batch, t + 1000, false);
    }
    recorder.finish({}, kEnd + 1000);
  });
}

QelMercatorProjection projection() {
  QelMercatorProjection map;
  map.extend(QelLocation{42.0, -12.0});
  map.extend(QelLocation{60.0, 12.0});
  return map;
}

void BM_ReloadedHourMemory(benchmark::State& state) {
  const bool asBuilt = state.range(0) == 1;
  const auto file = recordedHour();
  const auto map = projection();
  const QelTrackPointBound bound;
  const size_t budget = QelTrackPointBudget::kPoints / 5;
  const QelDate now = QelDate::fromUnixMillis(kEnd + 1000);
  double most = 0, atEnd = 0, pool = 0, residentMost = 0, residentEnd = 0;
  size_t points = 0;
  for (auto _ : state) {
    QelHistoryReader reader(file, nullptr, [] { return kEnd + 1000; });
    const double before = qelHeapBytes(), residentBefore = qelResidentBytes();
    const auto sample = [&] {
      most = std::max(most, qelHeapBytes() - before);
      residentMost = std::max(residentMost, qelResidentBytes() - residentBefore);
    };
    QelReloadedPointKeeping kept(bound, budget, now);
    QelHistoryReader::ReloadKeeping keeping;
    keeping.counted = [&](std::vector<uint32_t> counts) {
      if (asBuilt) kept.counted(std::move(counts));
    };
    keeping.keep = [&](QelTrack& track) {
      if (asBuilt) kept.keep(track);
      sample();
    };
    auto reload = reader.recentTracks(kEnd + 1000, &map, 1000, &keeping);
    sample();
    if (!asBuilt) QelTrackStore::keepReloadedPoints(reload.tracks, bound, budget, now);
    sample();
    atEnd = qelHeapBytes() - before;
    residentEnd = qelResidentBytes() - residentBefore;
    pool = double(QelTrackPoints::pooledBytes());
    points = 0;
    for (const QelTrack& track : reload.tracks) points += track.waypoints.size();
  }
  state.counters["most_mb"] = most / 1e6;
  state.counters["end_mb"] = atEnd / 1e6;
  state.counters["pool_mb"] = pool / 1e6;
  state.counters["resident_most_mb"] = residentMost / 1e6;
  state.counters["resident_end_mb"] = residentEnd / 1e6;
  state.counters["points"] = double(points);
  state.counters["budget"] = double(budget);
}
BENCHMARK(BM_ReloadedHourMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace track_reload_memory_bench

BENCHMARK_MAIN();
