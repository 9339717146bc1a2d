// Events, their later linking to sightings, raw receiver lines, the commit bookkeeping of the
// event queues, and activity counted over several batches.

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "tests/support/history_fixtures.h"

namespace {

using namespace history_fixtures;

// Checks how events, raw receiver lines and activity counts travel from memory into the history
// file. PartsRig feeds the queues directly and shows what they hold before a batch, while
// RecorderRig writes through a whole recorder to a file in a TempFolder that openCheck reads back.
// An event waits as pending until its batch commits; one with a key but no sighting is then
// remembered as unlinked, so that a later attach can still find it. The tests open the rig before
// record, and finish writes what is still open at the end.
std::shared_ptr<const QelHistoryEvent> event(int64_t t, std::optional<std::string> sender,
                                             std::optional<QelTrackKind> kind,
                                             std::optional<QelUuid> key = std::nullopt,
                                             size_t payloadBytes = 0) {
  auto e = std::make_shared<QelHistoryEvent>();
  e->time = QelDate::fromUnixMillis(t);
  e->type = QelHistoryEventType::acars;
  e->configId = radioConfig();
  e->sender = std::move(sender);
  e->kind = kind;
  e->key = key;
  e->subject = "EIN12A";
  if (payloadBytes > 0) {
    // A run of one repeated letter compresses well, so the 257-byte payload is certain to shrink.
    e->payload = std::vector<uint8_t>(payloadBytes, 'a');
    e->payloadIsJSON = true;
  }
  return e;
}

TEST(RecorderEvents, PayloadsOfMoreThan256BytesAreCompressedWhenThatShrinksThem) {
  PartsRig r;
  r.events.ingestEvent(*event(kNoon, std::nullopt, std::nullopt, std::nullopt, 256), nullptr);
  r.events.ingestEvent(*event(kNoon, std::nullopt, std::nullopt, std::nullopt, 257), nullptr);
  const auto& pending = r.events.pendingEvents();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].format, QelHistoryEvent::Format::json);
  EXPECT_EQ(pending[0].payload->size(), 256u);
  EXPECT_EQ(pending[1].format, QelHistoryEvent::Format::compressedJSON);
  EXPECT_LT(pending[1].payload->size(), 257u);
}

TEST(RecorderEvents, AnEventWithoutSenderOrKindHasNoSightingButIsCounted) {
  PartsRig r;
  r.hear(aircraft("4CA7B1", kNoon));
  r.events.ingestEvent(*event(kNoon, "4CA7B1", std::nullopt), nullptr);
  r.events.ingestEvent(*event(kNoon, std::nullopt, QelTrackKind::aircraft), nullptr);
  r.events.ingestEvent(*event(kNoon, "4CA7B1", QelTrackKind::aircraft), nullptr);
  const auto& pending = r.events.pendingEvents();
  EXPECT_FALSE(pending[0].sightingId);
  EXPECT_FALSE(pending[1].sightingId);
  EXPECT_EQ(pending[2].sightingId, r.live()->id);
  EXPECT_EQ(r.live()->events, 1);
  const int64_t minute = qelFloorDivide(kNoon, 60000);
  // The third number of the key is the kind, 0 when the event names none. The first event is
  // counted there, the other two under 1 for aircraft.
  EXPECT_EQ((r.activity.activity().at({minute, 1, 0, 10}).count), 1);
  EXPECT_EQ((r.activity.activity().at({minute, 1, 1, 10}).count), 2);
}

TEST(RecorderEvents, AttachesLinkPendingEventsOneByOneAndStoredOnesAfterTheirCommit) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  const QelUuid key = QelUuid::random();
  const QelUuid stored = QelUuid::random();
  // No attach comes with this batch, so its commit leaves the event in the file and its key among
  // the unlinked ones.
  r.record({event(kNoon + 1000, std::nullopt, std::nullopt, stored)}, kNoon + 2000, false);
  ASSERT_TRUE(r.events().unlinkedEvents().contains(stored));

  QelHistoryAttach attach{{key}, QelTrackKind::aircraft, "4CA7B1", QelDate::fromUnixMillis(kNoon + 31000)};
  QelHistoryAttach attachStored{{stored}, QelTrackKind::aircraft, "4CA7B1", QelDate::fromUnixMillis(kNoon + 31000)};
  // The sighting comes first, then two events under one key. The attach takes the earlier of them,
  // at 30500, and leaves the one at 30600; attachStored reaches the row written by the batch
  // before.
  r.record({aircraft("4CA7B1", kNoon + 30000), event(kNoon + 30500, std::nullopt, std::nullopt, key),
            event(kNoon + 30600, std::nullopt, std::nullopt, key), attach, attachStored},
           kNoon + 32000, false);
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM event WHERE sighting_id = 1"), 2);
  EXPECT_EQ(count(*check, "SELECT sighting_id FROM event WHERE t = 1710072030600"), -1);  // NULL
  EXPECT_EQ(count(*check, "SELECT events FROM sighting"), 2);
  EXPECT_FALSE(r.events().unlinkedEvents().contains(stored));
  EXPECT_TRUE(r.events().unlinkedEvents().contains(key));

  // A second attach of the same key links the second event, found among the stored ones.
  r.record({attach}, kNoon + 62000, false);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM event WHERE sighting_id = 1"), 3);
  r.finish({}, kNoon + 63000);
  EXPECT_EQ(count(*check, "SELECT events FROM sighting"), 3);
}

TEST(RecorderEvents, UnlinkedEventsAreKeptForAnHourAndAtMost4000) {
  PartsRig r;
  std::vector<QelHistoryEventQueue::UnlinkedWrite> writes;
  const QelUuid oldest = QelUuid::random();
  // Exactly one hour old at kNoon is still within the age limit, while the next entry is 1 ms past
  // it. Of the 4002 writes 4001 pass the age test, one more than the cap.
  writes.push_back({oldest, 1, kNoon - 3600000});
  const QelUuid tooOld = QelUuid::random();
  writes.push_back({tooOld, 2, kNoon - 3600001});
  for (int i = 0; i < 4000; ++i) writes.push_back({QelUuid::random(), 10 + i, kNoon - 1000 + i});
  r.events.eventsCommitted(0, writes, kNoon);
  const auto& unlinked = r.events.unlinkedEvents();
  EXPECT_EQ(unlinked.size(), 4000u);
  EXPECT_FALSE(unlinked.contains(tooOld));
  EXPECT_FALSE(unlinked.contains(oldest));  // the oldest of 4001 goes
}

TEST(RecorderEvents, RawLinesGatherIntoOneBlockPerSourceAndMinute) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  const auto line = [](int64_t t, std::string text, const QelUuid& config = radioConfig()) {
    return QelHistoryRawLine{config, QelDate::fromUnixMillis(t), std::vector<uint8_t>(text.begin(), text.end())};
  };
  const int64_t minuteStart = kNoon + 60000;
  // The 12:01 lines at +100 and +1334 share a block. The one at +50 would need a negative offset
  // there, and the line of quietConfig leaves no block at all.
  r.record({line(minuteStart - 100, "abc\r\n"), line(minuteStart + 100, "a\rb\nc"),
            line(minuteStart + 1334, "x"), line(minuteStart + 50, "early"),
            line(minuteStart, "quiet", quietConfig())},
           minuteStart + 30000, false);
  auto check = openCheck(folder.history());
  // The 12:00 block and the first 12:01 block are finished; a line earlier than its block's
  // first line started a third, open in the current minute.
  EXPECT_EQ(count(*check, "SELECT count(*) FROM raw_block"), 2);
  auto first = check->prepareUncached("SELECT t_start, lines, format, data FROM raw_block ORDER BY id");
  first->bind();
  ASSERT_TRUE(first->step());
  EXPECT_EQ(first->int64(0), minuteStart - 100);
  const auto data = first->blob(3).value();
  EXPECT_EQ(std::string(data.begin(), data.end()), "0\tabc\n");
  ASSERT_TRUE(first->step());
  const auto second = first->blob(3).value();
  EXPECT_EQ(first->int64(1), 2);
  // A stored line is its offset in ms from the block's first line, a tab, the cleaned text and a
  // newline; here 1334 - 100 gives 1234. Inner line breaks are escaped, so that a newline in the
  // block ends a line and nothing else.
  EXPECT_EQ(std::string(second.begin(), second.end()), "0\ta<0x0d>b<0x0a>c\n1234\tx\n");
  // An unfinished SELECT holds its SQLite read transaction, so the statement is rebound before the
  // count below has to see a newer state of the file.
  first->bind();
  EXPECT_EQ(r.events().rawBlocks().size(), 1u);
  r.finish({}, minuteStart + 40000);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM raw_block"), 3);
}

// What waits for a batch is counted (the facade holds intake back on it while a retry waits), and
// a flood of raw lines waits in memory only in blocks of a bounded size.
TEST(RecorderEvents, WhatWaitsForABatchIsCountedAndRawLinesWaitInBlocksOfBoundedSize) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  const size_t idle = r.pendingBytes();

  // Throwing from the hook makes the batch fail, which keeps its event in memory and sets a retry
  // time.
  r.beforeWriter = [](int writer) {
    if (writer == 5) throw std::runtime_error("no room");
  };
  auto noise = std::make_shared<QelHistoryEvent>(*event(kNoon, std::nullopt, std::nullopt));
  noise->payload = std::vector<uint8_t>(100000);
  std::mt19937 bytes(7);
  // Random bytes do not shrink under compression, so the full 100000 must show in the count; the
  // fixed seed repeats the same bytes in every run.
  for (auto& byte : *noise->payload) byte = static_cast<uint8_t>(bytes());
  r.record({std::shared_ptr<const QelHistoryEvent>(noise)}, kNoon + 1000, false);
  ASSERT_TRUE(r.retryAt());
  EXPECT_GT(r.pendingBytes(), idle + 100000);
  r.beforeWriter = nullptr;
  r.record({}, *r.retryAt(), false);
  EXPECT_FALSE(r.retryAt());
  EXPECT_LT(r.pendingBytes(), idle + 4096);

  // All 100 lines fall within 99 ms of one minute, so only the size can split them into blocks.
  const int64_t minute = kNoon + 600000;
  const std::vector<uint8_t> text(64 << 10, 'a');
  std::vector<QelHistoryItem> lines;
  for (int i = 0; i < 100; ++i)
    lines.push_back(QelHistoryRawLine{radioConfig(), QelDate::fromUnixMillis(minute + i), text});
  r.record(lines, minute + 1000, false);
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM raw_block"), 1);
  // 64 lines of 65536 bytes make 4194304 bytes of text; the block is then closed, and the other 36
  // lines wait in the next.
  EXPECT_EQ(count(*check, "SELECT lines FROM raw_block"), 64);
  ASSERT_EQ(r.events().rawBlocks().size(), 1u);
  EXPECT_EQ(r.events().rawBlocks().begin()->second.lines, 36);
  EXPECT_LT(r.pendingBytes(), idle + QelHistoryEventQueue::kRawBlockBytes);
  r.finish({}, minute + 2000);
  EXPECT_EQ(count(*check, "SELECT sum(lines) FROM raw_block"), 100);
}

TEST(RecorderEvents, AMinuteCountedOverTwoBatchesAddsUpAndTheHourTakesThePeak) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open(kNoon - 3600000);
  QelHistoryRecorder& r = rig.recorder;
  const int64_t t = kNoon - 120000;
  r.record({aircraft("A1", t), aircraft("A2", t + 1)}, t + 10000, false);
  r.record({aircraft("A1", t + 20000), aircraft("A3", t + 20001)}, t + 30000, false);
  auto check = openCheck(folder.history());
  // A1 is active once in its minute however many batches bring its reports.
  EXPECT_EQ(count(*check, "SELECT active FROM activity"), 3);
  // Four reports from three aircraft: count adds every report, while active and started take A1
  // once.
  EXPECT_EQ(count(*check, "SELECT count FROM activity"), 4);
  EXPECT_EQ(count(*check, "SELECT started FROM activity"), 3);
  r.record({aircraft("A1", t + 60000), aircraft("A4", t + 60000)}, t + 70000, false);
  r.record({aircraft("A1", kNoon + 1000)}, kNoon + 2000, false);  // a new hour rolls the last up
  // 11:58 had 3 active and 11:59 had 2, so the hour keeps 3; the reports add up to 4 + 2 = 6.
  EXPECT_EQ(count(*check, "SELECT active FROM activity_hour"), 3);  // the peak, not the sum
  EXPECT_EQ(count(*check, "SELECT count FROM activity_hour"), 6);
  EXPECT_EQ(r.activity().lastRolledHour(), qelFloorDivide(kNoon, 3600000) - 1);
  EXPECT_TRUE(r.activity().activity().empty());
}

TEST(RecorderEvents, ForgettingAVehicleDropsItFromMemoryAndDeletesItsRows) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  r.record({aircraft("4CA7B1", kNoon + 1000, 53.0, -6.0), event(kNoon + 1500, "4CA7B1", QelTrackKind::aircraft)},
           kNoon + 2000, false);
  // These reports come 699 s after the first, past the 600 s aircraft gap, so 4CA7B1 has a stored
  // sighting 1 and a new sighting 2 when it is forgotten. Asking twice in one batch must do no
  // more than asking once.
  r.record({aircraft("4CA7B1", kNoon + 700000, 53.1, -6.0), aircraft("4CA7B2", kNoon + 700000, 54.0, -6.0),
            event(kNoon + 700500, "4CA7B1", QelTrackKind::aircraft),
            QelHistoryForget{"4CA7B1", QelTrackKind::aircraft},
            QelHistoryForget{"4CA7B1", QelTrackKind::aircraft}},
           kNoon + 700600, false);
  EXPECT_TRUE(r.batchWriter().forgets().empty());
  EXPECT_EQ(r.sightings().live().size(), 1u);
  EXPECT_EQ(r.sightings().unjournaledCount(), 0);
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM vehicle"), 1);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 1);
  // Both events belonged to 4CA7B1: the stored one and the one that arrived in the same batch as
  // the request.
  EXPECT_EQ(count(*check, "SELECT count(*) FROM event"), 0);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail WHERE sighting_id IN (1, 2)"), 0);
}

}  // namespace
