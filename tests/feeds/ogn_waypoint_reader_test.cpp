// The OGN reader against a scripted APRS-IS server on 127.0.0.1 with a loaded device database:
// beacons become glider waypoints with their parsed fields and times, the owners' wishes drop or
// strip reports, status beacons carry no position, the full-feed port is refused, and stopping
// neither waits out a download nor a lagging main thread.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <variant>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "feeds/aprs/aprs_is_protocol.h"
#include "feeds/ogn/ogn_waypoint_reader.h"
#include "tests/support/loopback_tcp_server.h"

namespace ogn_waypoint_reader_test {

using Reader = QelOgnWaypointReader;
using Response = QelOgnDeviceDatabase::Response;

const QelDate kNow = QelDate::fromUnixSeconds(1717243200);  // 12:00:00 UTC
const QelLocation kHome{48, 11};

class OgnWaypointReaderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Reader> makeReader(uint16_t port, std::optional<QelLocation> centre = kHome) {
    devices = std::make_shared<QelOgnDeviceDatabase>(
        "", "https://ddb.example/download/?j=1&t=1", [](const QelOgnDeviceDatabase::Request&) {
          return Response{Response::Outcome::answered, 200,
                          R"([{"device_type":"F","device_id":"DD1234","registration":"D-1234","cn":"K1"},)"
                          R"({"device_type":"F","device_id":"BB0001","identified":"N","registration":"D-HIDE"}])",
                          {}, {}};
        });
    devices->download(true, kNow);
    return readerOver(devices, port, centre);
  }

  // A reader over `database` whose reports go to `waypoints` and `log`.
  std::unique_ptr<Reader> readerOver(std::shared_ptr<QelOgnDeviceDatabase> database, uint16_t port,
                                     std::optional<QelLocation> centre = kHome,
                                     std::shared_ptr<QelMainThreadHandoff> handoff = nullptr) {
    Reader::Handlers handlers;
    handlers.waypoint = [this](const QelWaypoint& waypoint) { waypoints.push_back(waypoint); };
    handlers.event = [this](const Reader::Event& event) {
      if (const auto* database = std::get_if<Reader::DeviceDatabase>(&event))
        log.push_back(database->ready ? "database ready" : "database not ready");
      else if (std::holds_alternative<Reader::RefusedFullFeed>(event))
        log.push_back("refused full feed");
      else if (std::holds_alternative<QelAprsIsProtocol::WaitingForCentre>(
                   std::get<QelAprsIsWaypointReader::Event>(event)))
        log.push_back("waiting for centre");
      else
        log.push_back("session");
    };
    handlers.invalidLine = [this](const std::string& line) { log.push_back("invalid " + line); };
    Reader::Options options;
    options.centre = centre;
    options.clock = clock;
    options.handoff = std::move(handoff);
    options.retryDelayScale = 0.01;
    return std::make_unique<Reader>(Reader::Settings{"127.0.0.1", port, 50, "2.1", "TOLVAB12C", true},
                                    std::move(database), std::move(handlers), options);
  }

  QelLoopbackTcpServer server;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelOgnDeviceDatabase> devices;
  std::vector<QelWaypoint> waypoints;
  std::vector<std::string> log;
};

TEST_F(OgnWaypointReaderTest, BeaconsBecomeGliderWaypointsAsTheOwnersWish) {
  auto reader = makeReader(server.port());
  reader->start();
  reader->start();
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return server.received(0) == "user TOLVAB12C pass -1 vers Tolvane 2.1 filter r/48.000/11.000/50\r\n";
  })) << server.received(0);
  EXPECT_EQ(server.acceptedCount(), 1);
  // Each start reports the database; both reports come before any line is sent, so the log's
  // order does not depend on which arrives first.
  ASSERT_TRUE(qelRunEventsUntil([&] { return log.size() >= 2; }));
  server.sendTo(0,
                // Known device, two seconds before reception.
                "FLRDD1234>OGFLR,qAS,LFNW:/115958h4807.00N/01100.00E'086/007/A=000607 id0ADD1234 -019fpm +0.4rot\r\n"
                // Stealth.
                "FLRDD5678>OGFLR,qAS,LFNW:/115958h4807.00N/01100.00E'086/007/A=000607 id8ADD5678\r\n"
                // No tracking.
                "FLRDD9999>OGFLR,qAS,LFNW:/115958h4807.00N/01100.00E'086/007/A=000607 id4ADD9999\r\n"
                // Not to be identified; stamped 30 s after reception.
                "FLRBB0001>OGFLR,qAS,LFNW:/120030h4807.00N/01100.00E'000/000/A=001000 id0ABB0001 Name=\"Jo\"\r\n"
                // A receiver's status beacon.
                "LFNW>OGNSDR,TCPIP*,qAC,GLIDERN1:>115958h v0.2.8.RPI-GPU CPU:0.5\r\n"
                "no header here\r\n");
  ASSERT_TRUE(qelRunEventsUntil([&] { return waypoints.size() >= 3 && log.size() >= 3; }));
  reader->stop();
  EXPECT_EQ(log, (std::vector<std::string>{"database ready", "database ready", "invalid no header here"}));
  ASSERT_EQ(waypoints.size(), 3u);

  const QelWaypoint& known = waypoints[0];
  EXPECT_EQ(known.sender, "FLRDD1234");
  EXPECT_EQ(known.id.size(), 36u);
  EXPECT_EQ(known.created, QelDate::fromUnixSeconds(1717243200 - 2));
  EXPECT_EQ(known.altitude, 607);
  EXPECT_EQ(known.speed, 7);
  EXPECT_EQ(known.heading, 86);
  ASSERT_TRUE(known.location);
  EXPECT_NEAR(known.location->latitude, 48 + 7.0 / 60, 1e-9);
  EXPECT_FALSE(known.callsign || known.aircraft || known.station || known.relayed || known.adsc);
  ASSERT_TRUE(known.glider);
  EXPECT_EQ(known.glider->address, "DD1234");
  EXPECT_EQ(known.glider->climbRate, -19);
  EXPECT_EQ(known.glider->registration, "D-1234");
  EXPECT_EQ(known.glider->competitionNumber, "K1");

  const QelWaypoint& hidden = waypoints[1];
  EXPECT_EQ(hidden.sender, "FLRBB0001");
  EXPECT_EQ(hidden.created, kNow);
  ASSERT_TRUE(hidden.glider);
  EXPECT_EQ(hidden.glider->identified, false);
  EXPECT_FALSE(hidden.glider->registration || hidden.glider->fanetName);

  const QelWaypoint& status = waypoints[2];
  EXPECT_EQ(status.sender, "LFNW");
  EXPECT_EQ(status.created, QelDate::fromUnixSeconds(1717243200 - 2));
  EXPECT_FALSE(status.location || status.altitude || status.speed || status.heading);
  ASSERT_TRUE(status.glider);
  EXPECT_EQ(status.glider->toCall, "OGNSDR");
}

TEST_F(OgnWaypointReaderTest, WithoutACentreItWaitsAndConnectsAroundTheFirstLocation) {
  auto reader = makeReader(server.port(), std::nullopt);
  reader->start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return log.size() >= 2; }));
  reader->updateCentre(std::nullopt);
  EXPECT_EQ(reader->session()->snapshot().session, false);
  reader->updateCentre(QelLocation{47.5, 8.25});
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return server.received(0) == "user TOLVAB12C pass -1 vers Tolvane 2.1 filter r/47.500/8.250/50\r\n";
  })) << server.received(0);
  reader->stop();
  EXPECT_EQ(reader->session(), nullptr);
  EXPECT_EQ(log[0], "database ready");
  EXPECT_NE(std::find(log.begin(), log.end(), "waiting for centre"), log.end());
}

TEST_F(OgnWaypointReaderTest, TheFullFeedPortIsRefusedWithoutLoadingOrConnecting) {
  auto reader = makeReader(Reader::kFullFeedPort);
  reader->start();
  reader->start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return log.size() >= 2; }));
  reader->stop();
  EXPECT_EQ(log, (std::vector<std::string>{"refused full feed", "refused full feed"}));
  EXPECT_EQ(reader->session(), nullptr);
}

// Stopping does not wait out the database's download: the download is told to end.
TEST_F(OgnWaypointReaderTest, StoppingCancelsTheDatabaseDownload) {
  std::atomic<bool> asked = false, sawCancel = false;
  auto slow = std::make_shared<QelOgnDeviceDatabase>("", "https://ddb.example/", [&](const auto& request) {
    asked = true;
    for (int i = 0; i < 1000 && !(request.cancelled && request.cancelled->load()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sawCancel = request.cancelled && request.cancelled->load();
    return Response{Response::Outcome::cancelled, 0, {}, {}, {}};
  });
  Reader reader(Reader::Settings{"127.0.0.1", server.port(), 50, "2.1", "TOLVAB12C", true}, slow, {}, {});
  reader.start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return asked.load(); }));
  reader.stop();
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(slow->isLoaded());
}

// The cached list is read off the starting thread, and the client connects only once it is in:
// a beacon sent the moment the connection opens is judged against the list, not dropped while
// the database loads.
TEST_F(OgnWaypointReaderTest, TheClientConnectsOnceTheCachedListIsIn) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path ogn = folder.path().toStdString();
  std::ofstream(ogn / "ddb.json") << R"([{"device_type":"F","device_id":"DD1234","registration":"D-1234"}])";
  // Downloaded a minute ago: no download is due.
  std::ofstream(ogn / "state.json") << R"({"downloaded":)" << kNow.sinceReference - 60 << "}";
  std::atomic<bool> fetched = false;
  auto cached = std::make_shared<QelOgnDeviceDatabase>(ogn, "https://ddb.example/", [&](const auto&) {
    fetched = true;
    return Response{Response::Outcome::failed, 0, {}, {}, "offline"};
  });
  server.setScript("FLRDD1234>OGFLR,qAS,LFNW:/115958h4807.00N/01100.00E'086/007/A=000607 id0ADD1234\r\n");
  auto reader = readerOver(cached, server.port());
  reader->start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return !waypoints.empty() && log.size() >= 2; }));
  reader->stop();
  ASSERT_TRUE(waypoints[0].glider);
  EXPECT_EQ(waypoints[0].glider->registration, "D-1234");
  EXPECT_EQ(log, (std::vector<std::string>{"database ready", "database ready"}));
  EXPECT_FALSE(fetched);
}

// The refresh ends by handing its result to the main thread; stopped from that thread while it
// lags, the reader must not wait for the hand-over it is itself holding up.
TEST_F(OgnWaypointReaderTest, StoppingWhileTheMainThreadLagsDoesNotWaitForTheRefreshsReport) {
  auto mainThread = std::make_shared<QelManualExecutor>();
  // Room for two reports: the third holds its sender until the main thread runs them.
  auto handoff = std::make_shared<QelMainThreadHandoff>(2, mainThread);
  std::string flood;
  for (int i = 0; i < 20; ++i) flood += "no header here\r\n";
  server.setScript(flood);
  // The download answers once the client's lines fill the hand-over, so the refresh's report
  // finds it full.
  auto database = std::make_shared<QelOgnDeviceDatabase>("", "https://ddb.example/", [&](const auto&) {
    QDeadlineTimer deadline(10000);
    while (handoff->pendingCount() < 3 && !deadline.hasExpired()) std::this_thread::yield();
    return Response{Response::Outcome::answered, 200, R"([{"device_type":"F","device_id":"DD1234"}])", {}, {}};
  });
  auto reader = readerOver(database, server.port(), kHome, handoff);
  reader->start();
  // The database's first report, two lines, and the refresh's report waiting behind them.
  ASSERT_TRUE(qelRunEventsUntil([&] { return handoff->pendingCount() >= 4; })) << handoff->pendingCount();

  auto stopped = std::async(std::launch::async, [&] { reader->stop(); });
  const bool ended = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The main thread catches up (which also lets a stop go that waited for it).
  QDeadlineTimer deadline(10000);
  while (stopped.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && !deadline.hasExpired())
    mainThread->runAll();
  ASSERT_TRUE(ended) << "stop() waited for the lagging main thread";
  EXPECT_TRUE(database->isLoaded());
  EXPECT_EQ(reader->session(), nullptr);
  // Nothing posted before the stop runs after it.
  mainThread->runAll();
  EXPECT_TRUE(log.empty());
}

}  // namespace ogn_waypoint_reader_test
