#include "sources/decoders/http_date.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace http_date_detail {

constexpr std::array<std::string_view, 7> kWeekdays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the text; every read checks the length first.
struct Cursor {
  std::string_view text;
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
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = text[at + i];
      if (!isDigit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    at += count;
    return value;
  }
  // One or two digits.
  std::optional<int> shortNumber() {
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
  const int seconds = *hours * 3600 + minutes * 60;
  return sign == '-' ? -seconds : seconds;
}

std::optional<int> zone(Cursor& c) {
  if (c.word("GMT") || c.word("UTC") || c.word("UT") || c.word("Z")) {
    if (c.atEnd()) return 0;
    return offset(c, false);
  }
  return offset(c, true);
}

}  // namespace http_date_detail

std::optional<QelDate> qelParseHttpDate(std::string_view text) {
  using namespace http_date_detail;
  namespace chr = std::chrono;
  Cursor c{text};
  if (!c.name(kWeekdays) || !c.literal(',') || !c.literal(' ')) return std::nullopt;
  const auto day = c.shortNumber();
  if (!day || !c.literal(' ')) return std::nullopt;
  const auto month = c.name(kMonths);
  if (!month || !c.literal(' ')) return std::nullopt;
  const auto year = c.digits(4);
  if (!year || !c.literal(' ')) return std::nullopt;
  const auto hour = c.digits(2);
  if (!hour || !c.literal(':')) return std::nullopt;
  const auto minute = c.digits(2);
  if (!minute || !c.literal(':')) return std::nullopt;
  const auto second = c.digits(2);
  if (!second || !c.literal(' ')) return std::nullopt;
  const auto east = zone(c);
  if (!east || !c.atEnd()) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  const chr::year_month_day date{chr::year(*year), chr::month(unsigned(*month + 1)),
                                 chr::day(unsigned(*day))};
  if (!date.ok()) return std::nullopt;
  const int64_t days = chr::sys_days(date).time_since_epoch().count();
  const int64_t unix = days * 86400 + *hour * 3600 + *minute * 60 + *second - *east;
  return QelDate::fromUnixSeconds(double(unix));
}
