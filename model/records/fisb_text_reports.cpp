/*
 * Reads figures from reports already split into fields: the ceiling from cloud layers, and
 * altitude, temperature and wind from the raw text of PIREP fields. The PIREP getters fetch their
 * text through fieldValue, cut it to its digits or first word and pass that to parsedInt. A
 * missing or unreadable field gives an unset result, and nothing is cached.
 */
#include "model/records/fisb_text_reports.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// The whole text must be one number that fits an int: empty text, "12A" and an overflowing value
// all give nothing. A leading minus is accepted, a plus is not.
std::optional<int> parsedInt(std::string_view digits) {
  int value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view leadingDigits(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && isDigit(text[n])) ++n;
  return text.substr(0, n);
}

}  // namespace

std::optional<int> QelWeatherElements::ceiling() const {
  // Starting from the vertical visibility makes it compete with the layers as one more height.
  std::optional<int> lowest = verticalVisibility;
  for (const auto& cloud : clouds) {
    if ((cloud.cover != "BKN" && cloud.cover != "OVC") || !cloud.height) continue;
    if (!lowest || *cloud.height < *lowest) lowest = cloud.height;
  }
  return lowest;
}

std::optional<std::string> QelPirep::fieldValue(std::string_view name) const {
  const auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
  if (found == fields.end()) return std::nullopt;
  return found->value;
}

std::optional<int> QelPirep::altitudeFeet() const {
  constexpr int kMaxLevel = std::numeric_limits<int>::max() / 100;  // so the feet still fit
  const auto value = fieldValue("FL");
  if (!value) return std::nullopt;
  std::string_view rest = *value;
  while (!rest.empty() && (rest.front() == 'F' || rest.front() == 'L')) rest.remove_prefix(1);
  const auto level = parsedInt(leadingDigits(rest));
  // "FL085" gives 85 and so 8500 feet, while "DUR" anywhere in the value voids even a readable
  // level.
  if (!level || *level > kMaxLevel || value->find("DUR") != std::string::npos) return std::nullopt;
  return *level * 100;
}

std::optional<int> QelPirep::temperatureCelsius() const {
  const auto value = fieldValue("TA");
  if (!value) return std::nullopt;
  std::string_view text = *value;
  const auto start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  const auto word = text.substr(0, text.find(' '));
  // The word has at least one character here, because the text now starts at a non-space.
  if (word.front() == 'M') {
    const auto magnitude = parsedInt(word.substr(1));
    if (!magnitude) return std::nullopt;
    return -*magnitude;
  }
  return parsedInt(word);
}

std::optional<std::pair<int, int>> QelPirep::wind() const {
  const auto value = fieldValue("WV");
  if (!value) return std::nullopt;
  const auto digits = leadingDigits(*value);
  // Speed needs two digits or more: "27045KT" gives 270 and 45, "2704" gives nothing.
  if (digits.size() <= 4) return std::nullopt;
  const auto direction = parsedInt(digits.substr(0, 3));
  const auto speed = parsedInt(digits.substr(3));
  if (!direction || !speed) return std::nullopt;
  return std::pair{*direction, *speed};
}
