// Sealing an earlier run's journal in steps: the scan of its rows' ids, then a group of sightings
// a step, each group's chunks and totals made as the replay at once makes them.

#include "history/history_journal_leftover.h"

#include <algorithm>
#include <tuple>

#include "history/history_journal.h"
#include "history/history_seal_due.h"

namespace history_journal_leftover_detail {

constexpr const char* kScan =
    "SELECT id, sighting_id, flags FROM position_tail WHERE id > ?1 AND id <= ?2 ORDER BY id "
    "LIMIT ?3";

}  // namespace history_journal_leftover_detail

void QelHistoryJournalLeftover::begin(QelHistoryDatabase& db, int64_t firstNewSightingId) {
  clear();
  const std::optional<int64_t> first = db.scalarInt64("SELECT min(id) FROM position_tail");
  if (!first) return;
  scanning_ = true;
  scannedTo_ = *first - 1;
  lastRow_ = db.scalarInt64("SELECT max(id) FROM position_tail").value_or(*first);
  firstNewSightingId_ = firstNewSightingId;
}

bool QelHistoryJournalLeftover::step(QelHistoryDatabase& db, int64_t positions) {
  if (stopped_) return false;
  if (scanning_) {
    scanPiece(db);
    if (!scanning_) {
      for (const std::weak_ptr<Sighting>& held : resumedWhileScanning_)
        if (const SightingRef s = held.lock()) resumed(s);
      resumedWhileScanning_.clear();
    }
  } else if (!runs_.empty()) {
    sealGroup(db, positions);
  }
  return isPending();
}

void QelHistoryJournalLeftover::resumed(const SightingRef& s) {
  if (scanning_) {
    resumedWhileScanning_.push_back(s);
    return;
  }
  const auto found = runs_.find(s->id);
  if (found != runs_.end()) countIn(found->second, s);
}

std::vector<int64_t> QelHistoryJournalLeftover::heldSightingIds() const {
  std::vector<int64_t> ids;
  ids.reserve(runs_.size());
  for (const auto& [id, rows] : runs_) ids.push_back(id);
  return ids;
}

void QelHistoryJournalLeftover::countIn(Rows& rows, const SightingRef& s) {
  // Its row counts the positions sealed before; these wait here.
  s->positions += rows.count;
  s->relayedPositions += rows.relayed;
  s->adscPositions += rows.adsc;
  rows.resumedAs = s;
}

void QelHistoryJournalLeftover::clear() {
  scanning_ = false;
  stopped_ = false;
  runs_.clear();
  resumedWhileScanning_.clear();
  sealed_ = 0;
  sealedOfResumed_ = 0;
}

void QelHistoryJournalLeftover::scanPiece(QelHistoryDatabase& db) {
  auto& statement =
      db.prepare(history_journal_leftover_detail::kScan)->bind(scannedTo_, lastRow_, rowsPerScan);
  int64_t read = 0;
  while (statement.step()) {
    const int64_t id = statement.int64(0);
    const int64_t sightingId = statement.int64(1);
    const int64_t flags = statement.int64(2);
    scannedTo_ = id;
    read += 1;
    // A row journaled since the opening, in the place of one a forget deleted.
    if (sightingId >= firstNewSightingId_) continue;
    Rows& rows = runs_[sightingId];
    QelHistoryJournal::addRow(rows.runs, id);
    rows.count += 1;
    rows.relayed += (flags & 1) != 0 ? 1 : 0;
    rows.adsc += (flags & 2) != 0 ? 1 : 0;
  }
  statement.bind();
  if (read < rowsPerScan) scanning_ = false;
}

void QelHistoryJournalLeftover::sealGroup(QelHistoryDatabase& db, int64_t positions) {
  std::vector<QelHistoryDueSighting> group;
  int64_t inGroup = 0;
  for (auto it = runs_.begin(); it != runs_.end(); ++it) {
    if (!group.empty() && inGroup + it->second.count > positions) break;
    group.push_back(QelHistoryDueSighting{it->first, it->second.runs, it->second.count});
    inGroup += it->second.count;
  }
  // The rows each sighting of the group had sealed, in its place.
  std::vector<int64_t> sealedOf(group.size(), 0);
  db.inImmediateTransaction([&] {
    std::vector<std::vector<QelHistoryDueRow>> due = qelHistoryReadDueRows(db, INT64_MAX, group);
    std::vector<int64_t> ids;
    std::vector<QelHistoryPoint> points;
    for (size_t k = 0; k < group.size(); ++k) {
      std::vector<QelHistoryDueRow>& rows = due[k];
      // The replay's order: by window, then time, then row.
      std::sort(rows.begin(), rows.end(), [](const QelHistoryDueRow& a, const QelHistoryDueRow& b) {
        return std::tie(a.seal, a.point.t, a.id) < std::tie(b.seal, b.point.t, b.id);
      });
      for (size_t i = 0; i < rows.size();) {
        points.clear();
        size_t j = i;
        for (; j < rows.size() && rows[j].seal == rows[i].seal; ++j) {
          points.push_back(std::move(rows[j].point));
          ids.push_back(rows[j].id);
        }
        sealedOf[k] += QelHistoryJournal::sealRun(db, points, group[k].id);
        i = j;
      }
    }
    QelHistoryJournal::deleteRows(db, std::move(ids));
  });
  for (size_t k = 0; k < group.size(); ++k) {
    const auto found = runs_.find(group[k].id);
    // The chunks' totals are in its row now; the sighting that holds it again writes them on.
    if (const SightingRef s = found->second.resumedAs.lock()) {
      s->sealedPositions += sealedOf[k];
      sealedOfResumed_ += sealedOf[k];
    }
    sealed_ += sealedOf[k];
    runs_.erase(found);
  }
}
