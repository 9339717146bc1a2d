/*
 * Turns header values into numbers in two steps: the text to read is cut out and trimmed, then
 * parsed, and text that does not parse gives nothing. The rate-limit functions read only the first
 * non-empty piece between commas. Retry-After is read whole, because an HTTP date such as "Sun, 06
 * Nov 1994 08:49:37 GMT" has a comma of its own.
 */
#include "sources/decoders/http_header_values.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "sources/decoders/http_date.h"

std::string_view qelFirstHeaderPiece(std::string_view value) {
  size_t begin = 0;
  while (begin < value.size()) {
    const size_t comma = value.find(',', begin);
    const size_t end = comma == std::string_view::npos ? value.size() : comma;
    // The length is tested before trimming: ",,5" gives "5", but " ,5" gives an empty text.
    if (end > begin) return qelTrimSpacesAndTabs(value.substr(begin, end - begin));
    begin = end + 1;
  }
  return {};
}

std::optional<double> qelHeaderSeconds(std::string_view value) {
  // Infinite or NaN seconds would make a hold that never ends; they count as no number.
  return qelParseDouble(qelFirstHeaderPiece(value), QelNumberRule::finiteOnly);
}

std::optional<int64_t> qelRateLimitRemaining(std::string_view value) {
  return qelParseInt64(qelFirstHeaderPiece(value));
}

std::optional<double> qelRateLimitResetSeconds(std::string_view value, QelDate now) {
  const auto seconds = qelHeaderSeconds(value);
  if (!seconds) return std::nullopt;
  // With `now` at 1700000000, a value of 1700000060 gives 60.
  if (*seconds > kQelResetEpochThreshold) return *seconds - now.unixSeconds();
  return seconds;
}

std::optional<double> qelRetryAfterSeconds(std::string_view value, QelDate now,
                                           QelNegativeRetryAfter negative) {
  const std::string_view text = qelTrimSpacesAndTabs(value);
  if (text.empty()) return std::nullopt;
  if (const auto seconds = qelParseDouble(text, QelNumberRule::finiteOnly)) {
    if (*seconds < 0 && negative == QelNegativeRetryAfter::unreadable) return std::nullopt;
    return std::max(*seconds, 0.0);
  }
  if (const auto date = qelParseHttpDate(text, now)) {
    const double seconds = *date - now;
    return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  }
  return std::nullopt;
}
