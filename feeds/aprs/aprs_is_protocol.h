#pragma once
// The texts of the APRS-IS client's conversation with its server: the login line with its range
// filter, the "#filter " line sent when the user has moved, the keep-alive comment, and the
// reading of the server's comments (the login response and refusals). Pure functions; plain C++.
//
// Only a valid APRS callsign is sent (upper-cased); anything else logs in as "TOLVANE", so nothing
// typed into the callsign field can reach the server as a command. The extra filter commands must
// be ones the filter check (QelAprsIsFilter) accepted.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace QelAprsIsProtocol {

struct Settings {
  std::string callsign;
  std::string version;
  double radiusKm = 100;
  std::vector<std::string> extraFilter;
  friend bool operator==(const Settings&, const Settings&) = default;
};

struct LoggedIn {
  std::string server;  // empty when the response names none
  bool verified = false;
  friend bool operator==(const LoggedIn&, const LoggedIn&) = default;
};
struct Refused {
  std::string text;  // the comment without its "#" and without blanks at either end
  friend bool operator==(const Refused&, const Refused&) = default;
};
// The client started without a centre to filter around; it logs in with the first one.
struct WaitingForCentre {
  friend bool operator==(const WaitingForCentre&, const WaitingForCentre&) = default;
};
using Event = std::variant<LoggedIn, Refused, WaitingForCentre>;

// "r/LAT/LON/KM" (three decimals; the radius at least 10, at most 500, rounded) and then the extra
// commands, joined by single spaces.
std::string rangeFilter(const std::vector<std::string>& extraFilter, double latitude,
                        double longitude, double radiusKm);
// "user CALL pass -1 vers Tolvane VERSION filter FILTER\r\n".
std::string loginLine(const Settings& settings, double latitude, double longitude);
// "#filter FILTER\r\n".
std::string filterLine(const Settings& settings, double latitude, double longitude);
inline constexpr std::string_view kKeepaliveLine = "# Tolvane\r\n";
// The login call: upper-cased when valid, else "TOLVANE".
std::string loginCall(std::string_view callsign);

// A server comment (a line beginning with "#"): a login response or a refusal; nothing for any
// other comment (never WaitingForCentre).
std::optional<Event> parseLogresp(std::string_view line);

// How far the user may move before the filter is sent again: 2 km for a radius up to 10 km,
// 100 km above 500 km, else a fifth of the radius.
double filterMoveThresholdKm(double radiusKm);
// Whether a move from the filter's centre to the new one calls for a new filter.
bool needsNewFilter(double radiusKm, double fromLatitude, double fromLongitude, double toLatitude,
                    double toLongitude);

}  // namespace QelAprsIsProtocol
