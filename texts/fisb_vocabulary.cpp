/*
 * Translates the codes and numbers of FIS-B products into words for the titles, summaries and
 * detail sections. Letter codes are looked up in small constant tables, numbers by array index or
 * switch, and each function has an answer for input it doesn't know: the code itself, the number
 * or hexadecimal digits. The functions keep no changing state, so they can be called in any order.
 */
#include "texts/fisb_vocabulary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "common/text.h"
#include "model/records/fisb_legends.h"
#include "model/records/fisb_twgo.h"

namespace {

// Scans the table in order and returns an unknown code unchanged, so new codes stay visible. The
// size of a table must match its entries: with too few, the rest are empty pairs, and an empty
// code would match one of them.
template <size_t N>
std::string lookedUp(const std::array<std::pair<std::string_view, std::string_view>, N>& table, std::string_view code) {
  for (const auto& [key, name] : table)
    if (key == code) return std::string(name);
  return std::string(code);
}

}  // namespace

std::string overlayElementName(int element) {
  // The position is the element number, so entries must keep their order: 3 is "Surface winds" and
  // 8 is already "Reserved 8".
  static constexpr std::array<std::string_view, 8> names = {
      "TFR", "Turbulence", "Low-level wind shear", "Surface winds", "Icing", "Freezing level", "IFR",
      "Mountain obscuration"};
  // The test for negative numbers must come before the cast, which would turn them into huge
  // indexes.
  if (element >= 0 && element < int(names.size())) return std::string(names[size_t(element)]);
  return "Reserved " + std::to_string(element);
}

// The same value means different things in different grids, so the kind decides which text
// applies.
std::string binValueText(uint8_t value, QelFisbKind kind) {
  switch (kind) {
    case QelFisbKind::nexradRegional:
    case QelFisbKind::nexradConus: {
      const bool regional = kind == QelFisbKind::nexradRegional;
      // Both radar grids share the wording from 2 upwards. The two blank entries keep index and
      // value equal; they are never read, because 0 and 1 return earlier with wording that depends
      // on the grid.
      static constexpr std::array<std::string_view, 8> shared = {
          "", "", "20 to 30 dBZ", "30 to 40 dBZ", "40 to 45 dBZ", "45 to 50 dBZ", "50 to 55 dBZ", "55 dBZ and over"};
      if (value == 0) return regional ? "Under 5 dBZ" : "No data";
      if (value == 1) return regional ? "5 to 20 dBZ" : "Under 20 dBZ";
      // Values over 7 are held at the last entry, so 9 reads "55 dBZ and over" and the index stays
      // in range.
      return std::string(shared[std::min<size_t>(value, 7)]);
    }
    case QelFisbKind::icingLow:
    case QelFisbKind::icingHigh: return qelFisbIcingText(value);
    case QelFisbKind::turbulenceLow:
    case QelFisbKind::turbulenceHigh: return qelFisbTurbulenceText(value);
    case QelFisbKind::cloudTops: return qelFisbCloudTopsText(value);
    case QelFisbKind::lightning:
      // Bit 0x08 marks positive polarity and is tested apart from the count text.
      return qelFisbLightningCountText(value) + " strikes" + ((value & 0x08) ? ", positive" : "");
    default: return std::to_string(value);
  }
}

std::string qualifiersText(const std::vector<uint8_t>& qualifiers) {
  const std::string names = qelJoined(qelFisbQualifierNames(std::optional(qualifiers)), ", ");
  if (!names.empty()) return names;
  std::string hex;
  // Two digits a byte without separators: 0x0A and 0xFF give "0AFF". An empty list gives an empty
  // text.
  for (const uint8_t byte : qualifiers) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    hex += buffer;
  }
  return hex;
}

// A record without a value and one that sent 0 read the same.
std::string parameterText(int parameterType, const QelFisbGraphicRecord& record) {
  return "type " + std::to_string(parameterType) + ", value " + std::to_string(record.parameterValue.value_or(0));
}

std::string tafChangeName(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> names = {{
      {"Initial", "Initial conditions"},
      {"FM", "From (FM)"},
      {"BECMG", "Becoming (BECMG)"},
      {"TEMPO", "Temporarily (TEMPO)"},
  }};
  // Handled before the table because the percentage varies: "PROB30" gives "30 % chance (PROB30)".
  // The prefix guarantees four characters, so the substring can't start past the end.
  if (code.starts_with("PROB")) return std::string(code.substr(4, 2)) + " % chance (" + std::string(code) + ")";
  return lookedUp(names, code);
}

std::string pirepFieldName(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> names = {{
      {"OV", "Location"}, {"TM", "Time"}, {"FL", "Flight level"}, {"TP", "Aircraft"},
      {"SK", "Sky"}, {"RM", "Remarks"}, {"WX", "Weather"}, {"TA", "Temperature"},
      {"WV", "Wind"}, {"TB", "Turbulence"}, {"IC", "Icing"},
  }};
  return lookedUp(names, code);
}

// Kept apart from the status codes because letters overlap: W is a warning area here but "Waiting
// to start" there.
std::string suaAirspaceTypeName(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> names = {{
      {"W", "Warning area"}, {"R", "Restricted area"}, {"M", "MOA"}, {"P", "Prohibited area"},
      {"L", "Alert area"}, {"A", "ATC assigned airspace"}, {"I", "Instrument route"}, {"V", "Visual route"},
      {"S", "Slow route"}, {"B", "Refuelling route"}, {"O", "Other"}, {"T", "Refuelling track"},
  }};
  return lookedUp(names, code);
}

std::string suaStatusName(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> names = {{
      {"P", "Pending approval"}, {"W", "Waiting to start"}, {"H", "Active"},
  }};
  return lookedUp(names, code);
}

// The known options have gaps, hence a switch and not an indexed table; the gaps fall to the
// default and show their number.
std::string overlayGeometryName(int geometry) {
  switch (geometry) {
    case 0: return "None";
    case 3: return "Polygon, MSL";
    case 4: return "Polygon, AGL";
    case 7: return "Circular prism, MSL";
    case 8: return "Circular prism, AGL";
    case 9: return "Point, AGL";
    case 10: return "Point, MSL";
    case 11: return "Polyline, MSL";
    case 12: return "Polyline, AGL";
    default: return "Geometry " + std::to_string(geometry);
  }
}

std::string recordReferencePointText(int value) {
  if (value == 0) return "Facility (0x00)";
  if (value == 255) return "External (0xFF)";
  char buffer[32];
  // At least two hexadecimal digits: 18 gives "0x12, to be ignored".
  std::snprintf(buffer, sizeof buffer, "0x%02X, to be ignored", value);
  return buffer;
}
