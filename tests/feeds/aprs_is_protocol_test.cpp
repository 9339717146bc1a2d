// The APRS-IS client's texts: range filter radius and number format, the login call, extra
// commands in both lines, the server's login responses and refusals, and when a move re-sends the
// filter.

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "feeds/aprs/aprs_is_protocol.h"

namespace aprs_is_protocol_test {

using namespace QelAprsIsProtocol;

// Checks the text exchanged with an APRS-IS server and the decision to send a new filter. The
// range filter is the shared piece: the login line and the later filter line both carry it,
// followed by the extra commands. A radius is rounded to whole kilometres and held between 10 and
// 500, so 5 becomes 10 and 800 becomes 500.
TEST(AprsIsProtocol, RangeFilterAndLoginLine) {
  EXPECT_EQ(rangeFilter({}, 48.1234, 11.5, 5), "r/48.123/11.500/10");
  EXPECT_EQ(rangeFilter({}, -33.86785, -151.2, 123.5), "r/-33.868/-151.200/124");
  EXPECT_EQ(rangeFilter({}, 0, 0, 800), "r/0.000/0.000/500");

  Settings settings{"n0call-9", "2.1", 100, {"b/DL1ABC", "-t/w"}};
  // The call is sent in capitals, and both lines must end in a carriage return and line feed,
  // which end a command on this protocol.
  EXPECT_EQ(loginLine(settings, 48, 11),
            "user N0CALL-9 pass -1 vers Tolvane 2.1 filter r/48.000/11.000/100 b/DL1ABC -t/w\r\n");
  EXPECT_EQ(filterLine(settings, 48, 11), "#filter r/48.000/11.000/100 b/DL1ABC -t/w\r\n");
  // A call that is too long, malformed or empty is replaced by a fixed one. A line break inside it
  // would otherwise split the login into two lines.
  for (const char* bad : {"ABCDEFGHIJ", "N0 CALL", "N0-CA-LL", "", "N0CALL\r\nx"})
    EXPECT_EQ(loginCall(bad), "TOLVANE") << bad;
}

TEST(AprsIsProtocol, ServerComments) {
  struct Case {
    std::string line;
    std::optional<Event> event;
  };
  // "verified" is matched as a whole word, the server name may be missing, and refusal texts are
  // trimmed but keep their case.
  const Case cases[] = {
      {"# logresp N0CALL verified, server T2TEST", LoggedIn{"T2TEST", true}},
      {"#logresp N0CALL unverified, server T2TEST", LoggedIn{"T2TEST", false}},
      {"# logresp  N0CALL   verified", LoggedIn{"", true}},
      {"# logresp N0CALL", LoggedIn{"", false}},
      {"# logresp N0CALL verified server", LoggedIn{"", true}},
      {"#  Login REFUSED for you \t", Refused{"Login REFUSED for you"}},
      {"# Port full, connection not allowed", Refused{"Port full, connection not allowed"}},
      {"# aprsc 2.1.10 17 Dec 2026 15:00:00 GMT T2TEST 1.2.3.4:14580", std::nullopt},
      {"#", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLogresp(c.line), c.event) << c.line;
}

TEST(AprsIsProtocol, AMoveBeyondTheThresholdSendsANewFilter) {
  // Kilometres north of 48°N on the sphere the distance is measured on.
  const double kmPerDegree = 6378137 * std::numbers::pi / 180 / 1000 * 0.62137 * 1.609344;
  struct Case {
    double radiusKm, movedKm;
    bool resend;
  };
  // The cases fit a threshold of one fifth of the limited radius: 20 km for 100, 2 km for 5
  // (raised to 10) and 100 km for 1000 (cut to 500). Reaching it exactly does not resend.
  const Case cases[] = {{100, 19, false}, {100, 21, true},    {5, 2, false},  
                        {5, 2.5, true},   {1000, 100, false}, {1000, 101, true}};
  for (const auto& c : cases)
    EXPECT_EQ(needsNewFilter(c.radiusKm, 48, 11, 48 + c.movedKm / kmPerDegree, 11), c.resend)
        << c.radiusKm << " " << c.movedKm;
}

}  // namespace aprs_is_protocol_test
