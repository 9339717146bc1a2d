// Memory of stored track points. First, 5,000 aircraft tracks of 120 points each, built as the
// world builds them (one report a second per aircraft, merged by QelTrack::add), then one round in
// which every track is copied and given one more report while the old versions are still held, as
// right after a publication (goal: at most 96 bytes per stored point). Then every kind apart: 300
// tracks of 100 reports each, made by the project's decoders where a line form exists (readsb lines,
// AIS types 1 and 18 with a type 5 between, APRS positions with comments and weather, radiosonde
// lines) and as the decoders fill them otherwise (drones, transit vehicles, gliders), every report
// moving its target and differing from the last as real ones do (goal: at most 128 bytes a point),
// alone and while a copy of the tracks is held as a publication holds it.
//
// Counters: the heap in use (malloc's own count and the pool of full chunks) and the process's
// resident memory, as differences to the state before the tracks were made, in MB and per stored
// point; "points_only" leaves out the tracks themselves (made before their points).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "bench/kind_reports.h"
#include "feeds/sonde/decoders/sonde_decoder.h"
#include "model/track.h"

namespace track_memory_bench {

constexpr int kTracks = 5000;
constexpr int kPoints = 120;

struct Usage {
  double heap = 0;      // bytes
  double resident = 0;  // bytes
};

Usage usage() { return {qelHeapBytes(), qelResidentBytes()}; }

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

// ---- every kind --------------------------------------------------------------------------------

constexpr int kKindTracks = 300;
constexpr int kKindReports = 100;
constexpr double kStart = 1'750'000'000.0;

// The reports of target `target` at step `step` (none, one, or a positionless one before).
using Reports = std::function<std::vector<QelWaypoint>(int target, int step, QelDate now)>;

// A target's position at a step: on its way north-east, swinging a little from side to side.
QelLocation placeAt(int target, int step) {
  const double swing = step % 2 == 0 ? 0.002 : -0.002;
  return QelLocation{40.0 + (target / 20) * 0.2 + step * 0.003,
                     -20.0 + (target % 20) * 0.3 + step * 0.004 + swing};
}

std::vector<QelWaypoint> aircraftReports(int target, int step, QelDate now) {
  return bench_reports::readsbReports(target, step, placeAt(target, step), now);
}

std::vector<QelWaypoint> vesselReports(int target, int step, QelDate now) {
  static QelAisAssembler assembler;
  return bench_reports::aisReports(assembler, target, step, placeAt(target, step), now);
}

std::vector<QelWaypoint> stationReports(int target, int step, QelDate now) {
  return bench_reports::aprsReports(target, step, placeAt(target, step), now);
}

std::vector<QelWaypoint> sondeReports(int target, int step, QelDate now) {
  const QelLocation at = placeAt(target, step);
  const time_t seconds = time_t(now.unixSeconds());
  tm parts{};
  gmtime_r(&seconds, &parts);
  char line[640];
  std::snprintf(line, sizeof line,
                R"({"software_name":"radiosonde_auto_rx","type":"RS41","subtype":"RS41-SGP",)"
                R"("id":"S%07d","frame":%d,"datetime":"%04d-%02d-%02dT%02d:%02d:%02d.000Z",)"
                R"("lat":%.5f,"lon":%.5f,"alt":%.1f,"vel_h":%.1f,"vel_v":%.1f,"heading":%.1f,)"
                R"("sats":%d,"temp":%.1f,"humidity":%.1f,"pressure":%.1f,"batt":2.9,)"
                R"("freq":"403.500 MHz","snr":%.1f})",
                3210000 + target, 4000 + step, parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, at.latitude,
                at.longitude, 1000.0 + step * 5.2, 8.0 + step % 4, 5.0 + step % 3 * 0.1,
                40.0 + step % 9, 8 + step % 3, 10.0 - step * 0.3, 60.0 - step * 0.2,
                900.0 - step * 0.6, 12.0 + step % 5);
  const auto waypoint = QelSondeDecoder::waypoint(line, now);
  if (!waypoint) return {};
  return {*waypoint};
}

QelWaypoint positioned(const std::string& sender, int target, int step, QelDate now) {
  QelWaypoint w;
  w.id = qelNewUuidText();
  w.created = now;
  w.sender = sender;
  w.location = placeAt(target, step);
  w.speed = 20 + step % 5;
  w.heading = 40 + step % 7;
  return w;
}

std::vector<QelWaypoint> droneReports(int target, int step, QelDate now) {
  QelWaypoint w = positioned("drone-" + std::to_string(target), target, step, now);
  w.altitude = 300 + step % 11;
  QelDrone& drone = w.drone.emplace();
  drone.lastMessageType = QelDrone::kLocation;
  drone.status = 2;
  drone.direction = 40.0 + step % 7;
  drone.speedHorizontal = 10.25 + step % 5;
  drone.speedVertical = 0.5 * (step % 3);
  drone.altitudeBaro = 95.5 + step % 11;
  drone.altitudeGeo = 101.0 + step % 11;
  drone.height = 60.0 + step % 11;
  drone.positionTime = now;
  return {w};
}

std::vector<QelWaypoint> transitReports(int target, int step, QelDate now) {
  QelWaypoint w = positioned("transit-" + std::to_string(target), target, step, now);
  QelTransitVehicle& vehicle = w.transit.emplace();
  vehicle.vehicleId = "V" + std::to_string(4000 + target);
  vehicle.label = "Line " + std::to_string(target % 40);
  vehicle.tripId = "T" + std::to_string(90000 + target * 10 + step / 30);
  vehicle.routeId = "R" + std::to_string(target % 40);
  vehicle.directionId = target % 2;
  vehicle.startDate = "20250615";
  vehicle.bearing = 40.0 + step % 7;
  vehicle.speed = 8.5 + step % 5;
  vehicle.currentStopSequence = 3 + step / 4;
  vehicle.currentStatus = step % 3;
  vehicle.stopId = "S" + std::to_string(700 + step / 4);
  vehicle.reported = now;
  vehicle.feedTime = now;
  return {w};
}

std::vector<QelWaypoint> gliderReports(int target, int step, QelDate now) {
  QelWaypoint w = positioned("DD" + std::to_string(4000 + target), target, step, now);
  w.altitude = 5000 + step * 3;
  QelGlider& glider = w.glider.emplace();
  glider.signal = 8.0 + step % 9;
  return {w};
}

const Reports kKinds[] = {aircraftReports, vesselReports, stationReports, droneReports,
                          sondeReports,    transitReports, gliderReports};
const char* const kKindNames[] = {"aircraft", "vessel",  "station", "drone",
                                  "sonde",    "transit", "glider"};

// Decodes step `step`'s reports of every target and adds them to its track (made by its first
// report); gives how many were added.
int64_t addStep(std::vector<QelTrack>& tracks, const Reports& reports, int step) {
  int64_t items = 0;
  for (int target = 0; target < kKindTracks; ++target) {
    const QelDate now = QelDate::fromUnixSeconds(kStart + step * 10.0 + target * 0.01);
    for (const QelWaypoint& w : reports(target, step, now)) {
      QelTrack& track = tracks[size_t(target)];
      if (track.sender.empty()) track = QelTrack::make(w.sender, "bench", std::nullopt, QelTrackOrigin::radio, now);
      track.add(w, nullptr, now);
      ++items;
    }
  }
  return items;
}

// Heap per kept point of `kKindTracks` tracks of `kKindReports` reports each; `published`: with a
// copy of the tracks held while each step is added, as the world's last publication holds them.
void measureKind(benchmark::State& state, const Reports& reports, bool published) {
  for (auto _ : state) {
    std::vector<QelTrack> tracks(kKindTracks);
    const Usage start = usage();
    Usage before;
    size_t pointsBefore = 0;
    for (int step = 0; step < kKindReports; ++step) {
      // The tracks themselves and their kind records are made by the first reports: counted are
      // the points after them.
      if (step == 1) {
        before = usage();
        for (const QelTrack& track : tracks) pointsBefore += track.waypoints.size();
      }
      const std::vector<QelTrack> held = published ? tracks : std::vector<QelTrack>();
      addStep(tracks, reports, step);
    }
    size_t points = 0;
    for (const QelTrack& track : tracks) points += track.waypoints.size();
    const Usage built = usage();
    points -= pointsBefore;
    if (points == 0) {
      state.SkipWithError("no report was decoded");
      return;
    }
    state.counters["heap_bytes/point"] = (built.heap - before.heap) / double(points);
    // The whole of a track, its first report's record and points included: the room a list starts
    // with counts here, however much of it the points after the first then fill.
    state.counters["heap_bytes/track"] = (built.heap - start.heap) / double(kKindTracks);
    state.counters["points"] = double(points);
  }
}

void BM_KindPointMemory(benchmark::State& state) {
  state.SetLabel(kKindNames[state.range(0)]);
  measureKind(state, kKinds[size_t(state.range(0))], false);
}
BENCHMARK(BM_KindPointMemory)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same while a publication shares the points, so that blocks of them and their arenas are
// written into while shared and never moved into blocks of their size.
void BM_KindPointMemoryWhilePublished(benchmark::State& state) {
  state.SetLabel(kKindNames[state.range(0)]);
  measureKind(state, kKinds[size_t(state.range(0))], true);
}
BENCHMARK(BM_KindPointMemoryWhilePublished)
    ->DenseRange(0, 6)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The decode-to-track path of each kind: the reports of one step for every target, decoded and
// added to their tracks (one report added, or a positionless one merged, per item).
void BM_KindDecodeToTrack(benchmark::State& state) {
  state.SetLabel(kKindNames[state.range(0)]);
  const Reports& reports = kKinds[size_t(state.range(0))];
  std::vector<QelTrack> tracks(kKindTracks);
  int step = 0;
  int64_t items = 0;
  for (auto _ : state) {
    items += addStep(tracks, reports, step);
    if (++step == kKindReports) {
      state.PauseTiming();
      step = 0;
      tracks = std::vector<QelTrack>(kKindTracks);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(items);
}
BENCHMARK(BM_KindDecodeToTrack)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace track_memory_bench

BENCHMARK_MAIN();
