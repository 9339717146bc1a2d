// The position journal writer and the sealer.
//
// A seal works on a group of sightings at a time, in three parts that each have one job:
//   1. What is due (history_seal_due.cpp): the group's rows whose window ended by the cut-off,
//      read back from position_tail by ranges of row ids, in time order. The only SQL that reads.
//   2. What to write (history_seal_decision.cpp): for each sighting, from plain values alone, the
//      chunks to make, whether its row (its record, its vehicle) is written, whether it is
//      finished and what it counts afterwards.
//   3. Write it (here): the chunks, the rows, the deletion of the sealed journal rows, all in the
//      batch's transaction; the sightings change only in the commit action, after COMMIT. A batch
//      that rolls back leaves them as they were and the journal forgets the rows it journaled
//      (rolledBack), so the next batch reads nothing of the failed one.
//
// Three modes: a cut-off (the first batch of a ten-minute slot: the windows that ended by then,
// group after group in this batch and the batches after it, as many each as the batch's share of
// time takes, see SealRun); the final
// batch (a cut-off past every window and every group at once, until its time is over: the groups
// it has not reached then are written as with no cut-off); no cut-off (a flood's final batch,
// which leaves the journal to the next opening and writes only the rows the replay would not bring
// forward).
//
// Each group commits with its batch: its chunks, its rows and the deletion of its journal rows
// together. A crash between two groups leaves the groups sealed so far as they are and the rest in
// position_tail, which the next opening replays into chunks, adding their totals to the rows:
// nothing is lost or doubled.

#include "history/history_journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "history/recorder_helpers.h"

namespace history_journal_detail {

constexpr const char* kJournal =
    "INSERT INTO position_tail(sighting_id, seal, t, lat, lon, alt, speed, heading, flags, extra) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
constexpr const char* kSightingRow =
    "UPDATE sighting SET t_last = ?2, positions = ?3, reports = ?4, events = ?5, lat_min = ?6, "
    "lat_max = ?7, lon_min = ?8,\n"
    "  lon_max = ?9, alt_min = ?10, alt_max = ?11, first_lat = ?12, first_lon = ?13, last_lat = ?14, "
    "last_lon = ?15,\n"
    "  name = ?16, detail = ?17, flags = ?18\n"
    "WHERE id = ?1";
constexpr const char* kRecord =
    "INSERT OR REPLACE INTO sighting_record(sighting_id, format, record) VALUES(?1, 1, ?2)";
constexpr const char* kVehicle =
    "UPDATE vehicle SET last_seen = max(last_seen, ?2), name = ifnull(?3, name) WHERE id = ?1";
constexpr const char* kDeleteRange = "DELETE FROM position_tail WHERE id BETWEEN ?1 AND ?2";

// The statements that write what the seal decided, prepared once for a group.
struct SealStatements {
  QelHistoryStatement& row;
  QelHistoryStatement& record;
  QelHistoryStatement& vehicle;
};

// Writes what `decision` says of `s`: its chunks (from `due`, whose points it takes, adding their
// row ids to `sealedIds`), its row, record and vehicle. Returns the chunks written.
int64_t writeSealed(QelHistoryDatabase& db, SealStatements& statements,
                    const QelHistorySightingBook::Sighting& s, std::vector<QelHistoryDueRow>& due,
                    const QelHistorySealDecision& decision, std::vector<int64_t>& sealedIds) {
  std::vector<QelHistoryPoint> points;
  size_t from = 0;
  for (const size_t end : decision.chunkEnds) {
    points.clear();
    for (size_t k = from; k < end; ++k) {
      points.push_back(std::move(due[k].point));
      sealedIds.push_back(due[k].id);
    }
    QelHistoryJournal::writeChunk(db, points, s.id);
    from = end;
  }
  if (decision.rowWritten) {
    const bool box = s.latMin <= s.latMax;
    const auto bound = [box](int32_t v) { return box ? std::optional<int32_t>(v) : std::nullopt; };
    statements.row
        .bind(s.id, s.tLast, s.sealedPositions + decision.sealed, s.reports, s.events,
              bound(s.latMin), bound(s.latMax), bound(s.lonMin), bound(s.lonMax), s.altMin,
              s.altMax, s.firstLat, s.firstLon, s.lastLat, s.lastLon, s.name, s.detail,
              qelHistoryRowFlags(s))
        .run();
  }
  if (decision.recordWritten) statements.record.bind(s.id, *s.record).run();
  if (decision.vehicleWritten) statements.vehicle.bind(s.vehicleId, s.tLast, s.name).run();
  return static_cast<int64_t>(decision.chunkEnds.size());
}

}  // namespace history_journal_detail

int64_t QelHistoryJournal::writePositionJournal(QelHistoryDatabase& db,
                                                QelHistoryAfterCommit& afterCommit) {
  using Sighting = QelHistorySightingBook::Sighting;
  auto& insert = *db.prepare(history_journal_detail::kJournal);
  std::vector<SightingRef> journaled;
  int64_t count = 0;
  uncommittedRuns_.clear();
  for (const SightingRef& sighting : sightings_.sightingsInWriteOrder()) {
    const Sighting& s = *sighting;
    if (s.unjournaled.empty()) continue;
    std::vector<QelHistorySightingBook::JournalRun>& runs = uncommittedRuns_[s.id];
    for (const QelHistoryPoint& p : s.unjournaled) {
      const int64_t flags = (p.relayed ? 1 : 0) | (p.adsc ? 2 : 0);
      insert
          .bind(s.id, sealTime(p.t, s.rules.sealInterval), p.t, p.lat, p.lon, p.alt,
                p.speed, p.heading, flags, p.extra)
          .run();
      addRow(runs, sqlite3_last_insert_rowid(db.handle()));
    }
    count += static_cast<int64_t>(s.unjournaled.size());
    journaled.push_back(sighting);
  }
  afterCommit.push_back([this, journaled = std::move(journaled)] { positionJournalCommitted(journaled); });
  return count;
}

std::vector<std::vector<QelHistoryJournal::SightingRef>> QelHistoryJournal::holdingGroups(
    const std::vector<SightingRef>& order, int64_t fromId) const {
  std::vector<SightingRef> holding;
  for (const SightingRef& sighting : order)
    if (sighting->id >= fromId && holdsPositions(*sighting)) holding.push_back(sighting);
  std::sort(holding.begin(), holding.end(),
            [](const SightingRef& a, const SightingRef& b) { return a->id < b->id; });
  std::vector<std::vector<SightingRef>> groups;
  int64_t inGroup = 0;
  for (SightingRef& sighting : holding) {
    const int64_t n = std::max<int64_t>(
        1, sighting->journaledCount + static_cast<int64_t>(sighting->unjournaled.size()));
    if (groups.empty() || inGroup + n > positionsPerPass) {
      groups.emplace_back();
      inGroup = 0;
    }
    groups.back().push_back(std::move(sighting));
    inGroup += n;
  }
  return groups;
}

int64_t QelHistoryJournal::sealJournal(QelHistoryDatabase& db, std::optional<int64_t> cutoff,
                                       bool hourRolled, bool isFinal,
                                       QelHistoryAfterCommit& afterCommit,
                                       const std::function<bool(size_t sealed)>& anotherGroup) {
  const QelHistorySealBatch batch{cutoff, hourRolled, isFinal};
  std::vector<SealEntry> entries;
  int64_t chunks = 0;
  std::optional<SealRun> run;
  if (!cutoff) {
    // Rows only, and only those the replay at the next opening would leave behind: after a flood
    // these are the few sightings heard again among a hundred thousand heard once, whose rows
    // are complete since their insert.
    chunks += sealGroup(db, sightings_.sightingsWithRowFieldsDirty(), batch, entries);
  } else {
    const std::vector<SightingRef> order = sightings_.sightingsInWriteOrder();
    std::vector<std::vector<SightingRef>> groups = holdingGroups(order, INT64_MIN);
    // The sightings that hold no positions go with the first group.
    std::vector<SightingRef> first;
    for (const SightingRef& sighting : order)
      if (!holdsPositions(*sighting)) first.push_back(sighting);
    if (!groups.empty()) first.insert(first.end(), groups.front().begin(), groups.front().end());
    chunks += sealGroup(db, first, batch, entries);
    size_t next =
        groups.empty() ? 0 : sealGroups(db, groups, 1, batch, anotherGroup, entries, chunks);
    if (!isFinal && next < groups.size()) run = SealRun{*cutoff, hourRolled, groups[next].front()->id};
    // A final batch out of time leaves the groups it did not reach to the next opening, as a
    // flood's does: of those, only the rows the replay would leave behind are written.
    std::vector<SightingRef> left;
    for (; isFinal && next < groups.size(); ++next)
      for (const SightingRef& sighting : groups[next])
        if (sighting->isWritten && sighting->rowFieldsDirty) left.push_back(sighting);
    if (!left.empty())
      chunks += sealGroup(db, left, QelHistorySealBatch{std::nullopt, hourRolled, isFinal}, entries);
  }
  afterCommit.push_back([this, entries = std::move(entries), run] { sealingCommitted(entries, run); });
  return chunks;
}

int64_t QelHistoryJournal::continueSealing(QelHistoryDatabase& db,
                                           QelHistoryAfterCommit& afterCommit,
                                           const std::function<bool(size_t sealed)>& anotherGroup) {
  if (!run_) return 0;
  const SealRun now = *run_;
  const std::vector<std::vector<SightingRef>> groups =
      holdingGroups(sightings_.sightingsInWriteOrder(), now.nextId);
  std::vector<SealEntry> entries;
  int64_t chunks = 0;
  std::optional<SealRun> run;
  const size_t next =
      sealGroups(db, groups, 0, QelHistorySealBatch{now.cutoff, now.hourRolled, false},
                 anotherGroup, entries, chunks);
  if (next < groups.size()) run = SealRun{now.cutoff, now.hourRolled, groups[next].front()->id};
  afterCommit.push_back([this, entries = std::move(entries), run] { sealingCommitted(entries, run); });
  return chunks;
}

size_t QelHistoryJournal::sealGroups(QelHistoryDatabase& db,
                                     const std::vector<std::vector<SightingRef>>& groups,
                                     size_t next, const QelHistorySealBatch& batch,
                                     const std::function<bool(size_t sealed)>& anotherGroup,
                                     std::vector<SealEntry>& entries, int64_t& chunks) {
  // The first group of a batch's seal is always sealed, however long intake took: so a seal ends.
  // groups[0] is a batch's first group, so `next` counts the groups it sealed so far.
  for (; next < groups.size(); ++next) {
    if (next > 0 && !(anotherGroup && anotherGroup(next))) break;
    chunks += sealGroup(db, groups[next], batch, entries);
  }
  return next;
}

int64_t QelHistoryJournal::sealGroup(QelHistoryDatabase& db, const std::vector<SightingRef>& group,
                                     const QelHistorySealBatch& batch,
                                     std::vector<SealEntry>& entries) {
  // What is due.
  std::vector<QelHistoryDueSighting> read(group.size());
  for (size_t k = 0; k < group.size(); ++k) {
    const Sighting& s = *group[k];
    read[k] = QelHistoryDueSighting{
        s.id, batch.cutoff ? journalRuns(s) : std::vector<QelHistorySightingBook::JournalRun>{},
        s.journaledCount + static_cast<int64_t>(s.unjournaled.size())};
  }
  std::vector<std::vector<QelHistoryDueRow>> due =
      batch.cutoff ? qelHistoryReadDueRows(db, *batch.cutoff, read)
                   : std::vector<std::vector<QelHistoryDueRow>>(group.size());

  using namespace history_journal_detail;
  SealStatements statements{*db.prepare(kSightingRow), *db.prepare(kRecord), *db.prepare(kVehicle)};
  int64_t chunks = 0;
  std::vector<int64_t> sealedIds;
  for (size_t k = 0; k < group.size(); ++k) {
    const Sighting& s = *group[k];
    // What to write.
    const QelHistorySealSighting state{s.rules.sealInterval,
                                       s.isClosed,
                                       s.rowDirty,
                                       s.recordDirty && s.record.has_value(),
                                       !s.unjournaled.empty() && !uncommittedRuns_.contains(s.id),
                                       std::move(read[k].runs)};
    QelHistorySealDecision decision = qelHistoryDecideSeal(state, due[k], batch);
    // Write it.
    chunks += writeSealed(db, statements, s, due[k], decision, sealedIds);
    if (decision.rowWritten || decision.examined)
      entries.push_back(SealEntry{group[k], decision.sealed, decision.rowWritten,
                                  decision.recordWritten, decision.finished, decision.examined,
                                  std::move(decision.rest), decision.journaled});
  }
  deleteRows(db, std::move(sealedIds));
  return chunks;
}

void QelHistoryJournal::addRow(std::vector<QelHistorySightingBook::JournalRun>& runs, int64_t id) {
  if (!runs.empty() && runs.back().last + 1 == id) {
    runs.back().last = id;
    return;
  }
  runs.push_back(QelHistorySightingBook::JournalRun{id, id});
}

void QelHistoryJournal::deleteRows(QelHistoryDatabase& db, std::vector<int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  auto& statement = *db.prepare(history_journal_detail::kDeleteRange);
  for (size_t i = 0; i < ids.size();) {
    size_t j = i + 1;
    while (j < ids.size() && ids[j] == ids[j - 1] + 1) ++j;
    statement.bind(ids[i], ids[j - 1]).run();
    i = j;
  }
}

size_t QelHistoryJournal::sightingsWithPositions(size_t atMost) const {
  size_t count = 0;
  for (const auto& [key, sighting] : sightings_.live()) {
    count += holdsPositions(*sighting) ? 1 : 0;
    if (count > atMost) return count;
  }
  for (const auto& sighting : sightings_.closed()) {
    count += holdsPositions(*sighting) ? 1 : 0;
    if (count > atMost) return count;
  }
  return count;
}

std::vector<QelHistorySightingBook::JournalRun> QelHistoryJournal::journalRuns(const Sighting& s) const {
  std::vector<QelHistorySightingBook::JournalRun> runs = s.journalRuns;
  if (const auto uncommitted = uncommittedRuns_.find(s.id); uncommitted != uncommittedRuns_.end())
    runs.insert(runs.end(), uncommitted->second.begin(), uncommitted->second.end());
  return runs;
}

void QelHistoryJournal::positionJournalCommitted(const std::vector<SightingRef>& sightings) {
  for (const auto& sighting : sightings) {
    QelHistorySightingBook::Sighting& s = *sighting;
    const int64_t n = static_cast<int64_t>(s.unjournaled.size());
    sightings_.positionsJournaled(n);
    s.journaledCount += n;
    if (const auto runs = uncommittedRuns_.find(s.id); runs != uncommittedRuns_.end())
      for (const auto& run : runs->second) {
        if (!s.journalRuns.empty() && s.journalRuns.back().last + 1 == run.first)
          s.journalRuns.back().last = run.last;
        else
          s.journalRuns.push_back(run);
      }
    s.unjournaled.clear();
    s.unjournaled.shrink_to_fit();
  }
  uncommittedRuns_.clear();
}

void QelHistoryJournal::sealingCommitted(const std::vector<SealEntry>& entries,
                                         std::optional<SealRun> run) {
  std::vector<SightingRef> finished;
  for (const SealEntry& entry : entries) {
    QelHistorySightingBook::Sighting& s = *entry.sighting;
    if (entry.examined) {
      // Counted again from the rows left: a count gone wrong is mended here.
      s.journalRuns = entry.rest;
      s.journaledCount = entry.journaled;
    }
    s.sealedPositions += entry.sealed;
    if (entry.rowWritten) {
      s.rowDirty = false;
      s.rowFieldsDirty = false;
    }
    if (entry.recordWritten) {
      s.recordDirty = false;
      s.recordWritten = true;
      QelHistorySightingBook::recordStored(s);
    }
    if (entry.finished) finished.push_back(entry.sighting);
  }
  sightings_.finished(finished);
  run_ = run;
}
