// The UAT reader: blank and invalid lines, the per-address memory of pressure altitude across a
// run and a restart, the bound on qualifier texts, and a dump978 feed end to end over a loopback
// TCP connection.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/qt/main_queue.h"
#include "feeds/adsb/decoders/unknown_key_notes.h"
#include "feeds/uat/uat_waypoint_reader.h"
#include "sources/tcp_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace uat_reader_test {

const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

std::string line(const std::string& address, const std::string& members) {
  return R"({"address":")" + address + R"(","address_qualifier":"adsb_icao")" +
         (members.empty() ? "" : "," + members) + "}";
}

class UatReaderTest : public ::testing::Test {
 protected:
  std::unique_ptr<QelUatWaypointReader> makeReader() {
    return std::make_unique<QelUatWaypointReader>(
        [this](const QelWaypoint& w) {
          waypoints.push_back(w);
          events.push_back("waypoint " + w.sender);
        },
        [this](const std::string& text) { events.push_back("invalid " + text); }, source, clock,
        callbacks);
  }

  // Feeds lines and runs the callbacks; the waypoints' altitudes in order.
  std::vector<std::optional<int64_t>> altitudes(const std::vector<std::string>& lines) {
    waypoints.clear();
    for (const auto& text : lines) source->feed(text + "\n");
    callbacks->runAll();
    std::vector<std::optional<int64_t>> result;
    for (const auto& w : waypoints) result.push_back(w.altitude);
    return result;
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<std::string> events;
  std::vector<QelWaypoint> waypoints;
};

TEST_F(UatReaderTest, BlankInvalidAndPaddedLines) {
  auto reader = makeReader();
  reader->start();
  source->feed("   \n \t\n hello \n  " + line("a1b2", R"("callsign":"N1","zz_new":1)") +
               "\t\n{\"address\":\"a1b2c3d\"}\n");
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{"invalid  hello ", "waypoint 00A1B2",
                                              "invalid {\"address\":\"a1b2c3d\"}"}));
  ASSERT_EQ(waypoints.size(), 1u);
  EXPECT_EQ(waypoints[0].callsign, "N1");
  EXPECT_EQ(waypoints[0].created, kNow);
  EXPECT_EQ(waypoints[0].aircraft->format, QelAircraft::Format::dump978Json);
  reader->stop();
}

TEST_F(UatReaderTest, PressureAltitudeOnceSentIsTheOnlyAltitude) {
  auto reader = makeReader();
  reader->start();
  reader->start();
  EXPECT_EQ(source->starts, 1);
  using A = std::vector<std::optional<int64_t>>;
  EXPECT_EQ(altitudes({line("a1b2c3", R"("geometric_altitude":3000)"),
                       line("a1b2c3", R"("pressure_altitude":5000,"geometric_altitude":5200)"),
                       line("a1b2c3", R"("geometric_altitude":5250)"),
                       line("b1b2c3", R"("geometric_altitude":3000)"),
                       line("b1b2c3", R"("geometric_altitude":3100)")}),
            (A{3000, 5000, std::nullopt, 3000, 3100}));

  // The non-ICAO form of the same digits is another target.
  EXPECT_EQ(altitudes({R"({"address":"a1b2c3","address_qualifier":"tisb_trackfile",)"
                       R"("geometric_altitude":900})"}),
            A{900});
  EXPECT_EQ(waypoints[0].sender, "~A1B2C3");
  EXPECT_EQ(waypoints[0].relayed, true);

  // A restart forgets what was sent before it.
  reader->stop();
  reader->start();
  EXPECT_EQ(source->starts, 2);
  EXPECT_EQ(altitudes({line("a1b2c3", R"("geometric_altitude":5300)"),
                       line("a1b2c3", R"("pressure_altitude":5100)"),
                       line("a1b2c3", R"("geometric_altitude":5300)")}),
            (A{5300, 5100, std::nullopt}));
  reader->stop();
}

// The memory of pressure altitudes has one bit per possible address: addresses spread over the
// whole space, in both forms, are each remembered on their own.
TEST_F(UatReaderTest, AddressesAcrossTheWholeSpaceAreRememberedOneByOne) {
  auto reader = makeReader();
  reader->start();
  std::vector<std::string> sent, twins;
  for (uint32_t value = 0; value < (1u << 24); value += 0x1357) {
    char hex[7];
    std::snprintf(hex, sizeof hex, "%06x", value);
    const std::string head = R"({"address":")" + std::string(hex) + R"(","address_qualifier":")";
    const std::string qualifier = value % 2 ? "tisb_trackfile" : "adsb_icao";
    const std::string twin = value % 2 ? "adsb_icao" : "tisb_trackfile";
    source->feed(head + qualifier + R"(","pressure_altitude":100})" + "\n");
    sent.push_back(head + qualifier + R"(","geometric_altitude":200})");
    twins.push_back(head + twin + R"(","geometric_altitude":300})");
  }
  callbacks->runAll();
  const auto remembered = altitudes(sent);
  const auto others = altitudes(twins);
  ASSERT_EQ(remembered.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_FALSE(remembered[i]) << sent[i];
    EXPECT_EQ(others[i], 300) << twins[i];
  }
  reader->stop();
}

TEST_F(UatReaderTest, NothingAfterStop) {
  auto reader = makeReader();
  reader->stop();  // never started: nothing to stop
  reader->start();
  source->feed(line("a1b2c3", "") + "\nbad\n");
  reader->stop();
  callbacks->runAll();
  EXPECT_TRUE(events.empty());
}

// A track adds up the message counts of every qualifier text it is sent: a feed inventing texts
// for one target, long ones too, gives it only the eight codes, "unknown" and a few others.
TEST_F(UatReaderTest, InventedQualifierTextsCountForThemselvesOnlyAFewAtATime) {
  const size_t noted = QelUnknownKeyNotes::shared().size();
  auto reader = makeReader();
  reader->start();
  std::string lines;
  for (const char* code : {"adsb_icao", "tisb_trackfile", "reserved"})
    lines += R"({"address":"a1b2c3","address_qualifier":")" + std::string(code) + "\"}\n";
  lines += R"({"address":"a1b2c3","address_qualifier":")" + std::string(100000, 'q') + "\"}\n";
  for (int i = 0; i < 1000; ++i)
    lines += R"({"address":"a1b2c3","zz_)" + std::to_string(i) + R"(":1,"address_qualifier":"x)" +
             std::to_string(i) + "\"}\n";
  lines += "{\"address\":\"a1b2c3\"}\n";
  source->feed(lines);
  callbacks->runAll();
  ASSERT_EQ(waypoints.size(), 1005u);

  QelAircraft track;
  for (const auto& w : waypoints) track.merge(*w.aircraft);
  const auto& counts = *track.uat->messageCounts;
  EXPECT_EQ(counts.size(), 3 + QelUatWaypointReader::kMaxOtherQualifiers + 1);
  for (const auto& entry : counts)
    EXPECT_LE(entry.first.size(), QelUatWaypointReader::kMaxQualifierBytes);
  EXPECT_EQ(counts.at("adsb_icao"), 1);
  EXPECT_EQ(counts.at("x0"), 1);
  EXPECT_EQ(counts.at("x7"), 1);
  EXPECT_EQ(counts.at("unknown"), 1 + 1 + 1000 - 8);  // the long text, the rest, no qualifier
  // The unknown keys of every line cost nothing while the feed log shows only warnings.
  EXPECT_EQ(QelUnknownKeyNotes::shared().size(), noted);

  // A new run starts over.
  reader->stop();
  reader->start();
  waypoints.clear();
  source->feed("{\"address\":\"a1b2c3\",\"address_qualifier\":\"x999\"}\n");
  callbacks->runAll();
  ASSERT_EQ(waypoints.size(), 1u);
  EXPECT_EQ(waypoints[0].aircraft->uat->messageCounts,
            (QelAircraft::Uat::MessageCounts{{"x999", 1}}));
  reader->stop();
}

TEST(UatReaderEndToEnd, FeedOverTcpReachesTheMainThreadInOrder) {
  qelEnsureTestApplication();
  std::string script;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    char hex[7];
    std::snprintf(hex, sizeof hex, "%06X", 0xB00000 + i);
    script += R"({"address":")" + std::string(hex) +
              R"(","address_qualifier":"adsb_icao","geometric_altitude":5575,)"
              R"("position":{"lat":45.5,"lon":-122.5},"metadata":{"rssi":-22.3}})" "\r\n";
    expected.push_back(hex);
  }
  QelLoopbackTcpServer server;
  server.setScript(script);

  std::vector<std::string> senders;
  bool allGeometric = true;
  bool offMainThread = false;
  auto tcp = std::make_shared<QelTcpReader>("127.0.0.1", server.port());
  QelUatWaypointReader reader(
      [&](const QelWaypoint& w) {
        offMainThread |= !qelIsMainThread();
        allGeometric &= w.altitude == 5575;
        senders.push_back(w.sender);
      },
      nullptr, tcp);
  reader.start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return senders.size() >= expected.size(); }));
  reader.stop();
  EXPECT_EQ(senders, expected);
  EXPECT_TRUE(allGeometric);
  EXPECT_FALSE(offMainThread);
}

}  // namespace uat_reader_test
