// An OGN source in the world with the standard reader against a scripted server on 127.0.0.1: it
// logs in under the installation's OGN name around its fixed centre and puts the gliders it hears
// on the map, without the owners' hidden ones.

#include <gtest/gtest.h>

#include "common/qt/main_queue.h"
#include "feeds/ogn/decoders/ogn_device_database.h"
#include "feeds/ogn/ogn_login_name.h"
#include "feeds/ogn/ogn_device_fetch.h"
#include "world/ogn_glider_devices.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/world_fixtures.h"

namespace world_ogn_test {

// Joins GoogleTest's fixture to the shared world fixture. Both tests set ognDevices before
// makeWorld(), so the scripted device database is in place when the world is built.
class WorldOgn : public ::testing::Test, public QelWorldFixture {
 protected:
  // Null means the store has no such track, so the same call serves as a wait condition and as
  // proof that a glider was left out. Keys join the sender and the feed, as in "FLRDD1234@net".
  const QelTrack* track(const std::string& key) { return qelFindTrack(world->trackStore().tracks(), key); }

  // Plays the OGN server. Its port goes into the source's configuration, and index 0 in the tests
  // is the first connection it accepts.
  QelLoopbackTcpServer server;
};

TEST_F(WorldOgn, AnOgnSourceLogsInAndPutsGlidersOnTheMap) {
  // The fetch function answers in place of the network with one row, which ties device DD1234 to
  // registration D-1234.
  ognDevices = std::make_shared<QelOgnDeviceDatabase>(
      "", "https://ddb.example/", [](const QelOgnDeviceDatabase::Request&) {
        using Response = QelOgnDeviceDatabase::Response;
        return Response{Response::Outcome::answered, 200,
                        R"([{"device_type":"F","device_id":"DD1234","registration":"D-1234"}])", {}, {}};
      });
  // The download comes before the world exists, so the registration is already known when the
  // first glider line arrives.
  ognDevices->download(true, clock->now());
  makeWorld();
  // Takes the OGN entry from the standard table, so the production reader connects to the scripted
  // server. It has to be there before updateConnections() builds the reader.
  world->sourceSupervisor().factory().table().internet[QelInternetFeed::ogn] =
      QelReaderFactory::Table::standard().internet.at(QelInternetFeed::ogn);
  world->setSetting(QelWorldSettings::Key::internetSourcesEnabled, true);
  auto config = source(QelNetworkConfigType::ognAprs, "OGN", server.port());
  QelInternetOptions options = QelInternetOptions::defaults(QelInternetFeed::ogn);
  options.centre = QelInternetOptions::Centre::fixed(46, 7.5);
  options.radiusKm = 800;  // lowered to 500
  config.internet = options;
  world->setNetworkConfigs({config});
  world->updateConnections();
  settle();
  ASSERT_TRUE(world->sourceSupervisor().readers().contains(config.id));

  // The filter carries the centre with three decimals and the lowered radius, so 46, 7.5 and 800
  // km become r/46.000/7.500/500. The passcode -1 is the usual APRS-IS login for a client that
  // only receives.
  const std::string login = "user " + QelOgnLoginName::loginCallsign(*settings) +
                            " pass -1 vers Tolvane " + qelApplicationVersion() +
                            " filter r/46.000/7.500/500\r\n";
  // The text can arrive in pieces, so the test polls until all of it matches. Comparing for
  // equality also fails if the reader sends anything more.
  ASSERT_TRUE(qelRunEventsUntil([&] { return server.received(0) == login; })) << server.received(0);
  // Both lines report the same position and differ in the address and the byte before it. In 8A
  // the top bit is set, which is OGN's stealth flag; in 0A it is clear.
  server.sendTo(0,
                "# logresp TOLV verified, server GLIDERN2\r\n"
                "FLRDD1234>OGFLR,qAS,LSZB:/150638h4600.00N/00730.00E'086/007/A=004000 id0ADD1234 +198fpm\r\n"
                "FLRDD5678>OGFLR,qAS,LSZB:/150638h4600.00N/00730.00E'086/007/A=004000 id8ADD5678\r\n");
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return track("FLRDD1234@net") && world->sourceStatuses().status().at(config.id).statusCase() ==
                                         QelSourceStatus::Case::connected;
  }));
  const QelTrack* glider = track("FLRDD1234@net");
  ASSERT_TRUE(glider->glider);
  // The line holds just the address DD1234, so the registration can only come from the device
  // database.
  EXPECT_EQ(glider->glider->registration, "D-1234");
  // The climb rate stays in feet per minute, as "+198fpm" gave it.
  EXPECT_EQ(glider->glider->climbRate, 198);
  EXPECT_EQ(track("FLRDD5678@net"), nullptr);
  EXPECT_EQ(world->sourceStatuses().internetSources().at(config.id).note, std::nullopt);
}

TEST_F(WorldOgn, WithoutTheDeviceDatabaseTheSourceSaysAircraftWait) {
  ognDevices = std::make_shared<QelOgnDeviceDatabase>("", "https://ddb.example/", [](const auto&) {
    using Response = QelOgnDeviceDatabase::Response;
    // The service does answer, but with status 503 and no rows, so the database has nothing to say
    // about the owners' wishes.
    return Response{Response::Outcome::answered, 503, {}, {}, {}};
  });
  makeWorld();
  world->sourceSupervisor().factory().table().internet[QelInternetFeed::ogn] =
      QelReaderFactory::Table::standard().internet.at(QelInternetFeed::ogn);
  world->setSetting(QelWorldSettings::Key::internetSourcesEnabled, true);
  auto config = source(QelNetworkConfigType::ognAprs, "OGN", server.port());
  QelInternetOptions options = QelInternetOptions::defaults(QelInternetFeed::ogn);
  options.centre = QelInternetOptions::Centre::fixed(46, 7.5);
  config.internet = options;
  world->setNetworkConfigs({config});
  world->updateConnections();
  // The entry may not exist yet, or may exist without a note, so the poll tests for both instead
  // of calling at(), which throws on a missing key. The server sends nothing here, so the note
  // does not depend on a login reply.
  ASSERT_TRUE(qelRunEventsUntil([&] {
    const auto found = world->sourceStatuses().internetSources().find(config.id);
    return found != world->sourceStatuses().internetSources().end() && found->second.note;
  }));
  EXPECT_EQ(world->sourceStatuses().internetSources().at(config.id).note, "Aircraft wait for OGN's device database");
}

// The world's and the history's view of the device database: keys by type and address, the
// owners' wishes applied to a glider, and look-ups answered on the main thread.
TEST(OgnGliderDevices, KeysEntriesAndLookUpsOverTheSharedDatabase) {
  // The answer depends on the address: a request naming DD9999 gets that one device, and any other
  // gets the two-device list. DD9999 is therefore unknown after the download and has to be looked
  // up.
  auto database = std::make_shared<QelOgnDeviceDatabase>("", "https://ddb.example/", [](const auto& request) {
    using Response = QelOgnDeviceDatabase::Response;
    if (request.url.find("DD9999") != std::string::npos)
      return Response{Response::Outcome::answered, 200,
                      R"([{"device_type":"F","device_id":"DD9999","tracked":"N"}])", {}, {}};
    return Response{Response::Outcome::answered, 200,
                    R"([{"device_type":"F","device_id":"DD1234","registration":"D-1234","identified":"Y"},)"
                    R"({"device_type":"O","device_id":"AB0001","identified":"N"}])",
                    {}, {}};
  });
  ASSERT_EQ(database->download(true, QelDate::fromUnixSeconds(1e9)), std::nullopt);
  auto main = std::make_shared<QelManualExecutor>();
  QelOgnGliderDevices world(database, main);
  QelOgnHistoryGliderDevices history(database);

  // The FLR prefix becomes type F and the rest the address. A sender without that form, such as
  // "Glider" below, yields no key.
  EXPECT_EQ(world.deviceKey("FLRDD1234", std::nullopt, std::nullopt), "F:DD1234");
  EXPECT_EQ(history.deviceKey("FLRDD1234", std::nullopt, std::nullopt), "F:DD1234");
  EXPECT_EQ(world.deviceKey("Glider", std::nullopt, std::nullopt), std::nullopt);
  EXPECT_TRUE(world.isLoaded());

  QelGlider glider;
  // apply() does two things: it returns the decision and writes the registration into the glider
  // passed in.
  EXPECT_EQ(world.cachedEntries("F:DD1234")->apply("F:DD1234", glider, true), QelGliderDevices::Decision::pass);
  EXPECT_EQ(glider.registration, "D-1234");
  // Once the list is loaded, a device missing from it gives an empty set of entries, not a null
  // pointer.
  EXPECT_TRUE(world.cachedEntries("F:DD0000")->isEmpty());

  const auto identified = history.entries("O:AB0001");
  ASSERT_EQ(identified.size(), 1u);
  // The row for AB0001 has no "tracked" field, and a missing wish counts as consent; its
  // "identified" is an explicit N.
  EXPECT_TRUE(identified[0].tracked);
  EXPECT_FALSE(identified[0].identified);

  std::shared_ptr<const QelGliderDevices::Entries> answer;
  world.lookup("F:DD9999", QelDate::fromUnixSeconds(1e9), [&](auto entries) { answer = std::move(entries); });
  // The manual executor runs nothing by itself, so each poll has to drain it for the answer to get
  // through.
  ASSERT_TRUE(qelRunEventsUntil([&] {
    main->runAll();
    return answer != nullptr;
  }));
  QelGlider unknown;
  EXPECT_EQ(answer->apply("F:DD9999", unknown, true), QelGliderDevices::Decision::notTracked);
}

// A glider look-up goes out through the asynchronous transport: lookup() returns while the service
// holds its answer, and the answer arrives on the main thread's event loop.
TEST(OgnGliderDevices, ALookUpAsksTheServiceWithoutWaitingForIt) {
  qelEnsureTestApplication();
  QelHttpTestServer server;
  server.enqueue({.status = 200,
                  .body = R"([{"device_type":"F","device_id":"DD7777","registration":"D-7777"}])",
                  .hold = true});
  // Both transports are passed in; the look-up below goes through the asynchronous one.
  auto database = std::make_shared<QelOgnDeviceDatabase>("", server.url("/download/?j=1&t=1"), qelOgnDeviceFetch,
                                                         qelOgnDeviceFetchAsync);
  QelOgnGliderDevices world(database, QelMainQueue::shared());
  std::shared_ptr<const QelGliderDevices::Entries> answer;
  world.lookup("F:DD7777", QelDate::fromUnixSeconds(1e9), [&](auto entries) { answer = std::move(entries); });
  // Waiting for the request first shows that the service was asked, so the null answer checked
  // below means "still held" and not "not sent yet".
  ASSERT_TRUE(qelRunEventsUntil([&] { return server.requests().size() == 1; }));
  // The address is sent without its type, and is added with "&" because the URL already has a
  // query.
  EXPECT_EQ(server.requests()[0].target, "/download/?j=1&t=1&device_id=DD7777");
  EXPECT_EQ(answer, nullptr);
  server.releaseHeld();
  ASSERT_TRUE(qelRunEventsUntil([&] { return answer != nullptr; }));
  QelGlider glider;
  EXPECT_EQ(answer->apply("F:DD7777", glider, true), QelGliderDevices::Decision::pass);
  EXPECT_EQ(glider.registration, "D-7777");
  // The looked-up row also stays in the database, filed under the bare address.
  EXPECT_EQ(database->entries("DD7777").size(), 1u);
}

}  // namespace world_ogn_test
