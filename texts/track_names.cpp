/*
 * Works out what to call a track, what heard it, who sent it and how far away it is, from its
 * kind, its sender and the record that goes with the kind. Names are found by chains of fallbacks
 * tried in a fixed order, with the plain sender as the last resort. The chains lean on each other:
 * qelDisplayName asks qelRegistration, and qelOwnerText compares its line with qelDisplayName, so
 * a change to one can make another line appear or vanish. Facts about the newest report are read
 * from the last waypoint.
 */
#include "texts/track_names.h"

#include "common/geo.h"
#include "common/icao_address.h"
#include "common/text.h"
#include "model/source_type.h"
#include "texts/aircraft_sections.h"

namespace track_names_detail {

// Drones without a usable identity are filed under their radio address.
bool hasTransportSender(const QelTrack& track) {
  // The kind is tested first, so a track of another kind whose sender starts with "ble:" keeps its
  // ordinary name.
  if (track.kind() != QelTrackKind::drone) return false;
  const std::string_view sender = track.sender;
  return sender.starts_with("bt:") || sender.starts_with("wifi:") || sender.starts_with("ble:");
}

// Null when the track has no waypoints. The pointer leads into the track's own list, so use it
// before that list changes.
const QelTrackPoint* lastWaypoint(const QelTrack& track) {
  return track.waypoints.empty() ? nullptr : &track.waypoints.back();
}

bool lastIsAdsc(const QelTrack& track) {
  const QelTrackPoint* last = lastWaypoint(track);
  return last && last->adsc().value_or(false);
}

// Returns a reference to one of its arguments, so pass only values that outlive the result, no
// temporaries. Presence is what counts: an empty string in `a` still wins over `b`. With none
// present the result is `c`, itself without a value.
const std::optional<std::string>& firstPresent(const std::optional<std::string>& a,
                                               const std::optional<std::string>& b,
                                               const std::optional<std::string>& c) {
  return a ? a : b ? b : c;
}

}  // namespace track_names_detail

namespace tnd = track_names_detail;

std::string qelPlainSender(const QelTrack& track) { return QelTrack::unescapedSender(track.sender); }

std::string qelDisplayName(const QelTrack& track) {
  if (tnd::hasTransportSender(track)) return "Unidentified drone";
  const QelTrackKind kind = track.kind();
  // A transit track without its record falls through to the callsign, while a glider returns from
  // its own branch either way.
  if (kind == QelTrackKind::transit && track.transit) {
    const auto& vehicle = *track.transit;
    const auto& name = tnd::firstPresent(vehicle.routeShortName, vehicle.routeId, vehicle.label);
    return name ? *name : qelPlainSender(track);
  }
  if (kind == QelTrackKind::glider) {
    if (track.glider)
      if (auto name = track.glider->displayName()) return *name;
    return qelPlainSender(track);
  }
  if (track.callsign) {
    const std::string_view trimmed = qelTrimSpacesAndTabs(*track.callsign);
    // A callsign of nothing but blanks counts as none, so the name moves on to the registration.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (auto registration = qelRegistration(track)) return *registration;
  return qelPlainSender(track);
}

std::string_view qelTrackKindWord(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::aircraft: return "Aircraft";
    case QelTrackKind::station: return "APRS Station";
    case QelTrackKind::vessel: return "Vessel";
    case QelTrackKind::gps: return "GPS";
    case QelTrackKind::drone: return "Drone";
    case QelTrackKind::balloon: return "Radiosonde";
    case QelTrackKind::transit: return "Transit Vehicle";
    case QelTrackKind::glider: return "OGN";
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new kind is not handled.
  return "Aircraft";
}

std::string qelSourceName(const QelTrack& track) {
  const auto feed = qelFeedFromSource(track.source);
  // The internet feeds are asked only when the source names no local feed. One that is neither of
  // these two goes on to the link tests below.
  if (!feed) {
    const auto internet = qelInternetFeedFromSource(track.source);
    if (internet == QelInternetFeed::gtfsRealtime) return "Transit";
    if (internet == QelInternetFeed::ogn) return "Open Glider Network";
  }
  if (track.kind() == QelTrackKind::aircraft && track.aircraft) {
    const QelAircraft& aircraft = *track.aircraft;
    std::string links;
    const auto add = [&links](std::string_view name) {
      if (!links.empty()) links += " + ";
      links += name;
    };
    if (aircraft.format && aircraft.isFrom1090Format()) add("ADS-B");
    if (aircraft.uat) add("UAT");
    // ADS-C joins the list when the newest waypoint came that way; an older ADS-C report in the
    // datalink record counts only if no other link was found. A 1090 format, UAT data and an ADS-C
    // waypoint together read "ADS-B + UAT + ADS-C".
    if (tnd::lastIsAdsc(track) ||
        (links.empty() && aircraft.datalink && aircraft.datalink->lastAdsc))
      add("ADS-C");
    if (!links.empty()) return links;
  } else if (tnd::lastIsAdsc(track)) {
    return "ADS-C";
  }
  return std::string(qelFeedTitle(feed.value_or(QelFeed::adsb)));
}

std::optional<std::string> qelRegistration(const QelTrack& track) {
  if (track.kind() != QelTrackKind::aircraft) return std::nullopt;
  // The unpacked record is a local value that `aircraft` points into, so the pointer must not
  // leave this function.
  const std::optional<QelAircraft> unpacked = track.aircraft.optional();
  const QelAircraft* aircraft = unpacked ? &*unpacked : nullptr;
  if (aircraft && aircraft->registration) return aircraft->registration;
  const std::string plain = qelPlainSender(track);
  const auto address = QelIcaoAddress::fromHex(plain);
  if (address)
    if (auto mark = address->registration()) return mark;
  if (aircraft && aircraft->datalink && aircraft->datalink->registration)
    return aircraft->datalink->registration;
  // A sender that parses as an address but yields no mark is not passed off as a registration, nor
  // is one starting with '~'. Whatever remains is taken to be the registration itself.
  if (address || plain.starts_with('~')) return std::nullopt;
  return plain;
}

bool qelIsEmergency(const QelTrack& track) {
  // This call goes to the overload for the aircraft record, not back into this function.
  if (track.aircraft && qelIsEmergency(*track.aircraft)) return true;
  if (track.station && track.station->micEMessage == "Emergency") return true;
  if (track.drone && track.drone->status == 3) return true;
  return false;
}

bool qelIsAprsObject(const QelTrack& track) {
  return track.station && (track.station->kind == QelStation::Kind::object ||
                           track.station->kind == QelStation::Kind::item);
}

bool qelIsRelayed(const QelTrack& track) {
  const QelTrackPoint* last = tnd::lastWaypoint(track);
  return last && last->relayed().value_or(false);
}

std::optional<std::string> qelOwnerText(const QelTrack& track) {
  if (qelIsAprsObject(track) && track.station->originator)
    return "by " + *track.station->originator;
  // The prefix test guarantees a colon, so find cannot fail here: "ble:X1" becomes "X1".
  if (tnd::hasTransportSender(track))
    return track.sender.substr(track.sender.find(':') + 1);
  std::string owner;
  if (track.kind() == QelTrackKind::transit && track.transit) {
    const auto& vehicle = *track.transit;
    owner = vehicle.label ? *vehicle.label : vehicle.vehicleId ? *vehicle.vehicleId
                                                                : qelPlainSender(track);
  } else {
    owner = qelPlainSender(track);
  }
  // The line is dropped when it would repeat the title. A vehicle with only the label "12" has
  // "12" as both name and owner, so it gets no owner line.
  if (owner == qelDisplayName(track)) return std::nullopt;
  return owner;
}

std::optional<double> qelDistance(const QelTrack& track, const std::optional<QelLocation>& location) {
  const QelTrackPoint* last = tnd::lastWaypoint(track);
  const std::optional<QelLocation> lastLocation = last ? last->location() : std::nullopt;
  if (!location || !lastLocation) return std::nullopt;
  return qelDistanceMiles(location->latitude, location->longitude, lastLocation->latitude,
                          lastLocation->longitude);
}

QelKindColor qelKindColor(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::aircraft: return {0xC97C00, 0xFFB43A};
    case QelTrackKind::station: return {0x0B9A84, 0x3AD8BC};
    case QelTrackKind::vessel: return {0xC2457F, 0xFF7FB8};
    case QelTrackKind::gps: return {0x1A7CF5, 0x4CA2FF};
    case QelTrackKind::drone: return {0x6B4FD8, 0xAD9CFF};
    case QelTrackKind::balloon: return {0x5F9E00, 0xB5E853};
    case QelTrackKind::transit: return {0xB24A2A, 0xFF8A66};
    case QelTrackKind::glider: return {0x67386C, 0xF9C1FD};
  }
  return {0xC97C00, 0xFFB43A};
}
