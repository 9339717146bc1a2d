#pragma once
// What an internet source carries beyond host and port: its options (stored in the source's record
// under "internet"), the options each feed starts with, the aircraft API's URL template, the
// built-in servers and feeds, the callsign and https checks, and the live figures the world keeps
// per running internet source.
//
// Plain C++, so that plain code can hold and compare options. The JSON form lives in
// sources/decoders/source_config_json.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/date.h"
#include "common/record_fields.h"
#include "model/feed.h"

struct QelInternetOptions {
  // Where a range is centred: the user's current location, or a fixed point in degrees.
  class Centre {
   public:
    enum class Kind { myLocation, fixed };

    Centre() = default;  // myLocation
    static constexpr Centre myLocation() { return Centre(); }
    static constexpr Centre fixed(double latitude, double longitude) {
      return Centre(Kind::fixed, latitude, longitude);
    }

    constexpr Kind kind() const { return kind_; }
    constexpr bool isFixed() const { return kind_ == Kind::fixed; }
    // The fixed point; 0 for myLocation.
    constexpr double latitude() const { return latitude_; }
    constexpr double longitude() const { return longitude_; }

    friend constexpr bool operator==(const Centre& a, const Centre& b) {
      if (a.kind_ != b.kind_) return false;
      return a.kind_ == Kind::myLocation ||
             (a.latitude_ == b.latitude_ && a.longitude_ == b.longitude_);
    }
    // 0 for myLocation; 1, latitude and longitude for a fixed point.
    void hashInto(QelHasher& hasher) const {
      if (kind_ == Kind::myLocation) {
        hasher.combine(0);
        return;
      }
      hasher.combine(1);
      qelHashValue(hasher, latitude_);
      qelHashValue(hasher, longitude_);
    }

   private:
    constexpr Centre(Kind kind, double latitude, double longitude)
        : kind_(kind), latitude_(latitude), longitude_(longitude) {}
    Kind kind_ = Kind::myLocation;
    double latitude_ = 0;
    double longitude_ = 0;
  };

  // The service value that selects a URL template (aircraft API) or server (AIS stream) of the
  // user's own instead of a built-in one.
  static constexpr std::string_view kCustomService = "custom";
  // The `service` of the built-in aircraft API.
  static constexpr std::string_view kBuiltInAircraftService = "adsbLol";
  // The built-in aircraft API: its name, host and template ({lat}, {lon} and {radius} are filled
  // by pointUrl).
  static constexpr std::string_view kBuiltInAircraftName = "adsb.lol";
  static constexpr std::string_view kBuiltInAircraftHost = "api.adsb.lol";
  static constexpr std::string_view kBuiltInAircraftTemplate =
      "https://api.adsb.lol/v2/point/{lat}/{lon}/{radius}";
  // The login name used when no valid callsign is configured.
  static constexpr std::string_view kFallbackCallsign = "TOLVANE";
  // Radius of the aircraft API's point query in nautical miles: default and bounds.
  static constexpr double kDefaultRadiusNm = 50;
  static constexpr double kMinRadiusNm = 1;
  static constexpr double kMaxRadiusNm = 250;

  std::optional<std::string> url;        // adsbJson custom template; gtfsRealtime vehicle positions
  std::optional<std::string> staticUrl;  // gtfsRealtime static GTFS ZIP
  std::optional<std::string> callsign;   // aprsIs login
  std::optional<double> radiusKm;        // aprsIs, ogn range filter
  std::optional<double> radiusNm;        // adsbJson point query
  std::optional<Centre> centre;          // absent: the user's location
  std::optional<std::string> extraFilter;  // aprsIs filter commands after the range filter
  std::optional<std::string> service;      // aisStream, adsbJson built-in choice or "custom"
  std::optional<bool> showsRegistrations;  // ogn

  friend bool operator==(const QelInternetOptions&, const QelInternetOptions&) = default;
  size_t hash() const;

  // The options a source of that feed has when it stores none.
  static QelInternetOptions defaults(QelInternetFeed feed);

  // The aircraft API's URL template: `url` when `service` is "custom" (empty when there is no
  // url), else the built-in template.
  std::string urlTemplate() const;

  // The template filled with a centre and this source's radius (nautical miles, 1...250, 50 when
  // unset), as fully percent-encoded URL text; nothing unless the result is an https URL with a
  // host, or when a coordinate is not finite.
  std::optional<std::string> pointUrl(double latitude, double longitude) const;

  // `url` and `staticUrl` as the transit reader reads them: blanks and tabs trimmed from both
  // ends; a static URL that is empty after trimming counts as none.
  std::optional<std::string> trimmedUrl() const;
  std::optional<std::string> trimmedStaticUrl() const;

  // The APRS-IS login name: the configured callsign in upper case when it is valid, else
  // "TOLVANE".
  std::string loginCallsign() const;
};

inline QelInternetOptions QelInternetOptions::defaults(QelInternetFeed feed) {
  QelInternetOptions options;
  switch (feed) {
    case QelInternetFeed::aprsIs:
      options.callsign = std::string(kFallbackCallsign);
      options.radiusKm = 100;
      options.centre = Centre::myLocation();
      break;
    case QelInternetFeed::aisStream:
      options.service = "norway";
      break;
    case QelInternetFeed::adsbJson:
      options.radiusNm = kDefaultRadiusNm;
      options.centre = Centre::fixed(0, 0);
      options.service = std::string(kBuiltInAircraftService);
      break;
    case QelInternetFeed::gtfsRealtime:
      options.centre = Centre::myLocation();
      break;
    case QelInternetFeed::ogn:
      options.radiusKm = 200;
      options.showsRegistrations = true;
      break;
  }
  return options;
}

inline size_t QelInternetOptions::hash() const {
  QelHasher h;
  qelHashValue(h, url);
  qelHashValue(h, staticUrl);
  qelHashValue(h, callsign);
  qelHashValue(h, radiusKm);
  qelHashValue(h, radiusNm);
  h.combine(centre.has_value());
  if (centre) centre->hashInto(h);
  qelHashValue(h, extraFilter);
  qelHashValue(h, service);
  qelHashValue(h, showsRegistrations);
  return h.finish();
}

// Letters and digits, an optional SSID after one dash, nine characters at most.
bool qelIsValidAprsCallsign(std::string_view text);
// The message shown for a callsign that fails qelIsValidAprsCallsign.
inline constexpr std::string_view kQelAprsCallsignHint =
    "A callsign is letters and digits, with an SSID after a dash if you like, nine characters at "
    "most.";

// Blanks and tabs trimmed (not line breaks), the rest parses as a URL whose scheme is https in
// any letter case and whose host is not empty.
bool qelIsValidHttpsUrl(std::string_view text);

// The live figures of one running internet source. Not stored; compared so that an unchanged value
// is not published again.
struct QelInternetSourceInfo {
  std::optional<double> bytesPerSecond;
  std::optional<QelDate> rateMeasured;
  int64_t bytesReceived = 0;
  std::optional<std::string> server;  // from the APRS-IS login answer
  std::optional<bool> verified;       // from the APRS-IS login answer
  std::optional<int64_t> requestsToday;
  std::optional<int64_t> remaining;
  std::optional<QelDate> resetAt;
  std::optional<std::string> summary;
  std::optional<QelDate> lastDocument;
  std::optional<std::string> note;  // shown first in the source's status line

  friend bool operator==(const QelInternetSourceInfo&, const QelInternetSourceInfo&) = default;
};

// ---------------------------------------------------------------------------------------------
// Built-in choices offered for new and edited internet sources.

enum class QelAprsIsServer { rotate, northAmerica, europe, asia, southAmerica, oceania };

template <>
struct QelEnumStrings<QelAprsIsServer> {
  static constexpr std::pair<QelAprsIsServer, std::string_view> values[] = {
      {QelAprsIsServer::rotate, "rotate"},
      {QelAprsIsServer::northAmerica, "northAmerica"},
      {QelAprsIsServer::europe, "europe"},
      {QelAprsIsServer::asia, "asia"},
      {QelAprsIsServer::southAmerica, "southAmerica"},
      {QelAprsIsServer::oceania, "oceania"}};
};

// The server address a choice stands for; choosing one changes a source's host, never its port.
std::string_view qelAprsIsServerHost(QelAprsIsServer server);
std::string qelAprsIsServerTitle(QelAprsIsServer server);

enum class QelAisStreamPreset { norway };

template <>
struct QelEnumStrings<QelAisStreamPreset> {
  static constexpr std::pair<QelAisStreamPreset, std::string_view> values[] = {
      {QelAisStreamPreset::norway, "norway"}};
};

std::string_view qelAisStreamPresetHost(QelAisStreamPreset preset);
int64_t qelAisStreamPresetPort(QelAisStreamPreset preset);

enum class QelTransitPreset { atlanta };

template <>
struct QelEnumStrings<QelTransitPreset> {
  static constexpr std::pair<QelTransitPreset, std::string_view> values[] = {
      {QelTransitPreset::atlanta, "atlanta"}};
};

std::string_view qelTransitPresetVehiclePositionsUrl(QelTransitPreset preset);
std::string_view qelTransitPresetStaticUrl(QelTransitPreset preset);
// The preset whose vehicle positions URL equals the options' url, or nothing ("custom").
std::optional<QelTransitPreset> qelTransitPresetOf(const QelInternetOptions& options);

// What a new source of a feed starts with: its name, host, port and options (the feed's defaults,
// centred on the user's location).
struct QelInternetSourceStart {
  std::string name;
  std::string host;
  int64_t port = 0;
  QelInternetOptions options;
};
QelInternetSourceStart qelInternetSourceStart(QelInternetFeed feed);

// The OGN APRS server and the port of APRS-IS style servers.
inline constexpr std::string_view kQelOgnAprsHost = "aprs.glidernet.org";
inline constexpr int64_t kQelAprsIsPort = 14580;

template <>
struct std::hash<QelInternetOptions> {
  size_t operator()(const QelInternetOptions& options) const noexcept { return options.hash(); }
};
