#pragma once
// The local calendar of the recorder: where a local day ends (sightings of the kinds that split
// daily end at local midnight). The system's time zone by default; tests use a fixed offset.

#include <cstdint>
#include <functional>
#include <optional>

struct QelHistoryCalendar {
  // The start of the local day after the one that holds `t` (ms since 1970), in ms; nothing when
  // the calendar cannot tell.
  std::function<std::optional<int64_t>(int64_t t)> nextDayStart;

  // The process's time zone (TZ, else the system's), daylight saving time included.
  static QelHistoryCalendar system();
  // A zone `offsetSeconds` east of UTC without daylight saving time.
  static QelHistoryCalendar fixedOffset(int64_t offsetSeconds);
};
