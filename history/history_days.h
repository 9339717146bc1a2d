#pragma once
// The recorded days of the History window: calendar days of a time zone (23, 24 or 25 hours
// long) with the number of sightings started on each, and the overview of one day.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "history/history_event_type.h"
#include "history/history_sighting.h"
#include "model/track_kind.h"

// The local calendar the days follow. Times are ms since 1970.
struct QelHistoryTimeZone {
  // The first instant of the local day that holds `t`; nothing when the zone cannot tell.
  std::function<std::optional<int64_t>(int64_t t)> startOfDay;
  // The first instant of the local day after the one that starts at `dayStart`.
  std::function<std::optional<int64_t>(int64_t dayStart)> nextDay;

  // The process's zone (TZ, else the system's), daylight saving time included.
  static QelHistoryTimeZone system();
  // `offsetSeconds` east of UTC, without daylight saving time.
  static QelHistoryTimeZone fixedOffset(int64_t offsetSeconds);
};

struct QelHistoryDay {
  int64_t start = 0;  // the day's first instant
  int64_t end = 0;    // the next day's first instant
  int64_t started = 0;
  friend bool operator==(const QelHistoryDay&, const QelHistoryDay&) = default;
};

struct QelHistoryDayOverview {
  QelHistoryDay day;
  std::map<QelTrackKind, int64_t> started;
  std::map<QelHistoryEventType, int64_t> events;
  // One entry per UTC hour beginning in the day: per kind the most tracks active at once.
  std::vector<std::map<QelTrackKind, int64_t>> hourly;
  std::vector<QelHistorySighting> balloons;
  std::vector<QelHistorySighting> drones;
  std::vector<QelHistorySighting> emergencies;
  std::optional<QelHistorySighting> highest;
  std::optional<QelHistorySighting> longest;

  // Nothing started and no event.
  bool isEmpty() const;
  int64_t eventCount() const;

  friend bool operator==(const QelHistoryDayOverview&, const QelHistoryDayOverview&) = default;
};
