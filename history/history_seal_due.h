#pragma once
// What is due: the journal rows of a group of sightings that a seal at a cut-off may pack, read
// back from position_tail. A group's rows lie in a few ranges of row ids (a batch writes its
// sightings' rows in id order), read in order of row id, so a group costs what its rows do, not a
// scan of the table. This is the only SQL of the seal's decision: what to make of the rows is
// decided from plain values (history_seal_decision.h). Recorder's queue only.

#include <cstdint>
#include <vector>

#include "history/history_database.h"
#include "history/history_point.h"
#include "history/history_sighting_book.h"

// A journal row as read back: its row id, its point and the end of its seal window.
struct QelHistoryDueRow {
  int64_t id = 0;
  QelHistoryPoint point;
  int64_t seal = 0;
};

// One sighting of the group: its id, its journal rows (those journaled in the transaction under
// way included) and how many positions it counts, which only sizes its list (a count gone wrong
// neither drops a row nor reads another's).
struct QelHistoryDueSighting {
  int64_t id = 0;
  std::vector<QelHistorySightingBook::JournalRun> runs;
  int64_t counted = 0;
};

// The rows of each of `sightings` (any order, ids apart) whose seal is at `cutoff` or before, in
// time order (the same time in the order kept), one list for each sighting in its place.
std::vector<std::vector<QelHistoryDueRow>> qelHistoryReadDueRows(
    QelHistoryDatabase& db, int64_t cutoff, const std::vector<QelHistoryDueSighting>& sightings);
