#pragma once
// A crash event as the reporter sends it, read back from a report file of an earlier run (see
// crash_reporter_signals.h for the file), and the filter every event passes before it leaves the
// process: it removes the user and the request, whatever else the event carries.
//
// The JSON sent (POST, application/json):
//   {"message": "SIGSEGV", "signal": 11, "release": "0.1.0", "timestamp": 1765939200123,
//    "backtrace": ["<frame>", ...]}
// plus "user" and "request" objects only if an event carried them past the filter (never).
// Plain C++.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.h"

struct QelCrashEvent {
  std::string message;  // the signal's name
  int signal = 0;
  std::string release;  // the application's version
  std::optional<int64_t> timestampMillis;
  std::vector<std::string> backtrace;
  // Who used the application and which request it served: an event may carry them; none leaves.
  std::optional<QelJsonValue> user;
  std::optional<QelJsonValue> request;

  // Reads a report file's text; nothing when it is not a report (empty, or no signal line).
  // Lines past the frames limit and bytes past the size limit are dropped. Every path in the text
  // is cut to its file name, so no folder (the user's home) leaves the machine.
  static std::optional<QelCrashEvent> fromReportText(std::string_view text);

  QelJsonValue json() const;

  static constexpr size_t kMaxFrames = 256;
  static constexpr size_t kMaxLineBytes = 1024;
};

// Clears the user and the request and hands the event on to be sent.
std::optional<QelCrashEvent> qelCrashEventFilter(QelCrashEvent event);
