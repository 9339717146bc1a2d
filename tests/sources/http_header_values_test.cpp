// Header values that steer polling, read as servers send them.
#include <gtest/gtest.h>

#include <cmath>

#include "sources/decoders/http_date.h"
#include "sources/decoders/http_header_values.h"

TEST(HttpHeaderValues, FirstPieceOfACommaSeparatedValue) {
  EXPECT_EQ(qelFirstHeaderPiece("12, 40"), "12");
  EXPECT_EQ(qelFirstHeaderPiece(",,\t7 ,8"), "7");  // empty pieces are dropped
  EXPECT_EQ(qelFirstHeaderPiece(" ,8"), "");        // a blank piece is not empty
  EXPECT_EQ(qelFirstHeaderPiece(",,"), "");

  struct Case {
    const char* value;
    std::optional<int64_t> remaining;
    std::optional<double> seconds;
  };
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
  EXPECT_EQ(qelRateLimitResetSeconds("1000000000", now), 1e9);
  EXPECT_EQ(qelRateLimitResetSeconds("1773144090", now), 90);
  EXPECT_EQ(qelRateLimitResetSeconds("1773143990", now), -10);
  EXPECT_EQ(qelRateLimitResetSeconds("soon", now), std::nullopt);
}

TEST(HttpHeaderValues, RetryAfterAsSecondsOrAsAnHttpDate) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const QelDate now = QelDate::fromUnixSeconds(784111777);
  struct Case {
    const char* value;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"120", 120},
      {" 1.5\t", 1.5},
      {"-4", 0},
      {"Sun, 06 Nov 1994 08:51:37 GMT", 120},
      {"sun, 6 NOV 1994 08:51:37 gmt", 120},
      {"Sun, 06 Nov 1994 09:51:37 GMT+01:00", 120},
      {"Sun, 06 Nov 1994 09:51:37 +0100", 120},
      {"Sun, 06 Nov 1994 08:51:37 UTC", 120},
      {"Sat, 05 Nov 1994 08:49:37 GMT", 0},  // in the past: no wait
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"soon", std::nullopt},
      {"inf", std::nullopt},
      {"Sun, 06 Nov 1994 08:51:37", std::nullopt},
      {"Sunday, 06-Nov-94 08:51:37 GMT", std::nullopt},
      {"Sun Nov  6 08:51:37 1994", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(qelRetryAfterSeconds(c.value, now), c.expected) << c.value;
}

TEST(HttpDate, RefusesImpossibleDatesAndStrayText) {
  EXPECT_EQ(qelParseHttpDate("Thu, 01 Jan 1970 00:00:00 GMT"), QelDate::fromUnixSeconds(0));
  EXPECT_EQ(qelParseHttpDate("Sat, 29 Feb 2028 23:59:59 GMT"), QelDate::fromUnixSeconds(1835481599));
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
       }) {
    EXPECT_EQ(qelParseHttpDate(text), std::nullopt) << text;
  }
}
