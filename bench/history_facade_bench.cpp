// The history facade's side of recording:
//
// - The retention purge of one day out of a month-long file: a pass (delete steps, then vacuum
//   steps) over a copy of a simulated 31-day history, step by step as the write queue runs it.
//   Reported: the number of steps of each phase and the slowest and mean step of each; a delete
//   step aims at 20 to 40 ms.
// - The intake of the inbox at 20,000 items per second: 600,000 reports appended one by one (a
//   30 s batch at that rate), then taken whole as the batch timer does. Reported: time per item
//   and the share of one core that 20,000 items a second cost.
//
// (The recorder's own work on a batch is measured by history_recorder_bench.)

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "history/history_inbox.h"
#include "history/history_purge.h"
#include "history/history_recorder.h"

namespace history_facade_bench {

constexpr int64_t kDay = 86400000;
constexpr int64_t kStart = 1710072000000;  // 2024-03-10 12:00 UTC
constexpr int kDays = 31;
constexpr int64_t kSightingsPerDay = 1500;
constexpr int64_t kEventsPerDay = 2000;
constexpr int64_t kVehicles = 6000;

std::filesystem::path makeFolder(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::temp_directory_path() / name;
}

// Runs one statement text with ?1 the number of rows to make.
void fill(QelHistoryDatabase& db, const std::string& sql, int64_t rows) {
  db.prepareUncached(sql)->bind(rows).run();
}

// A month of recording, written once: sightings with two chunks, a stored record and search text
// each, events with payloads and search text, activity by minute and hour, raw-line blocks.
const std::filesystem::path& monthTemplate() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path folder = makeFolder("qel-purge-template") / "History";
    QelHistoryRecorder recorder(folder, "bench");
    recorder.open({}, kStart);
    QelHistoryDatabase& db = *recorder.database();
    const int64_t month = kDays * kDay;
    const int64_t sightings = kDays * kSightingsPerDay;
    const int64_t events = kDays * kEventsPerDay;
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) ";
    db.exec("BEGIN IMMEDIATE");
    fill(db, rows + "INSERT INTO vehicle(id, kind, sender, first_seen, last_seen) SELECT i + 1, 1, "
                    "printf('%06X', i), " + std::to_string(kStart) + ", " + std::to_string(kStart + month) +
                    " FROM n", kVehicles);
    const std::string tFirst = "(" + std::to_string(kStart) + " + i * " + std::to_string(month / sightings) + ")";
    fill(db, rows + "INSERT INTO sighting(id, vehicle_id, kind, source_id, feed, t_first, t_last, positions, "
                    "reports, lat_min, lat_max, lon_min, lon_max) SELECT i + 1, i % " + std::to_string(kVehicles) +
                    " + 1, 1, 1, 'adsb', " + tFirst + ", " + tFirst + " + 1200000, 120, 240, 53000000, "
                    "53500000, -6500000, -6000000 FROM n", sightings);
    fill(db, rows + "INSERT INTO track_chunk(sighting_id, t_start, t_end, n, lat_min, lat_max, lon_min, lon_max, "
                    "points, extras) SELECT i / 2 + 1, 0, 0, 60, 0, 0, 0, 0, randomblob(512), randomblob(64) FROM n",
         2 * sightings);
    fill(db, rows + "INSERT INTO sighting_record(sighting_id, format, record) SELECT i + 1, 1, randomblob(512) FROM n",
         sightings);
    fill(db, rows + "INSERT INTO sighting_text(rowid, ids, name, text) SELECT i + 1, printf('%06X EI-A%03d', "
                    "i % 6000, i % 1000), printf('EIN%d', i % 900), printf('Airbus A320 Dublin word%d', i % 5000) "
                    "FROM n", sightings);
    fill(db, rows + "INSERT INTO event(id, t, type, source_id, sighting_id, subject, summary, format, payload) "
                    "SELECT i + 1, " + std::to_string(kStart) + " + i * " + std::to_string(month / events) +
                    ", 10, 1, i * " + std::to_string(sightings) + " / " + std::to_string(events) +
                    " + 1, 'EI-ABC', 'Position report', 3, randomblob(200) FROM n", events);
    fill(db, rows + "INSERT INTO event_text(rowid, subject, text) SELECT i + 1, 'EI-ABC', "
                    "printf('POS N53 W006 FL%d', i % 400) FROM n", events);
    const int64_t firstMinute = kStart / 60000;
    fill(db, rows + "INSERT INTO activity(minute, source_id, kind, type, active, started, count) SELECT " +
                    std::to_string(firstMinute) + " + i / 3, 1, i % 3 + 1, 0, 40, 2, 300 FROM n",
         int64_t{kDays} * 1440 * 3);
    fill(db, rows + "INSERT INTO activity_hour(hour, source_id, kind, type, active, started, count) SELECT " +
                    std::to_string(firstMinute / 60) + " + i / 3, 1, i % 3 + 1, 0, 40, 100, 18000 FROM n",
         int64_t{kDays} * 24 * 3);
    fill(db, rows + "INSERT INTO raw_block(source_id, t_start, t_end, lines, format, data) SELECT 1, " +
                    std::to_string(kStart) + " + i * 60000, " + std::to_string(kStart) +
                    " + i * 60000 + 59999, 600, 2, randomblob(1024) FROM n",
         int64_t{kDays} * 1440);
    db.exec("COMMIT");
    recorder.finish({}, kStart + month);
    static std::filesystem::path made;
    made = folder.parent_path();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return folder / "History.sqlite";
  }();
  return file;
}

struct StepFigures {
  int count = 0;
  double total = 0;
  double slowest = 0;
  void add(double ms) {
    ++count;
    total += ms;
    slowest = std::max(slowest, ms);
  }
  double mean() const { return count ? total / count : 0; }
};

void BM_PurgeOneDayOfAMonth(benchmark::State& state) {
  const std::filesystem::path& source = monthTemplate();
  StepFigures deleting, vacuuming;
  std::vector<std::string> deleteSteps;
  int64_t deletedSightings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path folder = makeFolder("qel-purge") / "History";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(source, folder / "History.sqlite");
    auto recorder = std::make_unique<QelHistoryRecorder>(folder, "bench");
    // An hour past the end of the month: the first day and an hour are out of 30 days' keeping.
    const int64_t now = kStart + kDays * kDay + 3600000;
    recorder->open({}, now);
    recorder->setRetention({true, 30});
    if (!qelHistoryShouldStartPurge(*recorder, now, false)) state.SkipWithError("no pass due");
    recorder->purge().isRunning = true;
    state.ResumeTiming();

    deleteSteps.clear();
    for (;;) {
      const QelHistoryPurgeStepReport report = qelHistoryPurgeStep(*recorder, now);
      if (report.phase == QelHistoryPurgeStepReport::Phase::deleting) {
        deleting.add(report.milliseconds);
        char text[96];
        std::snprintf(text, sizeof text, "%.1f%s(%lld s, %lld e, %lld a, %lld r)", report.milliseconds,
                      report.checkpointed ? "*" : "", (long long)report.deleted.sightings,
                      (long long)report.deleted.events, (long long)report.deleted.activity,
                      (long long)report.deleted.rawBlocks);
        deleteSteps.push_back(text);
        deletedSightings += report.deleted.sightings;
      } else {
        vacuuming.add(report.milliseconds);
      }
      if (!report.more) break;
    }

    state.PauseTiming();
    recorder.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder.parent_path(), ignored);
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["delete_steps"] = deleting.count / iterations;
  state.counters["delete_step_mean_ms"] = deleting.mean();
  state.counters["delete_step_max_ms"] = deleting.slowest;
  state.counters["vacuum_steps"] = vacuuming.count / iterations;
  state.counters["vacuum_step_mean_ms"] = vacuuming.mean();
  state.counters["vacuum_step_max_ms"] = vacuuming.slowest;
  state.counters["sightings_deleted"] = deletedSightings / iterations;
  std::string steps;
  for (const auto& step : deleteSteps) steps += step + " ";
  std::fprintf(stderr,
               "delete steps of the last pass, ms (* with a checkpoint) and rows (sightings, events, "
               "activity, raw blocks): %s\n",
               steps.c_str());
}
BENCHMARK(BM_PurgeOneDayOfAMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

// 30 s at 20,000 items a second.
constexpr int64_t kItemsPerBatch = 600000;

QelHistoryReport prototypeReport() {
  QelHistoryReport report;
  report.configId = *QelUuid::parse("11111111-2222-3333-4444-555555555555");
  report.kind = QelTrackKind::aircraft;
  report.feed = "adsb";
  report.sender = "4CA7B1";
  report.time = QelDate::fromUnixMillis(kStart);
  QelHistoryPosition position;
  position.latitude = 53.4;
  position.longitude = -6.2;
  position.altitude = 12000;
  position.speed = 420;
  position.heading = 270;
  report.position = position;
  report.partial = std::make_shared<QelHistoryPartial>();
  return report;
}

void BM_InboxAt20000ItemsPerSecond(benchmark::State& state) {
  const QelHistoryReport prototype = prototypeReport();
  QelHistoryInbox inbox;
  double takeSeconds = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < kItemsPerBatch; ++i) inbox.append(QelHistoryReport(prototype));
    const auto start = std::chrono::steady_clock::now();
    std::vector<QelHistoryItem> batch = inbox.take();
    takeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(batch.data());
    state.PauseTiming();
    batch = {};  // freeing belongs to the recorder's queue, after the batch
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItemsPerBatch);
  state.counters["take_ms"] = takeSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["ns_per_item"] = benchmark::Counter(
      static_cast<double>(kItemsPerBatch) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InboxAt20000ItemsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace history_facade_bench

BENCHMARK_MAIN();
