#include "map/track_path.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "map/path_distance.h"
#include "model/track.h"

namespace track_path_detail {

using Progress = QelTrackPath::Entry::Progress;
using Extent = QelTrackPath::Entry::Extent;
using Point = Extent::Point;
using Place = Extent::Place;
static_assert(sizeof(Point) == 12);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A point is joined to the previous one unless the time between them exceeds the gap limit (an
// equal or negative difference still joins).
bool joins(const Progress& progress, double time, double gapLimit) {
  return progress.end && time - progress.previousTime <= gapLimit;
}

// Moves `progress` on by one drawn point, reached by a line when `joined`.
void advance(Progress& progress, QPointF p, double time, bool joined) {
  if (!progress.end) {
    progress.start = p;
    progress.minX = progress.maxX = p.x();
    progress.minY = progress.maxY = p.y();
  } else if (joined) {
    progress.endPrev = progress.end;
    if (!progress.startNext) progress.startNext = p;
  } else {
    progress.endPrev.reset();
  }
  progress.end = p;
  progress.previousTime = time;
  progress.minX = std::min(progress.minX, p.x());
  progress.maxX = std::max(progress.maxX, p.x());
  progress.minY = std::min(progress.minY, p.y());
  progress.maxY = std::max(progress.maxY, p.y());
}

// The path's rules are those of a QPainterPath, so that a trail draws as a path of its points
// would: coordinates it refuses are left out, a move after a move takes its place, and a line to
// where the path ends adds nothing (compared as QPointF compares, within a rounding). A line on an
// empty path starts from the origin.
bool takes(QPointF p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < 1e128 && std::abs(p.y()) < 1e128;
}

// Whether a move takes the place of the path's last element: that element is a move itself.
bool movesOverMove(const QelTrackPath::Entry& entry) {
  const QelTrailLine& line = entry.line;
  const size_t n = line.size();
  return n >= entry.line.from() + 2 && std::isnan(line[n - 2].x());
}

void moveTo(QelTrackPath::Entry& entry, QPointF p) {
  if (!takes(p)) return;
  QelTrailLine& line = entry.line;
  if (movesOverMove(entry)) {
    line.back() = p;
    return;
  }
  line.emplace_back(kNaN, kNaN);
  line.push_back(p);
}

void lineTo(QelTrackPath::Entry& entry, QPointF p) {
  if (!takes(p)) return;
  QelTrailLine& line = entry.line;
  if (line.size() == entry.line.from()) moveTo(entry, QPointF(0, 0));
  if (p == line.back()) return;
  line.push_back(p);
}

// Whether two points are the same to the bit: what a build from nothing would store is what an
// update may keep.
bool sameBits(QPointF a, QPointF b) {
  return std::bit_cast<std::array<uint64_t, 2>>(a) == std::bit_cast<std::array<uint64_t, 2>>(b);
}

QPointF mapPoint(const QelMercatorProjection& projection, const QelLocation& location) {
  return QelTrackPath::mapPointOf(projection, location);
}

// Seconds between two points beyond which the track's trail breaks.
double gapLimitOf(const QelTrack& track) {
  return track.kind() == QelTrackKind::station ? QelTrackPath::stationGapLimit : QelTrackPath::gapLimit;
}

// The place of the point read at `i`: its own element of the path, or the one kept for it.
QPointF placeOf(const QelTrackPath::Entry& entry, size_t i) {
  const Extent& extent = *entry.extent;
  const Point& point = extent.points[i];
  if (!point.elsewhere()) return entry.line[point.lineEnd - 1];
  const auto found = std::lower_bound(extent.places.begin(), extent.places.end(), i,
                                      [](const Place& place, size_t at) { return place.point < at; });
  return found->place;
}

// Keeps the place of the point read at `i` apart, before its element of the path goes or changes.
void keepElsewhere(Extent& extent, size_t i, QPointF place) {
  Point& point = extent.points[i];
  if (point.elsewhere()) return;
  point.flags |= Point::kElsewhere;
  std::vector<Place>& places = extent.places;
  const auto at = std::upper_bound(places.begin(), places.end(), i,
                                   [](size_t at, const Place& place) { return at < place.point; });
  places.insert(at, Place{i, place});
}

// Before a move takes the place of the path's last element: the points drawn onto it keep theirs.
void keepTakenPlaces(QelTrackPath::Entry& entry) {
  Extent& extent = *entry.extent;
  const std::vector<Point>& points = extent.points;
  const size_t end = entry.line.size();
  size_t from = points.size();
  while (from > extent.pointsFrom && points[from - 1].lineEnd == end) --from;
  for (size_t i = from; i < points.size(); ++i) keepElsewhere(extent, i, entry.line[end - 1]);
}

// Notes the progress before the last point, in the extent's own room when it has one.
void keepBeforeLast(Extent& extent, const Progress& progress) {
  if (extent.beforeLast) *extent.beforeLast = progress;
  else extent.beforeLast = std::make_unique<Progress>(progress);
}

// Room for `more` elements beyond the list's size. A trail that grows a point a second takes half
// its room again when it is full instead of doubling it: it holds less room it does not use, for
// a copy of each element more on the way.
template <typename List>
void roomFor(List& list, size_t more) {
  if (list.capacity() - list.size() >= more) return;
  list.reserve(list.size() + std::max(more, list.size() / 2));
}

// Builds an entry point by point, from nothing or from where an earlier build stopped.
class Builder {
 public:
  Builder(const QelMercatorProjection& projection, double gapLimit, QelTrackPath::Entry& entry,
          Progress& progress)
      : projection(projection), gapLimit(gapLimit), entry(entry), progress(progress) {}

  // Draws one point; false when it has no map point. With a `stamp`, the point is noted in the
  // entry's extent as read.
  bool add(const QelLocation& location, double time, std::optional<uint64_t> stamp = std::nullopt) {
    if (!projection.isInitialized) return false;
    const QPointF p = mapPoint(projection, location);
    const bool joined = joins(progress, time, gapLimit);
    if (stamp) {
      // At most a mark, the origin and the point.
      roomFor(entry.line, 3);
      roomFor(entry.extent->points, 1);
    }
    if (joined) {
      lineTo(entry, p);
    } else {
      if (stamp && takes(p) && movesOverMove(entry)) keepTakenPlaces(entry);
      moveTo(entry, p);
    }
    advance(progress, p, time, joined);
    if (stamp) note(p, joined, *stamp);
    return true;
  }

  // Reads the track's points from `from` on, and notes in the extent how far it read.
  void read(const QelTrackPoints& points, size_t from) {
    Extent& extent = *entry.extent;
    const size_t count = points.size();
    for (size_t i = from; i < count; ++i) {
      const QelTrackPoint& point = points[i];
      const std::optional<QelLocation> location = point.location();
      if (!location) continue;
      if (i + 1 == count && count >= 2) keepBeforeLast(extent, progress);
      add(*location, point.created().sinceReference, point.stamp());
    }
    if (count < 2 || (from < count && !points.back().location())) extent.beforeLast.reset();
    extent.lastLocated = count > 0 && points.back().location() && projection.isInitialized;
    extent.count = count;
    extent.lastStamp = points.empty() ? 0 : points.back().stamp();
    extent.beforeLastStamp = count < 2 ? 0 : points[count - 2].stamp();
  }

  void finish(uint64_t trackRevision) {
    entry.start = progress.start;
    entry.startNext = progress.startNext;
    entry.endPrev = progress.endPrev;
    entry.end = progress.end;
    entry.bounds = progress.end ? QRectF(QPointF(progress.minX, progress.minY),
                                         QPointF(progress.maxX, progress.maxY))
                                : QRectF();
    entry.trackRevision = trackRevision;
    entry.projectionRevision = projection.revision;
  }

 private:
  // Notes the point just drawn at `p` as read; its place is its own element of the path when that
  // holds `p` to the bit.
  void note(QPointF p, bool joined, uint64_t stamp) {
    Extent& extent = *entry.extent;
    const QelTrailLine& line = entry.line;
    const size_t end = line.size();
    Point point;
    point.stampLow = uint32_t(stamp);
    point.stampHigh = uint16_t(stamp >> 32);
    point.flags = joined ? Point::kJoined : 0;
    point.lineEnd = uint32_t(end);
    extent.points.push_back(point);
    if (end <= entry.line.from() || !sameBits(line[end - 1], p))
      keepElsewhere(extent, extent.points.size() - 1, p);
  }

  const QelMercatorProjection& projection;
  double gapLimit;
  QelTrackPath::Entry& entry;
  Progress& progress;
};

// Keeps of the points read only those from `first` to `last` (indices into the extent's points,
// `first` <= `last`; `lastTime` the time of `last`), as a build that read no others would have
// drawn them: the path and the progress (`knownAfterLast` when given). False when it cannot say
// what the path held after `last` (a move after it took the place of its element; the entry is
// then to be rebuilt).
bool keepOnly(QelTrackPath::Entry& entry, size_t first, size_t last, double lastTime,
              std::optional<Progress> knownAfterLast = std::nullopt) {
  Extent& extent = *entry.extent;
  std::vector<Point>& points = extent.points;
  QelTrailLine& line = entry.line;
  const auto joined = [&](size_t i) { return points[i].joined(); };
  // Whether a point that goes lies on the bounds, which then are to be found again.
  const Progress& before = extent.progress;
  bool onBounds = false;
  const auto place = [&](size_t i) { return placeOf(entry, i); };
  const auto going = [&](size_t from, size_t to) {
    for (size_t i = from; i < to && !onBounds; ++i) {
      const QPointF p = place(i);
      onBounds = p.x() <= before.minX || p.x() >= before.maxX || p.y() <= before.minY || p.y() >= before.maxY;
    }
  };
  const bool dropped = first > extent.pointsFrom, truncated = last + 1 < points.size();
  if (!knownAfterLast) {
    going(extent.pointsFrom, first);
    going(last + 1, points.size());
  }
  if (dropped || truncated) extent.beforeLast.reset();
  if (truncated) {
    const size_t end = points[last].lineEnd;
    for (size_t i = last + 1; i < points.size() && points[i].lineEnd == end; ++i)
      if (!joined(i)) return false;
    line.resize(end);
    points.resize(last + 1);
    std::vector<Place>& places = extent.places;
    places.erase(std::upper_bound(places.begin(), places.end(), last,
                                  [](size_t at, const Place& place) { return at < place.point; }),
                 places.end());
  }
  if (dropped) {
    // The first point kept ends where its element is: that element becomes the path's first
    // move, when it holds that point's own place (a move that took its place took the same).
    const size_t at = size_t(points[first].lineEnd) - 1;
    if (at <= entry.line.from() || at >= line.size()) return false;
    if (!sameBits(line[at], place(first))) return false;
    // A move after it would take its place: the path would no longer hold the first point, and
    // could not be cut back to it.
    if (at + 1 < line.size() && std::isnan(line[at + 1].x())) return false;
    line[at - 1] = QPointF(kNaN, kNaN);
    entry.line.setFrom(at - 1);
    extent.pointsFrom = first;
  }
  Progress& progress = extent.progress;
  if (knownAfterLast) progress = *knownAfterLast;
  if (knownAfterLast || (!dropped && !truncated)) return true;
  if (truncated) {
    progress.end = place(last);
    progress.previousTime = lastTime;
  }
  if (last == first || !joined(last)) progress.endPrev.reset();
  else if (truncated) progress.endPrev = place(last - 1);
  progress.start = place(first);
  progress.startNext.reset();
  for (size_t i = first + 1; i <= last && !progress.startNext; ++i)
    if (joined(i)) progress.startNext = place(i);
  if (!onBounds) return true;
  progress.minX = progress.maxX = progress.start->x();
  progress.minY = progress.maxY = progress.start->y();
  for (size_t i = first + 1; i <= last; ++i) {
    const QPointF p = place(i);
    progress.minX = std::min(progress.minX, p.x());
    progress.maxX = std::max(progress.maxX, p.x());
    progress.minY = std::min(progress.minY, p.y());
    progress.maxY = std::max(progress.maxY, p.y());
  }
  return true;
}

// Gives back the room of what went from the front once it is as much as what is kept.
void compact(QelTrackPath::Entry& entry) {
  Extent& extent = *entry.extent;
  std::vector<Point>& points = extent.points;
  if (extent.pointsFrom > 0 && extent.pointsFrom >= points.size() - extent.pointsFrom) {
    points.erase(points.begin(), points.begin() + std::ptrdiff_t(extent.pointsFrom));
    std::vector<Place>& places = extent.places;
    const auto kept = std::lower_bound(places.begin(), places.end(), extent.pointsFrom,
                                       [](const Place& place, size_t at) { return place.point < at; });
    places.erase(places.begin(), kept);
    for (Place& place : places) place.point -= extent.pointsFrom;
    extent.pointsFrom = 0;
  }
  QelTrailLine& line = entry.line;
  const size_t from = entry.line.from();
  if (from > 0 && from >= line.size() - from) {
    line.eraseFront(from);
    for (size_t i = extent.pointsFrom; i < points.size(); ++i) points[i].lineEnd -= uint32_t(from);
    entry.line.setFrom(0);
  }
}

// Where the track's points (`points`) continue the points read: the first point read that they
// still hold (`first`), the last one of those (`last`) and its time, and the index in `points` to
// read on from.
struct Overlap {
  size_t first = 0, last = 0, readFrom = 0;
  double lastTime = 0;
};

// The points read against the track's located points, by their stamps: the first of the track's
// found among them (stamps ascend along a list), then the ones after it one by one.
std::optional<Overlap> overlap(const Extent& extent, const QelTrackPoints& points) {
  const std::vector<Point>& read = extent.points;
  size_t i = 0;
  while (i < points.size() && !points[i].location()) ++i;
  if (i == points.size()) return std::nullopt;
  const uint64_t stamp = points[i].stamp();
  const auto found = std::lower_bound(read.begin() + std::ptrdiff_t(extent.pointsFrom), read.end(), stamp,
                                      [](const Point& point, uint64_t s) { return point.stamp() < s; });
  if (found == read.end() || found->stamp() != stamp) return std::nullopt;
  const size_t first = size_t(found - read.begin());
  size_t next = first + 1, lastAt = i;
  ++i;
  for (; i < points.size() && next < read.size(); ++i) {
    const QelTrackPoint& point = points[i];
    if (!point.location()) continue;
    if (point.stamp() != read[next].stamp()) break;
    lastAt = i;
    ++next;
  }
  return Overlap{first, next - 1, i, points[lastAt].created().sinceReference};
}

// Reads the track's points from `from` on into the entry, whose merged forms stay only when the
// path just grew: a move takes the place of a move before it.
void readOn(QelTrackPath::Entry& entry, const QelTrack& track, const QelMercatorProjection& projection, size_t from) {
  Extent& extent = *entry.extent;
  const size_t size = entry.line.size();
  const QPointF last = size > entry.line.from() ? entry.line.back() : QPointF();
  Builder builder(projection, extent.gapLimit, entry, extent.progress);
  builder.read(track.waypoints, from);
  builder.finish(track.revision);
  if (size > entry.line.from() && !sameBits(entry.line[size - 1], last))
    entry.dropMerged();
}

// Brings the entry to the track's points when they are the ones it read with some gone from the
// front and maybe the last ones replaced, then some added; false when they are not.
bool carryOn(QelTrackPath::Entry& entry, const QelTrack& track, const QelMercatorProjection& projection) {
  Extent& extent = *entry.extent;
  const std::optional<Overlap> found = overlap(extent, track.waypoints);
  if (!found) return false;
  const bool dropped = found->first > extent.pointsFrom, truncated = found->last + 1 < extent.points.size();
  const size_t lineFrom = entry.line.from();
  if (!keepOnly(entry, found->first, found->last, found->lastTime)) return false;
  // The path's front went before a mark: the forms go on from the rest of what they read.
  if (truncated) entry.dropMerged();
  else if (dropped) entry.dropMergedFront(entry.line.from() - lineFrom);
  readOn(entry, track, projection, found->readFrom);
  compact(entry);
  return true;
}

// The time of the last of `points` before `index` that has a location; 0 for none.
double timeOfLocatedBefore(const QelTrackPoints& points, size_t index) {
  while (index > 0)
    if (points[--index].location()) return points[index].created().sinceReference;
  return 0;
}

// Extends the entry by the points the track gained since it was built, or carries it on from
// the points it still holds; false when earlier points changed, and the entry must be rebuilt.
bool extend(QelTrackPath::Entry& entry, const QelTrack& track, const QelMercatorProjection& projection,
            double gapLimit) {
  Extent& extent = *entry.extent;
  const QelTrackPoints& points = track.waypoints;
  const size_t n = extent.count;
  if (extent.gapLimit != gapLimit) return false;
  if (points.size() < n) return carryOn(entry, track, projection);
  size_t from = n;
  if (n > 0 && points[n - 1].stamp() != extent.lastStamp) {
    if (n < 2 || points[n - 2].stamp() != extent.beforeLastStamp) return carryOn(entry, track, projection);
    // Thinning replaced the last point read: the ones before it are still those drawn.
    from = n - 1;
    if (extent.lastLocated) {
      if (extent.points.size() < extent.pointsFrom + 2) return false;
      // Without the progress before the last point, it is found from the point read before it:
      // the last one with a location before it.
      const double beforeLastTime = extent.beforeLast ? 0 : timeOfLocatedBefore(points, n - 1);
      if (!keepOnly(entry, extent.pointsFrom, extent.points.size() - 2, beforeLastTime,
                    extent.beforeLast ? std::optional(*extent.beforeLast) : std::nullopt))
        return false;
      entry.dropMerged();
    }
  }
  readOn(entry, track, projection, from);
  return true;
}

}  // namespace track_path_detail

bool QelTrackPath::Entry::touches(const QRectF& visible, double margin) const {
  if (!end) return false;
  const QRectF widened = bounds.adjusted(-margin, -margin, margin, margin);
  // Closed comparison, so that a zero-size box (a one-point trail) on the edge still counts.
  return widened.left() <= visible.right() && widened.right() >= visible.left() &&
         widened.top() <= visible.bottom() && widened.bottom() >= visible.top();
}

QelTrackPath::QelTrackPath(QObject* parent) : QObject(parent) {}

const QelMergedTrail& QelTrackPath::Entry::noForm() {
  static const QelMergedTrail none;
  return none;
}

void QelTrackPath::Entry::keepDrawn(int level, QelMergedTrail&& made) const {
  if (!forms) {
    if (made.level == level) forms = std::make_unique<Forms>(Forms{std::move(made), QelMergedTrail()});
    return;
  }
  if (forms->last.level != level) std::swap(forms->last, forms->before);
  if (made.level == level) forms->last = std::move(made);
}

namespace track_path_detail {

// The room a path of `points` points is made with: a point and its mark for each of the first
// eight (a run of one point is a mark and the point), one for each after them, which leaves room
// for eight breaks of a longer trail. A trail of one point, as most of a flood's are, takes two.
size_t lineRoom(size_t points) { return points + std::min<size_t>(points, 8); }

// Brings an entry that is not current up to date: extended when it can be, else rebuilt in place.
void update(QelTrackPath::Entry& entry, const QelTrack& track, const QelMercatorProjection& projection,
            const QelMapTrail* trail) {
  using Entry = QelTrackPath::Entry;
  const double limit = gapLimitOf(track);
  if (!trail && entry.extent && entry.projectionRevision == projection.revision &&
      projection.isInitialized && extend(entry, track, projection, limit))
    return;

  Entry built;
  // Into the old path's memory: a rebuilt trail is about as long as it was, and a path never
  // holds room for more points than its track once held.
  built.line = std::move(entry.line);
  built.line.clear();
  if (trail) {
    Entry::Progress progress;
    Builder builder(projection, limit, built, progress);
    built.line.reserve(lineRoom(std::min<size_t>(trail->size(), 1u << 20)));
    if (projection.isInitialized)
      trail->forEach([&](const QelMapTrail::Point& point) {
        builder.add(QelLocation{point.latitude, point.longitude}, point.time);
      });
    builder.finish(track.revision);
  } else if (track.waypoints.size() < 2) {
    Entry::Progress progress;
    Builder builder(projection, limit, built, progress);
    built.line.reserve(lineRoom(track.waypoints.size()));
    if (!track.waypoints.empty())
      if (const std::optional<QelLocation> location = track.waypoints[0].location())
        builder.add(*location, track.waypoints[0].created().sinceReference);
    builder.finish(track.revision);
  } else {
    built.extent = std::make_unique<Entry::Extent>();
    built.extent->gapLimit = limit;
    const size_t points = std::min<size_t>(track.waypoints.size(), 1u << 20);
    // Into the old list's memory too, for the same reason.
    std::vector<Point>& read = built.extent->points;
    if (entry.extent) read = std::move(entry.extent->points);
    read.clear();
    read.reserve(points);
    Builder builder(projection, limit, built, built.extent->progress);
    built.line.reserve(lineRoom(points));
    // Without a projection nothing is drawn, and nothing read: the entry is rebuilt once there is.
    if (projection.isInitialized) builder.read(track.waypoints, 0);
    builder.finish(track.revision);
  }
  entry = std::move(built);
}

}  // namespace track_path_detail

namespace track_path_detail {

// Visits the points update() would draw of the track, as (location, time), in order.
template <class Visit>
void forEachDrawn(const QelTrack& track, const QelMercatorProjection& projection,
                  const QelMapTrail* trail, Visit&& visit) {
  if (!projection.isInitialized) return;
  if (trail) {
    trail->forEach([&](const QelMapTrail::Point& point) {
      visit(QelLocation{point.latitude, point.longitude}, point.time);
    });
    return;
  }
  const size_t count = track.waypoints.size() < 2 ? std::min<size_t>(track.waypoints.size(), 1)
                                                  : track.waypoints.size();
  for (size_t i = 0; i < count; ++i) {
    const QelTrackPoint& point = track.waypoints[i];
    if (const std::optional<QelLocation> location = point.location())
      visit(*location, point.created().sinceReference);
  }
}

}  // namespace track_path_detail

QPointF QelTrackPath::mapPointOf(const QelMercatorProjection& projection, const QelLocation& location) {
  const QelPoint projected = projection.pointOf(location.longitude, QelMercatorProjection::mercatorY(location.latitude));
  return QPointF(projected.x, projected.y);
}

std::optional<QelLocation> QelTrackPath::endLocationOf(const QelTrack& track, const QelMapTrail* trail) {
  if (trail) {
    const std::optional<QelMapTrail::Point>& head = trail->head();
    if (!head && trail->stored()->empty()) return std::nullopt;
    const QelMapTrail::Point& last = head ? *head : trail->stored()->back();
    return QelLocation{last.latitude, last.longitude};
  }
  const QelTrackPoints& points = track.waypoints;
  for (size_t i = points.size(); i-- > 0;)
    if (const std::optional<QelLocation> location = points[i].location()) return location;
  return std::nullopt;
}

std::optional<double> QelTrackPath::distanceTo(QPointF point, const QelTrack& track,
                                               const QelMercatorProjection& projection,
                                               const QelMapTrail* trail) {
  namespace d = track_path_detail;
  // The path's rules as Builder::add, moveTo() and lineTo() apply them, on a measure in place of
  // the stored path.
  QelPathDistance measure(point);
  Entry::Progress progress;
  bool empty = true;
  const double limit = d::gapLimitOf(track);
  d::forEachDrawn(track, projection, trail, [&](const QelLocation& location, double time) {
    const QPointF p = d::mapPoint(projection, location);
    const bool joined = d::joins(progress, time, limit);
    if (d::takes(p)) {
      if (!joined) {
        measure.moveTo(p);
      } else {
        if (empty) measure.moveTo(QPointF(0, 0));
        if (!(p == measure.last())) measure.lineTo(p);
      }
      empty = false;
    }
    progress.end = p;
    progress.previousTime = time;
  });
  return measure.distance();
}

std::optional<QelTrackPath::LocationBox> QelTrackPath::gainedLocations(const QelTrack& track,
                                                                       const QelTrack& drawn) {
  // A list changes by gaining points at its end, its last point replaced, and losing points (from
  // the front, or thinned: the points kept, as new points, are where and when they were). So the
  // points gained are those at the end newer than the last one `drawn` holds, or as old but
  // elsewhere; stamps, which ascend along a list and are never given twice, tell at once the
  // points that are the very ones `drawn` ends with.
  const QelTrackPoints& points = track.waypoints;
  const bool drawnEmpty = drawn.waypoints.empty();
  const uint64_t drawnLast = drawnEmpty ? 0 : drawn.waypoints.back().stamp();
  const double drawnTime = drawnEmpty ? 0 : drawn.waypoints.back().created().sinceReference;
  const std::optional<QelLocation> drawnPlace = drawnEmpty ? std::nullopt : drawn.waypoints.back().location();
  const auto gained = [&](const QelTrackPoint& point) {
    if (drawnEmpty) return true;
    if (point.stamp() <= drawnLast) return false;
    const double time = point.created().sinceReference;
    return time > drawnTime || (time == drawnTime && !(point.location() == drawnPlace));
  };
  std::optional<LocationBox> box;
  for (size_t i = points.size(); i-- > 0 && gained(points[i]);) {
    const std::optional<QelLocation> at = points[i].location();
    if (!at) continue;
    if (!box) box = LocationBox{at->latitude, at->latitude, at->longitude, at->longitude};
    box->south = std::min(box->south, at->latitude);
    box->north = std::max(box->north, at->latitude);
    box->west = std::min(box->west, at->longitude);
    box->east = std::max(box->east, at->longitude);
  }
  return box;
}

const QelTrackPath::Entry& QelTrackPath::entry(const QelTrack& track,
                                               const QelMercatorProjection& projection,
                                               const QelMapTrail* trail) {
  namespace d = track_path_detail;
  const auto [found, added] = entries.try_emplace(track.id);
  Entry& entry = found->second;
  if (added || !isCurrent(entry, track, projection))
    d::update(entry, track, projection, trail);
  return entry;
}

void QelTrackPath::prepare(std::span<const std::shared_ptr<const QelTrack>> tracks, const QelMercatorProjection& projection,
                           const std::function<const QelMapTrail*(const std::string&)>& trailOf,
                           const Runner& run, int threads, std::vector<const Entry*>* listed) {
  namespace d = track_path_detail;
  struct Job {
    Entry* entry;
    const QelTrack* track;
    const QelMapTrail* trail;
  };
  std::vector<Job> jobs;
  if (listed) {
    listed->clear();
    listed->reserve(tracks.size());
  }
  for (const std::shared_ptr<const QelTrack>& ref : tracks) {
    const auto [found, added] = entries.try_emplace(ref->id);
    if (listed) listed->push_back(&found->second);
    if (added || !isCurrent(found->second, *ref, projection))
      jobs.push_back(Job{&found->second, ref.get(), trailOf ? trailOf(ref->id) : nullptr});
  }
  // Two tracks of one id would share an entry: one of them builds it, and entry() mends it.
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return std::less<>()(a.entry, b.entry); });
  jobs.erase(std::unique(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.entry == b.entry; }),
             jobs.end());
  constexpr size_t kBlock = 64;
  const int blocks = int((jobs.size() + kBlock - 1) / kBlock);
  if (blocks < 2 || threads < 2 || !run) {
    for (const Job& job : jobs) d::update(*job.entry, *job.track, projection, job.trail);
    return;
  }
  run(blocks, [&](int block, int) {
    const size_t from = size_t(block) * kBlock, to = std::min(jobs.size(), from + kBlock);
    for (size_t i = from; i < to; ++i) d::update(*jobs[i].entry, *jobs[i].track, projection, jobs[i].trail);
  });
}

bool QelTrackPath::isCurrent(const Entry& entry, const QelTrack& track, const QelMercatorProjection& projection) {
  return entry.trackRevision == track.revision && entry.projectionRevision == projection.revision;
}

void QelTrackPath::prune(const std::unordered_set<std::string>& keeping) {
  std::erase_if(entries, [&](const auto& item) { return !keeping.contains(item.first); });
}

std::vector<std::string> QelTrackPath::idsNotIn(const std::unordered_set<std::string>& keeping) const {
  std::vector<std::string> ids;
  for (const auto& [id, entry] : entries)
    if (!keeping.contains(id)) ids.push_back(id);
  return ids;
}

void QelTrackPath::drop(std::span<const std::string> ids) {
  for (const std::string& id : ids) entries.erase(id);
}

std::unordered_set<std::string> QelTrackPath::liveTrackIds(
    std::initializer_list<std::span<const QelTrack>> lists) {
  std::unordered_set<std::string> ids;
  for (const std::span<const QelTrack> list : lists)
    for (const QelTrack& track : list) ids.insert(track.id);
  return ids;
}
