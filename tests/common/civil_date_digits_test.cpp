// The shared calendar arithmetic and digit parser that the decoders use for dates and number fields.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/civil_date.h"
#include "common/decimal_digits.h"

namespace civil_date_digits_test {

// Year 0 exists and is a leap year: from its 1 January to its 1 March is 60 days, -719528 to
// -719468, and the day before belongs to year -1. 1900 has no 29 February, while 2000 has one.
TEST(CivilDate, KnownDaysBothWays) {
  struct Case {
    QelCivilDate date;
    int64_t days;
  } cases[] = {
      {{1970, 1, 1}, 0},         {{1969, 12, 31}, -1},       {{2000, 1, 1}, 10957},
      {{2000, 3, 1}, 11017},     {{2024, 2, 29}, 19782},     {{1900, 3, 1}, -25508},
      {{0, 3, 1}, -719468},      {{0, 1, 1}, -719528},       {{-1, 12, 31}, -719529},
      {{-400, 1, 1}, -865625},   {{2400, 12, 31}, 157419},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qelDaysFromCivil(c.date.year, c.date.month, c.date.day), c.days) << c.date.year;
    EXPECT_EQ(qelCivilFromDays(c.days), c.date) << c.days;
  }
  // A day past the month's end counts on into the next month.
  EXPECT_EQ(qelDaysFromCivil(2023, 2, 29), qelDaysFromCivil(2023, 3, 1));
  // Year -1 is no leap year, so 30 February lies two days past the 28th and lands on 2 March.
  EXPECT_EQ(qelDaysFromCivil(-1, 2, 30), qelDaysFromCivil(-1, 3, 2));
}

TEST(CivilDate, EveryDayOfEightHundredYearsAroundYearZeroRoundTrips) {
  const int64_t first = qelDaysFromCivil(-400, 1, 1), last = qelDaysFromCivil(401, 1, 1);
  // Starting from the day before lets the first pass check the step from 31 December of year -401
  // to 1 January of -400.
  QelCivilDate previous = qelCivilFromDays(first - 1);
  for (int64_t days = first; days < last; ++days) {
    const QelCivilDate date = qelCivilFromDays(days);
    ASSERT_EQ(qelDaysFromCivil(date.year, date.month, date.day), days);
    // Consecutive: the next day of the month, or the first of the next month or year.
    const bool nextDay = date.year == previous.year && date.month == previous.month && date.day == previous.day + 1;
    // Month lengths are not checked here. The round trip catches a month cut short, since 1
    // February straight after 30 January would give a number one too high.
    const bool nextMonth = date.year == previous.year && date.month == previous.month + 1 && date.day == 1;
    const bool nextYear = date.year == previous.year + 1 && date.month == 1 && date.day == 1 && previous.month == 12;
    ASSERT_TRUE(nextDay || nextMonth || nextYear) << days;
    previous = date;
  }
}

// The text must be digits from end to end. The limit applies to the value, not to the length, so
// leading zeros do no harm.
TEST(DecimalDigits, OnlyDigitsWithinTheType) {
  struct Case {
    std::string text;
    std::optional<int64_t> value;
  } cases[] = {
      {"0", 0},        {"7", 7},         {"007", 7},           {"65535", 65535},
      {"", {}},        {"+1", {}},       {"-1", {}},           {" 1", {}},
      {"1 ", {}},      {"1a", {}},       {"1.0", {}},          {"0x1", {}},
      {"١", {}},  // an Arabic-Indic digit is no ASCII digit
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", {}},
      {"00000000000000000000009", 9},
  };
  for (const auto& c : cases) EXPECT_EQ(qelParseDigits<int64_t>(c.text), c.value) << c.text;
  // The limit follows the type asked for: 65536 would wrap to 0 in 16 bits, so it has to come back
  // empty.
  EXPECT_EQ(qelParseDigits<uint16_t>("65535"), uint16_t{65535});
  EXPECT_FALSE(qelParseDigits<uint16_t>("65536"));
  EXPECT_EQ(qelParseDigits<int>("2147483647"), std::numeric_limits<int>::max());
  EXPECT_FALSE(qelParseDigits<int>("2147483648"));
  EXPECT_EQ(qelParseDigits<uint32_t>("4294967295"), std::numeric_limits<uint32_t>::max());
}

}  // namespace civil_date_digits_test
