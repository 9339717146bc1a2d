// A user whose locale writes 48,137 for 48.137 still gets APRS stations and gliders near them: the
// world's APRS-IS and OGN sources log in, and follow the user, with a point in their range filters,
// against scripted servers on 127.0.0.1.

#include <gtest/gtest.h>

#include "feeds/ogn/decoders/ogn_device_database.h"
#include "feeds/ogn/ogn_login_name.h"
#include "tests/support/comma_decimal_locale.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/world_fixtures.h"

namespace world_comma_decimal_locale_test {

// The locale changes before the fixture starts its threads and returns after they have ended.
class WorldInACommaDecimalLocale : public ::testing::Test,
                                   public QelCommaDecimalLocale,
                                   public QelWorldFixture {
 protected:
  QelLoopbackTcpServer aprsServer;
  QelLoopbackTcpServer ognServer;
};

TEST_F(WorldInACommaDecimalLocale, AprsIsAndOgnSendTheirFiltersWithADecimalPoint) {
  ASSERT_TRUE(writesDecimalComma()) << kName << " is not installed (scripts/deps generates it)";

  ognDevices = std::make_shared<QelOgnDeviceDatabase>(
      "", "https://ddb.example/", [](const QelOgnDeviceDatabase::Request&) {
        using Response = QelOgnDeviceDatabase::Response;
        return Response{Response::Outcome::answered, 200, "[]", {}, {}};
      });
  makeWorld();
  const auto standard = QelReaderFactory::Table::standard();
  world->sourceSupervisor().factory().table().internet[QelInternetFeed::aprsIs] = standard.internet.at(QelInternetFeed::aprsIs);
  world->sourceSupervisor().factory().table().internet[QelInternetFeed::ogn] = standard.internet.at(QelInternetFeed::ogn);
  world->setSetting(QelWorldSettings::Key::internetSourcesEnabled, true);

  auto aprs = source(QelNetworkConfigType::aprsIs, "APRS-IS", aprsServer.port());
  QelInternetOptions aprsOptions;
  aprsOptions.callsign = "dl1abc-10";
  aprsOptions.radiusKm = 100;  // follows the user
  aprs.internet = aprsOptions;
  auto ogn = source(QelNetworkConfigType::ognAprs, "OGN", ognServer.port());
  QelInternetOptions ognOptions = QelInternetOptions::defaults(QelInternetFeed::ogn);
  ognOptions.centre = QelInternetOptions::Centre::fixed(47.2656, -11.3937);
  ognOptions.radiusKm = 150.5;  // rounded half away from zero
  ogn.internet = ognOptions;
  world->setNetworkConfigs({aprs, ogn});
  world->updateConnections();
  settle();
  world->reports().applyLocation(QelLocation{48.137, 11.575});

  const std::string version = qelApplicationVersion();
  const std::string aprsLogin =
      "user DL1ABC-10 pass -1 vers Tolvane " + version + " filter r/48.137/11.575/100\r\n";
  const std::string ognLogin = "user " + QelOgnLoginName::loginCallsign(*settings) +
                               " pass -1 vers Tolvane " + version + " filter r/47.266/-11.394/151\r\n";
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return aprsServer.received(0) == aprsLogin && ognServer.received(0) == ognLogin;
  })) << aprsServer.received(0) << ognServer.received(0);

  // The user moves 60 km north: the APRS-IS filter follows, the OGN one keeps its fixed centre.
  world->reports().applyLocation(QelLocation{48.6791, 11.575});
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return aprsServer.received(0) == aprsLogin + "#filter r/48.679/11.575/100\r\n";
  })) << aprsServer.received(0);
  EXPECT_EQ(ognServer.received(0), ognLogin);
  EXPECT_EQ(aprsServer.acceptedCount(), 1);
  EXPECT_EQ(ognServer.acceptedCount(), 1);
}

}  // namespace world_comma_decimal_locale_test
