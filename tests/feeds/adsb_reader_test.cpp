// The ADS-B line reader: classification of lines, callbacks in line order on the callback thread,
// start and stop, the cost of unknown keys, and a readsb plus BaseStation feed end to end over a
// loopback TCP connection.

#include <gtest/gtest.h>

#include <QtCore/QLoggingCategory>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/qt/main_queue.h"
#include "feeds/adsb/adsb_waypoint_reader.h"
#include "feeds/adsb/decoders/unknown_key_notes.h"
#include "sources/tcp_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace adsb_reader_test {

using Line = QelAdsbWaypointReader::Line;

const QelDate kNow = QelDate::fromUnixSeconds(1714564802);  // 2024-05-01 12:00:02 UTC

TEST(AdsbReaderClassify, LinesByTheirBeginning) {
  const std::string sbs =
      "MSG,3,1,1,4CA2D6,1,2024/05/01,12:00:00.000,2024/05/01,12:00:00.000,,37000,,,,,,,0,0,0,0";
  struct Case {
    std::string line;
    Line expected;
  };
  const Case cases[] = {
      {"", Line::ignored},
      {" \t ", Line::ignored},
      {"SEL,,496,2286,4CA4E5,27215,2010/02/19,18:06:07.710,2010/02/19,18:06:07.710,RYR1427",
       Line::ignored},
      {"ID,,496,7162,405637,27928,2010/02/19,18:06:07.115,2010/02/19,18:06:07.115,EZY691A",
       Line::ignored},
      {"AIR,,496,5906,400F01,27931,2010/02/19,18:06:07.128,2010/02/19,18:06:07.128", Line::ignored},
      {"STA,,5,179,400AE7,10103,2008/11/28,14:58:51.153,2008/11/28,14:58:51.153,RM", Line::ignored},
      {"CLK,,496,1,,,2010/02/19,18:18:19.968,,", Line::ignored},
      {"SEL", Line::invalid},
      {"MSG", Line::invalid},
      {"msg,3,1,1,4CA2D6,1,,,,,,,,,,,,,,,,", Line::invalid},
      {"MSG,3,1,1,4CA2D6", Line::invalid},
      {"{not json", Line::invalid},
      {"{\"flight\":\"UAL1\"}", Line::invalid},
      {"[{\"hex\":\"a1b2c3\"}]", Line::invalid},
      {"hello", Line::invalid},
      {"{\"hex\":\"a1b2c3\",\"unknown_key\":1}", Line::report},
      {"\xC2\xA0\t{\"hex\":\"a1b2c3\"} ", Line::report},  // a no-break space is trimmed too
      {"   " + sbs, Line::report},
  };
  for (const auto& c : cases) {
    const auto classified = QelAdsbWaypointReader::classify(c.line, kNow);
    EXPECT_EQ(classified.line, c.expected) << c.line;
    EXPECT_EQ(classified.report.has_value(), c.expected == Line::report) << c.line;
  }
  const auto report = QelAdsbWaypointReader::classify(" " + sbs, kNow).report;
  EXPECT_EQ(report->aircraft.format, QelAircraft::Format::sbs);
  EXPECT_EQ(report->created, kNow - 2);
}

// Callbacks run when the test runs its manual executor, standing in for the main thread.
class AdsbReaderTest : public ::testing::Test {
 protected:
  std::unique_ptr<QelAdsbWaypointReader> makeReader() {
    return std::make_unique<QelAdsbWaypointReader>(
        [this](const QelWaypoint& w) {
          waypoints.push_back(w);
          events.push_back("waypoint " + w.sender);
        },
        [this](const std::string& line) { events.push_back("invalid " + line); }, source, clock,
        callbacks);
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<std::string> events;
  std::vector<QelWaypoint> waypoints;
};

TEST_F(AdsbReaderTest, LinesBecomeCallbacksInLineOrder) {
  auto reader = makeReader();
  reader->start();
  ASSERT_TRUE(source->feed(
      "{\"hex\":\"a1b2c3\",\"flight\":\"UAL1\",\"new_key\":2}\r\n"
      "garbage\n"
      "CLK,,496,1,,,2010/02/19,18:18:19.968,,\n"
      " \t \n"
      "  MSG,3,1,1,4ca2d6,1,,,,,,37000,,,51.5,-0.5,,,0,0,0,0\n"
      "  MSG,3,1,1\n"
      "{\"hex\":\"b1b2c3\"}"));
  EXPECT_TRUE(events.empty());  // nothing before the callback thread runs
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{"waypoint A1B2C3", "invalid garbage",
                                              "waypoint 4CA2D6", "invalid   MSG,3,1,1"}));
  ASSERT_EQ(waypoints.size(), 2u);
  EXPECT_EQ(waypoints[0].callsign, "UAL1");
  EXPECT_EQ(waypoints[0].created, kNow);
  EXPECT_EQ(waypoints[0].aircraft->extras, (QelAircraft::Extras{{"new_key", "2"}}));
  EXPECT_EQ(waypoints[1].altitude, 37000);
  EXPECT_EQ(waypoints[1].location, (QelLocation{51.5, -0.5}));

  // The unterminated last line arrives with its line feed.
  source->feed("\n");
  callbacks->runAll();
  EXPECT_EQ(events.back(), "waypoint B1B2C3");
  reader->stop();
}

TEST_F(AdsbReaderTest, StartAndStop) {
  auto reader = makeReader();
  reader->start();
  reader->start();
  EXPECT_EQ(source->starts, 1);
  EXPECT_TRUE(source->running);

  // Handed over but not yet run when the reader stops: dropped.
  source->feed("{\"hex\":\"a1b2c3\"}\nbad line\n");
  reader->stop();
  EXPECT_FALSE(source->running);
  source->feed("{\"hex\":\"c1b2c3\"}\n");
  callbacks->runAll();
  EXPECT_TRUE(events.empty());

  // A new run reads the same byte source again.
  reader->start();
  EXPECT_EQ(source->starts, 2);
  source->feed("{\"hex\":\"d1b2c3\"}\n");
  callbacks->runAll();
  EXPECT_EQ(events, std::vector<std::string>{"waypoint D1B2C3"});
  reader->stop();
  reader->stop();
}

// A busy chunk's reports cross in runs, each report counted by the hand-over as if it crossed
// alone, in line order.
// dump1090's BaseStation output: the callsign (MSG,1), the velocity (MSG,4) and the positions
// (MSG,3) of one aircraft on lines of their own. A position takes the velocity its aircraft's
// velocity line gave within the window, and only then; the velocity line stays as it was.
TEST_F(AdsbReaderTest, BaseStationPositionsTakeTheirAircraftsRecentVelocity) {
  const auto line = [](const char* type, const char* hex, const std::string& rest) {
    return std::string("MSG,") + type + ",1,1," + hex +
           ",1,2024/05/01,12:00:00.000,2024/05/01,12:00:00.000," + rest + "\n";
  };
  const std::string velocity = ",,320,90,,,-64,,,,,0";
  const std::string position = ",37000,,,51.5,-0.5,,,0,0,0,0";
  auto reader = makeReader();
  reader->start();
  const auto feed = [&](const std::string& lines) {
    waypoints.clear();
    ASSERT_TRUE(source->feed(lines));
    callbacks->runAll();
  };
  feed(line("1", "4CA2D6", "RYR1427,,,,,,,,,,,0") + line("4", "4CA2D6", velocity) +
       line("3", "4CA2D6", position) + line("3", "3C6586", position));
  ASSERT_EQ(waypoints.size(), 4u);
  EXPECT_EQ(waypoints[1].speed, 320);  // the velocity line itself
  EXPECT_FALSE(waypoints[1].location);
  EXPECT_EQ(waypoints[2].speed, 320);
  EXPECT_EQ(waypoints[2].heading, 90);
  EXPECT_EQ(waypoints[2].aircraft->baroRate, -64);
  EXPECT_EQ(waypoints[2].location, (QelLocation{51.5, -0.5}));
  EXPECT_FALSE(waypoints[3].speed || waypoints[3].heading);  // another aircraft's velocity

  clock->advance(std::chrono::seconds(10));
  feed(line("3", "4CA2D6", position));
  ASSERT_EQ(waypoints.size(), 1u);
  EXPECT_EQ(waypoints[0].speed, 320);
  EXPECT_EQ(waypoints[0].heading, 90);

  // Older than the window: not carried.
  clock->advance(std::chrono::milliseconds(100));
  feed(line("3", "4CA2D6", position));
  ASSERT_EQ(waypoints.size(), 1u);
  EXPECT_FALSE(waypoints[0].speed || waypoints[0].heading || waypoints[0].aircraft->baroRate);

  // A position line's own speed wins; stopping forgets every velocity.
  feed(line("4", "4CA2D6", velocity) + line("3", "4CA2D6", ",37000,12,180,51.5,-0.5,,,0,0,0,0"));
  EXPECT_EQ(waypoints.at(1).speed, 12);
  EXPECT_EQ(waypoints.at(1).heading, 180);
  reader->stop();
  reader->start();
  feed(line("3", "4CA2D6", position));
  EXPECT_FALSE(waypoints.at(0).speed);
  reader->stop();
}

TEST_F(AdsbReaderTest, AChunksReportsCrossInRunsCountedOneByOne) {
  auto handoff = std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound, callbacks);
  auto reader = std::make_unique<QelAdsbWaypointReader>(
      [this](const QelWaypoint& w) { events.push_back(w.sender); }, nullptr, source, clock, handoff);
  reader->start();
  std::string chunk;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    char hex[7];
    std::snprintf(hex, sizeof hex, "%06X", 0xA00000 + i);
    chunk += "{\"hex\":\"" + std::string(hex) + "\"}\n";
    expected.push_back(hex);
  }
  ASSERT_TRUE(source->feed(chunk));
  EXPECT_EQ(handoff->pendingCount(), 300u);
  EXPECT_EQ(handoff->pendingBytes(), chunk.size() - 300);  // the lines without their line feeds
  callbacks->runAll();
  EXPECT_EQ(events, expected);
  EXPECT_EQ(handoff->pendingCount(), 0u);
  reader->stop();
}

// A readsb line of 10,000 new keys, about 190 KB.
std::string hostileLine() {
  std::string line = "{\"hex\":\"a1b2c3\"";
  for (int i = 0; i < 10000; ++i)
    line += ",\"hostile_key_" + std::to_string(i) + "\":" + std::to_string(i);
  return line + "}\n";
}

TEST_F(AdsbReaderTest, AHostileLineIsNotNotedWhileTheFeedLogShowsOnlyWarnings) {
  const size_t noted = QelUnknownKeyNotes::shared().size();
  auto reader = makeReader();
  reader->start();
  source->feed(hostileLine());
  callbacks->runAll();
  reader->stop();
  ASSERT_EQ(waypoints.size(), 1u);
  EXPECT_EQ(QelUnknownKeyNotes::shared().size(), noted);
  // What travels on with the track is bounded too.
  ASSERT_TRUE(waypoints[0].aircraft->extras);
  EXPECT_EQ(waypoints[0].aircraft->extras->size(), QelAdsbReport::kMaxExtras);
}

// The debug lines of the feed's log category, shown while capturing.
class FeedLogCapture {
 public:
  FeedLogCapture() {
    lines().clear();
    QLoggingCategory::setFilterRules(QStringLiteral("Tolvane.adsb.debug=true"));
    previous = qInstallMessageHandler(&FeedLogCapture::handle);
  }
  ~FeedLogCapture() {
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }

 private:
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "Tolvane.adsb")
      lines().push_back(message.toStdString());
  }
  QtMessageHandler previous;
};

TEST_F(AdsbReaderTest, WithDebugLinesShownEachNewKeyIsReportedOnceWithAShortPieceOfItsLine) {
  FeedLogCapture log;
  const size_t noted = QelUnknownKeyNotes::shared().size();
  auto reader = makeReader();
  reader->start();
  const std::string line = "{\"hex\":\"a1b2c3\",\"reader_test_a\":1,\"reader_test_b\":\"" +
                           std::string(100000, 'v') + "\"}\n";
  source->feed(line + line);
  callbacks->runAll();
  reader->stop();
  EXPECT_EQ(waypoints.size(), 2u);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], "readsb JSON: unknown key reader_test_a in " +
                                line.substr(0, QelUnknownKeyNotes::kContextBytes) + "\xE2\x80\xA6");
  EXPECT_EQ(log.lines()[1].rfind("readsb JSON: unknown key reader_test_b in ", 0), 0u);
  EXPECT_EQ(QelUnknownKeyNotes::shared().size(), noted + 2);
}

TEST(AdsbReaderEndToEnd, FeedOverTcpReachesTheMainThreadInOrder) {
  qelEnsureTestApplication();
  // A mixed feed as a receiver box serves it, long enough to span many reads.
  std::string script;
  std::vector<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    char hex[7];
    std::snprintf(hex, sizeof hex, "%06X", 0xA00000 + i);
    if (i % 3 == 0) {
      script += "{\"now\":1714564800,\"hex\":\"" + std::string(hex) +
                "\",\"alt_baro\":35000,\"gs\":451.5,\"track\":90,\"lat\":51.5,\"lon\":-0.1}\n";
    } else if (i % 3 == 1) {
      script += "MSG,3,1,1," + std::string(hex) +
                ",1,2024/05/01,12:00:00.000,2024/05/01,12:00:00.000,,37000,,,51.5,-0.5,,,0,0,0,0\r\n";
    } else {
      script += "MSG,4,1,1," + std::string(hex) + ",1,,,,,,,451.5,90,,,-64,,,,,\n";
    }
    expected.push_back("waypoint " + std::string(hex));
    if (i == 300) {
      script += "not a record\n";
      expected.push_back("invalid not a record");
    }
  }
  QelLoopbackTcpServer server;
  server.setScript(script);

  std::vector<std::string> events;
  bool offMainThread = false;
  auto tcp = std::make_shared<QelTcpReader>("127.0.0.1", server.port());
  QelAdsbWaypointReader reader(
      [&](const QelWaypoint& w) {
        offMainThread |= !qelIsMainThread();
        events.push_back("waypoint " + w.sender);
      },
      [&](const std::string& line) {
        offMainThread |= !qelIsMainThread();
        events.push_back("invalid " + line);
      },
      tcp);
  reader.start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return events.size() >= expected.size(); }));
  reader.stop();
  EXPECT_EQ(events, expected);
  EXPECT_FALSE(offMainThread);

  // Nothing arrives after stop(), also from work that was queued for the main thread.
  const size_t seen = events.size();
  server.sendToAll("{\"hex\":\"ffffff\"}\n");
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(events.size(), seen);
}

}  // namespace adsb_reader_test
