/*
 * Holds the lookups that turn APRS codes into readable text to tables of codes and expected
 * wording. A test loops over its table, so a new case is a new row, and the failure message
 * carries the code or index because the rows share one assertion. Unknown input is met in three
 * ways: an empty optional for the SSID, the code itself for text codes, and an entry from one end
 * of the table for numbers.
 */
#include "texts/aprs_vocabulary.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace aprs_vocabulary_test {

TEST(AprsVocabulary, SsidMeaningsAndTheirRange) {
  // Both ends are tested just past the edge: 15 still has a meaning, while 16 and -1 give nullopt
  // instead of a fallback text. The expected values are optionals, so a missing meaning and an
  // empty string do not compare equal.
  const std::pair<int64_t, std::optional<std::string>> cases[] = {
      {0, "primary station"},
      {1, "additional station"},
      {2, "additional station"},
      {3, "additional station"},
      {4, "additional station"},
      {5, "other networks (D-Star, phones)"},
      {6, "special activity, satellites, camping"},
      {7, "handheld"},
      {8, "boat, RV or second mobile"},
      {9, "primary mobile"},
      {10, "Internet, iGate, EchoLink, Winlink"},
      {11, "balloon, aircraft, spacecraft"},
      {12, "one-way tracker, APRStt, DTMF"},
      {13, "weather station"},
      {14, "trucker"},
      {15, "additional station"},
      {16, std::nullopt},
      {-1, std::nullopt},
  };
  for (const auto& [ssid, meaning] : cases) EXPECT_EQ(ssidMeaning(ssid), meaning) << ssid;
}

TEST(AprsVocabulary, TextCodeTablesPassUnknownCodesThroughExactly) {
  using Lookup = std::function<std::string(std::string_view)>;
  // Matching is exact in case, which the near misses guard. W and w both name WinAPRS, but only
  // capital X is X-APRS, so x comes back as x; U2k is known while U2K is not; qAR and qAr differ
  // in meaning. Wrapping the functions in Lookup lets one table mix four of them.
  const std::tuple<Lookup, const char*, const char*> cases[] = {
      {weatherSoftwareName, "d", "APRSdos"},
      {weatherSoftwareName, "M", "MacAPRS"},
      {weatherSoftwareName, "P", "pocketAPRS"},
      {weatherSoftwareName, "S", "APRS+SA"},
      {weatherSoftwareName, "W", "WinAPRS"},
      {weatherSoftwareName, "w", "WinAPRS"},
      {weatherSoftwareName, "X", "X-APRS"},
      {weatherSoftwareName, "x", "x"},
      {weatherSoftwareName, "D", "D"},
      {weatherUnitName, "Dvs", "Davis"},
      {weatherUnitName, "HKT", "Heathkit"},
      {weatherUnitName, "PIC", "PIC device"},
      {weatherUnitName, "RSW", "Radio Shack"},
      {weatherUnitName, "U-II", "Ultimeter U-II, auto mode"},
      {weatherUnitName, "U2R", "Ultimeter U-II, remote mode"},
      {weatherUnitName, "U2k", "Ultimeter 500 or 2000"},
      {weatherUnitName, "U2kr", "Ultimeter logger, remote"},
      {weatherUnitName, "U5", "Ultimeter 500"},
      {weatherUnitName, "Upkm", "Ultimeter, packet mode"},
      {weatherUnitName, "U2K", "U2K"},
      {weatherUnitName, "", ""},
      {qConstructMeaning, "qAR", "gated from radio by a two-way iGate"},
      {qConstructMeaning, "qAO", "gated from radio by a receive-only iGate"},
      {qConstructMeaning, "qAC", "sent by a client on the Internet"},
      {qConstructMeaning, "qAS", "passed on by a server"},
      {qConstructMeaning, "qAX", "from an unverified client"},
      {qConstructMeaning, "qAU", "sent over UDP"},
      {qConstructMeaning, "qAo", "gated from radio, on behalf of another station"},
      {qConstructMeaning, "qAr", "gated from radio, the iGate not named in the path"},
      {qConstructMeaning, "qAI", "traced through the servers"},
      {qConstructMeaning, "qAZ", "not to be passed on"},
      {qConstructMeaning, "qar", "qar"},
      {aprsDataTypeName, "micE", "Mic-E"},
      {aprsDataTypeName, "nwsBulletin", "NWS bulletin"},
      {aprsDataTypeName, "telemetryDefinition", "telemetry definition"},
      {aprsDataTypeName, "directedQuery", "directed query"},
      {aprsDataTypeName, "userDefined", "user-defined"},
      {aprsDataTypeName, "rawNmea", "NMEA"},
      {aprsDataTypeName, "thirdParty", "third party"},
      {aprsDataTypeName, "peetBros", "Peet Bros"},
      {aprsDataTypeName, "ultimeter", "Ultimeter"},
      {aprsDataTypeName, "micETelemetry", "Mic-E telemetry"},
      {aprsDataTypeName, "micERev0", "Mic-E rev 0"},
      {aprsDataTypeName, "maidenheadBeacon", "grid beacon"},
      {aprsDataTypeName, "positionAfterText", "position after text"},
      {aprsDataTypeName, "weather", "weather"},
      {aprsDataTypeName, "MicE", "MicE"},
  };
  for (const auto& [lookup, code, text] : cases) EXPECT_EQ(lookup(code), text) << code;
}

TEST(AprsVocabulary, NumberTablesClampOutOfRangeCodes) {
  using Lookup = std::function<std::string(int64_t)>;
  // Out-of-range codes do not all land at the same end. For micEPathCodeText both 16 and -1 read
  // as 15, and for dfQualityText both 10 and -1 read as 9, whereas areaColourName takes 99 to 15
  // but -3 to 0. One shared clamp for the three would break a row. The colours from 8 to 15 are
  // dim forms of those eight lower: 12 - 8 = 4, Red, hence Dim red.
  const std::tuple<Lookup, int64_t, const char*> cases[] = {
      {micEPathCodeText, 0, "0, the station's own path"},
      {micEPathCodeText, 1, "1, WIDE1-1"},
      {micEPathCodeText, 3, "3, WIDE3-3"},
      {micEPathCodeText, 7, "7, WIDE7-7"},
      {micEPathCodeText, 8, "8, north"},
      {micEPathCodeText, 9, "9, south"},
      {micEPathCodeText, 10, "10, east"},
      {micEPathCodeText, 11, "11, west"},
      {micEPathCodeText, 12, "12, north WIDE"},
      {micEPathCodeText, 13, "13, south WIDE"},
      {micEPathCodeText, 14, "14, east WIDE"},
      {micEPathCodeText, 15, "15, west WIDE"},
      {micEPathCodeText, 16, "15, west WIDE"},
      {micEPathCodeText, -1, "15, west WIDE"},
      {areaColourName, 0, "Black"},
      {areaColourName, 1, "Blue"},
      {areaColourName, 2, "Green"},
      {areaColourName, 3, "Cyan"},
      {areaColourName, 4, "Red"},
      {areaColourName, 5, "Violet"},
      {areaColourName, 6, "Yellow"},
      {areaColourName, 7, "Grey"},
      {areaColourName, 8, "Dim black"},
      {areaColourName, 12, "Dim red"},
      {areaColourName, 15, "Dim grey"},
      {areaColourName, 99, "Dim grey"},
      {areaColourName, -3, "Black"},
      {dfQualityText, 0, "useless"},
      {dfQualityText, 1, "under 240°"},
      {dfQualityText, 2, "under 120°"},
      {dfQualityText, 3, "under 64°"},
      {dfQualityText, 4, "under 32°"},
      {dfQualityText, 5, "under 16°"},
      {dfQualityText, 6, "under 8°"},
      {dfQualityText, 7, "under 4°"},
      {dfQualityText, 8, "under 2°"},
      {dfQualityText, 9, "under 1°"},
      {dfQualityText, 10, "under 1°"},
      {dfQualityText, -1, "under 1°"},
  };
  for (const auto& [lookup, code, text] : cases) EXPECT_EQ(lookup(code), text) << code;
}

TEST(AprsVocabulary, AreaShapesShareTheLineName) {
  // Indexes 5 to 9 repeat the shapes of 0 to 4 in filled form, except that a line has nothing to
  // fill, so 1 and 6 share one name.
  const char* expected[] = {
      "Circle",        "Line", "Ellipse",        "Triangle",        "Box",
      "Filled circle", "Line", "Filled ellipse", "Filled triangle", "Filled box"};
  // The size of the table under test bounds the loop, so expected has to gain an entry whenever
  // areaShapeNames does.
  for (size_t i = 0; i < areaShapeNames.size(); ++i) EXPECT_EQ(areaShapeNames[i], expected[i]) << i;
}

}  // namespace aprs_vocabulary_test
