#pragma once
// How every JSON document of the history writes and reads a date: written as one integer of
// milliseconds since 1970 (rounded, halves away from zero); read leniently, because older
// documents wrote dates in other ways:
//   below 1e10            seconds since 2001-01-01 00:00:00 UTC
//   1e10 up to below 1e12 milliseconds since 2001 written in local time (shifted by the offset)
//   from 1e12             milliseconds since 1970
// A value may be an integer, a double or a string holding a number (C locale, the whole text,
// no leading white space).

#include <cstdint>
#include <optional>

#include "common/date.h"
#include "common/json_value.h"

// The integer to write for `date`; nothing when the date is not finite or its milliseconds do not
// fit in 64 bits.
std::optional<int64_t> encodeHistoryDate(QelDate date);

// The date of one JSON value. Throws QelJsonDecodeError "not a date history knows" for anything
// that is not a finite number or numeric string.
QelDate decodeHistoryDate(const QelJsonValue& value);

// The date of a number read by decodeHistoryDate (the three ranges above).
QelDate historyDateFromNumber(double value);
