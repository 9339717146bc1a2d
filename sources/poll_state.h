#pragma once
// What an HTTP-polled source remembers between polls, across reader restarts and launches: the
// validators of conditional requests, the day's request count, the server's last rate-limit figures
// and a time before which no poll may be made. Stored as JSON (see poll_state_store.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/date.h"

struct QelPollState {
  // Absolute text of the URL of the last request; a request to another URL clears the validators.
  std::optional<std::string> url;
  // "ETag" of the last 2xx response, sent back as "If-None-Match".
  std::optional<std::string> etag;
  // "Last-Modified" of the last 2xx response, sent back as "If-Modified-Since".
  std::optional<std::string> lastModified;
  // The UTC day ("2026-12-15") to which `requests` belongs.
  std::optional<std::string> day;
  // Requests started on that day, failed ones included.
  int64_t requests = 0;
  // The remaining count of the last response with a usable rate-limit header.
  std::optional<int64_t> remaining;
  // When that rate-limit window resets.
  std::optional<QelDate> resetAt;
  // No poll starts before this; a time in the past has no effect.
  std::optional<QelDate> holdUntil;

  friend bool operator==(const QelPollState&, const QelPollState&) = default;

  // The key of the UTC day that contains `date`, "%04d-%02d-%02d"; a date outside the calendar's
  // range gives "0000-00-00".
  static std::string dayKey(QelDate date);
  // The start of the next UTC day after `date`; outside the calendar's range, `date` + 86400 s.
  static QelDate nextUtcMidnight(QelDate date);

  // The stored JSON form: the field names as keys, unset fields left out, "requests" always there,
  // the dates as seconds since 2001-01-01. Nothing when a date is not finite (it has no JSON form).
  std::optional<std::string> toJson() const;
  // Reads the stored form: an object with an integer "requests"; unknown keys are ignored and a
  // null member counts as unset. Anything else, or a member of the wrong type, gives nothing.
  static std::optional<QelPollState> fromJson(std::string_view json);
};
