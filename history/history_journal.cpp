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
// The rows of a range of ids, in id order; those of other sightings or not due are passed over.
constexpr const char* kReadRange =
    "SELECT sighting_id, seal, id, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "WHERE id BETWEEN ?1 AND ?2 ORDER BY id";
constexpr const char* kDeleteRange = "DELETE FROM position_tail WHERE id BETWEEN ?1 AND ?2";
// Ranges of a group's rows this close are read as one: the few rows of other sightings between
// them cost less than another search of the table.
constexpr int64_t kBridge = 64;

using JournalRun = QelHistorySightingBook::JournalRun;

void addRow(std::vector<JournalRun>& runs, int64_t id) {
  if (!runs.empty() && runs.back().last + 1 == id) {
    runs.back().last = id;
    return;
  }
  runs.push_back(JournalRun{id, id});
}

// A journal row as read back: its id and its point.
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

int64_t rowsIn(const std::vector<JournalRun>& runs) {
  int64_t n = 0;
  for (const JournalRun& r : runs) n += r.last - r.first + 1;
  return n;
}

// `runs` sorted and joined where they lie within kBridge of each other.
std::vector<JournalRun> joined(std::vector<JournalRun> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const JournalRun& a, const JournalRun& b) { return a.first < b.first; });
  std::vector<JournalRun> out;
  for (const JournalRun& r : runs) {
    if (!out.empty() && r.first <= out.back().last + kBridge)
      out.back().last = std::max(out.back().last, r.last);
    else
      out.push_back(r);
  }
  return out;
}

// The due rows of a group of sightings: each member's rows in id order in a slice of one block
// sized by how many positions the member counts, and those beyond its count after them. The block
// is left unset beyond the rows read: its pages are only taken up where rows are, not for the
// positions not due.
class DueRows {
 public:
  // The sightings' ids (ascending) and how many positions each counts.
  DueRows(std::vector<int64_t> ids, const std::vector<int64_t>& held) : ids_(std::move(ids)) {
    begin_.reserve(ids_.size());
    int64_t total = 0;
    for (const int64_t n : held) {
      begin_.push_back(static_cast<size_t>(total));
      total += std::max<int64_t>(n, 0);
    }
    end_ = begin_;
    limit_ = begin_;
    for (size_t k = 0; k < ids_.size(); ++k) limit_[k] += static_cast<size_t>(std::max<int64_t>(held[k], 0));
    beyond_.resize(ids_.size());
    capacity_ = static_cast<size_t>(total);
    if (capacity_ > 0) rows_ = std::allocator<JournalPoint>().allocate(capacity_);
  }
  ~DueRows() {
    for (size_t k = 0; k < ids_.size(); ++k) std::destroy(rows_ + begin_[k], rows_ + end_[k]);
    if (rows_) std::allocator<JournalPoint>().deallocate(rows_, capacity_);
  }
  DueRows(const DueRows&) = delete;
  DueRows& operator=(const DueRows&) = delete;

  // Reads the due rows within `ranges` (ascending, apart).
  void read(QelHistoryDatabase& db, int64_t cutoff, const std::vector<JournalRun>& ranges) {
    auto& statement = *db.prepare(kReadRange);
    for (const JournalRun& range : ranges) {
      statement.bind(range.first, range.last);
      while (statement.step()) {
        if (statement.int64(1) > cutoff) continue;
        const auto found = std::lower_bound(ids_.begin(), ids_.end(), statement.int64(0));
        if (found == ids_.end() || *found != statement.int64(0)) continue;
        const size_t k = static_cast<size_t>(found - ids_.begin());
        JournalPoint row{statement.int64(2), QelHistoryJournal::readPoint(statement, 3)};
        if (end_[k] < limit_[k]) {
          std::construct_at(rows_ + end_[k], std::move(row));
          end_[k] += 1;
        } else {
          // More rows than the sighting counts.
          beyond_[k].push_back(std::move(row));
        }
      }
    }
  }

  // Moves the rows of sighting `id` to `out`, in id order.
  void take(int64_t id, std::vector<JournalPoint>& out) {
    const auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (found == ids_.end() || *found != id) return;
    const size_t k = static_cast<size_t>(found - ids_.begin());
    for (size_t i = begin_[k]; i < end_[k]; ++i) out.push_back(std::move(rows_[i]));
    for (JournalPoint& row : beyond_[k]) out.push_back(std::move(row));
    beyond_[k].clear();
  }

 private:
  std::vector<int64_t> ids_;
  std::vector<size_t> begin_, end_, limit_;
  std::vector<std::vector<JournalPoint>> beyond_;
  JournalPoint* rows_ = nullptr;
  size_t capacity_ = 0;
};

// Deletes the rows of `ids` (any order), a statement for each run of consecutive ids.
void deleteRows(QelHistoryDatabase& db, std::vector<int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  auto& statement = *db.prepare(kDeleteRange);
  for (size_t i = 0; i < ids.size();) {
    size_t j = i + 1;
    while (j < ids.size() && ids[j] == ids[j - 1] + 1) ++j;
    statement.bind(ids[i], ids[j - 1]).run();
    i = j;
  }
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

bool QelHistoryJournal::holdsPositions(const Sighting& s) const {
  return !s.journalRuns.empty() || !s.unjournaled.empty() || uncommittedRuns_.contains(&s);
}

std::vector<std::vector<size_t>> QelHistoryJournal::holdingGroups(
    const std::vector<SightingRef>& order, int64_t fromId) const {
  std::vector<size_t> holding;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i]->id >= fromId && holdsPositions(*order[i])) holding.push_back(i);
  std::sort(holding.begin(), holding.end(), [&](size_t a, size_t b) { return order[a]->id < order[b]->id; });
  std::vector<std::vector<size_t>> groups;
  int64_t inGroup = 0;
  for (const size_t i : holding) {
    const Sighting& s = *order[i];
    const int64_t n = std::max<int64_t>(1, s.journaledCount + static_cast<int64_t>(s.unjournaled.size()));
    if (groups.empty() || inGroup + n > positionsPerPass) {
      groups.emplace_back();
      inGroup = 0;
    }
    groups.back().push_back(i);
    inGroup += n;
  }
  return groups;
}

int64_t QelHistoryJournal::sealJournal(QelHistoryDatabase& db, std::optional<int64_t> cutoff,
                                       bool hourRolled, bool isFinal,
                                       QelHistoryAfterCommit& afterCommit) {
  std::vector<SealEntry> entries;
  int64_t chunks = 0;
  std::optional<SealRun> run;
  if (!cutoff) {
    // Rows only, and only those the replay at the next opening would leave behind: after a flood
    // these are the few sightings heard again among a hundred thousand heard once, whose rows
    // are complete since their insert.
    const std::vector<SightingRef> stale = sightings_.sightingsWithRowFieldsDirty();
    std::vector<size_t> all(stale.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    chunks += sealGroup(db, stale, all, {}, std::nullopt, hourRolled, isFinal, entries);
  } else {
    const std::vector<SightingRef> order = sightings_.sightingsInWriteOrder();
    const std::vector<std::vector<size_t>> groups = holdingGroups(order, INT64_MIN);
    // The sightings that hold no positions go with the first group.
    std::vector<size_t> first;
    for (size_t i = 0; i < order.size(); ++i)
      if (!holdsPositions(*order[i])) first.push_back(i);
    const std::vector<size_t> none;
    const std::vector<size_t>& firstHolding = groups.empty() ? none : groups.front();
    first.insert(first.end(), firstHolding.begin(), firstHolding.end());
    chunks += sealGroup(db, order, first, firstHolding, cutoff, hourRolled, isFinal, entries);
    size_t next = 1;
    if (isFinal)
      for (; next < groups.size(); ++next)
        chunks += sealGroup(db, order, groups[next], groups[next], cutoff, hourRolled, isFinal, entries);
    if (next < groups.size())
      run = SealRun{*cutoff, hourRolled, order[groups[next].front()]->id};
  }
  afterCommit.push_back([this, entries = std::move(entries), run] { sealingCommitted(entries, run); });
  return chunks;
}

int64_t QelHistoryJournal::continueSealing(QelHistoryDatabase& db, QelHistoryAfterCommit& afterCommit) {
  if (!run_) return 0;
  const SealRun now = *run_;
  const std::vector<SightingRef> order = sightings_.sightingsInWriteOrder();
  const std::vector<std::vector<size_t>> groups = holdingGroups(order, now.nextId);
  std::vector<SealEntry> entries;
  int64_t chunks = 0;
  std::optional<SealRun> run;
  if (!groups.empty()) {
    chunks = sealGroup(db, order, groups.front(), groups.front(), now.cutoff, now.hourRolled, false, entries);
    if (groups.size() > 1) run = SealRun{now.cutoff, now.hourRolled, order[groups[1].front()]->id};
  }
  afterCommit.push_back([this, entries = std::move(entries), run] { sealingCommitted(entries, run); });
  return chunks;
}

int64_t QelHistoryJournal::sealGroup(QelHistoryDatabase& db, const std::vector<SightingRef>& order,
                                     const std::vector<size_t>& group,
                                     const std::vector<size_t>& holding,
                                     std::optional<int64_t> cutoff, bool hourRolled, bool isFinal,
                                     std::vector<SealEntry>& entries) {
  using namespace history_journal_detail;
  auto& row = *db.prepare(kSightingRow);
  auto& record = *db.prepare(kRecord);
  auto& vehicle = *db.prepare(kVehicle);
  int64_t chunks = 0;
  std::vector<JournalPoint> p;
  std::vector<QelHistoryPoint> run;
  std::vector<int64_t> sealedIds;

  std::vector<int64_t> ids, held;
  std::vector<JournalRun> ranges;
  if (cutoff) {
    for (const size_t i : holding) {
      const Sighting& s = *order[i];
      ids.push_back(s.id);
      held.push_back(s.journaledCount + static_cast<int64_t>(s.unjournaled.size()));
      const std::vector<JournalRun> runs = journalRuns(s);
      ranges.insert(ranges.end(), runs.begin(), runs.end());
    }
  }
  DueRows due(std::move(ids), held);
  if (cutoff) due.read(db, *cutoff, joined(std::move(ranges)));

  for (const size_t index : group) {
    const SightingRef& sighting = order[index];
    const Sighting& s = *sighting;
    const bool examined = cutoff.has_value();
    p.clear();
    if (examined) dueJournal(s, *cutoff, due, p);
    const int64_t interval = s.rules.sealInterval;
    size_t i = 0;
    int64_t sealed = 0;
    while (i < p.size()) {
      const int64_t w = sealTime(p[i].point.t, interval);
      size_t j = i + 1;
      while (j < p.size() && sealTime(p[j].point.t, interval) == w) ++j;
      run.clear();
      for (size_t k = i; k < j; ++k) {
        run.push_back(std::move(p[k].point));
        sealedIds.push_back(p[k].id);
      }
      writeChunk(db, run, s.id);
      chunks += 1;
      sealed += static_cast<int64_t>(j - i);
      i = j;
    }
    // What stays journaled: the rows not sealed. Positions not in the journal yet wait for it.
    std::vector<JournalRun> rest;
    if (examined) rest = journalLeft(s, p, i);
    const bool nothingLeft =
        examined && rest.empty() && (s.unjournaled.empty() || uncommittedRuns_.contains(&s));
    const bool isShort = interval <= 600000;
    const bool finished = s.isClosed && nothingLeft && (isShort || hourRolled || isFinal);
    const bool writeRow =
        finished || (s.rowDirty && (isShort || hourRolled || isFinal || sealed > 0));
    SealEntry entry{sighting, sealed, writeRow, false, finished, examined, std::move(rest)};
    if (writeRow) {
      const bool box = s.latMin <= s.latMax;
      const auto bound = [box](int32_t v) { return box ? std::optional<int32_t>(v) : std::nullopt; };
      row.bind(s.id, s.tLast, s.sealedPositions + sealed, s.reports, s.events, bound(s.latMin),
               bound(s.latMax), bound(s.lonMin), bound(s.lonMax), s.altMin, s.altMax, s.firstLat,
               s.firstLon, s.lastLat, s.lastLon, s.name, s.detail, qelHistoryRowFlags(s))
          .run();
      if (s.recordDirty && s.record) {
        record.bind(s.id, *s.record).run();
        entry.recordWritten = true;
      }
      if (finished || isFinal) vehicle.bind(s.vehicleId, s.tLast, s.name).run();
    }
    if (writeRow || examined) entries.push_back(std::move(entry));
  }
  deleteRows(db, std::move(sealedIds));
  return chunks;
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
  if (const auto uncommitted = uncommittedRuns_.find(&s); uncommitted != uncommittedRuns_.end())
    runs.insert(runs.end(), uncommitted->second.begin(), uncommitted->second.end());
  return runs;
}

void QelHistoryJournal::dueJournal(const Sighting& s, int64_t cutoff,
                                   history_journal_detail::DueRows& due,
                                   std::vector<history_journal_detail::JournalPoint>& points) const {
  using namespace history_journal_detail;
  points.clear();
  due.take(s.id, points);
  sortByTime(points);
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
  std::vector<int64_t> removed;
  for (size_t k = 0; k < sealed; ++k) removed.push_back(points[k].id);
  std::sort(removed.begin(), removed.end());
  return withoutIds(journalRuns(s), removed);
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

void QelHistoryJournal::sealingCommitted(const std::vector<SealEntry>& entries,
                                         std::optional<SealRun> run) {
  std::vector<SightingRef> finished;
  for (const SealEntry& entry : entries) {
    QelHistorySightingBook::Sighting& s = *entry.sighting;
    if (entry.examined) {
      // Counted again from the rows left: a count gone wrong is mended here.
      s.journalRuns = entry.rest;
      s.journaledCount = history_journal_detail::rowsIn(entry.rest);
    }
    s.sealedPositions += entry.sealed;
    if (entry.rowWritten) {
      s.rowDirty = false;
      s.rowFieldsDirty = false;
    }
    if (entry.recordWritten) {
      s.recordDirty = false;
      s.recordWritten = true;
    }
    if (entry.finished) finished.push_back(entry.sighting);
  }
  sightings_.finished(finished);
  run_ = run;
}
