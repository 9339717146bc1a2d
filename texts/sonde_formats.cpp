/*
 * Formats radiosonde measurements as short texts with their units and reads hexadecimal text into
 * bytes. The formatters scale the value, then leave digits and separators to the shared locale
 * helpers, several of them through `fixedDecimalText`. `dataFromHex` works the other way and
 * reports bad input as an absent result.
 */
#include "texts/sonde_formats.h"

#include <cmath>

#include "common/text.h"
#include "texts/display_formats.h"

namespace sonde_formats_detail {

// Returns -1 for a character that isn't a hex digit, which `dataFromHex` takes as the sign to give
// up.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace sonde_formats_detail

std::string fixedDecimalText(double value, int fractionDigits, std::string_view suffix) {
  std::string out = qelLocaleNumberText(value, fractionDigits, fractionDigits);
  out += suffix;
  return out;
}

std::string kilometresText(double metres) { return fixedDecimalText(metres / 1000, 1, " km"); }

std::string feetAndKilometresText(double metres) {
  // Both figures come from the unrounded metres: 12345 m gives 40,502 ft and 12.3 km.
  return qelLocaleIntegerText(qelRoundedInteger(metres * 3.28084)) + " ft · " +
         kilometresText(metres);
}

std::string voltsText(double volts) { return fixedDecimalText(volts, 2, " V"); }

std::string secondsText(int64_t seconds) {
  if (seconds >= 60)
    return durationText(double(seconds)) + " (" + qelLocaleIntegerText(seconds) + " s)";
  return std::to_string(seconds) + " s";
}

std::string metresPerSecondText(double metresPerSecond) {
  // Below 0.05 the single fraction digit would round to 0.0, so the arrow is left out: 0.04 and
  // -0.04 both read "0.0 m/s".
  if (std::fabs(metresPerSecond) < 0.05) return fixedDecimalText(0, 1, " m/s");
  std::string out = metresPerSecond > 0 ? "↑ " : "↓ ";
  out += fixedDecimalText(std::fabs(metresPerSecond), 1, " m/s");
  return out;
}

std::string groundSpeedText(double metresPerSecond) {
  return std::to_string(qelRoundedInteger(metresPerSecond * 1.943844)) + " kt (" +
         std::to_string(qelRoundedInteger(metresPerSecond * 3.6)) + " km/h, " +
         qelLocaleNumberText(metresPerSecond, 1, 1) + " m/s)";
}

std::string percentText(double percent) { return qelLocaleNumberText(percent, 0, 1) + " %"; }

std::string megahertzText(double megahertz) {
  return qelLocaleNumberText(megahertz, 4, 4, false) + " MHz";
}

std::string hertzOffsetText(double hertz) {
  // The sign is written separately and the magnitude formatted without it, so -1250 becomes "-"
  // and "1.25 kHz"; zero gets no sign.
  std::string out = hertz > 0 ? "+" : hertz < 0 ? "-" : "";
  const double magnitude = std::fabs(hertz);
  // The unit is chosen before rounding, so 999.6 Hz stays in Hz as "1000 Hz".
  if (magnitude < 1000)
    out += std::to_string(qelRoundedInteger(magnitude)) + " Hz";
  else
    out += qelLocaleNumberText(magnitude / 1000, 0, 2) + " kHz";
  return out;
}

std::string ppmText(double ppm) { return qelLocaleNumberText(ppm, 0, 1) + " ppm"; }

std::optional<std::vector<uint8_t>> dataFromHex(std::string_view text) {
  const std::string_view trimmed = qelTrimSpacesAndTabs(text);
  // The even length is what makes reading `i + 1` in the loop valid.
  if (trimmed.empty() || trimmed.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(trimmed.size() / 2);
  for (size_t i = 0; i < trimmed.size(); i += 2) {
    const int high = sonde_formats_detail::hexDigit(trimmed[i]);
    const int low = sonde_formats_detail::hexDigit(trimmed[i + 1]);
    // One bad pair discards the bytes already read, so a "0x" prefix or a space between pairs
    // makes the whole text unreadable.
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(uint8_t(high * 16 + low));
  }
  return bytes;
}
