#pragma once
// The journal an earlier run left in position_tail: a quit that left it for the next opening, or
// a crash. A small one is replayed at opening at once (QelHistoryJournal::recoverJournal); the
// millions of positions a busy sky leaves would hold the first batch, and with it intake, for as
// long as a minute. Those are sealed here in steps between the batches, each in a transaction of
// its own: first a scan of the rows' ids, a piece a step (it learns which rows are whose, as the
// sighting book knows of its live sightings), then the seal of a group of sightings of
// consecutive ids a step, into the same chunks and row totals as the replay at once makes. A
// sighting heard again and resumed meanwhile takes its rows over (handOver). A crash between two
// steps leaves the rest in position_tail for the next opening. Recorder's queue only.

#include <cstdint>
#include <map>
#include <vector>

#include "history/history_database.h"
#include "history/history_sighting_book.h"

class QelHistoryJournalLeftover {
 public:
  using JournalRun = QelHistorySightingBook::JournalRun;

  // Takes on the rows now in position_tail, which belong to sightings with ids below
  // `firstNewSightingId` (what this run journals is never taken).
  void begin(QelHistoryDatabase& db, int64_t firstNewSightingId);
  // One step: the next piece of the scan, or the seal of the next group of at most `positions`
  // rows (one sighting at least). Returns whether more steps remain. Throws the database's error;
  // the step then changed nothing.
  bool step(QelHistoryDatabase& db, int64_t positions);
  bool isPending() const { return scanning_ || !runs_.empty(); }
  // Once the scan is done: hands the rows of `s`, a sighting the recorder holds again, over to it.
  // From then on its own seals take them, and its row counts them as their seal here would have;
  // left here, their totals would be added to a row that the sighting then writes over.
  void handOver(QelHistorySightingBook::Sighting& s);
  bool isScanning() const { return scanning_; }
  // Positions sealed so far.
  int64_t sealed() const { return sealed_; }
  // Forgets the rest (it stays in position_tail for the next opening).
  void clear();

  // Rows the scan reads in one step: a few tenths of a second of reading at most.
  int64_t rowsPerScan = int64_t{1} << 19;

 private:
  void scanPiece(QelHistoryDatabase& db);
  void sealGroup(QelHistoryDatabase& db, int64_t positions);

  bool scanning_ = false;
  int64_t scannedTo_ = 0;
  int64_t lastRow_ = 0;
  int64_t firstNewSightingId_ = 0;
  // Each sighting's rows, by sighting id, and how many.
  struct Rows {
    std::vector<JournalRun> runs;
    int64_t count = 0;
  };
  std::map<int64_t, Rows> runs_;
  int64_t sealed_ = 0;
};
