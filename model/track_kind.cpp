/*
 * Maps source names to track kinds and decides how many seconds a track may stay silent. The kind
 * comes from the name alone, tried against the receiver feeds and then the internet feeds. The
 * expiry goes from the most specific rule to the most general: internet aircraft, APRS stations,
 * gliders, other kinds by source name, then the remaining aircraft.
 */
#include "model/track_kind.h"

#include "model/feed.h"
#include "model/track.h"

QelTrackKind qelTrackKindFromSource(std::string_view source) {
  if (const auto feed = qelFeedFromSource(source)) {
    switch (*feed) {
      case QelFeed::adsb:
      case QelFeed::uat:
      case QelFeed::fisb:
      case QelFeed::acars:
      case QelFeed::vdl2: return QelTrackKind::aircraft;
      case QelFeed::remoteId: return QelTrackKind::drone;
      case QelFeed::aprs: return QelTrackKind::station;
      case QelFeed::ais: return QelTrackKind::vessel;
      case QelFeed::sonde: return QelTrackKind::balloon;
      case QelFeed::gps: return QelTrackKind::gps;
    }
  }
  if (const auto feed = qelInternetFeedFromSource(source)) {
    switch (*feed) {
      case QelInternetFeed::aprsIs: return QelTrackKind::station;
      case QelInternetFeed::aisStream: return QelTrackKind::vessel;
      case QelInternetFeed::adsbJson: return QelTrackKind::aircraft;
      case QelInternetFeed::gtfsRealtime: return QelTrackKind::transit;
      case QelInternetFeed::ogn: return QelTrackKind::glider;
    }
  }
  return QelTrackKind::aircraft;
}

std::string_view qelTrackKindName(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::aircraft: return "aircraft";
    case QelTrackKind::station: return "station";
    case QelTrackKind::vessel: return "vessel";
    case QelTrackKind::gps: return "gps";
    case QelTrackKind::drone: return "drone";
    case QelTrackKind::balloon: return "balloon";
    case QelTrackKind::transit: return "transit";
    case QelTrackKind::glider: return "glider";
  }
  return {};
}

double QelTrack::sourceExpiryInterval(std::string_view source) {
  constexpr std::pair<std::string_view, double> intervals[] = {
      {"aprs", 1800}, {"ais", 600},   {"rid", 30},      {"sonde", 300},
      {"acars", 1800}, {"vdl2", 1800}, {"transit", 300}, {"ogn", 300}};
  for (const auto& [name, seconds] : intervals)
    if (name == source) return seconds;
  // A name missing from the table, such as "gps", gets a minute.
  return 60;
}

std::optional<double> QelTrack::internetExpiryInterval() const {
  // Nothing here means that the internet rule does not apply, and expiryInterval() goes on to its
  // other rules.
  if (!isInternet() || kind() != QelTrackKind::aircraft) return std::nullopt;
  return aircraft.field<&QelAircraft::positionAge>() ? 60.0 : 90.0;
}

double QelTrack::expiryInterval() const {
  // Has to come first: an internet aircraft would otherwise reach the waypoint rule below and get
  // 1800 or 60.
  if (const auto internet = internetExpiryInterval()) return *internet;
  if (source == "aprs" && station) {
    // A killed object or item goes at the first sweep after its last update.
    if (station->isKilled == true) return 0;
    return station->isMobile() ? 1800 : 5400;
  }
  const QelTrackKind trackKind = kind();
  // Without a glider record the track counts as a glider, not a receiver, and gets 300.
  if (trackKind == QelTrackKind::glider) return glider && glider->isReceiver == true ? 900 : 300;
  // Looked up by name, so "ais" gives 600 and "sonde" 300.
  if (trackKind != QelTrackKind::aircraft) return sourceExpiryInterval(source);
  // ADS-C positions come minutes apart.
  if (!waypoints.empty() && waypoints.back().adsc() == true) return 1800;
  return 60;
}
