/*
 * Turns the numeric codes and call signs of OGN traffic into words for display. The numeric
 * look-ups check the range and then read a fixed table; most answer an unknown code with a text
 * that holds its number, while the short aircraft name gives nothing. ognDeviceFamily works on
 * text instead: it compares the destination call with a table and turns to the sender's prefix
 * only for the general call "APRS".
 */
#include "texts/ogn_vocabulary.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace ogn_vocabulary_detail {

// Indexed directly by code, 0 to 15; the size has to match the range check in ognAircraftTypeName.
constexpr std::array<std::string_view, 16> kAircraftTypes = {"Unknown (0)",
                                                             "Glider or motor glider",
                                                             "Tow plane",
                                                             "Helicopter or gyrocopter",
                                                             "Skydiver or parachute",
                                                             "Drop plane",
                                                             "Hang glider",
                                                             "Paraglider",
                                                             "Piston aircraft",
                                                             "Jet or turboprop",
                                                             "Unknown",
                                                             "Balloon",
                                                             "Airship",
                                                             "Drone",
                                                             "Reserved (14)",
                                                             "Static obstacle"};

// Indexed by code minus 1; empty where a type has no short wording.
constexpr std::array<std::string_view, 15> kShortAircraftTypes = {
    "Glider",      "Tow plane",  "Helicopter",      "Skydiver", "Drop plane",
    "Hang glider", "Paraglider", "Piston aircraft", "Jet",      "",
    "Balloon",     "Airship",    "Drone",           "",         "Obstacle"};

constexpr std::array<std::string_view, 4> kAddressTypes = {"Random or unknown", "ICAO", "FLARM",
                                                           "OGN tracker"};

// Codes start at 1, so the index is the code minus 1.
constexpr std::array<std::string_view, 6> kCategories = {
    "Glider or motor glider", "Plane", "Ultralight", "Helicopter", "Drone", "Other"};

// Destination calls in the order they are compared; an empty family means "no family".
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kFamilies = {{
    {"OGFLR", ""},
    {"OGFLR6", ""},
    {"OGFLR7", ""},
    {"OGNTRK", "OGN tracker"},
    {"OGADSL", "ADS-L"},
    {"OGNFNT", "FANET"},
    {"OGPAW", "PilotAware"},
    {"OGNSDR", "OGN receiver"},
    {"OGNSXR", "OGNbase receiver"},
    {"OGNDVS", "Davis weather station"},
    {"OGADSB", "ADS-B via OGN"},
    {"OGNSKY", "SafeSky"},
    {"OGCAPT", "Capturs"},
    {"OGFLYM", "Flymaster"},
    {"OGINRE", "inReach"},
    {"OGNINRE", "inReach"},
    {"OGLT24", "LiveTrack24"},
    {"OGNMTK", "Microtrak"},
    {"OGNAVI", "Naviter"},
    {"OGSKYL", "SkyLines"},
    {"OGSPID", "Spidertracks"},
    {"OGSPOT", "SPOT"},
    {"OGMLAT", "MLAT"},
}};

// Only the first three characters count, in either case: "paw123" gives "PilotAware". An unknown
// prefix gives nothing.
std::optional<std::string> familyOfSender(std::string_view sender) {
  if (sender.size() < 3) return std::nullopt;
  const std::string prefix = qelAsciiUpper(sender.substr(0, 3));
  if (prefix == "PAW") return "PilotAware";
  if (prefix == "OGN") return "OGN tracker";
  if (prefix == "FNT") return "FANET";
  return std::nullopt;
}

}  // namespace ogn_vocabulary_detail

namespace ogn_vocab_d = ogn_vocabulary_detail;

std::string ognAircraftTypeName(int64_t type) {
  // The test must precede the cast to size_t, where a negative code would become a huge index.
  // Code 16 gives "Type 16".
  if (type < 0 || type > 15) return "Type " + std::to_string(type);
  return std::string(ogn_vocab_d::kAircraftTypes[size_t(type)]);
}

// Gives nothing for 0 and out-of-range codes, and also for 10 and 14, whose table entries are
// empty. Code 3 reads index 2, "Helicopter".
std::optional<std::string> ognAircraftTypeShortName(int64_t type) {
  if (type < 1 || type > 15) return std::nullopt;
  const std::string_view text = ogn_vocab_d::kShortAircraftTypes[size_t(type - 1)];
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string ognAddressTypeName(int64_t type) {
  if (type < 0 || type > 3) return "Type " + std::to_string(type);
  return std::string(ogn_vocab_d::kAddressTypes[size_t(type)]);
}

std::string ognDeviceCategoryName(int64_t category) {
  if (category < 1 || category > 6) return "Category " + std::to_string(category);
  return std::string(ogn_vocab_d::kCategories[size_t(category - 1)]);
}

std::string ognRegisteredAddressTypeName(std::string_view kind) {
  const std::string upper = qelAsciiUpper(kind);
  if (upper == "F") return "FLARM address";
  if (upper == "I") return "ICAO address";
  if (upper == "O") return "OGN tracker address";
  // An unknown kind is returned as it came, not in the upper-case form used for comparing.
  return std::string(kind);
}

std::optional<std::string> ognDeviceFamily(std::string_view destination, std::string_view sender) {
  const std::string call = qelAsciiUpper(destination);
  for (const auto& [known, family] : ogn_vocab_d::kFamilies) {
    // The whole call must match, not just its start, which is why OGFLR, OGFLR6 and OGFLR7 each
    // have an entry.
    if (call != known) continue;
    // A known call without a family ends here with nothing; falling through would show the raw
    // call as if it were a family name.
    if (family.empty()) return std::nullopt;
    return std::string(family);
  }
  if (call == "APRS") return ogn_vocab_d::familyOfSender(sender);
  // A destination that is not in the table serves as its own family name, in its original case.
  return std::string(destination);
}
