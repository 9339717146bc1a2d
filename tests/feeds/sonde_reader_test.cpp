// The sonde reader: the callback each line leads to, a restart after a stop, and a balloon's
// flight end to end over a loopback TCP connection.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/decimal_text.h"
#include "common/executor.h"
#include "common/qt/main_queue.h"
#include "feeds/sonde/sonde_waypoint_reader.h"
#include "sources/tcp_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace sonde_reader_test {

// Drives the reader from both ends: a fake source supplies text, and the callbacks are recorded as
// short event strings that can be compared in order. The fixture holds callbacks back in a manual
// executor until a test runs them, which makes the gap between reading a line and delivering it
// testable. The last test swaps the fakes for a real TCP reader and the Qt event loop.
const QelDate kNow = QelDate::fromUnixSeconds(1714564800);

class SondeReaderTest : public ::testing::Test {
 protected:
  // The callbacks capture the fixture, and the reader shares its source, clock and executor, so a
  // test can watch and drive them while the reader runs.
  std::unique_ptr<QelSondeWaypointReader> makeReader() {
    return std::make_unique<QelSondeWaypointReader>(
        [this](const QelWaypoint& w) { events.push_back("waypoint " + w.sender); },
        [this](const std::string& line) { events.push_back("invalid " + line); }, source, clock,
        std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound, callbacks));
  }

  // Delivery takes two steps, the source handing text over and the executor running what was
  // queued. Tests that need the state in between call the source directly.
  void feed(const std::string& text) {
    source->feed(text);
    callbacks->runAll();
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<std::string> events;
};

TEST_F(SondeReaderTest, EachLineLeadsToOneCallbackOrNone) {
  auto reader = makeReader();
  reader->start();
  reader->start();  // harmless
  EXPECT_EQ(source->starts, 1);
  // A line of nothing but blanks leads to no callback, not even the invalid one.
  feed(" \t \r\n");
  feed("x\n");
  // An invalid line is reported with its blanks kept and only the line end removed.
  feed(" {\"id\":\"S1\"} \n");
  feed("{\"id\":\" S1234567 \",\"type\":\"RS41\"}\r\n");
  EXPECT_EQ(events, (std::vector<std::string>{"invalid x", "invalid  {\"id\":\"S1\"} ", "waypoint S1234567"}));
}

TEST_F(SondeReaderTest, AStoppedReaderDeliversNothingAndStartsAgain) {
  auto reader = makeReader();
  reader->start();
  source->feed("{\"id\":\"S1\",\"type\":\"RS41\"}\n");  // handed over, not yet delivered
  reader->stop();
  callbacks->runAll();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(source->running);

  reader->start();
  EXPECT_TRUE(source->running);
  feed("{\"id\":\"S2\",\"type\":\"RS41\"}\n");
  // Only S2 arrives: the report dropped by the stop does not come back with the restart.
  EXPECT_EQ(events, (std::vector<std::string>{"waypoint S2"}));
}

TEST(SondeReaderEndToEnd, AFlightOverTcpReachesTheMainThreadInOrder) {
  qelEnsureTestApplication();
  // Ascent, burst at 30 km, descent and a landing: one report a second.
  std::string script;
  double altitude = 1000;
  for (int i = 0; i < 300; ++i) {
    const bool rising = i < 150;
    const double climb = rising ? 5.0 : (i < 290 ? -15.0 : 0.0);
    altitude += climb;
    script += "{\"id\":\"S7654321\",\"type\":\"RS41\",\"frame\":" + std::to_string(i) +
              ",\"lat\":52.0,\"lon\":5.0,\"alt\":" + qelFixedDecimalText(altitude, 6) +
              ",\"vel_v\":" + qelFixedDecimalText(climb, 6) + "}\n";
    // Hits i = 0, 50, 100, 150, 200 and 250, which makes the six invalid lines expected below.
    if (i % 50 == 0) script += "garbage\n";
  }
  QelLoopbackTcpServer server;
  server.setScript(script);
  std::vector<int64_t> frames;
  int invalid = 0;
  bool offMainThread = false;
  QelSondeWaypointReader reader(
      [&](const QelWaypoint& w) {
        // Once set, the flag stays set, so a single callback on the wrong thread fails the test.
        offMainThread |= !qelIsMainThread();
        // A missing frame shows up as -1, which matches no expected index.
        frames.push_back(w.sonde->frame.value_or(-1));
      },
      [&](const std::string&) { ++invalid; }, std::make_shared<QelTcpReader>("127.0.0.1", server.port()));
  reader.start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return frames.size() >= 300; }));
  reader.stop();
  ASSERT_EQ(frames.size(), 300u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(frames[size_t(i)], i);
  EXPECT_EQ(invalid, 6);
  EXPECT_FALSE(offMainThread);
}

}  // namespace sonde_reader_test
