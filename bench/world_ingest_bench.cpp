// The live world under a full sky: 5,000 aircraft tracks of 120 points each. Measures one round of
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
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

constexpr int kAircraft = 5000;
constexpr int kPoints = 120;

// Resident memory of the process in MB, from /proc.
double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Sky {
  QTemporaryDir folder;
  std::shared_ptr<QelManualClock> clock =
      std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  std::unique_ptr<QelSettings> settings;
  std::unique_ptr<QelHistory> history;
  std::unique_ptr<QelWorld> world;
  QelNetworkConfig box;
  std::vector<std::string> senders;
  int round = 0;
  double residentWithTracks = 0;
  size_t largestInbox = 0;  // reports waiting for the history after a round

  Sky() {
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

    char hex[8];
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
    waypoint.location = QelLocation{40.0 + (i / 100) * 0.3 + round * 0.01, -20.0 + (i % 100) * 0.4 + east};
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
  // Waits until the recorder has written what it took: in the application a second passes between
  // two rounds, in which the recorder keeps up, so the inbox never outgrows a batch.
  void awaitHistory() { history->writeQueue().sync([] {}); }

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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
