/*
 * Checks that a block list keeps its items in place while it grows and gives them up in insertion
 * order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/block_list.h"

TEST(BlockList, AddingNeverMovesStoredItemsAndTakingHandsAllOverInOrder) {
  QelBlockList<std::unique_ptr<int>> list;
  // Fills three blocks and starts a fourth, so both block changes and a partly used block are
  // covered.
  const int count = int(3 * QelBlockList<std::unique_ptr<int>>::kBlockItems + 7);
  std::vector<std::unique_ptr<int>*> addresses;
  // Keeps the address add() returned, to be read after the later additions.
  for (int i = 0; i < count; ++i) addresses.push_back(&list.add(std::make_unique<int>(i)));
  ASSERT_EQ(list.size(), size_t(count));
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(*addresses[i]) << i;
    ASSERT_EQ(**addresses[i], i);
  }

  const auto taken = list.takeAll();
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(taken.size(), size_t(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(*taken[i], i);

  // The list is used again after taking.
  list.add(std::make_unique<int>(42));
  const auto again = list.takeAll();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(*again[0], 42);
}
