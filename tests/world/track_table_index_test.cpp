// The track table's index hashes keys under a seed: addresses that share home entries under one
// seed scatter under another, so addresses found to collide in one run collide no more than any
// others in the next; and under a seed that crowds them, an index still files, finds and removes
// every one of them, its crowded run wrapping round the end of the entries.

#include "world/track_table_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace track_table_index_test {

std::string address(uint32_t value) {
  std::string text(6, '0');
  for (int digit = 5; digit >= 0; --digit, value >>= 4) text[size_t(digit)] = "0123456789ABCDEF"[value & 15];
  return text;
}

constexpr uint32_t kHomes = 1024;
constexpr QelTrackTableIndex::Seed kCrowding{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
constexpr QelTrackTableIndex::Seed kOther{0x243F6A8885A308D3ull, 0x13198A2E03707344ull};

uint32_t home(const std::string& key, const QelTrackTableIndex::Seed& seed) {
  return QelTrackTableIndex::hashOf(key, seed) & (kHomes - 1);
}

// 64 addresses whose home is the last or the first entry under kCrowding.
std::vector<std::string> crowdedKeys() {
  std::vector<std::string> keys;
  for (uint32_t value = 0; keys.size() < 64; ++value) {
    std::string key = address(value);
    const uint32_t at = home(key, kCrowding);
    if (at == kHomes - 1 || at == 0) keys.push_back(std::move(key));
  }
  return keys;
}

TEST(TrackTableIndex, KeysThatShareHomesUnderOneSeedScatterUnderAnother) {
  const std::vector<std::string> keys = crowdedKeys();
  std::set<uint32_t> crowded, scattered, process;
  for (const auto& key : keys) {
    crowded.insert(home(key, kCrowding));
    scattered.insert(home(key, kOther));
    process.insert(home(key, QelTrackTableIndex::processSeed()));
  }
  EXPECT_EQ(crowded.size(), 2u);
  // 64 keys over 1,024 homes at random take about 62 of them.
  EXPECT_GE(scattered.size(), 48u);
  EXPECT_GE(process.size(), 48u);
}

TEST(TrackTableIndex, ACrowdedRunFindsAndRemovesEveryKey) {
  const std::vector<std::string> keys = crowdedKeys();
  auto keyOf = [&](QelTrackTableIndex::Slot slot) -> const std::string& { return keys[slot]; };
  QelTrackTableIndex index(kCrowding);
  for (size_t slot = 0; slot < keys.size(); ++slot) index.insert(keys[slot], QelTrackTableIndex::Slot(slot));
  for (size_t slot = 0; slot < keys.size(); ++slot) EXPECT_EQ(index.find(keys[slot], keyOf), slot) << keys[slot];

  // Every other key goes, from the middle of the run and from its ends.
  for (size_t slot = 0; slot < keys.size(); slot += 2) index.erase(keys[slot], QelTrackTableIndex::Slot(slot));
  EXPECT_EQ(index.size(), keys.size() / 2);
  for (size_t slot = 0; slot < keys.size(); ++slot)
    EXPECT_EQ(index.find(keys[slot], keyOf), slot % 2 ? slot : QelTrackTableIndex::kNone) << keys[slot];
}

}  // namespace track_table_index_test
