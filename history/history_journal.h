#pragma once
// The crash journal and the sealer of the recorder. Every position a sighting keeps reaches
// position_tail at the next batch (journal); once its seal window has passed it is packed into a
// compressed chunk of track_chunk, the sighting's row is brought up to date and the sealed
// journal rows are deleted (seal). Opening replays whatever a crash left in position_tail into
// chunks (recover), so a crash loses at most the batch in flight.
//
// The two writers run inside the batch transaction, read the book's sightings and change no
// sighting; each appends the commit action that moves the points on (unjournaled → journaled →
// sealed) and tells the book which closed sightings are finished. Journaled points live in
// position_tail alone, as runs of row ids in their sighting. The seal takes a group of sightings
// of consecutive ids at a time, in three steps (history_journal.cpp tells how): what is due
// (history_seal_due.h), what to write (history_seal_decision.h), and writing it. A seal of more
// groups than one batch should hold goes on in the batches after it, as many groups each as the
// batch's share of time takes, so that intake is not held back for the whole seal of a busy sky.
// Recorder's queue only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "history/history_after_commit.h"
#include "history/history_database.h"
#include "history/history_point.h"
#include "history/history_seal_decision.h"
#include "history/history_sighting_book.h"

class QelHistoryJournal {
 public:
  using SightingRef = QelHistorySightingBook::SightingRef;
  using Sighting = QelHistorySightingBook::Sighting;

  // What sealing did to one sighting, settled after COMMIT.
  struct SealEntry {
    SightingRef sighting;
    int64_t sealed = 0;
    bool rowWritten = false;
    bool recordWritten = false;
    bool finished = false;
    // Whether its journal was looked at, and then the rows still journaled and their count.
    bool examined = false;
    std::vector<QelHistorySightingBook::JournalRun> rest;
    int64_t journaled = 0;
  };

  // A seal that goes on over several batches: its cut-off, whether the hour had rolled when it
  // began, and the first sighting id whose rows it has not sealed yet.
  struct SealRun {
    int64_t cutoff = 0;
    bool hourRolled = false;
    int64_t nextId = 0;
  };

  explicit QelHistoryJournal(QelHistorySightingBook& sightings) : sightings_(sightings) {}

  // Journals every sighting's unjournaled positions; returns how many.
  int64_t writePositionJournal(QelHistoryDatabase& db, QelHistoryAfterCommit& afterCommit);
  // Begins a seal (a seal still under way gives way to it: a later cut-off takes in all it would
  // have sealed); returns the chunks written. With a `cutoff`, it seals every window that ends at
  // `cutoff` or before: it writes the rows of the sightings that hold no positions and changed, and
  // seals the first group of those that hold some, leaving the other groups to continueSealing.
  // `isFinal` (the final batch, with a cut-off past every window) seals every group at once, but
  // for `sealOver`, asked before each group after the first: once it says so, the groups not
  // sealed stay in the journal for the next opening, their rows written as with no cut-off. With
  // no cut-off (a flood's final batch, which leaves the journal to the next opening) it seals
  // nothing, reads nothing back and writes only the rows with fields that replay does not bring
  // forward (rowFieldsDirty), their totals without the journaled positions, for the replay to add.
  // What each sighting gets is qelHistoryDecideSeal's. Not final, a cut-off's seal asks
  // `sealOver` too before each group after the first, and seals the next while it says no (unset:
  // the first group alone).
  int64_t sealJournal(QelHistoryDatabase& db, std::optional<int64_t> cutoff, bool hourRolled,
                      bool isFinal, QelHistoryAfterCommit& afterCommit,
                      const std::function<bool()>& sealOver = {});
  // The next groups of the seal under way, if any: the first, and the next while `sealOver` says
  // no (unset: one group). Returns the chunks written.
  int64_t continueSealing(QelHistoryDatabase& db, QelHistoryAfterCommit& afterCommit,
                          const std::function<bool()>& sealOver = {});
  // The seal under way over several batches, if any.
  const std::optional<SealRun>& sealRun() const { return run_; }
  // Forgets the seal under way (what it has not sealed stays in the journal).
  void dropSealRun() { run_.reset(); }
  // The transaction under way was rolled back: the rows it journaled are gone with it.
  void rolledBack() { uncommittedRuns_.clear(); }
  // The sightings holding positions that sealing everything would read back and pack; the
  // counting stops once it has passed `atMost`.
  size_t sightingsWithPositions(size_t atMost = SIZE_MAX) const;

  // Seals everything in position_tail, adding each chunk's totals to its sighting's row, inside a
  // transaction of its own, and empties it; returns how many positions it sealed (0 also when
  // there was nothing). Rows whose sighting is gone are dropped, not sealed.
  static int64_t recoverJournal(QelHistoryDatabase& db);
  // The replay inside the caller's transaction; returns the positions sealed.
  static int64_t replayJournal(QelHistoryDatabase& db);
  static void writeChunk(QelHistoryDatabase& db, const std::vector<QelHistoryPoint>& points,
                         int64_t sightingId);
  // Whether the sighting has a row to take the totals.
  static bool addChunkTotals(QelHistoryDatabase& db, int64_t sightingId,
                             const std::vector<QelHistoryPoint>& points);
  // One chunk of a sighting's journaled points and its totals, unless its row is gone; returns
  // the points sealed.
  static int64_t sealRun(QelHistoryDatabase& db, const std::vector<QelHistoryPoint>& points,
                         int64_t sightingId);
  // Adds journal row `id`, after every row in `runs`, to the last run it continues or as a new one.
  static void addRow(std::vector<QelHistorySightingBook::JournalRun>& runs, int64_t id);
  // Deletes the journal rows of `ids` (any order), a statement for each run of consecutive ids.
  static void deleteRows(QelHistoryDatabase& db, std::vector<int64_t> ids);
  // The point of a journal row whose columns t, lat, lon, alt, speed, heading, flags and extra
  // begin at `column`.
  static QelHistoryPoint readPoint(const QelHistoryStatement& statement, int column);

  // The most journaled positions the sealer holds in memory at once (about 5 MiB), and so the most
  // one batch seals: a group of sightings of consecutive ids holds no more together, unless it is
  // one sighting. Sealing that many and deleting their rows takes a few tenths of a second, so the
  // batch holds intake back no longer than an inbox lasts.
  int64_t positionsPerPass = int64_t{64} << 10;

  // Settlements after COMMIT.
  void positionJournalCommitted(const std::vector<SightingRef>& sightings);
  void sealingCommitted(const std::vector<SealEntry>& entries, std::optional<SealRun> run);

 private:
  // Seals `group` (in the order its rows are written) as `batch` says, appending what it did to
  // `entries`; returns the chunks written.
  int64_t sealGroup(QelHistoryDatabase& db, const std::vector<SightingRef>& group,
                    const QelHistorySealBatch& batch, std::vector<SealEntry>& entries);
  // The sightings of `order` that hold positions and have an id from `fromId` on, in id order,
  // cut into groups of at most positionsPerPass positions.
  std::vector<std::vector<SightingRef>> holdingGroups(const std::vector<SightingRef>& order,
                                                      int64_t fromId) const;
  // Whether the sighting has rows in the journal or positions waiting for it (those journaled in
  // the transaction under way wait until its COMMIT).
  static bool holdsPositions(const Sighting& s) {
    return !s.journalRuns.empty() || !s.unjournaled.empty();
  }
  // The sighting's journal rows, those journaled in the transaction under way included.
  std::vector<QelHistorySightingBook::JournalRun> journalRuns(const Sighting& s) const;

  QelHistorySightingBook& sightings_;
  // The rows journaled in the transaction under way, by sighting id, until its COMMIT or its
  // ROLLBACK (rolledBack): nothing outside the transaction reads them.
  std::unordered_map<int64_t, std::vector<QelHistorySightingBook::JournalRun>> uncommittedRuns_;
  std::optional<SealRun> run_;
};
