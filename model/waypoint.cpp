#include "model/waypoint.h"

#include <cmath>
#include <string_view>

namespace waypoint_detail {

constexpr std::string_view kInternetSuffix = "@net";

bool isSet(const std::optional<bool>& flag) { return flag.value_or(false); }

}  // namespace waypoint_detail

bool QelWaypoint::isOlder(const QelWaypoint* last) const {
  using namespace waypoint_detail;
  if (!last) return false;
  if (std::string_view(sender).ends_with(kInternetSuffix) && created <= last->created) return true;
  if (isSet(adsc)) {
    if (created <= last->created) return true;
    if (isSet(last->adsc)) return false;
    return created - last->created < 60.0;
  }
  // A rebroadcast right after a direct report of the same target adds nothing.
  if (isSet(relayed) && !isSet(last->relayed)) return created - last->created < 5.0;
  return false;
}

QelWaypoint QelWaypoint::storedCopy() const {
  if (!aircraft && !station && !drone && !sonde && !transit && !glider) return *this;
  QelWaypoint copy;
  copy.id = id;
  copy.created = created;
  copy.sender = sender;
  copy.callsign = callsign;
  copy.altitude = altitude;
  copy.speed = speed;
  copy.heading = heading;
  copy.location = location;
  copy.relayed = relayed;
  copy.adsc = adsc;
  copy.vessel = vessel;
  if (station) copy.station = station->positionPart();
  if (drone) copy.drone = drone->positionPart();
  if (sonde) copy.sonde = sonde->reducedCopy();
  if (transit) copy.transit = transit->reducedCopy();
  return copy;
}

QelJsonValue QelWaypoint::toJson() const {
  if (location && !(std::isfinite(location->latitude) && std::isfinite(location->longitude)))
    throw QelTrackEncodeError("waypoint location is not finite");
  return qelRecordToJson(*this);
}

QelWaypoint QelWaypoint::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelWaypoint>(json);
}
