// Opening the writer connection, moving a damaged file aside, replaying the crash journal (a
// large one in steps after the opening), loading the counters, bringing the source rows in line
// with the configured sources, and deleting all history.

#include <stdexcept>
#include <system_error>

#include "history/history_open.h"
#include "history/history_recorder.h"

QelHistoryStatus QelHistoryRecorder::open(const std::vector<QelHistorySource>& configured,
                                          int64_t now,
                                          const std::optional<std::filesystem::path>& importFrom) {
  sources_.setKnownSources(configured);
  // What an earlier opening left to steps belongs to the file it opened.
  leftover_.clear();
  std::string failure;
  try {
    QelHistoryFolderOpening opening = qelOpenHistoryFolder(directory_, now, appVersion_, lock_);
    for (const auto& line : opening.notes) note(line);
    if (opening.inUse) {
      status_ = QelHistoryStatus::readOnly(kQelHistoryInUseText);
      return status_;
    }
    if (opening.damagedFile) {
      if (closeReaders) closeReaders();
      damagedFile_ = opening.damagedFile;
      resetPending();
    }
    if (opening.newerVersion) {
      status_ = QelHistoryStatus::readOnly(qelHistoryNewerVersionText(*opening.newerVersion));
      return status_;
    }
    if (db_) db_->close();
    db_ = std::move(opening.db);
    if (!db_) throw std::runtime_error("no writer connection");
    status_ = QelHistoryStatus::recording();
    const bool journalInSteps = journalTakesSteps();
    if (!journalInSteps) recoverJournal();
    std::error_code error;
    importResult_.reset();
    if (importFrom && std::filesystem::exists(*importFrom, error)) {
      if (importStore)
        importStore(*db_, *importFrom, now);
      else
        importResult_ = QelHistoryImport::run(*db_, *importFrom, sources_.knownSources(), calendar_, now,
                                              nothingToImport, [this](const std::string& line) { note(line); });
    } else if (nothingToImport) {
      nothingToImport();
    }
    loadCounters(now);
    if (journalInSteps) leftover_.begin(*db_, sightings_.nextSightingId());
    sources_.applySources(configured, now);
    return status_;
  } catch (const QelHistoryError& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  note("History couldn't open: " + failure);
  if (db_) {
    db_->close();
    db_.reset();
  }
  status_ = QelHistoryStatus::readOnly(qelHistoryCouldNotOpenText(failure));
  return status_;
}

bool QelHistoryRecorder::moveDamagedFileAside(int64_t now, std::error_code* why) {
  // Only the copy that records may move the file its writer has open.
  if (!lock_ || !lock_->isHeld()) {
    if (why) *why = std::make_error_code(std::errc::resource_unavailable_try_again);
    return false;
  }
  if (db_) {
    db_->close();
    db_.reset();
  }
  // No read connection may keep the damaged file (and its log) open once it is moved.
  if (closeReaders) closeReaders();
  const std::filesystem::path target = directory_ / qelHistoryDamagedFileName(now);
  const bool moved = qelMoveHistoryFileAside(fileURL_, target, why);
  if (moved) damagedFile_ = target;
  resetPending();
  leftover_.clear();
  return moved;
}

void QelHistoryRecorder::recoverJournal() {
  if (!db_) return;
  const int64_t n = QelHistoryJournal::recoverJournal(*db_);
  // The whole journal is sealed: nothing of it is left over for steps.
  leftover_.clear();
  if (n < 1) return;
  note("History recovered " + std::to_string(n) + " positions from its journal");
}

bool QelHistoryRecorder::journalTakesSteps() {
  // The span of the row ids bounds their count from above, which a count(*) of millions of rows
  // would hold the opening to learn.
  const std::optional<int64_t> first = db_->scalarInt64("SELECT min(id) FROM position_tail");
  if (!first) return false;
  const int64_t last = db_->scalarInt64("SELECT max(id) FROM position_tail").value_or(*first);
  return last - *first >= journal_.positionsPerPass;
}

bool QelHistoryRecorder::leftoverWaitsForTheLog() {
  if (db_->walCounter().frames < leftoverLogFramesAtMost) return false;
  return db_->checkpointPassive() >= leftoverLogFramesAtMost;
}

bool QelHistoryRecorder::sealLeftoverStep() {
  // While recording is paused nothing is written, these steps neither; they go on after a batch
  // that records again.
  if (!db_ || !leftover_.isPending() || !status_.isRecording()) return false;
  // A long read (the reload of the last hour at start-up) keeps the log from being copied into
  // the file: what the steps write meanwhile piles up in it, and the first checkpoint after the
  // read copies all of it at once, holding the batches and with them intake for seconds. The
  // steps wait for the batches' checkpoints then.
  if (leftoverWaitsForTheLog()) return false;
  std::string failure;
  try {
    if (leftover_.step(*db_, journal_.positionsPerPass)) return true;
    if (leftover_.sealed() > 0) {
      std::string line =
          "History recovered " + std::to_string(leftover_.sealed()) + " positions from its journal";
      if (leftover_.sealedOfResumed() > 0)
        line += ", " + std::to_string(leftover_.sealedOfResumed()) +
                " of them of sightings heard again meanwhile";
      note(line);
    }
    leftover_.clear();
    return false;
  } catch (const QelHistoryError& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // What is left waits in the journal for the next opening, and the purge leaves its sightings
  // alone until then.
  const std::string line = "History couldn't seal its journal: " + failure;
  note(line);
  if (warningNote) warningNote(line);
  leftover_.stop();
  return false;
}

void QelHistoryRecorder::loadCounters(int64_t now) {
  if (!db_) return;
  sightings_.loadIds(*db_);
  sources_.loadSources(*db_);
  activity_.loadLastRolledHour(*db_, now);
  writer_.setLastBatch(now);
  lastSpaceCheck_ = INT64_MIN;
}

QelHistoryStatus QelHistoryRecorder::deleteAll(int64_t now) {
  const std::vector<QelHistorySource> kept = sources_.knownSourceList();
  // Removing the files under a copy that records would leave it writing into unlinked files,
  // and all it records from then on would be gone at its quit.
  if (!lock_ || !lock_->isHeld()) {
    try {
      qelMakeHistoryDirectory(directory_);
      lock_ = QelHistoryLock::acquire(directory_);
    } catch (const std::exception& e) {
      note(std::string("History wasn't deleted: ") + e.what());
      status_ = QelHistoryStatus::readOnly(qelHistoryCouldNotOpenText(e.what()));
      return status_;
    }
    if (!lock_) {
      note("History wasn't deleted: another copy records it");
      status_ = QelHistoryStatus::readOnly(kQelHistoryNotDeletedInUseText);
      return status_;
    }
  }
  if (db_) {
    db_->close();
    db_.reset();
  }
  resetPending();
  std::error_code error;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path path = fileURL_;
    path += suffix;
    std::filesystem::remove(path, error);
  }
  status_ = QelHistoryStatus::closed();
  return open(kept, now, std::nullopt);
}
