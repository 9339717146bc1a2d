#pragma once
// Links that open the selected track on outside trackers and registries (APRS pages, flight and
// ADS-B trackers, the US aircraft registry, a ship tracker, a radiosonde tracker, two glider maps).
// Each service's base address is a user setting (read by world/lookup_service_settings.h); only
// https addresses with a host are ever linked, and every piece of outside text is percent-encoded
// before it goes into an address.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/track.h"

// One entry of the inspector's link list: what it is called and the address it opens.
struct QelLookupLink {
  std::string title;
  std::string url;

  friend bool operator==(const QelLookupLink&, const QelLookupLink&) = default;
};

// Setting keys of the outside services' base addresses (scheme and host, optionally a path) and
// of the APRS site's display name.
inline constexpr std::string_view kQelLookupAprsBaseUrlKey = "lookupAprsBaseUrl";
inline constexpr std::string_view kQelLookupAprsNameKey = "lookupAprsName";
inline constexpr std::string_view kQelLookupFlightTrackerBaseUrlKey = "lookupFlightTrackerBaseUrl";
inline constexpr std::string_view kQelLookupAdsbTrackerBaseUrlKey = "lookupAdsbTrackerBaseUrl";
inline constexpr std::string_view kQelLookupAircraftRegistryBaseUrlKey =
    "lookupAircraftRegistryBaseUrl";
inline constexpr std::string_view kQelLookupShipTrackerBaseUrlKey = "lookupShipTrackerBaseUrl";
inline constexpr std::string_view kQelLookupSondeTrackerBaseUrlKey = "lookupSondeTrackerBaseUrl";
inline constexpr std::string_view kQelLookupGliderTrackerBaseUrlKey = "lookupGliderTrackerBaseUrl";
inline constexpr std::string_view kQelLookupOgnMapBaseUrlKey = "lookupOgnMapBaseUrl";

// The base addresses in use; the member defaults are the values of absent settings.
struct QelLookupServices {
  std::string aprsBaseUrl = "https://aprs.fi";
  std::string aprsName = "aprs.fi";
  std::string flightTrackerBaseUrl = "https://flightaware.com";
  std::string adsbTrackerBaseUrl = "https://globe.adsbexchange.com";
  std::string aircraftRegistryBaseUrl = "https://registry.faa.gov";
  std::string shipTrackerBaseUrl = "https://www.marinetraffic.com";
  std::string sondeTrackerBaseUrl = "https://sondehub.org";
  std::string gliderTrackerBaseUrl = "https://glidertracker.org";
  std::string ognMapBaseUrl = "https://live.glidernet.org";

  friend bool operator==(const QelLookupServices&, const QelLookupServices&) = default;
};

// Outside text as one path segment or query value: ASCII letters, digits and the characters of
// `keep` stay, every other byte is written %XX (upper-case hex), so non-ASCII text travels as its
// UTF-8 bytes.
std::string qelLinkSafeText(std::string_view text, std::string_view keep = "-");

// The base address without trailing "/" when it is an https address with a host and without
// query or fragment; nothing otherwise.
std::optional<std::string> qelLookupBase(std::string_view baseUrl);

// Appends (title, text) when the text is a valid https address with a host; silently nothing
// otherwise.
void appendLookupLink(std::vector<QelLookupLink>& links, std::string title, std::string text);

// The links of the track's kind, in the order the inspector lists them; drones, the GPS and
// transit vehicles have none.
std::vector<QelLookupLink> qelLookupLinks(const QelTrack& track, const QelLookupServices& services);
std::vector<QelLookupLink> qelGliderLookupLinks(const QelTrack& track,
                                                const QelLookupServices& services);
