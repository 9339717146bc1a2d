/*
 * Turns numbers, dates and bytes into display texts. Fractional numbers go through
 * qelLocaleNumberText, which formats in plain ASCII with std::to_chars and then rewrites the
 * result with the locale's minus, decimal mark, group separator and digits. Date texts first split
 * the date into UTC fields with utcParts, then print those fields with appendClock. The unit
 * functions choose precision, thresholds and suffixes around these helpers.
 */
#include "texts/display_formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/civil_date.h"
#include "common/display_locale.h"
#include "common/text.h"

namespace display_formats_detail {

// Takes ASCII digits only: each one becomes an offset from the locale's zero, so a sign or a point
// must be handled by the caller.
void appendDigits(std::string& out, std::string_view digits, const QelDisplayLocale& locale) {
  if (locale.zeroDigit == U'0') {
    out += digits;
    return;
  }
  for (char c : digits) qelAppendUtf8(out, locale.zeroDigit + char32_t(c - '0'));
}

// Groups a run of ASCII digits by thousands with the locale's separator.
void appendGrouped(std::string& out, std::string_view digits, const QelDisplayLocale& locale) {
  // The leading group takes the one or two digits left over, or a full three. "1234567" starts
  // with "1", then "234" and "567" each follow a separator.
  const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  appendDigits(out, digits.substr(0, first), locale);
  for (size_t i = first; i < digits.size(); i += 3) {
    out += locale.group;
    appendDigits(out, digits.substr(i, 3), locale);
  }
}

std::string nonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-∞" : "∞";
}

// printf-style "%03d"/"%02d" of a small non-negative value.
void appendPadded(std::string& out, int64_t value, int width) {
  // The width is a minimum, so a longer value is printed whole; 32 bytes hold any 64-bit integer
  // at the widths of 2 and 3 used here.
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  out.append(buffer, size_t(n));
}

struct UtcParts {
  int64_t year;
  int month, day, hour, minute, second, tenth;
};

// Splits a date into UTC calendar and clock fields. A non-finite date is treated as the Unix
// epoch, so callers always get printable fields.
UtcParts utcParts(QelDate date) {
  double unix = date.unixSeconds();
  if (!std::isfinite(unix)) unix = 0;
  // Flooring rather than truncating keeps the fraction non-negative before 1970: -0.25 becomes
  // whole second -1 plus 0.75, which gives tenth 7.
  const double whole = std::floor(unix);
  int tenth = int(std::floor((unix - whole) * 10));
  // A tiny negative time such as -1e-20 floors to -1, and the subtraction then rounds to exactly
  // 1, which would give a tenth of 10.
  if (tenth > 9) tenth = 9;
  // The clamp keeps the conversion to int64_t within range, since casting a larger double is
  // undefined.
  const int64_t seconds = int64_t(std::clamp(whole, -1e15, 1e15));
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1
  // second, days 0 and rest -1 become day -1 and 86399, which is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  const QelCivilDate civil = qelCivilFromDays(days);
  return {civil.year, int(civil.month), int(civil.day), int(rest / 3600), int(rest % 3600 / 60), int(rest % 60), tenth};
}

void appendClock(std::string& out, const UtcParts& parts, bool withSeconds) {
  appendPadded(out, parts.hour, 2);
  out += ':';
  appendPadded(out, parts.minute, 2);
  if (withSeconds) {
    out += ':';
    appendPadded(out, parts.second, 2);
  }
}

}  // namespace display_formats_detail

namespace dfd = display_formats_detail;

std::string qelLocaleNumberText(double value, int minFraction, int maxFraction, bool grouping) {
  if (!std::isfinite(value)) return dfd::nonFiniteText(value);
  // minFraction is clamped against the already clamped maxFraction, so the order of these two
  // lines matters: std::clamp needs its lower bound not to exceed its upper one.
  maxFraction = std::clamp(maxFraction, 0, 17);
  minFraction = std::clamp(minFraction, 0, maxFraction);
  // Fixed notation of the largest double takes 309 integer digits; with a sign, a point and 17
  // fraction digits it still fits.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, maxFraction);
  std::string_view text(buffer, size_t(result.ptr - buffer));
  const auto locale = qelCurrentDisplayLocale();
  std::string out;
  out.reserve(text.size() + 8);
  // The ASCII minus is replaced and removed first, so that only digits reach the grouping step.
  if (!text.empty() && text.front() == '-') {
    out += locale->minus;
    text.remove_prefix(1);
  }
  const size_t dot = text.find('.');
  const std::string_view integer = text.substr(0, dot);
  // Trailing zeros go only down to minFraction. With limits 0 and 2, 1.50 becomes 1.5 and 2.00
  // becomes 2, with the decimal mark left out as well.
  std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  while (fraction.size() > size_t(minFraction) && fraction.back() == '0') fraction.remove_suffix(1);
  if (grouping)
    dfd::appendGrouped(out, integer, *locale);
  else
    dfd::appendDigits(out, integer, *locale);
  if (!fraction.empty()) {
    out += locale->decimal;
    dfd::appendDigits(out, fraction, *locale);
  }
  return out;
}

std::string qelLocaleIntegerText(int64_t value) {
  const auto locale = qelCurrentDisplayLocale();
  std::string out;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude of 2^63
  // has no signed counterpart.
  const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  if (value < 0) out += locale->minus;
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  dfd::appendGrouped(out, std::string_view(buffer, size_t(result.ptr - buffer)), *locale);
  return out;
}

int64_t qelRoundedInteger(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  // The literal is 2^63, because the largest int64_t is not exactly representable as a double.
  // Comparing with >= keeps the cast below in range, and infinities saturate here too.
  if (rounded >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (rounded <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(rounded);
}

// Writes an explicit plus or an ASCII minus, unlike qelLocaleIntegerText, which uses the locale's
// minus. Zero carries no sign.
std::string signedNumberText(int64_t value) {
  if (value == 0) return qelLocaleIntegerText(0);
  const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  std::string out(value > 0 ? "+" : "-");
  const auto locale = qelCurrentDisplayLocale();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  dfd::appendGrouped(out, std::string_view(buffer, size_t(result.ptr - buffer)), *locale);
  return out;
}

// The sign is expressed by a word: -3.5 gives "3.5", the unit, a space and negativeWord. Zero has
// no side, so it gets no word. The unit is joined directly, so any space before it must be part of
// the argument.
std::string sidedValueText(double value, std::string_view unit, std::string_view negativeWord,
                           std::string_view positiveWord) {
  if (value == 0) return "0" + std::string(unit);
  std::string out = qelLocaleNumberText(std::fabs(value), 0, 2);
  out += unit;
  out += ' ';
  out += value < 0 ? negativeWord : positiveWord;
  return out;
}

std::string pressureText(double hectopascals) {
  // Grouping is off so that 1013.2 hPa shows no thousands separator; the second figure is then
  // 29.92 inHg.
  return qelLocaleNumberText(hectopascals, 1, 1, false) + " hPa (" +
         qelLocaleNumberText(hectopascals * 0.02953, 2, 2) + " inHg)";
}

// The unit is chosen from the unrounded seconds: 299.6 still reads "300 s", while 300 reads "5
// min".
std::string elapsedText(double seconds) {
  if (seconds < 20) return qelLocaleNumberText(seconds, 1, 1) + " s";
  if (seconds < 300) return std::to_string(qelRoundedInteger(seconds)) + " s";
  if (seconds < 10800) return std::to_string(qelRoundedInteger(seconds / 60)) + " min";
  return std::to_string(qelRoundedInteger(seconds / 3600)) + " h";
}

std::string utcClockText(QelDate date) {
  std::string out;
  dfd::appendClock(out, dfd::utcParts(date), false);
  out += " UTC";
  return out;
}

std::string dbfsText(double value) { return qelLocaleNumberText(value, 1, 1) + " dBFS"; }

std::string nauticalMilesText(double nauticalMiles) {
  return qelLocaleNumberText(nauticalMiles, 1, 1) + " nmi (" +
         qelLocaleNumberText(nauticalMiles * 1.15078, 1, 1) + " mi)";
}

std::string fixedThreeDecimalsText(double value) { return qelLocaleNumberText(value, 3, 3); }

std::string headingText(int64_t degrees) {
  static constexpr const char* points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  // The remainder keeps the sign of its operand, so -90 is lifted to 270, printed as "270° W".
  int64_t reduced = degrees % 360;
  if (reduced < 0) reduced += 360;
  std::string out;
  dfd::appendPadded(out, reduced, 3);
  out += "° ";
  // Each point covers 45 degrees centred on it. 338 / 45 rounds to 8, and the modulo wraps that
  // back to N.
  out += points[qelRoundedInteger(double(reduced) / 45) % 8];
  return out;
}

std::string coordinateText(double latitude, double longitude) {
  return qelLocaleNumberText(latitude, 5, 5) + "°, " + qelLocaleNumberText(longitude, 5, 5) + "°";
}

// From 18000 ft the height is printed in hundreds of feet, so 35000 gives "FL350". Below 1000,
// negatives included, it is plain feet; between the two, 1500 gives "1.5k ft".
std::string altitudeText(int64_t feet) {
  if (feet >= 18000) {
    std::string out = "FL";
    dfd::appendPadded(out, qelRoundedInteger(double(feet) / 100), 3);
    return out;
  }
  if (feet < 1000) return std::to_string(feet) + " ft";
  return qelLocaleNumberText(double(feet) / 1000, 0, 1) + "k ft";
}

std::string frequencyText(double megahertz) {
  return qelLocaleNumberText(megahertz, 3, 3, false) + " MHz";
}

std::string milesText(double statuteMiles) {
  // The precision follows the unrounded distance, so 9.96 prints as "10.0 mi" and 10 as "10 mi".
  const int decimals = statuteMiles < 10 ? 1 : 0;
  return qelLocaleNumberText(statuteMiles, decimals, decimals) + " mi";
}

// Whole units are cut off, not rounded: 119 seconds is "1m". A later date before the earlier one
// gives a negative interval and reads "now", as does a non-finite one.
std::string ageText(QelDate earlier, QelDate later) {
  const double interval = later - earlier;
  const int64_t n = std::isfinite(interval) ? int64_t(std::clamp(std::trunc(interval), -1e15, 1e15)) : 0;
  if (n < 5) return "now";
  if (n < 60) return std::to_string(n) + "s";
  if (n < 3600) return std::to_string(n / 60) + "m";
  return std::to_string(n / 3600) + "h";
}

std::string groupedFeetText(int64_t feet) { return qelLocaleIntegerText(feet) + " ft"; }

std::string utcTenthsClockText(QelDate date) {
  const auto parts = dfd::utcParts(date);
  std::string out;
  dfd::appendClock(out, parts, true);
  out += '.';
  out += char('0' + parts.tenth);
  out += " UTC";
  return out;
}

std::string feetPerMinuteText(double metresPerSecond) {
  return signedNumberText(qelRoundedInteger(metresPerSecond * 196.8504)) + " ft/min";
}

std::string hexGroupsText(std::span<const uint8_t> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2 + bytes.size() / 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A space goes before every fifth, ninth and later such byte, so there is none at either end:
    // five bytes give eight digits, a space and two digits.
    if (i > 0 && i % 4 == 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

std::string decibelText(double value) { return qelLocaleNumberText(value, 1, 1) + " dB"; }

std::string durationText(double seconds) {
  // Rounding comes before the choice of unit, so 59.6 becomes 60 and reads "1 min"; negative
  // durations read "0 s". Minutes are then cut off, so 3900 gives "1 h 05 min".
  const int64_t n = std::max<int64_t>(qelRoundedInteger(seconds), 0);
  if (n <= 59) return std::to_string(n) + " s";
  if (n <= 3599) return std::to_string(n / 60) + " min";
  std::string out = std::to_string(n / 3600) + " h ";
  dfd::appendPadded(out, n % 3600 / 60, 2);
  out += " min";
  return out;
}

std::string knotsText(double knots) { return unitValueText(" kt", knots); }

std::string utcDateTimeText(QelDate date) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto parts = dfd::utcParts(date);
  // utcParts must deliver a month from 1 to 12 here. The year is not printed.
  std::string out = months[parts.month - 1];
  out += ' ';
  out += std::to_string(parts.day);
  out += ", ";
  dfd::appendClock(out, parts, true);
  out += " UTC";
  return out;
}

std::string metresText(double metres) { return unitValueText(" m", metres); }

std::string unitValueText(std::string_view unit, double value) {
  return qelLocaleNumberText(value, 0, 1) + std::string(unit);
}

std::string temperatureText(double celsius) {
  return qelLocaleNumberText(celsius, 0, 1) + " °C (" +
         qelLocaleNumberText(celsius * 9 / 5 + 32, 0, 0) + " °F)";
}
