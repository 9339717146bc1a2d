#pragma once
// Times that FIS-B sends without their year, month or day (a record's start and stop, a report's
// day-hour-minute group) resolved to the UTC date nearest a reference date: the times of the
// month, day or year around the reference are the candidates, and the nearest wins, the earlier on
// a tie.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/date.h"
#include "model/records/fisb_twgo.h"

std::optional<QelDate> qelFisbNearestDate(const std::vector<QelDate>& candidates, QelDate reference);
std::optional<QelDate> qelFisbNearestDayTime(int64_t day, int64_t hour, int64_t minute, QelDate reference);
std::optional<QelDate> qelFisbNearestDate(const QelFisbRecordTime& time, QelDate reference);

namespace qel_fisb_calendar {
// Midnight UTC of the date, plus `minute` minutes; nothing when the month lacks the day.
std::optional<QelDate> dateAt(int64_t year, int64_t month, int64_t day, int64_t minute);
std::chrono::year_month_day civil(QelDate date);
}  // namespace qel_fisb_calendar
