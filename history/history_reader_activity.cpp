/*
 * Builds a series of active counts per kind over a time range, in minute buckets for a short range
 * and hour buckets for a long one. activity() fixes the buckets first, then sends grouped rows
 * through one merge step that keeps the highest value a bucket has met. A long range takes its
 * rolled-up hours first and the later minutes second. total() and peak() work on the finished
 * series.
 */
#include <algorithm>

#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_statement.h"

namespace history_reader_activity_detail {

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 3600000;

// Integer division rounded toward positive infinity; `b` is positive.
int64_t ceilDivide(int64_t a, int64_t b) { return -qelFloorDivide(-a, b); }

}  // namespace history_reader_activity_detail

// The highest total of one bucket, not the sum of each kind's own maximum: kinds with 5, 1 and 1,
// 4 give totals 6 and 5, so the peak is 6 and not 9. Without buckets it is 0.
int64_t QelHistoryActivity::peak() const {
  int64_t best = 0;
  for (int64_t i = 0; i < buckets; ++i) best = std::max(best, total(i));
  return best;
}

// An index outside a kind's counts adds nothing, so a negative or too large index gives 0.
int64_t QelHistoryActivity::total(int64_t index) const {
  int64_t sum = 0;
  for (const auto& [kind, counts] : active)
    if (index >= 0 && static_cast<size_t>(index) < counts.size()) sum += counts[index];
  return sum;
}

std::vector<std::string> historyKindIds(const std::set<QelTrackKind>& kinds) {
  std::vector<std::string> ids;
  for (const QelTrackKind kind : kinds) ids.push_back(std::to_string(qelHistoryKindId(kind)));
  return ids;
}

QelHistoryActivity QelHistoryReader::activity(int64_t from, int64_t to,
                                              const std::set<QelTrackKind>& kinds,
                                              std::optional<int64_t> source) {
  namespace d = history_reader_activity_detail;
  QelHistoryActivity result;
  // A day of minutes at most (25 hours, for the long day of a clock change); hours beyond.
  const bool byMinute = to - from < 90000001;
  result.bucket = byMinute ? d::kMinute : d::kHour;
  // Rounded down to a whole bucket, so `result.from` can lie before `from`. With minutes, from
  // 90000 and to 200000 give start 60000 and (140000 + 59999) / 60000 = 3 buckets. An empty or
  // reversed range still gets one bucket.
  const int64_t start = qelFloorDivide(from, result.bucket) * result.bucket;
  result.from = start;
  result.buckets = std::max<int64_t>((to - start + result.bucket - 1) / result.bucket, 1);

  // Kind ids and the source id are our own integers, never outside text.
  std::string filter;
  // An empty set means no filter on the kind, not that no kind matches.
  if (!kinds.empty()) {
    std::vector<std::string> ids = historyKindIds(kinds);
    std::sort(ids.begin(), ids.end());
    filter = " AND kind IN (";
    for (size_t i = 0; i < ids.size(); ++i) filter += (i ? ", " : "") + ids[i];
    filter += ")";
  }
  if (source) filter += " AND source_id = " + std::to_string(*source);

  auto merge = [&](int64_t t, int64_t kindId, int64_t value) {
    const auto kind = qelHistoryKindFromId(kindId);
    // The time is tested before the division, which rounds toward zero and would put a time just
    // before `start` into bucket 0.
    if (!kind || t < start) return;
    const int64_t index = (t - start) / result.bucket;
    if (index >= result.buckets) return;
    // A kind gets its zero-filled counts with its first row, so a kind without rows has no entry
    // at all.
    auto [entry, inserted] = result.active.try_emplace(*kind);
    if (inserted) entry->second.assign(static_cast<size_t>(result.buckets), 0);
    int64_t& count = entry->second[static_cast<size_t>(index)];
    // Several minutes can fall into one hour bucket. Adding them would count a vehicle again for
    // each minute it stayed active, so the highest minute stands for the hour.
    count = std::max(count, value);
  };
  auto readRows = [&](const std::string& sql, int64_t unit) {
    // The numbers are part of the text, so the statement is not kept in the cache.
    auto statement = database().prepareUncached(sql);
    statement->bind();
    while (statement->step()) merge(statement->int64(0) * unit, statement->int64(1), statement->int64(2));
  };
  auto minuteQuery = [&](int64_t fromMinute) {
    return "SELECT minute, kind, sum(active) FROM activity WHERE minute >= " +
           std::to_string(fromMinute) + " AND minute < " +
           std::to_string(d::ceilDivide(to, d::kMinute)) + " AND type = 0" + filter +
           " GROUP BY minute, kind";
  };

  try {
    QelHistoryDatabase& database = this->database();
    if (byMinute) {
      readRows(minuteQuery(start / d::kMinute), d::kMinute);
    } else {
      // With no rolled-up hour this is -1, and (-1 + 1) * 60 = 0 lets the minute query cover the
      // whole range.
      const int64_t newestHour = database.scalarInt64("SELECT max(hour) FROM activity_hour").value_or(-1);
      readRows("SELECT hour, kind, sum(active) FROM activity_hour WHERE hour >= " +
                   std::to_string(start / d::kHour) + " AND hour < " +
                   std::to_string(d::ceilDivide(to, d::kHour)) + " AND type = 0" + filter +
                   " GROUP BY hour, kind",
               d::kHour);
      // Minutes after the newest rolled-up hour; earlier ones are in the hour rows already.
      readRows(minuteQuery(std::max((newestHour + 1) * 60, start / d::kMinute)), d::kMinute);
    }
  } catch (const QelHistoryError& error) {
    // Rows merged before the failure stay in the result, and its buckets are set in any case.
    note("History couldn't read its activity: " + error.description());
  }
  return result;
}
