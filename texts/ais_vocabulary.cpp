/*
 * Gives display words for the numeric codes of AIS messages. Most lookups use the code as an index
 * into a constant table through one checked accessor, which reports a miss as null, and each
 * public function then supplies its own fallback. Ship types work differently: codes with a name
 * of their own are tried first, then the tens digit picks a category and the units digit may add a
 * hazard class. Nothing is stored between calls.
 */
#include "texts/ais_vocabulary.h"

#include <array>
#include <string_view>

namespace ais_vocabulary_detail {

// A blank entry counts as a miss just like an index out of range, so a table can leave gaps
// without shifting later codes. The pointer refers to the table passed in, so it must be one that
// lives on, as the constants below do. Negative codes are rejected before the cast to size_t.
template <size_t N>
const std::string_view* at(const std::array<std::string_view, N>& names, int64_t index) {
  if (index < 0 || index >= int64_t(N) || names[size_t(index)].empty()) return nullptr;
  return &names[size_t(index)];
}

// The position in the list is the code, from 0 to 31, so inserting or removing an entry renames
// all codes after it.
constexpr std::array<std::string_view, 32> kAidTypes = {
    "Unspecified", "Reference point", "RACON", "Fixed offshore structure", "Spare",
    "Light, without sectors", "Light, with sectors", "Leading light, front", "Leading light, rear",
    "Beacon, cardinal north", "Beacon, cardinal east", "Beacon, cardinal south",
    "Beacon, cardinal west", "Beacon, port hand", "Beacon, starboard hand",
    "Beacon, preferred channel port hand", "Beacon, preferred channel starboard hand",
    "Beacon, isolated danger", "Beacon, safe water", "Beacon, special mark", "Cardinal mark north",
    "Cardinal mark east", "Cardinal mark south", "Cardinal mark west", "Port hand mark",
    "Starboard hand mark", "Preferred channel port hand", "Preferred channel starboard hand",
    "Isolated danger", "Safe water", "Special mark", "Light vessel, LANBY or rig"};

constexpr std::array<std::string_view, 15> kStatus = {
    "Under way using engine", "At anchor", "Not under command", "Restricted manoeuvrability",
    "Constrained by draught", "Moored", "Aground", "Engaged in fishing", "Under way sailing",
    "Reserved (high speed craft)", "Reserved (wing in ground)", "Towing astern",
    "Pushing ahead or towing alongside", "Reserved", "AIS-SART, MOB or EPIRB active"};

// Parallel to kStatus and indexed by the same code. Codes 9, 10 and 13, reserved in the long
// table, are blank here so that they yield no short name.
constexpr std::array<std::string_view, 15> kStatusShort = {
    "Under way", "At anchor", "Not under command", "Restricted", "Deep draught", "Moored",
    "Aground", "Fishing", "Sailing", "", "", "Towing", "Pushing", "", "Distress"};

// Codes 9 to 14 are blank and hold the place before 15; fixDeviceName words them as reserved.
constexpr std::array<std::string_view, 16> kFixDevices = {
    "Undefined", "GPS", "GLONASS", "GPS and GLONASS", "Loran-C", "Chayka",
    "Integrated navigation system", "Surveyed", "Galileo", "", "", "", "", "", "", "Internal GNSS"};

// Message numbers start at 1, so index 0 is a blank filler that keeps each number equal to its
// index.
constexpr std::array<std::string_view, 28> kMessageTypes = {
    "",
    "Position report",
    "Position report, assigned",
    "Position report, interrogated",
    "Base station report",
    "Static and voyage data",
    "Binary addressed message",
    "Binary acknowledge",
    "Binary broadcast message",
    "SAR aircraft position report",
    "UTC inquiry",
    "UTC response",
    "Addressed safety message",
    "Safety acknowledge",
    "Broadcast safety message",
    "Interrogation",
    "Assignment mode command",
    "DGNSS broadcast",
    "Class B position report",
    "Class B extended position report",
    "Data link management",
    "Aid to navigation report",
    "Channel management",
    "Group assignment command",
    "Static data report",
    "Single slot binary message",
    "Multiple slot binary message",
    "Long range position report"};

// Names for single codes that do not follow the scheme of tens and units. An empty view tells
// shipTypeName to go on to the category.
std::string_view ownName(int64_t code) {
  switch (code) {
    case 0: return "Not available";
    case 30: return "Fishing";
    case 31: return "Towing";
    case 32: return "Towing, long or wide";
    case 33: return "Dredging or underwater operations";
    case 34: return "Diving operations";
    case 35: return "Military operations";
    case 36: return "Sailing";
    case 37: return "Pleasure craft";
    case 50: return "Pilot vessel";
    case 51: return "Search and rescue vessel";
    case 52: return "Tug";
    case 53: return "Port tender";
    case 54: return "Anti-pollution equipment";
    case 55: return "Law enforcement";
    case 58: return "Medical transport";
    case 59: return "Noncombatant ship";
    default: return {};
  }
}

// Tens 3 and 5 have no entry because their named codes are all in ownName; the rest of those
// decades, such as 38 or 56, end up as reserved.
std::string_view category(int64_t tens) {
  switch (tens) {
    case 2: return "Wing in ground";
    case 4: return "High speed craft";
    case 6: return "Passenger";
    case 7: return "Cargo";
    case 8: return "Tanker";
    case 9: return "Other";
    default: return {};
  }
}

}  // namespace ais_vocabulary_detail

namespace avd = ais_vocabulary_detail;

std::string shipTypeName(int64_t code) {
  // Must come before the category step, since codes such as 30 and 52 are named only here.
  if (auto own = avd::ownName(code); !own.empty()) return std::string(own);
  // Codes outside 0 to 99 get an empty name and so share the reserved wording with unnamed ones:
  // 200 gives "Reserved (200)".
  const auto name = code >= 0 && code < 100 ? avd::category(code / 10) : std::string_view{};
  if (name.empty()) return "Reserved (" + std::to_string(code) + ")";
  static constexpr std::string_view hazard[] = {", hazardous category A", ", hazardous category B",
                                                ", hazardous category C", ", hazardous category D"};
  const int64_t units = code % 10;
  std::string out(name);
  // Units 1 to 4 map to hazard entries 0 to 3, and other units add nothing. So 72 gives "Cargo,
  // hazardous category B", while 70 and 79 both give "Cargo".
  if (units >= 1 && units <= 4) out += hazard[units - 1];
  return out;
}

// Shortens by cutting the full name at its first comma: 72 becomes "Cargo" and 32 becomes
// "Towing". A name without a comma stays whole, so a comma added to any ship type name also
// changes its short form.
std::string shipTypeShortName(int64_t code) {
  std::string name = shipTypeName(code);
  if (const auto comma = name.find(','); comma != std::string::npos) name.resize(comma);
  return name;
}

std::string aidToNavigationTypeName(int64_t code) {
  if (const auto* name = avd::at(avd::kAidTypes, code)) return std::string(*name);
  return "Unknown (" + std::to_string(code) + ")";
}

// The fallback carries no number, so 15 and any other code beyond the table read alike.
std::string navigationStatusName(int64_t code) {
  if (const auto* name = avd::at(avd::kStatus, code)) return std::string(*name);
  return "Undefined";
}

// Returns nothing for reserved or out-of-range codes, where navigationStatusName still gives
// words.
std::optional<std::string> navigationStatusShortName(int64_t code) {
  if (const auto* name = avd::at(avd::kStatusShort, code)) return std::string(*name);
  return std::nullopt;
}

std::string fixDeviceName(int64_t code) {
  if (const auto* name = avd::at(avd::kFixDevices, code)) return std::string(*name);
  return "Reserved (" + std::to_string(code) + ")";
}

// The fallback keeps the number visible: 0 hits the blank filler and gives "Message type 0", and
// 28 lies past the end and gives "Message type 28".
std::string aisMessageTypeName(int64_t number) {
  if (const auto* name = avd::at(avd::kMessageTypes, number)) return std::string(*name);
  return "Message type " + std::to_string(number);
}
