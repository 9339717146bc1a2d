// Report times: day-hour-minute groups and record times resolved to the nearest UTC date, and
// ten-digit absolute times.

#include <gtest/gtest.h>

#include <chrono>

#include "feeds/uat/decoders/fisb_text_decoder.h"

namespace fisb_text_time_test {

using T = QelFisbTextDecoder;

// Hours and minutes are added as plain seconds to the day's midnight, so utc(1970, 1, 2, 1) is
// 86400 + 3600 = 90000 seconds after the epoch.
QelDate utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
  using namespace std::chrono;
  const auto days = sys_days(year_month_day{year(y), month(m), day(d)}).time_since_epoch().count();
  return QelDate::fromUnixSeconds(double(days) * 86400 + h * 3600 + min * 60);
}

TEST(FisbTextTime, GroupTimes) {
  struct Case {
    std::string text;
    QelDate reference;
    std::optional<QelDate> expected;
  };
  // A group names no month, so the candidates lie in neighbouring months. From 1 March 2023 00:10,
  // 29 January 12:00 is about 30.5 days back and 29 March 12:00 about 28.5 days ahead, so March
  // wins. In 2024 the 29 February candidate is only 12 hours 10 minutes back.
  const Case cases[] = {
      {"291200Z", utc(2024, 3, 1, 0, 10), utc(2024, 2, 29, 12)},
      {"291200Z", utc(2023, 3, 1, 0, 10), utc(2023, 3, 29, 12)},  // no 29 February in 2023
      {"312355", utc(2024, 1, 1, 0, 5), utc(2023, 12, 31, 23, 55)},
      {"152400", utc(2024, 5, 15), utc(2024, 5, 16)},             // hour 24 is the next midnight
      {"153000", utc(2024, 5, 15), {}},
      {"151260", utc(2024, 5, 15), {}},
      {"001200", utc(2024, 5, 15), {}},
      {"15120", utc(2024, 5, 15), {}},
      {"15120Z", utc(2024, 5, 15), {}},
      {"15\xd9\xa1" "200", utc(2024, 5, 15), {}},                 // an Arabic-Indic digit
      {"151200/1518", utc(2024, 5, 15), utc(2024, 5, 15, 12)},
      // Exactly halfway between 15 April and 15 May 00:00 (30 days): the earlier.
      {"150000", utc(2024, 4, 30), utc(2024, 4, 15)},
  };
  for (const Case& c : cases) EXPECT_EQ(T::parseGroupTime(c.text, c.reference), c.expected) << c.text;
  EXPECT_FALSE(T::nearest({}, utc(2024, 1, 1)));
  // Day 13, hour 24 rolls over to 14 May 00:00. One digit more is refused, not cut off.
  EXPECT_EQ(T::dayHourDate("1324", utc(2024, 5, 13)), utc(2024, 5, 14));
  EXPECT_FALSE(T::dayHourDate("13245", utc(2024, 5, 13)));
}

TEST(FisbTextTime, RecordTimes) {
  struct Case {
    QelFisbRecordTime time;
    QelDate reference;
    std::optional<QelDate> expected;
  };
  // The first four values are month, day, hour and minute. With no day, 00:10 goes to the nearest
  // day, 20 minutes after 23:50. 29 February looks beyond the neighbouring years: from June 2025,
  // 2024 is nearer than 2028.
  const Case cases[] = {
      {{{}, {}, 0, 10}, utc(2024, 5, 10, 23, 50), utc(2024, 5, 11, 0, 10)},
      {{7, {}, 0, 10}, utc(2024, 5, 10, 23, 50), utc(2024, 5, 11, 0, 10)},  // a month without a day is ignored
      {{2, 29, 12, 0}, utc(2025, 6, 1), utc(2024, 2, 29, 12)},
      {{13, 1, 12, 0}, utc(2025, 6, 1), {}},
      {{{}, 20, 6, 30}, utc(2025, 6, 1), utc(2025, 5, 20, 6, 30)},
      {{{}, {}, 25, 0}, utc(2025, 6, 1), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(T::nearestDate(c.time, c.reference), c.expected);
}

TEST(FisbTextTime, TenDigitTimes) {
  EXPECT_EQ(T::parseTenDigitTime("2312312359"), utc(2023, 12, 31, 23, 59));
  EXPECT_EQ(T::parseTenDigitTime("2312312400"), utc(2024, 1, 1));
  // In order: no 29 February in 2023, nine digits, eleven digits, month 13, and letters in the
  // minutes.
  for (const char* text : {"2302291200", "231231235", "23123123590", "2313011200", "23123123AB"})
    EXPECT_FALSE(T::parseTenDigitTime(text)) << text;
}

}  // namespace fisb_text_time_test
