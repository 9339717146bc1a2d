/*
 * Sorts APRS symbols into drawing categories, describes them, decides whether they follow the
 * course, and derives a symbol from a destination address or a source SSID. A table of "/" means
 * primary; every other table value takes the alternate rules, overlay characters included.
 * Category and course checks run on bit sets built from the code strings at the top, and the two
 * mobile strings also feed the public code sets. Descriptions try the built-in overlay table
 * before the symbol index, and destination symbols use the same index for their two-character
 * codes.
 */
#include "model/aprs/symbol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/decimal_digits.h"
#include "model/aprs/ax25_address.h"
#include "model/aprs/symbol_index.h"

namespace symbol_detail {

// A code listed here is not always a vehicle: category() claims some of them earlier, such as "^"
// for aircraft, "O" for balloon and "[" for person. A change here alters both category() and
// mobileCodes().
constexpr std::string_view kMobileCodes = "'<=>CFOPRSUXY[^abefgjkpsuv*";
constexpr std::string_view kAlternateMobileCodes = ">S^ksuvOCN";
// Narrower than the mobile codes: "O", "[", "e", "p" and "*" move but are left out, so their
// glyphs are not turned to the course.
constexpr std::string_view kPrimaryCourseCodes = "^g'<=>CFPRSUXYabfjksuv";
constexpr std::string_view kOtherCourseCodes = ">s^n";
// Codes of the SSID symbols 1 to 15, all in the primary table.
constexpr std::string_view kSsidCodes = "aUfbYX's><OjRkv";

// One bit per byte value, for the one-character code sets.
class CodeSet {
 public:
  // Sets one bit per code: the upper two bits of the byte pick the word, the lower six the bit.
  // For example 'a' is 97, which gives word 1, bit 33. The cast to unsigned char keeps the word
  // index from going negative where char is signed, and the 64-bit one is needed for shifts beyond
  // 31.
  constexpr explicit CodeSet(std::string_view codes) {
    for (char c : codes) bits_[static_cast<unsigned char>(c) >> 6] |= uint64_t(1) << (c & 63);
  }
  // An empty code or one of several bytes, such as a non-ASCII character, is in no set.
  bool contains(std::string_view code) const {
    if (code.size() != 1) return false;
    const auto c = static_cast<unsigned char>(code[0]);
    return (bits_[c >> 6] >> (c & 63)) & 1;
  }

 private:
  // Four words of 64 bits cover all 256 byte values, so no byte can index past the array.
  std::array<uint64_t, 4> bits_{};
};

constexpr CodeSet kMobile(kMobileCodes);
constexpr CodeSet kAlternateMobile(kAlternateMobileCodes);
constexpr CodeSet kPrimaryCourse(kPrimaryCourseCodes);
constexpr CodeSet kOtherCourse(kOtherCourseCodes);

std::set<std::string, std::less<>> codeStrings(std::string_view codes) {
  std::set<std::string, std::less<>> out;
  for (char c : codes) out.insert(std::string(1, c));
  return out;
}

bool isOneOf(std::string_view code, std::string_view candidates) {
  return code.size() == 1 && candidates.find(code[0]) != std::string_view::npos;
}

// The text split into its UTF-8 characters' byte ranges (a lead byte starts each one).
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // Starts at 1 because the first byte opens the first character, and runs up to the size itself
  // so that the last character is closed too. For the bytes 2F C3 A9 the cuts fall at 1 and 3,
  // giving one character of one byte and one of two. Empty text gives an empty list. The pieces
  // are views into the text, which must outlive them.
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      out.push_back(text.substr(start, i - start));
      start = i;
    }
  }
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace symbol_detail

// The first matching test wins, so the order is part of the result. The specific categories come
// before the mobile sets, which contain many of the same codes, and a code that nothing claims
// ends as other.
QelAprsSymbol::Category QelAprsSymbol::category() const {
  using namespace symbol_detail;
  const bool primary = table == "/";
  if (code == "_" || code == "W") return Category::weather;
  if (!primary && code == "H") return Category::weather;
  if (code == "#") return Category::digipeater;
  if (code == "&") return Category::gateway;
  if (!primary && code == "!") return Category::emergency;
  if (primary) {
    if (isOneOf(code, "-yHKLB")) return Category::home;
    // These four codes are also in the primary mobile set, so this test has to stay ahead of the
    // vehicle check.
    if (isOneOf(code, "'^Xg")) return Category::aircraft;
  } else {
    if (code == "-") return Category::home;
    if (code == "^") return Category::aircraft;
  }
  // Applies to both tables, and "O" is in both mobile sets; after the vehicle check it would never
  // be reached.
  if (code == "O") return Category::balloon;
  if (primary) {
    if (isOneOf(code, "sYC")) return Category::boat;
    if (isOneOf(code, "[e")) return Category::person;
  } else if (isOneOf(code, "sCN")) {
    return Category::boat;
  }
  // Only mobile codes not claimed above arrive here, for example ">" on either table.
  if (primary ? kMobile.contains(code) : kAlternateMobile.contains(code)) return Category::vehicle;
  return Category::other;
}

std::optional<std::string> QelAprsSymbol::symbolDescription() const {
  return symbolDescription(QelAprsSymbolIndex::shared());
}

// An overlay symbol is first looked up with its own character, then as the plain alternate symbol.
// Table "L" with code "&" finds "LoRa iGate" in the overlay table; table "Z" with "&" has no entry
// there and falls back to the index key made of a backslash and "&".
std::optional<std::string> QelAprsSymbol::symbolDescription(const QelAprsSymbolIndex& index) const {
  const bool primary = table == "/";
  std::string key = primary ? "/" : "\\";
  if (!primary && table != "\\") {
    const auto& overlays = overlayDescriptions();
    if (const auto it = overlays.find(table + code); it != overlays.end()) return it->second;
  }
  key += code;
  const auto& descriptions = index.descriptions();
  if (const auto it = descriptions.find(key); it != descriptions.end()) return it->second;
  return std::nullopt;
}

bool QelAprsSymbol::usesCourse() const {
  return table == "/" ? symbol_detail::kPrimaryCourse.contains(code) : symbol_detail::kOtherCourse.contains(code);
}

std::optional<QelAprsSymbol> QelAprsSymbol::fromDestination(std::string_view destination, bool carriesMicE) {
  if (carriesMicE) return std::nullopt;  // no need to load the index
  return fromDestination(destination, carriesMicE, QelAprsSymbolIndex::shared());
}

// Tries the numbered form first and then the index. A numbered text that does not parse or is out
// of range is not rejected at once but goes on to the index look-up.
std::optional<QelAprsSymbol> QelAprsSymbol::fromDestination(std::string_view destination, bool carriesMicE,
                                                            const QelAprsSymbolIndex& index) {
  using namespace symbol_detail;
  // Five characters are the prefix and two more, which the fixed positions read below depend on.
  if (carriesMicE || destination.size() < 5) return std::nullopt;
  const std::string_view prefix = destination.substr(0, 3);
  if (prefix != "GPS" && prefix != "SPC" && prefix != "SYM") return std::nullopt;

  if (prefix == "GPS" && (destination[3] == 'C' || destination[3] == 'E')) {
    // Numbered form: any number of digits, leading zeros allowed, value 1...94.
    const auto value = qelParseDigits<int>(destination.substr(4));  // past an int: no symbol either
    // Adding 32 maps 1 to 94 onto the characters '!' (33) to '~' (126). "GPSE30" gives 62, which
    // is '>' on the alternate table.
    if (value && *value >= 1 && *value <= 94)
      return QelAprsSymbol{destination[3] == 'C' ? "/" : "\\", std::string(1, char(*value + 32)), Source::destination};
  }

  const auto& codes = index.destinationCodes();
  const auto it = codes.find(destination.substr(3, 2));
  if (it == codes.end()) return std::nullopt;
  const auto parts = characters(it->second);
  // The index text must be exactly a table and a code character. Characters are counted rather
  // than bytes, so a non-ASCII one still counts as one.
  if (parts.size() != 2) return std::nullopt;
  QelAprsSymbol symbol{std::string(parts[0]), std::string(parts[1]), Source::destination};
  // Only a symbol on the plain alternate table can take an overlay, from the sixth character. If
  // the index gives a backslash and ">", a following 'T' makes table "T" with code ">". The hyphen
  // that starts an SSID is neither a capital letter nor a digit, so it leaves the table unchanged.
  if (symbol.table == "\\" && destination.size() >= 6) {
    const char overlay = destination[5];
    if ((overlay >= 'A' && overlay <= 'Z') || isDigit(overlay)) symbol.table = std::string(1, overlay);
  }
  return symbol;
}

std::optional<QelAprsSymbol> QelAprsSymbol::fromSsid(std::string_view ssid) {
  const auto number = QelAx25Address::ssidNumber(ssid);
  if (!number || *number < 1) return std::nullopt;
  // SSID 1 is at position 0, so SSID 9 reads position 8 and gives ">". The string has 15 codes, so
  // this relies on ssidNumber giving no number above 15.
  return QelAprsSymbol{"/", std::string(1, symbol_detail::kSsidCodes[size_t(*number - 1)]), Source::ssid};
}

const std::set<std::string, std::less<>>& QelAprsSymbol::mobileCodes() {
  static const auto codes = symbol_detail::codeStrings(symbol_detail::kMobileCodes);
  return codes;
}

const std::set<std::string, std::less<>>& QelAprsSymbol::alternateMobileCodes() {
  static const auto codes = symbol_detail::codeStrings(symbol_detail::kAlternateMobileCodes);
  return codes;
}

// Keys put the overlay before the code, the order in which symbolDescription joins them; "88" is
// overlay 8 on code 8. When a key is listed twice, the map keeps the first entry and drops the
// later one without notice.
const std::map<std::string, std::string, std::less<>>& QelAprsSymbol::overlayDescriptions() {
  static const std::map<std::string, std::string, std::less<>> overlays = {
      // Gateways
      {"I&", "iGate"},
      {"L&", "LoRa iGate"},
      {"R&", "Receive-only iGate"},
      {"P&", "PSKmail node"},
      {"T&", "TX iGate, one hop"},
      {"W&", "WIRES-X gateway"},
      {"2&", "TX iGate, two hops"},
      // Digipeaters
      {"1#", "WIDE1-1 digipeater"},
      {"A#", "Alternate input digipeater"},
      {"E#", "Emergency powered digipeater"},
      {"I#", "Digipeater with iGate"},
      {"L#", "WIDEn-N digipeater with path trapping"},
      {"P#", "PacComm digipeater"},
      {"S#", "SSn-N digipeater"},
      {"X#", "Experimental digipeater"},
      {"V#", "Viscous digipeater"},
      {"W#", "WIDEn-N and SSn-N digipeater with trapping"},
      // Networks
      {"A0", "AllStar node"},
      {"E0", "EchoLink node"},
      {"I0", "IRLP repeater"},
      {"S0", "Staging area"},
      {"V0", "EchoLink and IRLP node"},
      {"W0", "WIRES node"},
      {"88", "802.11 network node"},
      {"G8", "802.11G network node"},
      // Emergency organisations and repeater networks
      {"Aa", "ARES"},
      {"Da", "D-Star"},
      {"Ga", "RSGB"},
      {"Ra", "RACES"},
      {"Sa", "SATERN"},
      {"Wa", "Winlink"},
      {"Ya", "Yaesu C4FM repeater"},
      // Cars
      {"3>", "Tesla Model 3"},
      {"B>", "Battery electric vehicle"},
      {"D>", "Do-it-yourself vehicle"},
      {"E>", "Ethanol vehicle"},
      {"F>", "Fuel cell or hydrogen vehicle"},
      {"H>", "Homemade vehicle"},
      {"L>", "Nissan Leaf"},
      {"P>", "Plug-in hybrid vehicle"},
      {"S>", "Solar powered vehicle"},
      {"T>", "Tesla"},
      {"V>", "Chevrolet Volt"},
      {"X>", "Tesla Model X"},
      // Aircraft
      {"A^", "Autonomous aircraft"},
      {"D^", "Drone"},
      {"E^", "Electric aircraft"},
      {"H^", "Hovercraft"},
      {"J^", "Jet"},
      {"M^", "Missile"},
      {"P^", "Propeller aircraft"},
      {"R^", "Remotely piloted aircraft"},
      {"S^", "Solar powered aircraft"},
      {"V^", "Vertical take-off aircraft"},
      {"X^", "Experimental aircraft"},
      // Balloons
      {"BO", "Blimp"},
      {"MO", "Manned balloon"},
      {"TO", "Tethered balloon"},
      {"CO", "Constant pressure balloon"},
      {"RO", "Rockoon"},
      {"WO", "Round-the-world balloon"},
      // Ships
      {"6s", "Shipwreck"},
      {"Bs", "Pleasure boat"},
      {"Cs", "Cargo ship"},
      {"Ds", "Diving boat"},
      {"Es", "Emergency or medical transport boat"},
      {"Fs", "Fishing boat"},
      {"Hs", "High-speed craft"},
      {"Js", "Jet ski"},
      {"Ls", "Law enforcement boat"},
      {"Ms", "Military ship"},
      {"Os", "Oil rig"},
      {"Ps", "Pilot boat"},
      {"Qs", "Torpedo"},
      {"Ss", "Search and rescue boat"},
      {"Ts", "Tug"},
      {"Us", "Underwater vehicle or submarine"},
      {"Ws", "Wing-in-ground craft or hovercraft"},
      {"Xs", "Passenger ship or ferry"},
      {"Ys", "Sailing ship"},
      // Houses
      {"5-", "House, 50 Hz"},
      {"6-", "House, 60 Hz"},
      {"B-", "House, battery or off grid"},
      {"C-", "House, combined alternative power"},
      {"E-", "House, emergency power"},
      {"G-", "House, geothermal power"},
      {"H-", "House, hydro power"},
      {"O-", "House, operator present"},
      {"S-", "House, solar power"},
      {"W-", "House, wind power"},
      // Hazards
      {"MH", "Methane hazard"},
      {"RH", "Radiation detector"},
      {"WH", "Hazardous waste"},
      {"XH", "Skull and crossbones"},
      // Flood gauges
      {"Aw", "Avalanche"},
      {"Gw", "Flood gauge, green"},
      {"Mw", "Mudslide"},
      {"Nw", "Flood gauge, normal"},
      {"Rw", "Flood gauge, red"},
      {"Sw", "Snow blockage"},
      {"Yw", "Flood gauge, yellow"},
      // Weather stations
      {"R_", "Weather station with radiation sensor"},
      {"F_", "Fire weather station"},
      // Emergencies
      {"E!", "ELT or EPIRB"},
      {"V!", "Volcanic eruption"},
      // Radios
      {"AY", "Alinco radio"},
      {"BY", "Byonics device"},
      {"IY", "Icom radio"},
      {"KY", "Kenwood radio"},
      {"YY", "Yaesu radio"},
  };
  return overlays;
}

QelJsonValue QelAprsSymbol::toJson() const { return qelRecordToJson(*this); }

QelAprsSymbol QelAprsSymbol::fromJson(const QelJsonValue& json) { return qelRecordFromJson<QelAprsSymbol>(json); }
