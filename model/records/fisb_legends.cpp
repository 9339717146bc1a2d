/*
 * Turns one bin byte into display text, by table for packed bit fields and by arithmetic for
 * evenly stepped ranges.
 */
#include "model/records/fisb_legends.h"

#include <array>
#include <string_view>

#include "common/decimal_text.h"

namespace {

std::string hundredths(double value) { return qelFixedDecimalText(value, 2); }

}  // namespace

std::string qelFisbLightningCountText(uint8_t value) {
  static constexpr std::array<std::string_view, 8> counts = {
      "None", "1", "2", "3 to 5", "6 to 10", "11 to 15", "More than 15", "No data"};
  // The mask keeps the index within the eight entries and drops bit 3 and above.
  return std::string(counts[value & 0x07]);
}

std::string qelFisbIcingText(uint8_t value) {
  static constexpr std::array<std::string_view, 8> severities = {
      "None", "Trace", "Light", "Moderate", "Severe", "Heavy", "Reserved", "No data"};
  static constexpr std::array<std::string_view, 8> probabilities = {
      "5% or less", "20% or less", "30% or less", "40% or less", "60% or less", "80% or less", "Over 80%", "No data"};
  static constexpr std::array<std::string_view, 4> droplets = {"5% or less", "50% or less", "Over 50%", "No data"};
  // Severity is in bits 3 to 5, probability in bits 0 to 2 and droplets in bits 6 and 7. A value
  // of 83 reads "Light, probability 40% or less, SLD 50% or less".
  std::string text(severities[(value >> 3) & 0x07]);
  text += ", probability ";
  text += probabilities[value & 0x07];
  text += ", SLD ";
  text += droplets[(value >> 6) & 0x03];
  return text;
}

std::string qelFisbTurbulenceText(uint8_t value) {
  if (value == 0) return "EDR under 0.07";
  if (value == 14) return "EDR 0.98 and over";
  if (value == 15) return "No data";
  const int n = value;  // widened, so n + 1 never wraps
  // A value of 3 gives "EDR 0.21 to 0.28", and 13 ends at 0.98, where the text for 14 takes over.
  return "EDR " + hundredths(n * 0.07) + " to " + hundredths((n + 1) * 0.07);
}

std::string qelFisbCloudTopsText(uint8_t value) {
  switch (value) {
    case 0: return "No clouds";
    case 1: return "Under 1,500 ft";
    case 11: return "15,000 to 18,000 ft";
    case 12: return "18,000 to 21,000 ft";
    case 13: return "21,000 to 24,000 ft";
    case 14: return "Over 24,000 ft";
    default: break;
  }
  // The value numbers the upper edge in 1,500 ft steps: 4 gives "4500 to 6000 ft", and 10 ends at
  // 15000, where case 11 begins.
  if (value >= 2 && value <= 10)
    return std::to_string((value - 1) * 1500) + " to " + std::to_string(value * 1500) + " ft";
  return "No data";
}
