/*
 * Parses the three date forms of HTTP into a point in time. qelParseHttpDate() picks the form by
 * the weekday and what follows it, and one parser per form moves a Cursor through the text and
 * fills a Fields. The parsers check layout only, apart from the zone's range; the ranges of clock
 * and calendar are checked once at the end, before the conversion to Unix seconds. The weekday is
 * not compared with the date, and `now` matters only for two-digit years.
 */
#include "sources/decoders/http_date.h"

#include <array>
#include <chrono>
#include <cstdint>

#include "common/decimal_digits.h"

namespace http_date_detail {

constexpr std::array<std::string_view, 7> kWeekdays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {"monday", "tuesday", "wednesday", "thursday",
                                                           "friday", "saturday", "sunday"};
// The position of an entry becomes Fields::month, so the order matters: "nov" gives 10. Entries
// must be lower case, since name() lowers only the text.
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the text; every read checks the length first.
struct Cursor {
  std::string_view text;
  // Never exceeds text.size(); the unsigned subtractions in the reads below would wrap otherwise.
  size_t at = 0;

  bool atEnd() const { return at >= text.size(); }
  bool literal(char c) {
    if (atEnd() || text[at] != c) return false;
    ++at;
    return true;
  }
  // Exactly `count` digits.
  std::optional<int> digits(size_t count) {
    if (text.size() - at < count) return std::nullopt;
    const auto value = qelParseDigits<int>(text.substr(at, count));
    if (value) at += count;
    return value;
  }
  // One or two digits.
  std::optional<int> shortNumber() {
    // Takes two digits at most: of "123 " it reads 12, and the caller's check for a space then
    // fails on the 3.
    if (atEnd() || !isDigit(text[at])) return std::nullopt;
    int value = text[at++] - '0';
    if (!atEnd() && isDigit(text[at])) value = value * 10 + (text[at++] - '0');
    return value;
  }
  // The index of the three-letter name at the cursor in `names`.
  template <size_t N>
  std::optional<int> name(const std::array<std::string_view, N>& names) {
    if (text.size() - at < 3) return std::nullopt;
    const char word[3] = {lower(text[at]), lower(text[at + 1]), lower(text[at + 2])};
    for (size_t i = 0; i < N; ++i) {
      if (std::string_view(word, 3) == names[i]) {
        at += 3;
        return int(i);
      }
    }
    return std::nullopt;
  }
  // One of the whole words in `names` (lower case).
  template <size_t N>
  bool anyWord(const std::array<std::string_view, N>& names) {
    for (const std::string_view name : names)
      if (word(name)) return true;
    return false;
  }
  // Matches a prefix and does not ask for a word boundary; the caller checks what follows. Both
  // sides are lowered, so either case will do in the argument.
  bool word(std::string_view upper) {
    if (text.size() - at < upper.size()) return false;
    for (size_t i = 0; i < upper.size(); ++i)
      if (lower(text[at + i]) != lower(upper[i])) return false;
    at += upper.size();
    return true;
  }
};

// "+hh", "+hh:mm" or "+hhmm" (or "-"), as seconds east of UTC; `fourDigits` demands "+hhmm".
std::optional<int> offset(Cursor& c, bool fourDigits) {
  if (c.atEnd()) return std::nullopt;
  const char sign = c.text[c.at];
  if (sign != '+' && sign != '-') return std::nullopt;
  ++c.at;
  const auto hours = c.digits(2);
  if (!hours) return std::nullopt;
  int minutes = 0;
  if (c.literal(':')) {
    // "+05:30" is therefore refused on its own but accepted after "GMT".
    if (fourDigits) return std::nullopt;
    const auto m = c.digits(2);
    if (!m) return std::nullopt;
    minutes = *m;
  } else if (!c.atEnd()) {
    const auto m = c.digits(2);
    if (!m) return std::nullopt;
    minutes = *m;
  } else if (fourDigits) {
    return std::nullopt;
  }
  if (*hours > 23 || minutes > 59) return std::nullopt;
  // "-0330" gives 3 * 3600 + 30 * 60 = 12600, returned as -12600.
  const int seconds = *hours * 3600 + minutes * 60;
  return sign == '-' ? -seconds : seconds;
}

std::optional<int> zone(Cursor& c) {
  // "UTC" must be tried before "UT", which would match its first two letters and leave a "C" that
  // offset() refuses.
  if (c.word("GMT") || c.word("UTC") || c.word("UT") || c.word("Z")) {
    if (c.atEnd()) return 0;
    return offset(c, false);
  }
  return offset(c, true);
}

struct Fields {
  int year = 0;
  int month = 0;  // 0 for January
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int east = 0;  // the zone's offset, in seconds east of UTC
};

// "HH:mm:ss".
bool time(Cursor& c, Fields& f) {
  const auto hour = c.digits(2);
  if (!hour || !c.literal(':')) return false;
  const auto minute = c.digits(2);
  if (!minute || !c.literal(':')) return false;
  const auto second = c.digits(2);
  if (!second) return false;
  f.hour = *hour;
  f.minute = *minute;
  f.second = *second;
  return true;
}

// " zzz" and the end of the text.
bool zoneAtEnd(Cursor& c, Fields& f) {
  if (!c.literal(' ')) return false;
  const auto east = zone(c);
  if (!east || !c.atEnd()) return false;
  f.east = *east;
  return true;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", after the weekday.
bool imfFixdate(Cursor& c, Fields& f) {
  if (!c.literal(',') || !c.literal(' ')) return false;
  // Both "6 Nov" and "06 Nov" pass here, while the year needs exactly four digits.
  const auto day = c.shortNumber();
  if (!day || !c.literal(' ')) return false;
  const auto month = c.name(kMonths);
  if (!month || !c.literal(' ')) return false;
  const auto year = c.digits(4);
  if (!year || !c.literal(' ')) return false;
  f.day = *day;
  f.month = *month;
  f.year = *year;
  return time(c, f) && zoneAtEnd(c, f);
}

// The calendar year of a time (a time beyond the years 1..9999 counts as 1970).
int yearOf(QelDate time) {
  namespace chr = std::chrono;
  const double seconds = time.unixSeconds();
  // Written as a negated range so that NaN also ends up in 1970; the cast below is undefined for
  // NaN and for values too large for int64_t.
  if (!(seconds > -62e9 && seconds < 253e9)) return 1970;
  const auto day = chr::floor<chr::days>(chr::sys_seconds(chr::seconds(int64_t(seconds))));
  return int(chr::year_month_day(day).year());
}

// "Sunday, 06-Nov-94 08:49:37 GMT", after the weekday.
bool rfc850(Cursor& c, Fields& f, QelDate now) {
  if (!c.literal(',') || !c.literal(' ')) return false;
  const auto day = c.digits(2);
  if (!day || !c.literal('-')) return false;
  const auto month = c.name(kMonths);
  if (!month || !c.literal('-')) return false;
  const auto year = c.digits(2);
  if (!year || !c.literal(' ')) return false;
  // The century that puts the year no more than 50 years after now.
  const int thisYear = yearOf(now);
  // With 2024 as the current year, 94 first becomes 2094, which is past 2074, and so 1994; 30
  // stays 2030.
  int full = thisYear - thisYear % 100 + *year;
  if (full > thisYear + 50) full -= 100;
  f.day = *day;
  f.month = *month;
  f.year = full;
  return time(c, f) && zoneAtEnd(c, f);
}

// "Sun Nov  6 08:49:37 1994", after the weekday.
bool asctime(Cursor& c, Fields& f) {
  if (!c.literal(' ')) return false;
  const auto month = c.name(kMonths);
  if (!month || !c.literal(' ')) return false;
  // The result is ignored on purpose: "Nov 16" has no second space and is just as valid.
  c.literal(' ');  // a one-digit day is padded with a space
  const auto day = c.shortNumber();
  if (!day || !c.literal(' ') || !time(c, f) || !c.literal(' ')) return false;
  const auto year = c.digits(4);
  if (!year || !c.atEnd()) return false;
  // This form names no zone, so `east` keeps its 0 and the time is read as UTC.
  f.day = *day;
  f.month = *month;
  f.year = *year;
  return true;
}

}  // namespace http_date_detail

std::optional<QelDate> qelParseHttpDate(std::string_view text, QelDate now) {
  using namespace http_date_detail;
  namespace chr = std::chrono;
  Fields f;
  bool read = false;
  {
    Cursor c{text};
    if (c.anyWord(kWeekdayNames)) read = rfc850(c, f, now);
  }
  if (!read) {
    Cursor c{text};
    if (c.name(kWeekdays)) {
      const size_t afterDay = c.at;
      read = imfFixdate(c, f);
      if (!read) {
        // The comma form failed, so the same text is read again from just after the weekday, with
        // fields cleared of anything the first attempt stored.
        c.at = afterDay;
        f = Fields{};
        read = asctime(c, f);
      }
    }
  }
  // A leap second written as ":60" is refused here too.
  if (!read || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;

  const chr::year_month_day date{chr::year(f.year), chr::month(unsigned(f.month + 1)), chr::day(unsigned(f.day))};
  // Refuses days the month does not have, such as 30 February or day 0.
  if (!date.ok()) return std::nullopt;
  const int64_t days = chr::sys_days(date).time_since_epoch().count();
  // A zone east of UTC is ahead of it, so its offset is subtracted: 10:00:00 +0200 is 36000 - 7200
  // = 28800 seconds into the day, 08:00 UTC. "Sun, 06 Nov 1994 08:49:37 GMT" is day 9075 plus
  // 31777 seconds, 784111777.
  const int64_t unix = days * 86400 + f.hour * 3600 + f.minute * 60 + f.second - f.east;
  return QelDate::fromUnixSeconds(double(unix));
}
