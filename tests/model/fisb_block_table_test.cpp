// The block table of a FIS-B grid: key order across chunks, copies that share chunks until one
// changes, and the prune's age rule with the chunks' oldest times.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "model/records/fisb_block_table.h"
#include "tests/support/fisb_grid_block.h"

namespace fisb_block_table_test {

constexpr int64_t kChunk = int64_t(1) << QelFisbBlockTable::kChunkShift;

QelFisbGridBlock block(int number, QelDate heard) { return qelTestGridBlock(number, heard); }

std::vector<int64_t> blockKeys(const QelFisbBlockTable& table) {
  std::vector<int64_t> keys;
  for (const auto& [key, b] : table) keys.push_back(key);
  return keys;
}

std::vector<std::pair<int64_t, QelDate>> coveredPositions(const QelFisbBlockTable& table) {
  std::vector<std::pair<int64_t, QelDate>> out;
  for (const auto& [key, heard] : table.covered()) out.emplace_back(key, heard);
  return out;
}

TEST(FisbBlockTable, WalksBlocksAndReportedPositionsInKeyOrderAcrossChunks) {
  const QelDate t{1000};
  QelFisbBlockTable table;
  EXPECT_EQ(table.begin(), table.end());
  table.put(3 * kChunk + 8, block(3, t));
  table.cover(16, t + 1);  // reported without data
  table.put(8, block(1, t));
  table.cover(8, t + 2);
  table.put(kChunk - 8, block(2, t));
  table.put(5 * kChunk, block(4, t));
  EXPECT_TRUE(table.erase(5 * kChunk));  // its chunk goes with it
  EXPECT_FALSE(table.erase(5 * kChunk));
  EXPECT_FALSE(table.erase(16));  // a position without a block stays reported

  EXPECT_EQ(blockKeys(table), (std::vector<int64_t>{8, kChunk - 8, 3 * kChunk + 8}));
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(coveredPositions(table), (std::vector<std::pair<int64_t, QelDate>>{{8, t + 2}, {16, t + 1}}));
  EXPECT_EQ(table.covered().size(), 2u);
  EXPECT_EQ(table.find(3 * kChunk + 8)->blockNumber, 3);
  EXPECT_EQ(table.find(16), nullptr);
  EXPECT_EQ(table.covered().find(kChunk - 8), std::nullopt);

  // Equal by content, whatever the order the positions came in.
  QelFisbBlockTable same;
  same.put(kChunk - 8, block(2, t));
  same.put(8, block(1, t));
  same.cover(8, t + 2);
  same.cover(16, t + 1);
  same.put(3 * kChunk + 8, block(3, t));
  EXPECT_EQ(same, table);
  same.cover(16, t + 3);
  EXPECT_NE(same, table);
}

TEST(FisbBlockTable, CopiesShareChunksUntilOneChangesAndThenOnlyThatOneIsCopied) {
  const QelDate t{1000};
  QelFisbBlockTable working;
  for (int64_t c = 0; c < 4; ++c) {
    working.put(c * kChunk, block(int(c), t));
    working.cover(c * kChunk + 8, t);
  }
  const QelFisbBlockTable published = working;
  EXPECT_EQ(working.chunksSharedWith(published), 4u);

  working.put(0, block(10, t + 1));
  working.cover(kChunk + 16, t + 1);
  EXPECT_TRUE(working.erase(2 * kChunk));
  EXPECT_EQ(working.chunksSharedWith(published), 1u);
  EXPECT_EQ(published.find(0)->blockNumber, 0);
  EXPECT_EQ(published.covered().find(kChunk + 16), std::nullopt);
  EXPECT_NE(published.find(2 * kChunk), nullptr);
  EXPECT_EQ(published.size(), 4u);
  EXPECT_EQ(working.size(), 3u);

  // A prune that drops nothing from a chunk leaves it shared; one that drops copies it.
  QelFisbBlockTable pruned = published;
  EXPECT_EQ(pruned.prune(t + 10, 10), 4u);
  EXPECT_TRUE(pruned.empty());
  EXPECT_EQ(published.size(), 4u);
  EXPECT_EQ(published.covered().size(), 4u);
  QelFisbBlockTable kept = published;
  EXPECT_EQ(kept.prune(t + 9, 10), 0u);
  EXPECT_EQ(kept.chunksSharedWith(published), 4u);
}

TEST(FisbBlockTable, PruneDropsWhatIsAtItsAgeWhereverTheChunkBoundLies) {
  const QelDate now{100000};
  const double keep = 1800;
  QelFisbBlockTable table;
  table.put(8, block(1, now));
  table.cover(8, now);
  table.put(16, block(2, now - keep));  // later into a chunk that only held a young block
  table.cover(16, now - 10);            // stays reported
  table.cover(24, now - keep);          // reported only: goes
  table.put(kChunk, block(3, now - keep + 1));  // just young enough
  table.cover(2 * kChunk, now - 2 * keep);

  EXPECT_TRUE(table.mayPrune(now, keep));
  EXPECT_EQ(table.prune(now, keep), 1u);
  EXPECT_EQ(blockKeys(table), (std::vector<int64_t>{8, kChunk}));
  EXPECT_EQ(coveredPositions(table), (std::vector<std::pair<int64_t, QelDate>>{{8, now}, {16, now - 10}}));
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.covered().size(), 2u);

  // A position heard again leaves its chunk's bound behind; the prune finds nothing and makes the
  // bound exact, so the next one has nothing to look at.
  table.put(kChunk, block(3, now));
  EXPECT_TRUE(table.mayPrune(now + 1, keep));
  EXPECT_EQ(table.prune(now + 1, keep), 0u);
  EXPECT_FALSE(table.mayPrune(now + 1, keep));
  EXPECT_EQ(table.size(), 2u);
}

}  // namespace fisb_block_table_test
