#pragma once
// The crash journal and the sealer of the recorder. Every position a sighting keeps reaches
// position_tail at the next batch (journal); once its seal window has passed it is packed into a
// compressed chunk of track_chunk, the sighting's row is brought up to date and the sealed
// journal rows are deleted (seal). Opening replays whatever a crash left in position_tail into
// chunks (recover), so a crash loses at most the batch in flight.
//
// The two writers run inside the batch transaction, read the book's sightings and change no
// memory; each appends the commit action that moves the points on (unjournaled → journaled →
// sealed) and tells the book which closed sightings are finished. Journaled points live in
// position_tail alone, as runs of row ids in their sighting. The sealer reads a group of
// sightings of consecutive ids at a time: their runs, joined, are a few ranges of row ids per
// batch that journaled them (a batch writes its sightings' rows in id order), each read in order
// of row id, so a group costs what its rows do, not a scan of the table. It deletes exactly the
// rows it sealed and then counts a sighting's rows from the runs that are left, so a count gone
// wrong neither drops a row nor keeps a finished sighting. A seal of more groups than one batch
// should hold goes on in the batches after it, one group each, so that intake is not held back
// for the whole seal of a busy sky. Recorder's queue only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "history/history_after_commit.h"
#include "history/history_database.h"
#include "history/history_point.h"
#include "history/history_sighting_book.h"

namespace history_journal_detail {
struct JournalPoint;
class DueRows;
}  // namespace history_journal_detail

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
    // Whether its journal was looked at, and then the rows still journaled.
    bool examined = false;
    std::vector<QelHistorySightingBook::JournalRun> rest;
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
  // Begins to seal every window that ends at `cutoff` or before into chunks (a seal still under
  // way gives way to it: the later cut-off takes in all it would have sealed): writes the rows of
  // the sightings that hold no positions and changed, and seals the first group of those that hold
  // some; `isFinal` seals every group at once. A sighting's row is written when it changed (that
  // of a long seal window only when `hourRolled` or `isFinal` or something was sealed), and a
  // closed sighting with nothing left is finished. Without a cutoff it seals nothing, reads
  // nothing back and looks at no sighting but those with fields the replay at the next opening
  // does not bring forward (rowFieldsDirty); the rows it writes leave the journaled positions out
  // of their totals, for that replay to add. Returns the chunks written.
  int64_t sealJournal(QelHistoryDatabase& db, std::optional<int64_t> cutoff, bool hourRolled,
                      bool isFinal, QelHistoryAfterCommit& afterCommit);
  // The next group of the seal under way, if any; returns the chunks written.
  int64_t continueSealing(QelHistoryDatabase& db, QelHistoryAfterCommit& afterCommit);
  // The seal under way over several batches, if any.
  const std::optional<SealRun>& sealRun() const { return run_; }
  // Forgets the seal under way (what it has not sealed stays in the journal).
  void dropSealRun() { run_.reset(); }
  // The sightings holding positions that sealing everything would read back and pack; the
  // counting stops once it has passed `atMost`.
  size_t sightingsWithPositions(size_t atMost = SIZE_MAX) const;

  // Seals everything in position_tail, adding each chunk's totals to its sighting's row, inside a
  // transaction of its own; returns how many positions it found (0: nothing was done).
  static int64_t recoverJournal(QelHistoryDatabase& db);
  // The replay inside the caller's transaction.
  static void replayJournal(QelHistoryDatabase& db);
  static void writeChunk(QelHistoryDatabase& db, const std::vector<QelHistoryPoint>& points,
                         int64_t sightingId);
  static void addChunkTotals(QelHistoryDatabase& db, int64_t sightingId,
                             const std::vector<QelHistoryPoint>& points);
  // The point of a journal row whose columns t, lat, lon, alt, speed, heading, flags and extra
  // begin at `column`.
  static QelHistoryPoint readPoint(const QelHistoryStatement& statement, int column);

  // The most journaled positions the sealer holds in memory at once (about 5 MiB, in one block
  // handed back at once), and so the most one batch seals: a group of sightings of consecutive ids
  // holds no more together, unless it is one sighting. Sealing that many and deleting their rows
  // takes a few tenths of a second, so the batch holds intake back no longer than an inbox lasts.
  int64_t positionsPerPass = int64_t{64} << 10;

  // Settlements after COMMIT.
  void positionJournalCommitted(const std::vector<SightingRef>& sightings);
  void sealingCommitted(const std::vector<SealEntry>& entries, std::optional<SealRun> run);

 private:
  // The sighting's points due for sealing at `cutoff`, in time order, from `due`.
  void dueJournal(const Sighting& s, int64_t cutoff, history_journal_detail::DueRows& due,
                  std::vector<history_journal_detail::JournalPoint>& points) const;
  // The sighting's journal rows, those journaled in this transaction included.
  std::vector<QelHistorySightingBook::JournalRun> journalRuns(const Sighting& s) const;
  // The sighting's journal rows left once the first `sealed` of `points` are sealed.
  std::vector<QelHistorySightingBook::JournalRun> journalLeft(
      const Sighting& s, const std::vector<history_journal_detail::JournalPoint>& points,
      size_t sealed) const;
  // Seals the sightings `group` (indexes into `order`, `holding` those among them that hold
  // positions, in id order) at `cutoff` (none: reads nothing), appending what it did to `entries`;
  // returns the chunks written.
  int64_t sealGroup(QelHistoryDatabase& db, const std::vector<SightingRef>& order,
                    const std::vector<size_t>& group, const std::vector<size_t>& holding,
                    std::optional<int64_t> cutoff, bool hourRolled, bool isFinal,
                    std::vector<SealEntry>& entries);
  // The sightings of `order` that hold positions and have an id from `fromId` on, in id order,
  // cut into groups of at most positionsPerPass positions.
  std::vector<std::vector<size_t>> holdingGroups(const std::vector<SightingRef>& order,
                                                 int64_t fromId) const;
  // Whether the sighting has rows in the journal or positions waiting for it.
  bool holdsPositions(const Sighting& s) const;

  QelHistorySightingBook& sightings_;
  // The rows journaled in the transaction under way, until its COMMIT.
  std::unordered_map<const Sighting*, std::vector<QelHistorySightingBook::JournalRun>>
      uncommittedRuns_;
  std::optional<SealRun> run_;
};
