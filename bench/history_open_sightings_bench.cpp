// Memory of the recorder's open sightings after a flood of new aircraft: 100,000 addresses, each
// heard once as a readsb line like those of a peer that sends a new address on every line, made
// into a track, its report and its record as the world hands them to the history, in batches of
// 10,000. With every batch committed the sightings stay open until their gap closes them.
//
// Counters: the heap the recorder holds for them (malloc's count, as a difference to the state
// before the flood) per open sighting, and its parts, counted over the sightings: the sighting
// itself with its shared block, its stored record (none once the file holds it), its search
// entries, the rest of its own allocations (journal runs, texts), what SQLite took meanwhile (its
// page cache, not the sightings'), and what is left: mostly its place in the book's map of live
// sightings.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/hostile_peer_lines.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "history/history_recorder.h"

namespace history_open_sightings_bench {

constexpr int kAircraft = 100000;
constexpr int kPerBatch = 10000;
constexpr int64_t kStart = 1710072000000;  // 2024-03-10 12:00 UTC

const QelUuid& adsbConfig() {
  static const QelUuid id = *QelUuid::parse("11111111-2222-3333-4444-555555555555");
  return id;
}

std::vector<QelHistorySource> sources() {
  QelHistorySource s;
  s.configId = adsbConfig().text();
  s.type = "adsbTcp";
  s.feed = "adsb";
  s.name = "Hostile peer";
  s.host = "127.0.0.1";
  return {s};
}

// The items of addresses [first, first + count) heard at `t` (ms).
std::vector<QelHistoryItem> batch(int first, int count, int64_t t) {
  std::vector<QelHistoryItem> items;
  items.reserve(static_cast<size_t>(count));
  const QelDate now = QelDate::fromUnixMillis(t);
  for (int n = first; n < first + count; ++n) {
    const auto report =
        QelAdsbReport::decodeReadsbLine(bench_hostile_peer::addressLine(n, static_cast<double>(t) / 1000.0), now);
    if (!report) continue;
    const QelWaypoint waypoint = report->waypoint();
    QelTrack track = QelTrack::make(waypoint.sender, "adsb", adsbConfig(), std::nullopt, now);
    const bool kept = track.add(waypoint, nullptr, now);
    items.emplace_back(QelHistoryReport::make(waypoint, track, adsbConfig(), kept, true));
  }
  return items;
}

size_t heap() { return mallinfo2().uordblks; }

// What malloc hands out for `n` bytes asked (its chunks: 16-byte steps, 8 bytes of header).
size_t chunk(size_t n) { return n == 0 ? 0 : std::max<size_t>(32, (n + 8 + 15) / 16 * 16); }
size_t text(const std::string& s) { return s.capacity() > 15 ? chunk(s.capacity() + 1) : 0; }
size_t text(const std::optional<std::string>& s) { return s ? text(*s) : 0; }

void BM_OpenSightingsAfterAFlood(benchmark::State& state) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "qel-history-bench-XXXXXX").string();
  const std::filesystem::path root = mkdtemp(pattern.data());
  for (auto _ : state) {
    QelHistoryRecorder recorder(
        root / "History", "bench",
        [](const std::filesystem::path&) { return std::optional<int64_t>(int64_t{1} << 40); },
        QelHistoryCalendar::fixedOffset(0));
    recorder.open(sources(), kStart);
    const size_t before = heap();
    const int64_t sqliteBefore = sqlite3_memory_used();
    int64_t now = kStart;
    for (int first = 0; first < kAircraft; first += kPerBatch) {
      const auto items = batch(first, kPerBatch, now);
      now += 1000;
      recorder.record(items, now, false);
    }
    const size_t after = heap();
    const double connection = static_cast<double>(sqlite3_memory_used() - sqliteBefore);

    const auto& live = recorder.sightings().live();
    const double n = static_cast<double>(live.size());
    size_t own = 0, record = 0, search = 0, rest = 0;
    for (const auto& [key, sighting] : live) {
      const QelHistorySightingBook::Sighting& s = *sighting;
      own += chunk(sizeof(QelHistorySightingBook::Sighting) + 16);
      if (s.record) record += chunk(s.record->capacity());
      for (const auto* list : {&s.ids, &s.words}) {
        search += chunk(list->capacity() * sizeof(std::string));
        for (const std::string& entry : *list) search += text(entry);
      }
      rest += chunk(s.journalRuns.capacity() * sizeof(QelHistorySightingBook::JournalRun)) +
              chunk(s.unjournaled.capacity() * sizeof(QelHistoryPoint)) + text(s.key.sender) +
              text(s.feed) + text(s.name) + text(s.detail);
    }
    const double held = static_cast<double>(after) - static_cast<double>(before);
    state.counters["open_sightings"] = n;
    state.counters["heap_MB"] = held / 1e6;
    state.counters["bytes_per_open_sighting"] = held / n;
    state.counters["sighting_bytes"] = static_cast<double>(own) / n;
    state.counters["record_bytes"] = static_cast<double>(record) / n;
    state.counters["search_entry_bytes"] = static_cast<double>(search) / n;
    state.counters["other_own_bytes"] = static_cast<double>(rest) / n;
    state.counters["connection_bytes"] = connection / n;
    state.counters["map_and_rest_bytes"] =
        (held - connection - static_cast<double>(own + record + search + rest)) / n;
    recorder.finish({}, now + 1000);
  }
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

BENCHMARK(BM_OpenSightingsAfterAFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace history_open_sightings_bench

BENCHMARK_MAIN();
