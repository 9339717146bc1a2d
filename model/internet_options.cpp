/*
 * Fills the aircraft API's URL template, cleans and checks what users type for internet sources,
 * and holds the built-in servers and presets. A point URL is made by choosing the template,
 * replacing its placeholders and then passing the filled text through the same https check that
 * validates typed URLs. The starting values of a new source are put together from the feed's
 * default options and the preset tables, so a source's host and port come from the same place as
 * the choices offered for editing.
 */
#include "model/internet_options.h"

#include <cmath>

#include "common/decimal_text.h"
#include "common/text.h"
#include "common/url.h"

namespace internet_options_detail {

// The search resumes behind the inserted value, so a value that contains the placeholder can't
// make the loop run forever.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    at += value.size();
  }
}

// The URL when the text parses strictly (no stray blanks, line breaks or unencoded characters),
// its scheme is https in any letter case and its host is not empty.
std::optional<QelUrl> httpsUrl(std::string_view text) {
  auto url = QelUrl::parse(text);
  if (!url || !url->isHttpsWithHost()) return std::nullopt;
  return url;
}

}  // namespace internet_options_detail

// A missing or unknown service falls back to the built-in template, and a stored url is then
// ignored.
std::string QelInternetOptions::urlTemplate() const {
  if (service && *service == kCustomService) return url.value_or(std::string());
  return std::string(kBuiltInAircraftTemplate);
}

// With the built-in template and no radius set, 59.9127 and 10.7461 give a path ending in
// /point/59.9127/10.7461/50. The check for finite coordinates comes first because their text goes
// into the URL unseen.
std::optional<std::string> QelInternetOptions::pointUrl(double latitude, double longitude) const {
  using namespace internet_options_detail;
  // A position without a value would be written as "nan" or "inf" into the query.
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return std::nullopt;
  // After these lines the radius is a finite number from 1 to 250: unset gives 50, NaN and -5 give
  // 1, infinity gives 250.
  double radius = radiusNm.value_or(kDefaultRadiusNm);
  if (!(radius > kMinRadiusNm)) radius = kMinRadiusNm;  // NaN too
  if (radius > kMaxRadiusNm) radius = kMaxRadiusNm;

  std::string text = urlTemplate();
  replaceAll(text, "{lat}", qelFixedDecimalText(latitude, 4));
  replaceAll(text, "{lon}", qelFixedDecimalText(longitude, 4));
  // A whole radius is written without decimals, any other with one: 50 gives "50", 12.5 gives
  // "12.5".
  replaceAll(text, "{radius}", qelFixedDecimalText(radius, radius == std::trunc(radius) ? 0 : 1));

  // The check has to follow the filling, so that the strict parse no longer meets the three
  // placeholders. A custom service without a url ends here too, since its template is empty.
  const auto url = httpsUrl(text);
  if (!url) return std::nullopt;
  return url->encoded();
}

// A url of nothing but blanks comes back as an empty string, not as nothing; only the static URL
// below treats that as absent.
std::optional<std::string> QelInternetOptions::trimmedUrl() const {
  if (!url) return std::nullopt;
  return std::string(qelTrimSpacesAndTabs(*url));
}

std::optional<std::string> QelInternetOptions::trimmedStaticUrl() const {
  if (!staticUrl) return std::nullopt;
  const std::string_view trimmed = qelTrimSpacesAndTabs(*staticUrl);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The callsign is checked as stored, without trimming, so one with a blank in front yields the
// fallback.
std::string QelInternetOptions::loginCallsign() const {
  if (callsign && qelIsValidAprsCallsign(*callsign)) return qelAsciiUpper(*callsign);
  return std::string(kFallbackCallsign);
}

// Walks the text once, counting the characters since the last dash. "AB1C-10" passes. "-5" and
// "A--1" fail on a dash with nothing before it, "A-B-C" on its third piece. The limit of nine
// includes the dash.
bool qelIsValidAprsCallsign(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  size_t pieces = 1;
  size_t pieceLength = 0;
  for (const char c : text) {
    if (c == '-') {
      if (pieceLength == 0 || ++pieces > 2) return false;
      pieceLength = 0;
      continue;
    }
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return false;
    ++pieceLength;
  }
  // A dash at the end leaves an empty last piece, so "AB1C-" is refused here.
  return pieceLength > 0;
}

bool qelIsValidHttpsUrl(std::string_view text) {
  return internet_options_detail::httpsUrl(qelTrimSpacesAndTabs(text)).has_value();
}

// ---------------------------------------------------------------------------------------------

std::string_view qelAprsIsServerHost(QelAprsIsServer server) {
  // The views point at string literals and stay valid for the whole run. A value without a case
  // gives an empty host.
  switch (server) {
    case QelAprsIsServer::rotate: return "rotate.aprs2.net";
    case QelAprsIsServer::northAmerica: return "noam.aprs2.net";
    case QelAprsIsServer::europe: return "euro.aprs2.net";
    case QelAprsIsServer::asia: return "asia.aprs2.net";
    case QelAprsIsServer::southAmerica: return "soam.aprs2.net";
    case QelAprsIsServer::oceania: return "aunz.aprs2.net";
  }
  return {};
}

std::string qelAprsIsServerTitle(QelAprsIsServer server) {
  switch (server) {
    case QelAprsIsServer::rotate:
      return "Nearest (" + std::string(qelAprsIsServerHost(server)) + ")";
    case QelAprsIsServer::northAmerica: return "North America";
    case QelAprsIsServer::europe: return "Europe and Africa";
    case QelAprsIsServer::asia: return "Asia";
    case QelAprsIsServer::southAmerica: return "South America";
    case QelAprsIsServer::oceania: return "Australia and New Zealand";
  }
  return {};
}

std::string_view qelAisStreamPresetHost(QelAisStreamPreset preset) {
  switch (preset) {
    case QelAisStreamPreset::norway: return "153.44.253.27";
  }
  return {};
}

int64_t qelAisStreamPresetPort(QelAisStreamPreset preset) {
  switch (preset) {
    case QelAisStreamPreset::norway: return 5631;
  }
  return 0;
}

std::string_view qelTransitPresetVehiclePositionsUrl(QelTransitPreset preset) {
  switch (preset) {
    case QelTransitPreset::atlanta:
      return "https://gtfs-rt.itsmarta.com/TMGTFSRealTimeWebService/vehicle/vehiclepositions.pb";
  }
  return {};
}

std::string_view qelTransitPresetStaticUrl(QelTransitPreset preset) {
  switch (preset) {
    case QelTransitPreset::atlanta:
      return "https://www.itsmarta.com/google_transit_feed/google_transit.zip";
  }
  return {};
}

// The stored url is compared exactly, so a preset's URL with one character changed counts as the
// user's own.
std::optional<QelTransitPreset> qelTransitPresetOf(const QelInternetOptions& options) {
  if (!options.url) return std::nullopt;
  for (const auto& [preset, name] : QelEnumStrings<QelTransitPreset>::values)
    if (*options.url == qelTransitPresetVehiclePositionsUrl(preset)) return preset;
  return std::nullopt;
}

QelInternetSourceStart qelInternetSourceStart(QelInternetFeed feed) {
  QelInternetSourceStart start;
  start.options = QelInternetOptions::defaults(feed);
  // Must come after the defaults, which centre the aircraft feed on the fixed point 0, 0; this
  // replaces it. Feeds whose defaults have no centre get one as well.
  start.options.centre = QelInternetOptions::Centre::myLocation();
  switch (feed) {
    case QelInternetFeed::aprsIs:
      start.name = "APRS-IS";
      start.host = qelAprsIsServerHost(QelAprsIsServer::rotate);
      start.port = kQelAprsIsPort;
      break;
    // Host and port belong to the preset the default options name as their service, "norway";
    // change them together.
    case QelInternetFeed::aisStream:
      start.name = "Norwegian Coastal Administration";
      start.host = qelAisStreamPresetHost(QelAisStreamPreset::norway);
      start.port = qelAisStreamPresetPort(QelAisStreamPreset::norway);
      break;
    case QelInternetFeed::adsbJson:
      start.name = QelInternetOptions::kBuiltInAircraftName;
      start.host = QelInternetOptions::kBuiltInAircraftHost;
      start.port = 443;
      break;
    // Name and host stay empty. This feed's addresses are the options' url and staticUrl, which
    // start unset.
    case QelInternetFeed::gtfsRealtime:
      start.port = 443;
      break;
    case QelInternetFeed::ogn:
      start.name = "Open Glider Network";
      start.host = kQelOgnAprsHost;
      start.port = kQelAprsIsPort;
      break;
  }
  return start;
}
