// The Remote ID sniffer reader: what each kind of line reports and in which order, the ticks that
// release held messages on the clock, a restart that forgets the transmitters, the last hello read
// while the main thread lags, and a sniffer feed end to end over a loopback TCP connection.

#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/qt/main_queue.h"
#include "feeds/bluetooth/remote_id_waypoint_reader.h"
#include "sources/tcp_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"
#include "tests/support/remote_id_bytes.h"

namespace remote_id_reader_test {

using B = QelRemoteIdBytes;
// The fixture's manual clock starts here and moves just when a test advances it, so creation times
// can be compared exactly.
const QelDate kNow = QelDate::fromUnixSeconds(1'750'000'000.0);

// The text in `more` goes in as raw JSON members after a comma that is always written, so it must
// not be empty.
std::string frameLine(const B& message, const std::string& mac = "aa:bb:cc:dd:ee:01",
                      const std::string& more = R"("ctr":1)") {
  return R"({"v":1,"data":")" + qelHex(message.vector()) + R"(","mac":")" + mac + R"(",)" + more + "}";
}

class RemoteIdReaderTest : public ::testing::Test {
 protected:
  // By default the hand-over posts to the manual executor, so nothing reaches `events` until the
  // test runs the callbacks. A test that passes its own hand-over chooses the bound. The callbacks
  // capture the fixture, so the reader must not outlive it.
  std::unique_ptr<QelRemoteIdWaypointReader> makeReader(std::shared_ptr<QelMainThreadHandoff> handoff = nullptr) {
    return std::make_unique<QelRemoteIdWaypointReader>(
        [this](const QelWaypoint& w) {
          waypoints.push_back(w);
          // The message type after the sender tells apart a position (1) and a Basic ID (0) that
          // go out under the same name.
          events.push_back("waypoint " + w.sender + " " + std::to_string(*w.drone->lastMessageType));
        },
        [this](const std::string& text) { events.push_back("invalid " + text); },
        [this](const QelRemoteIdReceiverInfo& info) { events.push_back("hello " + info.summaryLines()); },
        "Box", QelRemoteIdAssembler::Settings{}, source, clock,
        handoff ? handoff : std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound, callbacks));
  }

  // Moves the clock on and runs the callbacks until `count` events have come (the tick runs on a
  // queue of its own).
  bool advanceUntil(double seconds, size_t count) {
    clock->advance(std::chrono::nanoseconds(int64_t(seconds * 1e9)));
    // This limit is in real time, unlike the manual clock, so a tick that never comes fails the
    // test instead of hanging it.
    QDeadlineTimer deadline(10000);
    for (;;) {
      callbacks->runAll();
      // `count` is the total in `events`, not the number of new ones, so a test clears the list
      // before it waits for one more.
      if (events.size() >= count) return true;
      if (deadline.hasExpired()) return false;
      std::this_thread::yield();
    }
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<std::string> events;
  std::vector<QelWaypoint> waypoints;
};

TEST_F(RemoteIdReaderTest, EachKindOfLineInOrder) {
  auto reader = makeReader();
  reader->start();
  reader->start();
  // The second start has to change nothing: the source was started once.
  EXPECT_EQ(source->starts, 1);
  const std::string basic = frameLine(B::basicId(1, "SN-1"));
  // A well-formed frame whose message type is undefined. The blanks around it must come back
  // unchanged in the invalid report.
  const std::string undecodable = " " + frameLine(B(7)) + "\t";
  // The blank line reports nothing. The position arrives before any identity and is held, then
  // goes out ahead of the Basic ID that names it, both as SN-1. The second copy of the Basic ID is
  // a repeat and is dropped. A line with both a hello and data counts as a hello.
  source->feed("  \t\n" + frameLine(B::location(47, 8)) + "\n" + basic + "\r\n" + basic + "\n" +
               "not json\n" + undecodable + "\n" +
               R"({"v":1,"hello":{"receiver":"9"},"data":"00","mac":"m"})" "\n" +
               R"({"v":2,"data":"00","mac":"m"})" "\n");
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{
                        "waypoint SN-1 1", "waypoint SN-1 0", "invalid not json",
                        "invalid " + undecodable,
                        "hello Receiver 9 \u00B7 no Bluetooth \u00B7 no Wi-Fi adapter",
                        R"(invalid {"v":2,"data":"00","mac":"m"})"}));
  ASSERT_EQ(waypoints.size(), 2u);
  EXPECT_EQ(waypoints[0].drone->heardBy, (std::set<std::string>{"Box"}));
  // The line has the address in lower case, while the record keeps it in upper case.
  EXPECT_EQ(waypoints[0].drone->addresses, (std::set<std::string>{"AA:BB:CC:DD:EE:01"}));
  EXPECT_EQ(waypoints[0].created, kNow);
  EXPECT_TRUE(reader->receiverInfo());
  reader->stop();
  // The last hello lasts as long as the run: stopping clears it.
  EXPECT_FALSE(reader->receiverInfo());
}

TEST_F(RemoteIdReaderTest, TicksReleaseHeldMessagesAndARestartForgets) {
  auto reader = makeReader();
  reader->start();
  source->feed(frameLine(B::location(47, 8)) + "\n");
  callbacks->runAll();
  // A position without an ID is held. Five seconds on the clock release it under its address key,
  // since no name has come.
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(advanceUntil(5, 1));
  EXPECT_EQ(events, std::vector<std::string>{"waypoint bt:AA:BB:CC:DD:EE:01 1"});

  // A restart begins with no transmitters: the same drone is held again.
  reader->stop();
  reader->start();
  events.clear();
  source->feed(frameLine(B::location(47, 9), "aa:bb:cc:dd:ee:01", R"("ctr":2)") + "\n");
  callbacks->runAll();
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(advanceUntil(5, 1));
  EXPECT_EQ(events, std::vector<std::string>{"waypoint bt:AA:BB:CC:DD:EE:01 1"});
  reader->stop();
  // Stopped: nothing ticks any more.
  source->feed(frameLine(B::basicId(1, "X")) + "\n");
  // Longer than the hold time, so a reader that still listened could release something. The one
  // event counted below is from before the stop.
  clock->advance(std::chrono::seconds(10));
  callbacks->runAll();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(RemoteIdReaderTest, TheLastHelloIsReadWhileTheReaderWaitsForALaggingMainThread) {
  // Room for two reports: the third holds the reader in the hand-over until the main thread runs.
  auto handoff = std::make_shared<QelMainThreadHandoff>(2, callbacks);
  auto reader = makeReader(handoff);
  reader->start();
  // One hello and six bad lines make seven reports, far more than the hand-over has room for.
  std::string lines = R"({"v":1,"hello":{"receiver":"9"}})" "\n";
  for (int i = 0; i < 6; ++i) lines += "not json " + std::to_string(i) + "\n";
  // Feeding blocks once the hand-over is full, so it needs a thread of its own while the test
  // thread plays the main thread.
  std::thread feeder([&] { source->feed(lines); });
  QDeadlineTimer deadline(10000);
  while (handoff->pendingCount() < 3 && !deadline.hasExpired()) std::this_thread::yield();
  // Two reports in the queue and the one the reader is waiting to hand over.
  ASSERT_EQ(handoff->pendingCount(), 3u);

  // Asked while the reader waits: the answer must not wait for the main thread.
  auto asked = std::async(std::launch::async, [&] { return reader->receiverInfo(); });
  // The result is only noted here. The queue has to be drained and the feeder joined first,
  // because leaving the test with a joinable thread would end the program.
  const bool answered = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The main thread catches up (which also lets a reader go that held the answer back).
  QDeadlineTimer drained(10000);
  while (events.size() < 7 && !drained.hasExpired()) callbacks->runAll();
  // The feeder can finish only after the loop above has made room for its last reports.
  feeder.join();
  ASSERT_TRUE(answered) << "receiverInfo() waited for the lagging main thread";
  EXPECT_EQ(asked.get(), (QelRemoteIdReceiverInfo{"9", std::nullopt, std::nullopt}));
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events.front(), "hello Receiver 9 \u00B7 no Bluetooth \u00B7 no Wi-Fi adapter");
  EXPECT_EQ(events.back(), "invalid not json 5");
  reader->stop();
}

TEST(RemoteIdReaderEndToEnd, SnifferFeedOverTcpReachesTheMainThreadInOrder) {
  qelEnsureTestApplication();
  std::string script = R"({"v":1,"hello":{"receiver":"2.0","bt":"hci0 up"}})" "\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    // Seventeen characters and the closing zero.
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", i >> 8, i & 0xFF);
    // The Basic ID comes first, so the position after it need not be held and goes out under the
    // serial number at once. Each transmitter thus gives two waypoints with the same sender. The
    // two lines end differently, CRLF and LF, so both endings go through the socket.
    script += frameLine(B::basicId(1, "SN" + std::to_string(i)), mac, R"("src":"bt5","addr":"random")") + "\r\n";
    script += frameLine(B::location(47, 8 + i * 1e-3), mac, R"("ctr":9,"rssi":-70)") + "\n";
    expected.push_back("SN" + std::to_string(i));
    expected.push_back("SN" + std::to_string(i));
  }
  QelLoopbackTcpServer server;
  server.setScript(script);

  std::vector<std::string> senders;
  std::optional<QelRemoteIdReceiverInfo> hello;
  bool offMainThread = false;
  auto tcp = std::make_shared<QelTcpReader>("127.0.0.1", server.port());
  // No clock or hand-over is passed, so the reader uses its defaults and reports arrive through
  // the Qt event loop. The invalid-line callback is left null.
  QelRemoteIdWaypointReader reader(
      [&](const QelWaypoint& w) {
        // Once set, the flag stays set, so a single report on another thread is enough to fail the
        // test.
        offMainThread |= !qelIsMainThread();
        senders.push_back(w.sender);
      },
      nullptr, [&](const QelRemoteIdReceiverInfo& info) { hello = info; }, "Box",
      QelRemoteIdAssembler::Settings{}, tcp);
  reader.start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return senders.size() >= expected.size(); }));
  reader.stop();
  EXPECT_EQ(senders, expected);
  EXPECT_EQ(hello, (QelRemoteIdReceiverInfo{"2.0", "hci0 up", std::nullopt}));
  EXPECT_FALSE(offMainThread);
}

}  // namespace remote_id_reader_test
