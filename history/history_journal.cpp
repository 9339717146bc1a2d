// The position journal writer and the sealing writer: every accepted position reaches
// position_tail at the next batch; once its seal window has passed it is packed into a chunk, the
// sighting's row is brought up to date and the sealed journal rows are deleted.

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

// The journal rows due for sealing of the sightings with ids ?2 to ?3, in one pass over the table:
// looked up run by run, a sighting's rows (one run per batch) each cost a search of the table.
constexpr const char* kReadDue =
    "SELECT sighting_id, id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE seal <= ?1 AND sighting_id BETWEEN ?2 AND ?3";

// A journal row as read back: its id (0: a position not in the journal yet) and its point.
struct JournalPoint {
  int64_t id = 0;
  QelHistoryPoint point;
};

// In id order the rows are in the order they were kept; a late one goes to its time, after those
// of the same time.
void sortByTime(std::vector<JournalPoint>& points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const JournalPoint& a, const JournalPoint& b) { return a.point.t < b.point.t; });
}

// `runs` without the ids in `removed` (ascending), as ascending runs.
std::vector<JournalRun> withoutIds(std::vector<JournalRun> runs,
                                   const std::vector<int64_t>& removed) {
  std::sort(runs.begin(), runs.end(),
            [](const JournalRun& a, const JournalRun& b) { return a.first < b.first; });
  std::vector<JournalRun> rest;
  auto next = removed.begin();
  for (const JournalRun& r : runs) {
    int64_t from = r.first;
    next = std::lower_bound(next, removed.end(), from);
    for (; next != removed.end() && *next <= r.last; ++next) {
      if (*next > from) rest.push_back(JournalRun{from, *next - 1});
      from = *next + 1;
    }
    if (from <= r.last) rest.push_back(JournalRun{from, r.last});
  }
  return rest;
}

// The due rows of a group of sightings, read in one pass: each member's rows in id order in a slice
// of one block sized by how many positions the member holds. The block is left unset beyond the
// rows read: its pages are only taken up where rows are, not for the positions not due.
class DueRows {
 public:
  // The sightings' ids (ascending) and how many positions each holds.
  DueRows(std::vector<int64_t> ids, const std::vector<int64_t>& held) : ids_(std::move(ids)) {
    begin_.reserve(ids_.size());
    int64_t total = 0;
    for (const int64_t n : held) {
      begin_.push_back(static_cast<size_t>(total));
      total += n;
    }
    end_ = begin_;
    limit_ = begin_;
    for (size_t k = 0; k < ids_.size(); ++k) limit_[k] += static_cast<size_t>(held[k]);
    overflowed_.assign(ids_.size(), false);
    capacity_ = static_cast<size_t>(total);
    if (capacity_ > 0) rows_ = std::allocator<JournalPoint>().allocate(capacity_);
  }
  ~DueRows() {
    for (size_t k = 0; k < ids_.size(); ++k) std::destroy(rows_ + begin_[k], rows_ + end_[k]);
    if (rows_) std::allocator<JournalPoint>().deallocate(rows_, capacity_);
  }
  DueRows(const DueRows&) = delete;
  DueRows& operator=(const DueRows&) = delete;

  void read(QelHistoryDatabase& db, int64_t cutoff) {
    if (ids_.empty()) return;
    auto& statement = db.prepare(kReadDue)->bind(cutoff, ids_.front(), ids_.back());
    while (statement.step()) {
      const auto found = std::lower_bound(ids_.begin(), ids_.end(), statement.int64(0));
      if (found == ids_.end() || *found != statement.int64(0)) continue;
      const size_t k = static_cast<size_t>(found - ids_.begin());
      if (end_[k] == limit_[k]) {
        // More rows than the sighting counts: it is read on its own, run by run.
        overflowed_[k] = true;
        continue;
      }
      std::construct_at(rows_ + end_[k],
                        JournalPoint{statement.int64(1), QelHistoryJournal::readPoint(statement, 2)});
      end_[k] += 1;
    }
  }

  // Moves the rows of sighting `id` to `out`; false when they must be read on their own.
  bool take(int64_t id, std::vector<JournalPoint>& out) {
    const auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (found == ids_.end() || *found != id) return true;
    const size_t k = static_cast<size_t>(found - ids_.begin());
    if (overflowed_[k]) return false;
    for (size_t i = begin_[k]; i < end_[k]; ++i) out.push_back(std::move(rows_[i]));
    return true;
  }

 private:
  std::vector<int64_t> ids_;
  std::vector<size_t> begin_, end_, limit_;
  std::vector<bool> overflowed_;
  JournalPoint* rows_ = nullptr;
  size_t capacity_ = 0;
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
  const std::vector<SightingRef> order = sightings_.sightingsInWriteOrder();
  // Positions in the journal, those journaled in this transaction included.
  const auto heldBy = [](const Sighting& s) {
    return s.journaledCount + static_cast<int64_t>(s.unjournaled.size());
  };
  // The sightings holding positions go in passes of consecutive ids, each read in one go; the
  // others are written in the first.
  std::vector<size_t> passOf(order.size(), 0);
  std::vector<std::vector<size_t>> passes(1);
  if (cutoff) {
    std::vector<size_t> holding;
    for (size_t i = 0; i < order.size(); ++i)
      if (heldBy(*order[i]) > 0) holding.push_back(i);
    std::sort(holding.begin(), holding.end(),
              [&](size_t a, size_t b) { return order[a]->id < order[b]->id; });
    int64_t inPass = 0;
    for (const size_t i : holding) {
      const int64_t n = heldBy(*order[i]);
      if (!passes.back().empty() && inPass + n > positionsPerPass) {
        passes.emplace_back();
        inPass = 0;
      }
      passes.back().push_back(i);
      passOf[i] = passes.size() - 1;
      inPass += n;
    }
  }
  for (size_t pass = 0; pass < passes.size(); ++pass) {
    std::vector<int64_t> ids, held;
    for (const size_t i : passes[pass]) {
      ids.push_back(order[i]->id);
      held.push_back(heldBy(*order[i]));
    }
    DueRows due(std::move(ids), held);
    if (cutoff) due.read(db, *cutoff);
    for (size_t index = 0; index < order.size(); ++index) {
      if (passOf[index] != pass) continue;
      const SightingRef& sighting = order[index];
      const Sighting& s = *sighting;
      p.clear();
      if (cutoff) dueJournal(db, s, *cutoff, due, p);
      const int64_t held = heldBy(s);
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
      // What stays journaled: the rows not sealed.
      std::vector<JournalRun> rest;
      if (sealed > 0) rest = journalLeft(s, p, i);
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
  sortByTime(points);
}

void QelHistoryJournal::dueJournal(
    QelHistoryDatabase& db, const Sighting& s, int64_t cutoff, history_journal_detail::DueRows& due,
    std::vector<history_journal_detail::JournalPoint>& points) const {
  using namespace history_journal_detail;
  points.clear();
  const bool journaledNow = uncommittedRuns_.contains(&s);
  if (!due.take(s.id, points)) {
    readJournal(db, s, points);
  } else {
    // Positions not journaled in this transaction are sealed from memory.
    if (!journaledNow)
      for (const QelHistoryPoint& point : s.unjournaled) points.push_back(JournalPoint{0, point});
    sortByTime(points);
  }
  // Only what is due: a window's end only grows with its positions' times.
  const auto notDue = std::find_if(points.begin(), points.end(), [&](const JournalPoint& point) {
    return sealTime(point.point.t, s.rules.sealInterval) > cutoff;
  });
  points.erase(notDue, points.end());
}

std::vector<QelHistorySightingBook::JournalRun> QelHistoryJournal::journalLeft(
    const Sighting& s, const std::vector<history_journal_detail::JournalPoint>& points,
    size_t sealed) const {
  using namespace history_journal_detail;
  std::vector<JournalRun> runs = s.journalRuns;
  if (const auto uncommitted = uncommittedRuns_.find(&s); uncommitted != uncommittedRuns_.end())
    runs.insert(runs.end(), uncommitted->second.begin(), uncommitted->second.end());
  std::vector<int64_t> removed;
  for (size_t k = 0; k < sealed; ++k)
    if (points[k].id != 0) removed.push_back(points[k].id);
  std::sort(removed.begin(), removed.end());
  return withoutIds(std::move(runs), removed);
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
