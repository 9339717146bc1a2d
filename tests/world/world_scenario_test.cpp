// The world end to end over real loopback sources: a receiver box's readsb port and a GPS on NMEA
// feed the world, tracks appear and merge, fall silent and get their final record, the history
// writes them to a real file in a temporary folder, and a restarted world reloads them before any
// reader runs. Time is the manual clock; the sockets are real.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>

#include "common/decimal_text.h"
#include "tests/support/world_fixtures.h"

namespace {

// "$<body>*<checksum>" of an NMEA sentence.
std::string nmea(const std::string& body) {
  unsigned checksum = 0;
  for (const char c : body) checksum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", checksum);
  return "$" + body + tail + "\r\n";
}

std::string aircraftLine(const char* hex, const char* flight, double lat, double lon) {
  return std::string("{\"hex\":\"") + hex + "\",\"flight\":\"" + flight + "\",\"lat\":" + qelFixedDecimalText(lat, 6) +
         ",\"lon\":" + qelFixedDecimalText(lon, 6) + ",\"alt_baro\":12000,\"gs\":310,\"track\":92,\"seen_pos\":0.1,\"seen\":0.1}\n";
}

class WorldScenario : public ::testing::Test, public QelWorldFixture {
 protected:
  const QelTrack* track(const std::string& key) const {
    const auto found = world->trackStore().tracks().find(key);
    return found == world->trackStore().tracks().end() ? nullptr : found->second.get();
  }

  // Counts the record items waiting for the history without taking them away.
  int waitingRecords(const std::string& sender) {
    auto items = history->inbox()->take();
    int count = 0;
    for (const auto& item : items)
      if (const auto* record = std::get_if<std::shared_ptr<const QelHistoryRecord>>(&item))
        if (*record && (*record)->track.sender == sender) ++count;
    for (auto& item : items) history->inbox()->append(std::move(item));
    return count;
  }

  void quit() {
    bool done = false;
    world->terminate([&] { done = true; });
    ASSERT_TRUE(qelRunEventsUntil([&] { return done; }));
  }
};

TEST_F(WorldScenario, TracksAppearMergeExpireAreRecordedAndComeBackAfterARestart) {
  QelLoopbackTcpServer readsb;
  QelLoopbackTcpServer gps;
  readsb.setScript(aircraftLine("4ca7b5", "EIN12A  ", 53.42, -6.27) + aircraftLine("3c6dd1", "DLH4AB", 50.1, 8.6));
  // The fix is of the clock's time of day (UTC), so it is as recent as the aircraft reports.
  const int64_t daySeconds = int64_t(clock->now().unixSeconds()) % 86400;
  char timeOfDay[16];
  std::snprintf(timeOfDay, sizeof timeOfDay, "%02d%02d%02d", int(daySeconds / 3600), int(daySeconds / 60 % 60),
                int(daySeconds % 60));
  gps.setScript(nmea(std::string("GPGGA,") + timeOfDay + ",5320.000,N,00615.000,W,1,08,0.9,40.0,M,46.9,M,,"));
  // No batch is written while the records waiting for the history are counted: a batch would
  // take them on the history's own thread whenever the clock passed its time.
  history = makeHistory(/*batchInterval=*/86400);
  makeWorld(/*fakeTcp=*/false);
  auto box = source(QelNetworkConfigType::adsbTcp, "Box", readsb.port());
  auto receiverGps = source(QelNetworkConfigType::nmeaTcp, "Box GPS", gps.port());
  world->setNetworkConfigs({box, receiverGps});
  setUp();

  // Tracks appear, and the GPS moves the user's own position.
  ASSERT_TRUE(qelRunEventsUntil([&] { return track("4CA7B5") && track("3C6DD1") && track("Box GPS"); }));
  ASSERT_TRUE(world->myLocation());
  EXPECT_NEAR(world->myLocation()->latitude, 53 + 20.0 / 60, 1e-9);
  EXPECT_NEAR(world->myLocation()->longitude, -(6 + 15.0 / 60), 1e-9);
  EXPECT_EQ(track("Box GPS")->source, "nmea");
  EXPECT_EQ(track("4CA7B5")->waypoints.size(), 1u);

  // A later report of the same aircraft merges into its track.
  clock->advance(std::chrono::seconds(2));
  readsb.sendToAll(aircraftLine("4ca7b5", "EIN12A  ", 53.45, -6.20));
  ASSERT_TRUE(qelRunEventsUntil([&] { return track("4CA7B5")->waypoints.size() == 2; }));
  EXPECT_EQ(world->trackStore().tracks().size(), 3u);
  advance(1);
  EXPECT_EQ(world->publication().currentTracks()->size(), 3u);

  // All three fall silent: the sweep expires them; the aircraft that changed since its record gets
  // one final record, the one unchanged since gets none.
  const int before4ca = waitingRecords("4CA7B5");
  const int before3c6 = waitingRecords("3C6DD1");
  clock->advance(std::chrono::seconds(120));
  world->upkeep().expireTracks();
  ASSERT_TRUE(track("4CA7B5")->expired);
  ASSERT_TRUE(track("3C6DD1")->expired);
  EXPECT_EQ(waitingRecords("4CA7B5"), before4ca + 1);
  EXPECT_EQ(waitingRecords("3C6DD1"), before3c6);
  advance(1);
  EXPECT_EQ(world->publication().expiredTracks()->size(), 3u);

  // Quitting finishes the history into its file; a new process reloads the last hour beneath what
  // its readers, started with it, deliver.
  readsb.refuse();
  gps.refuse();
  quit();
  world.reset();
  reopenHistory();
  clock->advance(std::chrono::seconds(600));
  makeWorld();
  const uint64_t revision = world->publication().currentTracksRevision();
  setUp();
  ASSERT_TRUE(qelRunEventsUntil([&] { return track("4CA7B5") && track("3C6DD1"); }));
  ASSERT_TRUE(track("Box GPS"));
  EXPECT_TRUE(track("4CA7B5")->expired);
  EXPECT_EQ(track("4CA7B5")->waypoints.size(), 2u);
  EXPECT_EQ(track("4CA7B5")->callsign, "EIN12A");
  EXPECT_EQ(track("4CA7B5")->configId, box.id);
  EXPECT_GT(world->publication().currentTracksRevision(), revision);
  advance(1);
  EXPECT_EQ(world->publication().expiredTracks()->size(), world->trackStore().tracks().size());

  // An hour and a bit after they were last heard they leave.
  clock->advance(std::chrono::seconds(3600));
  world->upkeep().expireTracks();
  EXPECT_FALSE(track("4CA7B5"));
}

}  // namespace
