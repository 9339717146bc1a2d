// The AIS reader: the callbacks each line leads to, safety messages with their sentences, the
// waypoint's units and rounding, an unfinished message that does not survive a stop, and a feed
// end to end over a loopback TCP connection.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/qt/main_queue.h"
#include "feeds/ais/ais_waypoint_reader.h"
#include "sources/tcp_reader.h"
#include "tests/feeds/ais/ais_sentences.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace ais_reader_test {

using ais_test::Bits;
using ais_test::header;

// Pushes text lines into the reader and records which handlers it calls, in what order and with
// what waypoint. The fixture replaces the outside world: a fake source supplies the text, a manual
// clock the time, and a manual executor holds callbacks until the test runs them, so those tests
// are deterministic. Handlers append to `events` and `waypoints`, which the tests then compare.
// One test calls makeWaypoint alone, and the last one uses a real socket and the main thread's
// event loop.
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

Bits staticReport() {
  // The 424 bits need 71 payload characters and 2 fill bits, so splitting in two gives parts of 36
  // and 35 characters.
  Bits b = header(5, 244000001);
  b.textAt(70, "PDAB", 7).textAt(112, "NORDIC STAR", 20).resize(424);
  return b;
}

Bits safetyBroadcast() {
  Bits b = header(14, 2442);
  b.textAt(40, "ICE IN FAIRWAY", 14);
  return b;
}

class AisReaderTest : public ::testing::Test {
 protected:
  // Handlers capture the fixture by `this`; the readers are locals of the test bodies and so are
  // gone before the members they write to. Passing false leaves a handler unset, which lets a test
  // see where its calls go instead.
  std::unique_ptr<QelAisWaypointReader> makeReader(bool withSafety = true, bool withLine = true) {
    QelAisWaypointReader::Handlers handlers;
    handlers.waypoint = [this](const QelWaypoint& w) {
      waypoints.push_back(w);
      events.push_back("waypoint " + w.sender);
    };
    if (withSafety)
      handlers.safetyMessage = [this](const QelWaypoint& w, const std::vector<std::string>& lines) {
        waypoints.push_back(w);
        safetyLines = lines;
        events.push_back("safety " + w.sender);
      };
    if (withLine)
      handlers.line = [this](const std::string& text, QelDate when) {
        events.push_back("line " + text);
        // The clock is never advanced in these tests, so the line's time must match it exactly.
        EXPECT_EQ(when, clock->now());
      };
    handlers.invalidLine = [this](const std::string& text) { events.push_back("invalid " + text); };
    return std::make_unique<QelAisWaypointReader>(std::move(handlers), source, clock,
                                                  std::make_shared<QelMainThreadHandoff>(
                                                      QelMainThreadHandoff::kDefaultBound, callbacks));
  }

  // Adds the line ending itself, then runs the queued callbacks, so `events` is up to date when
  // this returns.
  void feed(const std::string& text) {
    source->feed(text + "\n");
    callbacks->runAll();
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<std::string> events;
  std::vector<QelWaypoint> waypoints;
  std::vector<std::string> safetyLines;
};

TEST_F(AisReaderTest, EachLineLeadsToItsCallbacks) {
  auto reader = makeReader();
  reader->start();
  // Twenty characters reach six characters into the payload, so the line lacks its fill field and
  // carries a made-up checksum.
  const std::string bad = ais_test::sentence(staticReport()).substr(0, 20) + "*00";
  const auto parts = ais_test::sentences(staticReport(), 2, "4");
  feed("   ");
  feed("$GPRMC,1*00");
  feed(bad);
  feed(parts[0]);
  feed(parts[1]);
  // Every line is reported first, even a blank or a foreign one. The damaged line adds an invalid
  // event after it, and the first half of the message adds nothing until the second completes it.
  EXPECT_EQ(events, (std::vector<std::string>{"line    ", "line $GPRMC,1*00", "line " + bad, "invalid " + bad,
                                              "line " + parts[0], "line " + parts[1], "waypoint 244000001"}));
  ASSERT_EQ(waypoints.size(), 1u);
  const QelWaypoint& w = waypoints[0];
  // The waypoint's callsign is the vessel's name, while the radio callsign stays in the vessel
  // data.
  EXPECT_EQ(w.callsign, "NORDIC STAR");
  EXPECT_EQ(w.vessel->callsign, "PDAB");
  EXPECT_FALSE(w.location);
  EXPECT_FALSE(w.speed);
  EXPECT_FALSE(w.heading);
  EXPECT_EQ(w.created, kNow);
  EXPECT_EQ(w.id.size(), 36u);
  reader->stop();
}

TEST_F(AisReaderTest, SafetyMessagesCarryTheirSentences) {
  const std::string line = "\\c:1700000000*00\\" + ais_test::sentence(safetyBroadcast());
  {
    auto reader = makeReader();
    reader->start();
    // The carriage return is not part of the line handed on, but the tag block before the sentence
    // is kept.
    feed(line + "\r");
    EXPECT_EQ(events.back(), "safety 000002442");
    EXPECT_EQ(safetyLines, std::vector<std::string>{line});
    EXPECT_EQ(waypoints.back().vessel->safetyText, "ICE IN FAIRWAY");
    EXPECT_FALSE(waypoints.back().location);
  }
  events.clear();
  // Without a safety handler the same message arrives through the waypoint handler, and without a
  // line handler the line leaves no event.
  auto reader = makeReader(false, false);
  reader->start();
  feed(line);
  EXPECT_EQ(events, std::vector<std::string>{"waypoint 000002442"});
}

TEST(AisWaypoint, UnitsAndRounding) {
  struct Case {
    int64_t altitude;
    double speed, course;
    int64_t feet, knots, heading;
  } cases[] = {
      {1000, 12.5, 359.5, 3281, 13, 0},
      {0, 12.4, 359.4, 0, 12, 359},
      {4094, 0.5, 0.5, 13432, 1, 1},
  };
  // Rounding is to the nearest whole number with halves going up: 1000 metres are 3280.84 feet,
  // giving 3281, and 12.5 knots give 13. A course of 359.5 rounds to 360, which wraps to heading
  // 0.
  for (const auto& c : cases) {
    QelAisMessage m;
    m.mmsi = "111232511";
    m.vessel.altitude = c.altitude;
    m.vessel.speedOverGround = c.speed;
    m.vessel.courseOverGround = c.course;
    m.vessel.trueHeading = 10;  // never used for the heading
    const auto w = QelAisWaypointReader::makeWaypoint(m, kNow);
    EXPECT_EQ(w.altitude, c.feet) << c.altitude;
    EXPECT_EQ(w.speed, c.knots) << c.speed;
    EXPECT_EQ(w.heading, c.heading) << c.course;
    EXPECT_EQ(w.sender, "111232511");
    EXPECT_EQ(w.created, kNow);
  }
}

TEST_F(AisReaderTest, StopEmptiesTheAssembler) {
  auto reader = makeReader();
  const auto parts = ais_test::sentences(staticReport(), 2, "4");
  reader->start();
  feed(parts[0]);
  reader->stop();
  reader->start();
  // The second half alone completes nothing. Had the first half survived the stop, this line would
  // have produced a waypoint.
  feed(parts[1]);
  EXPECT_TRUE(waypoints.empty());
  reader->stop();
}

TEST(AisReaderEndToEnd, FeedOverTcpReachesTheMainThreadInOrder) {
  qelEnsureTestApplication();
  std::string script;
  std::vector<std::string> expected;
  // Each round sends three lines but expects two waypoints, 400 in all. Position reports end in CR
  // LF and the static parts in LF alone, so both endings are covered. Sequence identifiers repeat
  // every ten rounds, after the earlier message using them is complete.
  for (int i = 0; i < 200; ++i) {
    Bits b = header(1, 211000000 + i);
    b.at(50, 100, 10).resize(168);
    script += ais_test::sentence(b) + "\r\n";
    for (const auto& part : ais_test::sentences(staticReport(), 2, std::to_string(i % 10))) script += part + "\n";
    expected.push_back(std::to_string(211000000 + i));
    expected.push_back("244000001");
  }
  QelLoopbackTcpServer server;
  server.setScript(script);
  std::vector<std::string> senders;
  bool offMainThread = false;
  QelAisWaypointReader::Handlers handlers;
  handlers.waypoint = [&](const QelWaypoint& w) {
    // The flag accumulates, so a single call on another thread is enough to fail the test.
    offMainThread |= !qelIsMainThread();
    senders.push_back(w.sender);
  };
  // Declared after the locals its handler refers to, so it is destroyed before them, even if the
  // assertion below returns early.
  QelAisWaypointReader reader(std::move(handlers), std::make_shared<QelTcpReader>("127.0.0.1", server.port()));
  reader.start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return senders.size() >= expected.size(); }));
  reader.stop();
  // The wait ends at 400 or more senders; comparing the whole list also catches duplicates and
  // swapped messages.
  EXPECT_EQ(senders, expected);
  EXPECT_FALSE(offMainThread);
}

}  // namespace ais_reader_test
