/*
 * Checks how a ship identity number is split into a kind and a three-digit country code, and how
 * that code maps to a country name. The prefix decides the kind and also where the code starts;
 * text that fits no special prefix counts as a ship.
 */
#include "texts/mmsi.h"

#include <gtest/gtest.h>

namespace {

TEST(Mmsi, KindAndMidFromThePrefix) {
  using K = QelMmsi::Kind;
  // 111232123 skips "111" and reads 232, while "1112" is too short for a code. 123 and 800 lie
  // outside 200 to 799 and give none, and neither do non-ASCII characters.
  const std::tuple<const char*, K, std::optional<int>> cases[] = {
      {"970123456", K::searchAndRescueTransmitter, std::nullopt},
      {"972123456", K::manOverboard, std::nullopt},
      {"974123456", K::epirb, std::nullopt},
      {"111232123", K::sarAircraft, 232},
      {"1112", K::sarAircraft, std::nullopt},
      {"002321234", K::coastStation, 232},
      {"023212345", K::groupOfShips, 232},
      {"992351234", K::aidToNavigation, 235},
      {"982351234", K::auxiliaryCraft, 235},
      {"211123456", K::ship, 211},
      {"123456789", K::ship, std::nullopt},
      {"81", K::ship, std::nullopt},
      {"", K::ship, std::nullopt},
      {"8001", K::ship, std::nullopt},
      {"é21123", K::ship, std::nullopt},
      {"99é235", K::aidToNavigation, std::nullopt},
  };
  for (const auto& [text, kind, mid] : cases) {
    const QelMmsi mmsi{text};
    EXPECT_EQ(mmsi.value, text);
    EXPECT_EQ(mmsi.kind, kind) << text;
    EXPECT_EQ(mmsi.mid, mid) << text;
  }
}

TEST(Mmsi, FlagCountriesAndKindTitles) {
  const std::pair<std::optional<int>, std::optional<std::string_view>> flags[] = {
      {201, "Albania"},          {209, "Cyprus"},        {210, "Cyprus"},
      {217, std::nullopt},       {232, "United Kingdom"}, {235, "United Kingdom"},
      {271, "Türkiye"},          {306, "Curaçao"},        {366, "United States"},
      {369, "United States"},    {501, "Adélie Land"},    {619, "Côte d'Ivoire"},
      {668, "São Tomé and Príncipe"}, {775, "Venezuela"}, {799, std::nullopt},
      {std::nullopt, std::nullopt}};
  for (const auto& [mid, name] : flags) EXPECT_EQ(midCountryName(mid), name) << mid.value_or(-1);

  int named = 0;
  // Guards the country table's size: adding or removing an entry means changing the total below.
  for (int mid = 200; mid <= 799; ++mid) named += midCountryName(mid).has_value();
  EXPECT_EQ(named, 292);

  // Parsing takes the display title, and case matters.
  EXPECT_EQ(qelFromString<QelMmsi::Kind>("Ship"), QelMmsi::Kind::ship);
  EXPECT_EQ(qelFromString<QelMmsi::Kind>("ship"), std::nullopt);
  EXPECT_EQ(qelToString(QelMmsi::Kind::searchAndRescueTransmitter), "AIS-SART");
}

}  // namespace
