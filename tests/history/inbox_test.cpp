#include <gtest/gtest.h>

#include <variant>

#include "history/history_inbox.h"

TEST(HistoryInbox, TakeHandsOverEveryItemInOrderAndLeavesItEmpty) {
  QelHistoryInbox inbox;
  const int count = int(2 * QelBlockList<QelHistoryItem>::kBlockItems + 3);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < count; ++i)
      inbox.append(QelHistoryRawLine{{}, QelDate::fromUnixSeconds(i), {uint8_t(i)}});
    EXPECT_EQ(inbox.count(), size_t(count));
    EXPECT_GT(inbox.bytes(), 0u);

    const auto items = inbox.take();
    EXPECT_EQ(inbox.count(), 0u);
    EXPECT_EQ(inbox.bytes(), 0u);
    ASSERT_EQ(items.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
      const auto& line = std::get<QelHistoryRawLine>(items[i]);
      ASSERT_EQ(line.time.unixSeconds(), double(i));
      ASSERT_EQ(line.line, std::vector<uint8_t>{uint8_t(i)});
    }
  }
}
