// Reads that meet a seal. A writer connection on another thread keeps sealing the newest 50 of a
// sighting's 150 journaled positions into a chunk (writing the chunk and deleting their journal
// rows in one transaction) and putting them back, while the reader reads the sighting's path, when
// it came into an area, a replay window and its card. Every state the writer commits holds all 150
// positions, so every read must find all of them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "history/history_journal.h"
#include "tests/support/history_reading_fixtures.h"

namespace reader_seal_race_test {

using history_fixtures::kNoon;
using namespace history_reading_fixtures;

constexpr int kPositions = 150;
constexpr int kSealed = 50;
constexpr int64_t kStep = 1000;

// The writer's side: the rows and the chunk of one seal, kept aside in temporary tables of its
// own connection, and the two transactions that move them.
struct Sealer {
  Sealer(std::unique_ptr<QelHistoryDatabase> connection, int64_t sightingId)
      : db(std::move(connection)) {
    db->exec("PRAGMA synchronous = OFF");
    const std::string id = std::to_string(sightingId);
    db->exec("CREATE TEMP TABLE moved AS SELECT * FROM main.position_tail WHERE sighting_id = " + id +
             " ORDER BY t DESC LIMIT " + std::to_string(kSealed));
    std::vector<QelHistoryPoint> points;
    auto rows = db->prepareUncached(
        "SELECT t, lat, lon, alt, speed, heading, flags, extra FROM temp.moved ORDER BY t");
    while (rows->step()) points.push_back(QelHistoryJournal::readPoint(*rows, 0));
    db->inImmediateTransaction([&] { QelHistoryJournal::writeChunk(*db, points, sightingId); });
    db->exec("CREATE TEMP TABLE sealed AS SELECT * FROM main.track_chunk WHERE sighting_id = " + id);
    db->exec("DELETE FROM main.track_chunk");
  }

  void seal() {
    db->inImmediateTransaction([&] {
      db->exec("INSERT INTO main.track_chunk SELECT * FROM temp.sealed");
      db->exec("DELETE FROM main.position_tail WHERE id IN (SELECT id FROM temp.moved)");
    });
  }
  void unseal() {
    db->inImmediateTransaction([&] {
      db->exec("DELETE FROM main.track_chunk WHERE id IN (SELECT id FROM temp.sealed)");
      db->exec("INSERT INTO main.position_tail SELECT * FROM temp.moved");
    });
  }

  std::unique_ptr<QelHistoryDatabase> db;
};

TEST(ReaderSealRace, PathAreaReplayAndCardSeeEveryPositionWhileAnotherConnectionSeals) {
  ReadingRig rig;
  // One position a second climbing 100 ft each: every one is kept, all in one seal window.
  const auto reports = aircraftFlight("4CA800", kNoon, kPositions, kStep, 50.0, 0.001);
  rig.record(std::vector<QelHistoryItem>(reports.begin(), reports.end()), kNoon + kPositions * kStep);
  const int64_t id = rig.sightingId("4CA800");
  Sealer sealer(rig.writer(), id);
  ASSERT_EQ(history_fixtures::count(*sealer.db, "SELECT count(*) FROM position_tail"), kPositions);
  ASSERT_EQ(history_fixtures::count(*sealer.db, "SELECT count(*) FROM temp.sealed"), 1);

  const int64_t firstSealed = kNoon + (kPositions - kSealed) * kStep;
  const int64_t last = kNoon + (kPositions - 1) * kStep;
  // Only the sealed positions lie in this area.
  const QelHistoryArea area{50.0 + (kPositions - kSealed) * 0.001 - 0.0005, 51.0, 7.0, 9.0};
  const QelHistoryReplayRequest window{kNoon, kNoon + 600000, {-90, 90, -180, 180}};

  // The reader pauses every few steps of its statements, as on a slow disk, so that the writer
  // commits many times within one read: a read that leaves the file between its statements then
  // meets a seal nearly every time.
  sqlite3_progress_handler(
      rig.reader.database().handle(), 20,
      [](void*) {
        std::this_thread::sleep_for(std::chrono::microseconds(5));
        return 0;
      },
      nullptr);

  std::atomic<bool> done = false;
  std::atomic<int> seals = 0;
  std::string writerError;
  std::thread writer([&] {
    try {
      while (!done) {
        sealer.seal();
        sealer.unseal();
        seals += 1;
      }
    } catch (const std::exception& error) {
      writerError = error.what();
      seals = 1 << 20;  // lets the reader finish
    }
  });

  // Enough rounds, and enough seals among them, that reads meet seals whichever thread is faster.
  int rounds = 0, shortPaths = 0, missedAreas = 0, shortWindows = 0, staleCards = 0;
  while (rounds < 10 || seals < 10) {
    ++rounds;
    if (rig.reader.path(id).size() != size_t(kPositions)) ++shortPaths;
    if (rig.reader.whenInView(id, area) != firstSealed) ++missedAreas;
    const auto replay = rig.reader.replayWindow(window, kNoon + 600000);
    if (!replay || replay->positions != kPositions) ++shortWindows;
    const auto card = rig.reader.card(id);
    if (!card || waypointTimes(card->track) != std::vector<int64_t>{last}) ++staleCards;
  }
  done = true;
  writer.join();

  EXPECT_EQ(writerError, "");
  EXPECT_EQ(shortPaths, 0) << "of " << rounds << " reads";
  EXPECT_EQ(missedAreas, 0) << "of " << rounds << " reads";
  EXPECT_EQ(shortWindows, 0) << "of " << rounds << " reads";
  EXPECT_EQ(staleCards, 0) << "of " << rounds << " reads";
  EXPECT_TRUE(rig.notes.empty()) << rig.notes.front();
}

}  // namespace reader_seal_race_test
