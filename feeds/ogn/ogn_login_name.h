#pragma once
// The per-install name under which the OGN reader logs in to the OGN APRS servers: "TOLV" and
// five upper-case letters or digits, made at random the first time it is asked for and kept in
// the settings under "ognCallsign". A stored name that fails that form is replaced. Main thread.

#include <functional>
#include <string>
#include <string_view>

class QelSettings;

class QelOgnLoginName {
 public:
  QelOgnLoginName() = delete;

  static constexpr std::string_view kSettingsKey = "ognCallsign";
  static constexpr std::string_view kPrefix = "TOLV";

  // The stored name when it is valid; otherwise a new one, stored. `random` (tests) gives a
  // number from 0 to 35 for each character; by default the system's random numbers.
  static std::string loginCallsign(QelSettings& settings, const std::function<int()>& random = {});
  static bool isValid(std::string_view name);
};
