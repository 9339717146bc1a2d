#pragma once
// The journal an earlier run left in position_tail: a quit that left it for the next opening, or
// a crash. A small one is replayed at opening at once (QelHistoryJournal::recoverJournal); the
// millions of positions a busy sky leaves would hold the first batch, and with it intake, for as
// long as a minute. Those are sealed here in steps between the batches, each in a transaction of
// its own: first a scan of the rows' ids, a piece a step (it learns which rows are whose, as the
// sighting book knows of its live sightings), then the seal of a group of sightings of
// consecutive ids a step, into the same chunks and row totals as the replay at once makes.
//
// Every row stays this leftover's until it is sealed here, whatever becomes of its sighting: a
// sighting heard again and resumed meanwhile (resumed) only counts them, as the replay at once
// would have counted them in its row, and is told how many of them each step sealed. So a row has
// one owner, and a resumed sighting's rows are not left for its next ten-minute seal. A crash
// between two steps leaves the rest in position_tail for the next opening. Recorder's queue only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "history/history_database.h"
#include "history/history_sighting_book.h"

class QelHistoryJournalLeftover {
 public:
  using JournalRun = QelHistorySightingBook::JournalRun;
  using Sighting = QelHistorySightingBook::Sighting;
  using SightingRef = QelHistorySightingBook::SightingRef;

  // Takes on the rows now in position_tail, which belong to sightings with ids below
  // `firstNewSightingId` (what this run journals is never taken).
  void begin(QelHistoryDatabase& db, int64_t firstNewSightingId);
  // One step: the next piece of the scan, or the seal of the next group of at most `positions`
  // rows (one sighting at least). Returns whether more steps remain. Throws the database's error;
  // the step then changed nothing.
  bool step(QelHistoryDatabase& db, int64_t positions);
  bool isPending() const { return !stopped_ && (scanning_ || !runs_.empty()); }
  // `s`, a stored sighting, is held again: its positions, relayed and ADS-C ones count the rows
  // waiting here, as a row the replay at once had brought forward would count them, and the
  // seals of them here count in its sealed positions. A sighting resumed while the scan goes on
  // is counted once the scan is done (this class keeps it until then).
  void resumed(const SightingRef& s);
  bool isScanning() const { return scanning_; }
  // The sightings whose rows wait here (the purge leaves them alone). While the scan goes on,
  // which they all are is not known yet.
  std::vector<int64_t> heldSightingIds() const;
  // Positions sealed so far, and how many of them were of sightings resumed.
  int64_t sealed() const { return sealed_; }
  int64_t sealedOfResumed() const { return sealedOfResumed_; }
  // A step failed: no more steps this run. What is left stays in position_tail for the next
  // opening, and what this knows of it stays known (heldSightingIds, isScanning): the purge leaves
  // it alone for the rest of the run.
  void stop() { stopped_ = true; }
  // Forgets the rest (it stays in position_tail for the next opening).
  void clear();

  // Rows the scan reads in one step: a few tenths of a second of reading at most.
  int64_t rowsPerScan = int64_t{1} << 19;

 private:
  // Each sighting's rows, by sighting id: their runs, how many, how many relayed and by ADS-C,
  // and the sighting that holds them again, if one does.
  struct Rows {
    std::vector<JournalRun> runs;
    int64_t count = 0;
    int64_t relayed = 0;
    int64_t adsc = 0;
    std::weak_ptr<Sighting> resumedAs;
  };

  void scanPiece(QelHistoryDatabase& db);
  void sealGroup(QelHistoryDatabase& db, int64_t positions);
  static void countIn(Rows& rows, const SightingRef& s);

  bool scanning_ = false;
  bool stopped_ = false;
  int64_t scannedTo_ = 0;
  int64_t lastRow_ = 0;
  int64_t firstNewSightingId_ = 0;
  std::map<int64_t, Rows> runs_;
  // The sightings resumed before the scan was done: counted at its end.
  std::vector<std::weak_ptr<Sighting>> resumedWhileScanning_;
  int64_t sealed_ = 0;
  int64_t sealedOfResumed_ = 0;
};
