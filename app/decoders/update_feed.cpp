/*
 * Reads the update feed strictly, giving no result at all if either field is unusable, and
 * compares versions number by number.
 */
#include "app/decoders/update_feed.h"

#include "common/json_value.h"

std::optional<std::array<unsigned, 4>> qelParseVersion(std::string_view text) {
  std::array<unsigned, 4> numbers{};
  size_t part = 0;
  size_t digits = 0;
  for (char c : text) {
    if (c == '.') {
      // Refuses ".1" and "1..2" for the missing digits, and "1.2.3.4.5" for its fifth part.
      if (digits == 0 || ++part >= numbers.size()) return std::nullopt;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      // Nine digits reach at most 999999999, which a 32-bit unsigned holds without wrapping.
      if (++digits > 9) return std::nullopt;
      numbers[part] = numbers[part] * 10 + unsigned(c - '0');
    } else {
      return std::nullopt;
    }
  }
  // Catches empty text and a trailing dot.
  if (digits == 0) return std::nullopt;
  return numbers;
}

bool qelIsNewerVersion(std::string_view candidate, std::string_view current) {
  const auto a = qelParseVersion(candidate);
  const auto b = qelParseVersion(current);
  // Arrays compare from the first number on: 1.10 beats 1.9, while 1.4 equals 1.4.0.
  return a && b && *a > *b;
}

std::optional<QelUpdateFeed> QelUpdateFeed::parse(std::string_view json) {
  if (json.size() > kMaxBytes) return std::nullopt;
  const auto root = QelJsonValue::parse(json);
  if (!root || !root->isObject()) return std::nullopt;
  const QelJsonValue* version = root->find("version");
  const QelJsonValue* url = root->find("downloadUrl");
  if (!version || !version->isString() || !url || !url->isString()) return std::nullopt;
  if (!qelParseVersion(version->text())) return std::nullopt;
  return QelUpdateFeed{std::string(version->text()), std::string(url->text())};
}
