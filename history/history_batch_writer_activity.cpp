// Per-minute activity counts into `activity`, and the roll-up of complete hours into
// `activity_hour`.

#include "history/history_batch_writer.h"

#include <set>

#include "history/history_millis.h"

namespace history_batch_writer_activity_detail {

constexpr const char* kMinuteUpsert =
    "INSERT INTO activity(minute, source_id, kind, type, active, started, count) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
    "ON CONFLICT(minute, source_id, kind, type) DO UPDATE SET active = active + excluded.active, "
    "started = started + excluded.started, count = count + excluded.count";
constexpr const char* kHourRollUp =
    "INSERT OR REPLACE INTO activity_hour(hour, source_id, kind, type, active, started, count)\n"
    "SELECT minute / 60, source_id, kind, type, max(active), sum(started), sum(count)\n"
    "FROM activity WHERE minute >= ?1 AND minute < ?2\n"
    "GROUP BY minute / 60, source_id, kind, type";

}  // namespace history_batch_writer_activity_detail

void QelHistoryBatchWriter::writeActivity(QelHistoryDatabase& db, AfterCommit& afterCommit) {
  using Counts = QelHistoryActivityCounts;
  const auto& activity = activity_.activity();
  if (activity.empty()) return;
  auto& upsert = *db.prepare(history_batch_writer_activity_detail::kMinuteUpsert);
  std::vector<std::pair<Counts::ActivityKey, Counts::ActivityCount>> written(activity.begin(),
                                                                            activity.end());
  std::set<int64_t> lateHours;
  for (const auto& [key, count] : written) {
    upsert.bind(key.minute, key.sourceId, key.kind, key.type, count.active, count.started, count.count)
        .run();
    const int64_t hour = qelFloorDivide(key.minute, 60);
    if (hour <= activity_.lastRolledHour()) lateHours.insert(hour);
  }
  // Counts can come late for an hour already rolled up: a report is stamped with its position's
  // time, a feed may deliver late, a receiver's clock may run behind. That hour is rolled up again
  // from its minutes, now with them, so the days and their hours count what was recorded.
  for (const int64_t hour : lateHours)
    db.prepare(history_batch_writer_activity_detail::kHourRollUp)->bind(hour * 60, hour * 60 + 60).run();
  afterCommit.push_back(
      [this, written = std::move(written)] { activity_.activityCommitted(written); });
}

void QelHistoryBatchWriter::rollUpActivityHours(QelHistoryDatabase& db, int64_t hour,
                                                AfterCommit& afterCommit) {
  const int64_t first = activity_.lastRolledHour() + 1;
  if (first >= hour) return;
  db.prepare(history_batch_writer_activity_detail::kHourRollUp)->bind(first * 60, hour * 60).run();
  afterCommit.push_back([this, hour] { activity_.hoursRolledUp(hour - 1); });
}
