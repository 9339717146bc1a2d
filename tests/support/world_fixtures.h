#pragma once
// A live world for tests: settings and History in a temporary folder (with HOME and the XDG
// folders pointed there too, so nothing touches the user's files), a manual clock, the Qt main
// thread as the world's main thread, a location manager that only counts requests, no base map,
// and byte sources a test drives by hand in place of TCP connections.

#include <gtest/gtest.h>

#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/qt/location_service.h"
#include "common/qt/settings.h"
#include "feeds/adsb/adsb_waypoint_reader.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "history/qt/history.h"
#include "history/qt/login_item.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"
#include "tests/support/history_finish.h"
#include "world/world.h"

// Counts what the world asks of the platform's location manager.
class QelCountingLocationManager final : public QelLocationManager {
 public:
  int authorizations = 0;
  int requests = 0;
  int stops = 0;
  void requestWhenInUseAuthorization() override { ++authorizations; }
  void requestLocation() override { ++requests; }
  void stopUpdatingLocation() override { ++stops; }
  QelLocationAuthorization authorizationStatus() const override {
    return QelLocationAuthorization::authorizedWhenInUse;
  }
  void setDesiredAccuracy(double) override {}
};

// A reader that only counts starts and stops.
class QelFakeWaypointReader final : public QelWaypointReader {
 public:
  void start() override { ++starts; }
  void stop() override { ++stops; }
  int starts = 0;
  int stops = 0;
};

class QelWorldFixture {
 public:
  QelWorldFixture() {
    qelEnsureTestApplication();
    QStandardPaths::setTestModeEnabled(true);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      qputenv(name, folder.path().toUtf8());
    settings = std::make_unique<QelSettings>(folder.filePath(QStringLiteral("Tolvane.conf")));

    history = makeHistory();
  }

  // A history over the temporary folder's "History" file, writing its batches every
  // `batchInterval` seconds of the manual clock, with an inbox of the limits given.
  // `loginItem`: the desktop's autostart entry it offers (none: unavailable).
  std::unique_ptr<QelHistory> makeHistory(double batchInterval = QelHistory::Environment().batchInterval,
                                          size_t inboxItemLimit = QelHistoryInbox::kItemLimit,
                                          size_t inboxByteLimit = QelHistoryInbox::kByteLimit,
                                          std::unique_ptr<QelLoginItem> loginItem = nullptr) {
    QelHistory::Environment historyEnvironment;
    historyEnvironment.batchInterval = batchInterval;
    historyEnvironment.inboxItemLimit = inboxItemLimit;
    historyEnvironment.inboxByteLimit = inboxByteLimit;
    historyEnvironment.directory = folder.filePath(QStringLiteral("History")).toStdString();
    historyEnvironment.settings = settings.get();
    historyEnvironment.clock = clock;
    historyEnvironment.conditions = conditions;
    historyEnvironment.loginItem = std::move(loginItem);
    return std::make_unique<QelHistory>(std::move(historyEnvironment));
  }

  // Hands `reports` to the history and has their batch written: the batch timer runs on the
  // manual clock.
  void recordInHistory(const std::vector<QelHistoryReport>& reports) {
    for (const auto& report : reports) history->addReport(report);
    const auto timer = history->batchTimer();
    ASSERT_TRUE(timer);
    timer->controlOn().sync([] {});
    clock->advance(std::chrono::seconds(31));
    timer->controlOn().sync([] {});
    history->writeQueue().sync([] {});
    settle();
  }

  // The next process's history over the same file (the world must be gone).
  void reopenHistory() {
    qelFinishHistory(*history);
    history.reset();
    history = makeHistory();
  }

  ~QelWorldFixture() {
    if (world && !world->isTerminated()) {
      auto done = std::make_shared<bool>(false);  // as in setUp(): may finish after the wait
      world->terminate([done] { *done = true; });
      qelRunEventsUntil([&] { return *done; });
    }
    world.reset();
    qelFinishHistory(*history);
  }

  // The world; `fakeTcp` puts hand-driven byte sources in place of TCP connections, and
  // `loadsBaseMap` has set-up load the shipped base map.
  QelWorld& makeWorld(bool fakeTcp = true, bool loadsBaseMap = false) {
    QelWorld::Environment environment;
    environment.settings = settings.get();
    environment.history = history.get();
    environment.clock = clock;
    environment.conditions = conditions;
    environment.delaysWakeWithTimer = false;
    environment.loadsBaseMap = loadsBaseMap;
    environment.trackLimit = trackLimit;
    environment.gtfsStaticStore = gtfsStaticStore;
    environment.ognDevices = ognDevices;
    environment.bluetoothBridge = bluetoothBridge;
    environment.networkPath = networkPath;
    environment.allowsLoopbackHttp = allowsLoopbackHttp;
    environment.makeLocationService = [this](std::function<void(const QelLocation&)> handler) {
      auto manager = std::make_unique<QelCountingLocationManager>();
      locationManager = manager.get();
      return std::make_unique<QelLocationService>(std::move(manager), std::move(handler));
    };
    world = std::make_unique<QelWorld>(std::move(environment));
    if (fakeTcp) {
      world->sourceSupervisor().factory().table().tcp = [this](QelReaderFactory&, const QelNetworkConfig& config, std::optional<uint16_t>,
                                        QelReaderCallbacks&) -> std::shared_ptr<QelDataReader> {
        auto bytes = std::make_shared<QelFakeDataReader>();
        byteSources[config.id].push_back(bytes);
        return bytes;
      };
    }
    // Internet feeds never reach the network from tests.
    for (auto& [feed, stack] : world->sourceSupervisor().factory().table().internet)
      stack = [this](QelReaderFactory&, const QelNetworkConfig& config, QelReaderCallbacks&) {
        auto reader = std::make_shared<QelFakeWaypointReader>();
        internetReaders[config.id].push_back(reader);
        return reader;
      };
    return *world;
  }

  // Runs set-up to its end, and the pass it queued that starts the readers. The wait for set-up
  // has no end of its own: how long opening the history and loading the base map take follows
  // the machine's load, and the test runner's timeout ends a set-up that hangs.
  void setUp() {
    // Shared with the completion: a set-up that outlasts the wait still finishes later, and must
    // not write into this frame once it is gone.
    auto done = std::make_shared<bool>(false);
    world->setup([done] { *done = true; });
    ASSERT_TRUE(qelRunEventsUntil([&] { return *done; }, kQelNoTimeout));
    // Set-up ends with that pass posted, not run: a test that looks at the readers next would
    // race it.
    ASSERT_TRUE(qelRunEventsUntil([&] { return world->sourceSupervisor().passesPending() == 0; }));
  }

  // Runs the queued main-thread work (passes, hops of reader callbacks).
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  // Runs what is due now (as the main thread's next turn would), moves the clock on and runs the
  // publications and deferred stores due by then.
  void advance(double seconds) {
    world->runDelays();
    clock->advance(std::chrono::nanoseconds(int64_t(seconds * 1e9)));
    world->runDelays();
  }

  // The latest byte source built for a source.
  QelFakeDataReader* bytesOf(const QelUuid& id) {
    const auto found = byteSources.find(id);
    return found == byteSources.end() || found->second.empty() ? nullptr : found->second.back().get();
  }

  static QelNetworkConfig source(QelNetworkConfigType type, std::string name, int64_t port,
                                 bool enabled = true) {
    QelNetworkConfig config;
    config.id = QelUuid::random();
    config.type = type;
    config.enabled = enabled;
    config.name = std::move(name);
    config.host = "127.0.0.1";
    config.port = port;
    return config;
  }

  // A waypoint decoded from one readsb aircraft line at the clock's time.
  QelWaypoint readsb(const std::string& line) const {
    const auto classified = QelAdsbWaypointReader::classify(line, clock->now());
    return classified.report ? classified.report->waypoint() : QelWaypoint{};
  }

  // The report items waiting in the history inbox, taken out.
  std::vector<QelHistoryReport> takeReports() {
    std::vector<QelHistoryReport> reports;
    for (auto& item : history->inbox()->take())
      if (auto* report = std::get_if<QelHistoryReport>(&item)) reports.push_back(std::move(*report));
    return reports;
  }

  QTemporaryDir folder;
  std::shared_ptr<QelManualClock> clock =
      std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  std::shared_ptr<QelInternetConditions> conditions = std::make_shared<QelInternetConditions>();
  std::unique_ptr<QelSettings> settings;
  std::unique_ptr<QelHistory> history;
  std::unique_ptr<QelWorld> world;
  // The link of the world's Bluetooth bridge readers (set before makeWorld()); tests that build
  // none leave it.
  QelBleReader::Environment bluetoothBridge;
  // The world's limit on live tracks (set before makeWorld()).
  size_t trackLimit = QelWorld::kTrackLimit;
  // Whether the polled internet feeds may poll a plain-http test server, and the network path
  // they see (null: the machine's), both set before makeWorld().
  bool allowsLoopbackHttp = false;
  std::shared_ptr<QelNetworkPathProviding> networkPath;
  // The world's GTFS static store (set before makeWorld()); null: the shared one.
  std::shared_ptr<QelGtfsStaticStore> gtfsStaticStore;
  // The OGN sources' device database (set before makeWorld()); null: the shared one.
  std::shared_ptr<QelOgnDeviceDatabase> ognDevices;
  QelCountingLocationManager* locationManager = nullptr;
  std::unordered_map<QelUuid, std::vector<std::shared_ptr<QelFakeDataReader>>> byteSources;
  std::unordered_map<QelUuid, std::vector<std::shared_ptr<QelFakeWaypointReader>>> internetReaders;
};
