/*
 * Checks how values from a source's reader cross from its own thread to the world on the main
 * thread. A build's callbacks put their values into one hand-over, which a manual executor drains
 * when the test says so, and a recording target logs what arrives. The target is reached through a
 * box that can be cleared when the world goes away, and stop() ends the hand-over itself. The
 * tests therefore queue values, then stop, clear or drain, and compare the log for order and
 * content.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/decimal_text.h"
#include "common/executor.h"
#include "feeds/adsb/adsb_waypoint_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/world/world_parts_fixtures.h"
#include "world/reader_callbacks.h"

namespace {

using world_parts_fixtures::source;

// Records what reaches the world, in order.
class RecordingWorld final : public QelReaderCallbackTarget {
 public:
  // The log line holds the sender, source name and configuration name, so a test can see both the
  // order and which copy of the configuration was used.
  void ingest(const QelWaypoint& waypoint, QelWorldSourceName source,
              const QelNetworkConfig& config) override {
    log.push_back("ingest " + waypoint.sender + " " + std::string(qelWorldSourceNameRawValue(source)) +
                  " " + config.name);
  }
  void applyTcpState(const QelTcpReader::State& state, const QelNetworkConfig& config,
                     const QelUuid& instance) override {
    // The state's kind is logged as its number; tests build the expected text with the same cast,
    // so reordering the enum does not break them.
    log.push_back("tcp " + std::to_string(static_cast<int>(state.kind)) + " " + config.name);
    instances.push_back(instance);
  }
  void applyPollState(const QelHttpPollReader::State&, const QelNetworkConfig&, const QelUuid& configId,
                      const QelUuid& instance) override {
    log.push_back("poll");
    ids.push_back(configId);
    instances.push_back(instance);
  }
  void applyPollBudget(const QelPollState&, const QelUuid& configId, const QelUuid& instance) override {
    log.push_back("budget");
    ids.push_back(configId);
    instances.push_back(instance);
  }
  void countInternetBytes(int64_t bytes, double seconds, const QelUuid& configId,
                          const QelUuid& instance) override {
    // Six fixed decimals make the text predictable: 5.0 seconds is logged as "5.000000".
    log.push_back("bytes " + std::to_string(bytes) + " " + qelFixedDecimalText(seconds, 6));
    ids.push_back(configId);
    instances.push_back(instance);
  }
  void applyAdsbDocument(const QelAdsbJsonDocument&, const QelUuid& configId, const QelUuid& instance) override {
    log.push_back("document");
    ids.push_back(configId);
    instances.push_back(instance);
  }
  void applyLocation(const QelLocation& location) override {
    log.push_back("location " + qelFixedDecimalText(location.latitude, 6));
  }
  void handleRawLine(const std::string& line, QelDate time, const QelNetworkConfig& config) override {
    log.push_back("raw " + line + " " + qelFixedDecimalText(time.sinceReference, 6) + " " + config.name);
  }

  std::vector<std::string> log;
  // Filled by the TCP, poll, budget, byte and document calls. Waypoints, locations and raw lines
  // carry no instance, so they add nothing here.
  std::vector<QelUuid> instances;
  // Filled by the same calls except the TCP state, which brings its whole configuration instead of
  // an identifier.
  std::vector<QelUuid> ids;
};

QelWaypoint waypoint(std::string sender) {
  QelWaypoint w;
  w.id = QelUuid::random().text();
  w.sender = std::move(sender);
  return w;
}

// Builds the callbacks of one source named "Roof" around a recording world and a hand-driven main
// thread.
class WorldPartsCallbacksTest : public testing::Test {
 protected:
  void SetUp() override {
    config = source(QelNetworkConfigType::adsbTcp);
    // The name is set before the callbacks are built, because they keep the configuration as it is
    // at that moment.
    config.name = "Roof";
    callbacks = std::make_unique<QelReaderCallbacks>(box, config, instance, main);
  }

  std::shared_ptr<QelManualExecutor> main = std::make_shared<QelManualExecutor>();
  RecordingWorld world;
  // Declared after the world whose address it takes, since members are initialised in order of
  // declaration. The callbacks come last and are destroyed first.
  std::shared_ptr<QelWorldBox> box = std::make_shared<QelWorldBox>(&world);
  QelNetworkConfig config;
  QelUuid instance = QelUuid::random();
  std::unique_ptr<QelReaderCallbacks> callbacks;
};

TEST_F(WorldPartsCallbacksTest, ValuesOfOneReaderArriveInOrderOnTheMainThread) {
  auto onWaypoint = callbacks->waypoint(QelWorldSourceName::adsb);
  auto onState = callbacks->tcpState();
  std::thread reader([&] {
    onState(QelTcpReader::State::connecting());
    // The waypoint callback reaches the world on whichever thread calls it, so it has to be posted
    // through the hand-over. The state callback posts by itself. Each waypoint is moved into its
    // own closure, as the loop is long over when it runs.
    for (int i = 0; i < 10; ++i)
      callbacks->handoff()->post([onWaypoint, w = waypoint("A" + std::to_string(i))] { onWaypoint(w); });
    onState(QelTcpReader::State::connected());
  });
  reader.join();
  EXPECT_TRUE(world.log.empty());  // nothing runs on the reader's thread
  main->runAll();
  // Ten waypoints between two states. The first state is entry 0, so waypoint i is found at i + 1.
  ASSERT_EQ(world.log.size(), 12u);
  EXPECT_EQ(world.log.front(), "tcp " + std::to_string(static_cast<int>(QelTcpReader::State::Kind::connecting)) + " Roof");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(world.log[size_t(i) + 1], "ingest A" + std::to_string(i) + " adsb Roof");
  // Two entries, one for each TCP state.
  EXPECT_EQ(world.instances, (std::vector<QelUuid>{instance, instance}));
}

TEST_F(WorldPartsCallbacksTest, CallbacksDescribeTheSourceAsItWasBuilt) {
  auto onWaypoint = callbacks->waypoint(QelWorldSourceName::uat);
  auto onDocument = callbacks->adsbDocument();
  config.name = "Renamed";  // the world's current record changes; the build's copy does not
  // Capturing by reference works because the queue is drained before this test returns.
  callbacks->handoff()->post([&] { onWaypoint(waypoint("X")); });
  callbacks->pollState()(QelHttpPollReader::State::polling());
  callbacks->pollBudget()(QelPollState{});
  callbacks->byteCount()(2048, 5.0);
  callbacks->handoff()->post([&] { onDocument(QelAdsbJsonDocument{}); });
  main->runAll();
  EXPECT_EQ(world.log, (std::vector<std::string>{"ingest X uat Roof", "poll", "budget",
                                                 "bytes 2048 5.000000", "document"}));
  // Renaming left the identifier alone, so it still matches the one the callbacks were built with.
  for (const QelUuid& id : world.ids) EXPECT_EQ(id, config.id);
  for (const QelUuid& carried : world.instances) EXPECT_EQ(carried, instance);
}

TEST_F(WorldPartsCallbacksTest, AWorldThatIsGoneReceivesNothing) {
  auto onWaypoint = callbacks->waypoint(QelWorldSourceName::adsb);
  callbacks->handoff()->post([&] { onWaypoint(waypoint("BEFORE")); });
  callbacks->tcpState()(QelTcpReader::State::connected());
  // Two values are already queued at this point. The world is looked up when a value is delivered,
  // not when it is posted, so these are lost as well.
  box->clear();
  // Called directly, without the hand-over, to show that the callback itself finds the box empty.
  onWaypoint(waypoint("AFTER"));
  main->runAll();  // the hops run, and reach no world
  EXPECT_TRUE(world.log.empty());
  EXPECT_EQ(main->pendingCount(), 0u);
}

TEST_F(WorldPartsCallbacksTest, NothingRunsAfterStop) {
  auto onWaypoint = callbacks->waypoint(QelWorldSourceName::adsb);
  auto onState = callbacks->tcpState();
  const auto handoff = callbacks->handoff();
  // Accepted before the stop but not yet run; stopping discards what is waiting as well as what
  // comes later.
  handoff->post([&] { onWaypoint(waypoint("QUEUED")); });
  callbacks->stop();
  // post() returns false once the hand-over has stopped, so a reader can tell that its value was
  // refused.
  EXPECT_FALSE(handoff->post([&] { onWaypoint(waypoint("LATE")); }));
  onState(QelTcpReader::State::closed());
  main->runAll();
  EXPECT_TRUE(world.log.empty());

  // Callbacks that outlive their build report into nothing.
  callbacks.reset();
  onState(QelTcpReader::State::connected());
  main->runAll();
  EXPECT_TRUE(world.log.empty());
}

// The decoder posts each report once, into the build's hand-over, where it keeps its place among
// the transport's values: a report read before the connection closed reaches the world before the
// close does.
TEST_F(WorldPartsCallbacksTest, AReaderPostsEachReportOnceThroughTheBuildsHandOver) {
  auto bytes = std::make_shared<QelFakeDataReader>();
  // The reader gets the build's own hand-over, so its reports queue up together with the
  // connection states.
  QelAdsbWaypointReader reader(callbacks->waypoint(QelWorldSourceName::adsb), QelReaderCallbacks::ignoredLine(),
                               bytes, QelSystemClock::shared(), callbacks->handoff());
  reader.start();
  auto onState = callbacks->tcpState();
  // Two complete lines in one chunk, so two reports are posted before the closing state and one
  // after it: four values waiting in total.
  bytes->feed("{\"hex\":\"a1b2c3\"}\n{\"hex\":\"a1b2c4\"}\n");
  onState(QelTcpReader::State::closed());
  bytes->feed("{\"hex\":\"a1b2c5\"}\n");
  EXPECT_EQ(callbacks->pendingCount(), 4u);  // every value waits in the one hand-over
  EXPECT_EQ(main->pendingCount(), 1u);       // behind a single drain
  main->runAll();
  const std::string closed = "tcp " + std::to_string(static_cast<int>(QelTcpReader::State::Kind::closed)) + " Roof";
  // The senders are the hex addresses in capitals: "a1b2c3" arrives as "A1B2C3".
  EXPECT_EQ(world.log, (std::vector<std::string>{"ingest A1B2C3 adsb Roof", "ingest A1B2C4 adsb Roof", closed,
                                                 "ingest A1B2C5 adsb Roof"}));
  EXPECT_EQ(main->pendingCount(), 0u);

  // The reader's stop is the build's: nothing queued afterwards reaches the world.
  bytes->feed("{\"hex\":\"a1b2c6\"}\n");
  // Stopping the reader stops the shared hand-over, so the report just fed and the state that
  // follows are both dropped and the log stays at four.
  reader.stop();
  onState(QelTcpReader::State::connected());
  main->runAll();
  EXPECT_EQ(world.log.size(), 4u);
}

// Raw lines cross like every other value of the build, so a lagging main thread (or the world's
// closed intake gate, while the history's inbox is full) holds their reader back too.
TEST_F(WorldPartsCallbacksTest, InvalidLinesChangeNothingAndRawLinesCrossTheBuildsHandOver) {
  // Shared by all builds and tied to no world, so it has nothing to post to.
  QelReaderCallbacks::ignoredLine()("garbage");
  EXPECT_EQ(main->pendingCount(), 0u);

  const std::string line = "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24";
  auto rawLine = callbacks->rawLine();
  // Unlike a waypoint callback, this one posts by itself and can be called straight from the
  // reader's thread.
  std::thread reader([&] { rawLine(line, QelDate::fromReferenceSeconds(5)); });
  reader.join();
  EXPECT_EQ(callbacks->pendingCount(), 1u);
  EXPECT_TRUE(world.log.empty());
  main->runAll();
  // The line arrives unchanged and with the time the reader gave it, not the time of delivery.
  EXPECT_EQ(world.log, (std::vector<std::string>{"raw " + line + " 5.000000 Roof"}));

  callbacks->stop();
  rawLine(line, QelDate::fromReferenceSeconds(6));
  main->runAll();
  EXPECT_EQ(world.log.size(), 1u);
}

TEST_F(WorldPartsCallbacksTest, LocationFixesHopInOrder) {
  // Location fixes belong to no source, so they have a hand-over of their own, made from the same
  // box and main thread.
  QelLocationCallback location(box, main);
  auto handler = location.handler();
  handler(QelLocation{1, 2});
  handler(QelLocation{3, 4});
  main->runAll();
  // Only latitudes are logged, so 1 and 3 stand for the two fixes in the order they were sent.
  EXPECT_EQ(world.log, (std::vector<std::string>{"location 1.000000", "location 3.000000"}));
  location.stop();
  handler(QelLocation{5, 6});
  main->runAll();
  // Still two: the fix sent after stop() was not delivered.
  EXPECT_EQ(world.log.size(), 2u);
}

}  // namespace
