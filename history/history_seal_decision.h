#pragma once
// What to write: for one sighting of a seal, from plain values alone (its state, what the journal
// gave back of it, the batch's mode), the chunks to make, whether its row is written (with its
// record and its vehicle), whether it is finished, and what it counts afterwards. No SQLite, no
// clock: history_seal_due.h reads the rows, history_journal.cpp writes what this says.

#include <cstdint>
#include <optional>
#include <vector>

#include "history/history_seal_due.h"
#include "history/history_sighting_book.h"

// How a batch seals. Three modes: a cut-off (the windows that ended by then are sealed), the final
// batch (a cut-off past every window, and every row and vehicle brought up to date), and none (a
// flood's final batch that leaves the journal to the next opening: nothing is read or sealed, the
// rows alone are written).
struct QelHistorySealBatch {
  std::optional<int64_t> cutoff{};
  bool hourRolled = false;
  bool isFinal = false;
};

// A sighting as the seal sees it.
struct QelHistorySealSighting {
  int64_t sealInterval = 0;
  bool isClosed = false;
  bool rowDirty = false;
  bool recordDirty = false;  // and it has a record
  // Kept positions that are not in the journal yet (none were journaled in this transaction). The
  // batch writer journals before it seals, so in the application this is always false; only a
  // seal without the journal's writer before it, as in the journal's tests, meets it.
  bool waitsForJournal = false;
  // Its journal rows, those journaled in this transaction included. What it counts in the journal
  // is no input: the decision counts the rows left (journaled), so a count gone wrong is mended.
  std::vector<QelHistorySightingBook::JournalRun> runs{};
};

struct QelHistorySealDecision {
  // Whether its journal was looked at (a cut-off); only then do `rest` and `journaled` count.
  bool examined = false;
  // The chunks, as the ends of runs of the due rows: chunk k holds rows [chunkEnds[k - 1],
  // chunkEnds[k]) (the first from 0), one window each.
  std::vector<size_t> chunkEnds{};
  int64_t sealed = 0;
  // The rows still journaled once the sealed ones are deleted, and so its count from then on.
  std::vector<QelHistorySightingBook::JournalRun> rest{};
  int64_t journaled = 0;
  bool rowWritten = false;
  bool recordWritten = false;
  bool vehicleWritten = false;
  bool finished = false;
  friend bool operator==(const QelHistorySealDecision&, const QelHistorySealDecision&) = default;
};

// `due`: the rows the journal gave back of it, in time order (nothing without a cut-off). Only a
// leading run of windows that ended by the cut-off is sealed. A closed sighting with nothing left
// is finished, a short window's (ten minutes at most) at once, a longer one's when the hour rolled
// or at the final batch. The row is written when it is finished, or when it changed and its
// window is short, the hour rolled, it is the final batch or something was sealed.
QelHistorySealDecision qelHistoryDecideSeal(const QelHistorySealSighting& sighting,
                                            const std::vector<QelHistoryDueRow>& due,
                                            const QelHistorySealBatch& batch);
