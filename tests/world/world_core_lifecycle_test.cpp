// World start-up and shut-down: the order of the steps, the one-time migration and local source,
// and a quit that arrives while set-up runs or the base map loads.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "tests/support/world_fixtures.h"

namespace {

// A decoder that only notes what happens to it and what the world looked like at that moment.
class NotingReader final : public QelWaypointReader {
 public:
  NotingReader(std::string name, std::vector<std::string>& log, std::function<std::string()> snapshot)
      : name_(std::move(name)), log_(log), snapshot_(std::move(snapshot)) {}
  void start() override { log_.push_back("start " + name_ + " " + snapshot_()); }
  void stop() override { log_.push_back("stop " + name_ + " " + snapshot_()); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::function<std::string()> snapshot_;
};

class WorldCoreLifecycle : public ::testing::Test, public QelWorldFixture {
 protected:
  // Asks for set-up and at once for shut-down; both end, and set-up loads nothing.
  void quitDuringSetup() {
    bool setUp = false;
    bool terminated = false;
    world->setup([&] { setUp = true; });
    world->terminate([&] { terminated = true; });
    ASSERT_TRUE(qelRunEventsUntil([&] { return terminated; }));
    EXPECT_TRUE(setUp);
    EXPECT_FALSE(world->isLoaded());
  }

  // Every ADS-B source gets a NotingReader named after the source.
  void noteReaders() {
    world->sourceSupervisor().factory().table().decoders[QelFeed::adsb] = [this](QelReaderFactory&, std::shared_ptr<QelDataReader>,
                                                          const QelNetworkConfig& config,
                                                          QelReaderCallbacks&) {
      return std::make_shared<NotingReader>(config.name, log, [this] {
        return std::string(history->isOpened() ? "opened" : "closed") +
               (history->isFinished() ? " finished" : "") +
               (world->upkeep().trackTimer() ? " timers" : " no-timers");
      });
    };
  }

  std::vector<std::string> log;
};

TEST_F(WorldCoreLifecycle, SetupRunsOnceInOrderAndShutdownStopsReadersBeforeHistoryFinishes) {
  auto a = source(QelNetworkConfigType::adsbTcp, "A", 30005);
  auto b = source(QelNetworkConfigType::adsbTcp, "B", 30003);
  // The old readsb port moves once, and only for receiver ADS-B sources.
  auto json = source(QelNetworkConfigType::adsbJson, "API", 30003);
  json.enabled = false;
  settings->setBool(QStringLiteral("adsbJsonPortMigrated"), false);
  makeWorld();
  world->setNetworkConfigs({a, b, json});
  noteReaders();

  int ends = 0;
  world->setup([&] { ++ends; });
  world->setup([&] { ++ends; });  // a second window awaiting the same run
  EXPECT_TRUE(world->isSetup());
  EXPECT_FALSE(world->isLoaded());
  ASSERT_TRUE(qelRunEventsUntil([&] { return ends == 2; }));
  world->setup([&] { ++ends; });  // after the end: at once
  EXPECT_EQ(ends, 3);

  // Set-up requested the pass after opening the history; the pass ran once set-up had also made
  // the timers, and started the readers in list order.
  EXPECT_EQ(log, (std::vector<std::string>{"start A opened timers", "start B opened timers"}));
  EXPECT_TRUE(world->isLoaded());
  EXPECT_TRUE(world->upkeep().trackTimer() && world->upkeep().locationTimer() && world->upkeep().fisbTimer());
  ASSERT_NE(locationManager, nullptr);
  EXPECT_EQ(locationManager->authorizations, 1);
  EXPECT_EQ(locationManager->requests, 1);

  const auto configs = world->networkConfigs();
  ASSERT_EQ(configs.size(), 4u);
  EXPECT_EQ(configs[0].port, 30005);
  EXPECT_EQ(configs[1].port, 30047);
  EXPECT_EQ(configs[2].port, 30003);
  EXPECT_EQ(configs[3].type, QelNetworkConfigType::remoteIdLocal);
  EXPECT_EQ(configs[3].name, "This Device");
  EXPECT_FALSE(configs[3].enabled);
  EXPECT_TRUE(settings->boolValue(QStringLiteral("adsbJsonPortMigrated")));
  EXPECT_EQ(world->sourceStatuses().status().at(configs[3].id), QelSourceStatus::off());

  log.clear();
  bool terminated = false;
  world->terminate([&] { terminated = true; });
  EXPECT_TRUE(world->isTerminating());
  ASSERT_TRUE(qelRunEventsUntil([&] { return terminated; }));
  ASSERT_EQ(log.size(), 2u);
  for (const auto& entry : log) EXPECT_EQ(entry.find("finished"), std::string::npos) << entry;
  EXPECT_TRUE(history->isFinished());
  EXPECT_TRUE(world->sourceSupervisor().readers().empty());
  EXPECT_EQ(world->services().locationService(), nullptr);

  // After the end nothing starts again.
  world->updateConnections();
  world->schedulePublishTracks();
  settle();
  EXPECT_EQ(log.size(), 2u);
  EXPECT_FALSE(world->delays().pendingCount() > 0);
}

// The readers start with the world: while the history's reading of the last hour is held, the
// reader already runs, and set-up ends once the reload has come in. A quit during the held
// reading still ends.
TEST_F(WorldCoreLifecycle, TheReadersStartBeforeTheLastHourIsReloaded) {
  for (const bool quits : {false, true}) {
    SCOPED_TRACE(quits ? "a quit while the reload is held" : "the reload comes");
    log.clear();
    makeWorld();
    world->setNetworkConfigs({source(QelNetworkConfigType::adsbTcp, "A", 30005)});
    noteReaders();
    std::promise<void> release;
    history->readQueue().async([held = release.get_future().share()] { held.wait(); });
    bool setUp = false;
    world->setup([&] { setUp = true; });
    ASSERT_TRUE(qelRunEventsUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"start A opened timers"}));
    EXPECT_FALSE(setUp);
    bool terminated = false;
    if (quits) world->terminate([&] { terminated = true; });
    release.set_value();
    ASSERT_TRUE(qelRunEventsUntil([&] { return setUp && (!quits || terminated); }));
    EXPECT_EQ(world->isLoaded(), !quits);
    if (!quits) {
      world->terminate([&] { terminated = true; });
      ASSERT_TRUE(qelRunEventsUntil([&] { return terminated; }));
    }
    world.reset();
    reopenHistory();
  }
}

TEST_F(WorldCoreLifecycle, QuitDuringSetupStartsNothingAndStillFinishesTheHistory) {
  makeWorld();
  world->setNetworkConfigs({source(QelNetworkConfigType::adsbTcp, "A", 30005)});
  noteReaders();
  quitDuringSetup();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(world->upkeep().trackTimer());
  EXPECT_TRUE(history->isFinished());

  // A later set-up returns at once and does nothing.
  bool again = false;
  world->setup([&] { again = true; });
  EXPECT_TRUE(again);
  EXPECT_TRUE(log.empty());
}

TEST_F(WorldCoreLifecycle, QuitWhileTheBaseMapLoadsBuildsNoLayersAndStillFinishesTheHistory) {
  makeWorld(true, true);
  quitDuringSetup();
  EXPECT_EQ(world->baseMap().geometry(), nullptr);
  EXPECT_TRUE(history->isFinished());
}

TEST_F(WorldCoreLifecycle, FreshSettingsHaveTheFourteenSwitchesOnAndCellularInTheConditions) {
  settings->setBool(QStringLiteral("showLabels"), false);
  settings->setBool(QStringLiteral("useCellularForInternet"), false);
  makeWorld();
  using Key = QelWorldSettings::Key;
  EXPECT_TRUE(world->setting(Key::showBoundaries));
  EXPECT_TRUE(world->setting(Key::showTfrs));
  EXPECT_FALSE(world->setting(Key::showLabels));  // a stored false stays
  EXPECT_FALSE(world->setting(Key::showAdvisories));
  EXPECT_FALSE(world->setting(Key::showOperators));
  EXPECT_FALSE(conditions->usesCellular());
  world->setUseCellularForInternet(true);
  EXPECT_TRUE(conditions->usesCellular());
}

TEST_F(WorldCoreLifecycle, AStoredListThatIsNotAListIsNotOverwrittenByTheLocalSource) {
  settings->setBytes(QStringLiteral("networkConfigs"), QByteArray("{\"not\":\"a list\"}"));
  makeWorld();
  setUp();
  EXPECT_TRUE(world->networkConfigs().empty());
  EXPECT_EQ(settings->bytes(QStringLiteral("networkConfigs")), QByteArray("{\"not\":\"a list\"}"));
}

}  // namespace
