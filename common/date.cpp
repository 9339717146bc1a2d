/*
 * Shifts between 1970-based milliseconds and the 2001-based seconds a date holds.
 */
#include "common/date.h"

#include <cmath>
#include <limits>

QelDate QelDate::fromUnixMillis(int64_t millis) {
  return QelDate{double(millis) / 1000.0 - kReferenceFromUnix};
}

QelDate QelDate::fromUnixMillisWithinCalendar(int64_t millis) {
  static const int64_t first = distantPast().unixMillis(), last = distantFuture().unixMillis();
  if (millis < first) return distantPast();
  if (millis > last) return distantFuture();
  return fromUnixMillis(millis);
}

int64_t QelDate::unixMillis() const {
  const double millis = std::round((sinceReference + kReferenceFromUnix) * 1000.0);
  // NaN fails both range tests below and would reach the undefined cast.
  if (std::isnan(millis)) return 0;
  // As a double this literal is 2^63, one past int64_t's maximum, hence >=.
  if (millis >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (millis <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(millis);
}
