// The APRS-IS client against a scripted server on 127.0.0.1: the login as greeting, the server's
// comments and lines (Latin-1 bytes kept exactly, invalid lines, the packet hook), waiting for a
// centre, the filter re-sent on a move and on every reconnection, the keep-alive and the wait
// after a refusal on the manual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/clock.h"
#include "common/geo.h"
#include "feeds/aprs/aprs_is_waypoint_reader.h"
#include "sources/decoders/line_buffer.h"
#include "tests/support/loopback_tcp_server.h"

namespace aprs_is_reader_test {

using Reader = QelAprsIsWaypointReader;
using Line = Reader::Line;
using namespace std::chrono_literals;
using namespace QelAprsIsProtocol;

const QelLocation kHome{48, 11};
// 21 and 19 km north of home on the sphere the filter distance is measured on.
const double kKmPerDegree = qelDistanceMiles(0, 0, 1, 0) * 1.609344;
const QelLocation kFar{48 + 21 / kKmPerDegree, 11};
const QelLocation kNear{48 + 19 / kKmPerDegree, 11};

class AprsIsReaderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Reader> makeReader(std::optional<QelLocation> centre = kHome, double retryDelayScale = 0.01) {
    Reader::Handlers handlers;
    handlers.state = [this](const QelTcpReader::State& state) { lastState = state.kind; };
    handlers.packet = [this](const QelAprsPacket& p) {
      log.push_back("packet " + std::string(p.line->begin(), p.line->end()));
    };
    handlers.event = [this](const Event& event) {
      if (const auto* in = std::get_if<LoggedIn>(&event))
        log.push_back("loggedIn " + in->server + (in->verified ? " verified" : " unverified"));
      else if (const auto* refused = std::get_if<Refused>(&event))
        log.push_back("refused " + refused->text);
      else
        log.push_back("waitingForCentre");
    };
    handlers.invalidLine = [this](const std::string& line) { log.push_back("invalid " + line); };
    handlers.packetHook = [](QelAprsPacket packet, const std::string& line) -> std::optional<QelAprsPacket> {
      if (line.starts_with("DROP")) return std::nullopt;
      return packet;
    };
    Reader::Options options;
    options.centre = centre;
    options.clock = clock;
    options.retryDelayScale = retryDelayScale;
    return std::make_unique<Reader>("127.0.0.1", server.port(),
                                    Settings{"n0call", "2.1", 100, {"-t/w"}}, std::move(handlers),
                                    options);
  }

  static std::string login(const QelLocation& at) {
    return loginLine(Settings{"n0call", "2.1", 100, {"-t/w"}}, at.latitude, at.longitude);
  }
  static std::string filter(const QelLocation& at) {
    return filterLine(Settings{"n0call", "2.1", 100, {"-t/w"}}, at.latitude, at.longitude);
  }

  // Connected with the login received on connection `index`.
  void expectLogin(int index, const QelLocation& at) {
    ASSERT_TRUE(qelRunEventsUntil([&] { return server.received(index) == login(at); }))
        << server.received(index);
  }

  void advance(std::chrono::seconds step) { clock->advance(step); }

  QelLoopbackTcpServer server;
  std::shared_ptr<QelManualClock> clock =
      std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  std::vector<std::string> log;
  std::atomic<QelTcpReader::State::Kind> lastState{QelTcpReader::State::Kind::idle};
};

TEST_F(AprsIsReaderTest, LogsInAndReadsCommentsPacketsAndInvalidLinesWithTheirBytes) {
  auto reader = makeReader();
  reader->start();
  expectLogin(0, kHome);
  const std::string packet = "N0CALL>APRS,TCPIP*,qAC,T2TEST:>caf\xE9 \xB0\xFF\x80";
  server.sendTo(0, "# aprsc 2.1.10 T2TEST\r\n# logresp N0CALL unverified, server T2TEST\r\n" +
                       packet + "\r\n\r\nno header here\r\nDROP>APRS:>hooked away\r\n"
                       "# logresp N0CALL verified, server T2TEST\r\n");
  ASSERT_TRUE(qelRunEventsUntil([&] { return log.size() >= 4; }));
  reader->stop();
  EXPECT_EQ(log, (std::vector<std::string>{"loggedIn T2TEST unverified", "packet " + packet,
                                           "invalid no header here", "loggedIn T2TEST verified"}));
  EXPECT_EQ(server.received(0), login(kHome));  // receive-only: nothing but the login went out
}

TEST_F(AprsIsReaderTest, GarbageAndALineCutOffByTheServerLeaveTheNextConnectionIntact) {
  auto reader = makeReader();
  reader->start();
  expectLogin(0, kHome);
  server.sendTo(0, std::string("\x00\xFF\x01garbage\r\n", 12) + "N0CALL>APRS:" +
                       std::string(200'000, 'x'));  // closed mid-line, far past the line limit
  server.dropAll();
  expectLogin(1, kHome);
  server.sendTo(1, "N1ONE>APRS,TCPIP*:>fine\r\n");
  ASSERT_TRUE(qelRunEventsUntil([&] { return log.size() >= 2; }));
  reader->stop();
  EXPECT_EQ(log, (std::vector<std::string>{std::string("invalid \x00\xC3\xBF\x01garbage", 19),
                                           "packet N1ONE>APRS,TCPIP*:>fine"}));
}

TEST_F(AprsIsReaderTest, Latin1LinesTurnBackIntoTheirBytes) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(char(byte));
  std::string utf8;
  qelAppendLatin1AsUtf8(utf8, all);
  std::vector<uint8_t> bytes;
  Reader::latin1Bytes(utf8, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), all);
}

TEST_F(AprsIsReaderTest, WithoutACentreItWaitsAndLogsInAroundTheFirstOne) {
  auto reader = makeReader(std::nullopt);
  reader->start();
  reader->start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return !log.empty(); }));
  EXPECT_EQ(log, std::vector<std::string>{"waitingForCentre"});
  EXPECT_FALSE(reader->snapshot().session);
  reader->updateCentre(std::nullopt);
  reader->updateCentre(kFar);
  expectLogin(0, kFar);
  EXPECT_EQ(reader->snapshot().filterCentre, kFar);
  reader->stop();
  EXPECT_EQ(log, std::vector<std::string>{"waitingForCentre"});
}

TEST_F(AprsIsReaderTest, AMoveSendsTheFilterAndEveryReconnectionLogsInWithTheLatest) {
  auto reader = makeReader();
  reader->start();
  expectLogin(0, kHome);
  // 19 km is within a fifth of the radius; 21 km is not.
  reader->updateCentre(kNear);
  reader->updateCentre(kFar);
  ASSERT_TRUE(qelRunEventsUntil([&] { return server.received(0) == login(kHome) + filter(kFar); }))
      << server.received(0);

  // The link drops; a move while it is down changes the login the next connection sends.
  server.refuse();
  server.abortAll();
  const QelLocation farther{kFar.latitude + 1, kFar.longitude};
  reader->updateCentre(farther);
  EXPECT_EQ(reader->snapshot().loginLine, login(farther));
  ASSERT_TRUE(server.listen(server.port()));
  // The move may have come while the reader was making that connection (it tries again at once):
  // its filter line then waits for the greeting and follows the login, with the same centre.
  ASSERT_TRUE(qelRunEventsUntil([&] {
    const std::string received = server.received(1);
    return received == login(farther) || received == login(farther) + filter(farther);
  })) << server.received(1);
  reader->stop();
}

// A filter that cannot be sent leaves the centre it is measured from: the server still filters
// around the old one until the next connection logs in with the new.
TEST_F(AprsIsReaderTest, AFilterThatCannotBeSentKeepsTheOldFilterCentre) {
  auto reader = makeReader(kHome, 100);  // no reconnection within the test
  reader->start();
  expectLogin(0, kHome);
  server.refuse();
  server.abortAll();
  ASSERT_TRUE(qelRunEventsUntil([&] { return lastState == QelTcpReader::State::Kind::waitingToRetry; }));
  reader->updateCentre(kFar);
  const auto snapshot = reader->snapshot();
  EXPECT_EQ(snapshot.filterCentre, kHome);
  EXPECT_EQ(snapshot.loginLine, login(kFar));
  EXPECT_EQ(snapshot.sent, std::vector<Line>{Line::login});
  reader->stop();
}

TEST_F(AprsIsReaderTest, AKeepaliveGoesOutAtTheFirstCheckSixtySecondsAfterTheLastLine) {
  auto reader = makeReader();
  reader->start();
  expectLogin(0, kHome);
  const auto sentAfter = [&](std::chrono::seconds step) {
    advance(step);
    return reader->snapshot().sent;
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sentAfter(10s), std::vector<Line>{Line::login}) << i;
  EXPECT_EQ(sentAfter(10s), (std::vector<Line>{Line::login, Line::keepalive}));
  ASSERT_TRUE(qelRunEventsUntil([&] { return server.received(0) == login(kHome) + "# Tolvane\r\n"; }));

  // A filter at 65 s: the checks at 70 ... 120 s find less than 60 s since (none looks at 125 s);
  // the one at 130 s sends.
  advance(5s);
  reader->updateCentre(kFar);
  reader->snapshot();
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(sentAfter(5s), (std::vector<Line>{Line::login, Line::keepalive, Line::filter})) << i;
  EXPECT_EQ(sentAfter(5s),
            (std::vector<Line>{Line::login, Line::keepalive, Line::filter, Line::keepalive}));
  reader->stop();
}

TEST_F(AprsIsReaderTest, ARefusalDropsTheSessionForThreehundredSeconds) {
  auto reader = makeReader();
  reader->start();
  expectLogin(0, kHome);
  // What follows the refusal on the same link is not read.
  server.sendTo(0, "# Login REFUSED, bad call\r\nN0CALL>APRS:>late\r\n# login refused again\r\n");
  ASSERT_TRUE(qelRunEventsUntil([&] { return reader->snapshot().retryPending; }));
  ASSERT_TRUE(qelRunEventsUntil([&] { return server.openCount() == 0; }));
  EXPECT_FALSE(reader->snapshot().session);
  // A move during the wait only records the centre and the login line.
  reader->updateCentre(kFar);
  advance(299s);
  EXPECT_FALSE(reader->snapshot().session);
  EXPECT_EQ(server.acceptedCount(), 1);
  advance(1s);
  EXPECT_TRUE(reader->snapshot().session);
  expectLogin(1, kFar);
  EXPECT_EQ(log, std::vector<std::string>{"refused Login REFUSED, bad call"});

  // stop() during a wait cancels the retry.
  server.sendTo(1, "#login refused\r\n");
  ASSERT_TRUE(qelRunEventsUntil([&] { return reader->snapshot().retryPending; }));
  reader->stop();
  advance(300s);
  const auto snapshot = reader->snapshot();
  EXPECT_FALSE(snapshot.retryPending);
  EXPECT_FALSE(snapshot.session);
  EXPECT_EQ(server.acceptedCount(), 2);
}

}  // namespace aprs_is_reader_test
