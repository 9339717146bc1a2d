#include "model/aprs/aprs_is_filter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/text.h"

namespace aprs_is_filter_detail {

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case U' ': case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::vector<std::string_view> commands(std::string_view text) {
  std::vector<std::string_view> found;
  size_t i = 0;
  size_t start = std::string_view::npos;
  while (i < text.size()) {
    const size_t at = i;
    const char32_t c = qelNextCodePoint(text, i);
    if (isWhiteSpace(c)) {
      if (start != std::string_view::npos) found.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) found.push_back(text.substr(start));
  return found;
}

std::vector<std::string_view> fields(std::string_view command) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = command.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(command.substr(start));
      return parts;
    }
    parts.push_back(command.substr(start, slash - start));
    start = slash + 1;
  }
}

// A whole field as a decimal number: optional sign, digits with an optional point, an optional
// exponent; nothing else (no blanks, no hex, no words such as "inf").
std::optional<double> number(std::string_view field) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    return i - from;
  };
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < field.size() && field[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != field.size()) return std::nullopt;
  // from_chars takes no leading "+"; the C locale's form otherwise.
  std::string_view text = field;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Past the range of a double: as far as any limit is concerned, infinitely far (or near 0).
    const bool negative = text.front() == '-';
    const bool tiny = field.find_first_of("eE") != std::string_view::npos &&
                      field[field.find_first_of("eE") + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string reachesPast() { return "reaches past 500 km"; }

}  // namespace aprs_is_filter_detail

std::optional<std::string> QelAprsIsFilter::validateCommand(std::string_view command) {
  using namespace aprs_is_filter_detail;
  const std::string notACommand = "isn't a filter command";
  if (!command.empty() && command.front() == '-') {
    // An exclusion only takes away; any letter goes.
    if (command.size() >= 3 && command.substr(1).find('/') != std::string_view::npos) return std::nullopt;
    return notACommand;
  }
  const auto parts = fields(command);
  if (parts.size() < 2) return notACommand;
  const std::string letter = qelAsciiLower(parts[0]);
  const auto within = [](std::optional<double> km) { return km && *km <= kMaxRangeKm; };

  if (letter == "r") {
    if (parts.size() != 4) return "needs r/lat/lon/km";
    const auto lat = number(parts[1]), lon = number(parts[2]), km = number(parts[3]);
    if (!lat || !lon || !km || !(std::abs(*lat) <= 90) || !(std::abs(*lon) <= 180)) return "needs r/lat/lon/km";
    if (!within(km)) return reachesPast();
    return std::nullopt;
  }
  if (letter == "a") {
    const std::string form = "needs a/latN/lonW/latS/lonE";
    if (parts.size() != 5) return form;
    const auto latN = number(parts[1]), lonW = number(parts[2]), latS = number(parts[3]),
               lonE = number(parts[4]);
    if (!latN || !lonW || !latS || !lonE || !(*latS <= *latN) || !(*lonW <= *lonE)) return form;
    constexpr double kmPerDegree = 111.2;
    const double meanLatitude = (*latN + *latS) / 2 * M_PI / 180;
    const double height = (*latN - *latS) * kmPerDegree;
    const double width = (*lonE - *lonW) * kmPerDegree * std::cos(meanLatitude);
    if (!(std::max(height, width) <= kMaxAreaKm)) return "covers more than 1000 km across";
    return std::nullopt;
  }
  if (letter == "m") {
    if (parts.size() != 2 || !number(parts[1])) return "needs m/km";
    if (!within(number(parts[1]))) return reachesPast();
    return std::nullopt;
  }
  if (letter == "f") {
    if (parts.size() != 3 || parts[1].empty() || !number(parts[2])) return "needs f/call/km";
    if (!within(number(parts[2]))) return reachesPast();
    return std::nullopt;
  }
  if (letter == "b" || letter == "o") {
    for (size_t i = 1; i < parts.size(); ++i)
      if (parts[i].empty()) return "needs names";
    for (size_t i = 1; i < parts.size(); ++i)
      if (parts[i].find('*') != std::string_view::npos) return "uses a wildcard, which could match the world";
    return std::nullopt;
  }
  if (letter.size() == 1 && std::string_view("tpsdegqu").find(letter.front()) != std::string_view::npos)
    return "would add packets from beyond the range; use it with a leading - to exclude";
  return notACommand;
}

QelAprsIsFilter::Check QelAprsIsFilter::validate(std::string_view text) {
  Check check;
  for (const std::string_view command : aprs_is_filter_detail::commands(text)) {
    if (auto problem = validateCommand(command))
      check.rejected.push_back({std::string(command), std::move(*problem)});
    else
      check.accepted.emplace_back(command);
  }
  return check;
}
