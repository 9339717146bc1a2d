#pragma once
// NMEA 0183 sentences: the parser that the GPS reader and the APRS decoder share, and the pieces of
// the position sentences (coordinates, dates and times). Numbers from the sentence are read in the C
// locale; NaN and infinities are refused, so they never become a coordinate or an integer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/date.h"

struct QelNmea {
  QelNmea() = delete;

  struct Sentence {
    std::string raw;                  // the text that was parsed, unchanged
    std::string type;                 // the address field: talker and formatter, as sent
    std::vector<std::string> fields;  // the data fields after the address; empty ones kept
    bool hasChecksum = false;         // the sentence had a "*"
    bool isChecksumValid = true;      // true without a checksum; with one, whether it matched

    friend bool operator==(const Sentence&, const Sentence&) = default;
  };

  // A calendar date in UTC.
  struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const Date&, const Date&) = default;
  };

  // A time of day; the parts are range-checked only when a date-time is made of them.
  struct Time {
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
    int64_t nanosecond = 0;
    friend bool operator==(const Time&, const Time&) = default;
  };

  // "$", an address, fields separated by ",", optionally "*" and a checksum. Nothing for an empty
  // text, one not starting with "$" (also "!"), or an empty address.
  static std::optional<Sentence> parse(std::string_view text);

  // Whether the first two characters of the checksum text (white space around it trimmed) are the
  // XOR of the payload's bytes in hexadecimal, either case.
  static bool checksumMatches(std::string_view payload, std::string_view checksum);

  // The sentence kind: the last three characters of the address ("RMC", "GGA", ...).
  static std::string_view kind(std::string_view type);

  // ddmm.mmmm or dddmm.mmmm as degrees; "S" or "W" (either case, as `negative`) makes it negative.
  // Nothing unless the whole value is a finite number.
  static std::optional<double> coordinate(std::string_view value, std::string_view hemisphere,
                                          char negative);

  // A finite number (C locale, the whole field, no white space around it).
  static std::optional<double> number(std::string_view field);

  // ddmmyy: years 80-99 are 19yy, others 20yy. Nothing for fewer than 6 characters or a day or
  // month below 1.
  static std::optional<Date> date(std::string_view text);
  // hhmmss with an optional fraction after ".", of which the first three digits count.
  static std::optional<Time> time(std::string_view text);
  // The instant of that date and time in UTC; nothing when a part is out of its calendar range
  // (month 1-12, a day the month has, hour 0-23, minute 0-59, second 0-60).
  static std::optional<QelDate> dateTime(const Date& date, const Time& time);
  // The UTC calendar date of an instant.
  static Date utcDate(QelDate instant);

  // Removes Unicode white space and line ends from both ends.
  static std::string_view trimWhitespace(std::string_view text);
};

// Whether a UTF-8 text holds a scalar above U+007F (some byte is 0x80 or above). For the OGN
// beacon reader, which re-reads such lines as UTF-8.
bool qelHasNonAsciiScalar(std::string_view text);

// The tocalls of OGN receiving stations: "OGNSDR", "OGNSXR", "OGNDVS". Membership is exact.
const std::unordered_set<std::string>& qelOgnReceiverToCalls();
