#pragma once
// Calendar days of the history browser in a time zone, on the Gregorian calendar, so that a day
// with a daylight-saving change is 23 or 25 hours long.

#include <QtCore/QTimeZone>

#include <cstdint>

// A closed range of times in ms since 1970; both bounds belong to it.
struct QelHistoryTimeSpan {
  int64_t from = 0;
  int64_t to = 0;

  bool contains(int64_t t) const { return from <= t && t <= to; }
  friend bool operator==(const QelHistoryTimeSpan&, const QelHistoryTimeSpan&) = default;
};

// The start (ms since 1970) of the calendar day in `zone` that contains `t`.
int64_t qelHistoryDayStart(int64_t t, const QTimeZone& zone);
// The start of the calendar day `days` days after the one that starts at or contains `t`.
int64_t qelHistoryDayStartAfter(int64_t t, int days, const QTimeZone& zone);
// The day containing `t`: from its start to the start of the next day (inclusive).
QelHistoryTimeSpan qelHistoryDayAround(int64_t t, const QTimeZone& zone);
