#pragma once
// The writing side of the history: turns the facade's batches of items into rows of
// "History.sqlite" in one transaction per batch, on the one serial queue "QelHistory.recorder".
//
// The recorder opens and closes the file, hands each item to the part that owns its state, runs
// the batches and decides what a failed one means. Its parts hold everything between two batches:
//   - the sighting book: the open sightings, their rules and closing, the ids of vehicles and
//     sightings (allocated here, not by SQLite);
//   - the journal: kept positions journaled in position_tail at the next batch, sealed into
//     compressed chunks once their window has passed, replayed when the file opens (a large
//     one in steps after it), so a crash loses at most the batch in flight;
//   - the batch writer: the row writers in one transaction, each registering a commit action
//     that runs only after COMMIT, so a rolled-back batch is written again, whole and with the
//     same ids;
//   - the source rows, the event queue (events, their links, raw lines) and the activity counts;
//   - the privacy sweep over the recorded gliders.
//
// The recorder has no lock: it and its parts are touched only on its queue. The facade reads
// status() and damagedFile() after each call.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "history/history_activity_counts.h"
#include "history/history_batch_writer.h"
#include "history/history_database.h"
#include "history/history_event_queue.h"
#include "history/history_item.h"
#include "history/history_journal.h"
#include "history/history_journal_leftover.h"
#include "history/history_lock.h"
#include "history/history_millis.h"
#include "history/history_privacy_sweep.h"
#include "history/history_import.h"
#include "history/history_recorder_calendar.h"
#include "history/history_recorder_privacy.h"
#include "history/history_sighting_book.h"
#include "history/history_source_book.h"
#include "history/history_status.h"

class QelHistoryRecorder {
 public:
  using Key = QelHistorySightingBook::Key;
  using Rules = QelHistorySightingBook::Rules;
  using Variant = QelHistorySightingBook::Variant;
  using Sighting = QelHistorySightingBook::Sighting;
  using SightingRef = QelHistorySightingBook::SightingRef;
  using PrivacyState = QelHistoryPrivacySweep::PrivacyState;
  using PrivacyStepResult = QelHistoryPrivacySweep::PrivacyStepResult;
  using BatchStats = QelHistoryBatchWriter::BatchStats;

  struct RetentionSettings {
    bool recording = true;
    int keepDays = 30;
  };

  // The retention purge's pass (history_purge.h), kept here so a new file starts a new pass.
  struct PurgeState {
    bool isRunning = false;
    int64_t nextCheck = INT64_MIN;
    bool deletedThisPass = false;
    bool vacuuming = false;
    std::vector<std::string> reclaiming;
    int sightingBatch = 100;
    int eventBatch = 500;
  };

  using FreeSpaceProbe = std::function<std::optional<int64_t>(const std::filesystem::path&)>;

  // Opens nothing. `freeSpace` defaults to the volume's available bytes; `calendar` to the
  // system's time zone.
  QelHistoryRecorder(std::filesystem::path directory, std::string appVersion,
                     FreeSpaceProbe freeSpace = {}, std::optional<QelHistoryCalendar> calendar = {});
  ~QelHistoryRecorder();
  QelHistoryRecorder(const QelHistoryRecorder&) = delete;
  QelHistoryRecorder& operator=(const QelHistoryRecorder&) = delete;

  static std::optional<int64_t> defaultFreeSpace(const std::filesystem::path& directory);

  // Batches (history_recorder_state.cpp) ---------------------------------------------------------

  // The regular batch: free-space check, items, expiry of live sightings, transaction. `force`
  // runs the transaction even while a retry waits. Throws nothing. The items are let go of once
  // they are taken in, before the transaction, which keeps copies or shares of whatever it needs
  // of them: the writing takes most of a batch of many new senders, and their records need not
  // wait it out.
  void record(std::vector<QelHistoryItem> items, int64_t now, bool force);
  // The final batch at quit: every sighting closed and sealed, the log truncated, the connection
  // closed and the folder's lock given up. What it cannot seal in time stays in the journal and
  // the next opening seals it: all of it after a flood (more than `closingSealLimit` sightings
  // hold positions), the groups it has not reached once `closingSealTime` is over, counted from
  // `began` (when the quit reached the history: the batch it waited for counts in it) or else
  // from now. Throws nothing.
  void finish(const std::vector<QelHistoryItem>& items, int64_t now,
              std::optional<std::chrono::steady_clock::time_point> began = std::nullopt);

  // Opening (history_recorder_open.cpp) ----------------------------------------------------------

  // The open driver: learns the sources, makes the folder, opens (moving a damaged file aside
  // once), replays the journal, runs the import hook, loads the counters and applies the
  // sources. Never throws; the outcome is status(), which it returns.
  QelHistoryStatus open(const std::vector<QelHistorySource>& sources, int64_t now,
                        const std::optional<std::filesystem::path>& importFrom = {});
  // One step of sealing the large journal an earlier run left, which the opening leaves to steps
  // between the batches so that intake goes on (see QelHistoryJournalLeftover); whether the next
  // step may follow at once. None is taken while the log holds leftoverLogFramesAtMost frames
  // that a reader keeps from being checkpointed: the steps go on after a later batch then, while
  // leftover().isPending(), nor while recording is paused. Its last step notes what it sealed.
  // Throws nothing: a step that fails is a warning and leaves the rest to the next opening.
  bool sealLeftoverStep();
  // Closes the writer connection and gives up the folder's lock (nothing is written until the
  // next open); recording becomes closed, other statuses keep their text.
  void closeDatabase();
  // Deletes the history file and opens a new one with the sources known.
  QelHistoryStatus deleteAll(int64_t now);

  // The privacy sweep ------------------------------------------------------------------------------

  bool requestPrivacySweep(std::optional<std::set<std::string>> addresses);
  // One step while recording; otherwise the sweep ends. Throws nothing.
  PrivacyStepResult privacySweepStep(QelHistoryGliderDevices& devices, int64_t now);

  // Settings --------------------------------------------------------------------------------------

  void setRetention(const RetentionSettings& retention) { retention_ = retention; }
  // The facade removed the damaged file that was set aside.
  void forgetDamagedFile() { damagedFile_.reset(); }

  // Status ----------------------------------------------------------------------------------------

  const QelHistoryStatus& status() const { return status_; }
  const std::optional<std::filesystem::path>& damagedFile() const { return damagedFile_; }
  // When a failed batch is tried again; nothing while no retry waits.
  const std::optional<int64_t>& retryAt() const { return retryAt_; }
  // What the recorder holds that no batch has written yet, roughly in bytes: events, raw lines,
  // records, positions and closed sightings. It stays small while batches commit; while a failed
  // batch waits for its retry it grows with what comes meanwhile (the facade stops handing it
  // more once this reaches the inbox's byte limit).
  size_t pendingBytes() const {
    return sightings_.pendingBytes() + events_.pendingBytes() + writer_.pendingBytes();
  }
  // The time of the last free-space check (INT64_MIN: none yet).
  int64_t lastSpaceCheck() const { return lastSpaceCheck_; }
  const std::filesystem::path& fileURL() const { return fileURL_; }
  // The writer connection; null while closed. For the facade's and the purge's own statements
  // between batches, on the recorder's queue.
  QelHistoryDatabase* database() const { return db_.get(); }
  const RetentionSettings& retention() const { return retention_; }
  // The purge pass is driven by history_purge.h, which changes it.
  PurgeState& purge() { return purge_; }
  const PurgeState& purge() const { return purge_; }
  const PrivacyState& privacy() const { return privacy_.state(); }

  // The parts, for reading.
  const QelHistorySightingBook& sightings() const { return sightings_; }
  const QelHistorySourceBook& sources() const { return sources_; }
  const QelHistoryEventQueue& events() const { return events_; }
  const QelHistoryActivityCounts& activity() const { return activity_; }
  const QelHistoryBatchWriter& batchWriter() const { return writer_; }
  const QelHistoryJournalLeftover& leftover() const { return leftover_; }

  // Hooks -----------------------------------------------------------------------------------------

  // Receives the diagnostic lines ("History batch failed: ...", "History recovered ..."), each
  // stamped with the current time. Nothing in the system reads them; unset, they are dropped.
  std::function<void(const std::string&)> diagnosticNote;
  // Receives, unstamped, the lines that tell that recording fails and that it works again: the
  // first failed batch of a run of them ("History batch failed: ..."), and the first batch that
  // commits after them; a failed final batch, with the positions it could not write; a failed
  // step of an earlier run's leftover; a pause for a nearly full disk and its end. A recorder left
  // on a full disk must not fail unheard.
  std::function<void(const std::string&)> warningNote;
  // Called after a damaged file's writer connection is closed and before the file is moved
  // aside: the facade closes the read connection there, so no view keeps reading the moved file.
  std::function<void()> closeReaders;
  // The one-time import of the previous version's store, run on the writer connection at
  // opening when `importFrom` names an existing file; unset, QelHistoryImport runs it.
  std::function<void(QelHistoryDatabase&, const std::filesystem::path&, int64_t now)> importStore;
  // Called at opening when there is nothing to import (the facade forgets its old defaults).
  std::function<void()> nothingToImport;
  // What the import of the last open did; nothing when there was nothing to import or it had been
  // done before.
  const std::optional<QelHistoryImport::Result>& importResult() const { return importResult_; }
  // For failure tests: called before each row writer with its number (1 to 13); may throw.
  std::function<void(int writer)> beforeWriter;
  // The most sightings with positions that the final batch at quit seals (a few thousand take a
  // blink; a flood's hundred thousand take seconds).
  size_t closingSealLimit = 10'000;
  // How long the final batch at quit goes on sealing, from when the quit reached the history: a
  // desktop's end of session gives an application a few seconds before it kills it, and after the
  // seal come the batch's commit (it writes out what the seal changed: most of a second on a busy
  // machine after a longer seal), the log's truncation and the application's own exit, about half
  // a second more.
  std::chrono::milliseconds closingSealTime{1500};
  // The clock that times it and the seal's share (tests step it).
  std::function<std::chrono::steady_clock::time_point()> steadyNow = &std::chrono::steady_clock::now;
  // How long into a batch a seal that goes on over batches may begin a group (intake waits
  // meanwhile): with the group, the commit and the checkpoint after it, the batch ends within
  // about half a second. It takes besides no more time than passed since the batch before ended.
  // Zero: a group a batch.
  std::chrono::milliseconds sealHoldAtMost{300};
  // The most journaled positions one batch seals; a seal of more goes on in the batches after it
  // (tests make a small sky's seal take several batches).
  void setPositionsPerSealBatch(int64_t positions) { journal_.positionsPerPass = positions; }
  // The journal rows a step of an earlier run's leftover scans (tests make its scan take steps).
  void setLeftoverRowsPerScan(int64_t rows) { leftover_.rowsPerScan = rows; }
  // The most log frames (of 4 KiB) that the leftover's steps let pile up while a reader keeps
  // them from being checkpointed: a checkpoint of as many holds a batch for a tenth of a second.
  int leftoverLogFramesAtMost = 16384;

  // Hands `text` to diagnosticNote, if any, behind the current UTC time.
  void note(const std::string& text) const;

 private:
  // The item loop (history_recorder_ingest.cpp).
  void ingestItems(const std::vector<QelHistoryItem>& items, int64_t now);
  void ingestReport(const QelHistoryReport& report);
  void ingestRecord(const QelTrack& track);
  void forgetVehicle(int kind, const std::string& sender);
  void checkFreeSpace(int64_t now);
  // A pause for a nearly full disk, or its end: a diagnostic line and a warning.
  void pauseNote(const std::string& line);
  // Closes every open sighting, in id order, and writes the final batch.
  void closeAllSightings(int64_t now);

  // The transaction and its outcome (history_recorder_state.cpp, history_recorder_failure.cpp).
  // `closing`: the last batch before the connection closes (see finish).
  void writeBatch(int64_t now, bool isFinal,
                  const std::optional<QelHistoryBatchWriter::Closing>& closing = std::nullopt);
  void handleBatchFailure(int32_t code, const std::string& message, int64_t now);
  // Notes a failed batch; the first of a run of them is also a warning.
  void batchFailed(const std::string& line);
  void setRetryAt(std::optional<int64_t> at);
  // Drops everything held in memory that is not yet in the file.
  void resetPending();

  // Opening and recovery (history_recorder_open.cpp).
  // Closes the connection and the readers, moves the file aside and drops what is pending; whether
  // the file moved (when it did not, `why` says why and `damagedFile` is left as it was).
  bool moveDamagedFileAside(int64_t now, std::error_code* why = nullptr);
  void recoverJournal();
  // Whether the journal the opening found is too large to replay at once.
  bool journalTakesSteps();
  // Whether the log holds too much that a reader keeps from being checkpointed for the leftover
  // to write more; checkpoints what it can.
  bool leftoverWaitsForTheLog();
  void loadCounters(int64_t now);

  std::filesystem::path directory_;
  std::filesystem::path fileURL_;
  std::string appVersion_;
  FreeSpaceProbe freeSpace_;
  std::unique_ptr<QelHistoryDatabase> db_;
  // Held while this recorder may write into `directory`: one process at a time records there.
  std::optional<QelHistoryLock> lock_;
  QelHistoryStatus status_ = QelHistoryStatus::closed();
  std::optional<std::filesystem::path> damagedFile_;
  RetentionSettings retention_;
  PurgeState purge_;
  int64_t lastSpaceCheck_ = INT64_MIN;
  std::optional<int64_t> retryAt_;
  // Since the last batch failed, until one commits.
  bool batchesFail_ = false;
  // When the last batch but a final one ended, on steadyNow's clock.
  std::optional<std::chrono::steady_clock::time_point> lastBatchEnded_;
  std::optional<QelHistoryImport::Result> importResult_;

  QelHistoryCalendar calendar_;
  QelHistorySightingBook sightings_;
  QelHistoryJournal journal_;
  QelHistoryJournalLeftover leftover_;
  QelHistorySourceBook sources_;
  QelHistoryActivityCounts activity_;
  QelHistoryEventQueue events_;
  QelHistoryBatchWriter writer_;
  QelHistoryPrivacySweep privacy_;
};
