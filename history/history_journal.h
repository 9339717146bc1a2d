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
// position_tail alone: the sealer reads the rows due back in one pass over the table (looking a
// sighting's rows up run by run, one run per batch, cost more than reading them); a sighting with
// more rows than it counts is read back by its row ids. Recorder's queue only.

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
    bool recordWritten = false;
    bool finished = false;
    // The rows still journaled once `sealed` > 0.
    std::vector<QelHistorySightingBook::JournalRun> rest;
  };

  explicit QelHistoryJournal(QelHistorySightingBook& sightings) : sightings_(sightings) {}

  // Journals every sighting's unjournaled positions; returns how many.
  int64_t writePositionJournal(QelHistoryDatabase& db, QelHistoryAfterCommit& afterCommit);
  // Seals every window that ends at `cutoff` or before into chunks; writes the rows of sightings
  // that changed (those of long seal windows only when `hourRolled` or `isFinal` or something was
  // sealed) and finishes closed sightings that have nothing left. Without a cutoff it seals
  // nothing and reads nothing back, and the rows it writes leave the journaled positions out of
  // their totals, for the replay at the next opening to add. Returns the chunks written.
  int64_t sealJournal(QelHistoryDatabase& db, std::optional<int64_t> cutoff, bool hourRolled,
                      bool isFinal, QelHistoryAfterCommit& afterCommit);
  // The sightings holding positions that sealing everything would read back and pack.
  size_t sightingsWithPositions() const;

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

  // The most journaled positions the sealer holds in memory at once (about 20 MiB, in one block
  // handed back at once): it reads the rows due in passes over the table, each for sightings of
  // consecutive ids that hold no more together.
  int64_t positionsPerPass = int64_t{256} << 10;

  // Settlements after COMMIT.
  void positionJournalCommitted(const std::vector<SightingRef>& sightings);
  void sealingCommitted(const std::vector<SealEntry>& entries);

 private:
  // The sighting's journaled points in time order: its rows, those journaled in this transaction
  // included, else its positions waiting in memory.
  void readJournal(QelHistoryDatabase& db, const Sighting& s,
                   std::vector<history_journal_detail::JournalPoint>& points) const;
  // The sighting's points due for sealing at `cutoff`, in time order: its rows from `due`, or
  // read on their own when `due` could not hold them all.
  void dueJournal(QelHistoryDatabase& db, const Sighting& s, int64_t cutoff,
                  history_journal_detail::DueRows& due,
                  std::vector<history_journal_detail::JournalPoint>& points) const;
  // The sighting's journal rows left once the first `sealed` of `points` are sealed.
  std::vector<QelHistorySightingBook::JournalRun> journalLeft(
      const Sighting& s, const std::vector<history_journal_detail::JournalPoint>& points,
      size_t sealed) const;

  QelHistorySightingBook& sightings_;
  // The rows journaled in the transaction under way, until its COMMIT.
  std::unordered_map<const Sighting*, std::vector<QelHistorySightingBook::JournalRun>>
      uncommittedRuns_;
};
