// An APRS-IS source in the world with the standard client against a scripted server on
// 127.0.0.1: it waits for the user's location, logs in around it with the source's callsign,
// clamped radius and accepted filter commands, follows the user, shows the login figures, puts
// stations and messages on the map, and says when the login is refused.

#include <gtest/gtest.h>

#include "feeds/aprs/aprs_is_protocol.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/world_fixtures.h"

namespace world_aprs_is_test {

class WorldAprsIs : public ::testing::Test, public QelWorldFixture {
 protected:
  const QelTrack* track(const std::string& key) { return qelFindTrack(world->trackStore().tracks(), key); }

  QelLoopbackTcpServer server;
};

TEST_F(WorldAprsIs, AFollowingSourceLogsInAroundTheUserAndPutsStationsOnTheMap) {
  makeWorld();
  world->sourceSupervisor().factory().table().internet[QelInternetFeed::aprsIs] =
      QelReaderFactory::Table::standard().internet.at(QelInternetFeed::aprsIs);
  world->setSetting(QelWorldSettings::Key::internetSourcesEnabled, true);
  auto config = source(QelNetworkConfigType::aprsIs, "APRS-IS", server.port());
  QelInternetOptions options;
  options.callsign = "n0call-5";
  options.radiusKm = 4;                          // raised to 10
  options.extraFilter = "b/DL1ABC t/w\n-t/x";    // t/w is refused and left out
  config.internet = options;
  world->setNetworkConfigs({config});
  world->updateConnections();
  settle();
  ASSERT_TRUE(world->sourceSupervisor().readers().contains(config.id));
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return world->sourceStatuses().status().at(config.id) == QelSourceStatus::paused("Waiting for your location");
  }));
  EXPECT_EQ(server.acceptedCount(), 0);

  world->reports().applyLocation(QelLocation{48, 11});
  const std::string login = "user N0CALL-5 pass -1 vers Tolvane " + qelApplicationVersion() +
                            " filter r/48.000/11.000/10 b/DL1ABC -t/x\r\n";
  ASSERT_TRUE(qelRunEventsUntil([&] { return server.received(0) == login; })) << server.received(0);

  server.sendTo(0,
                "# logresp N0CALL-5 verified, server T2TEST\r\n"
                "DL1ABC>APRS,TCPIP*,qAC,T2TEST:!4807.00N/01130.00E-Caf\xE9\r\n"
                "DL2XYZ>APRS,TCPIP*,qAC,T2TEST::N0CALL-5 :hello{1\r\n");
  ASSERT_TRUE(qelRunEventsUntil([&] {
    const auto info = world->sourceStatuses().internetSources().find(config.id);
    return track("DL1ABC@net") && !world->reports().aprsMessages().messages("N0CALL-5").empty() &&
           info != world->sourceStatuses().internetSources().end() && info->second.server;
  }));
  const auto& info = world->sourceStatuses().internetSources().at(config.id);
  EXPECT_EQ(info.server, "T2TEST");
  EXPECT_EQ(info.verified, true);
  EXPECT_EQ(world->sourceStatuses().status().at(config.id).statusCase(), QelSourceStatus::Case::connected);
  EXPECT_TRUE(world->reports().aprsMessages().messages("N0CALL-5").front().viaInternet);

  // The user moves 60 km: the filter follows.
  world->reports().applyLocation(QelLocation{48.54, 11});
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return server.received(0) == login + "#filter r/48.540/11.000/10 b/DL1ABC -t/x\r\n";
  })) << server.received(0);

  server.sendTo(0, "# Login refused, try later\r\n");
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return world->sourceStatuses().status().at(config.id) ==
           QelSourceStatus::unavailable("Login refused \u00B7 Login refused, try later");
  }));
}

}  // namespace world_aprs_is_test
