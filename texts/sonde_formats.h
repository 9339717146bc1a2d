#pragma once
// Measurement texts of a radiosonde (heights in kilometres and feet, volts, seconds, climb and
// ground speeds, percentages, megahertz, hertz offsets, ppm) and the hex-text reader its
// calibration and configuration blocks need. The inspector uses some of them for other kinds too.
// Pure functions of their argument and the current locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value with exactly `fractionDigits` fraction digits in the current locale, then `suffix`.
std::string fixedDecimalText(double value, int fractionDigits, std::string_view suffix);
// Metres as kilometres with one fraction digit: "12.3 km".
std::string kilometresText(double metres);
// "40,502 ft · 12.3 km".
std::string feetAndKilometresText(double metres);
std::string voltsText(double volts);
// Below a minute "59 s"; from a minute on the duration with the seconds after it.
std::string secondsText(int64_t seconds);
// A vertical speed with an arrow for its sense; near zero a plain "0.0 m/s".
std::string metresPerSecondText(double metresPerSecond);
// "12 kt (22 km/h, 6.2 m/s)".
std::string groundSpeedText(double metresPerSecond);
std::string percentText(double percent);
std::string megahertzText(double megahertz);
// A signed offset in Hz below 1 kHz, else in kHz.
std::string hertzOffsetText(double hertz);
std::string ppmText(double ppm);
// The bytes of a hexadecimal text (spaces and tabs around it ignored); nothing for an empty or
// odd-length text or one with a non-hex pair.
std::optional<std::vector<uint8_t>> dataFromHex(std::string_view text);
