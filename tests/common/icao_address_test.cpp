/*
 * Checks the 24-bit aircraft address type: which country a block table assigns to it, and how it
 * is read from and written as six hex digits. The country lookup takes the first matching row, so
 * the order of the table is part of its meaning and is tested along with its contents. Parsing
 * trims the ends and is then strict, and its result compares and hashes by value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "common/icao_address.h"

namespace icao_address_test {

// Copies the name into a std::string so that the table below compares text, and an address in no
// row stays distinct from an empty name.
std::optional<std::string> countryOf(uint32_t value) {
  const auto c = QelIcaoAddress{value}.country();
  return c ? std::optional<std::string>(*c) : std::nullopt;
}

}  // namespace icao_address_test

TEST(IcaoAddress, CountryIsTheFirstRowHoldingTheAddress) {
  using icao_address_test::countryOf;
  // For 0x500000 both the San Marino row and the wider European row match; the narrower one
  // answers because it comes earlier. 0x500400 is past San Marino's end and falls to the wider
  // row.
  struct Case { uint32_t address; std::optional<std::string> country; } cases[] = {
      {0xA0003F, "United States"},
      {0x3C6444, "Germany"},
      {0x899000, "Taiwan"},
      // A State's block wins over the regional block that holds it.
      {0x500000, "San Marino"},
      {0x500400, "Unassigned, Europe and North Atlantic"},
      {0x600000, "Armenia"},
      {0x600400, "Unassigned, Middle East"},
      // ICAO's blocks inside the reserved block F00000-FFFFFF.
      {0xF00000, "ICAO, temporary"},
      {0xF07FFF, "ICAO, temporary"},
      {0xF08000, "Reserved"},
      {0xF09000, "ICAO, special use"},
      {0xF093FF, "ICAO, special use"},
      {0xF09400, "Reserved"},
      {0xFFFFFF, "Reserved"},
      // Inclusive bounds, and addresses in no row.
      {0x0043FF, "Zimbabwe"},
      {0x004400, std::nullopt},
      {0x000000, std::nullopt},
      {0x003FFF, std::nullopt},
      {0x290000, std::nullopt},
      {0x2FFFFF, std::nullopt},
      {0x701000, std::nullopt},
      {0x1000000, std::nullopt},  // made directly from a value beyond 24 bits
  };
  for (const auto& c : cases) EXPECT_EQ(countryOf(c.address), c.country) << std::hex << c.address;
}

TEST(IcaoAddress, CountryTableHoldsItsFourGroupsInOrder) {
  const auto rows = QelIcaoAddress::countryRanges();
  ASSERT_EQ(rows.size(), 200u);
  // number counts from 1, so row n is rows[n - 1].
  struct Row { size_t number; uint32_t start, end; const char* country; } expected[] = {
      {1, 0x700000, 0x700FFF, "Afghanistan"},
      {31, 0x096000, 0x0963FF, "Cabo Verde"},
      {41, 0x038000, 0x038FFF, "C\xC3\xB4te d'Ivoire"},
      {46, 0x720000, 0x727FFF, "North Korea"},
      {145, 0x09E000, 0x09E3FF, "S\xC3\xA3o Tom\xC3\xA9 and Pr\xC3\xADncipe"},
      {172, 0x4B8000, 0x4BFFFF, "T\xC3\xBCrkiye"},
      {187, 0x004000, 0x0043FF, "Zimbabwe"},
      {188, 0x899000, 0x8993FF, "Taiwan"},
      {189, 0xF00000, 0xF07FFF, "ICAO, temporary"},
      {190, 0xF09000, 0xF093FF, "ICAO, special use"},
      {191, 0x200000, 0x27FFFF, "Unassigned, Africa"},
      {197, 0xEC0000, 0xEFFFFF, "Unassigned, Caribbean"},
      {198, 0xB00000, 0xBFFFFF, "Reserved"},
      {200, 0xF00000, 0xFFFFFF, "Reserved"},
  };
  for (const auto& e : expected) {
    const auto& row = rows[e.number - 1];
    EXPECT_EQ(row.start, e.start) << e.number;
    EXPECT_EQ(row.end, e.end) << e.number;
    EXPECT_EQ(row.country, e.country) << e.number;
  }
  // Every State block answers for both of its own inclusive bounds.
  for (size_t i = 0; i < 188; ++i) {
    EXPECT_EQ(QelIcaoAddress{rows[i].start}.country(), rows[i].country) << i + 1;
    EXPECT_EQ(QelIcaoAddress{rows[i].end}.country(), rows[i].country) << i + 1;
  }
}

TEST(IcaoAddress, FromHexTakesExactlySixHexDigitsAfterTrimmingSpacesAndTabs) {
  // The last text starts with a no-break space in UTF-8, which is trimmed like a space. Its
  // literal is split because a \x escape would otherwise swallow the "3C6444" after it.
  for (const char* good : {"3C6444", "3c6444", " 3C6444\t", "\t\t3c6444  ", "\xC2\xA0" "3C6444"})
    EXPECT_EQ(QelIcaoAddress::fromHex(good), QelIcaoAddress{0x3C6444}) << good;
  EXPECT_EQ(QelIcaoAddress::fromHex("000000"), QelIcaoAddress{0});
  EXPECT_EQ(QelIcaoAddress::fromHex("ffffff"), QelIcaoAddress{0xFFFFFF});
  // Line breaks are not trimmed, and a sign or "0x" is refused even where the length comes to six.
  for (const char* bad : {"", "3C644", "3C64440", "3C644G", "3C6444\n", "\n3C6444", "3C 644",
                          "0x3C64", "+3C644", "-3C644", "3C6\xC3\xA9"})
    EXPECT_FALSE(QelIcaoAddress::fromHex(bad).has_value()) << bad;
  // Six bytes long, so the NUL itself must be refused as a digit. The literal is split so that \0
  // and 44 don't merge into the octal escape \044.
  EXPECT_FALSE(QelIcaoAddress::fromHex(std::string("3C6\0" "44", 6)).has_value());
}

TEST(IcaoAddress, WritesSixHexDigitsComparesAndHashesByValue) {
  EXPECT_EQ(QelIcaoAddress{0x3C6444}.hexText(), "3C6444");
  // The leading zero is kept, so the text is six digits for small values too and can be read back
  // by fromHex.
  EXPECT_EQ(QelIcaoAddress{0x0B03E8}.hexText(), "0B03E8");
  EXPECT_EQ(QelIcaoAddress{0}.lowerHexText(), "000000");
  EXPECT_EQ(QelIcaoAddress{0xABCDEF}.lowerHexText(), "abcdef");
  EXPECT_EQ(QelIcaoAddress::fromHex(QelIcaoAddress{0xA0003F}.lowerHexText()), QelIcaoAddress{0xA0003F});
  std::unordered_set<QelIcaoAddress> set{QelIcaoAddress{1}, QelIcaoAddress{1}, QelIcaoAddress{2}};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_NE(QelIcaoAddress{1}, QelIcaoAddress{2});
}
