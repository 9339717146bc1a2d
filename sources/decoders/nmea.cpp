/*
 * Splits "$" sentences into an address and data fields, and turns single fields into coordinates,
 * dates and times. parse() runs checksumMatches() itself but only records the outcome, so a caller
 * must look at isChecksumValid before using the fields. date() and time() cut their text into
 * pairs of characters and check little; dateTime() does the range checks and joins both into one
 * instant. Text is measured in UTF-8 characters, so a cut never falls inside a well-formed one.
 */
#include "sources/decoders/nmea.h"

#include <cmath>

#include "common/civil_date.h"
#include "common/text.h"

namespace nmea_detail {

// The byte length of the UTF-8 scalar starting at `p` (a stray byte counts as one).
inline size_t scalarLength(unsigned char lead) {
  // Only the lead byte is looked at, so the length can reach past the end of a cut-off text;
  // scalarOffsets() clamps it.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The byte offsets where the first `count` scalars of the text start, plus the end of the last;
// fewer when the text is shorter.
std::vector<size_t> scalarOffsets(std::string_view text, size_t count) {
  std::vector<size_t> offsets;
  size_t at = 0;
  while (at < text.size() && offsets.size() < count) {
    offsets.push_back(at);
    // Without the clamp a sequence cut off at the end would give an offset past the text, and
    // substr() would throw on it.
    at = std::min(text.size(), at + scalarLength(static_cast<unsigned char>(text[at])));
  }
  // Because of this extra entry, a text with enough characters gives `count` + 1 offsets: for a
  // count of 6, "120530" gives seven and "1205" gives five.
  offsets.push_back(at);
  return offsets;
}

// The integer in `text`, or 0 when it does not read.
int64_t integerOrZero(std::string_view text) { return qelParseInt64(text).value_or(0); }

// The Unicode white space scalar (or line end) at the start of `text`: its byte length, or 0.
size_t leadingSpace(std::string_view text) {
  if (text.empty()) return 0;
  const auto c = static_cast<unsigned char>(text[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (text.size() >= 2 && c == 0xC2) {
    const auto d = static_cast<unsigned char>(text[1]);
    if (d == 0x85 || d == 0xA0) return 2;
  }
  if (text.size() >= 3) {
    const auto d = static_cast<unsigned char>(text[1]);
    const auto e = static_cast<unsigned char>(text[2]);
    if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;                // U+1680
    if (c == 0xE2 && d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF))
      return 3;                                                       // U+2000-200A, 2028, 2029, 202F
    if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;                // U+205F
    if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;                // U+3000
  }
  return 0;
}

// The same at the end of `text`.
size_t trailingSpace(std::string_view text) {
  if (text.empty()) return 0;
  // A white space scalar is 1 to 3 bytes; try each length ending at the last byte.
  for (size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    const std::string_view tail = text.substr(text.size() - length);
    // The lengths must be equal: the tail " A" starts with a one-byte space but is two bytes long,
    // so it is not trimmed.
    if (leadingSpace(tail) == length) return length;
  }
  return 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int daysInMonth(int64_t year, int64_t month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  // The month must be 1 to 12, or the index leaves the table; dateTime() checks it before calling.
  return days[month - 1];
}

}  // namespace nmea_detail

// The result is a view into the caller's bytes and lives no longer than they do. Text of white
// space alone comes back empty.
std::string_view QelNmea::trimWhitespace(std::string_view text) {
  while (size_t n = nmea_detail::leadingSpace(text)) text.remove_prefix(n);
  while (size_t n = nmea_detail::trailingSpace(text)) text.remove_suffix(n);
  return text;
}

std::optional<QelNmea::Sentence> QelNmea::parse(std::string_view text) {
  if (text.empty() || text.front() != '$') return std::nullopt;
  std::string_view rest = text.substr(1);
  std::string_view payload = rest;
  std::optional<std::string_view> checksum;
  // The first "*" ends the payload. The checksum covers the bytes between "$" and "*", neither of
  // them included.
  if (const size_t star = rest.find('*'); star != std::string_view::npos) {
    payload = rest.substr(0, star);
    checksum = rest.substr(star + 1);
  }
  const size_t comma = payload.find(',');
  const std::string_view address = payload.substr(0, comma);
  if (address.empty()) return std::nullopt;

  Sentence sentence;
  sentence.raw = std::string(text);
  sentence.type = std::string(address);
  if (comma != std::string_view::npos) {
    std::string_view fields = payload.substr(comma + 1);
    while (true) {
      // Each comma starts another field, so "$GPRMC,1,,2" has three fields and "$GPRMC," has one
      // empty field, while "$GPRMC" has none.
      const size_t next = fields.find(',');
      sentence.fields.emplace_back(fields.substr(0, next));
      if (next == std::string_view::npos) break;
      fields.remove_prefix(next + 1);
    }
  }
  if (checksum) {
    sentence.hasChecksum = true;
    sentence.isChecksumValid = checksumMatches(payload, *checksum);
  }
  return sentence;
}

bool QelNmea::checksumMatches(std::string_view payload, std::string_view checksum) {
  unsigned char sum = 0;
  for (const char c : payload) sum ^= static_cast<unsigned char>(c);
  const std::string_view trimmed = trimWhitespace(checksum);
  // Two characters, so both must be single bytes to be digits or signs at all.
  if (nmea_detail::scalarOffsets(trimmed, 2).size() < 3) return false;
  if (trimmed.size() < 2) return false;
  const char first = trimmed[0], second = trimmed[1];
  int value;
  const int high = nmea_detail::hexDigit(first), low = nmea_detail::hexDigit(second);
  // "4A" gives 4 * 16 + 10 = 74. A sign may stand in the first place: "+5" reads as 5 and "-0" as
  // 0, while "-5" fails. Characters after the second are ignored.
  if (high >= 0 && low >= 0) value = high * 16 + low;
  else if (first == '+' && low >= 0) value = low;
  else if (first == '-' && second == '0') value = 0;
  else return false;
  return value == sum;
}

std::string_view QelNmea::kind(std::string_view type) {
  // "GPRMC" and "GNRMC" both give "RMC", so sentences are told apart without regard to the talker.
  // An address of three bytes or fewer is returned whole.
  return type.size() <= 3 ? type : type.substr(type.size() - 3);
}

std::optional<double> QelNmea::number(std::string_view field) {
  return qelParseDouble(field, QelNumberRule::finiteOnly);
}

std::optional<double> QelNmea::coordinate(std::string_view value, std::string_view hemisphere,
                                          char negative) {
  const std::optional<double> v = number(value);
  if (!v) return std::nullopt;
  // The hundreds are degrees and the rest is minutes: 4807.038 gives 48 degrees and 7.038 minutes,
  // so 48 + 7.038 / 60 = 48.1173. The result is not checked against 90 or 180 degrees here.
  const double degrees = std::floor(*v / 100);
  double result = degrees + (*v - 100 * degrees) / 60;
  if (!std::isfinite(result)) return std::nullopt;
  // The field is upper-cased but `negative` is not, so it must be passed as a capital letter. Any
  // other hemisphere text, an empty one included, leaves the sign as it is.
  if (qelAsciiUpper(hemisphere) == std::string_view(&negative, 1)) result = -result;
  return result;
}

std::optional<QelNmea::Date> QelNmea::date(std::string_view text) {
  const std::vector<size_t> at = nmea_detail::scalarOffsets(text, 6);
  // Seven offsets mean six characters; pair(4) reads at[6], so fewer would index past the vector.
  if (at.size() < 7) return std::nullopt;
  const auto pair = [&](int i) { return text.substr(at[i], at[i + 2] - at[i]); };
  const int64_t day = nmea_detail::integerOrZero(pair(0));
  const int64_t month = nmea_detail::integerOrZero(pair(2));
  // A day or month that does not read has become 0 and is refused here. Upper limits, such as
  // month 13, are left to dateTime().
  if (day < 1 || month < 1) return std::nullopt;
  const std::optional<int64_t> yy = qelParseInt64(pair(4));
  // "94" gives 1994, "80" gives 1980 and "79" gives 2079. A year that does not read counts as
  // 2000.
  const int64_t year = !yy ? 2000 : (*yy >= 80 ? 1900 + *yy : 2000 + *yy);
  // Two characters hold at most two digits, so every value fits an int.
  return Date{int(year), int(month), int(day)};
}

std::optional<QelNmea::Time> QelNmea::time(std::string_view text) {
  const std::vector<size_t> at = nmea_detail::scalarOffsets(text, 6);
  if (at.size() < 7) return std::nullopt;
  const auto pair = [&](int i) { return text.substr(at[i], at[i + 2] - at[i]); };
  Time time;
  time.hour = nmea_detail::integerOrZero(pair(0));
  time.minute = nmea_detail::integerOrZero(pair(2));
  time.second = nmea_detail::integerOrZero(pair(4));
  if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
    const std::string_view after = text.substr(dot + 1);
    const std::vector<size_t> digits = nmea_detail::scalarOffsets(after, 3);
    std::string fraction(after.substr(0, digits.back()));
    // The fraction is filled up to three digits so that it reads as milliseconds: ".5" becomes
    // "500", thus 500,000,000 ns, and ".1234" is cut to "123". `digits` holds one offset more than
    // the characters taken, hence the - 1.
    fraction.append(3 - (digits.size() - 1), '0');
    const int64_t millis = nmea_detail::integerOrZero(fraction);
    // A signed fraction is no fraction.
    time.nanosecond = millis > 0 ? millis * 1'000'000 : 0;
  }
  return time;
}

std::optional<QelDate> QelNmea::dateTime(const Date& date, const Time& time) {
  // The month is tested first because daysInMonth() uses it as an index.
  if (date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > nmea_detail::daysInMonth(date.year, date.month))
    return std::nullopt;
  // Second 60 is let through for leap seconds; 23:59:60 then comes out as 00:00:00 of the next
  // day.
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 60 || time.nanosecond < 0 || time.nanosecond > 999'999'999)
    return std::nullopt;
  const int64_t days = qelDaysFromCivil(date.year, date.month, date.day);
  const int64_t seconds = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
  return QelDate::fromUnixSeconds(double(seconds) + double(time.nanosecond) / 1e9);
}

QelNmea::Date QelNmea::utcDate(QelDate instant) {
  // Rounding down keeps instants before 1970 on their own day: -1 s falls on day -1, 31 December
  // 1969, where cutting off the fraction would give 1 January 1970.
  const double days = std::floor(instant.unixSeconds() / 86400.0);
  // NaN, infinite or huge day counts must not reach the integer conversions below; they give 1
  // January 1970 instead.
  if (!std::isfinite(days) || std::fabs(days) > 1e9) return {1970, 1, 1};
  const QelCivilDate date = qelCivilFromDays(int64_t(days));
  return {int(date.year), int(date.month), int(date.day)};
}

bool qelHasNonAsciiScalar(std::string_view text) {
  // The cast matters: where char is signed, bytes from 0x80 up are negative and would never pass
  // the comparison.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

const std::unordered_set<std::string>& qelOgnReceiverToCalls() {
  // A function-local static is built once, safely when several threads ask at the same moment.
  static const std::unordered_set<std::string> toCalls = {"OGNSDR", "OGNSXR", "OGNDVS"};
  return toCalls;
}
