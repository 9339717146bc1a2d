/*
 * Judges whether a report is too old to follow a track's last point, cuts an accepted report down
 * to what a track keeps, and converts a waypoint to and from JSON. Both age tests hand the last
 * point's time and flags to one rule, so a plain waypoint and a stored point are judged alike. The
 * stored copy takes its kind records from the same function that hands them out separately, so the
 * two agree.
 */
#include "model/waypoint.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "model/track_point.h"

namespace waypoint_detail {

constexpr std::string_view kInternetSuffix = "@net";

bool isSet(const std::optional<bool>& flag) { return flag.value_or(false); }

// The rule of isOlder over what it reads of the last point.
bool olderThan(const QelWaypoint& report, QelDate lastCreated, bool lastRelayed, bool lastAdsc) {
  if (std::string_view(report.sender).ends_with(kInternetSuffix) && report.created <= lastCreated)
    return true;
  // This branch answers for every ADS-C report, so the rebroadcast rule below does not see one.
  // After a last point at 1000 that was not ADS-C, a report at 1059 is older (59 < 60) and one at
  // 1060 is not; after an ADS-C point, any later time will do.
  if (isSet(report.adsc)) {
    if (report.created <= lastCreated) return true;
    if (lastAdsc) return false;
    return report.created - lastCreated < 60.0;
  }
  // A rebroadcast right after a direct report of the same target adds nothing.
  if (isSet(report.relayed) && !lastRelayed) return report.created - lastCreated < 5.0;
  return false;
}

}  // namespace waypoint_detail

bool QelWaypoint::isOlder(const QelWaypoint* last) const {
  using namespace waypoint_detail;
  return last && olderThan(*this, last->created, isSet(last->relayed), isSet(last->adsc));
}

bool QelWaypoint::isOlderThan(const QelTrackPoint& last) const {
  using namespace waypoint_detail;
  return olderThan(*this, last.created(), isSet(last.relayed()), isSet(last.adsc()));
}

QelWaypoint QelWaypoint::storedCopy() const {
  // The vessel is not tested because it is kept whole: a report carrying no other kind record is
  // returned unchanged.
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
  StoredRecords records = storedRecords();
  copy.vessel = std::move(records.vessel);
  copy.station = std::move(records.station);
  copy.drone = std::move(records.drone);
  copy.sonde = std::move(records.sonde);
  copy.transit = std::move(records.transit);
  return copy;
}

QelWaypoint::StoredRecords QelWaypoint::storedRecords() const {
  StoredRecords records;
  records.vessel = vessel;
  if (station) records.station = station->positionPart();
  if (drone) records.drone = drone->positionPart();
  if (sonde) records.sonde = sonde->reducedCopy();
  if (transit) records.transit = transit->reducedCopy();
  return records;
}

QelJsonValue QelWaypoint::toJson() const {
  // An absent location passes; only one that is present must be finite.
  if (location && !(std::isfinite(location->latitude) && std::isfinite(location->longitude)))
    throw QelTrackEncodeError("waypoint location is not finite");
  return qelRecordToJson(*this);
}

QelWaypoint QelWaypoint::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelWaypoint>(json);
}
