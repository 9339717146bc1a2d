/*
 * Classifies an MMSI by its leading digits and names the flag country of its Maritime
 * Identification Digits. The constructor walks a prefix table, whose matching row gives the kind
 * and the position of the three-digit MID; midAt then cuts out and checks those digits.
 * midCountryName is a separate step that searches the sorted country table with the stored number.
 * A text that is too short or malformed still gets a kind, just no MID.
 */
#include "texts/mmsi.h"

#include <algorithm>
#include <array>
#include <functional>

#include "common/decimal_digits.h"

namespace mmsi_detail {

// Both ends are inclusive, and a single MID has first equal to last. Entries must be ascending and
// must not overlap, since midCountryName searches by `last` and then checks `first` on one entry
// only.
struct MidRange {
  int first;
  int last;
  std::string_view name;
};

// The ITU allocation of Maritime Identification Digits, with short common English names; ranges
// of consecutive MIDs of one country are one entry. Sorted, so look-ups are a binary search.
constexpr MidRange kMidRanges[] = {
    {201, 201, "Albania"},
    {202, 202, "Andorra"},
    {203, 203, "Austria"},
    {204, 204, "Azores"},
    {205, 205, "Belgium"},
    {206, 206, "Belarus"},
    {207, 207, "Bulgaria"},
    {208, 208, "Vatican City"},
    {209, 210, "Cyprus"},
    {211, 211, "Germany"},
    {212, 212, "Cyprus"},
    {213, 213, "Georgia"},
    {214, 214, "Moldova"},
    {215, 215, "Malta"},
    {216, 216, "Armenia"},
    {218, 218, "Germany"},
    {219, 220, "Denmark"},
    {224, 225, "Spain"},
    {226, 228, "France"},
    {229, 229, "Malta"},
    {230, 230, "Finland"},
    {231, 231, "Faroe Islands"},
    {232, 235, "United Kingdom"},
    {236, 236, "Gibraltar"},
    {237, 237, "Greece"},
    {238, 238, "Croatia"},
    {239, 241, "Greece"},
    {242, 242, "Morocco"},
    {243, 243, "Hungary"},
    {244, 246, "Netherlands"},
    {247, 247, "Italy"},
    {248, 249, "Malta"},
    {250, 250, "Ireland"},
    {251, 251, "Iceland"},
    {252, 252, "Liechtenstein"},
    {253, 253, "Luxembourg"},
    {254, 254, "Monaco"},
    {255, 255, "Madeira"},
    {256, 256, "Malta"},
    {257, 259, "Norway"},
    {261, 261, "Poland"},
    {262, 262, "Montenegro"},
    {263, 263, "Portugal"},
    {264, 264, "Romania"},
    {265, 266, "Sweden"},
    {267, 267, "Slovakia"},
    {268, 268, "San Marino"},
    {269, 269, "Switzerland"},
    {270, 270, "Czechia"},
    {271, 271, "Türkiye"},
    {272, 272, "Ukraine"},
    {273, 273, "Russia"},
    {274, 274, "North Macedonia"},
    {275, 275, "Latvia"},
    {276, 276, "Estonia"},
    {277, 277, "Lithuania"},
    {278, 278, "Slovenia"},
    {279, 279, "Serbia"},
    {301, 301, "Anguilla"},
    {303, 303, "Alaska"},
    {304, 305, "Antigua and Barbuda"},
    {306, 306, "Curaçao"},
    {307, 307, "Aruba"},
    {308, 309, "Bahamas"},
    {310, 310, "Bermuda"},
    {311, 311, "Bahamas"},
    {312, 312, "Belize"},
    {314, 314, "Barbados"},
    {316, 316, "Canada"},
    {319, 319, "Cayman Islands"},
    {321, 321, "Costa Rica"},
    {323, 323, "Cuba"},
    {325, 325, "Dominica"},
    {327, 327, "Dominican Republic"},
    {329, 329, "Guadeloupe"},
    {330, 330, "Grenada"},
    {331, 331, "Greenland"},
    {332, 332, "Guatemala"},
    {334, 334, "Honduras"},
    {336, 336, "Haiti"},
    {338, 338, "United States"},
    {339, 339, "Jamaica"},
    {341, 341, "Saint Kitts and Nevis"},
    {343, 343, "Saint Lucia"},
    {345, 345, "Mexico"},
    {347, 347, "Martinique"},
    {348, 348, "Montserrat"},
    {350, 350, "Nicaragua"},
    {351, 357, "Panama"},
    {358, 358, "Puerto Rico"},
    {359, 359, "El Salvador"},
    {361, 361, "Saint Pierre and Miquelon"},
    {362, 362, "Trinidad and Tobago"},
    {364, 364, "Turks and Caicos Islands"},
    {366, 369, "United States"},
    {370, 374, "Panama"},
    {375, 377, "Saint Vincent and the Grenadines"},
    {378, 378, "British Virgin Islands"},
    {379, 379, "U.S. Virgin Islands"},
    {401, 401, "Afghanistan"},
    {403, 403, "Saudi Arabia"},
    {405, 405, "Bangladesh"},
    {408, 408, "Bahrain"},
    {410, 410, "Bhutan"},
    {412, 414, "China"},
    {416, 416, "Taiwan"},
    {417, 417, "Sri Lanka"},
    {419, 419, "India"},
    {422, 422, "Iran"},
    {423, 423, "Azerbaijan"},
    {425, 425, "Iraq"},
    {428, 428, "Israel"},
    {431, 432, "Japan"},
    {434, 434, "Turkmenistan"},
    {436, 436, "Kazakhstan"},
    {437, 437, "Uzbekistan"},
    {438, 438, "Jordan"},
    {440, 441, "South Korea"},
    {443, 443, "Palestine"},
    {445, 445, "North Korea"},
    {447, 447, "Kuwait"},
    {450, 450, "Lebanon"},
    {451, 451, "Kyrgyzstan"},
    {453, 453, "Macao"},
    {455, 455, "Maldives"},
    {457, 457, "Mongolia"},
    {459, 459, "Nepal"},
    {461, 461, "Oman"},
    {463, 463, "Pakistan"},
    {466, 466, "Qatar"},
    {468, 468, "Syria"},
    {470, 471, "United Arab Emirates"},
    {472, 472, "Tajikistan"},
    {473, 473, "Yemen"},
    {475, 475, "Yemen"},
    {477, 477, "Hong Kong"},
    {478, 478, "Bosnia and Herzegovina"},
    {501, 501, "Adélie Land"},
    {503, 503, "Australia"},
    {506, 506, "Myanmar"},
    {508, 508, "Brunei"},
    {510, 510, "Micronesia"},
    {511, 511, "Palau"},
    {512, 512, "New Zealand"},
    {514, 515, "Cambodia"},
    {516, 516, "Christmas Island"},
    {518, 518, "Cook Islands"},
    {520, 520, "Fiji"},
    {523, 523, "Cocos (Keeling) Islands"},
    {525, 525, "Indonesia"},
    {529, 529, "Kiribati"},
    {531, 531, "Laos"},
    {533, 533, "Malaysia"},
    {536, 536, "Northern Mariana Islands"},
    {538, 538, "Marshall Islands"},
    {540, 540, "New Caledonia"},
    {542, 542, "Niue"},
    {544, 544, "Nauru"},
    {546, 546, "French Polynesia"},
    {548, 548, "Philippines"},
    {550, 550, "Timor-Leste"},
    {553, 553, "Papua New Guinea"},
    {555, 555, "Pitcairn Islands"},
    {557, 557, "Solomon Islands"},
    {559, 559, "American Samoa"},
    {561, 561, "Samoa"},
    {563, 566, "Singapore"},
    {567, 567, "Thailand"},
    {570, 570, "Tonga"},
    {572, 572, "Tuvalu"},
    {574, 574, "Vietnam"},
    {576, 577, "Vanuatu"},
    {578, 578, "Wallis and Futuna"},
    {601, 601, "South Africa"},
    {603, 603, "Angola"},
    {605, 605, "Algeria"},
    {607, 607, "Saint Paul and Amsterdam Islands"},
    {608, 608, "Ascension Island"},
    {609, 609, "Burundi"},
    {610, 610, "Benin"},
    {611, 611, "Botswana"},
    {612, 612, "Central African Republic"},
    {613, 613, "Cameroon"},
    {615, 615, "Congo"},
    {616, 616, "Comoros"},
    {617, 617, "Cabo Verde"},
    {618, 618, "Crozet Islands"},
    {619, 619, "Côte d'Ivoire"},
    {620, 620, "Comoros"},
    {621, 621, "Djibouti"},
    {622, 622, "Egypt"},
    {624, 624, "Ethiopia"},
    {625, 625, "Eritrea"},
    {626, 626, "Gabon"},
    {627, 627, "Ghana"},
    {629, 629, "Gambia"},
    {630, 630, "Guinea-Bissau"},
    {631, 631, "Equatorial Guinea"},
    {632, 632, "Guinea"},
    {633, 633, "Burkina Faso"},
    {634, 634, "Kenya"},
    {635, 635, "Kerguelen Islands"},
    {636, 637, "Liberia"},
    {638, 638, "South Sudan"},
    {642, 642, "Libya"},
    {644, 644, "Lesotho"},
    {645, 645, "Mauritius"},
    {647, 647, "Madagascar"},
    {649, 649, "Mali"},
    {650, 650, "Mozambique"},
    {654, 654, "Mauritania"},
    {655, 655, "Malawi"},
    {656, 656, "Niger"},
    {657, 657, "Nigeria"},
    {659, 659, "Namibia"},
    {660, 660, "Réunion"},
    {661, 661, "Rwanda"},
    {662, 662, "Sudan"},
    {663, 663, "Senegal"},
    {664, 664, "Seychelles"},
    {665, 665, "Saint Helena"},
    {666, 666, "Somalia"},
    {667, 667, "Sierra Leone"},
    {668, 668, "São Tomé and Príncipe"},
    {669, 669, "Eswatini"},
    {670, 670, "Chad"},
    {671, 671, "Togo"},
    {672, 672, "Tunisia"},
    {674, 674, "Tanzania"},
    {675, 675, "Uganda"},
    {676, 676, "DR Congo"},
    {677, 677, "Tanzania"},
    {678, 678, "Zambia"},
    {679, 679, "Zimbabwe"},
    {701, 701, "Argentina"},
    {710, 710, "Brazil"},
    {720, 720, "Bolivia"},
    {725, 725, "Chile"},
    {730, 730, "Colombia"},
    {735, 735, "Ecuador"},
    {740, 740, "Falkland Islands"},
    {745, 745, "French Guiana"},
    {750, 750, "Guyana"},
    {755, 755, "Paraguay"},
    {760, 760, "Peru"},
    {765, 765, "Suriname"},
    {770, 770, "Uruguay"},
    {775, 775, "Venezuela"}};

// The `count` characters (code points, not bytes) from the 1-based character position `from`, or
// nothing when the text is shorter.
std::optional<std::string_view> characters(std::string_view text, size_t from, size_t count) {
  // `index` is the 1-based character position and `byte` its offset. For "002111234" with from 3
  // and count 3, start becomes 2 at index 3, and index 6 at byte 5 returns "211".
  size_t index = 1, byte = 0, start = std::string_view::npos;
  // The offset just past the end is visited too; otherwise "211" with from 1 and count 3 would
  // fail, because its end is only seen at byte 3.
  while (byte <= text.size()) {
    if (index == from) start = byte;
    if (index == from + count) return text.substr(start, byte - start);
    if (byte == text.size()) break;
    const unsigned char lead = static_cast<unsigned char>(text[byte]);
    // The lead byte tells the length of a UTF-8 character. A stray continuation byte counts as one
    // character, so each pass moves forward even in malformed text.
    byte += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A character cut off at the end of the text would otherwise push the offset beyond it and
    // skip the final check; clamped, it counts as one character.
    byte = std::min(byte, text.size());
    ++index;
  }
  return std::nullopt;
}

// A signed decimal integer in the usual way: optional sign, then digits only.
std::optional<int> decimal(std::string_view text) {
  // The sign is taken off here and the rest goes through the same function once more.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    const bool negative = text[0] == '-';
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    auto magnitude = decimal(text);
    // The recursive call accepts a sign of its own, so this test is what rejects a second one:
    // "--5" would otherwise come out as 5.
    if (!magnitude || text[0] == '+' || text[0] == '-') return std::nullopt;
    return negative ? -*magnitude : *magnitude;
  }
  return qelParseDigits<int>(text);
}

// Returns the three characters at `from` as a number, or nothing when the text ends too early,
// they are not a number, or the number is outside 200 to 799.
std::optional<int> midAt(std::string_view text, size_t from) {
  const auto digits = characters(text, from, 3);
  if (!digits) return std::nullopt;
  const auto value = decimal(*digits);
  // This also drops signed input, as a sign leaves room for two digits at most: "+21" is 21.
  // Passing does not mean the MID is allocated: 217 is accepted here, yet midCountryName has no
  // name for it.
  if (!value || *value < 200 || *value > 799) return std::nullopt;
  return value;
}

}  // namespace mmsi_detail

// The text is kept exactly as given, whatever its length; `kind` and `mid` are derived from it
// once and are not updated if `value` is changed later.
QelMmsi::QelMmsi(std::string text) : value(std::move(text)) {
  struct Rule {
    std::string_view prefix;
    Kind kind;
    size_t midFrom;  // 0: no MID
  };
  // The first match wins, so "00" must stand before "0", and the empty prefix, which matches
  // everything, must stay last. Examples with MID 211: "002111234" is a coast station with the MID
  // from character 3, "021112345" a group of ships from character 2, "111211123" a SAR aircraft
  // from character 4, and "211234567" a ship from character 1.
  static constexpr Rule rules[] = {
      {"970", Kind::searchAndRescueTransmitter, 0},
      {"972", Kind::manOverboard, 0},
      {"974", Kind::epirb, 0},
      {"111", Kind::sarAircraft, 4},
      {"00", Kind::coastStation, 3},
      {"0", Kind::groupOfShips, 2},
      {"99", Kind::aidToNavigation, 3},
      {"98", Kind::auxiliaryCraft, 3},
      {"", Kind::ship, 1},
  };
  for (const auto& rule : rules) {
    if (!value.starts_with(rule.prefix)) continue;
    kind = rule.kind;
    // When the digits are missing or out of range, `mid` stays empty but the kind holds: "99"
    // alone is still an aid to navigation.
    if (rule.midFrom) mid = mmsi_detail::midAt(value, rule.midFrom);
    return;
  }
}

// Covers the same three fields that operator== compares, so equal values have equal hashes; a
// field added to the struct can be left out here without breaking that, but not the other way
// round.
size_t qelHash(const QelMmsi& mmsi) {
  size_t seed = std::hash<std::string>{}(mmsi.value);
  // Mixing in the shifted seed makes the result depend on the order of the fields, and keeps equal
  // part hashes from simply cancelling out in the XOR.
  seed ^= std::hash<std::string_view>{}(qelToString(mmsi.kind)) + 0x9e3779b97f4a7c15ULL + (seed << 6);
  // A missing MID is hashed as -1, which the constructor can never store, as midAt only lets 200
  // to 799 through.
  seed ^= std::hash<int>{}(mmsi.mid.value_or(-1)) + 0x9e3779b97f4a7c15ULL + (seed << 6);
  return seed;
}

// Takes an optional so that QelMmsi::mid can be passed as it is; an empty one gives no name.
std::optional<std::string_view> midCountryName(std::optional<int> mid) {
  if (!mid) return std::nullopt;
  const auto* end = std::end(mmsi_detail::kMidRanges);
  // Finds the first range whose last MID is not below the one sought. For 210 that is 209 to 210,
  // Cyprus.
  const auto* found = std::lower_bound(std::begin(mmsi_detail::kMidRanges), end, *mid,
                                       [](const mmsi_detail::MidRange& r, int m) { return r.last < m; });
  // The search also stops at the next range when the MID falls in a gap: 217 lands on 218, whose
  // `first` is greater, so there is no name. The end test has to come first, because a MID above
  // 775 leaves no entry to look at.
  if (found == end || *mid < found->first) return std::nullopt;
  // The view points at a string literal in the table, so it stays valid for the whole run of the
  // program.
  return found->name;
}
