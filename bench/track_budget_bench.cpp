// The budget of kept points at full size, shape by shape: the probe. The real track store
// with its clock injected is fed one report a second per target, or ten (5,000 to 20,000 steady
// targets, 5,000 that come and go, each heard 30 minutes, a feed of 10,000 swapped for as many
// others, and a restart that reloads an hour of 5,000 targets beneath the first live reports),
// with an expiry pass every 15 s whose slices run as the main thread's turns would.
//
// Counters: the budget, the points kept when a pass has run with its slices (the most), at any tenth of a second
// between (the most), at the end and right after a reload, each also against the budget; the
// longest turn of the main thread that the store took for a pass, a slice, a removal or the
// reload, and the longest that a tenth of a second's reports took, in ms of the thread's CPU time
// (the publication left out); the fewest points kept once the count came within a tenth of the
// budget, against it; the passes. QEL_BENCH_SCALE scales targets and budget together.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/world/track_budget_probe.h"

namespace {

double scale() {
  const char* text = std::getenv("QEL_BENCH_SCALE");
  return text ? std::atof(text) : 1.0;
}

void BM_BudgetShape(benchmark::State& state) {
  const auto shapes = track_budget_probe::shapes(scale());
  const track_budget_probe::Shape& shape = shapes[size_t(state.range(0))];
  const size_t budget = size_t(double(QelTrackPointBudget::kPoints) * scale());
  track_budget_probe::Result result;
  for (auto _ : state) {
    track_budget_probe::Probe probe(budget);
    result = probe.run(shape, budget);
  }
  state.SetLabel(shape.name);
  const double b = double(budget);
  state.counters["budget"] = b;
  state.counters["most_at_pass"] = double(result.mostAtPass);
  state.counters["most_at_pass_x"] = double(result.mostAtPass) / b;
  state.counters["most_between"] = double(result.mostBetween);
  state.counters["most_between_x"] = double(result.mostBetween) / b;
  state.counters["at_end"] = double(result.atEnd);
  if (shape.restart) state.counters["after_reload_x"] = double(result.afterReload) / b;
  state.counters["longest_turn_ms"] = result.longestTurnMs;
  state.counters["longest_ingest_ms"] = result.longestIngestMs;
  if (result.leastOnceReached != SIZE_MAX)
    state.counters["least_once_reached_x"] = double(result.leastOnceReached) / b;
  state.counters["passes"] = result.passes;
}
BENCHMARK(BM_BudgetShape)->DenseRange(0, 8)->Iterations(1)->Unit(benchmark::kSecond);

// 20,000 tracks of 340 points (6.8 M) under a budget they fit; then half of them go silent, and
// after their hour they are removed while the other half is heard: the longest turn of the main
// thread that a pass, a slice or a removal took, in ms of the thread's CPU time (the publication
// left out), and the tracks left.
void BM_PassesAndRemovalAtSixPointEightMillion(benchmark::State& state) {
  double longest = 0;
  for (auto _ : state) {
    track_budget_probe::Probe probe(10'000'000);
    QelManualClock& clock = probe.clock();
    for (int s = 0; s < 340; ++s) {
      for (int i = 0; i < 20'000; ++i) probe.ingest("S" + std::to_string(i), i, s);
      clock.advance(std::chrono::seconds(1));
    }
    state.counters["points"] = double(probe.store().pointBudget().kept());
    const auto timed = [&](auto&& work) {
      probe.store().cancelPublication();
      const double began = track_budget_probe::threadMs();
      work();
      longest = std::max(longest, track_budget_probe::threadMs() - began);
    };
    for (int pass = 0; pass < 320; ++pass) {
      for (int i = 0; i < 10'000; ++i) probe.ingest("S" + std::to_string(i), i, 340 + pass * 15);
      timed([&] { probe.store().expire(clock.now()); });
      for (int turn = 0; turn < 300; ++turn) {
        clock.advance(std::chrono::milliseconds(50));
        timed([&] { probe.delays().runDue(); });
      }
    }
    state.counters["tracks_left"] = double(probe.store().tracks().size());
  }
  state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_PassesAndRemovalAtSixPointEightMillion)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
