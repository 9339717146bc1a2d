// The track table's look-ups through many inserts and removals: every key filed finds its own
// track, a removed one is gone, and freed slots are reused, whatever the order of removal.

#include "world/track_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace track_table_test {

QelTrackRef trackOf(const std::string& key) {
  QelTrack track;
  track.sender = key;
  return qelMakeTrackRef(std::move(track));
}

TEST(TrackTable, KeysFindTheirTracksThroughRemovalsInAnyOrder) {
  std::mt19937 random(59);
  QelTrackTable table;
  std::vector<std::string> held, gone;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 3000; ++i) {
      const std::string key = std::to_string(round) + "-" + std::to_string(i);
      table.insert_or_assign(key, trackOf(key));
      held.push_back(key);
    }
    std::shuffle(held.begin(), held.end(), random);
    const size_t removing = held.size() * 2 / 3;
    for (size_t i = 0; i < removing; ++i) {
      EXPECT_EQ(table.erase(held.back()), 1u);
      gone.push_back(held.back());
      held.pop_back();
    }
    ASSERT_EQ(table.size(), held.size());
    for (const auto& key : held) {
      const auto found = table.find(key);
      ASSERT_NE(found, table.end()) << key;
      EXPECT_EQ(found->first, key);
      EXPECT_EQ(found->second->sender, key);
    }
    for (const auto& key : gone) EXPECT_FALSE(table.contains(key)) << key;
  }
  EXPECT_EQ(size_t(std::distance(table.begin(), table.end())), held.size());
  EXPECT_LT(table.slotCount(), 5000u);  // at most the most held at once
  EXPECT_THROW(table.at(gone.front()), std::out_of_range);

  // Filing a held key again replaces its track in its row.
  const auto before = table.find(held.front());
  table.insert_or_assign(held.front(), trackOf("again"));
  EXPECT_EQ(table.find(held.front()), before);
  EXPECT_EQ(table.at(held.front())->sender, "again");
  EXPECT_EQ(table.size(), held.size());
}

}  // namespace track_table_test
