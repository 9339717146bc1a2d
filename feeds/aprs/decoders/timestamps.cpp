/*
 * Completes partial APRS time stamps into full dates by trying calendar candidates near the
 * reception time. The two parsers at the end check length and digits, then pass the numbers on.
 * Year and month come from the received instant, in UTC or local time as the stamp's form demands,
 * and candidates are tried from the newest backwards until one exists and is not too far ahead.
 * Every failure comes back as an empty optional. Nothing is kept between calls.
 */
#include "feeds/aprs/decoders/timestamps.h"

#include <cmath>
#include <ctime>

#include "sources/decoders/nmea.h"

namespace timestamps_detail {

using QelAprsDecoder::Bytes;

constexpr double kDay = 86400;

// The two digits at `at` as a number.
std::optional<int> twoDigits(Bytes info, size_t at) {
  const auto value = QelAprsDecoder::decimalValue(info.subspan(at, 2));
  return value ? std::optional<int>(int(*value)) : std::nullopt;
}

std::optional<QelDate> utcDate(int year, int month, int day, int hour, int minute, int second) {
  return QelNmea::dateTime(QelNmea::Date{year, month, day}, QelNmea::Time{hour, minute, second, 0});
}

// Whether the instant can be taken apart by the C library without overflow.
bool isCalendarInstant(QelDate instant) {
  const double unix = instant.unixSeconds();
  // The finite test turns away NaN and infinities. 1e15 seconds is about 32 million years, which
  // still fits a 64-bit time_t and the int year of std::tm.
  return std::isfinite(unix) && std::fabs(unix) < 1e15;
}

// Year and month of an instant in the computer's local time zone.
std::optional<QelNmea::Date> localDate(QelDate instant) {
  if (!isCalendarInstant(instant)) return std::nullopt;
  // Floor rather than a plain cast, which cuts toward zero: -0.5 has to become -1, the last second
  // of 1969 in UTC, not 0.
  const std::time_t seconds = std::time_t(std::floor(instant.unixSeconds()));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  return QelNmea::Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The instant of a local date and time; nothing when the day does not exist in that month (the C
// library rolls it into the next one).
std::optional<QelDate> localInstant(int year, int month, int day, int hour, int minute) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  // A negative value lets mktime work out whether daylight saving applies on that date; the zero
  // left by the initialiser would claim standard time.
  fields.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&fields);
  if (seconds == std::time_t(-1)) return std::nullopt;
  std::tm check{};
  // 31 April comes back from mktime as 1 May, so the day reads 1 instead of 31 and the candidate
  // is refused.
  if (localtime_r(&seconds, &check) == nullptr || check.tm_mday != day) return std::nullopt;
  return QelDate::fromUnixSeconds(double(seconds));
}

std::optional<QelDate> dayHourMinute(int day, int hour, int minute, bool local, QelDate received) {
  if (day < 1 || day > 31 || hour > 23 || minute > 59) return std::nullopt;
  std::optional<QelNmea::Date> now;
  // The starting month must be in the stamp's own zone: at 00:30 on 1 May in UTC+2 it is still
  // April in UTC.
  if (local)
    now = localDate(received);
  else if (isCalendarInstant(received))
    now = QelNmea::utcDate(received);
  if (!now) return std::nullopt;
  int year = now->year;
  int month = now->month;
  // Three months are enough to find any day from 1 to 31, as no two months in a row lack a 31st.
  // Day 31 received on 2 March: 31 March is too far ahead, February has no such day, 31 January is
  // taken.
  for (int tries = 0; tries < 3; ++tries) {
    const auto date = local ? localInstant(year, month, day, hour, minute)
                            : utcDate(year, month, day, hour, minute, 0);
    // Only the future is limited; a past candidate gives a negative difference and passes.
    if (date && *date - received <= kDay) return date;
    if (--month == 0) {
      month = 12;
      --year;
    }
  }
  return std::nullopt;
}

std::optional<QelDate> hourMinuteSecond(int hour, int minute, int second, QelDate received) {
  if (hour > 23 || minute > 59 || second > 59 || !isCalendarInstant(received)) return std::nullopt;
  const QelNmea::Date today = QelNmea::utcDate(received);
  auto date = utcDate(today.year, today.month, today.day, hour, minute, second);
  // A stamp of 23:59:50 received at 00:00:10 UTC first lands 86380 seconds ahead; a day less makes
  // it 20 seconds old.
  if (date && *date - received > 3600) *date = *date - kDay;
  return date;
}

}  // namespace timestamps_detail

namespace QelAprsDecoder {

Timestamp parseTimestamp(Bytes info, size_t index, QelDate received) {
  namespace d = timestamps_detail;
  // The index is compared first because the unsigned subtraction would wrap around if it lay
  // behind the end.
  if (index > info.size() || info.size() - index < 7) return {};
  const auto a = d::twoDigits(info, index), b = d::twoDigits(info, index + 2),
             c = d::twoDigits(info, index + 4);
  if (!a || !b || !c) return {};
  switch (info[index + 6]) {
    case 'z':
      return {d::dayHourMinute(*a, *b, *c, false, received), QelStation::TimeForm::dhmZulu};
    case '/':
      return {d::dayHourMinute(*a, *b, *c, true, received), QelStation::TimeForm::dhmLocal};
    case 'h':
      return {d::hourMinuteSecond(*a, *b, *c, received), QelStation::TimeForm::hms};
    default:
      return {};
  }
}

std::optional<QelDate> parseMdhmTimestamp(Bytes info, size_t index, QelDate received) {
  namespace d = timestamps_detail;
  if (index > info.size() || info.size() - index < 8) return std::nullopt;
  const auto month = d::twoDigits(info, index), day = d::twoDigits(info, index + 2);
  const auto hour = d::twoDigits(info, index + 4), minute = d::twoDigits(info, index + 6);
  if (!month || !day || !hour || !minute) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59)
    return std::nullopt;
  if (!d::isCalendarInstant(received)) return std::nullopt;
  const int year = QelNmea::utcDate(received).year;
  // Received on 1 January, "12312350" is almost a year ahead in this year, so last year's 31
  // December is taken.
  for (const int candidate : {year, year - 1}) {
    const auto date = d::utcDate(candidate, *month, *day, *hour, *minute, 0);
    if (date && *date - received <= d::kDay) return date;
  }
  return std::nullopt;
}

}  // namespace QelAprsDecoder
