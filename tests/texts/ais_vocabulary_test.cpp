/*
 * Checks the functions that turn AIS number codes into English names. Each test walks tables of
 * codes and expected texts and calls the functions directly, with no fixture and no shared state,
 * so rows and tests can stand in any order. The tables mix ordinary codes with negative and too
 * large ones, because an unknown number must still give a readable text.
 */
#include "texts/ais_vocabulary.h"

#include <gtest/gtest.h>

namespace {

TEST(AisVocabulary, ShipTypes) {
  // The last digit picks the hazard category: 71 ends in 1 and gives A, 84 ends in 4 and gives D,
  // while 25 and 79 carry none. The short name drops the category and other detail. Reserved codes
  // keep their number in both names, sign included, so -71 must not be read as a cargo code.
  const std::tuple<int64_t, const char*, const char*> cases[] = {
      {0, "Not available", "Not available"},
      {20, "Wing in ground", "Wing in ground"},
      {24, "Wing in ground, hazardous category D", "Wing in ground"},
      {25, "Wing in ground", "Wing in ground"},
      {30, "Fishing", "Fishing"},
      {32, "Towing, long or wide", "Towing"},
      {33, "Dredging or underwater operations", "Dredging or underwater operations"},
      {37, "Pleasure craft", "Pleasure craft"},
      {38, "Reserved (38)", "Reserved (38)"},
      {45, "High speed craft", "High speed craft"},
      {51, "Search and rescue vessel", "Search and rescue vessel"},
      {55, "Law enforcement", "Law enforcement"},
      {56, "Reserved (56)", "Reserved (56)"},
      {59, "Noncombatant ship", "Noncombatant ship"},
      {60, "Passenger", "Passenger"},
      {71, "Cargo, hazardous category A", "Cargo"},
      {79, "Cargo", "Cargo"},
      {82, "Tanker, hazardous category B", "Tanker"},
      {84, "Tanker, hazardous category D", "Tanker"},
      {93, "Other, hazardous category C", "Other"},
      {100, "Reserved (100)", "Reserved (100)"},
      {-71, "Reserved (-71)", "Reserved (-71)"},
      {15, "Reserved (15)", "Reserved (15)"},
  };
  for (const auto& [code, name, shortName] : cases) {
    EXPECT_EQ(shipTypeName(code), name) << code;
    EXPECT_EQ(shipTypeShortName(code), shortName) << code;
  }
}

TEST(AisVocabulary, AidsStatusDevicesAndMessages) {
  const std::pair<int64_t, const char*> aids[] = {
      {0, "Unspecified"}, {2, "RACON"}, {16, "Beacon, preferred channel starboard hand"},
      {24, "Port hand mark"}, {31, "Light vessel, LANBY or rig"}, {32, "Unknown (32)"},
      {-1, "Unknown (-1)"}};
  for (const auto& [code, name] : aids) EXPECT_EQ(aidToNavigationTypeName(code), name);

  // Codes without a usable meaning still have a long name, but their short name is nullopt rather
  // than an empty string, so a caller can tell that there is nothing to show.
  const std::tuple<int64_t, const char*, std::optional<std::string>> status[] = {
      {0, "Under way using engine", "Under way"},
      {3, "Restricted manoeuvrability", "Restricted"},
      {4, "Constrained by draught", "Deep draught"},
      {9, "Reserved (high speed craft)", std::nullopt},
      {12, "Pushing ahead or towing alongside", "Pushing"},
      {13, "Reserved", std::nullopt},
      {14, "AIS-SART, MOB or EPIRB active", "Distress"},
      {15, "Undefined", std::nullopt},
      {-1, "Undefined", std::nullopt}};
  for (const auto& [code, name, shortName] : status) {
    EXPECT_EQ(navigationStatusName(code), name);
    EXPECT_EQ(navigationStatusShortName(code), shortName);
  }

  // Code 15 has a name although 9 and 16 on either side are reserved, so a plain upper limit on
  // the code would not do.
  const std::pair<int64_t, const char*> devices[] = {
      {0, "Undefined"}, {3, "GPS and GLONASS"}, {8, "Galileo"}, {9, "Reserved (9)"},
      {15, "Internal GNSS"}, {16, "Reserved (16)"}};
  for (const auto& [code, name] : devices) EXPECT_EQ(fixDeviceName(code), name);

  // 0 and 28 lie just outside the named numbers and fall back to a text that holds the number.
  const std::pair<int64_t, const char*> messages[] = {
      {1, "Position report"}, {18, "Class B position report"}, {21, "Aid to navigation report"},
      {27, "Long range position report"}, {0, "Message type 0"}, {28, "Message type 28"}};
  for (const auto& [number, name] : messages) EXPECT_EQ(aisMessageTypeName(number), name);
}

}  // namespace
