// The 15 s upkeep: silent tracks expire, get their final record, radiosondes land, and expired
// tracks leave after their keep time; the 600 s body asks for a location.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/world_fixtures.h"

namespace {

// Checks what upkeep does to tracks that are no longer heard, with time moved by hand instead of
// by a timer. A test ingests reports, then step() advances the clock and runs one expiry pass, and
// track() looks up what is left in the store. Where history records matter, the inbox is emptied
// just before the step, so that what it holds afterwards came from that pass.
class WorldCoreUpkeep : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldCoreUpkeep() {
    makeWorld();
    box = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
    world->setNetworkConfigs({box});
  }

  // Stamps the report with the test clock, so the silence that follows is measured from this
  // moment.
  QelWaypoint report(const std::string& sender) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = sender;
    waypoint.location = QelLocation{48.0, 11.0};
    return waypoint;
  }

  // The pointer is owned by the store and a pass may remove the track, so look it up again after
  // each step() instead of keeping it.
  const QelTrack* track(const std::string& key) const {
    const auto found = world->trackStore().tracks().find(key);
    return found == world->trackStore().tracks().end() ? nullptr : found->second.get();
  }

  // However long the jump, expiry runs once, at the new time; the passes that would fall in
  // between are not simulated.
  void step(double seconds) {
    clock->advance(std::chrono::nanoseconds(int64_t(seconds * 1e9)));
    world->upkeep().expireTracks();
  }

  QelNetworkConfig box;
};

TEST_F(WorldCoreUpkeep, SilentTracksExpireAfterTheirIntervalAndLeaveAnHourLater) {
  world->reports().ingest(report("AAAAAA"), QelWorldSourceName::adsb, box);
  const double interval = track("AAAAAA")->expiryInterval();
  const uint64_t revision = track("AAAAAA")->revision;
  step(interval);
  EXPECT_FALSE(track("AAAAAA")->expired);  // exactly at the limit: not yet
  step(1);
  ASSERT_TRUE(track("AAAAAA")->expired);
  // Expiring a track does not count as a change to its data, so the revision stays the same.
  EXPECT_EQ(track("AAAAAA")->revision, revision);
  // The hour runs from the last report, not from expiry: interval + 1 + (3600 - interval - 2) is
  // 3599 s of silence, and the next step makes it 3601 s.
  step(3600 - interval - 2);
  EXPECT_NE(track("AAAAAA"), nullptr);
  step(2);
  EXPECT_EQ(track("AAAAAA"), nullptr);
  EXPECT_TRUE(world->trackStore().trackWritten().empty());

  // While quitting nothing expires.
  world->reports().ingest(report("BBBBBB"), QelWorldSourceName::adsb, box);
  // After terminate() even two hours of silence must leave the track in place.
  world->terminate();
  step(7200);
  EXPECT_NE(track("BBBBBB"), nullptr);
}

TEST_F(WorldCoreUpkeep, ASilentChangedTrackGetsOneFinalRecordAndAnUnrecordedOneNone) {
  world->reports().ingest(readsb(R"({"hex":"a1b2c3","lat":1,"lon":2,"seen_pos":0,"seen":0})"),
                QelWorldSourceName::adsb, box);
  clock->advance(std::chrono::seconds(10));
  world->reports().ingest(readsb(R"({"hex":"a1b2c3","lat":1.1,"lon":2,"seen_pos":0,"seen":0})"),
                QelWorldSourceName::adsb, box);
  // Discards what the two reports queued, so only the final record can be counted.
  history->inbox()->take();
  step(track("A1B2C3")->expiryInterval() + 1);
  size_t records = 0;
  for (auto& item : history->inbox()->take())
    if (std::holds_alternative<std::shared_ptr<const QelHistoryRecord>>(item)) ++records;
  EXPECT_EQ(records, 1u);
  // Nothing new since: no second record.
  step(15);
  // The loop above emptied the inbox, so zero means this pass queued nothing of any kind.
  EXPECT_EQ(history->inbox()->count(), 0u);
}

TEST_F(WorldCoreUpkeep, ASondeSilentWhileDescendingLandsWhereItWasLastHeard) {
  auto sondes = source(QelNetworkConfigType::sondeTcp, "Sondes", 4030);
  // Ten frames falling fast: the sonde's merge calls that a burst.
  for (int i = 0; i < 10; ++i) {
    if (i > 0) clock->advance(std::chrono::seconds(1));
    QelWaypoint frame = report("S1234567");
    QelSonde sonde;
    sonde.received = clock->now();
    // Falls from 902 by 10 a frame, so the tenth frame, i = 9, is at 812, the landing altitude
    // expected below.
    sonde.altitude = 902.0 - 10 * i;
    sonde.verticalSpeed = -10.0;
    frame.sonde = sonde;
    world->reports().ingest(frame, QelWorldSourceName::sonde, sondes);
  }
  ASSERT_EQ(track("S1234567")->sonde->phase, QelSonde::Phase::descending);
  // The clock has not moved since the last frame, so this is when the sonde was last heard. The
  // landing must carry this time, not that of the later pass.
  const QelDate heard = clock->now();
  history->inbox()->take();
  step(track("S1234567")->expiryInterval() + 1);
  const QelTrack* landed = track("S1234567");
  ASSERT_TRUE(landed && landed->expired);
  EXPECT_EQ(landed->sonde->phase, QelSonde::Phase::landed);
  EXPECT_EQ(landed->sonde->landedTime, heard);
  // The landing is inferred from silence, not reported by a frame.
  EXPECT_EQ(landed->sonde->landingHeard, false);
  EXPECT_EQ(landed->sonde->landingAltitude, 812.0);
  size_t records = 0;
  for (auto& item : history->inbox()->take())
    if (std::holds_alternative<std::shared_ptr<const QelHistoryRecord>>(item)) ++records;
  EXPECT_EQ(records, 1u);
  // Radiosondes stay six hours.
  step(7200);
  EXPECT_NE(track("S1234567"), nullptr);
  step(21600);
  EXPECT_EQ(track("S1234567"), nullptr);
}

// The track key carries the suffix "@net", while the address index uses the bare address without
// its "ICA" prefix, so removal has to clean up under a different key.
TEST_F(WorldCoreUpkeep, RemovingAGliderTakesItsSenderOutOfTheAddressIndex) {
  auto ogn = source(QelNetworkConfigType::ognAprs, "OGN", 14580);
  QelWaypoint glider = report("ICA3C6544");
  glider.glider = QelGlider{};
  glider.glider.mutate().isReceiver = false;
  world->reports().ingest(glider, QelWorldSourceName::ogn, ogn);
  ASSERT_EQ(world->trackStore().ognSendersByAddress().count("3C6544"), 1u);
  // The first pass expires the track and the second, an hour later, removes it.
  step(track("ICA3C6544@net")->expiryInterval() + 1);
  step(3600);
  EXPECT_EQ(track("ICA3C6544@net"), nullptr);
  EXPECT_TRUE(world->trackStore().ognSendersByAddress().empty());
}

TEST_F(WorldCoreUpkeep, TheLocationTimerAsksForOneFix) {
  setUp();
  ASSERT_NE(locationManager, nullptr);
  // Set-up may already have asked, so the test compares with a starting count. The same number
  // serves for authorizations, which relies on both counts being equal here.
  const int before = locationManager->requests;
  world->upkeep().requestLocation();
  EXPECT_EQ(locationManager->requests, before + 1);
  EXPECT_EQ(locationManager->authorizations, before + 1);
}

}  // namespace
