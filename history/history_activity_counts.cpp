/*
 * Gathers activity per key until a batch has written it, then subtracts just the written amounts,
 * and works out from the database which hour the roll-up last reached.
 */
#include "history/history_activity_counts.h"

#include "history/history_millis.h"

void QelHistoryActivityCounts::countActivity(const ActivityKey& key, int64_t active,
                                             int64_t started, int64_t count) {
  ActivityCount& cell = activity_[key];
  cell.active += active;
  cell.started += started;
  cell.count += count;
}

void QelHistoryActivityCounts::loadLastRolledHour(QelHistoryDatabase& db, int64_t now) {
  if (auto hour = db.scalarInt64("SELECT max(hour) FROM activity_hour")) {
    lastRolledHour_ = *hour;
  } else if (auto minute = db.scalarInt64("SELECT min(minute) FROM activity")) {
    // A first minute of 125 lies in hour 2, so the result is 1 and hour 2 still counts as not
    // rolled up.
    lastRolledHour_ = qelFloorDivide(*minute, 60) - 1;
  } else {
    lastRolledHour_ = qelFloorDivide(now, 3600000) - 1;
  }
}

void QelHistoryActivityCounts::activityCommitted(
    const std::vector<std::pair<ActivityKey, ActivityCount>>& written) {
  for (const auto& [key, count] : written) {
    auto found = activity_.find(key);
    if (found == activity_.end()) continue;
    ActivityCount& held = found->second;
    held.active -= count.active;
    held.started -= count.started;
    held.count -= count.count;
    // Cells at zero are dropped, so the map doesn't grow with past minutes.
    if (held.active == 0 && held.started == 0 && held.count == 0) activity_.erase(found);
  }
}
