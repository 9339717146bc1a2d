// Report times: day-hour-minute groups and record times resolved to the nearest UTC date, and
// absolute ten-digit times.

#include <chrono>
#include <cmath>

#include "common/text.h"
#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/fisb_text_rules.h"

namespace fisb_text_time_detail {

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
  const auto days = int64_t(std::floor(date.unixSeconds() / 86400.0));
  return year_month_day(sys_days(std::chrono::days(days)));
}

}  // namespace fisb_text_time_detail

std::optional<QelDate> QelFisbTextDecoder::nearest(const std::vector<QelDate>& candidates, QelDate reference) {
  if (candidates.empty()) return std::nullopt;
  QelDate best = candidates.front();
  for (size_t i = 1; i < candidates.size(); ++i)
    if (std::fabs(candidates[i] - reference) < std::fabs(best - reference)) best = candidates[i];
  return best;
}

std::optional<QelDate> QelFisbTextDecoder::nearestDayTime(int64_t day, int64_t hour, int64_t minute,
                                                          QelDate reference) {
  using namespace fisb_text_time_detail;
  if (day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0 || minute > 59) return std::nullopt;
  const auto ref = civil(reference);
  const int64_t year = int(ref.year());
  const int64_t month = unsigned(ref.month());
  std::vector<QelDate> candidates;
  for (int k = -1; k <= 1; ++k) {
    int64_t m = month + k, y = year;
    if (m < 1) m += 12, y -= 1;
    if (m > 12) m -= 12, y += 1;
    if (const auto date = dateAt(y, m, day, minute)) candidates.push_back(*date + double(hour) * 3600);
  }
  return nearest(candidates, reference);
}

std::optional<QelDate> QelFisbTextDecoder::parseGroupTime(std::string_view text, QelDate reference) {
  using namespace qel_fisb_text_rules;
  const auto digits = leadingAsciiDigitPairs(text, 3);
  if (!digits) return std::nullopt;
  return nearestDayTime((*digits)[0], (*digits)[1], (*digits)[2], reference);
}

std::optional<QelDate> QelFisbTextDecoder::dayHourDate(std::string_view text, QelDate reference) {
  using namespace qel_fisb_text_rules;
  if (text.size() != 4) return std::nullopt;
  const auto digits = leadingAsciiDigitPairs(text, 2);
  if (!digits) return std::nullopt;
  return nearestDayTime((*digits)[0], (*digits)[1], 0, reference);
}

std::optional<QelDate> QelFisbTextDecoder::nearestDate(const QelFisbRecordTime& time, QelDate reference) {
  using namespace fisb_text_time_detail;
  if (time.day && !time.month) return nearestDayTime(*time.day, time.hour, time.minute, reference);
  if (time.hour < 0 || time.hour > 24 || time.minute < 0 || time.minute > 59) return std::nullopt;
  if (time.day && time.month) {
    if (*time.month < 1 || *time.month > 12 || *time.day < 1 || *time.day > 31) return std::nullopt;
    const int64_t year = int(civil(reference).year());
    std::vector<QelDate> candidates;
    for (int64_t y = year - 1; y <= year + 1; ++y)
      if (const auto date = dateAt(y, *time.month, *time.day, time.minute))
        candidates.push_back(*date + double(time.hour) * 3600);
    return nearest(candidates, reference);
  }
  const double dayStart = std::floor(reference.unixSeconds() / 86400.0) * 86400.0;
  const QelDate base = QelDate::fromUnixSeconds(dayStart + time.hour * 3600.0 + time.minute * 60.0);
  return nearest({base - 86400, base, base + 86400}, reference);
}

std::optional<QelDate> QelFisbTextDecoder::parseTenDigitTime(std::string_view text) {
  using namespace fisb_text_time_detail;
  using namespace qel_fisb_text_rules;
  if (text.size() != 10) return std::nullopt;
  const auto digits = leadingAsciiDigitPairs(text, 5);
  if (!digits) return std::nullopt;
  const auto [yy, month, day, hour, minute] = *digits;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0 || minute > 59)
    return std::nullopt;
  const auto date = dateAt(2000 + yy, month, day, minute);
  if (!date) return std::nullopt;
  return *date + double(hour) * 3600;
}
