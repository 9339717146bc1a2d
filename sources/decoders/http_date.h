#pragma once
// HTTP dates as servers send them in headers such as Retry-After: "Sun, 06 Nov 1994 08:49:37 GMT".

#include <optional>
#include <string_view>

#include "common/date.h"

// Reads "EEE, dd MMM yyyy HH:mm:ss zzz" with English day and month abbreviations (any letter case).
// The day may have one or two digits, the year has four. The zone is "GMT", "UTC", "UT" or "Z",
// optionally followed by an offset "+hh", "+hh:mm" or "+hhmm" (or with "-"), or such an offset alone
// with four digits ("+0100"). The weekday is not checked against the date. Anything else, an
// impossible date or time, or text after the zone gives nothing.
std::optional<QelDate> qelParseHttpDate(std::string_view text);
