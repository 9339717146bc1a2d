// What a kept point costs beyond its own bytes while the budget of kept points fills: 5,000
// aircraft whose readsb reports go through the world's store at one or ten a second each, a
// publication of the lists every second with the release of the versions it replaced, and a
// tracks layer's trail cache prepared over the published tracks after each, as a drawing pass
// prepares it, and the trails merged as its drawing keeps them. Measured over a minute of the feed
// after ten seconds of warming up.
//
// Counters, in bytes per point kept over the minute (malloc's count plus the pool of full point
// chunks, as differences over each step's calls):
//   store: what ingestion added (the points, their arenas and contexts, the tracks' records,
//     and the copies of what a publication shared that a report changed);
//   published: what the publications added (their lists), less what they let go of (the
//     versions they replaced): store and published are to be read together;
//   trail: what the trail preparation added (the entries' paths and the points they read);
//   merged: what the drawing keeps beside them, each trail merged for the zoom level it is drawn
//     at (a window of 1,600 pixels showing the whole sky), as a tracks layer's pass keeps it;
//   gaps: free bytes the allocator keeps among what is in use (mallinfo2's fordblks), grown;
//   total: the sum; resident: the process's resident memory, grown.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QtCore/QCoreApplication>

#include <memory>
#include <vector>

#include "bench/kind_reports.h"
#include "bench/process_memory.h"
#include "common/clock.h"
#include "common/serial_queue.h"
#include "map/track_path.h"
#include "world/track_store.h"

// Where a publication lets go of the lists it replaced (world/track_publication.cpp).
namespace track_publication_detail {
QelSerialQueue& releaseQueue();
}

namespace world_point_cost_bench {

constexpr int kAircraft = 5000;
constexpr int kWarmSeconds = 10;
constexpr int kSeconds = 60;

double gaps() { return double(mallinfo2().fordblks); }

void BM_KeptPointCost(benchmark::State& state) {
  const int rate = int(state.range(0));  // reports a second per aircraft
  auto clock = std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  QelNetworkConfig config;
  config.id = QelUuid::random();
  config.type = QelNetworkConfigType::adsbTcp;
  config.enabled = true;
  config.name = "Receiver";
  config.host = "127.0.0.1";
  config.port = 30003;
  const std::vector<QelNetworkConfig> configs{config};
  for (auto _ : state) {
    QelDelayQueue delays(clock, false);
    QelTrackStore::Environment environment;
    environment.delays = &delays;
    environment.clock = clock;
    environment.filter = [&] { return QelTrackPublication::Filter::make(configs, true, true); };
    environment.configs = [&] { return configs; };
    auto store = std::make_unique<QelTrackStore>(std::move(environment), QelTrackStore::Hooks{});
    QelTrackPath trails;
    QelMercatorProjection projection;
    projection.extend(QelLocation{35, -25});
    projection.extend(QelLocation{60, 25});
    projection.revision = 1;

    double store_ = 0, published = 0, trail = 0, merged = 0;
    const int level = QelMergedTrail::levelOf(1600.0 / projection.width);
    const auto step = [&](double& part, const auto& work) {
      const double before = qelHeapBytes();
      work();
      part += qelHeapBytes() - before;
    };
    // One second of the feed: its reports, the publication that falls due in it (the store asks
    // for one after a change, at most about once a second), and a drawing pass's trails.
    const auto second = [&](int at) {
      for (int report = 0; report < rate; ++report) {
        step(store_, [&] {
          for (int n = 0; n < kAircraft; ++n) {
            const int tick = at * rate + report;
            const QelLocation where{40.0 + (n / 100) * 0.3 + tick * 0.0005 / rate,
                                    -20.0 + (n % 100) * 0.4 + (tick % 2 ? 0.01 : -0.01)};
            for (const QelWaypoint& w : bench_reports::readsbReports(n, tick, where, clock->now()))
              store->ingest(w, QelWorldSourceName::adsb, config, clock->now());
          }
        });
        clock->advance(std::chrono::milliseconds(1000 / rate));
        step(published, [&] {
          delays.runDue();
          track_publication_detail::releaseQueue().sync([] {});
        });
      }
      step(trail, [&] {
        trails.prepare(*store->publication().currentTracks(), projection,
                       [](const std::string&) { return nullptr; },
                       [](int count, const std::function<void(int, int)>& job) {
                         for (int i = 0; i < count; ++i) job(i, 0);
                       },
                       1);
      });
      step(merged, [&] {
        for (const QelTrackRef& track : *store->publication().currentTracks()) {
          const QelTrackPath::Entry& entry = trails.entry(*track, projection);
          const QelMergedTrail& kept = entry.formAt(level);
          if (!kept.isFormOf(entry.path(), level))
            entry.keepDrawn(level, kept.formFor(entry.path(), level));
        }
      });
    };
    const auto keptPoints = [&] {
      double points = 0;
      for (const auto& [key, track] : store->tracks())
        if (track) points += double(track->waypoints.size());
      return points;
    };

    for (int at = 0; at < kWarmSeconds; ++at) second(at);
    store_ = published = trail = merged = 0;
    const double points0 = keptPoints(), gaps0 = gaps(), resident0 = qelResidentBytes();
    for (int at = kWarmSeconds; at < kWarmSeconds + kSeconds; ++at) second(at);
    const double kept = keptPoints() - points0;
    const double per = kept > 0 ? 1.0 / kept : 0;
    state.counters["store"] = store_ * per;
    state.counters["published"] = published * per;
    state.counters["trail"] = trail * per;
    state.counters["merged"] = merged * per;
    state.counters["gaps"] = (gaps() - gaps0) * per;
    state.counters["total"] = (store_ + published + trail + merged + gaps() - gaps0) * per;
    state.counters["resident"] = (qelResidentBytes() - resident0) * per;
    state.counters["kept_points"] = kept;
  }
}
BENCHMARK(BM_KeptPointCost)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace world_point_cost_bench

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
