#include "model/track.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "common/sole_holder.h"
#include "model/packed_aircraft_merge.h"

namespace track_detail {

// Starts from the kind's empty record when the track has none, as every merge expects.
template <class T>
void mergeKind(QelRecordBox<T>& held, const QelRecordBox<T>& newer) {
  if (newer) held.mutate().merge(*newer);
}

// The packed aircraft record merged by way of `held`, the track's record unpacked (or nothing while
// there is none), which keeps the merged record.
void mergeAircraft(QelPackedRecord<QelAircraft>& packed, std::optional<QelAircraft>& held,
                   const QelAircraft& newer) {
  if (!held) {
    held.emplace();
    if (packed) packed.unpackInto(*held);
  }
  held->merge(newer);
  packed.pack(*held);
}

template <class T>
void takeIfPresent(std::optional<T>& held, const std::optional<T>& newer) {
  if (newer && held != newer) held = newer;
}

}  // namespace track_detail

QelTrack QelTrack::make(std::string sender, std::string source, std::optional<QelUuid> configId,
                        std::optional<QelTrackOrigin> origin, QelDate now) {
  QelTrack track;
  track.id = qelNewUuidText();
  track.sender = std::move(sender);
  track.source = std::move(source);
  track.configId = configId;
  track.origin = origin;
  track.created = now;
  track.updated = now.sinceReference;
  return track;
}

QelTrack::QelTrack(const QelTrack& track, QelTrackPoints points) {
  // Every field but the point list, which is replaced anyway.
  qelForEachField<QelTrack>([&](const auto& field) {
    if (std::string_view(field.name) != "waypoints") this->*(field.member) = track.*(field.member);
  });
  waypoints = std::move(points);
  ++revision;  // unsigned: wraps
}

bool QelTrack::add(const QelWaypoint& waypoint, const QelMercatorProjection* projection,
                   QelDate now, double pointInterval, std::optional<QelAircraft>* unpacked) {
  using namespace track_detail;
  const bool older = !waypoints.empty() && waypoint.isOlderThan(waypoints.back());

  // An empty callsign never replaces anything; a superseded report may still name the target.
  if (waypoint.callsign && !waypoint.callsign->empty()) takeIfPresent(callsign, waypoint.callsign);
  if (!older) {
    takeIfPresent(altitude, waypoint.altitude);
    takeIfPresent(speed, waypoint.speed);
    takeIfPresent(heading, waypoint.heading);
  }

  // Every report reaches the kind records; stale input is each kind's own business.
  mergeKind(vessel, waypoint.vessel);
  if (waypoint.aircraft) {
    if (unpacked)
      mergeAircraft(aircraft, *unpacked, *waypoint.aircraft);
    else
      qelMergePackedAircraft(aircraft, *waypoint.aircraft);
  }
  mergeKind(station, waypoint.station);
  mergeKind(drone, waypoint.drone);
  mergeKind(sonde, waypoint.sonde);
  mergeKind(transit, waypoint.transit);
  mergeKind(glider, waypoint.glider);

  bool stored = false;
  if (waypoint.location && !older) {
    // Thinning drops the last point in favour of this one, and so does a point too soon after it;
    // the first point stays, as the thinning leaves it: it is where the target was first heard.
    // So does the first after a silence, where the target was heard again.
    const double time = waypoint.created.sinceReference;
    if ((projection && thinsLast(*projection, *waypoint.location)) ||
        (!pointSchedule_.lastStartedAgain() && pointSchedule_.crowds(time, pointInterval))) {
      waypoints.replaceBackStored(waypoint);
    } else {
      waypoints.pushStored(waypoint);
      pointSchedule_.opened(time, pointInterval);
    }
    stored = true;
    if (origin != QelTrackOrigin::internet &&
        !std::string_view(sender).ends_with(kQelInternetSenderSuffix)) {
      updated = now.sinceReference;
    } else {
      // Internet reports arrive late and out of order: never move backwards, and a report
      // stamped in the future counts as now.
      const double reported = std::min(waypoint.created, now).sinceReference;
      updated = std::max(updated, reported);
    }
  }
  ++revision;
  return stored;
}

bool QelTrack::thinsLast(const QelMercatorProjection& projection, const QelLocation& next) {
  const size_t count = waypoints.size();
  if (count < 2 || !projection.isInitialized) return false;
  const std::optional<QelLocation> a = waypoints[count - 2].location();
  const std::optional<QelLocation> b = waypoints[count - 1].location();
  const QelLocation& c = next;
  if (!a || !b) return false;

  const ProjectedPoints* held = projected_.get();
  const bool sameProjection =
      held && held->minX == projection.minX && held->minY == projection.minY &&
      held->xRatio == projection.xRatio && held->yRatio == projection.yRatio &&
      held->height == projection.height && held->zoom == projection.zoom;
  const auto project = [&](const QelLocation& location) {
    if (sameProjection)
      for (size_t i = 0; i < held->count; ++i)
        if (held->entries[i].location == location) return held->entries[i].point;
    return *projection.point(location);
  };
  const std::array<ProjectedPoints::Entry, 3> entries = {
      ProjectedPoints::Entry{*a, project(*a)}, ProjectedPoints::Entry{*b, project(*b)},
      ProjectedPoints::Entry{c, project(c)}};
  ProjectedPoints& memo = projected_.own();
  memo.minX = projection.minX;
  memo.minY = projection.minY;
  memo.xRatio = projection.xRatio;
  memo.yRatio = projection.yRatio;
  memo.height = projection.height;
  memo.zoom = projection.zoom;
  memo.entries = entries;
  memo.count = 3;

  return qelAddsNothing(entries[0].point, entries[1].point, entries[2].point);
}

QelTrack::ProjectedPoints& QelTrack::ProjectedMemo::own() {
  // A copy that shares the memo only reads it; the one that thins next writes its own.
  if (!held_ || !qelHoldsAlone(held_)) held_ = std::make_shared<ProjectedPoints>();
  return *held_;
}

QelJsonValue QelTrack::toJson() const {
  if (!std::isfinite(updated)) throw QelTrackEncodeError("track update time is not finite");
  for (const QelTrackPoint& point : waypoints)
    if (const auto location = point.location();
        location && !(std::isfinite(location->latitude) && std::isfinite(location->longitude)))
      throw QelTrackEncodeError("track point location is not finite");
  return qelRecordToJson(*this);
}

QelTrack QelTrack::fromJson(const QelJsonValue& json) { return qelRecordFromJson<QelTrack>(json); }
