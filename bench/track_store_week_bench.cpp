// A week at a receiver, simulated: a tenth of a busy receiver's mix (100 aircraft heard twice a
// second, 200 vessels every 27 s, 30 APRS stations every 20 s), each report moving its target as
// real ones do (aircraft and vessels on wide circles, stations on a round of their own), through
// the world's track store with its clock injected and its thinning at a map's projection, for
// seven days of the clock. Reports of vessels and stations are decoded from AIS sentences and APRS
// lines by the project's decoders; aircraft reports are made as the readsb decoder makes them.
//
// Counters: the live heap (malloc's count and the pool of full chunks) per target at days 1, 2, 4
// and 7, in KB, beside the heap before the first report; the growth from day 5 to day 7 in
// percent (goal: under 2 %, at no more than 100 KB a target); the points a track of each kind
// holds at the end. QEL_BENCH_DAYS sets a shorter run.
//
// A busy sky, simulated: 5,000 aircraft each heard ten times a second on a zig-zag that the map's
// thinning keeps every point of, through the same store for two hours of the clock. Counters: the
// live heap per target every ten minutes, in KB; its peak over minutes 40 to 60 and over 100 to
// 120, and the growth from the one to the other in percent (goal: level within the hour); the
// points the tracks keep at the end, in all and per target. QEL_BENCH_HOURS sets another length, and
// QEL_BENCH_UNBOUNDED=1 runs it without the one point a second and the budget, for comparison.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "bench/kind_reports.h"
#include "common/clock.h"
#include "common/mercator_projection.h"
#include "world/deferred_task.h"
#include "world/track_store.h"

namespace {

constexpr int kAircraft = 100;
constexpr int kVessels = 200;
constexpr int kStations = 30;
constexpr double kStart = 1'750'000'000.0;

// A place `metres` from `centre` at `degrees` from north.
QelLocation around(const QelLocation& centre, double metres, double degrees) {
  const double angle = degrees * std::numbers::pi / 180.0;
  return QelLocation{
      centre.latitude + metres * std::cos(angle) / 111'195.0,
      centre.longitude + metres * std::sin(angle) /
                             (111'195.0 * std::cos(centre.latitude * std::numbers::pi / 180.0))};
}

// Aircraft circle at 420 kt, two degrees a second, so that the turn keeps some of their points.
QelWaypoint aircraftReport(int i, double t, QelDate now) {
  QelWaypoint w;
  w.id = qelNewUuidText();
  w.created = now;
  w.sender = std::to_string(0x400000 + i);
  const double heading = std::fmod(i * 37.0 + 2.0 * t, 360.0);
  const double radius = 420 * 0.514444 / (2.0 * std::numbers::pi / 180.0);
  w.location = around(QelLocation{44.0 + (i % 10) * 0.3, -4.0 + (i / 10) * 0.4}, radius,
                      heading - 90.0);
  w.altitude = 30000 + i * 10;
  w.speed = 420;
  w.heading = int64_t(heading);
  QelAircraft& aircraft = w.aircraft.emplace();
  aircraft.groundSpeed = 420.0;
  aircraft.track = heading;
  aircraft.baroAltitude = 30000 + i * 10;
  aircraft.messages = int64_t(t * 2);
  aircraft.rssi = -20.0 - i % 7;
  aircraft.format = QelAircraft::Format::readsbJson;
  return w;
}

// Vessels go round a circle of 8 km at 12 kn; stations a round of 3 km at 30 km/h.
QelLocation vesselAt(int i, double t) {
  const double metresPerSecond = 12 * 0.514444;
  return around(QelLocation{43.0 + (i % 20) * 0.05, 5.0 + (i / 20) * 0.08}, 8000.0,
                std::fmod(i * 11.0 + t * metresPerSecond / 8000.0 * 180.0 / std::numbers::pi, 360.0));
}
QelLocation stationAt(int i, double t) {
  const double metresPerSecond = 30 / 3.6;
  return around(QelLocation{45.0 + (i % 6) * 0.1, 6.0 + (i / 6) * 0.1}, 3000.0,
                std::fmod(i * 23.0 + t * metresPerSecond / 3000.0 * 180.0 / std::numbers::pi, 360.0));
}

double fromEnvironment(const char* name, double fallback) {
  const char* text = std::getenv(name);
  const double value = text ? std::atof(text) : 0;
  return value > 0 ? value : fallback;
}

double days() { return fromEnvironment("QEL_BENCH_DAYS", 7.0); }

// The world's track store over a manual clock, thinning at a map's projection over western
// Europe, handing the history nothing; `unbounded`: without one point a second and the budget.
struct Receiver {
  std::shared_ptr<QelManualClock> clock =
      std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(kStart));
  QelDelayQueue delays{clock, false};
  QelMercatorProjection projection;
  QelNetworkConfig box;
  std::unique_ptr<QelTrackStore> store;

  explicit Receiver(bool unbounded) {
    projection.extend(QelLocation{42.0, -5.0});
    projection.extend(QelLocation{48.0, 10.0});
    QelTrackStore::Environment environment;
    environment.delays = &delays;
    environment.clock = clock;
    environment.projection = &projection;
    environment.acceptsReports = [] { return false; };
    if (unbounded) {
      environment.pointBound.pointInterval = 0;
      environment.pointBudget = SIZE_MAX;
    }
    store = std::make_unique<QelTrackStore>(std::move(environment), QelTrackStore::Hooks{});
    box.id = QelUuid::random();
    box.type = QelNetworkConfigType::adsbTcp;
    box.name = "Box";
  }

  void ingest(const QelWaypoint& report, QelWorldSourceName source, QelDate now) {
    store->ingest(report, source, box, now);
  }
  // The world's own rounds: publications and expiry.
  void upkeep(QelDate now) {
    delays.runDue();
    store->expire(now);
  }
};

void BM_WeekOfTracks(benchmark::State& state) {
  for (auto _ : state) {
    Receiver receiver(false);
    QelAisAssembler assembler;

    const double before = qelHeapBytes();
    const double end = days() * 86400.0;
    const double perTarget = 1.0 / 1024.0 / double(kAircraft + kVessels + kStations);
    const std::vector<double> marks = {1, 2, 4, 5, 7};
    double atDay[5] = {0, 0, 0, 0, 0};
    int vesselStep = 0, stationStep = 0;
    double nextVessels = 0, nextStations = 0, nextUpkeep = 0;
    // Half-second turns: every aircraft once; vessels and stations when their interval is due.
    for (double t = 0; t <= end; t += 0.5) {
      const QelDate now = QelDate::fromUnixSeconds(kStart + t);
      receiver.clock->advance(std::chrono::milliseconds(t > 0 ? 500 : 0));
      for (int i = 0; i < kAircraft; ++i)
        receiver.ingest(aircraftReport(i, t, now), QelWorldSourceName::adsb, now);
      if (t >= nextVessels) {
        for (int i = 0; i < kVessels; ++i)
          for (const QelWaypoint& w :
               bench_reports::aisReports(assembler, i, vesselStep, vesselAt(i, t), now))
            receiver.ingest(w, QelWorldSourceName::ais, now);
        ++vesselStep;
        nextVessels += 27.0;
      }
      if (t >= nextStations) {
        for (int i = 0; i < kStations; ++i)
          for (const QelWaypoint& w :
               bench_reports::aprsReports(i, stationStep, stationAt(i, t), now))
            receiver.ingest(w, QelWorldSourceName::aprs, now);
        ++stationStep;
        nextStations += 20.0;
      }
      if (t >= nextUpkeep) {
        receiver.upkeep(now);
        nextUpkeep += 15.0;
      }
      for (size_t m = 0; m < marks.size(); ++m)
        if (atDay[m] == 0 && t >= marks[m] * 86400.0) atDay[m] = (qelHeapBytes() - before) * perTarget;
    }
    const double last = (qelHeapBytes() - before) * perTarget;
    state.counters["KB/target_day1"] = atDay[0];
    state.counters["KB/target_day2"] = atDay[1];
    state.counters["KB/target_day4"] = atDay[2];
    state.counters["KB/target_day7"] = atDay[4] > 0 ? atDay[4] : last;
    if (atDay[3] > 0 && atDay[4] > 0)
      state.counters["growth_days5to7_%"] = 100.0 * (atDay[4] / atDay[3] - 1.0);
    double points[3] = {0, 0, 0};
    for (const auto& [key, track] : receiver.store->tracks()) {
      const int kind = track->vessel ? 1 : track->station ? 2 : 0;
      points[kind] += double(track->waypoints.size());
    }
    state.counters["points/aircraft"] = points[0] / kAircraft;
    state.counters["points/vessel"] = points[1] / kVessels;
    state.counters["points/station"] = points[2] / kStations;
  }
}
BENCHMARK(BM_WeekOfTracks)->Iterations(1)->Unit(benchmark::kSecond);

constexpr int kBusyAircraft = 5000;

// Aircraft `i`'s report `number`, a tenth of a second after the one before: north at 420 kt,
// swinging five kilometres to either side at every report.
QelWaypoint zigzagReport(int i, int64_t number, QelDate now) {
  QelWaypoint w;
  w.id = qelNewUuidText();
  w.created = now;
  w.sender = std::to_string(0x400000 + i);
  const double swing = number % 2 ? 0.05 : -0.05;
  const double north = std::fmod(double(number) * 0.1 * 420 * 0.514444, 400'000.0) / 111'195.0;
  w.location = QelLocation{43.0 + (i % 100) * 0.02 + north + swing, -4.0 + (i / 100) * 0.25 + swing};
  w.altitude = 30000 + i % 1000;
  w.speed = 420;
  w.heading = swing > 0 ? 45 : 225;
  QelAircraft& aircraft = w.aircraft.emplace();
  aircraft.groundSpeed = 420.0;
  aircraft.track = swing > 0 ? 45.0 : 225.0;
  aircraft.baroAltitude = 30000 + i % 1000;
  aircraft.messages = number;
  aircraft.rssi = -20.0 - i % 7;
  aircraft.format = QelAircraft::Format::readsbJson;
  return w;
}

void BM_BusySky(benchmark::State& state) {
  const bool unbounded = fromEnvironment("QEL_BENCH_UNBOUNDED", 0) > 0;
  const double hours = fromEnvironment("QEL_BENCH_HOURS", 2.0);
  for (auto _ : state) {
    Receiver receiver(unbounded);

    const double before = qelHeapBytes();
    const double perTarget = 1.0 / 1024.0 / double(kBusyAircraft);
    const int64_t turns = int64_t(hours * 36'000.0);
    // The heap every minute: the thinning runs in steps, so the level is read from the peaks.
    std::vector<double> everyMinute;
    double nextUpkeep = 0;
    // Tenth-of-a-second turns: every aircraft once.
    for (int64_t turn = 0; turn <= turns; ++turn) {
      const double t = double(turn) * 0.1;
      const QelDate now = QelDate::fromUnixSeconds(kStart + t);
      if (turn > 0) receiver.clock->advance(std::chrono::milliseconds(100));
      for (int i = 0; i < kBusyAircraft; ++i)
        receiver.ingest(zigzagReport(i, turn, now), QelWorldSourceName::adsb, now);
      if (t >= nextUpkeep) {
        receiver.upkeep(now);
        nextUpkeep += 15.0;
      }
      if (turn == 0 || turn % 600 != 0) continue;
      everyMinute.push_back((qelHeapBytes() - before) * perTarget);
      const size_t minute = everyMinute.size();
      if (minute % 10 == 0)
        state.counters["KB/target_min" + std::string(minute < 100 ? "0" : "") +
                       std::to_string(minute)] = everyMinute.back();
    }
    // The most over minutes 40 to 60 and over 100 to 120, and the growth from the one to the other.
    const auto most = [&](size_t from, size_t to) {
      return *std::max_element(everyMinute.begin() + std::ptrdiff_t(from),
                               everyMinute.begin() + std::ptrdiff_t(to));
    };
    if (everyMinute.size() >= 60) state.counters["KB/target_most_min40to60"] = most(40, 60);
    if (everyMinute.size() >= 120) {
      state.counters["KB/target_most_min100to120"] = most(100, 120);
      state.counters["growth_most_%"] = 100.0 * (most(100, 120) / most(40, 60) - 1.0);
    }
    double points = 0;
    for (const auto& [key, track] : receiver.store->tracks()) points += double(track->waypoints.size());
    state.counters["points"] = points;
    state.counters["points/target"] = points / kBusyAircraft;
    state.counters["points_counted"] = double(receiver.store->pointBudget().kept());
  }
}
BENCHMARK(BM_BusySky)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
