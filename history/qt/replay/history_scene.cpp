/*
 * Turns the recorded points of one sighting into what the map shows at a replay time. place()
 * comes first: it finds the last point reached and the first point of the trail, and interpolates
 * a head between two points; trail() and track() then build from that Placement and the same point
 * list. No state is held here: the caller passes back the Near, the earlier trail and the earlier
 * track, which save searches, conversions and copies. The points must be in order of time, because
 * the searches by time rely on it.
 */
#include "history/qt/replay/history_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QelHistoryScene {

namespace {

constexpr int64_t kFullCircle = 360000000;  // millionths of a degree
constexpr int64_t kHalfCircle = 180000000;

int32_t rounded(double value) {
  // Clamped before the cast, because converting a double outside the int32 range is undefined.
  return static_cast<int32_t>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

// Longitude `fraction` of the way from `from` to `to` the shorter way round, within ±180°.
int32_t interpolatedLongitude(int32_t from, int32_t to, double fraction) {
  int64_t delta = int64_t(to) - int64_t(from);
  // From 179000000 to -179000000 the delta of -358000000 becomes 2000000; three quarters of the
  // way is 180500000, which the last two checks bring back to -179500000.
  if (delta > kHalfCircle) delta -= kFullCircle;
  if (delta < -kHalfCircle) delta += kFullCircle;
  int64_t lon = int64_t(std::round(double(from) + fraction * double(delta)));
  if (lon > kHalfCircle) lon -= kFullCircle;
  if (lon < -kHalfCircle) lon += kFullCircle;
  return static_cast<int32_t>(lon);
}

// How many points from the front `before` holds for (it holds for a prefix): galloping out from
// `hint` first, so that an answer near it costs a few looks rather than a search of the whole list.
template <class Before>
int partition(const std::vector<QelHistoryPoint>& points, int hint, Before before) {
  const int n = int(points.size());
  int lo = 0, hi = n;  // the answer lies in [lo, hi]
  // A hint outside the list leaves the whole range to the binary search.
  if (hint >= 0 && hint < n) {
    if (before(points[size_t(hint)])) {
      lo = hint + 1;
      // The step doubles for as long as the probes hold. With hint 10 and answer 13 the looks are
      // at 10, 11 and 13, which leaves [12, 13] and one more look at 12.
      for (int step = 1; lo + step - 1 < n; step *= 2) {
        const int probe = lo + step - 1;
        if (!before(points[size_t(probe)])) {
          hi = probe;
          break;
        }
        lo = probe + 1;
      }
    } else {
      hi = hint;
      for (int step = 1; hi - step >= 0; step *= 2) {
        const int probe = hi - step;
        if (before(points[size_t(probe)])) {
          lo = probe + 1;
          break;
        }
        hi = probe;
      }
    }
  }
  return int(std::partition_point(points.begin() + lo, points.begin() + hi, before) -
             points.begin());
}

QelMapTrail::Point trailPoint(const QelHistoryPoint& p) {
  return QelMapTrail::Point::fromStored(p.lat, p.lon, p.t);
}

}  // namespace

std::optional<int> lastIndex(const std::vector<QelHistoryPoint>& points, int64_t t, int hint) {
  // Equal times count as reached: for points at 10, 20, 20, 30 and t = 20 the partition is 3 and
  // the answer 2, while firstIndex gives 1.
  const int after = partition(points, hint, [t](const QelHistoryPoint& p) { return p.t <= t; });
  if (after == 0) return std::nullopt;
  return after - 1;
}

int firstIndex(const std::vector<QelHistoryPoint>& points, int64_t t, int hint) {
  return partition(points, hint, [t](const QelHistoryPoint& p) { return p.t < t; });
}

std::optional<int> extraIndex(const std::vector<QelHistoryPoint>& points, int start, int limit) {
  if (start < 0 || points.empty()) return std::nullopt;
  // A start past the end is brought back to the last point. Start 7 with limit 3 looks at 7, 6 and
  // 5.
  for (int i = std::min(start, int(points.size()) - 1), seen = 0; i >= 0 && seen < limit; --i, ++seen)
    if (points[size_t(i)].extra) return i;
  return std::nullopt;
}

std::optional<Placement> place(const QelHistoryPlayerEntry& entry, int64_t time,
                               int64_t trailMillis, bool wholePath, Near* near) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  constexpr int64_t kSmallest = std::numeric_limits<int64_t>::min();
  const auto& points = entry.sighting.points;
  if (!wholePath && (time < entry.firstT || time > entry.lastT + entry.keep)) return std::nullopt;
  if (points.empty()) return std::nullopt;
  const int count = int(points.size());
  Near found;
  // Only the times are checked here, so a Near must not be carried over to another point list.
  if (near && near->last >= 0 && near->lastFrom <= time && time < near->lastUntil) {
    found = *near;
  } else {
    const std::optional<int> last = lastIndex(points, time, near ? near->last : -1);
    if (!last) {
      if (near) *near = {};
      if (!wholePath) return std::nullopt;
      return Placement{0, 0, std::nullopt, true};
    }
    found.last = *last;
    found.lastFrom = points[size_t(*last)].t;
    // No later point can take over from the last one, so its range is open-ended.
    found.lastUntil = *last + 1 < count ? points[size_t(*last) + 1].t : kLargest;
    found.adsc = points[size_t(*last)].adsc;
  }
  const int last = found.last;
  // ADS-C reports come minutes apart: such an aircraft stays current for half an hour.
  const int64_t live =
      entry.sighting.kind == QelTrackKind::aircraft && found.adsc ? 1800000 : entry.live;
  const int64_t age = time - found.lastFrom;
  // This applies between points too: with keep at 10 minutes and points 30 minutes apart, the
  // sighting vanishes once 10 minutes have passed and is back at the second point.
  if (!wholePath && age > entry.keep) return std::nullopt;
  Placement placement;
  placement.last = last;
  if (!wholePath) {
    const int64_t start = time - trailMillis;
    // A point exactly at start belongs to the trail, so the upper end is included: between points
    // at 100 and 160, starts 101 to 160 all give the later one.
    if (near && near->first >= 0 && near->firstAfter < start && start <= near->firstUpTo) {
      found.first = near->first;
      found.firstAfter = near->firstAfter;
      found.firstUpTo = near->firstUpTo;
    } else {
      found.first = firstIndex(points, start, near ? near->first : -1);
      found.firstAfter = found.first > 0 ? points[size_t(found.first) - 1].t : kSmallest;
      found.firstUpTo = found.first < count ? points[size_t(found.first)].t : kLargest;
    }
    // With points at 0, 20 and 40 minutes, time 30 and a 5-minute trail, found.first is 2 but last
    // is 1, so the trail begins at point 1. The Near keeps the 2, which is what its range of times
    // describes.
    placement.first = std::min(last, found.first);
  }
  if (near) *near = found;
  // Exactly on a point, or past the last one, the point itself is the position. Otherwise the time
  // lies strictly between two points, which keeps span above zero.
  if (last + 1 < count && found.lastFrom < time) {
    const QelHistoryPoint& at = points[size_t(last)];
    const QelHistoryPoint& next = points[size_t(last) + 1];
    const int64_t span = next.t - at.t;
    // Across a wider gap no head is made, and the sighting stands at its last point.
    if (span <= entry.maxGap) {
      const double fraction = double(age) / double(span);
      Head head;
      head.t = time;
      // Subtracted in 64 bits, as the difference of two int32 values can overflow. A quarter of
      // the way from 10000000 to 10004000 gives 10001000.
      head.lat = rounded(double(at.lat) + fraction * double(int64_t(next.lat) - int64_t(at.lat)));
      head.lon = interpolatedLongitude(at.lon, next.lon, fraction);
      if (at.alt && next.alt)
        head.alt = rounded(double(*at.alt) + fraction * double(int64_t(*next.alt) - int64_t(*at.alt)));
      else
        head.alt = at.alt;
      placement.head = head;
    }
  }
  placement.expired = live < age;
  return placement;
}

QelMapTrail trail(const std::vector<QelHistoryPoint>& points, const Placement& placement,
                  const QelMapTrail* earlier, const Placement* earlierPlacement) {
  // The stored points run from `first` to `end` (inclusive), then comes the head.
  const int end = std::min(placement.last, int(points.size()) - 1);
  std::optional<QelMapTrail::Point> head;
  if (placement.head)
    head =
        QelMapTrail::Point::fromStored(placement.head->lat, placement.head->lon, placement.head->t);
  int from = 0, to = -1;  // the points the earlier trail has too
  if (earlier && earlierPlacement) {
    const int earlierEnd = std::min(earlierPlacement->last, int(points.size()) - 1);
    // A trail that is not what this made at that placement is not built on.
    if (earlier->stored()->size() ==
        size_t(std::max(0, earlierEnd - earlierPlacement->first + 1))) {
      // Only the head can differ, so the stored points are shared rather than copied.
      if (placement.first == earlierPlacement->first && end == earlierEnd)
        return QelMapTrail(earlier->stored(), head);
      // The overlap of both ranges. Going from 5..20 to 7..23 it is 7..20: 14 points are copied
      // from offset 2, and 21 to 23 are converted. Ranges that do not meet give from > to, and
      // every point is converted.
      from = std::max(placement.first, earlierPlacement->first);
      to = std::min(end, earlierEnd);
    }
  }
  std::vector<QelMapTrail::Point> stored;
  stored.reserve(size_t(std::max(0, end - placement.first + 1)));
  int i = placement.first;
  if (from <= to) {
    for (; i < from; ++i) stored.push_back(trailPoint(points[size_t(i)]));
    const auto copied = earlier->stored()->begin() + (from - earlierPlacement->first);
    stored.insert(stored.end(), copied, copied + (to - from + 1));
    i = to + 1;
  }
  for (; i <= end; ++i) stored.push_back(trailPoint(points[size_t(i)]));
  return QelMapTrail(std::make_shared<const QelMapTrail::Points>(std::move(stored)), head);
}

QelTrack track(const std::string& waypointId, const QelHistoryRecordBox& box,
               const std::vector<QelHistoryPoint>& points, const Placement& placement,
               const QelHistoryExtra* partial, uint64_t revision, const QelTrack* earlier) {
  // The index is not checked here, so the placement must have been made for these points.
  const QelHistoryPoint& last = points[size_t(placement.last)];
  const QelHistoryPoint* next =
      size_t(placement.last) + 1 < points.size() ? &points[size_t(placement.last) + 1] : nullptr;
  const int64_t t = placement.head ? placement.head->t : last.t;
  const int32_t lat = placement.head ? placement.head->lat : last.lat;
  const int32_t lon = placement.head ? placement.head->lon : last.lon;
  const std::optional<int32_t> alt = placement.head && placement.head->alt ? placement.head->alt : last.alt;

  QelWaypoint waypoint;
  waypoint.id = waypointId;
  waypoint.created = QelDate::fromUnixMillis(t);
  waypoint.sender = box.track.sender;
  if (alt) waypoint.altitude = *alt;
  if (last.speed) waypoint.speed = *last.speed;
  if (last.heading) waypoint.heading = *last.heading;
  waypoint.location = QelLocation{lat / 1000000.0, lon / 1000000.0};
  if (partial) {
    waypoint.vessel = partial->vessel;
    waypoint.station = partial->station;
    waypoint.drone = partial->drone;
    waypoint.sonde = partial->sonde;
    waypoint.transit = partial->transit;
  }
  if (last.relayed) waypoint.relayed = true;
  if (last.adsc) waypoint.adsc = true;

  // A copy, so the record box stays as it is; an altitude, speed or heading the point lacks keeps
  // the stored track's value.
  QelTrack track = box.track;
  track.waypoints = QelTrackPoints{waypoint};
  track.revision = revision;
  // The time of the last recorded point, whereas the waypoint carries the replay time when there
  // is a head.
  track.updated = QelDate::fromUnixMillis(last.t).sinceReference;
  track.expired = placement.expired;
  if (alt) track.altitude = *alt;
  if (last.speed) track.speed = *last.speed;
  if (last.heading) track.heading = *last.heading;

  switch (track.kind()) {
    case QelTrackKind::aircraft:
      if (track.aircraft) {
        // Climbing from 10000 to 10250 feet in 15 seconds gives 60000 * 250 / 15000 = 1000.
        // Without both altitudes, or with points over 5 minutes apart, it stays empty and clears
        // the stored rate.
        std::optional<int64_t> rate;
        // Feet per minute in floating point: two points seconds apart must not divide by zero.
        if (next && last.alt && next->alt && next->t - last.t > 0 && next->t - last.t <= 300000)
          rate = int64_t(std::round(60000.0 * double(int64_t(*next->alt) - int64_t(*last.alt)) /
                                    double(next->t - last.t)));
        // The earlier track's record is taken when it holds the three values set here (it is
        // the stored one with them set, so it equals what this would make), and the stored one
        // is packed anew only when one of them really changes.
        const std::optional<QelAircraft> before =
            earlier && earlier->aircraft ? earlier->aircraft.optional() : std::nullopt;
        QelAircraft aircraft = *track.aircraft;
        if (before && before->baroRate == rate && !before->geomRate &&
            (alt ? !before->onGround : before->onGround == aircraft.onGround)) {
          track.aircraft = earlier->aircraft;
        } else if (aircraft.baroRate != rate || aircraft.geomRate || (alt && aircraft.onGround)) {
          aircraft.baroRate = rate;
          aircraft.geomRate.reset();
          // A point with an altitude counts as airborne; without one the stored flag stays.
          if (alt) aircraft.onGround.reset();
          track.aircraft.pack(aircraft);
        }
      }
      break;
    // The next three depend on the record and the partial only, which the earlier track shares.
    case QelTrackKind::station:
      if (track.station && partial && partial->station && partial->station->weather) {
        if (earlier && earlier->station)
          track.station = earlier->station;
        else
          track.station.mutate().weather = partial->station->weather;
      }
      break;
    case QelTrackKind::vessel:
      if (track.vessel && partial && partial->vessel) {
        if (earlier && earlier->vessel)
          track.vessel = earlier->vessel;
        else
          track.vessel.mutate().merge(*partial->vessel);
      }
      break;
    case QelTrackKind::drone:
      if (track.drone && partial && partial->drone) {
        if (earlier && earlier->drone)
          track.drone = earlier->drone;
        else
          track.drone.mutate().merge(*partial->drone);
      }
      break;
    case QelTrackKind::balloon:
      if (track.sonde) {
        // Not shared with the earlier track, since the phase depends on the shown time as well as
        // on the record.
        QelSonde& sonde = track.sonde.mutate();
        const QelDate shown = QelDate::fromUnixMillis(t);
        // Landing is tested first, as a time past it is normally past the burst too.
        if (sonde.landedTime && shown.sinceReference >= sonde.landedTime->sinceReference)
          sonde.phase = QelSonde::Phase::landed;
        else if (sonde.burstTime && shown.sinceReference >= sonde.burstTime->sinceReference)
          sonde.phase = QelSonde::Phase::descending;
        else
          sonde.phase = QelSonde::Phase::ascending;
        if (partial && partial->sonde) {
          const QelSonde& p = *partial->sonde;
          if (p.altitude) sonde.altitude = p.altitude;
          // From here on values are taken over even when empty, so that a stored one does not
          // stand beside readings it was not sent with.
          sonde.horizontalSpeed = p.horizontalSpeed;
          sonde.verticalSpeed = p.verticalSpeed;
          sonde.heading = p.heading;
          sonde.temperature = p.temperature;
          sonde.humidity = p.humidity;
          sonde.pressure = p.pressure;
          sonde.battery = p.battery;
          sonde.frame = p.frame;
          sonde.received = p.received;
        } else if (alt) {
          // Feet to metres: 10000 becomes 3048.
          sonde.altitude = *alt * 0.3048;
        }
      }
      break;
    case QelTrackKind::gps:
    case QelTrackKind::transit:
    case QelTrackKind::glider:
      break;
  }
  return track;
}

}  // namespace QelHistoryScene
