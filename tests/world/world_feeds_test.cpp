// Ships and weather balloons end to end over real loopback sources: a receiver box's AIS port and
// its radiosonde decoder port feed the world, the tracks appear with their records merged, and
// the history writes them, with the AIS lines as the source's raw lines, to a real file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "common/decimal_text.h"
#include "tests/feeds/ais/ais_sentences.h"
#include "tests/support/history_fixtures.h"
#include "tests/support/world_fixtures.h"
#include "tests/support/history_finish.h"

namespace world_feeds_test {

using ais_test::Bits;
using ais_test::header;

// A class A position report of `mmsi` at the position given.
std::string positionReport(int64_t mmsi, double lat, double lon) {
  Bits b = header(1, mmsi);
  b.at(50, 123, 10)  // 12.3 knots
      .at(61, static_cast<int64_t>(std::llround(lon * 600000)), 28)
      .at(89, static_cast<int64_t>(std::llround(lat * 600000)), 27)
      .at(116, 2705, 12)  // 270.5 degrees
      .resize(168);
  return ais_test::sentence(b);
}

// A static report naming the ship, in two sentences.
std::string staticReport(int64_t mmsi, const char* name) {
  Bits b = header(5, mmsi);
  b.textAt(70, "PDAB", 7).textAt(112, name, 20).resize(424);
  std::string lines;
  for (const auto& part : ais_test::sentences(b, 2, "3")) lines += part + "\r\n";
  return lines;
}

// One radiosonde decoder line of frame `frame`, sent at `unixSeconds` (a time of 2025-06-15).
std::string sondeLine(int frame, double altitude, double climb, int64_t unixSeconds) {
  char time[32];
  const int64_t day = unixSeconds % 86400;
  std::snprintf(time, sizeof time, "2025-06-15T%02d:%02d:%02dZ", int(day / 3600), int(day / 60 % 60), int(day % 60));
  char line[256];
  std::snprintf(line, sizeof line,
                "{\"id\":\"T1234567\",\"type\":\"RS41\",\"frame\":%d,\"datetime\":\"%s\",\"lat\":52.0,"
                "\"lon\":5.0,\"alt\":%s,\"vel_v\":%s,\"vel_h\":4.0,\"heading\":90}\n",
                frame, time, qelFixedDecimalText(altitude, 1).c_str(), qelFixedDecimalText(climb, 1).c_str());
  return line;
}

class WorldFeeds : public ::testing::Test, public QelWorldFixture {
 protected:
  const QelTrack* track(const std::string& key) const {
    const auto found = world->trackStore().tracks().find(key);
    return found == world->trackStore().tracks().end() ? nullptr : found->second.get();
  }

  // Quits the world and finishes the history into its file, which is opened for checking.
  std::unique_ptr<QelHistoryDatabase> quitAndOpenHistory() {
    bool done = false;
    world->terminate([&] { done = true; });
    EXPECT_TRUE(qelRunEventsUntil([&] { return done; }));
    world.reset();
    qelFinishHistory(*history);
    return history_fixtures::openCheck(folder.filePath(QStringLiteral("History")).toStdString());
  }
};

TEST_F(WorldFeeds, AShipFromAnAisPortAppearsAndIsRecordedWithItsLines) {
  QelLoopbackTcpServer ais;
  const std::string lines = positionReport(244000001, 52.37, 4.89) + "\r\n" + staticReport(244000001, "NORDIC STAR") +
                            "!AIVDM,1,1,,A,garbage,0*00\r\n";
  ais.setScript(lines);
  makeWorld(/*fakeTcp=*/false);
  auto box = source(QelNetworkConfigType::aisTcp, "Harbour", ais.port());
  world->setNetworkConfigs({box});
  setUp();

  ASSERT_TRUE(qelRunEventsUntil([&] { return track("244000001") && track("244000001")->callsign; }));
  const QelTrack& ship = *track("244000001");
  EXPECT_EQ(ship.source, "ais");
  EXPECT_EQ(ship.configId, box.id);
  EXPECT_EQ(ship.callsign, "NORDIC STAR");
  ASSERT_TRUE(ship.vessel);
  EXPECT_EQ(ship.vessel->callsign, "PDAB");
  ASSERT_FALSE(ship.waypoints.empty());
  ASSERT_TRUE(ship.waypoints.front().location());
  EXPECT_NEAR(ship.waypoints.front().location()->latitude, 52.37, 1e-6);
  EXPECT_EQ(ship.waypoints.front().speed(), 12);
  EXPECT_EQ(ship.waypoints.front().heading(), 271);
  EXPECT_EQ(world->sourceSupervisor().statusOfSource(box).statusCase(), QelSourceStatus::Case::connected);

  ais.refuse();
  auto check = quitAndOpenHistory();
  EXPECT_EQ(history_fixtures::count(*check, "SELECT count(*) FROM vehicle WHERE sender = '244000001'"), 1);
  EXPECT_GE(history_fixtures::count(*check, "SELECT count(*) FROM sighting WHERE feed = 'ais'"), 1);
  // Every line the box sent, the unreadable one included, is the source's raw line.
  EXPECT_EQ(history_fixtures::count(*check,
                                    "SELECT sum(lines) FROM raw_block JOIN source ON source.id = raw_block.source_id "
                                    "WHERE source.type = 'aisTcp'"),
            4);
}

TEST_F(WorldFeeds, ABalloonFromASondePortRisesBurstsAndLands) {
  const int64_t start = int64_t(clock->now().unixSeconds());
  std::string flight;
  double altitude = 500;
  int frame = 0;
  // Ascent at 5 m/s to about 30 km, a burst, a fall, and the sonde lying still on the ground.
  for (; altitude < 30000; ++frame) flight += sondeLine(frame, altitude += 50, 5.0, start - 10000 + frame * 10);
  const double burstAltitude = altitude;
  for (int i = 0; i < 99; ++i, ++frame)
    flight += sondeLine(frame, altitude -= 300, -30.0, start - 10000 + frame * 10);
  for (int i = 0; i < 10; ++i, ++frame) flight += sondeLine(frame, 120, 0.0, start - 10000 + frame * 10);
  QelLoopbackTcpServer sondes;
  sondes.setScript(flight);
  makeWorld(/*fakeTcp=*/false);
  auto box = source(QelNetworkConfigType::sondeTcp, "Balloons", sondes.port());
  world->setNetworkConfigs({box});
  setUp();

  ASSERT_TRUE(qelRunEventsUntil([&] {
    const QelTrack* balloon = track("T1234567");
    return balloon && balloon->sonde && balloon->sonde->frameCount == frame;
  }));
  const QelSonde& sonde = *track("T1234567")->sonde;
  EXPECT_EQ(track("T1234567")->source, "sonde");
  EXPECT_EQ(sonde.phase, QelSonde::Phase::landed);
  EXPECT_EQ(sonde.burstAltitude, burstAltitude);
  EXPECT_EQ(sonde.landingHeard, true);
  EXPECT_EQ(sonde.type, "RS41");
  EXPECT_EQ(world->sourceSupervisor().statusOfSource(box).statusCase(), QelSourceStatus::Case::connected);

  sondes.refuse();
  auto check = quitAndOpenHistory();
  EXPECT_EQ(history_fixtures::count(*check, "SELECT count(*) FROM vehicle WHERE sender = 'T1234567'"), 1);
}

}  // namespace world_feeds_test
