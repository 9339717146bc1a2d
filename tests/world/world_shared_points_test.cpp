// Published tracks share their points with the world's: a publication a view still holds never
// changes when later reports reach the same tracks, and the world's next version of a track
// shares the points it had, instead of copying them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/record_fields.h"
#include "tests/support/world_fixtures.h"

namespace {

class WorldSharedPoints : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldSharedPoints() {
    makeWorld();
    receiver = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
    world->setNetworkConfigs({receiver});
  }

  // A report of aircraft `i` in round `round`: a zig-zag, so every report adds a point.
  QelWaypoint report(int i, int round) const {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = "4CA00" + std::to_string(i);
    waypoint.location = QelLocation{52.0 + 0.01 * round, 4.0 + i + (round % 2 ? 0.02 : -0.02)};
    waypoint.altitude = 3000 + round;
    if (round == 0) waypoint.callsign = "KLM" + std::to_string(i);
    return waypoint;
  }

  QelNetworkConfig receiver;
};

TEST_F(WorldSharedPoints, APublishedTrackNeverChangesWhenTheWorldAddsToIt) {
  struct Kept {
    QelTrackSnapshot tracks;
    std::vector<std::string> texts;  // each track's stored form when it was published
  };
  std::vector<Kept> kept;
  // Past two chunks of points, with a publication after every round.
  constexpr int kRounds = 2 * int(QelTrackPoints::kChunkSize) + 5;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < 3; ++i) world->reports().ingest(report(i, round), QelWorldSourceName::adsb, receiver);
    advance(1);
    Kept snapshot{world->publication().currentTracks(), {}};
    ASSERT_TRUE(snapshot.tracks);
    ASSERT_EQ(snapshot.tracks->size(), 3u);
    for (const QelTrackRef& track : *snapshot.tracks) {
      ASSERT_EQ(track->waypoints.size(), size_t(round + 1));
      snapshot.texts.push_back(qelRecordToJsonText(*track));
    }
    kept.push_back(std::move(snapshot));
  }

  for (size_t round = 0; round < kept.size(); ++round)
    for (size_t t = 0; t < 3; ++t)
      EXPECT_EQ(qelRecordToJsonText(*(*kept[round].tracks)[t]), kept[round].texts[t])
          << "round " << round << ", track " << t;

  // The world's tracks still hold the very points handed out once the first chunk was full (a
  // chunk may move while it grows to its full size).
  for (const QelTrackRef& first : *kept[QelTrackPoints::kChunkSize - 1].tracks) {
    const QelTrack& now = *world->trackStore().tracks().at(first->sender);
    ASSERT_EQ(now.waypoints.size(), size_t(kRounds));
    EXPECT_EQ(&now.waypoints[0], &first->waypoints[0]);
    EXPECT_EQ(now.waypoints[0], first->waypoints[0]);
  }
}

}  // namespace
