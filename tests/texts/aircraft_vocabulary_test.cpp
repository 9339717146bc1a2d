/*
 * Checks the lookups that turn codes and field names from aircraft data into words. Most tests are
 * tables of input and exact text, and each includes inputs just outside the known set, because the
 * fallback differs by function: some return the input, some a fixed word such as "Reserved", and
 * some nothing. Matching is exact and case-sensitive except for emitter categories. The tests set
 * no locale and share no state, so they can run in any order.
 */
#include "texts/aircraft_vocabulary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace aircraft_vocabulary_test {

using Text = std::optional<std::string>;

TEST(AircraftVocabulary, EmitterCategories) {
  struct Row {
    const char* code;
    const char* description;
    Text name;
  };
  // The letter may be in either case, as a1, b7 and d0 show, but the length must be exactly two:
  // "A30", " A3" and "A" are not trimmed or cut to fit. A 0 after A to D means no information, and
  // other unlisted codes read "Reserved". In both situations the short name is absent while the
  // description always has text. Short names may repeat: A3 and A4 are both "Large".
  const Row rows[] = {
      {"A0", "No category information", std::nullopt},
      {"B0", "No category information", std::nullopt},
      {"C0", "No category information", std::nullopt},
      {"d0", "No category information", std::nullopt},
      {"A1", "Light, under 15,500 lb", "Light"},
      {"a1", "Light, under 15,500 lb", "Light"},
      {"A2", "Small, 15,500 to 75,000 lb", "Small"},
      {"A3", "Large, 75,000 to 300,000 lb", "Large"},
      {"A4", "High-vortex large, such as a B757", "Large"},
      {"A5", "Heavy, over 300,000 lb", "Heavy"},
      {"A6", "High performance, over 5 g and 400 kt", "High performance"},
      {"A7", "Rotorcraft", "Helicopter"},
      {"B1", "Glider or sailplane", "Glider"},
      {"B2", "Lighter than air", "Balloon"},
      {"B3", "Parachutist or skydiver", "Parachutist"},
      {"B4", "Ultralight, hang glider or paraglider", "Ultralight"},
      {"B6", "Unmanned aerial vehicle", "Drone"},
      {"b7", "Space or transatmospheric vehicle", "Spacecraft"},
      {"C1", "Surface emergency vehicle", "Emergency vehicle"},
      {"C2", "Surface service vehicle", "Ground vehicle"},
      {"C3", "Point obstacle", "Obstacle"},
      {"C4", "Cluster obstacle", "Obstacle"},
      {"C5", "Line obstacle", "Obstacle"},
      {"B5", "Reserved", std::nullopt},
      {"C6", "Reserved", std::nullopt},
      {"C7", "Reserved", std::nullopt},
      {"D1", "Reserved", std::nullopt},
      {"D7", "Reserved", std::nullopt},
      {"A8", "Reserved", std::nullopt},
      {"E1", "Reserved", std::nullopt},
      {"A", "Reserved", std::nullopt},
      {"A30", "Reserved", std::nullopt},
      {" A3", "Reserved", std::nullopt},
      {"", "Reserved", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(emitterCategoryDescription(row.code), row.description);
    EXPECT_EQ(emitterCategoryName(row.code), row.name);
  }
}

TEST(AircraftVocabulary, ReadsbAddressTypesMatchExactly) {
  // An unlisted type comes back unchanged, including "uat" and the empty text. Upper-case
  // ADSB_ICAO counts as unlisted, so unlike the categories these names are not folded to one case.
  const std::pair<const char*, const char*> rows[] = {
      {"adsb_icao", "ADS-B"},
      {"adsb_icao_nt", "ADS-B, no transponder"},
      {"adsr_icao", "ADS-R, rebroadcast from UAT"},
      {"tisb_icao", "TIS-B, from radar"},
      {"adsc", "ADS-C"},
      {"mlat", "MLAT"},
      {"other", "Other"},
      {"mode_s", "Mode S only, no position"},
      {"adsb_other", "ADS-B, anonymous address"},
      {"adsr_other", "ADS-R, anonymous address"},
      {"tisb_other", "TIS-B, non-ICAO address"},
      {"tisb_trackfile", "TIS-B, radar track number"},
      {"mode_ac", "Mode A/C"},
      {"unknown", "Unknown"},
      {"uat", "uat"},
      {"ADSB_ICAO", "ADSB_ICAO"},
      {"", ""},
  };
  for (const auto& [type, text] : rows) EXPECT_EQ(addressTypeDescription(type), text) << type;
}

TEST(AircraftVocabulary, UatQualifiersAndRelayBadges) {
  struct Row {
    const char* code;
    const char* description;
    const char* name;
    Text badge;
  };
  // Three functions are tested on the same code so that their tables stay in step. Only the types
  // relayed by a ground station carry a badge. The same code can read differently from
  // addressTypeDescription: tisb_icao is "TIS-B, from radar" there but may also be ADS-R here.
  // adsr_icao is known there and merely passed through here.
  const Row rows[] = {
      {"adsb_icao", "ADS-B from the aircraft, ICAO address (0)", "ADS-B", std::nullopt},
      {"adsb_other", "ADS-B from the aircraft, self-assigned address (1)", "ADS-B, anonymous",
       std::nullopt},
      {"tisb_icao", "TIS-B or ADS-R from a ground station, ICAO address (2)", "TIS-B or ADS-R",
       "TIS-B/ADS-R"},
      {"tisb_trackfile", "TIS-B from a ground station, radar track number (3)", "TIS-B radar track",
       "TIS-B"},
      {"vehicle", "Surface vehicle (4)", "Surface vehicle", std::nullopt},
      {"fixed_beacon", "Fixed ADS-B beacon (5)", "Fixed beacon", std::nullopt},
      {"adsr_other", "ADS-R from a ground station, non-ICAO address (6)", "ADS-R, non-ICAO",
       "ADS-R"},
      {"reserved", "Reserved (7)", "Reserved", std::nullopt},
      // readsb names outside the qualifier table pass through and carry no badge
      {"mlat", "mlat", "mlat", std::nullopt},
      {"adsr_icao", "adsr_icao", "adsr_icao", std::nullopt},
      {"uat", "uat", "uat", std::nullopt},
      {"TISB_ICAO", "TISB_ICAO", "TISB_ICAO", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(addressQualifierDescription(row.code), row.description);
    EXPECT_EQ(addressTypeName(row.code), row.name);
    EXPECT_EQ(addressTypeRelayBadge(row.code), row.badge);
  }
}

TEST(AircraftVocabulary, SpecialSquawks) {
  // Squawks are compared as complete text. 7501 does not take the meaning of 7500, and a trailing
  // blank in "7700 " is enough to miss. A code without a special meaning gives nothing rather than
  // a general word.
  const std::pair<const char*, Text> rows[] = {
      {"1200", "VFR"},
      {"1202", "VFR glider"},
      {"1255", "Firefighting"},
      {"1277", "Search and rescue"},
      {"7400", "Lost link, unmanned aircraft"},
      {"7500", "Unlawful interference"},
      {"7600", "Radio failure"},
      {"7700", "Emergency"},
      {"7777", "Military interceptor"},
      {"0000", std::nullopt},
      {"7501", std::nullopt},
      {"7700 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [squawk, meaning] : rows) EXPECT_EQ(squawkMeaning(squawk), meaning) << squawk;
}

TEST(AircraftVocabulary, DatabaseFlagsInBitOrder) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(databaseFlagNames(0), Names{});
  // 15 is 1 + 2 + 4 + 8, the four bits that have names, listed from the lowest up.
  EXPECT_EQ(databaseFlagNames(15), (Names{"Military", "Interesting", "PIA address", "LADD"}));
  EXPECT_EQ(databaseFlagNames(16), Names{});
  // 8 + 1 + 32 is 41. Bit 1 gives Military and bit 8 gives LADD, in bit order whatever the order
  // written, and 32 has no name and is ignored.
  EXPECT_EQ(databaseFlagNames(8 | 1 | 32), (Names{"Military", "LADD"}));
  // In two's complement -1 has all bits set, so the four names appear and the unnamed bits add
  // nothing.
  EXPECT_EQ(databaseFlagNames(-1), (Names{"Military", "Interesting", "PIA address", "LADD"}));
}

TEST(AircraftVocabulary, FieldNamesMapOnceEachInFirstOrder) {
  // Several fields share one word: lat, lon, nic and rc are all "position", and sil and sil_type
  // are both "SIL". These shared words are what the merging below relies on. "Lat" shows that case
  // matters and that unknown names pass through.
  const std::pair<const char*, const char*> single[] = {
      {"callsign", "callsign"},
      {"altitude", "altitude"},
      {"alt_baro", "altitude"},
      {"alt_geom", "geometric altitude"},
      {"gs", "ground speed"},
      {"ias", "indicated airspeed"},
      {"tas", "true airspeed"},
      {"mach", "Mach"},
      {"track", "track"},
      {"track_rate", "turn rate"},
      {"roll", "roll"},
      {"mag_heading", "magnetic heading"},
      {"true_heading", "true heading"},
      {"baro_rate", "barometric rate"},
      {"geom_rate", "geometric rate"},
      {"squawk", "squawk"},
      {"emergency", "emergency"},
      {"nav_qnh", "altimeter"},
      {"nav_altitude_mcp", "selected altitude"},
      {"nav_altitude_fms", "FMS altitude"},
      {"nav_heading", "selected heading"},
      {"nav_modes", "autopilot modes"},
      {"lat", "position"},
      {"lon", "position"},
      {"nic", "position"},
      {"rc", "position"},
      {"nic_baro", "NIC baro"},
      {"nac_p", "NACp"},
      {"nac_v", "NACv"},
      {"sil", "SIL"},
      {"sil_type", "SIL"},
      {"gva", "GVA"},
      {"sda", "SDA"},
      {"Lat", "Lat"},
  };
  for (const auto& [field, text] : single)
    EXPECT_EQ(fieldNamesText(std::vector<std::string>{field}), text) << field;

  // Repeats are judged by the resulting word, not by the field name: four different fields give
  // two words.
  EXPECT_EQ(fieldNamesText(std::vector<std::string>{"alt_baro", "altitude", "lat", "lon"}),
            "altitude, position");
  // Traced in order: rc gives position, foo stays foo, sil_type gives SIL, then lat, sil and the
  // second foo repeat words already present and are dropped. Unknown names are merged in the same
  // way as known ones.
  EXPECT_EQ(fieldNamesText(std::vector<std::string>{"rc", "foo", "sil_type", "lat", "sil", "foo"}),
            "position, foo, SIL");
  EXPECT_EQ(fieldNamesText(std::vector<std::string>{}), "");
}

TEST(AircraftVocabulary, QualityClassTexts) {
  // The index into each of these arrays is the class number, so the order of the entries matters
  // and a gap would shift all later classes.
  const char* nacp[] = {"unknown or 18.5 km or more",
                        "under 18.5 km",
                        "under 7.4 km",
                        "under 3.7 km",
                        "under 1.8 km",
                        "under 926 m",
                        "under 555 m",
                        "under 185 m",
                        "under 92 m",
                        "under 30 m",
                        "under 10 m",
                        "under 3 m"};
  const char* nacv[] = {"unknown or 10 m/s or more", "under 10 m/s", "under 3 m/s", "under 1 m/s",
                        "under 0.3 m/s"};
  const char* sil[] = {"unknown", "1 in 1,000 or better", "1 in 100,000 or better",
                       "1 in 10 million or better"};
  const char* gva[] = {"unknown or over 150 m", "under 150 m", "under 45 m"};
  const char* sda[] = {"unknown or no safety effect", "minor", "major", "hazardous"};
  // Builds the wanted text as the number, a comma and the class. A number below 0 or past the end
  // of the table becomes "reserved": with the five NACv entries, 4 gives "4, under 0.3 m/s" and 5
  // gives "5, reserved". The number itself is kept even then.
  const auto expected = [](int64_t value, const char* const* classes, size_t count) {
    const std::string cls = value >= 0 && size_t(value) < count ? classes[value] : "reserved";
    return std::to_string(value) + ", " + cls;
  };
  // The range reaches past both ends of each table. The longest, NACp, has 12 entries for 0 to 11,
  // so 12 and 13 still test its upper edge.
  for (int64_t value = -2; value <= 13; ++value) {
    SCOPED_TRACE(value);
    EXPECT_EQ(nacPositionText(value), expected(value, nacp, std::size(nacp)));
    EXPECT_EQ(nacVelocityText(value), expected(value, nacv, std::size(nacv)));
    EXPECT_EQ(silText(value, std::nullopt), expected(value, sil, std::size(sil)));
    EXPECT_EQ(gvaText(value), expected(value, gva, std::size(gva)));
    EXPECT_EQ(sdaText(value), expected(value, sda, std::size(sda)));
  }
  // Written out in full so that the reserved wording is also checked without going through the
  // expected lambda.
  EXPECT_EQ(nacPositionText(12), "12, reserved");
  EXPECT_EQ(nacPositionText(-1), "-1, reserved");
}

TEST(AircraftVocabulary, SilSupplementAndNicBaro) {
  using Sil = QelAircraft::SilType;
  EXPECT_EQ(silText(3, Sil::persample), "3, 1 in 10 million or better, per sample");
  EXPECT_EQ(silText(3, Sil::perhour), "3, 1 in 10 million or better, per flight hour");
  // An unknown supplement adds nothing, the same text as with no supplement at all.
  EXPECT_EQ(silText(3, Sil::unknown), "3, 1 in 10 million or better");
  // The supplement is added even to a reserved level, so the two parts are worked out separately.
  EXPECT_EQ(silText(7, Sil::perhour), "7, reserved, per flight hour");

  // Only the value 1 means cross-checked. Anything else, including the out-of-range 2 and -1, is
  // worded as not cross-checked with its number kept, and "reserved" is not used here.
  EXPECT_EQ(nicBaroText(1), "1, cross-checked");
  EXPECT_EQ(nicBaroText(0), "0, not cross-checked");
  EXPECT_EQ(nicBaroText(2), "2, not cross-checked");
  EXPECT_EQ(nicBaroText(-1), "-1, not cross-checked");
}

TEST(AircraftVocabulary, BaseStationTransmissionTypes) {
  // Types 1 to 8 have names. Numbers outside that range, including 0 and negative ones, become
  // "type" and the number, so an unexpected type still shows up in the counts.
  const std::pair<int64_t, const char*> rows[] = {
      {1, "identification"},
      {2, "surface position"},
      {3, "airborne position"},
      {4, "velocity"},
      {5, "surveillance altitude"},
      {6, "surveillance identity"},
      {7, "air-to-air"},
      {8, "all-call"},
      {9, "type 9"},
      {0, "type 0"},
      {-3, "type -3"},
  };
  for (const auto& [type, name] : rows) EXPECT_EQ(sbsMessageTypeName(type), name) << type;
}

}  // namespace aircraft_vocabulary_test
