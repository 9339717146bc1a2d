#pragma once
// The activity counts waiting for the next batch, per minute, source, kind and event type (0 for
// reports): vehicles active, sightings started and reports or events counted; and the last hour
// rolled up into activity_hour. The batch adds what waits to the file's rows and afterwards takes
// exactly what it wrote off the counts, so counts made meanwhile wait for the next batch.
// Recorder's queue only.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "history/history_database.h"

class QelHistoryActivityCounts {
 public:
  struct ActivityKey {
    int64_t minute = 0;
    int64_t sourceId = 0;
    int kind = 0;
    int type = 0;
    friend bool operator==(const ActivityKey&, const ActivityKey&) = default;
    friend auto operator<=>(const ActivityKey&, const ActivityKey&) = default;
  };
  struct ActivityKeyHash {
    size_t operator()(const ActivityKey& key) const noexcept {
      size_t h = std::hash<int64_t>{}(key.minute);
      h = h * 1000003u ^ std::hash<int64_t>{}(key.sourceId);
      h = h * 1000003u ^ static_cast<size_t>(key.kind);
      h = h * 1000003u ^ static_cast<size_t>(key.type);
      return h;
    }
  };
  struct ActivityCount {
    int64_t active = 0;
    int64_t started = 0;
    int64_t count = 0;
    friend bool operator==(const ActivityCount&, const ActivityCount&) = default;
  };
  using Counts = std::unordered_map<ActivityKey, ActivityCount, ActivityKeyHash>;

  void countActivity(const ActivityKey& key, int64_t active, int64_t started, int64_t count);
  // Where the roll-up stands in the file: its last hour, else the hour before its first minute,
  // else the hour before `now`.
  void loadLastRolledHour(QelHistoryDatabase& db, int64_t now);
  void clear() { activity_.clear(); }

  // Settlements after COMMIT: the counts written, and the hours up to `lastHour` rolled up.
  void activityCommitted(const std::vector<std::pair<ActivityKey, ActivityCount>>& written);
  void hoursRolledUp(int64_t lastHour) { lastRolledHour_ = lastHour; }

  const Counts& activity() const { return activity_; }
  int64_t lastRolledHour() const { return lastRolledHour_; }

 private:
  Counts activity_;
  int64_t lastRolledHour_ = 0;
};
