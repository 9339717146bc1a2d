// The Traffic panel's work each second over a busy world of 5,000 tracks: the panel's tick takes
// the world's published selection list, filters, orders and splits it, builds the rows and turns
// the list into the new one by its keyed diff. Between ticks a third of the tracks report a new
// position (new track objects, as ingestion makes them), two new senders appear and two fall
// silent, and the world expires the silent ones every fifteen seconds, so the list holds live and
// inactive rows that move, come and go.
//
// Args: order (0 nearest, 1 most recent, 2 name); whether the list's relayout and repaint (the
// event processing that follows the diff, in an offscreen window) are timed too; and whether the
// tick frees the track objects the world replaced since the last one (it holds their last
// references; without the panel the world's publication would free them).

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/internet_conditions.h"
#include "common/qt/location_service.h"
#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "map/map_controller.h"
#include "ui/traffic/traffic_model.h"
#include "ui/traffic/traffic_view.h"
#include "world/world.h"
#include "tests/support/history_finish.h"

namespace {

class NoLocationManager final : public QelLocationManager {
 public:
  void requestWhenInUseAuthorization() override {}
  void requestLocation() override {}
  void stopUpdatingLocation() override {}
  QelLocationAuthorization authorizationStatus() const override {
    return QelLocationAuthorization::denied;
  }
  void setDesiredAccuracy(double) override {}
};

QelNetworkConfig source(QelNetworkConfigType type, const char* name) {
  QelNetworkConfig config;
  config.id = QelUuid::random();
  config.type = type;
  config.enabled = true;
  config.name = name;
  config.host = "127.0.0.1";
  config.port = 30003;
  return config;
}

class Scene {
 public:
  static constexpr int kTracks = 5000;
  static constexpr QelLocation kHome{52.31, 4.76};

  explicit Scene(QelTrafficList::Order order)
      : settings_(folder_.filePath(QStringLiteral("Tolvane.conf"))) {
    QelHistory::Environment historyEnvironment;
    historyEnvironment.directory = folder_.filePath(QStringLiteral("History")).toStdString();
    historyEnvironment.settings = &settings_;
    historyEnvironment.clock = clock_;
    history_ = std::make_unique<QelHistory>(std::move(historyEnvironment));
    QelWorld::Environment environment;
    environment.settings = &settings_;
    environment.history = history_.get();
    environment.clock = clock_;
    environment.conditions = std::make_shared<QelInternetConditions>();
    environment.delaysWakeWithTimer = false;
    environment.loadsBaseMap = false;
    environment.makeLocationService = [](std::function<void(const QelLocation&)> handler) {
      return std::make_unique<QelLocationService>(std::make_unique<NoLocationManager>(),
                                                  std::move(handler));
    };
    world_ = std::make_unique<QelWorld>(std::move(environment));
    world_->setNetworkConfigs({roof_, feed_, aprs_, ais_});
    world_->setMyLocation(kHome);
    QelTrafficList::store(settings_, order);

    for (int i = 0; i < kTracks; ++i) pool_.push_back(next_++);
    for (const int sender : pool_) hear(sender);
    publish();

    host_ = std::make_unique<QWidget>();
    host_->resize(380, 760);
    auto* layout = new QVBoxLayout(host_.get());
    view_ = new QelTrafficView(*world_, controller_, host_.get());
    layout->addWidget(view_);
    host_->show();  // the first snapshot at once
    QCoreApplication::processEvents();
  }

  ~Scene() {
    host_.reset();
    bool done = false;
    world_->terminate([&] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    world_.reset();
    qelFinishHistory(*history_);
  }

  // What happens between two ticks, then the world's publication; the panel's tick is due next.
  void secondPasses() {
    // Unless the tick is to pay for it, the tracks it lets go of are held here and die untimed.
    held_.reset();
    if (!countsGarbage_) held_ = world_->publication().tracksForSelecting();
    std::uniform_int_distribution<size_t> pick(0, pool_.size() - 1);
    for (int n = 0; n < kTracks / 3; ++n) hear(pool_[pick(random_)]);
    for (int n = 0; n < 2; ++n) {
      pool_[pick(random_)] = next_++;  // one falls silent, a new one appears
      hear(pool_.back());
    }
    if (++seconds_ % 15 == 0) world_->upkeep().expireTracks();
    // The publication's wait starts now; the panel's tick due at the same moment runs first and
    // still sees the old lists, so the clock moves one more second to the tick that sees the new.
    QCoreApplication::sendPostedEvents();
    advance(1);
    clock_->advance(std::chrono::seconds(1));
  }

  // The panel's tick (and only that is due).
  void tick() { world_->runDelays(); }

  int rows() const { return view_->model()->rowCount(); }
  // Whether the tick is the last holder of the track objects replaced since the last tick, and
  // so frees them, points and all (what the world's publication does when no panel is open).
  void setCountsGarbage(bool counts) { countsGarbage_ = counts; }

 private:
  void hear(int sender) {
    const int kind = sender % 20;
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock_->now();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", 0x400000 + sender);
    waypoint.sender = kind == 0   ? "PA" + std::to_string(sender)
                      : kind == 1 ? std::to_string(244000000 + sender)
                                  : hex;
    // Each sender keeps to its own spot, moving a little with every report.
    std::uniform_real_distribution<double> jitter(-0.002, 0.002);
    const double angle = sender * 2.399963, radius = 1.5 * std::sqrt((sender % 997) / 997.0);
    waypoint.location = QelLocation{kHome.latitude + radius * std::sin(angle) + jitter(random_),
                                    kHome.longitude + radius * std::cos(angle) + jitter(random_)};
    waypoint.heading = (sender * 47) % 360;
    waypoint.speed = 100 + sender % 400;
    if (kind == 0) {
      waypoint.station.mutate().comment = "Mobile";
      world_->reports().ingest(waypoint, QelWorldSourceName::aprs, aprs_);
    } else if (kind == 1) {
      waypoint.vessel.mutate().navigationStatus = 0;
      world_->reports().ingest(waypoint, QelWorldSourceName::ais, ais_);
    } else {
      waypoint.callsign = (sender % 3 ? "KLM" : "TRA") + std::to_string(sender % 9000);
      waypoint.altitude = (sender * 731) % 40000 + int64_t(random_() % 50);
      waypoint.aircraft.mutate().format = QelAircraft::Format::readsbJson;
      world_->reports().ingest(waypoint, QelWorldSourceName::adsb, kind < 5 ? feed_ : roof_);
    }
  }

  void advance(double seconds) {
    world_->runDelays();
    clock_->advance(std::chrono::nanoseconds(int64_t(seconds * 1e9)));
    world_->runDelays();
  }

  void publish() {
    QCoreApplication::sendPostedEvents();
    advance(1);
    advance(1);
  }

  QTemporaryDir folder_;
  QelSettings settings_;
  std::shared_ptr<QelManualClock> clock_ =
      std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  std::unique_ptr<QelHistory> history_;
  std::unique_ptr<QelWorld> world_;
  QelNetworkConfig roof_ = source(QelNetworkConfigType::adsbTcp, "Roof");
  QelNetworkConfig feed_ = source(QelNetworkConfigType::adsbJson, "Feed");
  QelNetworkConfig aprs_ = source(QelNetworkConfigType::aprsTcp, "APRS");
  QelNetworkConfig ais_ = source(QelNetworkConfigType::aisTcp, "AIS");
  QelMapController controller_;
  std::unique_ptr<QWidget> host_;
  QelTrafficView* view_ = nullptr;
  std::vector<int> pool_;
  int next_ = 0;
  int seconds_ = 0;
  bool countsGarbage_ = false;
  QelTrackSnapshot held_;
  std::mt19937 random_{20240611};
};

void BM_TrafficListSecond(benchmark::State& state) {
  Scene scene(QelTrafficList::Order(state.range(0)));
  const bool withEvents = state.range(1) != 0;
  scene.setCountsGarbage(state.range(2) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    scene.secondPasses();
    state.ResumeTiming();
    scene.tick();
    if (withEvents) QCoreApplication::processEvents();
  }
  state.counters["rows"] = double(scene.rows());
}
BENCHMARK(BM_TrafficListSecond)
    ->ArgNames({"order", "events", "garbage"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 1})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
