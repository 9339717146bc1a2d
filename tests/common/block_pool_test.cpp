#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <deque>
#include <thread>
#include <vector>

#include "common/block_pool.h"

TEST(BlockPool, HandsOutDistinctAlignedBlocksAndUnmapsSlabsThatEmpty) {
  QelBlockPool pool(900);
  EXPECT_EQ(pool.blockBytes(), 912u);
  const size_t perSlab = pool.blocksPerSlab();
  ASSERT_GT(perSlab, 1000u);

  // Three slabs and a bit; every block is written whole and keeps what was written.
  std::vector<void*> blocks;
  for (size_t i = 0; i < 3 * perSlab + 5; ++i) {
    void* block = pool.allocate();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    std::memset(block, int(i % 251), pool.blockBytes());
    blocks.push_back(block);
  }
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
  EXPECT_EQ(pool.slabCount(), 4u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
    ASSERT_EQ(bytes[0], i % 251) << i;
    ASSERT_EQ(bytes[pool.blockBytes() - 1], i % 251) << i;
  }

  // A freed block is the next one handed out.
  void* freed = blocks[7];
  pool.deallocate(freed);
  blocks[7] = pool.allocate();
  EXPECT_EQ(blocks[7], freed);

  // Emptied slabs go back, all but one.
  for (void* block : blocks) pool.deallocate(block);
  EXPECT_EQ(pool.slabCount(), 1u);
  // And the one kept is used again.
  void* again = pool.allocate();
  EXPECT_EQ(pool.slabCount(), 1u);
  pool.deallocate(again);
}

TEST(BlockPool, BlocksGoAndComeOnSeveralThreads) {
  QelBlockPool pool(100);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&pool, t] {
      std::deque<uint32_t*> held;
      for (int round = 0; round < 20'000; ++round) {
        auto* block = static_cast<uint32_t*>(pool.allocate());
        *block = uint32_t(t * 1'000'000 + round);
        held.push_back(block);
        if (round % 3 == 2) {
          // Give back the oldest third, checking that nobody else wrote into them.
          for (size_t i = 0; i < 2; ++i) {
            ASSERT_EQ(*held.front() / 1'000'000, uint32_t(t));
            pool.deallocate(held.front());
            held.pop_front();
          }
        }
      }
      for (uint32_t* block : held) {
        ASSERT_EQ(*block / 1'000'000, uint32_t(t));
        pool.deallocate(block);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(pool.slabCount(), 1u);
}
