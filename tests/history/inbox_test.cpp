#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "history/history_inbox.h"
#include "tests/support/history_fixtures.h"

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

// A track's aircraft record is held packed, in a block of its own that the item shares: the inbox
// counts the block's bytes and its allocation, for a record item and for a report that carries the
// record alike. A flood of new addresses holds one for every sender, so the bound must see them.
TEST(HistoryInbox, CountsTheBlockOfATracksPackedAircraftRecord) {
  using history_fixtures::record;
  QelTrack bare = history_fixtures::track("adsb", "4CA123");
  QelAircraft aircraft;
  aircraft.callsign = "EIN123";
  aircraft.registration = "EI-ABC";
  aircraft.typeCode = "A320";
  aircraft.baroAltitude = 37000;
  aircraft.groundSpeed = 451.5;
  aircraft.track = 271.25;
  aircraft.squawk = "7000";
  QelTrack held = bare;
  held.aircraft = aircraft;
  const size_t block = held.aircraft.bytes().size();
  ASSERT_GT(block, 32u);
  const auto asReport = [](const QelTrack& track) {
    QelHistoryReport report = history_fixtures::aircraft(track.sender, history_fixtures::kNoon, 53.0, -6.0);
    report.record = record(track);
    return QelHistoryItem(std::move(report));
  };
  const auto asRecord = [](const QelTrack& track) { return QelHistoryItem(record(track)); };
  for (const auto& make : {std::function<QelHistoryItem(const QelTrack&)>(asReport),
                           std::function<QelHistoryItem(const QelTrack&)>(asRecord)}) {
    EXPECT_EQ(QelHistoryInbox::estimatedBytes(make(held)) - QelHistoryInbox::estimatedBytes(make(bare)),
              block + 16);
  }
}
