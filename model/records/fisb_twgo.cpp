/*
 * Lists the names of the flags set in the qualifier bytes, each one a fixed mask or table lookup.
 */
#include "model/records/fisb_twgo.h"

std::vector<std::string> qelFisbQualifierNames(const std::optional<std::vector<uint8_t>>& qualifiers) {
  std::vector<std::string> names;
  if (!qualifiers || qualifiers->size() != 3) return names;
  const auto& q = *qualifiers;
  if (q[0] & 0x80) names.emplace_back("Unspecified");
  if (q[1] & 0x01) names.emplace_back("Ash");
  static const char* const kByte2[8] = {"Dust", "Clouds", "Blowing snow", "Smoke", "Haze", "Fog", "Mist",
                                        "Precipitation"};
  // Bit 7 maps to the first table entry, so 0x81 yields "Dust" and then "Precipitation".
  for (int bit = 7; bit >= 0; --bit)
    if (q[2] & (1 << bit)) names.emplace_back(kByte2[7 - bit]);
  return names;
}
