// The source supervisor and its parts on their own: the reader factory's table, the per-source
// tables' rules, and the queued passes that keep the readers in step with the configuration.

#include "world/source_supervisor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/qt_application.h"
#include "tests/world/world_parts_fixtures.h"
#include "world/source_bookkeeping.h"

namespace source_supervisor_test {

using namespace world_parts_fixtures;

// A reader that only counts starts and stops.
class CountingReader final : public QelWaypointReader {
 public:
  void start() override { ++starts; }
  void stop() override { ++stops; }
  int starts = 0;
  int stops = 0;
};

// Drives a real supervisor whose environment answers from the fixture's own members: a test
// changes configs, internetOn, terminating or capNotes, and the next query sees the new value.
// Passes wait in `queued` until runQueued().
class SourceSupervisorTest : public testing::Test {
 protected:
  SourceSupervisorTest() {
    qelEnsureTestApplication();
    QelSourceSupervisor::Environment environment;
    // Holds no box, which is what makes the Bluetooth bridge case end without a reader.
    environment.factory.box = std::make_shared<QelWorldBox>(nullptr);
    environment.factory.bluetoothTransportUsed = [this] { ++bluetoothBuilds; };
    environment.statuses.clock = clock;
    // The note is looked up at each call, so a test changes what a connected source shows by
    // editing capNotes before it refreshes or releases.
    environment.statuses.connected = [this](const QelUuid& id) {
      const auto note = capNotes.find(id);
      return note == capNotes.end() ? QelSourceStatus::connected()
                                    : QelSourceStatus::connected(note->second);
    };
    environment.statuses.statusChanged = [this] { ++statusNotices; };
    environment.configs = [this] { return configs; };
    environment.internetSourcesEnabled = [this] { return internetOn; };
    environment.isTerminating = [this] { return terminating; };
    // Work is stored, not run, so a test can look at the state between asking for a pass and the
    // pass itself.
    environment.post = [this](std::function<void()> work) { queued.push_back(std::move(work)); };
    supervisor = std::make_unique<QelSourceSupervisor>(std::move(environment));

    // The entries are replaced in place before any pass runs: the keys stay those of the real
    // table, while no real connection or decoder is built.
    auto& table = supervisor->factory().table();
    // Notes the fallback port that the factory hands over, std::nullopt included, so there is one
    // entry per TCP transport built.
    table.tcp = [this](QelReaderFactory&, const QelNetworkConfig&, std::optional<uint16_t> fallback,
                       QelReaderCallbacks&) -> std::shared_ptr<QelDataReader> {
      fallbacks.push_back(fallback);
      return std::make_shared<QelFakeDataReader>();
    };
    for (auto& [feed, decoder] : table.decoders)
      decoder = [this](QelReaderFactory&, std::shared_ptr<QelDataReader>, const QelNetworkConfig&,
                       QelReaderCallbacks&) { return built(); };
    for (auto& [feed, stack] : table.internet)
      stack = [this](QelReaderFactory&, const QelNetworkConfig&, QelReaderCallbacks&) {
        return built();
      };
  }

  // The fixture keeps its own reference, so the stop count can still be read after the supervisor
  // has dropped the reader. The index in `readers` is the order of building.
  std::shared_ptr<QelWaypointReader> built() {
    readers.push_back(std::make_shared<CountingReader>());
    return readers.back();
  }

  // Runs the queued main-thread steps, in order, as the main thread's next turns would.
  void runQueued() {
    // Each step is moved out and erased before it runs, because it may post more work: a push into
    // the vector could otherwise move the function while it executes. Work posted that way runs in
    // the same call.
    while (!queued.empty()) {
      auto work = std::move(queued.front());
      queued.erase(queued.begin());
      work();
    }
  }

  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(QelDate{1000});
  std::vector<QelNetworkConfig> configs;
  bool internetOn = true;
  bool terminating = false;
  int bluetoothBuilds = 0;
  int statusNotices = 0;
  // The track limit's note of a source, as the track cap would give it.
  std::unordered_map<QelUuid, std::string> capNotes;
  std::vector<std::function<void()>> queued;
  std::vector<std::optional<uint16_t>> fallbacks;
  std::vector<std::shared_ptr<CountingReader>> readers;
  // Declared last so that it is destroyed first, while the members its callbacks reach through
  // `this` still exist.
  std::unique_ptr<QelSourceSupervisor> supervisor;
};

TEST_F(SourceSupervisorTest, TheFactoryBuildsWhatItsTableKnowsAndNothingElse) {
  // `built` stands for the reader and its callbacks alike: a refused source must give neither.
  // `what` names the case when a check fails.
  struct Case {
    const char* what;
    QelNetworkConfig config;
    bool built;
  };
  auto adsb = source(QelNetworkConfigType::adsbTcp);
  auto baseStation = source(QelNetworkConfigType::adsbTcp);
  baseStation.port = 30003;
  auto bridgeWithoutBox = source(QelNetworkConfigType::adsbBle);
  auto ais = source(QelNetworkConfigType::aisTcp);
  auto acars = source(QelNetworkConfigType::acarsTcp);
  auto aisStream = source(QelNetworkConfigType::aisInternet);
  auto api = source(QelNetworkConfigType::adsbJson);
  auto firehose = source(QelNetworkConfigType::ognAprs);
  firehose.port = QelSourceBookkeeping::kOgnFullFeedPort;
  // Only the decoder goes; the TCP transport stays in the table. The ACARS case therefore still
  // adds the fourth entry to `fallbacks`, though it ends without a reader.
  supervisor->factory().table().decoders.erase(QelFeed::acars);
  const Case cases[] = {{"ADS-B over TCP", adsb, true},
                        {"ADS-B on the BaseStation port", baseStation, true},
                        {"Bluetooth bridge without a box", bridgeWithoutBox, false},
                        {"AIS over TCP", ais, true},
                        {"a feed without a decoder in the table", acars, false},
                        {"the internet AIS stream", aisStream, true},
                        {"the aircraft API", api, true},
                        {"OGN's full feed", firehose, false}};
  for (const auto& c : cases) {
    const auto record = supervisor->factory().makeReader(c.config, QelUuid::random());
    EXPECT_EQ(record.reader != nullptr, c.built) << c.what;
    EXPECT_EQ(record.callbacks != nullptr, c.built) << c.what;
  }
  // The fallback port goes only with an ADS-B source on another port than 30003.
  EXPECT_EQ(fallbacks, (std::vector<std::optional<uint16_t>>{30003, std::nullopt, std::nullopt, std::nullopt}));
  // The hook is told of the bridge source even though no reader came of it.
  EXPECT_EQ(bluetoothBuilds, 1);
  // Ports are held to 1..65535: 70000 comes down to the top and -1 goes up to 1, not 0.
  EXPECT_EQ(QelReaderFactory::clampedPort(70000), 65535);
  EXPECT_EQ(QelReaderFactory::clampedPort(-1), 1);
}

TEST_F(SourceSupervisorTest, PassesRunQueuedInOrderAndQuittingStartsNothing) {
  auto a = source(QelNetworkConfigType::adsbTcp);
  auto b = source(QelNetworkConfigType::uatTcp);
  // The pass is asked for with one source and runs with two, so reading the list when it is queued
  // would build one reader instead of two.
  configs = {a};
  supervisor->updateConnections();
  configs = {a, b};  // the pass reads the sources of the moment it runs
  bool done = false;
  // The callback must wait for the pass still pending, hence `done` is false until the queue has
  // run.
  supervisor->whenPassesDone([&] { done = true; });
  EXPECT_FALSE(done);
  EXPECT_EQ(supervisor->passesPending(), 1u);
  runQueued();
  EXPECT_TRUE(done);
  ASSERT_EQ(supervisor->readers().size(), 2u);
  EXPECT_EQ(readers.size(), 2u);

  // A changed connection restarts that reader only; its old build no longer passes the guard.
  const QelUuid oldA = supervisor->readers().at(a.id).instance;
  const QelUuid oldB = supervisor->readers().at(b.id).instance;
  // A new port alone is enough for a rebuild: `a` gets a new instance and its first reader,
  // readers[0], is stopped, while `b` keeps its instance.
  configs[0].port = 30006;
  supervisor->updateConnections();
  runQueued();
  EXPECT_NE(supervisor->readers().at(a.id).instance, oldA);
  EXPECT_EQ(supervisor->readers().at(b.id).instance, oldB);
  EXPECT_EQ(readers[0]->stops, 1);
  EXPECT_FALSE(supervisor->isCurrentReader(a.id, oldA));

  // Once quitting, a request posts no pass at all, so the added NMEA source gets no reader.
  terminating = true;
  configs.push_back(source(QelNetworkConfigType::nmeaTcp));
  supervisor->updateConnections();
  EXPECT_TRUE(queued.empty());
  supervisor->stopAll();
  EXPECT_TRUE(supervisor->readers().empty());
  // Three builds in all: the first `a`, `b`, and the second `a` after the port change.
  EXPECT_EQ(readers.size(), 3u);
  // The first `a` was stopped by its restart and must not be stopped again by stopAll(); the other
  // two get their one stop there.
  for (const auto& reader : readers) EXPECT_EQ(reader->stops, 1);
}

TEST_F(SourceSupervisorTest, TablesFollowTheCurrentBuildTheTrackLimitAndThePruning) {
  auto box = source(QelNetworkConfigType::adsbTcp);
  auto api = source(QelNetworkConfigType::adsbJson);
  configs = {box, api};
  supervisor->updateConnections();
  runQueued();
  auto& statuses = supervisor->statuses();
  const QelUuid instance = supervisor->readers().at(box.id).instance;

  // A state reported under an instance that is not the current one is dropped, so the source stays
  // at the connecting state that followed the pass.
  statuses.applyTcpState(QelTcpReader::State::connected(), box,
                         QelUuid::random());  // another build
  EXPECT_EQ(statuses.status().at(box.id), QelSourceStatus::connecting());
  statuses.applyTcpState(QelTcpReader::State::connected(), box, instance);
  EXPECT_EQ(statuses.status().at(box.id), QelSourceStatus::connected());

  // The track limit's note goes only beside a connected state, and away once released.
  capNotes = {{box.id, "left out"}, {api.id, "left out"}};
  // Both sources have a note, but `api` has not reported a connection: writing its note would
  // wrongly show it as connected.
  statuses.refreshTrackCapNotes({{box.id, 3}, {api.id, 2}});
  EXPECT_EQ(statuses.status().at(box.id), QelSourceStatus::connected("left out"));
  EXPECT_EQ(statuses.status().at(api.id), QelSourceStatus::connecting());
  // Cleared before the release, since the connected hook reads this map and would otherwise still
  // hand out the note.
  capNotes.clear();
  statuses.releaseTrackCapNotes({box.id, api.id});
  EXPECT_EQ(statuses.status().at(box.id), QelSourceStatus::connected());
  EXPECT_EQ(statuses.status().at(api.id), QelSourceStatus::connecting());

  statuses.noteLastHeard(box.id, clock->now());
  statuses.noteLastHeard(api.id, clock->now());
  // Counted under the current instance of `api`, so that there are figures for the switch-off
  // below to remove.
  statuses.countInternetBytes(100, 1, api.id, supervisor->readers().at(api.id).instance);
  ASSERT_TRUE(statuses.internetSources().contains(api.id));

  // Off with the internet switch: the internet source keeps its status and last-heard time, not
  // its figures; a removed source keeps nothing.
  internetOn = false;
  // One pass meets both cases: `box` is gone from the list, while `api` is still listed but not
  // allowed to run.
  configs = {api};
  // Taken just before the pass, so the notices of the earlier steps do not count.
  const int notices = statusNotices;
  supervisor->updateConnections();
  runQueued();
  EXPECT_EQ(statuses.status().at(api.id), QelSourceStatus::off());
  EXPECT_TRUE(statuses.lastHeard().contains(api.id));
  EXPECT_FALSE(statuses.internetSources().contains(api.id));
  EXPECT_FALSE(statuses.status().contains(box.id));
  EXPECT_FALSE(statuses.lastHeard().contains(box.id));
  EXPECT_EQ(statusNotices, notices + 2);  // the pruning, then the off state
}

}  // namespace source_supervisor_test
