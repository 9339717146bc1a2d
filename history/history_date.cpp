/*
 * Turns dates into whole Unix milliseconds and reads them back from JSON numbers or numeric text.
 * decodeHistoryDate leaves the choice of unit and epoch to historyDateFromNumber, which goes by
 * the number's size alone.
 */
#include "history/history_date.h"

#include <cmath>
#include <ctime>

#include "common/json_decode_error.h"
#include "common/text.h"

std::optional<int64_t> encodeHistoryDate(QelDate date) {
  const double millis = std::round(date.unixSeconds() * 1000.0);
  // The upper literal is 2^63, which int64_t cannot hold, hence >=; -2^63 still fits.
  if (!std::isfinite(millis) || millis >= 9223372036854775807.0 || millis < -9223372036854775808.0)
    return std::nullopt;
  return static_cast<int64_t>(millis);
}

QelDate historyDateFromNumber(double value) {
  if (value < 1e10) return QelDate::fromReferenceSeconds(value);
  if (value >= 1e12) return QelDate::fromUnixSeconds(value / 1000.0);
  // From 1e10 to below 1e12 the number is reference milliseconds: 700000000000 gives 700000000
  // seconds, and an offset of 3600 makes it 700003600.
  const double seconds = value / 1000.0;
  // The local offset (east positive) at that instant.
  const time_t instant = static_cast<time_t>(std::floor(seconds + QelDate::kReferenceFromUnix));
  tm local{};
  const long offset = localtime_r(&instant, &local) != nullptr ? local.tm_gmtoff : 0;
  return QelDate::fromReferenceSeconds(seconds + static_cast<double>(offset));
}

QelDate decodeHistoryDate(const QelJsonValue& value) {
  std::optional<double> number;
  if (value.isNumber())
    number = value.doubleValue();
  else if (value.isString())
    number = qelParseDouble(value.text(), QelNumberRule::finiteOnly);
  // A non-finite number is no date either: it would turn into garbage times further on.
  if (!number || !std::isfinite(*number)) throw QelJsonDecodeError("not a date history knows");
  return historyDateFromNumber(*number);
}
