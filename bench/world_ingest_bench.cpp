// The live world under a full sky: 5,000 aircraft tracks of 120 points each (or as set below). Measures one round of
// ingestion (one report per aircraft, as a busy receiver delivers in a second or two) and one
// publication of the track lists as the world runs it once a second (goal: under 10 ms).
//
// A round right after a publication finds every track shared with the published lists, so each
// first report changes a copy; the versions it replaced are let go of when the next publication
// replaces the lists, on the publication's release queue. That release is part of the round's cost
// and is counted in its time. The round without a publication before it changes every track in
// place.
//
// The world runs over temporary settings (HOME and the XDG folders point into a temporary folder),
// a manual clock and no base map, with the history open and recording as in the application: its
// batch takes the inbox every 30 s of the clock, or early once it is full, and writes it on the
// history's own queue. Counters: the process's resident memory with the tracks in place, and right
// after a round that copied every track (the replaced versions not yet released); the part of the
// round's time spent releasing (release_ms); the most history items left waiting after a round.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "common/clock.h"
#include "common/qt/settings.h"
#include "common/serial_queue.h"
#include "history/qt/history.h"
#include "world/world.h"

// Where a publication lets go of the lists it replaced (world/track_publication.cpp).
namespace track_publication_detail {
QelSerialQueue& releaseQueue();
}

namespace {

// The sky's size; QEL_BENCH_AIRCRAFT and QEL_BENCH_POINTS set a larger one (100000 and 140 for a
// full limit of tracks).
int sizeFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}
const int kAircraft = sizeFromEnvironment("QEL_BENCH_AIRCRAFT", 5000);
const int kPoints = sizeFromEnvironment("QEL_BENCH_POINTS", 120);

// Resident memory of the process in MB, from /proc.
double residentMegabytes() { return qelResidentBytes() / 1e6; }

// A world over temporary settings with the history open and recording, and one receiver source.
struct RecordingWorld {
  QTemporaryDir folder;
  std::shared_ptr<QelManualClock> clock =
      std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  std::unique_ptr<QelSettings> settings;
  std::unique_ptr<QelHistory> history;
  std::unique_ptr<QelWorld> world;
  QelNetworkConfig box;

  RecordingWorld() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      qputenv(name, folder.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    settings = std::make_unique<QelSettings>(folder.filePath(QStringLiteral("Tolvane.conf")));
    QelHistory::Environment historyEnvironment;
    historyEnvironment.directory = folder.filePath(QStringLiteral("History")).toStdString();
    historyEnvironment.settings = settings.get();
    historyEnvironment.clock = clock;
    history = std::make_unique<QelHistory>(std::move(historyEnvironment));

    QelWorld::Environment environment;
    environment.settings = settings.get();
    environment.history = history.get();
    environment.clock = clock;
    environment.conditions = std::make_shared<QelInternetConditions>();
    environment.delaysWakeWithTimer = false;
    environment.loadsBaseMap = false;
    world = std::make_unique<QelWorld>(std::move(environment));

    box.id = QelUuid::random();
    box.type = QelNetworkConfigType::adsbTcp;
    box.enabled = true;
    box.name = "Box";
    box.host = "127.0.0.1";
    box.port = 30047;
    world->setNetworkConfigs({box});
    history->open({box}, false);
    while (!history->batchTimer()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // Waits until the recorder has written what it took: in the application a second passes between
  // two rounds, in which the recorder keeps up, so the inbox never outgrows a batch.
  void awaitHistory() { history->writeQueue().sync([] {}); }
};

struct Sky : RecordingWorld {
  std::vector<std::string> senders;
  int round = 0;
  double residentWithTracks = 0;
  size_t largestInbox = 0;  // reports waiting for the history after a round

  Sky() {
    char hex[12];
    for (int i = 0; i < kAircraft; ++i) {
      std::snprintf(hex, sizeof hex, "%06X", 0x400000 + i);
      senders.emplace_back(hex);
    }
    for (int p = 0; p < kPoints; ++p) {
      ingestRound();
      awaitHistory();
    }
    publish();
    awaitRelease();
    residentWithTracks = residentMegabytes();
  }

  // One report per aircraft; the path zig-zags so no point is thinned away. The main thread's
  // posted work runs after it, as the event loop runs it: the history's word that the batch took
  // the inbox, which lets the next full inbox have its batch run early again.
  void ingestRound() {
    clock->advance(std::chrono::seconds(1));
    for (int i = 0; i < kAircraft; ++i) world->reports().ingest(report(i), QelWorldSourceName::adsb, box);
    ++round;
    QCoreApplication::processEvents();
    largestInbox = std::max(largestInbox, history->inbox()->count());
  }

  QelWaypoint report(int i) const {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = senders[size_t(i)];
    const double east = (round % 2 == 0) ? 0.02 : -0.02;
    waypoint.location = QelLocation{-60.0 + (i / 100 % 400) * 0.3 + round * 0.01, -20.0 + (i % 100) * 0.4 + east};
    waypoint.altitude = 30000 + (round % 7) * 25;
    waypoint.speed = 450;
    waypoint.heading = 10;
    if (round == 0) waypoint.callsign = "FLT" + std::to_string(i);
    return waypoint;
  }

  // The world's own publication: the request, the one-second wait, the rebuild.
  void requestPublication() {
    world->schedulePublishTracks();
    world->runDelays();
    clock->advance(std::chrono::seconds(1));
  }
  void publish() {
    requestPublication();
    world->runDelays();
  }
  // Waits until the lists the last publication replaced are released.
  static void awaitRelease() { track_publication_detail::releaseQueue().sync([] {}); }
  double averagePoints() const {
    size_t points = 0;
    for (const auto& [key, track] : world->trackStore().tracks()) points += track->waypoints.size();
    return double(points) / double(world->trackStore().tracks().size());
  }
};

Sky& sky() {
  static Sky* const instance = new Sky();
  return *instance;
}

// One report for every aircraft right after a publication, and the release of the versions the
// round replaced; the publication itself excluded.
void BM_IngestRound(benchmark::State& state) {
  Sky& s = sky();
  double resident = 0;
  double release = 0;
  for (auto _ : state) {
    s.ingestRound();
    state.PauseTiming();
    resident = std::max(resident, residentMegabytes());
    s.awaitHistory();
    s.publish();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    Sky::awaitRelease();
    release +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kAircraft);
  state.counters["release_ms"] = release / double(state.iterations());
  state.counters["tracks"] = double(s.world->trackStore().tracks().size());
  state.counters["points/track"] = s.averagePoints();
  state.counters["resident_MB"] = s.residentWithTracks;
  state.counters["resident_MB_after_round"] = resident;
  state.counters["largest_history_inbox"] = double(s.largestInbox);
}
BENCHMARK(BM_IngestRound)->Iterations(20)->Unit(benchmark::kMillisecond);

// One report for every aircraft whose track was changed since the last publication: nothing is
// shared, every track changes in place.
void BM_IngestRoundUnshared(benchmark::State& state) {
  Sky& s = sky();
  for (auto _ : state) {
    state.PauseTiming();
    s.ingestRound();
    s.awaitHistory();
    state.ResumeTiming();
    s.ingestRound();
    state.PauseTiming();
    s.awaitHistory();
    s.publish();
    Sky::awaitRelease();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kAircraft);
}
BENCHMARK(BM_IngestRoundUnshared)->Iterations(20)->Unit(benchmark::kMillisecond);

// One publication after a round in which every track changed: filter, sort, compare, snapshot.
void BM_PublicationAfterRound(benchmark::State& state) {
  Sky& s = sky();
  for (auto _ : state) {
    state.PauseTiming();
    s.ingestRound();
    s.awaitHistory();
    s.requestPublication();
    const uint64_t revision = s.world->publication().currentTracksRevision();
    state.ResumeTiming();
    s.world->runDelays();
    state.PauseTiming();
    if (s.world->publication().currentTracksRevision() == revision) state.SkipWithError("nothing was published");
    state.ResumeTiming();
  }
  state.counters["published"] = double(s.world->publication().currentTracks()->size());
}
BENCHMARK(BM_PublicationAfterRound)->Iterations(20)->Unit(benchmark::kMillisecond);

// One publication after a single report: the usual case between two busy seconds' worth of rebuilds.
void BM_PublicationAfterOneReport(benchmark::State& state) {
  Sky& s = sky();
  for (auto _ : state) {
    state.PauseTiming();
    s.world->reports().ingest(s.report(kAircraft / 2), QelWorldSourceName::adsb, s.box);
    s.requestPublication();
    state.ResumeTiming();
    s.world->runDelays();
  }
}
BENCHMARK(BM_PublicationAfterOneReport)->Iterations(50)->Unit(benchmark::kMillisecond);

// The main thread after a flood of new senders (a new address on every report) in a world of its
// own: 100,000 senders fill the limit, then 50,000 more each make room for themselves. Measured is
// the longest the main thread is held at a time by what follows, each turn of the delay queue as
// the event loop runs it, 50 ms of the clock apart: the publication after the flood, the expiry a
// minute later (which removes at once the tracks made in another's place and never heard again),
// and an hour later the removal of the rest. Counters in ms: flood_turn (the longest turn of the
// world's due work during the flood, 10,000 reports apart), publication (the first after the
// flood), expiry and removal (the longest turn from each on, publications included), and the wall
// time per report of the flood in µs.
void BM_AfterSenderFlood(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto timed = [](const auto& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  double floodTurn = 0, publication = 0, expiry = 0, removal = 0, perReport = 0;
  for (auto _ : state) {
    RecordingWorld flooded;
    QelWorld& world = *flooded.world;
    constexpr int kSenders = 150'000;
    char hex[12];
    double ingesting = 0;
    for (int i = 0; i < kSenders; i += 10'000) {
      ingesting += timed([&] {
        for (int n = i; n < i + 10'000; ++n) {
          QelWaypoint waypoint;
          waypoint.id = QelUuid::random().text();
          waypoint.created = flooded.clock->now();
          std::snprintf(hex, sizeof hex, "%06X", 0x100000 + n);
          waypoint.sender = hex;
          waypoint.location = QelLocation{40.0 + (n % 400) * 0.05, -10.0 + (n / 400 % 400) * 0.05};
          world.reports().ingest(waypoint, QelWorldSourceName::adsb, flooded.box);
        }
      });
      flooded.clock->advance(std::chrono::seconds(1));
      floodTurn = std::max(floodTurn, timed([&] { world.runDelays(); }));
      QCoreApplication::processEvents();
      flooded.awaitHistory();
    }
    perReport = ingesting * 1000.0 / kSenders;
    // The turns that follow, for `seconds` of the clock; returns the longest.
    const auto longestTurn = [&](double seconds) {
      double longest = 0;
      for (int step = 0; step < int(seconds / 0.05); ++step) {
        flooded.clock->advance(std::chrono::milliseconds(50));
        longest = std::max(longest, timed([&] { world.runDelays(); }));
        Sky::awaitRelease();
      }
      return longest;
    };
    flooded.clock->advance(std::chrono::seconds(1));
    publication = timed([&] { world.runDelays(); });
    Sky::awaitRelease();
    flooded.clock->advance(std::chrono::seconds(61));
    expiry = timed([&] { world.upkeep().expireTracks(); });
    expiry = std::max(expiry, longestTurn(5));
    flooded.clock->advance(std::chrono::seconds(3600));
    removal = timed([&] { world.upkeep().expireTracks(); });
    removal = std::max(removal, longestTurn(5));
    state.counters["tracks_left"] = double(world.trackStore().tracks().size());
  }
  state.counters["flood_turn_ms"] = floodTurn;
  state.counters["publication_ms"] = publication;
  state.counters["expiry_turn_ms"] = expiry;
  state.counters["removal_turn_ms"] = removal;
  state.counters["us_per_report"] = perReport;
}
BENCHMARK(BM_AfterSenderFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
