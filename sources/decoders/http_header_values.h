#pragma once
// Values of the HTTP response headers that steer polling: rate-limit counts and resets, and
// Retry-After. Every function reads one header's value as the server sent it (several values of one
// header joined with ","), so whatever a server sends gives a number in range or nothing.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/date.h"

// The longest hold a server can put on a source, in seconds: whatever a server says, polling
// resumes within a day.
inline constexpr double kQelLongestServerHold = 86400;

// A rate-limit reset above this many seconds is a point in time (seconds since 1970), not a delay.
inline constexpr double kQelResetEpochThreshold = 1e9;

// The first non-empty piece of a comma-separated value, trimmed of spaces and tabs (empty when
// there is none).
std::string_view qelFirstHeaderPiece(std::string_view value);

// The first piece read whole as a finite number of seconds in C-locale syntax.
std::optional<double> qelHeaderSeconds(std::string_view value);

// A rate-limit remaining count: the first piece as a decimal integer (optional sign, 64-bit range).
std::optional<int64_t> qelRateLimitRemaining(std::string_view value);

// A rate-limit reset as seconds from `now`: the header's seconds, or, for values above
// kQelResetEpochThreshold, the time from now to that many seconds after 1970 (negative when it has
// passed).
std::optional<double> qelRateLimitResetSeconds(std::string_view value, QelDate now);

// What a negative number of seconds in Retry-After means: no wait at all, or no usable value.
enum class QelNegativeRetryAfter { noWait, unreadable };

// A Retry-After value as seconds from `now`, never negative: a number of seconds, or an HTTP date
// in any of its forms (0 once it has passed). An empty or unreadable value gives nothing.
std::optional<double> qelRetryAfterSeconds(std::string_view value, QelDate now,
                                           QelNegativeRetryAfter negative = QelNegativeRetryAfter::noWait);
