// A track the table changes in place while readers on other threads take it from a publication,
// read its packed record and let go. The table writes into a track only once no reader holds it,
// and, by the acquire on the count, only after their reads: a record read twice by one holder
// reads alike, and each reads as it was written whole. A ThreadSanitizer build of this test sees
// the ordering too, which x86 would hide.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "world/track_table.h"

namespace track_table_race_test {

// Callsign and squawk are written together and of one length, so the block is written anew in
// place whenever the table holds the track alone.
QelAircraft recordOf(int n) {
  char callsign[16];
  std::snprintf(callsign, sizeof callsign, "C%06d", n % 1000000);
  QelAircraft record;
  record.callsign = callsign;
  record.squawk = std::string(callsign + 1);
  return record;
}

// A table of the one track "T", its record recordOf(0).
QelTrackTable tableOfOne() {
  QelTrackTable table;
  QelTrack track;
  track.sender = "T";
  track.aircraft = recordOf(0);
  table.insert_or_assign("T", qelMakeTrackRef(std::move(track)));
  return table;
}

TEST(TrackTableRace, ATrackIsWrittenInPlaceOnlyAfterItsReadersLetGo) {
  constexpr int kRounds = 40000;
  QelTrackTable table = tableOfOne();
  std::mutex mutex;
  QelTrackRef published;
  std::atomic<bool> done{false};
  std::atomic<int> faults{0}, reads{0};
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 2; ++reader)
    readers.emplace_back([&] {
      while (!done.load(std::memory_order_relaxed) && faults.load() == 0) {
        QelTrackRef held;
        {
          const std::lock_guard lock(mutex);
          held = published;
        }
        if (!held) {
          std::this_thread::yield();
          continue;
        }
        const QelAircraft first = *held->aircraft;
        const QelAircraft again = *held->aircraft;
        if (!first.callsign || !first.squawk || first.callsign->substr(1) != *first.squawk ||
            !(first == again))
          faults.fetch_add(1);
        reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
  for (int round = 1; round <= kRounds && faults.load() == 0; ++round) {
    table.change(table.find("T")).aircraft.pack(recordOf(round));
    // Every other round the publication lets go, so the table finds the track its own again as
    // soon as the readers drop theirs.
    QelTrackRef next = round % 2 ? table.find("T")->second : nullptr;
    const std::lock_guard lock(mutex);
    published = std::move(next);
  }
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(table.find("T")->second->aircraft->callsign, recordOf(kRounds).callsign);
}

// The hand-back alone, round by round: a reader takes the track, reads it and lets go, and the
// table, finding itself the only holder, writes it anew in place. Nothing but the count orders the
// reader's reads before that write; a ThreadSanitizer build reports the write as a race unless the
// table's look at the count acquires.
TEST(TrackTableRace, AReaderThatLetGoHasReadBeforeTheTableWritesInPlace) {
  constexpr int kRounds = 2000;
  QelTrackTable table = tableOfOne();
  QelTrackRef lent;
  std::atomic<int> round{0};  // odd: lent to the reader
  std::atomic<int> faults{0};
  const auto awaitRound = [&](int value) {
    while (round.load(std::memory_order_acquire) != value) std::this_thread::yield();
  };
  std::thread reader([&] {
    for (int n = 0; n < kRounds; ++n) {
      awaitRound(2 * n + 1);
      QelTrackRef held = std::move(lent);
      // Taken: this orders the move above, and nothing of the reading below.
      round.store(2 * n + 2, std::memory_order_release);
      const QelAircraft record = *held->aircraft;
      if (record.callsign != recordOf(n).callsign) faults.fetch_add(1);
      held.reset();  // let go: the table is the only holder again
    }
  });
  const uint8_t* block = nullptr;
  int inPlace = 0;
  for (int n = 0; n < kRounds; ++n) {
    lent = table.find("T")->second;
    round.store(2 * n + 1, std::memory_order_release);
    // The reader's let-go is seen by the count alone.
    awaitRound(2 * n + 2);
    while (table.find("T")->second.use_count() != 1) std::this_thread::yield();
    table.change(table.find("T")).aircraft.pack(recordOf(n + 1));
    const uint8_t* now = reinterpret_cast<const uint8_t*>(table.find("T")->second->aircraft.bytes().data());
    inPlace += now == block;
    block = now;
  }
  reader.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_GT(inPlace, kRounds / 2);  // the block was written anew in place, as the test means
}

}  // namespace track_table_race_test
