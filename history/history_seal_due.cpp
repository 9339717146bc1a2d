// Reading a group's due rows back from position_tail by ranges of row ids.

#include "history/history_seal_due.h"

#include <algorithm>

#include "history/history_journal.h"

namespace history_seal_due_detail {

using JournalRun = QelHistorySightingBook::JournalRun;

// The rows of a range of ids, in id order; those of other sightings or not due are passed over.
constexpr const char* kReadRange =
    "SELECT sighting_id, seal, id, t, lat, lon, alt, speed, heading, flags, extra FROM "
    "position_tail "
    "WHERE id BETWEEN ?1 AND ?2 ORDER BY id";
// Ranges of a group's rows this close are read as one: the few rows of other sightings between
// them cost less than another search of the table.
constexpr int64_t kBridge = 64;
// A list is made room for as many rows as its sighting counts, up to this many (the most a
// batch seals); a count gone wrong upwards costs no more than that.
constexpr int64_t kRoomAtMost = int64_t{64} << 10;

// The runs of every sighting, sorted and joined where they lie within kBridge of each other.
std::vector<JournalRun> readRanges(const std::vector<QelHistoryDueSighting>& sightings) {
  std::vector<JournalRun> runs;
  for (const QelHistoryDueSighting& s : sightings)
    runs.insert(runs.end(), s.runs.begin(), s.runs.end());
  std::sort(runs.begin(), runs.end(),
            [](const JournalRun& a, const JournalRun& b) { return a.first < b.first; });
  std::vector<JournalRun> ranges;
  for (const JournalRun& r : runs) {
    if (!ranges.empty() && r.first <= ranges.back().last + kBridge)
      ranges.back().last = std::max(ranges.back().last, r.last);
    else
      ranges.push_back(r);
  }
  return ranges;
}

}  // namespace history_seal_due_detail

std::vector<std::vector<QelHistoryDueRow>> qelHistoryReadDueRows(
    QelHistoryDatabase& db, int64_t cutoff, const std::vector<QelHistoryDueSighting>& sightings) {
  using namespace history_seal_due_detail;
  // (sighting id, its place) of those with rows, ascending by id: a row finds its list by a
  // binary search.
  std::vector<std::pair<int64_t, size_t>> places;
  places.reserve(sightings.size());
  std::vector<std::vector<QelHistoryDueRow>> rows(sightings.size());
  for (size_t k = 0; k < sightings.size(); ++k) {
    if (sightings[k].runs.empty()) continue;
    places.emplace_back(sightings[k].id, k);
    rows[k].reserve(static_cast<size_t>(std::clamp<int64_t>(sightings[k].counted, 0, kRoomAtMost)));
  }
  std::sort(places.begin(), places.end());

  auto& statement = *db.prepare(kReadRange);
  for (const JournalRun& range : readRanges(sightings)) {
    statement.bind(range.first, range.last);
    while (statement.step()) {
      const int64_t seal = statement.int64(1);
      if (seal > cutoff) continue;
      const int64_t sightingId = statement.int64(0);
      const auto found =
          std::lower_bound(places.begin(), places.end(), std::pair<int64_t, size_t>(sightingId, 0));
      if (found == places.end() || found->first != sightingId) continue;
      rows[found->second].push_back(
          QelHistoryDueRow{statement.int64(2), QelHistoryJournal::readPoint(statement, 3), seal});
    }
  }
  // In id order the rows are in the order they were kept; a late one goes to its time, after
  // those of the same time.
  for (std::vector<QelHistoryDueRow>& list : rows)
    std::stable_sort(
        list.begin(), list.end(),
        [](const QelHistoryDueRow& a, const QelHistoryDueRow& b) { return a.point.t < b.point.t; });
  return rows;
}
