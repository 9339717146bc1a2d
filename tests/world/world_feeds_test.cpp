// Ships end to end over a real loopback source: a receiver box's AIS port feeds the world, the
// ship's track appears with its records merged, and the history writes it, with the AIS lines as
// the source's raw lines, to a real file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/feeds/ais/ais_sentences.h"
#include "tests/support/history_fixtures.h"
#include "tests/support/world_fixtures.h"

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

class WorldFeeds : public ::testing::Test, public QelWorldFixture {
 protected:
  const QelTrack* track(const std::string& key) const {
    const auto found = world->tracksStorage().find(key);
    return found == world->tracksStorage().end() ? nullptr : found->second.get();
  }

  // Quits the world and finishes the history into its file, which is opened for checking.
  std::unique_ptr<QelHistoryDatabase> quitAndOpenHistory() {
    bool done = false;
    world->terminate([&] { done = true; });
    EXPECT_TRUE(qelRunEventsUntil([&] { return done; }));
    world.reset();
    history->finish();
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
  ASSERT_TRUE(ship.waypoints.front().location);
  EXPECT_NEAR(ship.waypoints.front().location->latitude, 52.37, 1e-6);
  EXPECT_EQ(ship.waypoints.front().speed, 12);
  EXPECT_EQ(ship.waypoints.front().heading, 271);
  EXPECT_EQ(world->statusOfSource(box).statusCase(), QelSourceStatus::Case::connected);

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

}  // namespace world_feeds_test
