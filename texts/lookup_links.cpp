/*
 * Builds the inspector's list of outside links for one track. qelLookupLinks picks a builder by
 * the track's kind; the builder takes the service's base address through qelLookupBase, encodes
 * the track's own text with qelLinkSafeText and joins the two. Most results go through
 * appendLookupLink, which parses the finished address again and drops a bad one, so a faulty
 * setting costs its own links and not the others. No state is kept between calls.
 */
#include "texts/lookup_links.h"

#include <cmath>

#include "common/decimal_text.h"
#include "common/icao_address.h"
#include "common/text.h"
#include "common/url.h"
#include "texts/sonde_texts.h"
#include "texts/track_names.h"

namespace lookup_links_detail {

// Every character is a Unicode number (an MMSI is digits); the empty text passes.
bool isAllNumeric(std::string_view text) {
  // The loop header has no step because qelNextCodePoint itself moves i past the character it
  // reads.
  for (size_t i = 0; i < text.size();)
    if (!qelIsUnicodeNumber(qelNextCodePoint(text, i))) return false;
  return true;
}

// A coordinate with exactly five decimals and a point, whatever the process locale.
std::string fiveDecimals(double value) { return qelFixedDecimalText(value, 5); }

void stationLinks(const QelTrack& track, const QelLookupServices& services,
                  std::vector<QelLookupLink>& links) {
  const auto base = qelLookupBase(services.aprsBaseUrl);
  if (!base) return;
  // Encoded once here and then pasted into each address below; encoding it a second time would
  // turn every "%" into "%25".
  const std::string call = qelLinkSafeText(qelPlainSender(track));
  const std::string& name = services.aprsName;
  appendLookupLink(links, name, *base + "/info/a/" + call);
  // "%2F" is a slash that is already encoded, so the call N0CALL-9 ends the address as
  // "call=a%2FN0CALL-9"; the hyphen stays because qelLinkSafeText keeps it by default.
  appendLookupLink(links, name + " Map", *base + "/#!call=a%2F" + call);
  appendLookupLink(links, name + " Raw Packets", *base + "/?c=raw&call=" + call);
  if (!track.station) return;
  const QelStation& station = *track.station;
  if (station.weather) appendLookupLink(links, name + " Weather", *base + "/weather/a/" + call);
  if (station.telemetry)
    appendLookupLink(links, name + " Telemetry", *base + "/telemetry/a/" + call);
  static constexpr std::string_view messageKeys[] = {
      "message", "ack", "reject", "bulletin", "announcement", "nwsBulletin", "directedQuery"};
  // Any one of these packet kinds is enough, and the break keeps a station with several of them
  // from getting the same link twice. Only the presence of the key counts, not its number.
  for (std::string_view key : messageKeys) {
    if (station.packetCounts.contains(std::string(key))) {
      appendLookupLink(links, name + " Messages", *base + "/?c=message&call=" + call);
      break;
    }
  }
}

// The flight link needs only a callsign, the other two only a hex address, so an aircraft may get
// either group alone.
void aircraftLinks(const QelTrack& track, const QelLookupServices& services,
                   std::vector<QelLookupLink>& links) {
  if (track.callsign) {
    const std::string_view callsign = qelTrimSpacesAndTabs(*track.callsign);
    const auto base = qelLookupBase(services.flightTrackerBaseUrl);
    // The callsign comes from the feed: it is encoded like every other outside text.
    if (!callsign.empty() && base)
      appendLookupLink(links, "FlightAware", *base + "/live/flight/" + qelLinkSafeText(callsign));
  }
  const std::string plain = qelPlainSender(track);
  const auto address = QelIcaoAddress::fromHex(plain);
  // A sender that is no ICAO address ends the list here; a flight link added above stays in it.
  if (!address) return;
  if (const auto base = qelLookupBase(services.adsbTrackerBaseUrl))
    appendLookupLink(links, "ADS-B Exchange",
                     *base + "/?icao=" + qelLinkSafeText(qelAsciiLower(plain)));
  // Only addresses that map to a US N-number get the registry link; others simply go without it.
  if (const auto nNumber = address->nNumber())
    if (const auto base = qelLookupBase(services.aircraftRegistryBaseUrl))
      appendLookupLink(
          links, "FAA Registry",
          *base + "/AircraftInquiry/Search/NNumberResult?nNumberTxt=" + qelLinkSafeText(*nNumber));
}

void vesselLinks(const QelTrack& track, const QelLookupServices& services,
                 std::vector<QelLookupLink>& links) {
  const std::string plain = qelPlainSender(track);
  if (!isAllNumeric(plain)) return;
  if (const auto base = qelLookupBase(services.shipTrackerBaseUrl))
    appendLookupLink(links, "MarineTraffic",
                     *base + "/en/ais/details/ships/mmsi:" + qelLinkSafeText(plain));
}

// The decoded serial with its sonde type is preferred; without one the track's sender stands in as
// the serial, with no type to go by.
void balloonLinks(const QelTrack& track, const QelLookupServices& services,
                  std::vector<QelLookupLink>& links) {
  std::string serial;
  if (track.sonde && track.sonde->serial)
    serial = sondeLookupSerial(*track.sonde->serial, track.sonde->type);
  else
    serial = sondeLookupSerial(track.sender, std::nullopt);
  if (auto url = sondeLookupURL(serial, services.sondeTrackerBaseUrl))
    links.push_back({"SondeHub", std::move(*url)});
}

}  // namespace lookup_links_detail

namespace lld = lookup_links_detail;

std::string qelLinkSafeText(std::string_view text, std::string_view keep) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // char may be signed, and a negative value would make the shift below index outside the hex
    // table.
    const auto byte = uint8_t(c);
    // The ranges are spelled out so that the process locale has no say. Bytes from 0x80 up are
    // encoded even if `keep` contains them, so no raw piece of a UTF-8 character gets through.
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || (byte < 0x80 && keep.find(c) != keep.npos);
    if (plain) {
      out += c;
    } else {
      out += '%';
      // High half first: "é" is the bytes C3 A9, where C3 gives 12 and 3, hence "%C3", and the
      // whole becomes "%C3%A9".
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> qelLookupBase(std::string_view baseUrl) {
  std::string_view text = qelTrimSpacesAndTabs(baseUrl);
  while (text.ends_with('/')) text.remove_suffix(1);
  const auto url = QelUrl::parse(text);
  // A query or fragment is refused because the callers append a path, which would then land inside
  // it instead of extending the address.
  if (!url || !url->isHttpsWithHost() || url->query || url->fragment) return std::nullopt;
  return std::string(text);
}

void appendLookupLink(std::vector<QelLookupLink>& links, std::string title, std::string text) {
  const auto url = QelUrl::parse(text);
  if (!url || !url->isHttpsWithHost()) return;
  links.push_back({std::move(title), std::move(text)});
}

std::vector<QelLookupLink> qelLookupLinks(const QelTrack& track,
                                          const QelLookupServices& services) {
  std::vector<QelLookupLink> links;
  // There is no default label, so a compiler that checks enum switches can point out a newly added
  // kind.
  switch (track.kind()) {
    case QelTrackKind::station:
      lld::stationLinks(track, services, links);
      break;
    case QelTrackKind::aircraft:
      lld::aircraftLinks(track, services, links);
      break;
    case QelTrackKind::vessel:
      lld::vesselLinks(track, services, links);
      break;
    case QelTrackKind::balloon:
      lld::balloonLinks(track, services, links);
      break;
    case QelTrackKind::glider:
      return qelGliderLookupLinks(track, services);
    case QelTrackKind::gps:
    case QelTrackKind::drone:
    case QelTrackKind::transit:
      break;
  }
  return links;
}

std::vector<QelLookupLink> qelGliderLookupLinks(const QelTrack& track,
                                                const QelLookupServices& services) {
  std::vector<QelLookupLink> links;
  // An unset isReceiver counts as an aircraft; only an explicit true suppresses this link.
  if (track.glider && track.glider->isReceiver != true) {
    const QelGlider& glider = *track.glider;
    // Unset counts as identified. Only an explicit false hides the registration, and then the
    // address is used even when a registration is present.
    const bool identified = glider.identified != false;
    const std::optional<std::string>& identity =
        identified && glider.registration ? glider.registration : glider.address;
    if (identity)
      if (const auto base = qelLookupBase(services.gliderTrackerBaseUrl))
        appendLookupLink(links, "GliderTracker",
                         *base + "/#id=" + qelLinkSafeText(*identity) + "&z=11");
  }
  // The map link depends on position alone, so a receiver, which gets no tracker link above, can
  // still have this one.
  const std::optional<QelLocation> last =
      track.waypoints.empty() ? std::nullopt : track.waypoints.back().location();
  if (last) {
    const QelLocation& location = *last;
    const auto base = qelLookupBase(services.ognMapBaseUrl);
    // NaN and infinity have no decimal form and would put words into the address.
    if (base && std::isfinite(location.latitude) && std::isfinite(location.longitude)) {
      appendLookupLink(links, "Glidernet",
                       *base + "/#c=" + lld::fiveDecimals(location.latitude) + "," +
                           lld::fiveDecimals(location.longitude) + "&z=12&y=7");
    }
  }
  return links;
}
