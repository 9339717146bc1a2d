#pragma once
// The retention purge: keeps the history file within its retention in short steps on the
// recorder's queue ("QelHistory.recorder"), each its own piece of work between the 30-second
// batches, so a batch that comes due waits for one step at most.
//
// A pass deletes in batches (sightings with their chunks, records and search text, then events,
// the oldest hour of activity, raw blocks, vehicles left without sightings) until a step finds
// nothing; then it merges the full-text tables (libraries that delete from contentless tables)
// and gives the freed pages back with incremental vacuum until the free list is empty, and ends
// with a truncating checkpoint. A delete step aims at 20 to 40 ms: its batch sizes shrink in
// proportion when a step takes longer and grow by half when it is quicker.
//
// The purge changes nothing the user sees but the file's size; failures go to the recorder's
// diagnostic note and end the pass. Open sightings (live or closed but not finished) are never
// deleted. Everything here runs on the recorder's queue only, like the recorder itself.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "history/history_database.h"
#include "history/history_recorder.h"

// Rows one delete step removed.
struct QelHistoryPurgeCounts {
  int64_t sightings = 0;
  int64_t events = 0;
  int64_t vehicles = 0;
  int64_t activity = 0;  // minute and hour rows
  int64_t rawBlocks = 0;

  int64_t total() const { return sightings + events + vehicles + activity + rawBlocks; }
};

// What one step did.
struct QelHistoryPurgeStepReport {
  enum class Phase { none, deleting, merging, vacuuming };

  Phase phase = Phase::none;  // none: the step found no usable history and ended the pass
  // Another step should follow at once.
  bool more = false;
  QelHistoryPurgeCounts deleted;
  // The step's duration on the monotonic clock, checkpoint included.
  double milliseconds = 0;
  // The write-ahead log was long enough for the step to checkpoint it.
  bool checkpointed = false;
};

// Whether a purge pass should start now. False without a connection, while not recording, while a
// failed batch waits for its retry or a pass runs, and (unless `force`) before the next check
// time; otherwise the next check moves ten minutes ahead and the answer is whether anything is an
// hour past its cut-off, or a left-out sighting ended more than seven hours ago. Failed queries
// count as nothing found. Throws nothing. The caller sets purge.isRunning when it starts the pass.
bool qelHistoryShouldStartPurge(QelHistoryRecorder& recorder, int64_t now, bool force);

// One step of the running pass. Throws nothing; `more` says whether to queue the next step.
QelHistoryPurgeStepReport qelHistoryPurgeStep(QelHistoryRecorder& recorder, int64_t now);

// The statements of one delete step, inside the caller's transaction. `cutoff` absent keeps
// everything but left-out sightings older than `shortCutoff`. Throws the first QelHistoryError.
void qelHistoryDeletePurgeBatch(QelHistoryDatabase& db, std::optional<int64_t> cutoff,
                                int64_t shortCutoff, const std::unordered_set<int64_t>& protectedIds,
                                int sightingBatch, int eventBatch, QelHistoryPurgeCounts& counts);

// One merge of a full-text table ("sighting_text" or "event_text") in its own transaction; true
// while the table needs more merging. A failure is noted and answers false, so the pass moves on.
bool qelHistoryMergeTextIndex(QelHistoryRecorder& recorder, const std::string& table);

// The three merge commands on `table`; returns the changes the merge made. Throws
// QelHistoryError, also for a table that is not one of the two full-text tables.
int64_t qelHistoryRunTextIndexMerge(QelHistoryDatabase& db, const std::string& table);

// The ids of the recorder's open sightings, in the order of its map.
std::vector<int64_t> qelHistoryLiveSightingIds(const QelHistoryRecorder& recorder);

// Adapts the batch sizes to a delete step that took `milliseconds`: above 40 they shrink in
// proportion (never below 5 sightings and 25 events), below 20 they grow by half (never above 100
// and 500).
void qelHistoryAdaptPurgeBatches(QelHistoryRecorder::PurgeState& purge, double milliseconds);

// A passive checkpoint once the write-ahead log holds 1000 frames or more; the frame count goes
// back to 0 only when the checkpoint took every frame. Results are ignored. Returns whether it ran.
bool qelHistoryCheckpointLongLog(QelHistoryDatabase& db);
