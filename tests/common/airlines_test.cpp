/*
 * Runs callsigns and airline codes through tables of inputs with expected results. A callsign is
 * split into prefix and flight number, and other tests check the ICAO callsign and the label
 * derived from such callsigns. The last test walks the whole airline table and looks its rows up
 * again by both codes, tying the lookups to the data. No state passes between the tests.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "common/airlines.h"

namespace airlines_test {
using Split = std::optional<std::pair<std::string, std::string>>;
}

TEST(Airlines, SplitsCallsignsIntoPrefixAndFlightNumber) {
  using airlines_test::Split;
  // nullopt marks a callsign that must be refused. After leading zeros go, one to four digits may
  // remain, with at most one letter behind them, so DLH00001234 gives 1234 but DLH12345 is
  // refused. A number made up of zeros keeps one: AAL00 gives 0.
  struct Case { const char* callsign; Split split; } cases[] = {
      {"UA123", std::pair{"UA", "123"}},
      {"ual0123", std::pair{"UAL", "123"}},
      {"  ual0123\t", std::pair{"UAL", "123"}},
      {"BA0001", std::pair{"BA", "1"}},
      {"AAL00", std::pair{"AAL", "0"}},
      {"AAL0", std::pair{"AAL", "0"}},
      {"AAL0A", std::pair{"AAL", "0A"}},
      {"9E1234", std::pair{"9E", "1234"}},
      {"B61234A", std::pair{"B6", "1234A"}},
      {"DLH4A", std::pair{"DLH", "4A"}},
      {"DLH00001234", std::pair{"DLH", "1234"}},  // zeros dropped before the digits are counted
      {"DL", std::nullopt},
      {"", std::nullopt},
      {"DL 123", std::nullopt},
      {"DL-123", std::nullopt},
      {"DLH12345", std::nullopt},
      {"DLH4AB", std::nullopt},
      {"EZY12AB", std::nullopt},
      {"DLH4A1", std::nullopt},
      {"DLHA", std::nullopt},
      {"AAL", std::nullopt},
      {"N123AB", std::nullopt},  // prefix N1, then two letters after the digits
      {"UA123\n", std::nullopt},
      {"D\xC3\x9CH123", std::nullopt},  // a non-ASCII letter
      {"\xC3\x9C" "A123", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QelAirlines::splitCallsign(c.callsign), c.split) << c.callsign;
}

TEST(Airlines, IcaoCallsignAndLabel) {
  // The two results are separate: XYZ123 still has an ICAO callsign though it has no label, while
  // ZZ123 has neither, because a two-letter prefix must be found before it can be replaced.
  struct Case { const char* callsign; std::optional<std::string> icao, label; } cases[] = {
      {"UA123", "UAL123", "United (UA/UAL)"},
      {"ual0123", "UAL123", "United (UA/UAL)"},
      {"BA0001", "BAW1", "British Airways (BA/BAW)"},
      {"9E1234", "EDV1234", "Endeavor Air (9E/EDV)"},
      {"B61234A", "JBU1234A", "JetBlue (B6/JBU)"},
      {"XYZ123", "XYZ123", std::nullopt},  // three-letter prefixes are not looked up
      {"ZZ123", std::nullopt, std::nullopt},
      {"QY1", "BCS1", "European Air Transport (DHL) (QY/BCS)"},
      {"am400", "AMX400", "Aerom\xC3\xA9xico (AM/AMX)"},
      {"DLH12345", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelAirlines::icaoCallsign(c.callsign), c.icao) << c.callsign;
    EXPECT_EQ(QelAirlines::airlineLabel(c.callsign), c.label) << c.callsign;
  }
}

TEST(Airlines, LooksUpCodesInEitherCase) {
  const QelAirlines::Airline united{"UA", "UAL", "United"};
  EXPECT_EQ(QelAirlines::airlineByIata("ua"), united);
  EXPECT_EQ(QelAirlines::airlineByIcao("ual"), united);
  EXPECT_EQ(QelAirlines::airlineByIcao("UAL"), united);
  // UAL is a real code of the other kind, and the leading space shows that input is not trimmed.
  for (const char* miss : {"", "U", "UAL", "ZZ", " UA"})
    EXPECT_FALSE(QelAirlines::airlineByIata(miss).has_value()) << miss;
  for (const char* miss : {"UA", "UALX", "ZZZ"})
    EXPECT_FALSE(QelAirlines::airlineByIcao(miss).has_value()) << miss;
}

TEST(Airlines, TableHasItsRowsInOrderWithUniqueCodes) {
  const auto rows = QelAirlines::airlines();
  // Fatal on mismatch, because the fixed indexes below would otherwise read past a shorter table.
  ASSERT_EQ(rows.size(), 110u);
  EXPECT_EQ(rows.front(), (QelAirlines::Airline{"AA", "AAL", "American"}));
  EXPECT_EQ(rows[27], (QelAirlines::Airline{"5X", "UPS", "UPS"}));
  EXPECT_EQ(rows[52], (QelAirlines::Airline{"AR", "ARG", "Aerol\xC3\xADneas Argentinas"}));
  EXPECT_EQ(rows.back(), (QelAirlines::Airline{"VA", "VOZ", "Virgin Australia"}));
  std::set<std::string> iata, icao;
  std::unordered_set<QelAirlines::Airline> all;
  for (const auto& a : rows) {
    EXPECT_TRUE(iata.insert(a.iata).second) << a.iata;
    EXPECT_TRUE(icao.insert(a.icao).second) << a.icao;
    all.insert(a);
    // Every row is found through both of its codes.
    EXPECT_EQ(QelAirlines::airlineByIata(a.iata), a);
    EXPECT_EQ(QelAirlines::airlineByIcao(a.icao), a);
  }
  // The codes were just shown to be unique, so a smaller set would mean that equality merges
  // different rows.
  EXPECT_EQ(all.size(), rows.size());
}
