/*
 * Completes partial UTC times by building dates around a reference and keeping the nearest. The
 * overload for a record time chooses the span: a day without a month tries three months, a day
 * with a month three years, and no day three days. Month and year candidates come from dateAt,
 * which drops dates the calendar lacks, and each route ends in the overload that takes a list.
 * Ranges are checked before a date is built, and no state is kept.
 */
#include "model/records/fisb_record_time.h"

#include <cmath>

namespace qel_fisb_calendar {

using namespace std::chrono;

// Midnight UTC of the date, plus `minute` minutes; nothing when the month lacks the day.
std::optional<QelDate> dateAt(int64_t year, int64_t month, int64_t day, int64_t minute) {
  const year_month_day date{std::chrono::year(int(year)), std::chrono::month(unsigned(month)),
                            std::chrono::day(unsigned(day))};
  if (!date.ok()) return std::nullopt;
  const double unix = double(sys_days(date).time_since_epoch().count()) * 86400.0 + double(minute) * 60.0;
  return QelDate::fromUnixSeconds(unix);
}

year_month_day civil(QelDate date) {
  // Floor, not truncation, keeps times before 1970 on their own day: -1 s gives day -1, 31
  // December 1969.
  const auto days = int64_t(std::floor(date.unixSeconds() / 86400.0));
  return year_month_day(sys_days(std::chrono::days(days)));
}

}  // namespace qel_fisb_calendar

std::optional<QelDate> qelFisbNearestDate(const std::vector<QelDate>& candidates, QelDate reference) {
  if (candidates.empty()) return std::nullopt;
  QelDate best = candidates.front();
  // The strict comparison keeps the first of two equally near dates, so callers list candidates in
  // ascending order to let the earlier win.
  for (size_t i = 1; i < candidates.size(); ++i)
    if (std::fabs(candidates[i] - reference) < std::fabs(best - reference)) best = candidates[i];
  return best;
}

std::optional<QelDate> qelFisbNearestDayTime(int64_t day, int64_t hour, int64_t minute, QelDate reference) {
  using namespace qel_fisb_calendar;
  // Hour 24 is allowed and means the end of the day: it is added as seconds, so day 31 at 24 lands
  // on the 1st.
  if (day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0 || minute > 59) return std::nullopt;
  const auto ref = civil(reference);
  const int64_t year = int(ref.year());
  const int64_t month = unsigned(ref.month());
  std::vector<QelDate> candidates;
  for (int k = -1; k <= 1; ++k) {
    int64_t m = month + k, y = year;
    if (m < 1) m += 12, y -= 1;
    if (m > 12) m -= 12, y += 1;
    // For day 31 and a reference in March, February and April drop out here and only 31 March
    // remains.
    if (const auto date = dateAt(y, m, day, minute)) candidates.push_back(*date + double(hour) * 3600);
  }
  return qelFisbNearestDate(candidates, reference);
}

std::optional<QelDate> qelFisbNearestDate(const QelFisbRecordTime& time, QelDate reference) {
  using namespace qel_fisb_calendar;
  if (time.day && !time.month) return qelFisbNearestDayTime(*time.day, time.hour, time.minute, reference);
  if (time.hour < 0 || time.hour > 24 || time.minute < 0 || time.minute > 59) return std::nullopt;
  if (time.day && time.month) {
    if (*time.month < 1 || *time.month > 12 || *time.day < 1 || *time.day > 31) return std::nullopt;
    const int64_t year = int(civil(reference).year());
    std::vector<QelDate> candidates;
    // For 29 February and a reference in 2022, none of 2021 to 2023 has the day, so the list stays
    // empty and the result is unset.
    for (int64_t y = year - 1; y <= year + 1; ++y)
      if (const auto date = dateAt(y, *time.month, *time.day, time.minute))
        candidates.push_back(*date + double(time.hour) * 3600);
    return qelFisbNearestDate(candidates, reference);
  }
  const double dayStart = std::floor(reference.unixSeconds() / 86400.0) * 86400.0;
  const QelDate base = QelDate::fromUnixSeconds(dayStart + time.hour * 3600.0 + time.minute * 60.0);
  // With a reference of 23:50 and a time of 00:10, base lies 23 h 40 min back and the next day's
  // 20 min ahead, so the next day wins.
  return qelFisbNearestDate({base - 86400, base, base + 86400}, reference);
}
