// The position journal writer and the sealing writer: every accepted position reaches
// position_tail at the next batch; once its seal window has passed it is packed into a chunk, the
// sighting's row is brought up to date and the sealed journal rows are deleted.

#include "history/history_journal.h"

#include <sqlite3.h>

#include <algorithm>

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
constexpr const char* kCleanUp = "DELETE FROM position_tail WHERE seal <= ?1";
// One run of a sighting's journal rows; a row id freed by the sealer may since hold another's.
constexpr const char* kReadRun =
    "SELECT id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE id BETWEEN ?1 AND ?2 AND sighting_id = ?3 ORDER BY id";

using JournalRun = QelHistorySightingBook::JournalRun;

void addRow(std::vector<JournalRun>& runs, int64_t id) {
  if (!runs.empty() && runs.back().last + 1 == id) {
    runs.back().last = id;
    return;
  }
  runs.push_back(JournalRun{id, id});
}

// A journal row as read back: its id (0: a position not in the journal yet) and its point.
struct JournalPoint {
  int64_t id = 0;
  QelHistoryPoint point;
};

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
    std::vector<QelHistorySightingBook::JournalRun>& runs = uncommittedRuns_[sighting.get()];
    for (const QelHistoryPoint& p : s.unjournaled) {
      const int64_t flags = (p.relayed ? 1 : 0) | (p.adsc ? 2 : 0);
      insert
          .bind(s.id, sealTime(p.t, s.rules.sealInterval), p.t, p.lat, p.lon, p.alt,
                p.speed, p.heading, flags, p.extra)
          .run();
      history_journal_detail::addRow(runs, sqlite3_last_insert_rowid(db.handle()));
    }
    count += static_cast<int64_t>(s.unjournaled.size());
    journaled.push_back(sighting);
  }
  afterCommit.push_back([this, journaled = std::move(journaled)] { positionJournalCommitted(journaled); });
  return count;
}

int64_t QelHistoryJournal::sealJournal(QelHistoryDatabase& db, std::optional<int64_t> cutoff,
                                       bool hourRolled, bool isFinal,
                                       QelHistoryAfterCommit& afterCommit) {
  using namespace history_journal_detail;
  using Sighting = QelHistorySightingBook::Sighting;
  auto& row = *db.prepare(kSightingRow);
  auto& record = *db.prepare(kRecord);
  auto& vehicle = *db.prepare(kVehicle);
  std::vector<SealEntry> entries;
  int64_t chunks = 0;
  std::vector<JournalPoint> p;
  std::vector<QelHistoryPoint> run;
  for (const SightingRef& sighting : sightings_.sightingsInWriteOrder()) {
    const Sighting& s = *sighting;
    p.clear();
    if (cutoff) readJournal(db, s, p);
    // Positions in the journal, those journaled in this transaction included.
    const int64_t held =
        cutoff ? static_cast<int64_t>(p.size())
               : s.journaledCount + static_cast<int64_t>(s.unjournaled.size());
    const int64_t interval = s.rules.sealInterval;
    size_t i = 0;
    int64_t sealed = 0;
    while (i < p.size()) {
      const int64_t w = sealTime(p[i].point.t, interval);
      if (w > *cutoff) break;
      size_t j = i + 1;
      while (j < p.size() && sealTime(p[j].point.t, interval) == w) ++j;
      run.clear();
      for (size_t k = i; k < j; ++k) run.push_back(std::move(p[k].point));
      writeChunk(db, run, s.id);
      chunks += 1;
      sealed += static_cast<int64_t>(j - i);
      i = j;
    }
    // What stays journaled: the rows after the sealed ones.
    std::vector<JournalRun> rest;
    if (sealed > 0)
      for (size_t k = i; k < p.size(); ++k)
        if (p[k].id != 0) addRow(rest, p[k].id);
    std::sort(rest.begin(), rest.end(),
              [](const JournalRun& a, const JournalRun& b) { return a.first < b.first; });
    const bool allSealed = s.isClosed && sealed == held;
    const bool isShort = interval <= 600000;
    const bool finished = allSealed && (isShort || hourRolled || isFinal);
    const bool writeRow =
        finished || (s.rowDirty && (isShort || hourRolled || isFinal || sealed > 0));
    if (writeRow) {
      const bool box = s.latMin <= s.latMax;
      const auto bound = [box](int32_t v) { return box ? std::optional<int32_t>(v) : std::nullopt; };
      row.bind(s.id, s.tLast, s.sealedPositions + sealed, s.reports, s.events, bound(s.latMin),
               bound(s.latMax), bound(s.lonMin), bound(s.lonMax), s.altMin, s.altMax, s.firstLat,
               s.firstLon, s.lastLat, s.lastLon, s.name, s.detail, qelHistoryRowFlags(s))
          .run();
      bool recordWritten = false;
      if (s.recordDirty && s.record) {
        record.bind(s.id, *s.record).run();
        recordWritten = true;
      }
      if (finished || isFinal) vehicle.bind(s.vehicleId, s.tLast, s.name).run();
      entries.push_back(SealEntry{sighting, sealed, recordWritten, finished, std::move(rest)});
    } else if (sealed > 0) {
      entries.push_back(SealEntry{sighting, sealed, false, false, std::move(rest)});
    }
  }
  if (cutoff) db.prepare(kCleanUp)->bind(*cutoff).run();
  afterCommit.push_back([this, entries = std::move(entries)] { sealingCommitted(entries); });
  return chunks;
}

size_t QelHistoryJournal::sightingsWithPositions() const {
  size_t count = 0;
  const auto holds = [](const Sighting& s) { return s.journaledCount > 0 || !s.unjournaled.empty(); };
  for (const auto& [key, sighting] : sightings_.live()) count += holds(*sighting) ? 1 : 0;
  for (const auto& sighting : sightings_.closed()) count += holds(*sighting) ? 1 : 0;
  return count;
}

void QelHistoryJournal::readJournal(QelHistoryDatabase& db, const Sighting& s,
                                    std::vector<history_journal_detail::JournalPoint>& points) const {
  using namespace history_journal_detail;
  points.clear();
  const auto uncommitted = uncommittedRuns_.find(&s);
  const auto readRuns = [&](const std::vector<JournalRun>& runs) {
    for (const JournalRun& r : runs) {
      auto& statement = db.prepare(kReadRun)->bind(r.first, r.last, s.id);
      while (statement.step()) points.push_back(JournalPoint{statement.int64(0), readPoint(statement, 1)});
    }
  };
  readRuns(s.journalRuns);
  if (uncommitted != uncommittedRuns_.end()) {
    readRuns(uncommitted->second);
  } else {
    // Positions not journaled in this transaction are sealed from memory.
    for (const QelHistoryPoint& point : s.unjournaled) points.push_back(JournalPoint{0, point});
  }
  // In id order the rows are in the order they were kept; a late one goes to its time, after
  // those of the same time.
  std::stable_sort(points.begin(), points.end(),
                   [](const JournalPoint& a, const JournalPoint& b) { return a.point.t < b.point.t; });
}

void QelHistoryJournal::positionJournalCommitted(const std::vector<SightingRef>& sightings) {
  for (const auto& sighting : sightings) {
    QelHistorySightingBook::Sighting& s = *sighting;
    const int64_t n = static_cast<int64_t>(s.unjournaled.size());
    sightings_.positionsJournaled(n);
    s.journaledCount += n;
    if (const auto runs = uncommittedRuns_.find(sighting.get()); runs != uncommittedRuns_.end())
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

void QelHistoryJournal::sealingCommitted(const std::vector<SealEntry>& entries) {
  std::vector<SightingRef> finished;
  for (const SealEntry& entry : entries) {
    QelHistorySightingBook::Sighting& s = *entry.sighting;
    if (entry.sealed > 0) {
      s.journaledCount = std::max<int64_t>(0, s.journaledCount - entry.sealed);
      s.journalRuns = entry.rest;
    }
    s.sealedPositions += entry.sealed;
    s.rowDirty = false;
    if (entry.recordWritten) {
      s.recordDirty = false;
      s.recordWritten = true;
    }
    if (entry.finished) finished.push_back(entry.sighting);
  }
  sightings_.finished(finished);
}
