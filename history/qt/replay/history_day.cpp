/*
 * Finds day bounds by turning the time into a date in the zone and asking Qt for that date's first
 * valid moment, which need not be 00:00 where clocks change at midnight.
 */
#include "history/qt/replay/history_day.h"

#include <QtCore/QDateTime>

namespace {

QDate dayOf(int64_t t, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(t, zone).date();
}

}  // namespace

int64_t qelHistoryDayStart(int64_t t, const QTimeZone& zone) {
  const QDateTime start = dayOf(t, zone).startOfDay(zone);
  return start.isValid() ? start.toMSecsSinceEpoch() : t - t % 86400000;
}

int64_t qelHistoryDayStartAfter(int64_t t, int days, const QTimeZone& zone) {
  const QDateTime start = dayOf(t, zone).addDays(days).startOfDay(zone);
  // Without a calendar answer, whole 24-hour days.
  return start.isValid() ? start.toMSecsSinceEpoch()
                         : qelHistoryDayStart(t, zone) + int64_t(days) * 86400000;
}

QelHistoryTimeSpan qelHistoryDayAround(int64_t t, const QTimeZone& zone) {
  // The end is the next day's first millisecond, so that instant belongs to both days' spans.
  return {qelHistoryDayStart(t, zone), qelHistoryDayStartAfter(t, 1, zone)};
}
