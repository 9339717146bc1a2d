// The history search on a month of a busy site recorded by the recorder itself (200 aircraft in
// the air at any time, each with its callsign, and five APRS status reports a minute), and the
// import of a previous store of 100,000 entries.
//
// The month is made once (a minute or two) and kept in the temporary directory between runs:
// "tolvane-history-search-bench-v1/History.sqlite". Delete the folder to make it again.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/record_fields.h"
#include "history/history_import.h"
#include "history/history_inbox.h"
#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_statement.h"

namespace history_search_bench_detail {

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 86400000;
constexpr int64_t kEnd = 1719770400000;  // 2024-06-30 18:00 UTC
// The month runs from 2024-05-31 18:00 UTC to kEnd. All times are Unix milliseconds.
constexpr int64_t kStart = kEnd - 30 * kDay;
constexpr int kCruising = 200;
constexpr int64_t kFlight = 40 * kMinute;
const char* kConfig = "11111111-2222-3333-4444-555555555555";

// recordedMonth() reuses a finished store found here, so a change to the generated data takes
// effect only under another folder name or once the folder is deleted.
std::filesystem::path folder() {
  return std::filesystem::temp_directory_path() / "tolvane-history-search-bench-v1";
}

// An aircraft on a straight line: `dlat` and `dlon` are degrees per minute, and reportOf() works
// out the position at a time from `start` alone, so nothing here changes during a flight.
struct Aircraft {
  std::string sender;
  int64_t start = 0;
  double lat = 0, lon = 0, dlat = 0, dlon = 0;
  int64_t altitude = 0;
};

QelHistoryReport reportOf(const Aircraft& a, int64_t t, bool withRecord) {
  QelHistoryReport r;
  r.configId = *QelUuid::parse(kConfig);
  r.kind = QelTrackKind::aircraft;
  r.feed = "adsb";
  r.sender = a.sender;
  r.time = QelDate::fromUnixMillis(t);
  // Kept as a fraction, because reports are up to 4.9 s off the full minute.
  const double minutes = static_cast<double>(t - a.start) / kMinute;
  QelHistoryPosition p;
  p.latitude = a.lat + a.dlat * minutes;
  p.longitude = a.lon + a.dlon * minutes;
  p.altitude = a.altitude;
  p.speed = 420;
  p.heading = 90;
  r.position = p;
  // recordedMonth() asks for the record only with a flight's first report, and the callsign
  // travels in it alone. The callsign takes the last four of the six hex digits: sender 301A50
  // becomes BEN1A50.
  if (withRecord) {
    auto record = std::make_shared<QelHistoryRecord>();
    record->track = QelTrack::make(a.sender, "adsb", QelUuid::parse(kConfig), std::nullopt, QelDate::fromUnixMillis(t));
    record->track.callsign = "BEN" + a.sender.substr(2);
    record->track.altitude = a.altitude;
    r.record = record;
  }
  return r;
}

std::shared_ptr<const QelHistoryEvent> status(int64_t t, int station) {
  auto e = std::make_shared<QelHistoryEvent>();
  e->time = QelDate::fromUnixMillis(t);
  e->type = QelHistoryEventType::aprsStatus;
  e->configId = *QelUuid::parse(kConfig);
  e->subject = "DL" + std::to_string(station) + "ABC-9";
  // The division comes first, then the remainder, so the number is the minute modulo 1000 and the
  // five reports of a minute share it. The words "club station" are in every report, which is what
  // the plain-words search looks for.
  e->text = "status report number " + std::to_string(t / kMinute % 1000) + " from the club station";
  e->summary = "status";
  e->latitude = 48.5 + (station % 30) * 0.1;
  e->longitude = 6.0 + (station % 40) * 0.1;
  return e;
}

std::filesystem::path recordedMonth() {
  const auto file = folder() / "History.sqlite";
  // The marker is written last. A folder without it comes from a run that was interrupted, and is
  // deleted and recorded again.
  const auto done = folder() / "complete";
  if (std::filesystem::exists(done) && std::filesystem::exists(file)) return file;
  std::error_code error;
  std::filesystem::remove_all(folder(), error);
  std::fprintf(stderr, "Recording a month of traffic into %s ...\n", file.c_str());
  QelHistoryRecorder recorder(folder(), "bench", [](const std::filesystem::path&) {
    // The `int64_t` must come first: 100,000,000,000 does not fit in an `int`. The answer is the
    // same for every path.
    return std::optional<int64_t>(int64_t{100} * 1000 * 1000 * 1000);
  });
  QelHistorySource source;
  source.configId = kConfig;
  source.type = "adsbTcp";
  source.feed = "adsb";
  source.name = "Roof";
  recorder.open({source}, kStart);

  // The fixed seed repeats the same month, as long as newAircraft() draws its numbers in the same
  // order.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int serial = 0;
  auto newAircraft = [&](int64_t start) {
    Aircraft a;
    char hex[8];
    // Six digits and the terminator fit in the 8 bytes. The month uses 216,200 serials, far below
    // the wrap at 0xFFFFF, so no sender comes twice.
    std::snprintf(hex, sizeof hex, "%06X", 0x300000 + (serial++ % 0xFFFFF));
    a.sender = hex;
    a.start = start;
    a.lat = 48.5 + 3.0 * unit(random);
    a.lon = 6.0 + 4.0 * unit(random);
    const double heading = unit(random) * 2 * M_PI;
    // 0.12 degrees of latitude a minute is 7.2 nautical miles, or 432 knots. The longitude step is
    // larger because a degree is narrower here: at 48 N, 0.18 degrees of longitude covers about
    // the same distance.
    a.dlat = std::cos(heading) * 0.12;
    a.dlon = std::sin(heading) * 0.18;
    a.altitude = 1000 + static_cast<int64_t>(unit(random) * 40000);
    return a;
  };
  std::vector<Aircraft> flying;
  for (int i = 0; i < kCruising; ++i) flying.push_back(newAircraft(kStart));
  std::vector<QelHistoryItem> batch;
  // Both ends are included, which makes 43,201 minutes of 205 items each, about 8.9 million in
  // all.
  for (int64_t t = kStart; t <= kEnd; t += kMinute) {
    batch.clear();
    for (size_t i = 0; i < flying.size(); ++i) {
      Aircraft& a = flying[i];
      // The slot is overwritten in place before its report is made, so `t == a.start` then holds
      // and the new aircraft's first report carries a record. A flight reports at minutes 0 to 39.
      // All slots start at kStart, so all 200 are replaced in the same minute, every 40 minutes.
      if (t - a.start >= kFlight) a = newAircraft(t);
      batch.emplace_back(reportOf(a, t + static_cast<int64_t>(i % 50) * 100, t == a.start));
    }
    // Each minute takes the next five of 500 stations, so a station reports again after 100
    // minutes. The remainder is taken in 64 bits before the cast to `int`.
    for (int s = 0; s < 5; ++s) batch.emplace_back(status(t + s * 1000, static_cast<int>((t / kMinute * 5 + s) % 500)));
    // The recording time lies after the latest item of the batch (t + 4.9 s) and before the next
    // minute. The items themselves are not sorted by time: the aircraft offsets start again at 0
    // after every 50.
    recorder.record(batch, t + 30000, false);
  }
  recorder.finish({}, kEnd + 60000);
  std::ofstream(done) << "ok\n";
  return file;
}

std::optional<QelHistorySearchResult> search(QelHistoryReader& reader, const QelHistorySearchRequest& request) {
  // Static, so the numbers carry on from one call to the next, and each search runs under the
  // number drawn for it.
  static QelHistoryGeneration generation;
  return reader.search(request, generation, generation.next());
}

// Shows the counts of the last search only; -1 means that it gave no result, unlike 0 for a search
// that found nothing.
void report(benchmark::State& state, const std::optional<QelHistorySearchResult>& result) {
  state.counters["sightings"] = result ? double(result->sightings.size()) : -1;
  state.counters["messages"] = result ? double(result->messages.size()) : -1;
}

}  // namespace history_search_bench_detail

namespace d = history_search_bench_detail;

// Free text over the whole month: an identifier-like callsign prefix, then plain words.
void BM_SearchMonthText(benchmark::State& state) {
  // Outside the timed loop, so making the month on a first run does not count.
  QelHistoryReader reader(d::recordedMonth(), nullptr);
  // "ben1a5" is the start of 64 callsigns: BEN1A50 to BEN1A5F, each used four times, as the four
  // digits repeat after 65,536 aircraft.
  const std::string text = state.range(0) == 0 ? "ben1a5" : "club station";
  std::optional<QelHistorySearchResult> result;
  for (auto _ : state) {
    result = d::search(reader, {text, {}, 200});
    benchmark::DoNotOptimize(result);
  }
  d::report(state, result);
}
BENCHMARK(BM_SearchMonthText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One day in the middle of the month, aircraft and stations over part of the map, with a text
// (range 0 = 1) or without.
void BM_SearchOneDayFiltered(benchmark::State& state) {
  QelHistoryReader reader(d::recordedMonth(), nullptr);
  QelHistoryFilter filter;
  filter.from = d::kStart + 15 * d::kDay;
  filter.to = *filter.from + d::kDay;
  filter.kinds = {QelTrackKind::aircraft, QelTrackKind::station};
  // Lies inside the region where flights begin (48.5 to 51.5 N, 6 to 10 E), so the area leaves out
  // part of the traffic.
  filter.area = QelHistoryArea{49.0, 51.0, 7.0, 9.0};
  // The day's first aircraft is number 108,000, BENA5E0, and the prefix lasts until BENAFFF: 2,592
  // aircraft, before the area is applied.
  const std::string text = state.range(0) == 1 ? "bena" : "";
  std::optional<QelHistorySearchResult> result;
  for (auto _ : state) {
    result = d::search(reader, {text, filter, 200});
    benchmark::DoNotOptimize(result);
  }
  d::report(state, result);
}
BENCHMARK(BM_SearchOneDayFiltered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import of a previous store of 100,000 entries: 1,000 tracks with 99 waypoints each, into a
// new history file.
void BM_Import100k(benchmark::State& state) {
  const auto base = std::filesystem::temp_directory_path() / "tolvane-history-import-bench";
  const auto pristine = base / "pristine.sqlite";
  std::error_code error;
  std::filesystem::remove_all(base, error);
  std::filesystem::create_directories(base);
  {
    // The block closes the database before the file is copied below.
    QelHistoryDatabase old(pristine.string(), false, true);
    // One transaction holds all the inserts; a commit for every row would make the setup far
    // slower.
    old.exec("CREATE TABLE track(key TEXT, value TEXT); CREATE TABLE waypoint(key TEXT, value TEXT); BEGIN");
    auto insert = old.prepareUncached("INSERT INTO track(key, value) VALUES(?1, ?2)");
    auto insertWaypoint = old.prepareUncached("INSERT INTO waypoint(key, value) VALUES(?1, ?2)");
    auto wrapped = [](const std::string& json) {
      // Base64 has no quotes or backslashes, so the text can stand in the JSON string without
      // escaping.
      return "{\"objectData\":\"" + qelBase64Encode(std::vector<uint8_t>(json.begin(), json.end())) + "\"}";
    };
    for (int i = 0; i < 1000; ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%06X", 0x400000 + i);
      const int64_t t0 = d::kStart + i * 10 * d::kMinute;
      QelTrack track = QelTrack::make(hex, "adsb", QelUuid::parse(d::kConfig), std::nullopt, QelDate::fromUnixMillis(t0));
      track.callsign = "OLD" + std::to_string(i);
      const std::string id = "T" + std::to_string(i);
      insert->bind("track--byid--" + id, wrapped(track.toJson().jsonText())).run();
      for (int j = 0; j < 99; ++j) {
        QelWaypoint w;
        w.id = id + "W" + std::to_string(j);
        w.sender = hex;
        w.created = QelDate::fromUnixMillis(t0 + j * 5000);
        w.location = QelLocation{50.0 + j * 0.001, 8.0 + i * 0.001};
        w.altitude = 30000;
        insertWaypoint->bind("waypoint--byid--" + w.id, wrapped(w.toJson().jsonText())).run();
        // Each waypoint takes two rows, one under its own id and one whose key names its track, so
        // the table holds 198,000 rows for 99,000 waypoints.
        insertWaypoint->bind("waypoint--bytrack--" + id + "--a--b--c--" + w.id, std::string()).run();
      }
    }
    insert.reset();
    insertWaypoint.reset();
    old.exec("COMMIT");
  }
  std::optional<QelHistoryImport::Result> result;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto history = base / ("History" + std::to_string(round++));
    const auto store = base / "DataStore" / "DataStore.sqlite";
    std::filesystem::create_directories(store.parent_path());
    // Every round gets a new history folder and a fresh copy of the store, so it starts from the
    // same data whatever the round before did to its copy.
    std::filesystem::copy_file(pristine, store, std::filesystem::copy_options::overwrite_existing);
    QelHistoryRecorder recorder(history, "bench", [](const std::filesystem::path&) {
      return std::optional<int64_t>(int64_t{100} * 1000 * 1000 * 1000);
    });
    state.ResumeTiming();
    // Only this call and reading its result are timed; copying, constructing the recorder and
    // cleaning up happen while the timer is paused.
    recorder.open({}, d::kEnd, store);
    result = recorder.importResult();
    state.PauseTiming();
    // Closed first, so that the folder is not removed under an open database.
    recorder.closeDatabase();
    std::filesystem::remove_all(history, error);
    state.ResumeTiming();
  }
  state.counters["sightings"] = result ? double(result->sightings) : -1;
  state.counters["positions"] = result ? double(result->positions) : -1;
  state.counters["completed"] = result && result->completed ? 1 : 0;
  std::filesystem::remove_all(base, error);
}
BENCHMARK(BM_Import100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The import does not need the recorded month, so `--benchmark_filter=Import` runs without making
// it.
BENCHMARK_MAIN();
