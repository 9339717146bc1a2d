// Quitting with a large batch pending: the history facade finishes with 90,000 reports in its
// inbox (3,000 aircraft, 30 positions each, short of the inbox's limit), so the last batch, the
// checkpoint and the closing are as long as they get. Reported: how long the main thread is held
// by the call (main_thread_blocked_ms) and how long the finish takes until it has answered on the
// main thread (finish_ms).
//
// Quitting after a flood of senders: the recorder has journaled one position each of 100,000
// aircraft heard once in an earlier batch, and finishes with 50,000 more in its last batch, so
// that the final batch closes 150,000 sightings (finish_ms; the goal is well under the 5 s that a
// desktop session or a service manager waits on a quit). Also reported: how long the next start
// takes to seal what the journal holds (reopen_ms): its opening, and the steps after it, which
// seal a large journal between the batches (leftover_steps_ms, their part of it), and the bytes
// the steps write to storage per position they seal (leftover_bytes_per_position).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bytes_written.h"
#include "common/internet_conditions.h"
#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "tests/support/history_fixtures.h"

namespace history_finish_bench {

using Clock = std::chrono::steady_clock;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "history_finish_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

QelNetworkConfig roof() {
  QelNetworkConfig config;
  config.id = history_fixtures::radioConfig();
  config.type = QelNetworkConfigType::adsbTcp;
  config.enabled = true;
  config.name = "Roof";
  config.host = "192.0.2.1";
  config.port = 30003;
  return config;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FinishWithALargeBatchPending(benchmark::State& state) {
  ensureApplication();
  const int64_t reports = state.range(0);
  constexpr int64_t kAircraft = 3000;
  double blocked = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    history_fixtures::TempFolder folder;
    QelSettings settings(QString::fromStdString((folder.path() / "settings.ini").string()));
    QelHistory::Environment environment;
    environment.directory = folder.history();
    environment.settings = &settings;
    environment.conditions = std::make_shared<QelInternetConditions>();
    environment.batchInterval = 3600;  // no batch runs before the finish
    QelHistory history(std::move(environment));
    history.open({roof()}, true);
    while (history.status() == QelHistoryStatus::closed())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int64_t now = history.clockMillis();
    for (int64_t i = 0; i < reports; ++i) {
      const int64_t aircraft = i % kAircraft;
      const int64_t step = i / kAircraft;
      char sender[8];
      std::snprintf(sender, sizeof sender, "%06llX", static_cast<unsigned long long>(0x400000 + aircraft));
      history.addReport(history_fixtures::aircraft(sender, now - 60000 + step * 1000,
                                                   50.0 + 0.001 * double(aircraft) + 0.01 * double(step),
                                                   8.0 + 0.01 * double(step), 30000));
    }
    state.ResumeTiming();

    const Clock::time_point start = Clock::now();
    bool finished = false;
    QEventLoop loop;
    history.finish([&] {
      finished = true;
      loop.quit();
    });
    blocked += millisecondsSince(start);
    if (!finished) loop.exec();
    total += millisecondsSince(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["main_thread_blocked_ms"] = blocked / iterations;
  state.counters["finish_ms"] = total / iterations;
}
void BM_RecorderFinishAfterAFlood(benchmark::State& state) {
  using namespace history_fixtures;
  const int64_t heard = state.range(0);
  const int64_t pending = heard / 2;
  double finish = 0, reopen = 0, steps = 0, stepBytes = 0;
  const auto flood = [](int64_t from, int64_t count, int64_t t) {
    std::vector<QelHistoryItem> items;
    items.reserve(static_cast<size_t>(count));
    for (int64_t i = from; i < from + count; ++i) {
      char sender[8];
      std::snprintf(sender, sizeof sender, "%06llX", static_cast<unsigned long long>(0x100000 + i));
      items.emplace_back(aircraft(sender, t + i % 20000, 50.0 + double(i % 1000) / 1000.0,
                                  8.0 + double(i % 777) / 1000.0, 30000));
    }
    return items;
  };
  for (auto _ : state) {
    state.PauseTiming();
    TempFolder folder;
    {
      RecorderRig rig(folder.history());
      rig.open(kNoon);
      rig.recorder.record(flood(0, heard, kNoon + 1000), kNoon + 30000, false);
      auto last = flood(heard, pending, kNoon + 31000);
      state.ResumeTiming();
      const Clock::time_point start = Clock::now();
      rig.recorder.finish(last, kNoon + 60000);
      finish += millisecondsSince(start);
      state.PauseTiming();
    }
    const Clock::time_point start = Clock::now();
    RecorderRig next(folder.history());
    next.open(kNoon + 120000);
    const double opened = millisecondsSince(start);
    reopen += opened;
    // A large journal is sealed in steps after the opening, between the batches.
    const int64_t left = count(*next.recorder.database(), "SELECT count(*) FROM position_tail");
    const int64_t before = qelBytesWritten();
    while (next.recorder.sealLeftoverStep()) {
    }
    if (left > 0) stepBytes += static_cast<double>(qelBytesWritten() - before) / static_cast<double>(left);
    const double sealed = millisecondsSince(start);
    steps += sealed - opened;
    reopen += sealed - opened;
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["finish_ms"] = finish / iterations;
  state.counters["reopen_ms"] = reopen / iterations;
  state.counters["leftover_steps_ms"] = steps / iterations;
  state.counters["leftover_bytes_per_position"] = stepBytes / iterations;
}
BENCHMARK(BM_RecorderFinishAfterAFlood)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK(BM_FinishWithALargeBatchPending)->Arg(90000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace history_finish_bench

BENCHMARK_MAIN();
