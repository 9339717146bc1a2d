#pragma once
// The value formatters every detail text shares, so a heading, an altitude or a UTC time reads
// the same everywhere. "Current locale" numbers take the decimal and grouping separators of the
// user's locale (common/display_locale.h) at each call; printf-style parts and plain integers use
// none; dates are English and UTC whatever the locale.
//
// Formatted fractions round to nearest with ties to even (on the exact binary value); "rounded"
// values round halves away from zero first. Non-finite inputs never fail.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/date.h"

// Locale-bound building blocks, shared by the per-kind texts.
// `value` with between `minFraction` and `maxFraction` fraction digits (trailing zeros dropped
// down to `minFraction`), in the current locale.
std::string qelLocaleNumberText(double value, int minFraction, int maxFraction,
                                bool grouping = true);
// An integer with the current locale's grouping.
std::string qelLocaleIntegerText(int64_t value);
// Rounds to the nearest integer, halves away from zero; saturates at the Int64 range (NaN gives 0).
int64_t qelRoundedInteger(double value);

std::string signedNumberText(int64_t value);
std::string sidedValueText(double value, std::string_view unit, std::string_view negativeWord,
                           std::string_view positiveWord);
std::string pressureText(double hectopascals);
std::string elapsedText(double seconds);
std::string utcClockText(QelDate date);
std::string dbfsText(double value);
std::string nauticalMilesText(double nauticalMiles);
std::string fixedThreeDecimalsText(double value);
std::string headingText(int64_t degrees);
std::string coordinateText(double latitude, double longitude);
std::string altitudeText(int64_t feet);
std::string frequencyText(double megahertz);
std::string milesText(double statuteMiles);
std::string ageText(QelDate earlier, QelDate later);
std::string groupedFeetText(int64_t feet);
std::string utcTenthsClockText(QelDate date);
std::string feetPerMinuteText(double metresPerSecond);
std::string hexGroupsText(std::span<const uint8_t> bytes);
std::string decibelText(double value);
std::string durationText(double seconds);
std::string knotsText(double knots);
std::string utcDateTimeText(QelDate date);
std::string metresText(double metres);
std::string unitValueText(std::string_view unit, double value);
std::string temperatureText(double celsius);
