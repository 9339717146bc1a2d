#include "map/track_path.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "model/track.h"

namespace track_path_detail {

using Progress = QelTrackPath::Entry::Progress;
using Extent = QelTrackPath::Entry::Extent;
using Point = Extent::Point;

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

void moveTo(QelTrackPath::Entry& entry, QPointF p) {
  if (!takes(p)) return;
  std::vector<QPointF>& line = entry.line;
  const size_t n = line.size();
  if (n >= entry.lineFrom + 2 && std::isnan(line[n - 2].x())) {
    line[n - 1] = p;
    return;
  }
  line.emplace_back(kNaN, kNaN);
  line.push_back(p);
}

void lineTo(QelTrackPath::Entry& entry, QPointF p) {
  if (!takes(p)) return;
  std::vector<QPointF>& line = entry.line;
  if (line.size() == entry.lineFrom) moveTo(entry, QPointF(0, 0));
  if (p == line.back()) return;
  line.push_back(p);
}

// The northings of an earlier build, searched in the order of the points read now.
class KnownNorthings {
 public:
  KnownNorthings() = default;
  explicit KnownNorthings(std::span<const Point> known) : known(known) {}

  // The northing of `latitude`, read at `time`: the earlier build's when it read the same
  // latitude at the same time, else computed.
  double of(double latitude, double time) {
    // Times ascend along a track: what lies before `time` is gone or was passed.
    while (next < known.size() && known[next].time < time) ++next;
    for (size_t i = next; i < known.size() && known[i].time == time; ++i)
      if (std::bit_cast<uint64_t>(known[i].latitude) == std::bit_cast<uint64_t>(latitude)) {
        next = i + 1;
        return known[i].northing;
      }
    return QelMercatorProjection::mercatorY(latitude);
  }

 private:
  std::span<const Point> known;
  size_t next = 0;
};

// Whether two points are the same to the bit: what a build from nothing would store is what an
// update may keep.
bool sameBits(QPointF a, QPointF b) {
  return std::bit_cast<std::array<uint64_t, 2>>(a) == std::bit_cast<std::array<uint64_t, 2>>(b);
}

QPointF mapPoint(const QelMercatorProjection& projection, double longitude, double northing) {
  const QelPoint projected = projection.pointOf(longitude, northing);
  return QPointF(projected.x, projected.y);
}

// Notes the progress before the last point, in the extent's own room when it has one.
void keepBeforeLast(Extent& extent, const Progress& progress) {
  if (extent.beforeLast) *extent.beforeLast = progress;
  else extent.beforeLast = std::make_unique<Progress>(progress);
}

// Builds an entry point by point, from nothing or from where an earlier build stopped.
class Builder {
 public:
  Builder(const QelMercatorProjection& projection, double gapLimit, QelTrackPath::Entry& entry,
          Progress& progress, KnownNorthings known = {})
      : projection(projection), gapLimit(gapLimit), entry(entry), progress(progress), known(known) {}

  // Draws one point; false when it has no map point. `points`: where to note it.
  bool add(const QelLocation& location, double time, std::vector<Point>* points = nullptr) {
    if (!projection.isInitialized) return false;
    const double northing = known.of(location.latitude, time);
    const QPointF p = mapPoint(projection, location.longitude, northing);
    const bool joined = joins(progress, time, gapLimit);
    if (joined) lineTo(entry, p);
    else moveTo(entry, p);
    advance(progress, p, time, joined);
    if (points) points->push_back(Point{time, location.latitude, location.longitude, northing, entry.line.size()});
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
      add(*location, point.created().sinceReference, &extent.points);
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
  const QelMercatorProjection& projection;
  double gapLimit;
  QelTrackPath::Entry& entry;
  Progress& progress;
  KnownNorthings known;
};

bool sameLocation(const Point& point, double time, const QelLocation& location) {
  return point.time == time && std::bit_cast<uint64_t>(point.latitude) == std::bit_cast<uint64_t>(location.latitude) &&
         std::bit_cast<uint64_t>(point.longitude) == std::bit_cast<uint64_t>(location.longitude);
}

// Keeps of the points read only those from `first` to `last` (indices into the extent's points,
// `first` <= `last`), as a build that read no others would have drawn them: the path and the
// progress (`knownAfterLast` when given). False when it cannot say what the path held after `last` (a
// move after it took the place of its element; the entry is then to be rebuilt).
bool keepOnly(QelTrackPath::Entry& entry, size_t first, size_t last, const QelMercatorProjection& projection,
              std::optional<Progress> knownAfterLast = std::nullopt) {
  Extent& extent = *entry.extent;
  std::vector<Point>& points = extent.points;
  std::vector<QPointF>& line = entry.line;
  const auto joined = [&](size_t i) { return points[i].time - points[i - 1].time <= extent.gapLimit; };
  // Whether a point that goes lies on the bounds, which then are to be found again.
  const Progress& before = extent.progress;
  bool onBounds = false;
  const auto placeOf = [&](size_t i) { return mapPoint(projection, points[i].longitude, points[i].northing); };
  const auto going = [&](size_t from, size_t to) {
    for (size_t i = from; i < to && !onBounds; ++i) {
      const QPointF p = placeOf(i);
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
  }
  if (dropped) {
    // The first point kept ends where its element is: that element becomes the path's first
    // move, when it holds that point's own place (a move that took its place took the same).
    const size_t at = points[first].lineEnd - 1;
    if (at <= entry.lineFrom || at >= line.size()) return false;
    const QPointF own = placeOf(first);
    if (!sameBits(line[at], own))
      return false;
    line[at - 1] = QPointF(kNaN, kNaN);
    entry.lineFrom = at - 1;
    // A move after it takes its place.
    if (at + 1 < line.size() && std::isnan(line[at + 1].x())) entry.lineFrom = at + 1;
    extent.pointsFrom = first;
  }
  Progress& progress = extent.progress;
  if (knownAfterLast) progress = *knownAfterLast;
  if (knownAfterLast || (!dropped && !truncated)) return true;
  if (truncated) {
    progress.end = placeOf(last);
    progress.previousTime = points[last].time;
  }
  if (last == first || !joined(last)) progress.endPrev.reset();
  else if (truncated) progress.endPrev = placeOf(last - 1);
  progress.start = placeOf(first);
  progress.startNext.reset();
  for (size_t i = first + 1; i <= last && !progress.startNext; ++i)
    if (joined(i)) progress.startNext = placeOf(i);
  if (!onBounds) return true;
  progress.minX = progress.maxX = progress.start->x();
  progress.minY = progress.maxY = progress.start->y();
  for (size_t i = first + 1; i <= last; ++i) {
    const QPointF p = placeOf(i);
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
    extent.pointsFrom = 0;
  }
  std::vector<QPointF>& line = entry.line;
  const size_t from = entry.lineFrom;
  if (from > 0 && from >= line.size() - from) {
    line.erase(line.begin(), line.begin() + std::ptrdiff_t(from));
    for (size_t i = extent.pointsFrom; i < points.size(); ++i) points[i].lineEnd -= from;
    entry.lineFrom = 0;
  }
}

// Where the track's points (`points`) continue the points read: the first point read that they
// still hold (`first`), the last one of those (`last`), and the index in `points` to read on from.
struct Overlap {
  size_t first = 0, last = 0, readFrom = 0;
};

// The points read from `first` on against the track's located points, one by one.
std::optional<Overlap> overlap(const Extent& extent, const QelTrackPoints& points) {
  const std::vector<Point>& read = extent.points;
  size_t i = 0;
  std::optional<QelLocation> location;
  while (i < points.size() && !(location = points[i].location())) ++i;
  if (!location) return std::nullopt;
  double time = points[i].created().sinceReference;
  size_t first = extent.pointsFrom;
  while (first < read.size() && read[first].time < time) ++first;
  while (first < read.size() && read[first].time == time && !sameLocation(read[first], time, *location)) ++first;
  if (first == read.size() || !sameLocation(read[first], time, *location)) return std::nullopt;
  size_t next = first + 1;
  ++i;
  for (; i < points.size() && next < read.size(); ++i) {
    const QelTrackPoint& point = points[i];
    location = point.location();
    if (!location) continue;
    if (!sameLocation(read[next], point.created().sinceReference, *location)) break;
    ++next;
  }
  return Overlap{first, next - 1, i};
}

// Reads the track's points from `from` on into the entry, whose merged forms stay only when the
// path just grew: a move takes the place of a move before it.
void readOn(QelTrackPath::Entry& entry, const QelTrack& track, const QelMercatorProjection& projection, size_t from) {
  Extent& extent = *entry.extent;
  const size_t size = entry.line.size();
  const QPointF last = size > entry.lineFrom ? entry.line.back() : QPointF();
  Builder builder(projection, extent.gapLimit, entry, extent.progress);
  builder.read(track.waypoints, from);
  builder.finish(track.revision);
  if (size > entry.lineFrom && !sameBits(entry.line[size - 1], last))
    entry.dropMerged();
}

// Brings the entry to the track's points when they are the ones it read with some gone from the
// front and maybe the last ones replaced, then some added; false when they are not.
bool carryOn(QelTrackPath::Entry& entry, const QelTrack& track, const QelMercatorProjection& projection) {
  Extent& extent = *entry.extent;
  const std::optional<Overlap> found = overlap(extent, track.waypoints);
  if (!found) return false;
  const bool dropped = found->first > extent.pointsFrom, truncated = found->last + 1 < extent.points.size();
  const size_t lineFrom = entry.lineFrom;
  if (!keepOnly(entry, found->first, found->last, projection)) return false;
  // The path's front went before a mark: the forms go on from the rest of what they read.
  if (truncated) entry.dropMerged();
  else if (dropped) entry.dropMergedFront(entry.lineFrom - lineFrom);
  readOn(entry, track, projection, found->readFrom);
  compact(entry);
  return true;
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
      if (!keepOnly(entry, extent.pointsFrom, extent.points.size() - 2, projection,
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

// Brings an entry that is not current up to date: extended when it can be, else rebuilt in place
// with the northings it read before. `spare`: a list whose memory the rebuild fills (what it holds
// is dropped), given back holding the entry's old northings for the next rebuild to reuse.
void update(QelTrackPath::Entry& entry, const QelTrack& track, const QelMercatorProjection& projection,
            const QelMapTrail* trail, std::vector<Point>& spare) {
  using Entry = QelTrackPath::Entry;
  const double limit =
      track.kind() == QelTrackKind::station ? QelTrackPath::stationGapLimit : QelTrackPath::gapLimit;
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
    std::vector<Point> known;
    size_t knownFrom = 0;
    if (entry.extent) {
      known = std::move(entry.extent->points);
      knownFrom = std::min(entry.extent->pointsFrom, known.size());
    }
    std::vector<Point>& read = built.extent->points;
    read = std::move(spare);
    read.clear();
    read.reserve(points);
    Builder builder(projection, limit, built, built.extent->progress,
                    KnownNorthings(std::span<const Point>(known).subspan(knownFrom)));
    built.line.reserve(lineRoom(points));
    // Without a projection nothing is drawn, and nothing read: the entry is rebuilt once there is.
    if (projection.isInitialized) builder.read(track.waypoints, 0);
    builder.finish(track.revision);
    spare = std::move(known);
  }
  entry = std::move(built);
}

}  // namespace track_path_detail

const QelTrackPath::Entry& QelTrackPath::entry(const QelTrack& track,
                                               const QelMercatorProjection& projection,
                                               const QelMapTrail* trail) {
  namespace d = track_path_detail;
  const auto [found, added] = entries.try_emplace(track.id);
  Entry& entry = found->second;
  if (added || !isCurrent(entry, track, projection))
    d::update(entry, track, projection, trail, sparePoints);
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
    for (const Job& job : jobs) d::update(*job.entry, *job.track, projection, job.trail, sparePoints);
    return;
  }
  std::vector<std::vector<Entry::Extent::Point>> spares(static_cast<size_t>(threads));
  spares[0] = std::move(sparePoints);
  run(blocks, [&](int block, int worker) {
    const size_t from = size_t(block) * kBlock, to = std::min(jobs.size(), from + kBlock);
    for (size_t i = from; i < to; ++i)
      d::update(*jobs[i].entry, *jobs[i].track, projection, jobs[i].trail, spares[size_t(worker)]);
  });
  sparePoints = std::move(spares[0]);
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
