#pragma once
// HTTP dates as servers send them in headers such as Retry-After, in the three forms that HTTP
// asks recipients to accept:
//   IMF-fixdate  "Sun, 06 Nov 1994 08:49:37 GMT"
//   RFC 850      "Sunday, 06-Nov-94 08:49:37 GMT"
//   asctime      "Sun Nov  6 08:49:37 1994"

#include <optional>
#include <string_view>

#include "common/date.h"

// English day and month names in any letter case; the weekday is not checked against the date.
// IMF-fixdate: the day has one or two digits, the year four. RFC 850: the full day name, two-digit
// day and year; a year that would lie more than 50 years after `now` is taken from the century
// before. Both end in a zone: "GMT", "UTC", "UT" or "Z", optionally followed by an offset "+hh",
// "+hh:mm" or "+hhmm" (or with "-"), or such an offset alone with four digits ("+0100").
// asctime: the day has one or two digits (one may stand after a second space), the year four, and
// the time is GMT. Anything else, an impossible date or time, or text after the date gives
// nothing.
std::optional<QelDate> qelParseHttpDate(std::string_view text, QelDate now);
