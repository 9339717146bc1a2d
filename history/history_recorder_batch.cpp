// The batch write transaction: thirteen row writers in a fixed order between BEGIN IMMEDIATE and
// COMMIT, their commit actions after it, then the hourly optimizer and the passive checkpoint.

#include <exception>

#include "history/history_recorder.h"

// Writes everything pending in one transaction. The writers only queue their changes to memory in
// afterCommit, so after a rollback the pending state is still whole for the next attempt.
void QelHistoryRecorder::writeBatch(int64_t now, bool isFinal) {
  if (!db) return;
  // Sealing is due once per ten-minute slot and covers only finished slots: at now = 1250000 the
  // slot is 2 and the cutoff 1200000. A final batch seals without a time limit.
  const int64_t slot = qelFloorDivide(now, 600000);
  const bool sealDue = isFinal || slot != qelFloorDivide(lastBatch, 600000);
  const int64_t cutoff = isFinal ? INT64_MAX : slot * 600000;
  const int64_t hour = qelFloorDivide(now, 3600000);
  const bool hourRolled = isFinal || hour != qelFloorDivide(lastBatch, 3600000);

  AfterCommit afterCommit;
  BatchStats stats;
  std::optional<QelHistoryError> databaseError;
  std::string otherError;
  bool failed = false;
  bool begun = false;
  const auto writer = [this](int number) {
    if (beforeWriter) beforeWriter(number);
  };
  try {
    // Takes the write lock at once, so a competing writer shows up here and not halfway through
    // the rows.
    db->exec("BEGIN IMMEDIATE");
    begun = true;
    writer(1);
    writeSourceRows(afterCommit);
    writer(2);
    writeForgets(afterCommit);
    writer(3);
    writeNewVehicles(afterCommit);
    writer(4);
    stats.sightingsInserted = writeNewSightings(afterCommit);
    writer(5);
    stats.events = writePendingEvents(now, afterCommit);
    writer(6);
    writeAttaches(afterCommit);
    writer(7);
    writeRecordUpdates(afterCommit);
    writer(8);
    writeRawBlocks(now, isFinal, afterCommit);
    writer(9);
    writeSightingTexts(afterCommit);
    writer(10);
    stats.journaled = writePositionJournal(afterCommit);
    if (sealDue) {
      writer(11);
      stats.chunks = sealJournal(cutoff, hourRolled, isFinal, afterCommit);
    }
    writer(12);
    writeActivity(afterCommit);
    if (hourRolled) {
      writer(13);
      rollUpActivityHours(hour, afterCommit);
    }
    db->exec("COMMIT");
  } catch (const QelHistoryError& error) {
    databaseError = error;
    failed = true;
  } catch (const std::exception& error) {
    otherError = error.what();
    failed = true;
  } catch (...) {
    otherError = "unknown error";
    failed = true;
  }

  if (failed) {
    if (begun) {
      try {
        // A failing rollback is swallowed so that the first error decides what happens next.
        db->exec("ROLLBACK");
      } catch (...) {
      }
    }
    afterCommit.clear();
    if (databaseError) {
      handleBatchFailure(databaseError->code(), databaseError->message(), now);
    } else {
      note("History batch failed: " + otherError);
      // Errors from outside the database wait five minutes before the next try.
      retryAt = now + 300000;
    }
    return;
  }

  for (auto& action : afterCommit) action();
  // Advances only on success, so a seal or roll-up that was due in a failed batch is still due in
  // the next one.
  lastBatch = now;
  lastBatchStats = stats;
  if (retryAt) {
    retryAt.reset();
    status = QelHistoryStatus::recording();
  }
  // The rows are already committed, so failures in this upkeep are ignored.
  if (hourRolled) {
    try {
      db->exec("PRAGMA analysis_limit = 400");
    } catch (...) {
    }
    try {
      db->exec("PRAGMA optimize");
    } catch (...) {
    }
  }
  if (db->walCounter().frames >= 1000) {
    int logFrames = 0, checkpointed = 0;
    sqlite3_wal_checkpoint_v2(db->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                              &checkpointed);
    // A passive checkpoint does not wait for readers. If it copies 900 of 1200 frames, the counter
    // stays up and the next batch tries again.
    if (logFrames == checkpointed) db->walCounter().frames = 0;
  }
}
