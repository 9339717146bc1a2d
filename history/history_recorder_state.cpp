// The recorder's construction, its two batch entry points, the batch transaction's outcome, the
// reset of its pending state and the privacy sweep's entry points.

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

#include "history/history_recorder.h"

namespace history_recorder_state_detail {

// The current UTC time as "yyyy-MM-ddTHH:mm:ss.SSSZ", the stamp of a diagnostic line.
std::string nowStamp() {
  const auto now = std::chrono::system_clock::now();
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(qelFloorDivide(ms, 1000));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms - qelFloorDivide(ms, 1000) * 1000));
  return buffer;
}

}  // namespace history_recorder_state_detail

QelHistoryRecorder::QelHistoryRecorder(std::filesystem::path directoryPath, std::string version,
                                       FreeSpaceProbe probe,
                                       std::optional<QelHistoryCalendar> localCalendar)
    : directory_(std::move(directoryPath)),
      fileURL_(directory_ / "History.sqlite"),
      appVersion_(std::move(version)),
      freeSpace_(probe ? std::move(probe) : FreeSpaceProbe(&QelHistoryRecorder::defaultFreeSpace)),
      calendar_(localCalendar ? std::move(*localCalendar) : QelHistoryCalendar::system()),
      sightings_(calendar_,
                 [this](const std::string& text) { note(text); }),
      journal_(sightings_),
      events_(sightings_, sources_, activity_),
      writer_(sightings_, journal_, sources_, events_, activity_),
      privacy_(
          sightings_,
          [this](int kind, const std::string& sender) { forgetVehicle(kind, sender); },
          [this](const std::string& text) { note(text); }) {
  sightings_.resumed = [this](const SightingRef& s) { leftover_.resumed(s); };
}

QelHistoryRecorder::~QelHistoryRecorder() {
  if (db_) db_->close();
}

std::optional<int64_t> QelHistoryRecorder::defaultFreeSpace(const std::filesystem::path& path) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
  const unsigned long long bytes =
      static_cast<unsigned long long>(info.f_bavail) * static_cast<unsigned long long>(info.f_frsize);
  if (bytes > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()))
    return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(bytes);
}

void QelHistoryRecorder::note(const std::string& text) const {
  if (diagnosticNote) diagnosticNote(history_recorder_state_detail::nowStamp() + " " + text);
}

void QelHistoryRecorder::record(std::vector<QelHistoryItem> items, int64_t now, bool force) {
  if (!db_) return;
  checkFreeSpace(now);
  if (!status_.isRecording() && !retryAt_) return;
  ingestItems(items, now);
  std::vector<QelHistoryItem>().swap(items);
  sightings_.closeExpired(now);
  if (!retryAt_ || now >= *retryAt_ || force) writeBatch(now, force);
}

void QelHistoryRecorder::finish(const std::vector<QelHistoryItem>& items, int64_t now,
                                std::optional<std::chrono::steady_clock::time_point> began) {
  if (!db_ || (!status_.isRecording() && !retryAt_)) {
    closeDatabase();
    return;
  }
  const auto sealUntil = began.value_or(steadyNow()) + closingSealTime;
  ingestItems(items, now);
  sightings_.closeAll();
  writeBatch(now, true,
             QelHistoryBatchWriter::Closing{closingSealLimit,
                                            [this, sealUntil] { return steadyNow() >= sealUntil; }});
  if (db_) {
    int logFrames = 0, checkpointed = 0;
    sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames,
                              &checkpointed);
    db_->walCounter().frames = 0;
  }
  closeDatabase();
}

void QelHistoryRecorder::writeBatch(int64_t now, bool isFinal,
                                    const std::optional<QelHistoryBatchWriter::Closing>& closing) {
  if (!db_) return;
  std::function<bool()> shareSpent;
  if (!isFinal) {
    // A seal that goes on over batches takes no more of the recorder's time than the batches
    // leave free between them, so at most half of it, and begins none past sealHoldAtMost into a
    // batch: as many groups as fit, the first always. A group is begun only when one
    // more as long as the last would still fit (for the first, all of the batch so far counts).
    using Duration = std::chrono::steady_clock::duration;
    const auto began = steadyNow();
    const Duration share = lastBatchEnded_ ? std::min<Duration>(sealHoldAtMost, began - *lastBatchEnded_)
                                           : Duration(sealHoldAtMost);
    shareSpent = [this, began, share, last = began]() mutable {
      const auto now = steadyNow();
      const Duration group = now - last;
      last = now;
      return now - began + group >= share;
    };
  }
  const auto failure = writer_.writeBatch(*db_, now, isFinal, beforeWriter, closing, shareSpent);
  if (!isFinal) lastBatchEnded_ = steadyNow();
  if (!failure) {
    if (batchesFail_) {
      batchesFail_ = false;
      if (warningNote) warningNote(kQelHistoryBatchCommittedAgain);
    }
    if (retryAt_) {
      setRetryAt(std::nullopt);
      status_ = QelHistoryStatus::recording();
    }
    return;
  }
  if (isFinal) {
    // Whatever came since the last commit is lost with it: the quit says so, and how much, even
    // when the batches before it failed already.
    const std::string why =
        failure->databaseError ? failure->databaseError->description() : failure->otherError;
    if (warningNote)
      warningNote("History's last batch failed: " + why + "; " +
                  std::to_string(sightings_.unjournaledCount()) + " positions were not written");
    batchesFail_ = true;
  }
  if (failure->databaseError) {
    handleBatchFailure(failure->databaseError->code(), failure->databaseError->message(), now);
  } else {
    batchFailed("History batch failed: " + failure->otherError);
    setRetryAt(now + 300000);
  }
}

void QelHistoryRecorder::batchFailed(const std::string& line) {
  note(line);
  if (batchesFail_) return;
  batchesFail_ = true;
  if (warningNote) warningNote(line);
}

void QelHistoryRecorder::setRetryAt(std::optional<int64_t> at) {
  retryAt_ = at;
  sightings_.setRetryWaiting(at.has_value());
}

void QelHistoryRecorder::resetPending() {
  sightings_.reset();
  journal_.dropSealRun();
  // An earlier run's leftover stays: its rows are still in position_tail, and the purge must go on
  // leaving their sightings alone. It is forgotten only with its file (an opening, a damaged file
  // moved aside) or once the whole journal is replayed.
  events_.clear();
  activity_.clear();
  sources_.dropSourceWrites();
  writer_.clear();
  purge_ = PurgeState{};
  privacy_.clear();
  setRetryAt(std::nullopt);
}

void QelHistoryRecorder::closeDatabase() {
  if (db_) {
    db_->close();
    db_.reset();
  }
  // The next opening takes up what is left of an earlier run's journal.
  leftover_.clear();
  if (status_.isRecording()) status_ = QelHistoryStatus::closed();
  // Nothing more is written: another copy of the application may record here now.
  lock_.reset();
}

// The privacy sweep runs between batches on the writer connection, only while recording.

bool QelHistoryRecorder::requestPrivacySweep(std::optional<std::set<std::string>> addresses) {
  return privacy_.requestPrivacySweep(std::move(addresses));
}

QelHistoryRecorder::PrivacyStepResult QelHistoryRecorder::privacySweepStep(
    QelHistoryGliderDevices& devices, int64_t now) {
  if (!db_ || !status_.isRecording()) {
    privacy_.stop();
    return {};
  }
  return privacy_.privacySweepStep(*db_, devices, now);
}
