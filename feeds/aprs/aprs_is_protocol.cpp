/*
 * Builds the login and filter lines from the settings and a position, and reads a server comment
 * into a login or refusal event. Both outgoing lines take their filter from rangeFilter(), so a
 * login and a later filter change describe the area in the same form. Nothing is remembered here:
 * the caller keeps the centre it last sent and passes it to needsNewFilter().
 */
#include "feeds/aprs/aprs_is_protocol.h"

#include <algorithm>
#include <cmath>

#include "common/decimal_text.h"
#include "common/geo.h"
#include "common/text.h"
#include "model/internet_options.h"

namespace QelAprsIsProtocol {

std::string rangeFilter(const std::vector<std::string>& extraFilter, double latitude,
                        double longitude, double radiusKm) {
  // Clamped, then rounded: 7.2 gives 10, 42.6 gives 43 and 900 gives 500.
  const long radius = radiusKm <= 10 ? 10 : std::lround(std::min(radiusKm, 500.0));
  std::string filter = "r/" + qelFixedDecimalText(latitude, 3) + "/" +
                       qelFixedDecimalText(longitude, 3) + "/" + std::to_string(radius);
  for (const auto& command : extraFilter) filter += " " + command;
  return filter;
}

std::string loginCall(std::string_view callsign) {
  if (!qelIsValidAprsCallsign(callsign)) return "TOLVANE";
  std::string call(callsign);
  for (char& c : call)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return call;
}

std::string loginLine(const Settings& settings, double latitude, double longitude) {
  return "user " + loginCall(settings.callsign) + " pass -1 vers Tolvane " + settings.version +
         " filter " + rangeFilter(settings.extraFilter, latitude, longitude, settings.radiusKm) +
         "\r\n";
}

std::string filterLine(const Settings& settings, double latitude, double longitude) {
  return "#filter " + rangeFilter(settings.extraFilter, latitude, longitude, settings.radiusKm) +
         "\r\n";
}

std::optional<Event> parseLogresp(std::string_view line) {
  if (line.empty()) return std::nullopt;
  // The first character is dropped unchecked, so the caller must already have seen the "#" there.
  const std::string text(qelTrimSpacesAndTabs(line.substr(1)));
  if (!text.starts_with("logresp ")) {
    // Lower-cased for the search only; the event keeps the server's spelling.
    std::string lower = text;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const char* refusal : {"not allowed", "login invalid", "login refused", "disallowed"})
      if (lower.find(refusal) != std::string::npos) return Refused{text};
    return std::nullopt;
  }
  std::vector<std::string_view> words;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find(' '), rest.size());
    words.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  LoggedIn event;
  // "logresp N0CALL unverified, server T2TEST" has "unverified," as its third word, so the flag
  // stays false, and T2TEST follows "server". The prefix test lets "verified," pass with its
  // comma.
  event.verified = words.size() >= 3 && words[2].starts_with("verified");
  const auto server = std::find(words.begin(), words.end(), "server");
  if (server != words.end() && server + 1 != words.end()) event.server = std::string(server[1]);
  return event;
}

double filterMoveThresholdKm(double radiusKm) {
  if (radiusKm <= 10) return 2;
  if (radiusKm > 500) return 100;
  return radiusKm / 5;
}

bool needsNewFilter(double radiusKm, double fromLatitude, double fromLongitude, double toLatitude,
                    double toLongitude) {
  // Miles to kilometres, the unit of the threshold. A move of exactly the threshold keeps the old
  // filter.
  const double km =
      qelDistanceMiles(fromLatitude, fromLongitude, toLatitude, toLongitude) * 1.609344;
  return km > filterMoveThresholdKm(radiusKm);
}

}  // namespace QelAprsIsProtocol
