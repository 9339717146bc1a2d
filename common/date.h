#pragma once
// Points in time as the system stores them. The in-memory form is seconds since the reference date
// 2001-01-01 00:00:00 UTC (a double); JSON and the history use milliseconds since 1970. This is the
// one place that converts between the two, with one rounding rule: to the nearest millisecond,
// halves away from zero.

#include <compare>
#include <cstdint>

struct QelDate {
  // Seconds from 1970-01-01 to 2001-01-01.
  static constexpr double kReferenceFromUnix = 978307200.0;

  double sinceReference = 0;

  static constexpr QelDate fromReferenceSeconds(double seconds) { return QelDate{seconds}; }
  static constexpr QelDate fromUnixSeconds(double seconds) {
    return QelDate{seconds - kReferenceFromUnix};
  }
  static QelDate fromUnixMillis(int64_t millis);
  // As fromUnixMillis for milliseconds read from a stored or received form, which may name any
  // time at all: one before the far past or after the far future (below) is that far-off date.
  // Beyond them a double no longer holds every millisecond, so a date written and read again would
  // come back as another.
  static QelDate fromUnixMillisWithinCalendar(int64_t millis);

  double unixSeconds() const { return sinceReference + kReferenceFromUnix; }
  // Rounded to the nearest millisecond, halves away from zero; saturates instead of overflowing
  // (a NaN date gives 0).
  int64_t unixMillis() const;

  // The platform's far-off dates, used as "before anything" and "after anything".
  static constexpr QelDate distantPast() { return QelDate{-63114076800.0}; }
  static constexpr QelDate distantFuture() { return QelDate{63113904000.0}; }

  QelDate operator+(double seconds) const { return QelDate{sinceReference + seconds}; }
  QelDate operator-(double seconds) const { return QelDate{sinceReference - seconds}; }
  double operator-(QelDate other) const { return sinceReference - other.sinceReference; }

  friend auto operator<=>(QelDate, QelDate) = default;
};
