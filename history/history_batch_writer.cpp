// The batch write transaction: thirteen row writers in a fixed order between BEGIN IMMEDIATE and
// COMMIT, their commit actions after it, then the hourly optimizer and the passive checkpoint.

#include "history/history_batch_writer.h"

#include <algorithm>
#include <exception>

#include "history/history_millis.h"

// Returns nullopt once COMMIT has succeeded, otherwise the failure after a rollback. Memory is
// settled only after COMMIT, so on failure what was waiting still waits and the caller can try
// again.
std::optional<QelHistoryBatchWriter::Failure> QelHistoryBatchWriter::writeBatch(
    QelHistoryDatabase& db, int64_t now, bool isFinal,
    const std::function<void(int writer)>& beforeWriter, const std::optional<Closing>& closing,
    const SealShare& share) {
  const int64_t slot = qelFloorDivide(now, 600000);
  // Due when a ten-minute boundary lies between the last batch and this one: 1190000 is in slot 1
  // and 1234567 in slot 2, so the seal starts with a cutoff of 1200000.
  const bool sealDue = isFinal || slot != qelFloorDivide(lastBatch_, 600000);
  // When quitting with more sightings holding positions than the limit allows, the seal gets no
  // cutoff; otherwise the final batch passes INT64_MAX, which sets no upper bound.
  const bool leavesJournal =
      isFinal && closing &&
      journal_.sightingsWithPositions(closing->sightingLimit) > closing->sightingLimit;
  const std::optional<int64_t> cutoff =
      leavesJournal ? std::nullopt : std::optional<int64_t>(isFinal ? INT64_MAX : slot * 600000);
  const int64_t hour = qelFloorDivide(now, 3600000);
  const bool hourRolled = isFinal || hour != qelFloorDivide(lastBatch_, 3600000);

  AfterCommit afterCommit;
  BatchStats stats;
  std::optional<QelHistoryError> databaseError;
  std::string otherError;
  bool failed = false;
  bool begun = false;
  const auto writer = [&beforeWriter](int number) {
    if (beforeWriter) beforeWriter(number);
  };
  // Whether the seal goes on to another group: the final batch until the quit's time is over,
  // another while its share of time is not spent.
  std::function<bool(size_t)> anotherGroup;
  // The final batch heeds only the quit's deadline and ignores the share of time. Without either
  // limit the function stays empty.
  if (isFinal)
    anotherGroup = [&closing](size_t) {
      return !(closing && closing->timeOver && closing->timeOver());
    };
  else if (share.spent)
    anotherGroup = [&share](size_t sealed) { return !share.spent(sealed); };
  const auto sealBegins = [&] {
    writer(11);
    if (!isFinal && share.begins) share.begins();
  };
  try {
    db.exec("BEGIN IMMEDIATE");
    begun = true;
    writer(1);
    writeSourceRows(db, afterCommit);
    writer(2);
    writeForgets(db, afterCommit);
    writer(3);
    writeNewVehicles(db, afterCommit);
    writer(4);
    stats.sightingsInserted = writeNewSightings(db, afterCommit);
    writer(5);
    stats.events = writePendingEvents(db, now, afterCommit);
    writer(6);
    writeAttaches(db, afterCommit);
    writer(7);
    writeRecordUpdates(db, afterCommit);
    writer(8);
    writeRawBlocks(db, now, isFinal, afterCommit);
    writer(9);
    writeSightingTexts(db, afterCommit);
    writer(10);
    stats.journaled = journal_.writePositionJournal(db, afterCommit);
    if (sealDue) {
      sealBegins();
      stats.chunks =
          journal_.sealJournal(db, cutoff, hourRolled, isFinal, afterCommit, anotherGroup);
    } else if (journal_.sealRun()) {
      // A busy sky's seal goes on over the batches, as many groups each as its share of time
      // takes, so that intake goes on beside it.
      sealBegins();
      stats.chunks = journal_.continueSealing(db, afterCommit, anotherGroup);
    }
    writer(12);
    writeActivity(db, afterCommit);
    // Comes after writer 12, so the roll-up sees the activity rows this transaction has just
    // added.
    if (hourRolled) {
      writer(13);
      rollUpActivityHours(db, hour, afterCommit);
    }
    db.exec("COMMIT");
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
    // If BEGIN itself failed there is no transaction to undo. A ROLLBACK that throws is swallowed,
    // so the first error is the one returned.
    if (begun) {
      try {
        db.exec("ROLLBACK");
      } catch (...) {
      }
    }
    // These actions would settle rows that no longer exist, so they are dropped without running.
    afterCommit.clear();
    journal_.rolledBack();
    return Failure{std::move(databaseError), std::move(otherError)};
  }

  for (auto& action : afterCommit) action();
  // Moves on only after success, so a failed batch leaves its ten-minute slot and its hour due for
  // the next one.
  lastBatch_ = now;
  lastBatchStats_ = stats;
  if (hourRolled) {
    // The batch is already committed, so an error in the optimizer must not make it count as
    // failed.
    try {
      db.exec("PRAGMA analysis_limit = 400");
    } catch (...) {
    }
    try {
      db.exec("PRAGMA optimize");
    } catch (...) {
    }
  }
  if (db.walCounter().frames >= 1000) db.checkpointPassive();
  return std::nullopt;
}

// A key already waiting isn't queued twice; the search is linear.
void QelHistoryBatchWriter::queueForget(const Key& key) {
  if (std::find(forgets_.begin(), forgets_.end(), key) == forgets_.end()) forgets_.push_back(key);
}

// An estimate from capacities, not lengths, so it counts memory reserved but not filled.
size_t QelHistoryBatchWriter::pendingBytes() const {
  const auto text = [](const std::optional<std::string>& value) { return value ? value->capacity() : 0; };
  size_t total = pendingRecordUpdates_.capacity() * sizeof(RecordUpdate);
  for (const RecordUpdate& update : pendingRecordUpdates_)
    total += update.record.capacity() + text(update.name) + text(update.detail);
  for (const Key& key : forgets_) total += sizeof(Key) + key.sender.capacity();
  return total;
}

void QelHistoryBatchWriter::clear() {
  forgets_.clear();
  pendingRecordUpdates_.clear();
}

// Removes by key, not by position, so forgets that the batch didn't write stay queued.
void QelHistoryBatchWriter::forgetsCommitted(const std::vector<Key>& keys) {
  std::erase_if(forgets_, [&](const Key& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  });
}

// Takes n entries off the front and leaves those behind them. The cap keeps the erase within
// bounds if the list has become shorter: n of 5 with 3 left removes 3.
void QelHistoryBatchWriter::recordUpdatesCommitted(size_t n) {
  pendingRecordUpdates_.erase(
      pendingRecordUpdates_.begin(),
      pendingRecordUpdates_.begin() +
          static_cast<std::ptrdiff_t>(std::min(n, pendingRecordUpdates_.size())));
}
