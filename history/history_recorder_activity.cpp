// Per-minute activity counts into `activity`, and the roll-up of complete hours into
// `activity_hour`.

#include "history/history_recorder.h"

namespace history_recorder_activity_detail {

// Adds to an existing row, so a minute whose counts arrive over several batches ends with their
// sum.
constexpr const char* kMinuteUpsert =
    "INSERT INTO activity(minute, source_id, kind, type, active, started, count) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
    "ON CONFLICT(minute, source_id, kind, type) DO UPDATE SET active = active + excluded.active, "
    "started = started + excluded.started, count = count + excluded.count";
// Replacing makes a repeated roll-up of the same hour harmless. The hour keeps its busiest
// minute's active value, while started and count are summed.
constexpr const char* kHourRollUp =
    "INSERT OR REPLACE INTO activity_hour(hour, source_id, kind, type, active, started, count)\n"
    "SELECT minute / 60, source_id, kind, type, max(active), sum(started), sum(count)\n"
    "FROM activity WHERE minute >= ?1 AND minute < ?2\n"
    "GROUP BY minute / 60, source_id, kind, type";

}  // namespace history_recorder_activity_detail

void QelHistoryRecorder::writeActivity(AfterCommit& afterCommit) {
  if (!db || activity.empty()) return;
  auto& upsert = *db->prepare(history_recorder_activity_detail::kMinuteUpsert);
  // The snapshot fixes what was written, so that the commit action subtracts exactly these amounts
  // from the live counts.
  std::vector<std::pair<ActivityKey, ActivityCount>> written(activity.begin(), activity.end());
  for (const auto& [key, count] : written)
    upsert.bind(key.minute, key.sourceId, key.kind, key.type, count.active, count.started, count.count)
        .run();
  afterCommit.push_back([this, written = std::move(written)] { activityCommitted(written); });
}

void QelHistoryRecorder::rollUpActivityHours(int64_t hour, AfterCommit& afterCommit) {
  if (!db) return;
  // With lastRolledHour 9 and hour 12, this covers minutes 600 to 719, which are hours 10 and 11.
  // The running hour is left out, and lastRolledHour becomes 11 only after the commit.
  const int64_t first = lastRolledHour + 1;
  if (first >= hour) return;
  db->prepare(history_recorder_activity_detail::kHourRollUp)->bind(first * 60, hour * 60).run();
  afterCommit.push_back([this, hour] { lastRolledHour = hour - 1; });
}
