#pragma once
// Days since 1970-01-01 and dates of the proleptic Gregorian calendar, both ways (the civil-date
// algorithms of Howard Hinnant), for every decoder that reads or writes a calendar date. Exact for
// any year, negative years included; the caller keeps the inputs within a few hundred thousand
// years so that no product overflows.

#include <cstdint>

struct QelCivilDate {
  int64_t year = 1970;
  int64_t month = 1;  // 1...12
  int64_t day = 1;    // 1...31

  friend bool operator==(const QelCivilDate&, const QelCivilDate&) = default;
};

// Days from 1970-01-01 to the date. A day past the month's end counts on into the next month, as
// the day arithmetic does on its own; the month must be 1...12.
constexpr int64_t qelDaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The date that lies `days` days after 1970-01-01 (before it, for a negative count).
constexpr QelCivilDate qelCivilFromDays(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
  const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}
