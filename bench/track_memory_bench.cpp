// Memory of stored track points: 5,000 aircraft tracks of 120 points each, built as the world
// builds them (one report a second per aircraft, merged by QelTrack::add), then one round in which
// every track is copied and given one more report while the old versions are still held, as right
// after a publication (goal: at most 96 bytes per stored point).
//
// Counters: the heap in use (malloc's own count and the pool of full chunks) and the process's
// resident memory, as differences to the state before the tracks were made, in MB and per stored
// point; "points_only" leaves out the tracks themselves (made before their points).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/track.h"

namespace track_memory_bench {

constexpr int kTracks = 5000;
constexpr int kPoints = 120;

struct Usage {
  double heap = 0;      // bytes
  double resident = 0;  // bytes
};

Usage usage() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return {double(mallinfo2().uordblks + QelTrackPoints::pooledBytes()),
          double(resident) * double(sysconf(_SC_PAGESIZE))};
}

QelWaypoint report(const std::string& sender, int track, int second) {
  QelWaypoint w;
  w.id = QelUuid::random().text();
  w.created = QelDate::fromUnixSeconds(1'750'000'000.0 + second);
  w.sender = sender;
  // A zig-zag, so that nothing would be thinned away.
  const double east = second % 2 == 0 ? 0.02 : -0.02;
  w.location =
      QelLocation{40.0 + (track / 100) * 0.3 + second * 0.01, -20.0 + (track % 100) * 0.4 + east};
  w.altitude = 30000 + (second % 7) * 25;
  w.speed = 450;
  w.heading = 10;
  if (second == 0) w.callsign = "FLT" + std::to_string(track);
  return w;
}

void BM_StoredPointMemory(benchmark::State& state) {
  for (auto _ : state) {
    const Usage before = usage();
    std::vector<QelTrack> tracks;
    tracks.reserve(kTracks);
    char hex[8];
    for (int i = 0; i < kTracks; ++i) {
      std::snprintf(hex, sizeof hex, "%06X", 0x400000 + i);
      tracks.push_back(QelTrack::make(hex, "adsb", std::nullopt, QelTrackOrigin::radio,
                                      QelDate::fromUnixSeconds(1'750'000'000.0)));
    }
    const Usage made = usage();
    for (int second = 0; second < kPoints; ++second)
      for (int i = 0; i < kTracks; ++i) {
        QelTrack& track = tracks[size_t(i)];
        const QelWaypoint w = report(track.sender, i, second);
        track.add(w, nullptr, w.created);
      }
    size_t points = 0;
    for (const QelTrack& track : tracks) points += track.waypoints.size();
    const Usage built = usage();

    // Every track changed once while its last version is still held.
    std::vector<QelTrack> copies;
    copies.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
      copies.push_back(tracks[size_t(i)]);
      const QelWaypoint w = report(copies.back().sender, i, kPoints);
      copies.back().add(w, nullptr, w.created);
    }
    const Usage copied = usage();

    const double perPoint = 1.0 / double(points);
    state.counters["heap_bytes/point"] = (built.heap - before.heap) * perPoint;
    state.counters["resident_bytes/point"] = (built.resident - before.resident) * perPoint;
    state.counters["points_only_heap_bytes/point"] = (built.heap - made.heap) * perPoint;
    state.counters["points_only_resident_bytes/point"] =
        (built.resident - made.resident) * perPoint;
    state.counters["heap_MB"] = (built.heap - before.heap) / 1e6;
    state.counters["resident_MB"] = (built.resident - before.resident) / 1e6;
    state.counters["heap_MB_after_copying_round"] = (copied.heap - before.heap) / 1e6;
    state.counters["resident_MB_after_copying_round"] = (copied.resident - before.resident) / 1e6;
    state.counters["points"] = double(points);
  }
}
BENCHMARK(BM_StoredPointMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace track_memory_bench

BENCHMARK_MAIN();
