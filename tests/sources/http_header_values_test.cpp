// Header values that steer polling, read as servers send them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "sources/decoders/http_date.h"
#include "sources/decoders/http_header_values.h"

// The pieces are split at commas, empty ones are skipped, and the first one left is trimmed of
// blanks. With nothing left, the result is an empty string.
TEST(HttpHeaderValues, FirstPieceOfACommaSeparatedValue) {
  EXPECT_EQ(qelFirstHeaderPiece("12, 40"), "12");
  EXPECT_EQ(qelFirstHeaderPiece(",,\t7 ,8"), "7");  // empty pieces are dropped
  // The piece before the comma is a single blank, so it counts as the first piece and is trimmed
  // to nothing; the 8 is not reached.
  EXPECT_EQ(qelFirstHeaderPiece(" ,8"), "");        // a blank piece is not empty
  EXPECT_EQ(qelFirstHeaderPiece(",,"), "");

  struct Case {
    const char* value;
    std::optional<int64_t> remaining;
    std::optional<double> seconds;
  };
  // The count is read as a whole 64-bit integer and the seconds as a double, so 1.5, 1e3 and one
  // past INT64_MAX are refused as a count yet accepted as seconds. Text left over after the
  // number, as in 12abc, spoils both.
  const Case cases[] = {
      {"12, 40", 12, 12},
      {" +5 ", 5, 5},
      {"-3", -3, -3},
      {"9223372036854775807", INT64_MAX, 9223372036854775807.0},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0},
      {"1.5", std::nullopt, 1.5},
      {"1e3", std::nullopt, 1000},
      {"+-5", std::nullopt, std::nullopt},
      {"12abc", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},  // a hold that never ends is no number of seconds
      {"nan", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qelRateLimitRemaining(c.value), c.remaining) << c.value;
    EXPECT_EQ(qelHeaderSeconds(c.value), c.seconds) << c.value;
  }
}

TEST(HttpHeaderValues, ResetAboveAThousandMillionSecondsIsAPointInTime) {
  const QelDate now = QelDate::fromUnixSeconds(1'773'144'000);
  EXPECT_EQ(qelRateLimitResetSeconds("90", now), 90);
  // Exactly 1e9 still counts as a duration; only larger values have the current time subtracted,
  // as in 1773144090 - 1773144000 = 90.
  EXPECT_EQ(qelRateLimitResetSeconds("1000000000", now), 1e9);
  EXPECT_EQ(qelRateLimitResetSeconds("1773144090", now), 90);
  // A reset already past stays negative here, unlike a past Retry-After, which becomes 0.
  EXPECT_EQ(qelRateLimitResetSeconds("1773143990", now), -10);
  EXPECT_EQ(qelRateLimitResetSeconds("soon", now), std::nullopt);
}

TEST(HttpHeaderValues, RetryAfterAsSecondsOrAsAnHttpDateInEveryForm) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const QelDate now = QelDate::fromUnixSeconds(784111777);
  struct Case {
    const char* value;
    // Zero means the wait is already over, while nullopt means the value could not be read;
    // callers have to keep the two apart.
    std::optional<double> expected;
  };
  // The clock stands at 08:49:37 GMT, so 08:51:37 is 120 s away, and 09:51:37 +0100 or 03:51:37
  // -0500 name that same moment. The form that ends in the year takes no zone and is read as GMT.
  // Its 16 Nov row gives ten days, 864000 s, although that day was not a Sunday: the weekday is
  // not compared with the date.
  const Case cases[] = {
      {"120", 120},
      {" 1.5\t", 1.5},
      {"-4", 0},
      // IMF-fixdate, in any letter case and with zones other than GMT.
      {"Sun, 06 Nov 1994 08:51:37 GMT", 120},
      {"sun, 6 NOV 1994 08:51:37 gmt", 120},
      {"Sun, 06 Nov 1994 09:51:37 GMT+01:00", 120},
      {"Sun, 06 Nov 1994 09:51:37 +0100", 120},
      {"Sun, 06 Nov 1994 03:51:37 -0500", 120},
      {"Sun, 06 Nov 1994 08:51:37 UTC", 120},
      {"Sun, 06 Nov 1994 08:51:37 UT", 120},
      {"Sun, 06 Nov 1994 08:51:37 Z", 120},
      // The obsolete forms HTTP still asks recipients to read.
      {"Sunday, 06-Nov-94 08:51:37 GMT", 120},
      {"SUNDAY, 06-nov-94 09:51:37 GMT+01", 120},
      {"Sun Nov  6 08:51:37 1994", 120},
      {"Sun Nov 6 08:51:37 1994", 120},
      {"Sun Nov 16 08:49:37 1994", 864000},
      {"Sat, 05 Nov 1994 08:49:37 GMT", 0},  // in the past: no wait
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"soon", std::nullopt},
      {"inf", std::nullopt},
      {"Sun, 06 Nov 1994 08:51:37", std::nullopt},
      {"Sun Nov  6 08:51:37 1994 GMT", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(qelRetryAfterSeconds(c.value, now), c.expected) << c.value;
  // Where a negative number is no usable value, it gives nothing rather than no wait.
  EXPECT_EQ(qelRetryAfterSeconds("-4", now, QelNegativeRetryAfter::unreadable), std::nullopt);
  // Zero is not negative, so it remains a usable "no wait" in this mode too.
  EXPECT_EQ(qelRetryAfterSeconds("0", now, QelNegativeRetryAfter::unreadable), 0);
  EXPECT_EQ(qelRetryAfterSeconds("Sun, 06 Nov 1994 08:51:37 GMT", now, QelNegativeRetryAfter::unreadable), 120);
}

TEST(HttpDate, RefusesImpossibleDatesAndStrayText) {
  const QelDate now = QelDate::fromUnixSeconds(1'773'144'000);  // 2026
  // The epoch itself is a valid result of 0 seconds, distinct from the nullopt of a refused text.
  EXPECT_EQ(qelParseHttpDate("Thu, 01 Jan 1970 00:00:00 GMT", now), QelDate::fromUnixSeconds(0));
  EXPECT_EQ(qelParseHttpDate("Sat, 29 Feb 2028 23:59:59 GMT", now), QelDate::fromUnixSeconds(1835481599));
  // The width of the year belongs to the form: two digits are refused after "01 Apr", four after
  // "01-Apr". A bare +01 fails although GMT+01 is read, a second of 60 is refused, and trailing
  // blanks are not trimmed.
  for (const char* text : {
           "Fri, 29 Feb 2027 00:00:00 GMT",
           "Mon, 31 Apr 2026 00:00:00 GMT",
           "Mon, 00 Apr 2026 00:00:00 GMT",
           "Mon, 01 Abc 2026 00:00:00 GMT",
           "Mon, 01 Apr 2026 24:00:00 GMT",
           "Mon, 01 Apr 2026 23:60:00 GMT",
           "Mon, 01 Apr 2026 23:00:60 GMT",
           "Mon, 01 Apr 26 23:00:00 GMT",
           "Mon, 01 Apr 2026 23:00:00 GMT ",
           "Mon, 01 Apr 2026 23:00:00 GMT+25:00",
           "Mon, 01 Apr 2026 23:00:00 +01",
           "Mon, 01 Apr 2026 23:00:00 EST",
           "Xyz, 01 Apr 2026 23:00:00 GMT",
           "Mon, 01 Apr 2026 23:00:00 G",
           "Mon,",
           "Monday, 1-Apr-26 23:00:00 GMT",
           "Monday, 01-Apr-2026 23:00:00 GMT",
           "Monday, 31-Apr-26 23:00:00 GMT",
           "Monday, 01-Apr-26 23:00:00",
           "Mon, 01-Apr-26 23:00:00 GMT",
           "Mon Apr  1 23:00:00 26",
           "Mon Apr   1 23:00:00 2026",
           "Mon Apr 31 23:00:00 2026",
           "Mon Apr  1 23:00:00 2026 ",
       }) {
    EXPECT_EQ(qelParseHttpDate(text, now), std::nullopt) << text;
  }
}

TEST(HttpDate, ATwoDigitYearIsNeverMoreThanFiftyYearsAhead) {
  const QelDate now = QelDate::fromUnixSeconds(1'773'144'000);  // 2026-03-10
  // Gives the UTC calendar year of the parsed date, or 0 for a refused text, so that a failed
  // parse shows up as a wrong year.
  const auto year = [&](const char* text) -> int {
    const auto date = qelParseHttpDate(text, now);
    if (!date) return 0;
    return int(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(
                   std::chrono::sys_seconds(std::chrono::seconds(int64_t(date->unixSeconds())))))
                   .year());
  };
  EXPECT_EQ(year("Tuesday, 10-Mar-26 12:00:00 GMT"), 2026);
  // Exactly fifty years ahead, to the second, still belongs to the coming years.
  EXPECT_EQ(year("Thursday, 10-Mar-76 12:00:00 GMT"), 2076);
  // 2077 would be 51 years ahead, so the year falls back a century.
  EXPECT_EQ(year("Wednesday, 10-Mar-77 12:00:00 GMT"), 1977);
  EXPECT_EQ(year("Saturday, 10-Mar-00 12:00:00 GMT"), 2000);
}
