// The reloaded hour kept track by track as the history's reading builds it: read from a History
// file the real recorder wrote, the tracks come in within the budget, and the reading never holds
// much more than what it keeps.

#include "world/reloaded_point_keeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/history_reading_fixtures.h"

namespace reloaded_point_keeping_test {

using history_fixtures::kNoon;

TEST(ReloadedPointKeeping, TheHourIsHeldToTheBudgetAsEachTrackIsBuilt) {
  constexpr int kTracks = 40;
  constexpr int kSeconds = 900;
  constexpr size_t kBudget = kTracks * 150;  // a sixth of what the live rule keeps of the hour
  history_reading_fixtures::ReadingRig rig;
  const int64_t start = kNoon + 300000 - int64_t{kSeconds} * 1000;
  for (int s = 0; s < kSeconds; ++s) {
    std::vector<QelHistoryItem> second;
    for (int i = 0; i < kTracks; ++i) {
      // A zig-zag at every report, so that the map keeps every point.
      const double swing = s % 2 ? 0.4 : -0.4;
      second.emplace_back(history_fixtures::aircraft("4C" + std::to_string(1000 + i), start + s * 1000,
                                                     50.0 + 0.01 * i + 0.0002 * s + swing, 8.0 + swing,
                                                     30000));
    }
    rig.record(std::move(second), start + s * 1000 + 1000);
  }
  QelMercatorProjection map;
  map.extend(QelLocation{42.0, -12.0});
  map.extend(QelLocation{56.0, 12.0});
  const int64_t now = start + int64_t{kSeconds} * 1000;

  QelReloadedPointKeeping kept(QelTrackPointBound{}, kBudget, QelDate::fromUnixMillis(now));
  QelHistoryReader::ReloadKeeping keeping;
  size_t counted = 0, mostPooled = 0;
  keeping.counted = [&](std::vector<uint32_t> counts) {
    for (const uint32_t count : counts) counted += count;
    kept.counted(std::move(counts));
  };
  keeping.keep = [&](QelTrack& track) {
    mostPooled = std::max(mostPooled, QelTrackPoints::pooledBytes());
    kept.keep(track);
  };
  const size_t pooledBefore = QelTrackPoints::pooledBytes();
  auto reload = rig.reader.recentTracks(now, &map, 1000, &keeping);
  ASSERT_EQ(reload.tracks.size(), size_t(kTracks));
  EXPECT_GT(counted, 5 * kBudget);
  size_t points = 0;
  for (const QelTrack& track : reload.tracks) points += track.waypoints.size();
  EXPECT_LE(points, kBudget);
  EXPECT_GT(points, kBudget * 3 / 4);
  // The points held at once: those kept so far and about the one track being built, never the
  // hour's (six times as many).
  const double held = double(mostPooled - pooledBefore);
  const double keptBytes = double(QelTrackPoints::pooledBytes() - pooledBefore);
  const double perPoint = keptBytes / double(points);
  EXPECT_LT(held, keptBytes + 2.0 * perPoint * double(counted) / kTracks);
}

}  // namespace reloaded_point_keeping_test
