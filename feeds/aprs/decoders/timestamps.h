#pragma once
// APRS time stamps carry only part of a date; these readers make full dates of them, anchored to
// the time the packet was received. Nothing throws: an unreadable or impossible stamp gives no
// date. The local form reads the computer's current time zone at the moment of the call.

#include <cstddef>
#include <optional>

#include "common/date.h"
#include "feeds/aprs/decoders/aprs_text.h"
#include "model/aprs/station.h"

namespace QelAprsDecoder {

// The two are independent: a well-formed stamp with values out of range has a form and no date.
struct Timestamp {
  std::optional<QelDate> date;
  std::optional<QelStation::TimeForm> form;
};

// The seven-character stamp at `index`: DDHHMM "z" (UTC) or "/" (local time), or HHMMSS "h".
// A day-hour-minute stamp takes the newest of this month and the two before it that has the day
// and lies at most a day after reception; an hms stamp more than an hour ahead is yesterday's.
Timestamp parseTimestamp(Bytes info, size_t index, QelDate received);

// The eight digits MMDDHHMM at `index`, in UTC: this year's date, else last year's, whichever
// first has the day and lies at most a day after reception.
std::optional<QelDate> parseMdhmTimestamp(Bytes info, size_t index, QelDate received);

}  // namespace QelAprsDecoder
