/*
 * Decides when a retention pass over the history file is due and carries it out one short step per
 * call. qelHistoryShouldStartPurge probes for overdue rows; after that, each qelHistoryPurgeStep
 * call does one delete batch, one full-text merge or one slice of vacuuming. The recorder's
 * PurgeState carries the pass from call to call: `deletedThisPass` leads to `reclaiming`, an
 * emptied `reclaiming` to `vacuuming`, and an empty free list ends the pass. Delete and merge
 * steps each use their own transaction, so a failure undoes that step alone.
 */
#include "history/history_purge.h"

#include "history/history_schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "history/history_retention.h"

namespace history_purge_detail {

constexpr int64_t kCheckSpacing = 600000;       // ten minutes between unforced checks
constexpr int64_t kIdleSpacing = 3600000;       // an hour after a pass that found nothing
constexpr int64_t kSlack = 3600000;             // a pass starts once something is an hour late
constexpr int64_t kLeftOutCheckAge = 25200000;  // seven hours
// With 1300 free pages the vacuum phase takes three steps: 512, 512 and the last 276.
constexpr int kVacuumPages = 512;
constexpr int kMergePages = 100;
constexpr int kRawBlocksPerStep = 200;
// Adapting keeps the batch sizes inside these bounds, so a slow disk still makes progress and a
// fast one cannot grow a step without limit.
constexpr int kMinSightingBatch = 5, kMaxSightingBatch = 100;
constexpr int kMinEventBatch = 25, kMaxEventBatch = 500;
// The first library version whose contentless full-text tables support deleting (and so need
// their deleted entries merged away).
constexpr int kTextMergeVersion = 3043000;

// A QelHistoryError describes itself through description(), so it is looked for before falling
// back to the general what().
std::string describe(const std::exception& error) {
  if (const auto* history = dynamic_cast<const QelHistoryError*>(&error))
    return history->description();
  return error.what();
}

// Called from catch handlers, so it must not throw itself. SQLite ends the transaction on its own
// after some errors, and ROLLBACK then fails with nothing left to undo.
void rollback(QelHistoryDatabase& db) {
  try {
    db.exec("ROLLBACK");
  } catch (...) {
  }
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Whether a probe query finds something; a failing query finds nothing.
template <class Query>
bool finds(Query&& query) {
  try {
    return query();
  } catch (const std::exception&) {
    return false;
  }
}

// Counts the rows of the latest finished INSERT, UPDATE or DELETE only, so it must be read right
// after the statement it is meant for, before another one runs on the connection.
int64_t changes(QelHistoryDatabase& db) { return sqlite3_changes64(db.handle()); }

}  // namespace history_purge_detail

bool qelHistoryShouldStartPurge(QelHistoryRecorder& recorder, int64_t now, bool force) {
  namespace d = history_purge_detail;
  // The retry test keeps a pass from starting between a failed batch and its next attempt;
  // qelHistoryPurgeStep tests the same three conditions again, because they can change between
  // steps.
  if (!recorder.database() || !recorder.status().isRecording() || recorder.retryAt()) return false;
  if (recorder.purge().isRunning) return false;
  // Until an earlier run's leftover journal is scanned, which sightings it holds is not known: a
  // purge then could delete a sighting whose positions it seals afterwards.
  if (recorder.leftover().isScanning()) return false;
  if (!force && now < recorder.purge().nextCheck) return false;
  // Moved ahead before the probes run, so a check that finds nothing, or whose queries fail, also
  // waits ten minutes. A forced check moves it as well.
  recorder.purge().nextCheck = now + d::kCheckSpacing;
  QelHistoryDatabase& db = *recorder.database();

  if (const auto cutoff = qelHistoryCutoff(recorder.retention(), now)) {
    // Probing an hour behind the cutoff avoids a pass for each row that has just expired: a
    // sighting 30 minutes late starts nothing, one 61 minutes late does. The pass itself then
    // deletes up to the real cutoff, taking the 30-minute one along.
    const int64_t probe = *cutoff - d::kSlack;
    if (d::finds([&] {
          return db.scalarInt64Bound(
                       "SELECT 1 FROM sighting WHERE t_first < ?1 AND t_last < ?1 LIMIT 1", probe)
              .has_value();
        }))
      return true;
    if (d::finds([&] {
          const auto oldest = db.scalarInt64("SELECT min(t) FROM event");
          return oldest && *oldest < probe;
        }))
      return true;
    if (d::finds([&] {
          const auto oldest = db.scalarInt64("SELECT min(minute) FROM activity");
          // Activity is keyed by minute, so the probe is brought from milliseconds to minutes:
          // 125000 becomes minute 2.
          return oldest && *oldest < qelFloorDivide(probe, 60000);
        }))
      return true;
    if (d::finds([&] {
          const auto oldest = db.scalarInt64("SELECT min(t_end) FROM raw_block");
          return oldest && *oldest < probe;
        }))
      return true;
  }
  // Stands outside the cutoff block because left-out sightings expire even when the retention has
  // no cutoff.
  return d::finds([&] {
    return db.scalarInt64Bound(
                 "SELECT 1 FROM sighting WHERE flags & 2048 != 0 AND t_first < ?1 AND t_last < ?1 "
                 "LIMIT 1",
                 now - d::kLeftOutCheckAge)
        .has_value();
  });
}

void qelHistoryDeletePurgeBatch(QelHistoryDatabase& db, std::optional<int64_t> cutoff,
                                int64_t shortCutoff, const std::unordered_set<int64_t>& protectedIds,
                                int sightingBatch, int eventBatch, QelHistoryPurgeCounts& counts) {
  namespace d = history_purge_detail;
  // A temporary table belongs to the connection and can still hold the ids of an earlier step,
  // hence the clearing before each use. It has to exist before the two statements below are
  // prepared.
  db.exec("CREATE TEMP TABLE IF NOT EXISTS purge_ids(id INTEGER PRIMARY KEY)");
  const auto clearIds = db.prepare("DELETE FROM purge_ids");
  // OR IGNORE matters: an old sighting that also carries flag 2048 can be returned by both queries
  // below, and its second insert would otherwise break the primary key and fail the step.
  const auto insertId = db.prepare("INSERT OR IGNORE INTO purge_ids(id) VALUES(?1)");

  std::vector<int64_t> ids;
  // Clamped before the cast, since a negative int would turn into a huge size_t and lift the
  // limit.
  const auto wanted = static_cast<size_t>(std::max(sightingBatch, 0));
  if (cutoff) {
    // Both times must lie before the cutoff, so a sighting that began earlier but was still seen
    // after it stays whole.
    auto old = db.prepare(
        "SELECT id FROM sighting WHERE t_first < ?1 AND t_last < ?1 ORDER BY t_first LIMIT ?2");
    old->bind(*cutoff, static_cast<int64_t>(wanted));
    while (old->step()) ids.push_back(old->int64(0));
  }
  if (ids.size() < wanted) {
    // Left-out sightings only fill the room that is left: with 40 wanted and 25 found above, at
    // most 15 are asked for.
    auto leftOut = db.prepare(
        "SELECT id FROM sighting WHERE flags & 2048 != 0 AND t_first < ?1 AND t_last < ?1 "
        "ORDER BY t_first LIMIT ?2");
    leftOut->bind(shortCutoff, static_cast<int64_t>(wanted - ids.size()));
    while (leftOut->step()) ids.push_back(leftOut->int64(0));
  }
  // After the limits: an open sighting still takes its place in the batch.
  std::erase_if(ids, [&](int64_t id) { return protectedIds.count(id) > 0; });

  if (!ids.empty()) {
    clearIds->bind().run();
    for (int64_t id : ids) insertId->bind(id).run();
    std::vector<int64_t> vehicles;
    // The owners are collected while the sighting rows still exist; after the delete nothing would
    // tell which vehicles may have lost their last sighting.
    auto owners =
        db.prepare("SELECT DISTINCT vehicle_id FROM sighting WHERE id IN (SELECT id FROM purge_ids)");
    owners->bind();
    while (owners->step()) vehicles.push_back(owners->int64(0));
    // Chunks, search text and records go before the sightings they belong to. All four deletes
    // pick their rows by purge_ids, so that table must not change until the last has run.
    db.prepare("DELETE FROM track_chunk WHERE sighting_id IN (SELECT id FROM purge_ids)")->bind().run();
    db.prepare("DELETE FROM sighting_text WHERE rowid IN (SELECT id FROM purge_ids)")->bind().run();
    db.prepare("DELETE FROM sighting_record WHERE sighting_id IN (SELECT id FROM purge_ids)")
        ->bind()
        .run();
    db.prepare("DELETE FROM sighting WHERE id IN (SELECT id FROM purge_ids)")->bind().run();
    counts.sightings += d::changes(db);
    // NOT EXISTS keeps a vehicle that has other sightings, among them protected ones this batch
    // passed over.
    auto orphan = db.prepare(
        "DELETE FROM vehicle WHERE id = ?1 AND NOT EXISTS (SELECT 1 FROM sighting WHERE "
        "vehicle_id = ?1)");
    for (int64_t vehicle : vehicles) {
      orphan->bind(vehicle).run();
      counts.vehicles += d::changes(db);
    }
  }

  if (cutoff) {
    // The table still holds sighting ids here; left in place, they would delete events that happen
    // to have the same numbers.
    clearIds->bind().run();
    // The batch size is clamped at 0 because SQLite reads a negative LIMIT as no limit at all.
    db.prepare("INSERT INTO purge_ids(id) SELECT id FROM event WHERE t < ?1 ORDER BY t LIMIT ?2")
        ->bind(*cutoff, static_cast<int64_t>(std::max(eventBatch, 0)))
        .run();
    db.prepare("DELETE FROM event_text WHERE rowid IN (SELECT id FROM purge_ids)")->bind().run();
    db.prepare("DELETE FROM event WHERE id IN (SELECT id FROM purge_ids)")->bind().run();
    counts.events += d::changes(db);

    const int64_t cutoffMinute = qelFloorDivide(*cutoff, 60000);
    // Removes at most the oldest hour per step. With cutoff minute 10000 and oldest row 9000 the
    // bound is min(10000, 9060), so minutes 9000 to 9059 go; with oldest row 9980 it is 10000. The
    // ifnull is needed because SQLite's two-argument min() returns NULL as soon as one argument is
    // NULL, which an empty table would cause.
    db.prepare(
          "DELETE FROM activity WHERE minute < min(?1, ifnull((SELECT min(minute) FROM activity), "
          "?1) + 60)")
        ->bind(cutoffMinute)
        .run();
    counts.activity += d::changes(db);
    // The hour containing the cutoff is kept whole: cutoff minute 10000 falls in hour 166, so
    // hours up to 165 are deleted.
    db.prepare("DELETE FROM activity_hour WHERE hour < ?1")
        ->bind(qelFloorDivide(cutoffMinute, 60))
        .run();
    counts.activity += d::changes(db);
    // Raw blocks have no time index, so a step looks at the oldest block first (by id, which is
    // the order they were written in): while it is kept, nothing older can be waiting, and the
    // step skips the table instead of scanning all of it every time.
    const auto oldestEnd = db.scalarInt64("SELECT t_end FROM raw_block ORDER BY id LIMIT 1");
    if (oldestEnd && *oldestEnd < *cutoff) {
      db.prepare(
            "DELETE FROM raw_block WHERE id IN (SELECT id FROM raw_block WHERE t_end < ?1 "
            "ORDER BY id LIMIT ?2)")
          ->bind(*cutoff, static_cast<int64_t>(d::kRawBlocksPerStep))
          .run();
      counts.rawBlocks += d::changes(db);
    }
  }

  // The search for vehicles without sightings waits for a step that removed nothing else. What it
  // deletes still counts in total(), so the pass goes on, up to 500 vehicles at a time, until none
  // is found. The caller must hand in fresh counts, or this block is skipped.
  if (counts.sightings == 0 && counts.events == 0 && counts.activity == 0 && counts.rawBlocks == 0) {
    db.prepare(
          "DELETE FROM vehicle WHERE id IN (SELECT v.id FROM vehicle v WHERE v.last_seen < ?1\n"
          "  AND NOT EXISTS (SELECT 1 FROM sighting s WHERE s.vehicle_id = v.id) LIMIT 500)")
        ->bind(cutoff.value_or(shortCutoff))
        .run();
    counts.vehicles += d::changes(db);
  }
}

int64_t qelHistoryRunTextIndexMerge(QelHistoryDatabase& db, const std::string& table) {
  // The table name becomes part of the SQL text, so only the two known names are accepted.
  if (table != "sighting_text" && table != "event_text")
    throw QelHistoryError(SQLITE_MISUSE, "not a full-text table of the history: " + table);
  const std::string head = "INSERT INTO " + table + "(" + table + ", rank) VALUES(";
  // Libraries before 3.43.0 reject 'deletemerge'; there the merge runs on its own.
  const bool deleteMerge = qelHistoryHasContentlessText();
  if (deleteMerge) db.exec(head + "'deletemerge', 10)");
  // Sampled after 'deletemerge' is set and compared before it is set back, so the difference
  // covers the merge command alone. The total is used because it also includes writes to the
  // index's internal tables.
  const int64_t before = sqlite3_total_changes64(db.handle());
  db.exec(head + "'merge', " + std::to_string(history_purge_detail::kMergePages) + ")");
  const int64_t merged = sqlite3_total_changes64(db.handle()) - before;
  // The option is stored in the table's own configuration, so it is put back inside the same
  // transaction. If the merge throws first, the caller's rollback restores it.
  if (deleteMerge) db.exec(head + "'deletemerge', 0)");
  return merged;
}

bool qelHistoryMergeTextIndex(QelHistoryRecorder& recorder, const std::string& table) {
  namespace d = history_purge_detail;
  if (!recorder.database()) return false;
  QelHistoryDatabase& db = *recorder.database();
  try {
    // Begun in a try of its own: when BEGIN fails there is no transaction of this function to roll
    // back.
    db.exec("BEGIN IMMEDIATE");
  } catch (const std::exception& e) {
    recorder.note("History couldn't merge " + table + ": " + d::describe(e));
    return false;
  }
  try {
    const int64_t merged = qelHistoryRunTextIndexMerge(db, table);
    db.exec("COMMIT");
    // The merge command counts as one change even when it finds nothing to do, so a difference of
    // 1 means finished and 2 or more means work was done.
    return merged > 1;
  } catch (const std::exception& e) {
    d::rollback(db);
    recorder.note("History couldn't merge " + table + ": " + d::describe(e));
    return false;
  }
}

std::vector<int64_t> qelHistoryLiveSightingIds(const QelHistoryRecorder& recorder) {
  std::vector<int64_t> ids;
  const auto& live = recorder.sightings().live();
  ids.reserve(live.size());
  for (const auto& [key, sighting] : live) ids.push_back(sighting->id);
  return ids;
}

void qelHistoryAdaptPurgeBatches(QelHistoryRecorder::PurgeState& purge, double milliseconds) {
  namespace d = history_purge_detail;
  // A step of 80 ms halves the sizes: 60 sightings become 30, while 8 would become 4 and is held
  // at 5. Between 20 and 40 ms nothing changes.
  if (milliseconds > 40) {
    const double scale = 40.0 / milliseconds;
    purge.sightingBatch = std::max(d::kMinSightingBatch, static_cast<int>(scale * purge.sightingBatch));
    purge.eventBatch = std::max(d::kMinEventBatch, static_cast<int>(scale * purge.eventBatch));
  } else if (milliseconds < 20) {
    // The cap is one lower because one is added afterwards: 5 grows to 7 + 1 = 8, and 100 gives
    // min(150, 99) + 1 = 100.
    purge.sightingBatch = std::min(purge.sightingBatch * 3 / 2, d::kMaxSightingBatch - 1) + 1;
    purge.eventBatch = std::min(purge.eventBatch * 3 / 2, d::kMaxEventBatch - 1) + 1;
  }
}

bool qelHistoryCheckpointLongLog(QelHistoryDatabase& db) {
  if (db.walCounter().frames < 1000) return false;
  db.checkpointPassive();
  return true;
}

QelHistoryPurgeStepReport qelHistoryPurgeStep(QelHistoryRecorder& recorder, int64_t now) {
  namespace d = history_purge_detail;
  using Phase = QelHistoryPurgeStepReport::Phase;
  QelHistoryPurgeStepReport report;
  auto& purge = recorder.purge();
  if (!recorder.database() || !recorder.status().isRecording() || recorder.retryAt()) {
    purge.isRunning = false;
    return report;
  }
  const auto started = std::chrono::steady_clock::now();
  QelHistoryDatabase& db = *recorder.database();

  if (!purge.reclaiming.empty()) {
    report.phase = Phase::merging;
    const std::string table = purge.reclaiming.front();
    // The table stays at the front until a merge answers false, so one table may take many steps.
    // A failed merge also answers false, which moves the pass to the next table instead of
    // repeating the failure.
    if (!qelHistoryMergeTextIndex(recorder, table)) {
      purge.reclaiming.erase(purge.reclaiming.begin());
      if (purge.reclaiming.empty()) purge.vacuuming = true;
    }
    report.checkpointed = qelHistoryCheckpointLongLog(db);
    report.more = true;
  } else if (purge.vacuuming) {
    report.phase = Phase::vacuuming;
    try {
      db.exec("PRAGMA incremental_vacuum(" + std::to_string(d::kVacuumPages) + ")");
    } catch (const std::exception&) {
    }
    int64_t freePages = 0;
    try {
      freePages = db.scalarInt64("PRAGMA freelist_count").value_or(0);
    } catch (const std::exception&) {
      // A count that cannot be read is taken as an empty free list, which ends the pass rather
      // than queueing steps without end.
      freePages = 0;
    }
    if (freePages > 0) {
      report.checkpointed = qelHistoryCheckpointLongLog(db);
      report.more = true;
    } else {
      purge.vacuuming = false;
      purge.isRunning = false;
      // Run last because vacuuming itself writes through the log; when it succeeds, TRUNCATE cuts
      // the log file to zero bytes.
      sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      db.walCounter().frames = 0;
    }
  } else {
    report.phase = Phase::deleting;
    const auto cutoff = qelHistoryCutoff(recorder.retention(), now);
    // Gathered anew in each delete step, since sightings open and close in the batches that run
    // between steps.
    std::unordered_set<int64_t> protectedIds;
    for (int64_t id : qelHistoryLiveSightingIds(recorder)) protectedIds.insert(id);
    for (const auto& sighting : recorder.sightings().closed()) protectedIds.insert(sighting->id);
    // The sightings whose positions wait in an earlier run's journal are kept until those are
    // sealed into their chunks.
    for (int64_t id : recorder.leftover().heldSightingIds()) protectedIds.insert(id);

    bool begun = false;
    try {
      db.exec("BEGIN IMMEDIATE");
      begun = true;
      qelHistoryDeletePurgeBatch(db, cutoff, qelHistoryShortCutoff(now), protectedIds,
                                 purge.sightingBatch, purge.eventBatch, report.deleted);
      db.exec("COMMIT");
    } catch (const std::exception& e) {
      // Only a transaction begun here is rolled back; when BEGIN itself failed, none was opened.
      if (begun) d::rollback(db);
      recorder.note("History's purge step failed: " + d::describe(e));
      purge.isRunning = false;
      // The rollback brought the rows back, so counts gathered before the failure must not be
      // reported.
      report.deleted = {};
      report.milliseconds = d::millisecondsSince(started);
      return report;
    }

    if (report.deleted.total() > 0) {
      purge.deletedThisPass = true;
      // The pass only moves on after a delete step that finds nothing, so at least one more
      // follows here.
      report.more = true;
    } else if (purge.deletedThisPass) {
      purge.deletedThisPass = false;
      purge.reclaiming.clear();
      // Without library support the merges are left out and the pass goes straight to vacuuming.
      if (sqlite3_libversion_number() >= d::kTextMergeVersion)
        purge.reclaiming = {"sighting_text", "event_text"};
      if (purge.reclaiming.empty()) purge.vacuuming = true;
      report.more = true;
    } else {
      purge.isRunning = false;
      // Only a pass that deleted nothing at all waits the full hour; one that deleted keeps the
      // time set when it was checked.
      purge.nextCheck = now + d::kIdleSpacing;
    }
    // Measured before the checkpoint, so time spent copying the log does not shrink the batches.
    qelHistoryAdaptPurgeBatches(purge, d::millisecondsSince(started));
    report.checkpointed = qelHistoryCheckpointLongLog(db);
  }
  report.milliseconds = d::millisecondsSince(started);
  return report;
}
