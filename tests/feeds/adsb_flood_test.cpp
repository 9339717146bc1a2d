// A flood of readsb lines over a real loopback connection that the receiver closes and the reader
// opens again, several times, through the TCP reader, the line reader and the ADS-B line reader to
// the main thread: every line arrives once, intact and in order, across every chunk boundary and
// every reconnection, and no line is repaired as invalid UTF-8.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "feeds/adsb/adsb_waypoint_reader.h"
#include "sources/decoders/line_buffer.h"
#include "sources/tcp_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace adsb_flood_test {

constexpr int kConnections = 4;
constexpr int kLinesPerConnection = 40'000;

// Line `n` of the whole feed, as readsb writes it; every tenth carries text beyond ASCII.
std::string line(int n, std::string& expected) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06x", 0x100000 + n);
  char flight[16];
  std::snprintf(flight, sizeof flight, "TVL%05d", n % 100000);
  char text[512];
  std::snprintf(text, sizeof text,
                "{\"now\":1714564800.1,\"hex\":\"%s\",\"type\":\"adsb_icao\",\"flight\":\"%s \","
                "\"alt_baro\":%d,\"gs\":451.5,\"track\":90.0,\"lat\":51.%06d,\"lon\":-0.%06d,%s"
                "\"seen\":0.1,\"rssi\":-20.5}\n",
                hex, flight, 1000 + n, n % 1000000, (n * 7) % 1000000,
                n % 10 == 0 ? "\"note\":\"Z\xC3\xBCrich \xE2\x9C\x88\"," : "");
  expected = std::string(hex) + " " + flight + " " + std::to_string(1000 + n);
  for (char& c : expected)
    if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
  return text;
}

TEST(AdsbFlood, FloodsAcrossReconnectionsArriveOnceIntactAndInOrder) {
  qelEnsureTestApplication();
  // Each connection's flood; all but the last are cut off in the middle of a line, inside a
  // character of two bytes, as a receiver that goes away in mid-write leaves them.
  std::vector<std::string> floods(kConnections);
  std::vector<std::string> expected;
  for (int c = 0; c < kConnections; ++c) {
    for (int i = 0; i < kLinesPerConnection; ++i) {
      std::string shown;
      floods[size_t(c)] += line(c * kLinesPerConnection + i, shown);
      expected.push_back(std::move(shown));
    }
    if (c + 1 < kConnections) floods[size_t(c)] += "{\"hex\":\"c0ffee\",\"note\":\"Z\xC3";
  }

  QelLoopbackTcpServer server;
  server.setScript(floods[0]);
  server.setDropAfterScript(true);
  auto tcp = std::make_shared<QelTcpReader>("127.0.0.1", server.port());
  tcp->setRetryDelayScale(0.01);
  std::vector<std::string> arrived;
  std::vector<std::string> invalid;
  arrived.reserve(expected.size());
  QelAdsbWaypointReader reader(
      [&](const QelWaypoint& w) {
        arrived.push_back(w.sender + " " + w.callsign.value_or("-") + " " +
                          (w.altitude ? std::to_string(*w.altitude) : "-"));
      },
      [&](const std::string& text) { invalid.push_back(text.substr(0, 80)); }, tcp);
  const uint64_t repairedBefore = qelRepairedUtf8Lines();
  reader.start();
  // Each next connection gets the next flood; the last one stays open.
  for (int c = 1; c < kConnections; ++c) {
    ASSERT_TRUE(server.waitForAccepted(c, 60000)) << c;
    server.setScript(floods[size_t(c)]);
    if (c + 1 == kConnections) server.setDropAfterScript(false);
  }
  // Generous guards against a hang; nothing here measures time.
  ASSERT_TRUE(qelRunEventsUntil([&] { return arrived.size() + invalid.size() >= expected.size(); },
                                120000));
  reader.stop();

  EXPECT_EQ(server.acceptedCount(), kConnections);
  EXPECT_EQ(invalid, std::vector<std::string>{});
  EXPECT_EQ(qelRepairedUtf8Lines() - repairedBefore, 0u);
  ASSERT_EQ(arrived.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(arrived[i], expected[i]) << "line " << i;
}

}  // namespace adsb_flood_test
