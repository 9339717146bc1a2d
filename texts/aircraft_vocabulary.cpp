/*
 * Turns codes into display words by looking them up in constant tables. Text codes are found by
 * comparing keys from the front of a table, while numeric classes and emitter categories are used
 * as array indexes after a range check. The tables hold views of string literals, and the public
 * functions copy the result into strings the caller owns. There is no mutable state, so the
 * functions can be called in any order. What happens on a miss is decided partly in the helpers
 * and partly in the public functions.
 */
#include "texts/aircraft_vocabulary.h"

#include <array>
#include <utility>

namespace aircraft_vocabulary_detail {

using Entry = std::pair<std::string_view, std::string_view>;

// Compares whole keys with case significant, and the first match wins, so a duplicate key further
// down would never be reached. The returned view points at a literal and stays valid after the
// call.
template <size_t N>
std::optional<std::string_view> lookUp(const std::array<Entry, N>& table, std::string_view key) {
  for (const auto& [code, text] : table)
    if (code == key) return text;
  return std::nullopt;
}

// Pairs the long wording with the short one. Both are views of literals, so a Category is cheap to
// return by value.
struct Category {
  std::string_view description;
  std::string_view name;  // empty: no short name
};

// Codes are two ASCII characters, so upper-casing the letter is all the matching needs.
Category category(std::string_view code) {
  static constexpr Category reserved{"Reserved", ""};
  // The length must be checked before the two characters are read; an empty or one-character code
  // ends here.
  if (code.size() != 2) return reserved;
  char letter = code[0];
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  const char digit = code[1];
  // This test also keeps the table indexes in bounds: once digit 0 is dealt with below, the digits
  // 1 to 7 become indexes 0 to 6.
  if (letter < 'A' || letter > 'D' || digit < '0' || digit > '7') return reserved;
  // Digit 0 means the same for all four letters, so it is answered before the tables, which
  // therefore start at digit 1.
  if (digit == '0') return {"No category information", ""};
  // Seven entries for A1 to A7, so the index needs no further check. "a3" becomes letter A and
  // index 2, "Large, 75,000 to 300,000 lb". Removing an entry would let A7 read past the end.
  static constexpr Category a[] = {{"Light, under 15,500 lb", "Light"},
                                   {"Small, 15,500 to 75,000 lb", "Small"},
                                   {"Large, 75,000 to 300,000 lb", "Large"},
                                   {"High-vortex large, such as a B757", "Large"},
                                   {"Heavy, over 300,000 lb", "Heavy"},
                                   {"High performance, over 5 g and 400 kt", "High performance"},
                                   {"Rotorcraft", "Helicopter"}};
  // B5 keeps a placeholder entry so that B6 and B7 stay at their indexes; its empty name makes
  // emitterCategoryName return nothing.
  static constexpr Category b[] = {{"Glider or sailplane", "Glider"},
                                   {"Lighter than air", "Balloon"},
                                   {"Parachutist or skydiver", "Parachutist"},
                                   {"Ultralight, hang glider or paraglider", "Ultralight"},
                                   {"Reserved", ""},
                                   {"Unmanned aerial vehicle", "Drone"},
                                   {"Space or transatmospheric vehicle", "Spacecraft"}};
  static constexpr Category c[] = {{"Surface emergency vehicle", "Emergency vehicle"},
                                   {"Surface service vehicle", "Ground vehicle"},
                                   {"Point obstacle", "Obstacle"},
                                   {"Cluster obstacle", "Obstacle"},
                                   {"Line obstacle", "Obstacle"}};
  const size_t index = size_t(digit - '1');
  switch (letter) {
    case 'A':
      return a[index];
    case 'B':
      return b[index];
    case 'C':
      // The C table stops at C5, so unlike A and B it needs a bounds check: C6 and C7 give indexes
      // 5 and 6 and read "Reserved".
      return index < std::size(c) ? c[index] : reserved;
    default:
      return reserved;
  }
}

// Wording for addressTypeDescription only. Some keys, such as "tisb_icao", also occur in
// kQualifiers with different words. The array size must match the list: a size too large leaves
// entries with an empty key and empty text, which an empty code would then match.
constexpr std::array<Entry, 14> kAddressTypes = {{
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
}};

// Holds three wordings for one code, from longest to shortest, each used by a different public
// function.
struct Qualifier {
  std::string_view code;
  std::string_view description;
  std::string_view name;
  std::string_view badge;  // empty: not relayed
};

// The number in brackets closing each description runs from 0 to 7 in table order. Only the three
// codes that name a ground station in their description carry a badge.
constexpr Qualifier kQualifiers[] = {
    {"adsb_icao", "ADS-B from the aircraft, ICAO address (0)", "ADS-B", ""},
    {"adsb_other", "ADS-B from the aircraft, self-assigned address (1)", "ADS-B, anonymous", ""},
    {"tisb_icao", "TIS-B or ADS-R from a ground station, ICAO address (2)", "TIS-B or ADS-R",
     "TIS-B/ADS-R"},
    {"tisb_trackfile", "TIS-B from a ground station, radar track number (3)", "TIS-B radar track",
     "TIS-B"},
    {"vehicle", "Surface vehicle (4)", "Surface vehicle", ""},
    {"fixed_beacon", "Fixed ADS-B beacon (5)", "Fixed beacon", ""},
    {"adsr_other", "ADS-R from a ground station, non-ICAO address (6)", "ADS-R, non-ICAO", "ADS-R"},
    {"reserved", "Reserved (7)", "Reserved", ""},
};

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown code.
// Each caller must test it before use.
const Qualifier* qualifier(std::string_view code) {
  for (const auto& entry : kQualifiers)
    if (entry.code == code) return &entry;
  return nullptr;
}

// Squawks are compared as text, so the code must arrive as exactly these four digits; "07700" or "
// 7700" would not match.
constexpr std::array<Entry, 9> kSquawks = {{
    {"1200", "VFR"},
    {"1202", "VFR glider"},
    {"1255", "Firefighting"},
    {"1277", "Search and rescue"},
    {"7400", "Lost link, unmanned aircraft"},
    {"7500", "Unlawful interference"},
    {"7600", "Radio failure"},
    {"7700", "Emergency"},
    {"7777", "Military interceptor"},
}};

// Several keys share a word on purpose, such as "altitude" with "alt_baro" and "sil" with
// "sil_type". fieldNamesText compares the words and not the keys, so entries meant to merge must
// be spelled identically.
constexpr std::array<Entry, 33> kFieldNames = {{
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
}};

// In this and the four tables below, the position is the class value itself, starting at 0.
// Entries must not be reordered, and the length sets where "reserved" begins: here 0 to 11 are
// known and 12 is reserved.
constexpr std::string_view kNacPosition[] = {"unknown or 18.5 km or more",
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
constexpr std::string_view kNacVelocity[] = {"unknown or 10 m/s or more", "under 10 m/s",
                                             "under 3 m/s", "under 1 m/s", "under 0.3 m/s"};
constexpr std::string_view kSil[] = {"unknown", "1 in 1,000 or better", "1 in 100,000 or better",
                                     "1 in 10 million or better"};
constexpr std::string_view kGva[] = {"unknown or over 150 m", "under 150 m", "under 45 m"};
constexpr std::string_view kSda[] = {"unknown or no safety effect", "minor", "major", "hazardous"};

// The array is taken by reference so that its length N is deduced and bounds the lookup. Negative
// values are ruled out before the cast to size_t, which would turn them into huge indexes. With
// kNacPosition, 9 gives "9, under 30 m" and 12 gives "12, reserved".
template <size_t N>
std::string classText(int64_t value, const std::string_view (&classes)[N]) {
  std::string out = std::to_string(value);
  out += ", ";
  out += value >= 0 && value < int64_t(N) ? classes[size_t(value)] : std::string_view("reserved");
  return out;
}

}  // namespace aircraft_vocabulary_detail

std::string emitterCategoryDescription(std::string_view code) {
  return std::string(aircraft_vocabulary_detail::category(code).description);
}

// The empty name that marks a category without a short form becomes an absent value here, so "A0",
// "B5" and "D3" all give nothing.
std::optional<std::string> emitterCategoryName(std::string_view code) {
  const std::string_view name = aircraft_vocabulary_detail::category(code).name;
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

// On a miss value_or yields the argument itself, and the copy into a string means the result does
// not depend on the caller's buffer.
std::string addressTypeDescription(std::string_view type) {
  return std::string(
      aircraft_vocabulary_detail::lookUp(aircraft_vocabulary_detail::kAddressTypes, type)
          .value_or(type));
}

std::string addressQualifierDescription(std::string_view qualifier) {
  const auto* entry = aircraft_vocabulary_detail::qualifier(qualifier);
  return std::string(entry ? entry->description : qualifier);
}

// Searches the qualifier table only. A type listed just in kAddressTypes, such as "mlat",
// therefore comes back as its raw name.
std::string addressTypeName(std::string_view type) {
  const auto* entry = aircraft_vocabulary_detail::qualifier(type);
  return std::string(entry ? entry->name : type);
}

// Gives nothing in two cases: the code is unknown, or it is known but has an empty badge.
std::optional<std::string> addressTypeRelayBadge(std::string_view type) {
  const auto* entry = aircraft_vocabulary_detail::qualifier(type);
  if (!entry || entry->badge.empty()) return std::nullopt;
  return std::string(entry->badge);
}

std::optional<std::string> squawkMeaning(std::string_view squawk) {
  if (auto text = aircraft_vocabulary_detail::lookUp(aircraft_vocabulary_detail::kSquawks, squawk))
    return std::string(*text);
  return std::nullopt;
}

// Each bit is tested on its own, so flags combine: 5 is 1 + 4 and gives "Military" and "PIA
// address". Bits above 8 are ignored.
std::vector<std::string> databaseFlagNames(int64_t flags) {
  static constexpr std::pair<int64_t, std::string_view> bits[] = {
      {1, "Military"}, {2, "Interesting"}, {4, "PIA address"}, {8, "LADD"}};
  std::vector<std::string> names;
  for (const auto& [bit, name] : bits)
    if (flags & bit) names.emplace_back(name);
  return names;
}

std::string fieldNamesText(std::span<const std::string> fields) {
  // Mapped names repeat (lat, lon, nic and rc are all "position"), so each is written once, at
  // its first place.
  std::vector<std::string_view> seen;
  seen.reserve(fields.size());
  std::string out;
  for (const std::string& field : fields) {
    // An unmapped field falls back to its own name. The view then points into the caller's string,
    // which must stay unchanged until this function returns.
    const std::string_view name =
        aircraft_vocabulary_detail::lookUp(aircraft_vocabulary_detail::kFieldNames, field)
            .value_or(field);
    bool repeated = false;
    // Compares the mapped words, so "lat", "gs", "lon" gives "position, ground speed": the second
    // "position" is found in `seen` and skipped.
    for (std::string_view earlier : seen) repeated = repeated || earlier == name;
    if (repeated) continue;
    seen.push_back(name);
    // The name has already been pushed, so a size above 1 means an earlier word stands in `out`
    // and a separator is due.
    if (seen.size() > 1) out += ", ";
    out += name;
  }
  return out;
}

std::string nacPositionText(int64_t value) {
  return aircraft_vocabulary_detail::classText(value, aircraft_vocabulary_detail::kNacPosition);
}
std::string nacVelocityText(int64_t value) {
  return aircraft_vocabulary_detail::classText(value, aircraft_vocabulary_detail::kNacVelocity);
}
std::string gvaText(int64_t value) {
  return aircraft_vocabulary_detail::classText(value, aircraft_vocabulary_detail::kGva);
}
std::string sdaText(int64_t value) {
  return aircraft_vocabulary_detail::classText(value, aircraft_vocabulary_detail::kSda);
}

// An absent type equals neither enumerator, so no suffix is added. The suffix does not depend on
// the class: 3 per hour gives "3, 1 in 10 million or better, per flight hour", and 0 per hour
// gives "0, unknown, per flight hour".
std::string silText(int64_t value, std::optional<QelAircraft::SilType> silType) {
  std::string out = aircraft_vocabulary_detail::classText(value, aircraft_vocabulary_detail::kSil);
  if (silType == QelAircraft::SilType::perhour) out += ", per flight hour";
  if (silType == QelAircraft::SilType::persample) out += ", per sample";
  return out;
}

// Only 1 counts as cross-checked; every other value, even one outside 0 and 1, takes the second
// wording.
std::string nicBaroText(int64_t value) {
  return std::to_string(value) + (value == 1 ? ", cross-checked" : ", not cross-checked");
}

std::string sbsMessageTypeName(int64_t type) {
  static constexpr std::string_view names[] = {
      "identification",        "surface position",      "airborne position", "velocity",
      "surveillance altitude", "surveillance identity", "air-to-air",        "all-call"};
  // Types count from 1 and the array from 0, hence the shift: 3 reads index 2, "airborne
  // position". The range test must stay in step with the eight names; 0 and 9 fall through to the
  // numbered text.
  if (type >= 1 && type <= 8) return std::string(names[size_t(type - 1)]);
  return "type " + std::to_string(type);
}
