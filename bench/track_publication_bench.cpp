// Publication of the live track table: filter, sort and snapshot of 2,000 tracks (each with a
// thinned trail of points), and the comparison that decides whether the revisions move.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/serial_queue.h"
#include "model/aprs/station.h"
#include "model/source_config.h"
#include "model/track.h"
#include "world/track_publication.h"

// Where a publication lets go of what it replaced (world/track_publication.cpp).
namespace track_publication_detail {
QelSerialQueue& releaseQueue();
}

namespace {

struct Fixture {
  std::vector<QelNetworkConfig> configs;
  QelTrackTable table;
};

Fixture makeFixture(size_t count, size_t points) {
  Fixture fixture;
  for (int i = 0; i < 4; ++i) {
    QelNetworkConfig config;
    config.id = QelUuid::random();
    config.type = i == 3 ? QelNetworkConfigType::adsbJson : QelNetworkConfigType::adsbTcp;
    config.enabled = true;
    config.visible = i != 2;  // one hidden source
    fixture.configs.push_back(config);
  }
  for (size_t i = 0; i < count; ++i) {
    const QelNetworkConfig& config = fixture.configs[i % fixture.configs.size()];
    const bool internet = config.isInternet();
    std::string sender = "4B" + std::to_string(100000 + i);
    if (internet) sender = QelTrack::internetSender(sender);
    // Creation times out of order, so the sort has work to do.
    const double created = double((i * 7919) % count);
    QelTrack track = QelTrack::make(sender, "adsb", config.id,
                                    internet ? QelTrackOrigin::internet : QelTrackOrigin::radio,
                                    QelDate::fromReferenceSeconds(created));
    track.expired = i % 5 == 0;
    for (size_t p = 0; p < points; ++p) {
      QelWaypoint point;
      point.id = QelUuid::random().text();
      point.sender = sender;
      point.created = QelDate::fromReferenceSeconds(created + double(p));
      point.location = QelLocation{59.0 + double(p) * 0.001, 10.0 + double(i) * 0.0001};
      track.waypoints.push_back(point);
    }
    fixture.table.insert_or_assign(sender, qelMakeTrackRef(std::move(track)));
  }
  return fixture;
}

void BM_BuildLists(benchmark::State& state) {
  const Fixture fixture = makeFixture(size_t(state.range(0)), 50);
  const auto filter = QelTrackPublication::Filter::make(fixture.configs, true, state.range(1) != 0);
  for (auto _ : state) {
    auto lists = QelTrackPublication::build(fixture.table, filter);
    benchmark::DoNotOptimize(lists.current->size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BuildLists)->Args({2000, 1})->Args({2000, 0})->Unit(benchmark::kMicrosecond);

// A whole publication as the world runs it each second: filter, rebuild and compare with the
// lists published a second ago, where a tenth of the tracks changed since.
void BM_PublishWithComparison(benchmark::State& state) {
  Fixture fixture = makeFixture(size_t(state.range(0)), 50);
  const auto filter = QelTrackPublication::Filter::make(fixture.configs, true, true);
  QelDelayQueue delays(QelSystemClock::shared(), false);
  QelTrackPublication::Environment environment;
  environment.delays = &delays;
  QelTrackPublication publication(environment);
  publication.apply(QelTrackPublication::build(fixture.table, filter));
  size_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    size_t i = 0;
    for (auto row = fixture.table.begin(); row != fixture.table.end(); ++row)
      if (i++ % 10 == round % 10) fixture.table.change(row).revision += 1;
    ++round;
    state.ResumeTiming();
    benchmark::DoNotOptimize(publication.apply(QelTrackPublication::build(fixture.table, filter)));
  }
}
BENCHMARK(BM_PublishWithComparison)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A publication that applies only what changed since the last one, as the world runs it: after
// `changed` tracks got a new version (every track when it is 0), at `count` tracks of 20 points.
// The lists no reader holds are edited in place; with `held` a reader (a view) holds every list,
// so each is copied first. The versions let go of are released on the publication's queue, whose
// wait is not timed.
void BM_PublishChanges(benchmark::State& state) {
  Fixture fixture = makeFixture(size_t(state.range(0)), 20);
  const auto filter = QelTrackPublication::Filter::make(fixture.configs, true, true);
  QelDelayQueue delays(QelSystemClock::shared(), false);
  QelTrackPublication::Environment environment;
  environment.delays = &delays;
  QelTrackPublication publication(environment);
  publication.publish(fixture.table, filter);
  std::vector<std::string> keys;
  for (const auto& [key, ref] : fixture.table) keys.push_back(key);
  const size_t changed = state.range(1) > 0 ? size_t(state.range(1)) : keys.size();
  size_t next = 0;
  QelTrackPublication::Lists reader;
  for (auto _ : state) {
    state.PauseTiming();
    if (state.range(2) != 0)
      reader = {publication.currentTracks(), publication.expiredTracks(),
                publication.tracksForSelecting(), publication.tracksBySender()};
    for (size_t i = 0; i < changed; ++i) {
      const std::string& key = keys[next++ % keys.size()];
      fixture.table.change(key).revision += 1;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(publication.publish(fixture.table, filter));
    state.PauseTiming();
    track_publication_detail::releaseQueue().sync([] {});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PublishChanges)
    ->Args({100000, 1, 0})
    ->Args({100000, 1, 1})
    ->Args({100000, 0, 0})
    ->Args({2000, 1, 0})
    ->Args({2000, 0, 0})
    ->Unit(benchmark::kMillisecond);

// The same rebuild over a table of plain tracks, which copies every published track.
void BM_BuildListsCopying(benchmark::State& state) {
  const Fixture fixture = makeFixture(size_t(state.range(0)), 50);
  std::unordered_map<std::string, QelTrack> plain;
  for (const auto& [key, ref] : fixture.table) plain.emplace(key, *ref);
  const auto filter = QelTrackPublication::Filter::make(fixture.configs, true, true);
  for (auto _ : state) {
    auto lists = QelTrackPublication::build(plain, filter);
    benchmark::DoNotOptimize(lists.current->size());
  }
}
BENCHMARK(BM_BuildListsCopying)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
