/*
 * Checks the tables that turn OGN codes into words: aircraft types, address types, device
 * categories, registered address kinds and device families. Each test runs code and text pairs
 * through one or two lookups. Unknown codes mostly come back as visible text with the number or
 * the original string, while nullopt is used where a caller should leave the part out.
 */
#include "texts/ogn_vocabulary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ogn_vocabulary_test {

TEST(OgnVocabulary, AircraftTypesInBothWordings) {
  // The long name exists for any number, even -1 or 16. The short name is missing for 0, 10, 14
  // and values out of range, so a summary built from it can skip the type.
  const std::tuple<int64_t, const char*, std::optional<std::string>> cases[] = {
      {0, "Unknown (0)", std::nullopt},
      {1, "Glider or motor glider", "Glider"},
      {2, "Tow plane", "Tow plane"},
      {3, "Helicopter or gyrocopter", "Helicopter"},
      {4, "Skydiver or parachute", "Skydiver"},
      {5, "Drop plane", "Drop plane"},
      {6, "Hang glider", "Hang glider"},
      {7, "Paraglider", "Paraglider"},
      {8, "Piston aircraft", "Piston aircraft"},
      {9, "Jet or turboprop", "Jet"},
      {10, "Unknown", std::nullopt},
      {11, "Balloon", "Balloon"},
      {12, "Airship", "Airship"},
      {13, "Drone", "Drone"},
      {14, "Reserved (14)", std::nullopt},
      {15, "Static obstacle", "Obstacle"},
      {16, "Type 16", std::nullopt},
      {-1, "Type -1", std::nullopt},
  };
  for (const auto& [type, name, shortName] : cases) {
    EXPECT_EQ(ognAircraftTypeName(type), name) << type;
    EXPECT_EQ(ognAircraftTypeShortName(type), shortName) << type;
  }
}

TEST(OgnVocabulary, AddressTypesCategoriesAndRegisteredKinds) {
  const std::pair<int64_t, const char*> addressTypes[] = {
      {0, "Random or unknown"}, {1, "ICAO"}, {2, "FLARM"}, {3, "OGN tracker"}, {7, "Type 7"}};
  for (const auto& [code, text] : addressTypes) EXPECT_EQ(ognAddressTypeName(code), text) << code;

  // Named categories run from 1 to 6; the values on either side, 0 and 7, show the number.
  const std::pair<int64_t, const char*> categories[] = {{1, "Glider or motor glider"},
                                                        {2, "Plane"},
                                                        {3, "Ultralight"},
                                                        {4, "Helicopter"},
                                                        {5, "Drone"},
                                                        {6, "Other"},
                                                        {0, "Category 0"},
                                                        {7, "Category 7"}};
  for (const auto& [code, text] : categories) EXPECT_EQ(ognDeviceCategoryName(code), text) << code;

  // Only a single letter is translated, in either case. Anything else, such as "Ff" or empty text,
  // is returned unchanged.
  const std::pair<const char*, const char*> kinds[] = {{"F", "FLARM address"},
                                                       {"f", "FLARM address"},
                                                       {"I", "ICAO address"},
                                                       {"i", "ICAO address"},
                                                       {"O", "OGN tracker address"},
                                                       {"o", "OGN tracker address"},
                                                       {"x", "x"},
                                                       {"Ff", "Ff"},
                                                       {"", ""}};
  for (const auto& [kind, text] : kinds)
    EXPECT_EQ(ognRegisteredAddressTypeName(kind), text) << kind;
}

TEST(OgnVocabulary, DeviceFamilyFromTheDestinationCall) {
  // The destination call is compared without regard to case and decides first. FLARM calls, with
  // or without a digit at the end, give nullopt, whereas an unknown call such as "OGnew" is
  // returned as written. Only the generic "APRS" call turns to the sender's three-letter prefix:
  // "fnt1234" gives FANET, while "PA" is too short to match and ICA names no family.
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"OGFLR", "FLR123456", std::nullopt},
      {"ogflr6", "FLR123456", std::nullopt},
      {"OGFLR7", "FLR123456", std::nullopt},
      {"OGNTRK", "x", "OGN tracker"},
      {"OGADSL", "x", "ADS-L"},
      {"OGNFNT", "x", "FANET"},
      {"ognfnt", "x", "FANET"},
      {"OGPAW", "x", "PilotAware"},
      {"OGNSDR", "x", "OGN receiver"},
      {"OGNSXR", "x", "OGNbase receiver"},
      {"OGNDVS", "x", "Davis weather station"},
      {"OGADSB", "x", "ADS-B via OGN"},
      {"OGNSKY", "x", "SafeSky"},
      {"OGCAPT", "x", "Capturs"},
      {"OGFLYM", "x", "Flymaster"},
      {"OGINRE", "x", "inReach"},
      {"OGNINRE", "x", "inReach"},
      {"OGLT24", "x", "LiveTrack24"},
      {"OGNMTK", "x", "Microtrak"},
      {"OGNAVI", "x", "Naviter"},
      {"OGSKYL", "x", "SkyLines"},
      {"OGSPID", "x", "Spidertracks"},
      {"OGSPOT", "x", "SPOT"},
      {"OGMLAT", "x", "MLAT"},
      {"OGnew", "x", "OGnew"},
      {"APRS", "PAW123", "PilotAware"},
      {"aprs", "fnt1234", "FANET"},
      {"APRS", "OGN5678", "OGN tracker"},
      {"APRS", "ICA3D1234", std::nullopt},
      {"APRS", "PA", std::nullopt},
  };
  // The sender is "x" in most rows to show that a specific call does not depend on it.
  for (const auto& [call, sender, family] : cases)
    EXPECT_EQ(ognDeviceFamily(call, sender), family) << call;
}

}  // namespace ogn_vocabulary_test
