#pragma once
// The batch transaction of the recorder: thirteen row writers in a fixed order between
// BEGIN IMMEDIATE and COMMIT (source rows, forgotten vehicles, new vehicles, new sightings,
// events, attaches, record updates, raw blocks, search texts, the position journal, sealing when
// a ten-minute slot has passed or while a seal goes on over several batches, activity, and the
// hour roll-up when an hour has passed), then their commit actions in order, the hourly optimizer
// and a passive checkpoint once the log holds 1000 frames.
//
// The writers read what waits in the parts (the book, the journal, the source rows, the event
// queue, the activity counts) and change no memory; each appends the commit action that settles
// exactly what it wrote. A batch that fails is rolled back, its actions dropped, the journal told
// to forget the rows it journaled and the failure returned, so memory is as before and the next
// batch writes everything again, with the same ids.
// Besides, the writer holds two queues of its own: vehicles to forget in the file and records of
// sightings already finished there. Recorder's queue only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history_activity_counts.h"
#include "history/history_after_commit.h"
#include "history/history_database.h"
#include "history/history_error.h"
#include "history/history_event_queue.h"
#include "history/history_journal.h"
#include "history/history_sighting_book.h"
#include "history/history_source_book.h"

class QelHistoryBatchWriter {
 public:
  using Key = QelHistorySightingBook::Key;

  // The record of a sighting finished in the file, merged into its row.
  struct RecordUpdate {
    int64_t sightingId = 0;
    std::vector<uint8_t> record;
    std::optional<std::string> name;
    std::optional<std::string> detail;
    int64_t flags = 0;  // QelHistorySightingFlags
    bool detailIsCurrent = false;  // an absent detail clears the stored one (QelHistoryText)
  };

  // Statistics of the last committed batch (for the benchmark and tests).
  struct BatchStats {
    int64_t journaled = 0;
    int64_t chunks = 0;
    int64_t events = 0;
    int64_t sightingsInserted = 0;
  };

  // Why a batch failed: a database error, or another exception's text.
  struct Failure {
    std::optional<QelHistoryError> databaseError;
    std::string otherError;
  };

  // The parts outlive the writer.
  QelHistoryBatchWriter(QelHistorySightingBook& sightings, QelHistoryJournal& journal,
                        QelHistorySourceBook& sources, QelHistoryEventQueue& events,
                        QelHistoryActivityCounts& activity)
      : sightings_(sightings), journal_(journal), sources_(sources), events_(events),
        activity_(activity) {}

  // How the last batch before the connection closes seals. Sealing a flood's hundred thousand
  // sightings, or the millions of positions a busy sky leaves in ten minutes, would hold the quit
  // far longer than a desktop session or a service manager waits for it: what it does not seal
  // stays in the journal, which the next opening seals as after a crash.
  struct Closing {
    // When more sightings than this hold positions, the batch seals nothing.
    size_t sightingLimit = SIZE_MAX;
    // Asked before each group of sightings after the first (a group holds at most the journal's
    // positionsPerPass): once it says the time is over, the groups not reached stay journaled.
    std::function<bool()> sealOver;
  };

  // Writes one batch at `now`; `isFinal` seals everything and flushes every raw block.
  // `beforeWriter` (for failure tests) is called before each row writer with its number and may
  // throw. `closing`, for the last batch before the connection closes. `shareSpent`, for the
  // other batches, is asked before each group of a seal after the first: while it says the
  // batch's share of time for sealing is not spent, the batch seals the next group too (unset:
  // one group a batch). Returns the failure, if any.
  std::optional<Failure> writeBatch(QelHistoryDatabase& db, int64_t now, bool isFinal,
                                    const std::function<void(int writer)>& beforeWriter,
                                    const std::optional<Closing>& closing = std::nullopt,
                                    const std::function<bool()>& shareSpent = {});

  void queueForget(const Key& key);
  void queueRecordUpdate(RecordUpdate update) { pendingRecordUpdates_.push_back(std::move(update)); }
  void clear();
  // The time of the last committed batch; new source rows are stamped with it.
  void setLastBatch(int64_t now) { lastBatch_ = now; }

  int64_t lastBatch() const { return lastBatch_; }
  const BatchStats& lastBatchStats() const { return lastBatchStats_; }
  const std::vector<Key>& forgets() const { return forgets_; }
  const std::vector<RecordUpdate>& pendingRecordUpdates() const { return pendingRecordUpdates_; }
  // The bytes of the record updates and forgets waiting, roughly.
  size_t pendingBytes() const;

 private:
  using AfterCommit = QelHistoryAfterCommit;

  // Row writers: sources, vehicles, sightings (history_batch_writer_rows.cpp)
  void writeSourceRows(QelHistoryDatabase& db, AfterCommit& afterCommit);
  void writeForgets(QelHistoryDatabase& db, AfterCommit& afterCommit);
  void writeNewVehicles(QelHistoryDatabase& db, AfterCommit& afterCommit);
  int64_t writeNewSightings(QelHistoryDatabase& db, AfterCommit& afterCommit);
  void writeRecordUpdates(QelHistoryDatabase& db, AfterCommit& afterCommit);
  // Events, attaches, raw blocks, search texts (history_batch_writer_event_rows.cpp)
  int64_t writePendingEvents(QelHistoryDatabase& db, int64_t now, AfterCommit& afterCommit);
  void writeAttaches(QelHistoryDatabase& db, AfterCommit& afterCommit);
  void writeRawBlocks(QelHistoryDatabase& db, int64_t now, bool flushAll, AfterCommit& afterCommit);
  void writeSightingTexts(QelHistoryDatabase& db, AfterCommit& afterCommit);
  // Activity (history_batch_writer_activity.cpp): the minutes, and again the hours already rolled
  // up that counts came late for.
  void writeActivity(QelHistoryDatabase& db, AfterCommit& afterCommit);
  void rollUpActivityHours(QelHistoryDatabase& db, int64_t hour, AfterCommit& afterCommit);

  // Settlements of the writer's own queues.
  void forgetsCommitted(const std::vector<Key>& keys);
  void recordUpdatesCommitted(size_t n);

  QelHistorySightingBook& sightings_;
  QelHistoryJournal& journal_;
  QelHistorySourceBook& sources_;
  QelHistoryEventQueue& events_;
  QelHistoryActivityCounts& activity_;
  std::vector<Key> forgets_;
  std::vector<RecordUpdate> pendingRecordUpdates_;
  int64_t lastBatch_ = 0;
  BatchStats lastBatchStats_;
};
