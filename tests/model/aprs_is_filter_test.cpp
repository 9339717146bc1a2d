// The check of APRS-IS filter commands: what stays near the user passes, what could reach far or
// match the world is refused with its problem, and the commands keep their order.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/aprs/aprs_is_filter.h"

TEST(AprsIsFilter, EachCommandIsAcceptedOrRefusedWithItsProblem) {
  const struct {
    const char* command;
    std::optional<std::string> problem;
  } cases[] = {
      {"r/59.9/10.7/500", std::nullopt},
      {"R/59.9/10.7/50", std::nullopt},  // the letter in either case
      {"r/59.9/10.7/500.5", "reaches past 500 km"},
      {"r/59.9/10.7/-20", std::nullopt},  // a negative distance passes
      {"r/90/-180/10", std::nullopt},
      {"r/90.1/10/10", "needs r/lat/lon/km"},
      {"r/59.9/10.7/10/1", "needs r/lat/lon/km"},
      {"r/59.9//10", "needs r/lat/lon/km"},
      {"r/ 59.9/10.7/10", "needs r/lat/lon/km"},  // a field with blanks is no number
      {"r/0x10/10/10", "needs r/lat/lon/km"},     // nor is hex
      {"r/59.9/10.7/1e999", "reaches past 500 km"},
      {"a/9/0/0/1", "covers more than 1000 km across"},  // 9° high at the equator: 1000.8 km
      {"a/8.9/0/0/1", std::nullopt},
      {"a/0/0/8.9/1", "needs a/latN/lonW/latS/lonE"},  // south above north
      {"a/60/20/50/10", "needs a/latN/lonW/latS/lonE"},
      {"m/50", std::nullopt},
      {"m/600", "reaches past 500 km"},
      {"m/far", "needs m/km"},
      {"f/LA1ABC/100", std::nullopt},
      {"f//100", "needs f/call/km"},
      {"f/LA1ABC/700", "reaches past 500 km"},
      {"b/LA1ABC/LA2XYZ", std::nullopt},
      {"b/", "needs names"},
      {"b", "isn't a filter command"},
      {"o/LA*", "uses a wildcard, which could match the world"},
      {"t/w", "would add packets from beyond the range; use it with a leading - to exclude"},
      {"-t/w", std::nullopt},
      {"-x/anything", std::nullopt},  // an exclusion only takes away
      {"-t", "isn't a filter command"},
      {"-tw", "isn't a filter command"},
      {"z/1", "isn't a filter command"},
      {"rr/1/2/3", "isn't a filter command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(QelAprsIsFilter::validateCommand(c.command), c.problem);
  }
}

TEST(AprsIsFilter, CommandsSplitAtAnyWhiteSpaceAndKeepTheirOrder) {
  const auto check = QelAprsIsFilter::validate("  t/w -t/w\tb/\n m/10\r\n\u00A0p/LA ");
  EXPECT_EQ(check.accepted, (std::vector<std::string>{"-t/w", "m/10"}));
  ASSERT_EQ(check.rejected.size(), 3u);
  EXPECT_EQ(check.rejected[0].command, "t/w");
  EXPECT_EQ(check.rejected[1], (QelAprsIsFilter::Rejected{"b/", "needs names"}));
  EXPECT_EQ(check.rejected[2].command, "p/LA");
  EXPECT_EQ(QelAprsIsFilter::validate(" \t\n"), QelAprsIsFilter::Check{});
}
