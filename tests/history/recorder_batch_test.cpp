// The batch transaction end to end on a real file: rows, sealing, final batch, and what a failed
// batch leaves behind (rollback and retry with the same ids, disk full, busy, damaged file); the
// file passes the integrity check after every injected fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include <sqlite3.h>

#include "history/history_open.h"
#include "history/history_purge.h"
#include "tests/support/failing_vfs.h"
#include "tests/support/history_fixtures.h"

namespace {

using namespace history_fixtures;

// Every row of the tables a batch writes, in a stable order, as text.
std::string dump(QelHistoryDatabase& db) {
  static const char* queries[] = {
      "SELECT id, config_id, type, feed, name, host, internet, added, removed FROM source ORDER BY id",
      "SELECT id, kind, sender, first_seen, last_seen, name FROM vehicle ORDER BY id",
      "SELECT id, vehicle_id, kind, source_id, feed, t_first, t_last, positions, reports, events, "
      "lat_min, lat_max, lon_min, lon_max, alt_min, alt_max, first_lat, first_lon, last_lat, "
      "last_lon, name, detail, flags FROM sighting ORDER BY id",
      "SELECT sighting_id, length(record) FROM sighting_record ORDER BY sighting_id",
      "SELECT sighting_id, seal, t, lat, lon, alt FROM position_tail ORDER BY sighting_id, t, id",
      "SELECT sighting_id, t_start, t_end, n, hex(points) FROM track_chunk ORDER BY sighting_id, t_start",
      "SELECT id, t, type, source_id, sighting_id, subject, summary, format FROM event ORDER BY id",
      "SELECT rowid, ids, name, text FROM sighting_text ORDER BY rowid",
      "SELECT minute, source_id, kind, type, active, started, count FROM activity ORDER BY 1, 2, 3, 4",
      "SELECT source_id, t_start, t_end, lines, format FROM raw_block ORDER BY id"};
  std::ostringstream out;
  for (const char* sql : queries) {
    auto statement = db.prepareUncached(sql);
    statement->bind();
    const int columns = sqlite3_column_count(statement->handle());
    while (statement->step()) {
      for (int c = 0; c < columns; ++c) out << (statement->isNull(c) ? "∅" : statement->text(c)) << '|';
      out << '\n';
    }
    out << "--\n";
  }
  return out.str();
}

std::vector<QelHistoryItem> trafficBatch(int64_t t, int round) {
  std::vector<QelHistoryItem> items;
  for (int i = 0; i < 5; ++i) {
    const std::string sender = "4CA" + std::to_string(100 + i);
    for (int k = 0; k < 3; ++k) {
      QelHistoryReport r = aircraft(sender, t + k * 10000 + i, 53.0 + 0.01 * (round * 3 + k) + i,
                                    -6.0 + 0.01 * i, 3000 + 500 * k);
      if (k == 0) {
        QelTrack tr = track("adsb", sender, t);
        tr.callsign = "EIN" + std::to_string(i);
        auto box = std::make_shared<QelHistoryRecord>();
        box->track = tr;
        r.record = box;
      }
      items.emplace_back(std::move(r));
    }
  }
  auto event = std::make_shared<QelHistoryEvent>();
  event->time = QelDate::fromUnixMillis(t + 5);
  event->type = QelHistoryEventType::acars;
  event->configId = radioConfig();
  event->sender = "4CA100";
  event->kind = QelTrackKind::aircraft;
  event->subject = "EIN0";
  event->summary = "Position report";
  event->text = "POS N53 W006";
  event->payload = std::vector<uint8_t>{'{', '}'};
  event->payloadIsJSON = true;
  items.emplace_back(std::shared_ptr<const QelHistoryEvent>(event));
  items.emplace_back(QelHistoryRawLine{radioConfig(), QelDate::fromUnixMillis(t + 7), {'*', '8', 'D', ';'}});
  return items;
}

TEST(RecorderBatch, OpensAFreshFolderAndRecordsOneAircraftThroughSealingAndFinish) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open(), QelHistoryStatus::recording());
  QelHistoryRecorder& r = rig.recorder;
  EXPECT_EQ(r.sightings().nextSightingId(), 1);
  EXPECT_EQ(r.sightings().nextVehicleId(), 1);
  EXPECT_EQ(r.activity().lastRolledHour(), qelFloorDivide(kNoon, 3600000) - 1);

  r.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2, 3000),
            aircraft("4CA7B1", kNoon + 40000, 53.2, -6.2, 3500)},
           kNoon + 50000, false);
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM vehicle"), 1);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 1);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 2);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM track_chunk"), 0);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM source WHERE name = 'Roof'"), 1);

  // The first batch of the next ten-minute slot seals the window that ended.
  r.record({aircraft("4CA7B1", kNoon + 600500, 53.3, -6.2, 4000)}, kNoon + 600600, false);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM track_chunk"), 1);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 1);
  EXPECT_EQ(count(*check, "SELECT positions FROM sighting"), 2);

  r.finish({}, kNoon + 700000);
  EXPECT_EQ(r.status(), QelHistoryStatus::closed());
  EXPECT_FALSE(r.database());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), 3);
  EXPECT_EQ(count(*check, "SELECT positions FROM sighting"), 3);
  EXPECT_EQ(count(*check, "SELECT alt_max FROM sighting"), 4000);
  EXPECT_EQ(count(*check, "SELECT last_seen FROM vehicle"), kNoon + 600500);
  // Every report fell into the current hour, which is never rolled up.
  EXPECT_EQ(count(*check, "SELECT count(*) FROM activity_hour"), 0);
  EXPECT_EQ(count(*check, "SELECT sum(count) FROM activity"), 3);
}

// After a flood the final batch leaves the positions in the journal rather than hold the quit
// sealing them: the next opening seals them, and everything is in the file as after a sealing
// finish.
// A seal of more positions than a batch should hold goes on over batches while the reports keep
// coming, as many groups of sightings a batch as its share of time takes (with none, one), and
// leaves the file as a seal in one batch does.
TEST(RecorderBatch, ASealOverSeveralBatchesBesideIntakeLeavesTheFileAsOneBatchDoes) {
  // `lookTakes`: how far the clock is on at each look at it; with none, the share is zero.
  const auto recordAcrossASeal = [](std::optional<int64_t> positionsPerBatch,
                                    std::optional<std::chrono::milliseconds> lookTakes,
                                    int& sealingBatches) {
    TempFolder folder;
    RecorderRig rig(folder.history());
    EXPECT_EQ(rig.open(), QelHistoryStatus::recording());
    if (positionsPerBatch) rig.recorder.setPositionsPerSealBatch(*positionsPerBatch);
    auto clock = std::chrono::steady_clock::time_point{};
    if (lookTakes) {
      rig.recorder.steadyNow = [&] { return clock += *lookTakes; };
      rig.recorder.sealHoldAtMost = std::chrono::milliseconds(500);
    } else {
      rig.recorder.sealHoldAtMost = std::chrono::milliseconds(0);
    }
    sealingBatches = 0;
    // Half-minute batches from noon to 12:12; each aircraft holds 60 positions at the boundary.
    for (int round = 0; round < 24; ++round) {
      const int64_t t = kNoon + round * 30000;
      clock += std::chrono::seconds(1);  // between the batches
      rig.recorder.record(trafficBatch(t, round), t + 30000, false);
      if (rig.recorder.batchWriter().lastBatchStats().chunks > 0) sealingBatches += 1;
    }
    EXPECT_EQ(count(*rig.recorder.database(), "SELECT count(*) FROM position_tail WHERE seal <= 1710072600000"), 0);
    rig.recorder.finish({}, kNoon + 24 * 30000 + 1000);
    auto check = openCheck(folder.history());
    EXPECT_EQ(integrity(*check), "ok");
    EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), 24 * 15);
    return dump(*check);
  };
  int inOne = 0, inGroups = 0, paced = 0;
  const std::string oneBatch = recordAcrossASeal(std::nullopt, std::nullopt, inOne);
  EXPECT_EQ(recordAcrossASeal(70, std::nullopt, inGroups), oneBatch);
  EXPECT_EQ(inOne, 1);
  EXPECT_EQ(inGroups, 5);  // an aircraft a group, a group a batch
  // A second between the batches, and each look at the clock finds it 150 ms on: the share is
  // the hold, here 500 ms, and a group of 150 ms is begun after 150 and 300 ms, not after 450.
  EXPECT_EQ(recordAcrossASeal(70, std::chrono::milliseconds(150), paced), oneBatch);
  EXPECT_EQ(paced, 2);  // three aircraft, two
}

// A finish after a flood leaves the positions in the journal, writes the rows of the sightings
// heard again since their insert and no other (a flood's are heard once), and the next opening
// makes of it the very file that sealing everything at the finish makes.
TEST(RecorderBatch, AFinishAfterAFloodLeavesThePositionsToTheNextOpeningAndLosesNothing) {
  const auto named = [](std::string sender, int64_t t, double lat, int64_t altitude) {
    QelHistoryReport r = aircraft(sender, t, lat, -6.0, altitude);
    QelTrack tr = track("adsb", sender, t);
    tr.callsign = "EIN" + sender.substr(3);
    r.record = record(tr);
    return QelHistoryItem(std::move(r));
  };
  const auto recordAndFinish = [&](std::optional<size_t> closingSealLimit, int& rowWrites) {
    TempFolder folder;
    {
      RecorderRig rig(folder.history());
      EXPECT_EQ(rig.open(), QelHistoryStatus::recording());
      if (closingSealLimit) rig.recorder.closingSealLimit = *closingSealLimit;
      std::vector<QelHistoryItem> heard, last;
      for (int i = 0; i < 6; ++i)
        heard.push_back(named("4CA10" + std::to_string(i), kNoon + 1000 + i, 53.0 + i, 3000 + i));
      for (int i = 0; i < 2; ++i)
        last.push_back(named("4CA10" + std::to_string(i), kNoon + 40000 + i, 53.5 + i, 4000 + i));
      last.push_back(named("4CA200", kNoon + 41000, 52.0, 2000));
      rig.recorder.record(heard, kNoon + 30000, false);
      // Every write of a sighting's whole row in the final batch.
      rowWrites = 0;
      sqlite3_trace_v2(
          rig.recorder.database()->handle(), SQLITE_TRACE_STMT,
          [](unsigned, void* count, void*, void* sql) {
            if (std::string_view(static_cast<const char*>(sql)).starts_with("UPDATE sighting SET t_last = ?2,"))
              ++*static_cast<int*>(count);
            return 0;
          },
          &rowWrites);
      rig.recorder.finish(last, kNoon + 60000);
      EXPECT_EQ(rig.recorder.status(), QelHistoryStatus::closed());
      if (closingSealLimit) {
        auto check = openCheck(folder.history());
        EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 9);
        EXPECT_EQ(count(*check, "SELECT count(*) FROM track_chunk"), 0);
      }
    }
    RecorderRig next(folder.history());
    EXPECT_EQ(next.open(kNoon + 120000), QelHistoryStatus::recording());
    auto check = openCheck(folder.history());
    EXPECT_EQ(integrity(*check), "ok");
    EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
    EXPECT_EQ(count(*check, "SELECT sum(positions) FROM sighting"), 9);
    return dump(*check);
  };
  int sealingWrites = 0, leavingWrites = 0;
  const std::string sealed = recordAndFinish(std::nullopt, sealingWrites);
  EXPECT_EQ(recordAndFinish(2, leavingWrites), sealed);
  EXPECT_EQ(sealingWrites, 7);
  EXPECT_EQ(leavingWrites, 2);  // 4CA100 and 4CA101, heard again
}

// Traffic whose every position came relayed, as from a multilateration or internet peer, and with
// `adsc` by ADS-C too.
std::vector<QelHistoryItem> relayed(std::vector<QelHistoryItem> items, bool adsc = false) {
  for (QelHistoryItem& item : items)
    if (auto* r = std::get_if<QelHistoryReport>(&item); r && r->position) {
      r->position->relayed = true;
      r->position->adsc = adsc;
    }
  return items;
}

// How the next opening takes up what a final batch out of time left.
struct LeftJournal {
  bool outOfTime = true;
  int64_t rowsPerScan = int64_t{1} << 19;
  // The step after which the batch goes in, in which 4CA104 is resumed.
  int batchAfterStep = 1;
  // A read holds the log from the opening on (as the reload of the last hour does), until the
  // steps wait for it.
  bool longRead = false;
  // Every position came by ADS-C as well.
  bool adsc = false;
};

// A final batch whose time runs out leaves the groups it has not sealed in the journal. The next
// opening does not seal them at once: it takes them up in steps between the batches, intake going
// on beside them, and the file ends as the one whose final batch sealed everything, with every
// sighting's flags: a sighting resumed meanwhile counts the rows waiting, which the steps seal too,
// also when it is resumed while the scan of the rows goes on over several steps.
std::string recordQuitAndReopen(const LeftJournal& left, std::vector<std::string>* notes = nullptr) {
  TempFolder folder;
  {
    RecorderRig rig(folder.history());
    EXPECT_EQ(rig.open(), QelHistoryStatus::recording());
    QelHistoryRecorder& r = rig.recorder;
    r.setPositionsPerSealBatch(30);  // 24 positions an aircraft: an aircraft a group
    for (int round = 0; round < 8; ++round)
      r.record(relayed(trafficBatch(kNoon + round * 30000, round), left.adsc), kNoon + (round + 1) * 30000,
               false);
    // Each look at the clock finds it a second on: once the first group is sealed, the second
    // one is begun at one second and the third is not begun at two.
    int looks = 0;
    const auto start = std::chrono::steady_clock::time_point{};
    r.steadyNow = [&] { return start + std::chrono::seconds(left.outOfTime ? looks++ : 0); };
    r.finish({}, kNoon + 8 * 30000 + 1000);
    auto check = openCheck(folder.history());
    EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), left.outOfTime ? 3 * 24 : 0);
    EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), left.outOfTime ? 2 * 24 : 5 * 24);
  }
  RecorderRig next(folder.history());
  next.recorder.setPositionsPerSealBatch(30);
  next.recorder.setLeftoverRowsPerScan(left.rowsPerScan);
  EXPECT_EQ(next.open(kNoon + 620000), QelHistoryStatus::recording());
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), left.outOfTime ? 3 * 24 : 0);
  // A new aircraft, and 4CA104 heard again within its gap: its sighting is resumed.
  const auto meanwhile = [&left] {
    return relayed({aircraft("4CA900", kNoon + 630000, 52.0, -7.0, 1000),
                    aircraft("4CA104", kNoon + 631000, 54.0, -6.0, 5000),
                    aircraft("4CA900", kNoon + 660000, 52.1, -7.0, 1200)},
                   left.adsc);
  };
  std::unique_ptr<QelHistoryDatabase> reader;
  if (left.longRead) {
    reader = openCheck(folder.history());
    reader->exec("BEGIN");
    EXPECT_EQ(count(*reader, "SELECT count(*) FROM position_tail"), 3 * 24);
    next.recorder.leftoverLogFramesAtMost = 4;
  }
  int steps = 0, waits = 0;
  for (;;) {
    if (next.recorder.sealLeftoverStep()) {
      if (++steps == left.batchAfterStep) next.recorder.record(meanwhile(), kNoon + 661000, false);
      continue;
    }
    if (!next.recorder.leftover().isPending()) break;
    // It waits while the read holds what it wrote in the log, and goes on once the read is over.
    ++waits;
    if (!reader) {
      ADD_FAILURE() << "waits with no read";
      break;
    }
    EXPECT_FALSE(next.recorder.sealLeftoverStep()) << "waits for the read again";
    reader.reset();
  }
  EXPECT_EQ(waits, left.longRead ? 1 : 0);
  if (steps < left.batchAfterStep) next.recorder.record(meanwhile(), kNoon + 661000, false);
  // The three new positions journaled; every row left is sealed.
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 3);
  if (notes) *notes = next.notes;
  next.recorder.finish({}, kNoon + 670000);
  EXPECT_EQ(integrity(*check), "ok");
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(*check, "SELECT sum(positions) FROM sighting"), 5 * 24 + 3);
  EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), 5 * 24 + 3);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting WHERE flags & 8 = 0"), 0) << "all relayed";
  if (left.adsc) {
    EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting WHERE flags & 16 = 0"), 0) << "all ADS-C";
  }
  return dump(*check);
}

TEST(RecorderBatch, AFinalBatchOutOfTimeLeavesTheRestToStepsAfterTheNextOpeningAndLosesNothing) {
  const std::string sealedAtOnce = recordQuitAndReopen({.outOfTime = false});
  std::vector<std::string> notes;
  EXPECT_EQ(recordQuitAndReopen({}, &notes), sealedAtOnce);
  // The scan of the rows' ids, then an aircraft a step, 4CA104's too.
  ASSERT_FALSE(notes.empty());
  EXPECT_TRUE(notes.back().ends_with(
      "History recovered 72 positions from its journal, 24 of them of sightings heard again meanwhile"))
      << notes.back();
  // The scan in four steps of 20 rows, the batch after its first or its last, or after the
  // first group's seal.
  for (const int after : {1, 4, 5}) {
    SCOPED_TRACE(after);
    EXPECT_EQ(recordQuitAndReopen({.rowsPerScan = 20, .batchAfterStep = after}), sealedAtOnce);
  }
  EXPECT_EQ(recordQuitAndReopen({.longRead = true}), sealedAtOnce);
  // A resumed sighting counts the rows waiting by ADS-C as the replay at once would.
  EXPECT_EQ(recordQuitAndReopen({.adsc = true}), recordQuitAndReopen({.outOfTime = false, .adsc = true}));
}

// Positions in the file with no sighting: seen in no view and purged never again.
int64_t orphanedPositions(QelHistoryDatabase& db) {
  return count(db, "SELECT ifnull(sum(n), 0) FROM track_chunk WHERE sighting_id NOT IN (SELECT id FROM sighting)");
}
// Journal rows with no sighting: the next opening would have sealed them into such chunks.
int64_t orphanedJournalRows(QelHistoryDatabase& db) {
  return count(db, "SELECT count(*) FROM position_tail WHERE sighting_id NOT IN (SELECT id FROM sighting)");
}

constexpr int64_t kDay = 86400000;

// Sightings, chunks and journal rows that ended before "Keep History For" (30 days) at `now`.
int64_t rowsPastRetention(QelHistoryDatabase& db, int64_t now) {
  const int64_t cutoff = now - 30 * kDay;
  return db.scalarInt64Bound("SELECT (SELECT count(*) FROM sighting WHERE t_last < ?1) + "
                             "(SELECT count(*) FROM track_chunk WHERE t_end < ?1) + "
                             "(SELECT count(*) FROM position_tail WHERE t < ?1)",
                             cutoff)
      .value_or(-1);
}

// A quit 40 days before kNoon whose final batch ran out of time: two aircraft sealed and three left
// in the journal, 24 positions each, the groups an aircraft each.
void leaveOldJournal(const TempFolder& folder) {
  const int64_t then = kNoon - 40 * kDay;
  RecorderRig rig(folder.history());
  EXPECT_EQ(rig.open(then), QelHistoryStatus::recording());
  QelHistoryRecorder& r = rig.recorder;
  r.setPositionsPerSealBatch(30);
  for (int round = 0; round < 8; ++round)
    r.record(trafficBatch(then + round * 30000, round), then + (round + 1) * 30000, false);
  int looks = 0;
  r.steadyNow = [&] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(looks++); };
  r.finish({}, then + 8 * 30000 + 1000);
}

// A whole purge pass at `now`, begun whether or not one is due.
void purgePass(QelHistoryRecorder& r, int64_t now) {
  r.purge().isRunning = true;
  for (int guard = 0; guard < 1000 && qelHistoryPurgeStep(r, now).more; ++guard) {
  }
}

// Opens `folder` again at `now`: what waited in the journal is sealed at once, every chunk's
// positions counted in its sighting, and a purge then keeps nothing past the retention nor any
// chunk without its sighting.
void reopenAndPurge(const TempFolder& folder, int64_t now) {
  RecorderRig again(folder.history());
  again.recorder.setRetention({true, 30});
  ASSERT_EQ(again.open(now), QelHistoryStatus::recording());
  QelHistoryDatabase& db = *again.recorder.database();
  EXPECT_EQ(count(db, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(db, "SELECT ifnull(sum(n), 0) FROM track_chunk"),
            count(db, "SELECT ifnull(sum(positions), 0) FROM sighting"));
  EXPECT_EQ(orphanedPositions(db), 0);
  purgePass(again.recorder, now);
  EXPECT_EQ(rowsPastRetention(db, now), 0);
  EXPECT_EQ(orphanedPositions(db), 0);
  EXPECT_EQ(integrity(db), "ok");
}

// A journal left by a quit whose sightings are past "Keep History For" by the next opening: no
// purge starts while the leftover's scan goes on, a purge between two of its steps deletes the
// sightings sealed before and keeps those whose rows wait, and the next one deletes those once
// sealed. No chunk is left without its sighting.
TEST(RecorderBatch, APurgeBetweenTheLeftoversStepsLeavesNoPositionWithoutItsSighting) {
  TempFolder folder;
  leaveOldJournal(folder);
  RecorderRig next(folder.history());
  QelHistoryRecorder& r = next.recorder;
  r.setPositionsPerSealBatch(30);
  r.setLeftoverRowsPerScan(20);
  r.setRetention({true, 30});
  ASSERT_EQ(next.open(kNoon), QelHistoryStatus::recording());
  QelHistoryDatabase& db = *r.database();
  ASSERT_TRUE(r.sealLeftoverStep());
  EXPECT_TRUE(r.leftover().isScanning());
  EXPECT_FALSE(qelHistoryShouldStartPurge(r, kNoon, true));
  while (r.leftover().isScanning()) ASSERT_TRUE(r.sealLeftoverStep());
  ASSERT_TRUE(qelHistoryShouldStartPurge(r, kNoon, true));
  purgePass(r, kNoon);
  EXPECT_EQ(count(db, "SELECT count(*) FROM sighting"), 3);
  EXPECT_EQ(orphanedPositions(db), 0);
  ASSERT_TRUE(r.sealLeftoverStep());  // one aircraft sealed, and a purge before the next
  purgePass(r, kNoon);
  EXPECT_EQ(count(db, "SELECT count(*) FROM sighting"), 2);
  while (r.sealLeftoverStep()) {
  }
  EXPECT_EQ(count(db, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(db, "SELECT count(*) FROM sighting"), 2);
  EXPECT_EQ(count(db, "SELECT sum(n) FROM track_chunk"), 2 * 24);
  EXPECT_EQ(orphanedPositions(db), 0);
  purgePass(r, kNoon);
  EXPECT_EQ(count(db, "SELECT count(*) FROM sighting"), 0);
  EXPECT_EQ(count(db, "SELECT count(*) FROM track_chunk"), 0);
}

// A nearly full disk at a batch among the leftover's steps writes and drops everything the recorder
// holds and pauses, the steps with it; it keeps what it knows of the rows that wait, so that once
// there is room again the purge still leaves their sightings alone. A quit before the steps are
// done leaves the rest to the reopening, and a purge after it keeps nothing past the retention:
// no chunk and no journal row is ever left without its sighting. The pause and its end are said
// once each.
TEST(RecorderBatch, ALowDiskPauseAmongTheLeftoversStepsKeepsItsSightingsFromThePurge) {
  enum class PauseAfter { aPieceOfTheScan, theScan, aGroupSealed };
  for (const PauseAfter after : {PauseAfter::aPieceOfTheScan, PauseAfter::theScan, PauseAfter::aGroupSealed}) {
    SCOPED_TRACE(static_cast<int>(after));
    TempFolder folder;
    leaveOldJournal(folder);
    const int64_t resumed = kNoon + 30000 + 3 * 600000;
    {
      RecorderRig next(folder.history());
      QelHistoryRecorder& r = next.recorder;
      std::vector<std::string> warnings;
      r.warningNote = [&](const std::string& line) { warnings.push_back(line); };
      r.setPositionsPerSealBatch(30);
      r.setLeftoverRowsPerScan(20);
      r.setRetention({true, 30});
      ASSERT_EQ(next.open(kNoon), QelHistoryStatus::recording());
      QelHistoryDatabase& db = *r.database();
      // The first batch's check finds room.
      r.record({aircraft("4CA900", kNoon + 20000, 52.0, -7.0, 1000)}, kNoon + 30000, false);
      ASSERT_TRUE(r.sealLeftoverStep());
      if (after != PauseAfter::aPieceOfTheScan) {
        while (r.leftover().isScanning()) ASSERT_TRUE(r.sealLeftoverStep());
      }
      if (after == PauseAfter::aGroupSealed) {
        ASSERT_TRUE(r.sealLeftoverStep());
      }
      const int64_t waiting = count(db, "SELECT count(*) FROM position_tail");

      next.freeBytes = 999'999'999;
      r.record({}, kNoon + 30000 + 600000, false);
      ASSERT_EQ(r.status(), QelHistoryStatus::paused(kQelHistoryDiskNearlyFull));
      EXPECT_FALSE(r.sealLeftoverStep()) << "no step while paused";
      EXPECT_TRUE(r.leftover().isPending());
      EXPECT_EQ(count(db, "SELECT count(*) FROM position_tail"), waiting - 1) << "4CA900's sealed";
      next.freeBytes = 1'500'000'000;
      r.record({}, kNoon + 30000 + 2 * 600000, false);
      EXPECT_EQ(r.status(), QelHistoryStatus::paused(kQelHistoryDiskNearlyFull));
      next.freeBytes = 3'000'000'000;
      r.record({}, resumed, false);
      ASSERT_EQ(r.status(), QelHistoryStatus::recording());
      EXPECT_EQ(warnings, (std::vector<std::string>{
                              "History paused recording: the disk is nearly full (999999999 bytes free)",
                              "History records again: 3000000000 bytes free"}));

      while (r.leftover().isScanning()) {
        EXPECT_FALSE(qelHistoryShouldStartPurge(r, resumed, true));
        ASSERT_TRUE(r.sealLeftoverStep());
      }
      const size_t held = r.leftover().heldSightingIds().size();
      ASSERT_TRUE(qelHistoryShouldStartPurge(r, resumed, true));
      purgePass(r, resumed);
      EXPECT_EQ(orphanedPositions(db), 0);
      EXPECT_EQ(orphanedJournalRows(db), 0);
      EXPECT_EQ(db.scalarInt64Bound("SELECT count(*) FROM sighting WHERE t_last < ?1", kNoon - 30 * kDay),
                static_cast<int64_t>(held));
      r.finish({}, resumed + 1000);
    }
    reopenAndPurge(folder, resumed + 60000);
    EXPECT_EQ(count(*openCheck(folder.history()), "SELECT count(*) FROM sighting"), 1)
        << "4CA900, heard before the pause";
  }
}

// A step of the leftover that fails, as a full disk or a failing device fails its commit, is a
// warning and ends the steps for the run; the rows wait in the journal for the next opening, and
// until then the purge leaves their sightings alone. The reopening seals them, and the purge after
// it keeps nothing past the retention.
TEST(RecorderBatch, AFailingStepOfTheLeftoverEndsTheStepsAndKeepsItsSightingsFromThePurge) {
  for (const int32_t code : {SQLITE_FULL, SQLITE_IOERR_WRITE}) {
    SCOPED_TRACE(code);
    QelFailingVfs vfs;
    TempFolder folder;
    leaveOldJournal(folder);
    {
      RecorderRig next(folder.history());
      QelHistoryRecorder& r = next.recorder;
      std::vector<std::string> warnings;
      r.warningNote = [&](const std::string& line) { warnings.push_back(line); };
      r.setPositionsPerSealBatch(30);
      r.setRetention({true, 30});
      ASSERT_EQ(next.open(kNoon), QelHistoryStatus::recording());
      QelHistoryDatabase& db = *r.database();
      ASSERT_TRUE(r.sealLeftoverStep());  // the scan
      ASSERT_FALSE(r.leftover().isScanning());
      vfs.arm(0, code);
      EXPECT_FALSE(r.sealLeftoverStep());
      vfs.disarm();
      EXPECT_GT(vfs.failedWrites(), 0);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].starts_with("History couldn't seal its journal: ")) << warnings[0];
      EXPECT_FALSE(r.leftover().isPending());
      EXPECT_FALSE(r.sealLeftoverStep()) << "no more steps this run";
      EXPECT_EQ(count(db, "SELECT count(*) FROM position_tail"), 3 * 24);
      EXPECT_EQ(integrity(db), "ok");

      ASSERT_TRUE(qelHistoryShouldStartPurge(r, kNoon, true));
      purgePass(r, kNoon);
      EXPECT_EQ(count(db, "SELECT count(*) FROM sighting"), 3) << "the two sealed at the quit go";
      EXPECT_EQ(orphanedJournalRows(db), 0);
      EXPECT_EQ(orphanedPositions(db), 0);
      r.finish({}, kNoon + 60000);
    }
    reopenAndPurge(folder, kNoon + 120000);
    EXPECT_EQ(count(*openCheck(folder.history()), "SELECT count(*) FROM track_chunk"), 0);
  }
}

// The final batch's time counts from when the quit reached the history: a quit that waited out
// its time before the batch began seals its first group only, and the next opening the rest.
TEST(RecorderBatch, AFinalBatchCountsItsTimeFromWhenTheQuitBegan) {
  TempFolder folder;
  {
    RecorderRig rig(folder.history());
    EXPECT_EQ(rig.open(), QelHistoryStatus::recording());
    QelHistoryRecorder& r = rig.recorder;
    r.setPositionsPerSealBatch(30);  // an aircraft a group
    for (int round = 0; round < 8; ++round)
      r.record(trafficBatch(kNoon + round * 30000, round), kNoon + (round + 1) * 30000, false);
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    r.steadyNow = [&] { return start; };
    r.finish({}, kNoon + 8 * 30000 + 1000, start - r.closingSealTime);
    auto check = openCheck(folder.history());
    EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 4 * 24);
    EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), 24);
  }
  RecorderRig next(folder.history());
  next.recorder.setPositionsPerSealBatch(30);
  EXPECT_EQ(next.open(kNoon + 620000), QelHistoryStatus::recording());
  while (next.recorder.sealLeftoverStep()) {
  }
  auto check = openCheck(folder.history());
  EXPECT_EQ(integrity(*check), "ok");
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), 5 * 24);
  EXPECT_EQ(count(*check, "SELECT sum(positions) FROM sighting"), 5 * 24);
}

TEST(RecorderBatch, ANotRecordedSourceOpensALeftOutSightingWithoutActivityOrSearchText) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  rig.recorder.record({report(QelTrackKind::aircraft, "adsb", "ABCDEF", kNoon + 1000, 50.0, 1.0,
                              std::nullopt, quietConfig())},
                      kNoon + 2000, false);
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT flags & 2048 FROM sighting"), 2048);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM activity"), 0);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting_text"), 0);
}

// Runs three batches of traffic; `failAt` makes writer `failAt` of the second batch fail once
// with `code`. Returns the file's rows after a final batch; the file must pass the integrity
// check after the failure and at the end.
std::string runWithFailure(int failAt, int32_t code) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  r.record(trafficBatch(kNoon + 1000, 0), kNoon + 30000, false);
  bool armed = failAt > 0;
  r.beforeWriter = [&](int writer) {
    if (armed && writer == failAt) {
      armed = false;
      throw QelHistoryError(code, "injected");
    }
  };
  // The second batch opens a new slot, so every writer runs (sealing and the hour roll too).
  const int64_t second = kNoon + 3600000;
  r.record(trafficBatch(second - 25000, 1), second, false);
  if (failAt > 0) {
    EXPECT_FALSE(armed) << "writer " << failAt << " did not run";
    EXPECT_TRUE(r.retryAt().has_value());
    EXPECT_EQ(integrity(folder.history()), "ok");
    // Items of the waiting time stay in memory and go into the retried batch.
    r.record(trafficBatch(second + 20000, 2), second + 30000, false);
    r.record({}, second + 300000, false);
    EXPECT_FALSE(r.retryAt().has_value());
    EXPECT_EQ(r.status(), QelHistoryStatus::recording());
  } else {
    r.record(trafficBatch(second + 20000, 2), second + 30000, false);
    r.record({}, second + 300000, false);
  }
  r.finish({}, second + 400000);
  auto check = openCheck(folder.history());
  EXPECT_EQ(integrity(*check), "ok");
  return dump(*check);
}

// A batch handed over whole lets go of its items once they are taken in: the records of a burst of
// new senders are not held while the transaction writes, and the file still gets each of them.
TEST(RecorderBatch, ABatchHandedOverWholeHoldsNoRecordWhileItWritesAndStoresEach) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  std::vector<QelHistoryItem> items = trafficBatch(kNoon + 1000, 0);
  std::vector<std::weak_ptr<const QelHistoryRecord>> records;
  for (const QelHistoryItem& item : items)
    if (const auto* report = std::get_if<QelHistoryReport>(&item); report && report->record)
      records.push_back(report->record);
  ASSERT_EQ(records.size(), 5u);
  int writers = 0;
  int held = 0;
  r.beforeWriter = [&](int) {
    ++writers;
    for (const auto& record : records) held += !record.expired();
  };
  r.record(std::move(items), kNoon + 30000, false);
  EXPECT_GT(writers, 0);
  EXPECT_EQ(held, 0);
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting_record"), 5);
}

TEST(RecorderBatch, AWriterFailingHalfwayIsRetriedWithTheSameIdsAndRows) {
  const std::string expected = runWithFailure(0, 0);
  ASSERT_NE(expected.find("4CA100"), std::string::npos);
  for (int writer = 1; writer <= 13; ++writer) {
    SCOPED_TRACE(writer);
    EXPECT_EQ(runWithFailure(writer, 5), expected);
  }
}


// runWithFailure's batches with the second one's writes failing from the `allowed`-th on, as a
// full disk or a failing device fails them (SQLITE_FULL, SQLITE_IOERR_WRITE): the check a fault
// loop makes after each fault, and the final dump. `faulted`: whether any write failed. With
// `sealGroups` the second batch seals two aircraft and the batches after it the others.
std::string runWithWriteFault(int64_t allowed, int32_t code, bool& faulted, bool sealGroups = false) {
  QelFailingVfs vfs;
  std::string result;
  {
    TempFolder folder;
    RecorderRig rig(folder.history());
    rig.open();
    QelHistoryRecorder& r = rig.recorder;
    if (sealGroups) r.setPositionsPerSealBatch(12);
    r.sealHoldAtMost = std::chrono::milliseconds(0);  // a group a batch
    r.record(trafficBatch(kNoon + 1000, 0), kNoon + 30000, false);
    const std::string committed = dump(*openCheck(folder.history()));
    const int64_t second = kNoon + 3600000;
    vfs.arm(allowed, code);
    r.record(trafficBatch(second - 25000, 1), second, false);
    vfs.disarm();
    faulted = vfs.failedWrites() > 0;
    {
      auto check = openCheck(folder.history());
      EXPECT_EQ(integrity(*check), "ok");
      if (r.retryAt()) {
        EXPECT_EQ(dump(*check), committed);
      }
    }
    // A fault in the batch pauses it; one in the work after COMMIT (the optimizer, the
    // checkpoint) leaves the committed batch and the recording as they are.
    if (r.retryAt()) {
      EXPECT_EQ(r.retryAt(), second + 300000);
      if (code == SQLITE_FULL) {
        EXPECT_EQ(r.status(), QelHistoryStatus::paused(kQelHistoryDiskFull));
      } else {
        EXPECT_EQ(r.status().value, QelHistoryStatus::Case::paused);
        EXPECT_EQ(r.status().text.rfind("History couldn't be written (disk I/O error", 0), 0u)
            << r.status().text;
      }
    } else {
      EXPECT_EQ(r.status(), QelHistoryStatus::recording());
    }
    r.record(trafficBatch(second + 20000, 2), second + 30000, false);
    r.record({}, second + 300000, false);
    EXPECT_FALSE(r.retryAt().has_value());
    EXPECT_EQ(r.status(), QelHistoryStatus::recording());
    r.finish({}, second + 400000);
    auto check = openCheck(folder.history());
    EXPECT_EQ(integrity(*check), "ok");
    result = dump(*check);
  }  // every connection is closed before the VFS goes
  return result;
}

TEST(RecorderBatch, AWriteFailingAtAnyPointOfABatchLosesNothingCommitted) {
  const std::string expected = runWithFailure(0, 0);
  for (const int32_t code : {SQLITE_FULL, SQLITE_IOERR_WRITE}) {
    bool faulted = true;
    // Every write of the batch in turn fails first, until the batch needs no more writes.
    for (int64_t allowed = 0; faulted; ++allowed) {
      SCOPED_TRACE("code " + std::to_string(code) + ", after " + std::to_string(allowed) +
                   " writes");
      EXPECT_EQ(runWithWriteFault(allowed, code, faulted), expected);
      if (::testing::Test::HasFailure()) return;
    }
  }
  bool faulted = true;
  for (int64_t allowed = 0; faulted; ++allowed) {
    SCOPED_TRACE("a seal over several batches, after " + std::to_string(allowed) + " writes");
    EXPECT_EQ(runWithWriteFault(allowed, SQLITE_IOERR_WRITE, faulted, true), expected);
    if (::testing::Test::HasFailure()) return;
  }
}

// A batch that fails after it journaled (writer 11 seals, 12 and 13 come after the seal's first
// group) is rolled back whole and leaves nothing that the batch after it reads: while its retry
// waits a vehicle is forgotten (its sightings leave memory) and others are heard without a
// position, and the final batch, whose closing seal limit is the number of sightings that hold
// positions, seals exactly what it seals after the same items without the failure.
// Every sighting the recorder holds names in its journal runs exactly its own rows of
// position_tail, and counts them: a seal reads back by these runs, and a run that names another
// sighting's rows would go unnoticed by the file until its rows were sealed under the wrong
// sighting or never.
void expectRunsNameTheirOwnRows(const QelHistoryRecorder& r, QelHistoryDatabase& db) {
  std::map<int64_t, std::vector<int64_t>> rows;
  auto statement = db.prepareUncached("SELECT sighting_id, id FROM position_tail ORDER BY id");
  statement->bind();
  while (statement->step()) rows[statement->int64(0)].push_back(statement->int64(1));
  std::vector<QelHistorySightingBook::SightingRef> held = r.sightings().closed();
  for (const auto& [key, sighting] : r.sightings().live()) held.push_back(sighting);
  for (const auto& s : held) {
    SCOPED_TRACE(s->key.sender);
    std::vector<int64_t> named;
    for (const auto& run : s->journalRuns)
      for (int64_t id = run.first; id <= run.last; ++id) named.push_back(id);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, rows[s->id]);
    EXPECT_EQ(s->journaledCount, static_cast<int64_t>(rows[s->id].size()));
    EXPECT_TRUE(s->unjournaled.empty());
  }
}

TEST(RecorderBatch, ABatchRolledBackAfterJournalingLeavesTheNextOneToSealAsWithoutTheFailure) {
  const auto run = [](int failAt) {
    TempFolder folder;
    RecorderRig rig(folder.history());
    rig.open();
    QelHistoryRecorder& r = rig.recorder;
    r.setPositionsPerSealBatch(6);  // a sighting a group
    r.sealHoldAtMost = std::chrono::milliseconds(0);  // a group a batch
    r.record(trafficBatch(kNoon + 1000, 0), kNoon + 30000, false);
    bool armed = failAt > 0;
    r.beforeWriter = [&](int writer) {
      if (armed && writer == failAt) {
        armed = false;
        throw std::runtime_error("injected");
      }
    };
    const int64_t second = kNoon + 3600000;
    r.record(trafficBatch(second - 25000, 1), second, false);
    EXPECT_FALSE(armed);
    EXPECT_EQ(r.retryAt().has_value(), failAt > 0);
    std::vector<QelHistoryItem> meanwhile = {QelHistoryForget{"4CA104", QelTrackKind::aircraft}};
    for (int i = 0; i < 20; ++i)
      meanwhile.push_back(aircraft("4CB0" + std::to_string(10 + i), second + 1000 + i));
    r.record(meanwhile, second + 2000, false);
    // The retry (without a failure, the next batch) leaves every sighting naming its own rows.
    r.record({}, second + 300000, false);
    EXPECT_FALSE(r.retryAt());
    expectRunsNameTheirOwnRows(r, *r.database());
    // Those of 4CA100 to 4CA103 before and after the hour's silence hold positions, unsealed when
    // the batch failed.
    r.closingSealLimit = 8;
    r.finish({}, second + 3000);
    auto check = openCheck(folder.history());
    EXPECT_EQ(integrity(*check), "ok");
    EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
    EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), 4 * 6);
    return dump(*check);
  };
  const std::string expected = run(0);
  for (const int writer : {11, 12, 13}) {
    SCOPED_TRACE(writer);
    EXPECT_EQ(run(writer), expected);
  }
}

TEST(RecorderBatch, AnErrorThatIsNotSQLiteWaitsFiveMinutesWithoutPausing) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  r.beforeWriter = [](int writer) {
    if (writer == 4) throw std::runtime_error("out of memory");
  };
  r.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2)}, kNoon + 2000, false);
  EXPECT_EQ(r.retryAt(), kNoon + 2000 + 300000);
  EXPECT_EQ(r.status(), QelHistoryStatus::recording());
  EXPECT_EQ(integrity(folder.history()), "ok");
  r.beforeWriter = nullptr;
  r.record({}, kNoon + 30000, false);  // held back: the retry time lies ahead
  EXPECT_EQ(count(*openCheck(folder.history()), "SELECT count(*) FROM sighting"), 0);
  r.record({}, kNoon + 302000, false);
  EXPECT_EQ(count(*openCheck(folder.history()), "SELECT count(*) FROM sighting"), 1);
  EXPECT_FALSE(r.retryAt());
  EXPECT_EQ(integrity(folder.history()), "ok");
}

// The first batch the full disk refuses, and the first that commits again, are warnings; the
// retries between them are not.
TEST(RecorderBatch, AFullDiskPausesAndTheRetryWritesEverything) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  std::vector<std::string> warnings;
  r.warningNote = [&](const std::string& line) { warnings.push_back(line); };
  r.record(trafficBatch(kNoon + 1000, 0), kNoon + 30000, false);
  const int64_t pages = *r.database()->scalarInt64("PRAGMA page_count");
  r.database()->exec("PRAGMA max_page_count = " + std::to_string(pages));
  std::vector<QelHistoryItem> many;
  for (int i = 0; i < 400; ++i) many.emplace_back(aircraft("AB" + std::to_string(1000 + i), kNoon + 40000, 40.0 + i * 0.01, 2.0));
  r.record(many, kNoon + 60000, false);
  EXPECT_EQ(r.status(), QelHistoryStatus::paused(kQelHistoryDiskFull));
  EXPECT_EQ(r.retryAt(), kNoon + 60000 + 300000);
  EXPECT_EQ(count(*openCheck(folder.history()), "SELECT count(*) FROM vehicle"), 5);
  EXPECT_EQ(integrity(folder.history()), "ok");
  const std::vector<std::string> failing = {"History batch failed: SQLite 13: database or disk is full"};
  EXPECT_EQ(warnings, failing);
  r.record({}, kNoon + 360000, false);
  EXPECT_EQ(r.status(), QelHistoryStatus::paused(kQelHistoryDiskFull));
  EXPECT_EQ(warnings, failing);

  r.database()->exec("PRAGMA max_page_count = 1073741823");
  r.record({}, kNoon + 660000, false);
  EXPECT_EQ(r.status(), QelHistoryStatus::recording());
  EXPECT_EQ(count(*openCheck(folder.history()), "SELECT count(*) FROM vehicle"), 405);
  EXPECT_EQ(integrity(folder.history()), "ok");
  EXPECT_EQ(warnings, (std::vector<std::string>{failing[0], kQelHistoryBatchCommittedAgain}));
  r.record({}, kNoon + 690000, false);
  EXPECT_EQ(warnings.size(), 2u);
}

TEST(RecorderBatch, ABusyFilePausesWithTheMessageAndRetries) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  r.database()->exec("PRAGMA busy_timeout = 0");
  auto other = openCheck(folder.history());
  other->exec("BEGIN IMMEDIATE");
  r.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2)}, kNoon + 2000, false);
  ASSERT_EQ(r.status().value, QelHistoryStatus::Case::paused);
  // The message is the connection's, which names the statement that failed.
  EXPECT_EQ(r.status().text,
            "History couldn't be written (database is locked in: BEGIN IMMEDIATE); it will try "
            "again in five minutes");
  other->exec("COMMIT");
  EXPECT_EQ(integrity(*other), "ok");
  r.record({}, kNoon + 302000, false);
  EXPECT_EQ(r.status(), QelHistoryStatus::recording());
  EXPECT_EQ(count(*other, "SELECT count(*) FROM sighting"), 1);
  EXPECT_EQ(integrity(*other), "ok");
}

TEST(RecorderBatch, ADamagedFileFoundByABatchIsMovedAsideAndTheReadersClosed) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  int readerCloses = 0;
  bool fileStillInPlace = false;
  r.closeReaders = [&] {
    ++readerCloses;
    fileStillInPlace = std::filesystem::exists(r.fileURL());
  };
  r.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2)}, kNoon + 2000, false);
  r.beforeWriter = [](int writer) {
    if (writer == 1) throw QelHistoryError(11, "database disk image is malformed");
  };
  r.record({aircraft("4CA7B1", kNoon + 31000, 53.2, -6.2)}, kNoon + 32000, false);
  r.beforeWriter = nullptr;
  EXPECT_EQ(readerCloses, 1);
  EXPECT_TRUE(fileStillInPlace);  // closed before the move
  ASSERT_TRUE(r.damagedFile());
  EXPECT_TRUE(std::filesystem::exists(*r.damagedFile()));
  EXPECT_EQ(r.status(), QelHistoryStatus::recording());
  EXPECT_TRUE(r.sightings().live().empty());
  EXPECT_EQ(integrity(folder.history()), "ok");
  // The new file starts empty; a vehicle still heard starts a new sighting in it.
  r.record({aircraft("4CA7B1", kNoon + 61000, 53.3, -6.2)}, kNoon + 62000, false);
  EXPECT_EQ(count(*openCheck(folder.history()), "SELECT id FROM sighting"), 1);
  EXPECT_EQ(integrity(folder.history()), "ok");
}

// A damaged file that cannot be moved aside (here a folder already holds the name it would get;
// permission bits would not stop root) is neither opened again nor written: the history stays off,
// says why, and keeps what the file held.
TEST(RecorderBatch, ADamagedFileThatCannotBeMovedAsideKeepsTheHistoryOffAndSaysWhy) {
  TempFolder folder;
  const std::filesystem::path file = folder.history() / "History.sqlite";
  const auto blockMove = [&](int64_t now) {
    std::filesystem::create_directories(folder.history() / qelHistoryDamagedFileName(now));
  };
  // The system's words for the error, in the language of the user's locale.
  const std::string fileExists = std::make_error_code(std::errc::file_exists).message();
  {
    // Found by a batch: what earlier batches committed stays in the file.
    RecorderRig rig(folder.history());
    QelHistoryRecorder& r = rig.recorder;
    rig.open();
    int readerCloses = 0;
    r.closeReaders = [&] { ++readerCloses; };
    r.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2)}, kNoon + 2000, false);
    blockMove(kNoon + 32000);
    r.beforeWriter = [](int writer) {
      if (writer == 1) throw QelHistoryError(11, "database disk image is malformed");
    };
    r.record({aircraft("4CA7B1", kNoon + 31000, 53.2, -6.2)}, kNoon + 32000, false);
    r.beforeWriter = nullptr;
    EXPECT_EQ(r.status(), QelHistoryStatus::readOnly(
                            "History couldn't be opened: SQLite 11: database disk image is "
                            "malformed; it couldn't be moved aside (" + fileExists + ")"));
    EXPECT_FALSE(r.database());
    EXPECT_FALSE(r.damagedFile());
    EXPECT_EQ(readerCloses, 1);
    ASSERT_FALSE(rig.notes.empty());
    EXPECT_NE(rig.notes.back().find("History couldn't open: SQLite 11: "), std::string::npos)
        << rig.notes.back();
    // Later batches change nothing and fail nothing.
    r.record({aircraft("4CA7B1", kNoon + 61000, 53.3, -6.2)}, kNoon + 62000, false);
    r.finish({}, kNoon + 63000);
    EXPECT_EQ(count(*openCheck(folder.history()), "SELECT count(*) FROM sighting"), 1);
  }
  {
    // Found at opening: the file is left as it is.
    std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
    damage.seekp(0);
    damage.write("this is no longer a database header", 36);
  }
  std::ifstream in(file, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), {});
  blockMove(kNoon + 90000);
  RecorderRig rig(folder.history());
  EXPECT_EQ(rig.open(kNoon + 90000),
            QelHistoryStatus::readOnly(
                "History couldn't be opened: SQLite 26: file is not a database in: PRAGMA "
                "cache_size = -16384; it couldn't be moved aside (" + fileExists + ")"));
  EXPECT_FALSE(rig.recorder.database());
  EXPECT_FALSE(rig.recorder.damagedFile());
  rig.recorder.record({aircraft("4CA7B1", kNoon + 91000, 53.3, -6.2)}, kNoon + 92000, false);
  std::ifstream after(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), before);
}

TEST(RecorderBatch, ACorruptHeaderIsMovedAsideAtOpening) {
  TempFolder folder;
  {
    RecorderRig rig(folder.history());
    rig.open();
    rig.recorder.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2)}, kNoon + 2000, false);
    rig.recorder.finish({}, kNoon + 3000);
  }
  {
    std::fstream file(folder.history() / "History.sqlite", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(0);
    file.write("this is no longer a database header", 36);
  }
  RecorderRig rig(folder.history());
  EXPECT_EQ(rig.open(kNoon + 10000), QelHistoryStatus::recording());
  ASSERT_TRUE(rig.recorder.damagedFile());
  EXPECT_NE(rig.recorder.damagedFile()->filename().string().find("History-damaged-"), std::string::npos);
  EXPECT_EQ(count(*openCheck(folder.history()), "SELECT count(*) FROM sighting"), 0);
  EXPECT_EQ(integrity(folder.history()), "ok");
}

TEST(RecorderBatch, ANewerFileOpensReadOnlyWithoutAConnection) {
  TempFolder folder;
  {
    RecorderRig rig(folder.history());
    rig.open();
    rig.recorder.database()->exec("PRAGMA user_version = 3");
    rig.recorder.finish({}, kNoon);
  }
  RecorderRig rig(folder.history());
  EXPECT_EQ(rig.open(),
            QelHistoryStatus::readOnly("History was made by a newer version of Tolvane (schema 3); "
                                       "it's shown but not added to."));
  EXPECT_FALSE(rig.recorder.database());
  rig.recorder.finish({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2)}, kNoon + 2000);
  EXPECT_EQ(rig.recorder.status().value, QelHistoryStatus::Case::readOnly);
}

TEST(RecorderBatch, BatchesWithoutAConnectionChangeNothing) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.recorder.record({aircraft("4CA7B1", kNoon, 53.1, -6.2)}, kNoon, false);
  EXPECT_EQ(rig.recorder.lastSpaceCheck(), INT64_MIN);
  EXPECT_TRUE(rig.recorder.sightings().live().empty());
}

TEST(RecorderBatch, ANearlyFullDiskClosesEverythingAndPausesUntilThereIsRoom) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  r.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2)}, kNoon + 2000, false);
  rig.freeBytes = 999999999;
  r.record({aircraft("4CA7B1", kNoon + 700000, 53.2, -6.2)}, kNoon + 700000, false);
  EXPECT_EQ(r.status(), QelHistoryStatus::paused(kQelHistoryDiskNearlyFull));
  EXPECT_TRUE(r.sightings().live().empty());
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(*check, "SELECT positions FROM sighting"), 1);
  EXPECT_EQ(integrity(*check), "ok");

  rig.freeBytes = 1500000000;
  r.record({aircraft("4CA7B1", kNoon + 1400000, 53.3, -6.2)}, kNoon + 1400000, false);
  EXPECT_EQ(r.status(), QelHistoryStatus::paused(kQelHistoryDiskNearlyFull));
  rig.freeBytes = 2000000001;
  r.record({aircraft("4CA7B1", kNoon + 2100000, 53.4, -6.2)}, kNoon + 2100000, false);
  EXPECT_EQ(r.status(), QelHistoryStatus::recording());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 2);
}

}  // namespace
