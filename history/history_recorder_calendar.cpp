/*
 * Supplies two ways to find the next local midnight from a UTC time in milliseconds: the process's
 * time zone through the C library, or plain arithmetic with a fixed offset.
 */
#include "history/history_recorder_calendar.h"

#include <ctime>

namespace history_recorder_calendar_detail {

// Rounds down for negative values too: -1 / 1000 gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace history_recorder_calendar_detail

QelHistoryCalendar QelHistoryCalendar::system() {
  using history_recorder_calendar_detail::floorDiv;
  QelHistoryCalendar calendar;
  calendar.nextDayStart = [](int64_t t) -> std::optional<int64_t> {
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(t, 1000));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // mktime carries day 32 into the next month, and it copes with days of 23 or 25 hours, which
    // adding 24 hours would not.
    local.tm_mday += 1;
    local.tm_isdst = -1;  // let the zone decide on the following day
    const std::time_t next = std::mktime(&local);
    if (next == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(next) * 1000;
  };
  return calendar;
}

QelHistoryCalendar QelHistoryCalendar::fixedOffset(int64_t offsetSeconds) {
  using history_recorder_calendar_detail::floorDiv;
  QelHistoryCalendar calendar;
  calendar.nextDayStart = [offsetSeconds](int64_t t) -> std::optional<int64_t> {
    const int64_t localMs = t + offsetSeconds * 1000;
    // One hour east, t = 82800000 is local 86400000, already day 1, so the result is 172800000 -
    // 3600000 = 169200000.
    return (floorDiv(localMs, 86400000) + 1) * 86400000 - offsetSeconds * 1000;
  };
  return calendar;
}
