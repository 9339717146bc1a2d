/*
 * Maps the codes and numbers of APRS packets to words through constant tables, with no state. Text
 * codes go through one shared linear look-up that hands back unlisted codes, so callers can detect
 * a miss by comparing. Numeric codes index their tables directly, which makes entry order part of
 * the data and requires each function to check or clamp the number first. Except for an SSID out
 * of range, every input gets a text.
 */
#include "texts/aprs_vocabulary.h"

#include <utility>

#include "common/text.h"

namespace aprs_vocabulary_detail {

using Entry = std::pair<std::string_view, std::string_view>;

// A code found in the table gives its text; any other comes back as given.
template <size_t N>
std::string lookUp(const std::array<Entry, N>& table, std::string_view code) {
  // Whole keys are compared, so "U2k" doesn't catch "U2kr" and table order has no effect while the
  // keys are distinct. The text is copied into a string the caller owns.
  for (const auto& [key, text] : table)
    if (key == code) return std::string(text);
  return std::string(code);
}

// The position is the SSID itself: entry 9 is "primary mobile". The repeated "additional station"
// entries hold their places and can't be merged.
constexpr std::array<std::string_view, 16> kSsidMeanings = {"primary station",
                                                            "additional station",
                                                            "additional station",
                                                            "additional station",
                                                            "additional station",
                                                            "other networks (D-Star, phones)",
                                                            "special activity, satellites, camping",
                                                            "handheld",
                                                            "boat, RV or second mobile",
                                                            "primary mobile",
                                                            "Internet, iGate, EchoLink, Winlink",
                                                            "balloon, aircraft, spacecraft",
                                                            "one-way tracker, APRStt, DTMF",
                                                            "weather station",
                                                            "trucker",
                                                            "additional station"};

// Upper and lower case W are separate keys with the same name, since the look-up doesn't fold
// case.
constexpr std::array<Entry, 7> kWeatherSoftware = {{
    {"d", "APRSdos"},
    {"M", "MacAPRS"},
    {"P", "pocketAPRS"},
    {"S", "APRS+SA"},
    {"W", "WinAPRS"},
    {"w", "WinAPRS"},
    {"X", "X-APRS"},
}};

constexpr std::array<Entry, 10> kWeatherUnits = {{
    {"Dvs", "Davis"},
    {"HKT", "Heathkit"},
    {"PIC", "PIC device"},
    {"RSW", "Radio Shack"},
    {"U-II", "Ultimeter U-II, auto mode"},
    {"U2R", "Ultimeter U-II, remote mode"},
    {"U2k", "Ultimeter 500 or 2000"},
    {"U2kr", "Ultimeter logger, remote"},
    {"U5", "Ultimeter 500"},
    {"Upkm", "Ultimeter, packet mode"},
}};

// Holds codes 8 to 15 only, so the index is the code less 8: code 10 reads entry 2, "10, east".
constexpr std::array<std::string_view, 8> kMicEPathCodes = {
    "8, north",       "9, south",       "10, east",      "11, west",
    "12, north WIDE", "13, south WIDE", "14, east WIDE", "15, west WIDE"};

// One set of eight serves both ranges; the dim colours 8 to 15 reuse it with the index lowered by
// 8.
constexpr std::array<std::string_view, 8> kColours = {"Black", "Blue",   "Green",  "Cyan",
                                                      "Red",   "Violet", "Yellow", "Grey"};

// Some keys differ only in the case of the last letter, such as "qAR" and "qAr", and mean
// different things. Folding case here would mix them up.
constexpr std::array<Entry, 10> kQConstructs = {{
    {"qAR", "gated from radio by a two-way iGate"},
    {"qAO", "gated from radio by a receive-only iGate"},
    {"qAC", "sent by a client on the Internet"},
    {"qAS", "passed on by a server"},
    {"qAX", "from an unverified client"},
    {"qAU", "sent over UDP"},
    {"qAo", "gated from radio, on behalf of another station"},
    {"qAr", "gated from radio, the iGate not named in the path"},
    {"qAI", "traced through the servers"},
    {"qAZ", "not to be passed on"},
}};

// Indexed by the quality digit, from "useless" at 0 to the narrowest bearing at 9.
constexpr std::array<std::string_view, 10> kDfQualities = {
    "useless",   "under 240°", "under 120°", "under 64°", "under 32°",
    "under 16°", "under 8°",   "under 4°",   "under 2°",  "under 1°"};

// Keys absent from this table are displayed as they are, so an entry is needed only where the key
// itself would read badly.
constexpr std::array<Entry, 13> kDataTypes = {{
    {"micE", "Mic-E"},
    {"nwsBulletin", "NWS bulletin"},
    {"telemetryDefinition", "telemetry definition"},
    {"directedQuery", "directed query"},
    {"userDefined", "user-defined"},
    {"rawNmea", "NMEA"},
    {"thirdParty", "third party"},
    {"peetBros", "Peet Bros"},
    {"ultimeter", "Ultimeter"},
    {"micETelemetry", "Mic-E telemetry"},
    {"micERev0", "Mic-E rev 0"},
    {"maidenheadBeacon", "grid beacon"},
    {"positionAfterText", "position after text"},
}};

}  // namespace aprs_vocabulary_detail

namespace aprs_vocab_d = aprs_vocabulary_detail;

std::optional<std::string> ssidMeaning(int64_t ssid) {
  // The range test has to precede the cast to size_t, which would turn a negative number into a
  // huge index.
  if (ssid < 0 || ssid > 15) return std::nullopt;
  return std::string(aprs_vocab_d::kSsidMeanings[size_t(ssid)]);
}

std::string weatherSoftwareName(std::string_view code) {
  return aprs_vocab_d::lookUp(aprs_vocab_d::kWeatherSoftware, code);
}

std::string weatherUnitName(std::string_view code) {
  return aprs_vocab_d::lookUp(aprs_vocab_d::kWeatherUnits, code);
}

std::string micEPathCodeText(int64_t code) {
  if (code == 0) return "0, the station's own path";
  if (code >= 1 && code <= 7) {
    // The number appears three times: code 3 becomes "3, WIDE3-3".
    const std::string n = std::to_string(code);
    return n + ", WIDE" + n + "-" + n;
  }
  if (code >= 8 && code <= 14) return std::string(aprs_vocab_d::kMicEPathCodes[size_t(code - 8)]);
  // Code 15 shares this line with negative codes and those above 15.
  return std::string(aprs_vocab_d::kMicEPathCodes.back());
}

std::string areaColourName(int64_t colour) {
  // Negative numbers are raised to 0 before the cast, so -3 reads "Black".
  if (colour < 8) return std::string(aprs_vocab_d::kColours[size_t(colour < 0 ? 0 : colour)]);
  // Colour 10 gives index 2, "Dim green"; 20 is first capped to 15, giving index 7, "Dim grey".
  const int64_t index = (colour > 15 ? 15 : colour) - 8;
  return "Dim " + qelAsciiLower(aprs_vocab_d::kColours[size_t(index)]);
}

std::string qConstructMeaning(std::string_view code) {
  return aprs_vocab_d::lookUp(aprs_vocab_d::kQConstructs, code);
}

std::string dfQualityText(int64_t quality) {
  // Handles the digits the table can't index, so -1 and 12 get the same text as 9.
  if (quality < 0 || quality > 9) return std::string(aprs_vocab_d::kDfQualities.back());
  return std::string(aprs_vocab_d::kDfQualities[size_t(quality)]);
}

std::string aprsDataTypeName(std::string_view key) {
  return aprs_vocab_d::lookUp(aprs_vocab_d::kDataTypes, key);
}
