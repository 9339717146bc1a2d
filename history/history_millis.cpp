/*
 * Converts a date to int64 milliseconds, turning NaN and infinities into 0 and clamping finite
 * values beyond the int64 range.
 */
#include "history/history_millis.h"

#include <cmath>
#include <limits>

int64_t qelHistoryMillis(const QelDate& date) {
  const double millis = std::round(date.unixSeconds() * 1000.0);
  if (!std::isfinite(millis)) return 0;
  // This literal rounds to 2^63 as a double, the first value too large for the cast below.
  if (millis >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (millis <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(millis);
}
