// The live world under a full sky: 5,000 aircraft tracks of 100 points each. Measures one round of
// ingestion (one report per aircraft, as a busy receiver delivers in a second or two) and one
// publication of the track lists as the world runs it once a second (goal: under 10 ms).
//
// The world runs over temporary settings (HOME and the XDG folders point into a temporary folder),
// a history that is not opened (so no items are kept), a manual clock and no base map.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "world/world.h"

namespace {

constexpr int kAircraft = 5000;
constexpr int kPoints = 100;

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

    char hex[8];
    for (int i = 0; i < kAircraft; ++i) {
      std::snprintf(hex, sizeof hex, "%06X", 0x400000 + i);
      senders.emplace_back(hex);
    }
    for (int p = 0; p < kPoints; ++p) ingestRound();
    publish();
  }

  // One report per aircraft; the path zig-zags so no point is thinned away.
  void ingestRound() {
    clock->advance(std::chrono::seconds(1));
    for (int i = 0; i < kAircraft; ++i) world->ingest(report(i), QelWorldSourceName::adsb, box);
    ++round;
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

  double averagePoints() const {
    size_t points = 0;
    for (const auto& [key, track] : world->tracksStorage()) points += track->waypoints.size();
    return double(points) / double(world->tracksStorage().size());
  }
};

Sky& sky() {
  static Sky* const instance = new Sky();
  return *instance;
}

// One report for every aircraft, publication excluded.
void BM_IngestRound(benchmark::State& state) {
  Sky& s = sky();
  for (auto _ : state) {
    s.ingestRound();
    state.PauseTiming();
    s.publish();  // as between two rounds: the next round's first report copies its track
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kAircraft);
  state.counters["tracks"] = double(s.world->tracksStorage().size());
  state.counters["points/track"] = s.averagePoints();
}
BENCHMARK(BM_IngestRound)->Iterations(20)->Unit(benchmark::kMillisecond);

// One publication after a round in which every track changed: filter, sort, compare, snapshot.
void BM_PublicationAfterRound(benchmark::State& state) {
  Sky& s = sky();
  for (auto _ : state) {
    state.PauseTiming();
    s.ingestRound();
    s.requestPublication();
    const uint64_t revision = s.world->currentTracksRevision();
    state.ResumeTiming();
    s.world->runDelays();
    state.PauseTiming();
    if (s.world->currentTracksRevision() == revision) state.SkipWithError("nothing was published");
    state.ResumeTiming();
  }
  state.counters["published"] = double(s.world->currentTracksSortedForDrawing()->size());
}
BENCHMARK(BM_PublicationAfterRound)->Iterations(20)->Unit(benchmark::kMillisecond);

// One publication after a single report: the usual case between two busy seconds' worth of rebuilds.
void BM_PublicationAfterOneReport(benchmark::State& state) {
  Sky& s = sky();
  for (auto _ : state) {
    state.PauseTiming();
    s.world->ingest(s.report(kAircraft / 2), QelWorldSourceName::adsb, s.box);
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
