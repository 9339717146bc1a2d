#include "map/track_path.h"

#include <algorithm>
#include <bit>

#include "model/track.h"

namespace track_path_detail {

using Progress = QelTrackPath::Entry::Progress;
using Extent = QelTrackPath::Entry::Extent;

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

using Northing = Extent::Northing;

// The northings of an earlier build, searched in the order of the points read now.
class KnownNorthings {
 public:
  KnownNorthings() = default;
  explicit KnownNorthings(const std::vector<Northing>& known) : known(&known) {}

  // The northing of `latitude`, read at `time`: the earlier build's when it read the same
  // latitude at the same time, else computed.
  double of(double latitude, double time) {
    if (known) {
      const std::vector<Northing>& list = *known;
      // Times ascend along a track: what lies before `time` is gone or was passed.
      while (next < list.size() && list[next].time < time) ++next;
      for (size_t i = next; i < list.size() && list[i].time == time; ++i)
        if (std::bit_cast<uint64_t>(list[i].latitude) == std::bit_cast<uint64_t>(latitude)) {
          next = i + 1;
          return list[i].northing;
        }
    }
    return QelMercatorProjection::mercatorY(latitude);
  }

 private:
  const std::vector<Northing>* known = nullptr;
  size_t next = 0;
};

// Builds an entry point by point, from nothing or from where an earlier build stopped.
class Builder {
 public:
  Builder(const QelMercatorProjection& projection, double gapLimit, QelTrackPath::Entry& entry,
          Progress& progress, KnownNorthings known = {})
      : projection(projection), gapLimit(gapLimit), entry(entry), progress(progress), known(known) {}

  // Draws one point; false when it has no map point. `northings`: where to note its northing.
  bool add(const QelLocation& location, double time, std::vector<Northing>* northings = nullptr) {
    if (!projection.isInitialized) return false;
    const double northing = known.of(location.latitude, time);
    if (northings) northings->push_back(Northing{time, location.latitude, northing});
    const QelPoint projected = projection.pointOf(location.longitude, northing);
    const QPointF p(projected.x, projected.y);
    const bool joined = joins(progress, time, gapLimit);
    if (joined) entry.path.lineTo(p);
    else entry.path.moveTo(p);
    advance(progress, p, time, joined);
    return true;
  }

  // Reads the track's points from `from` on, and notes in the extent how far it read.
  void read(const QelTrackPoints& points, size_t from) {
    Extent& extent = *entry.extent;
    const size_t count = points.size();
    // Only the last point may be replaced later: only its starting state is kept.
    for (size_t i = from; i + 1 < count; ++i) {
      const QelTrackPoint& point = points[i];
      if (const std::optional<QelLocation> location = point.location())
        add(*location, point.created().sinceReference, &extent.northings);
    }
    if (from < count) {
      const QelTrackPoint& point = points[count - 1];
      const std::optional<QelLocation> location = point.location();
      std::optional<Progress> before = progress;
      const int elements = entry.path.elementCount();
      const bool drawn = location && add(*location, point.created().sinceReference, &extent.northings);
      extent.beforeLast = drawn ? std::move(before) : std::nullopt;
      extent.elementsBeforeLast = elements;
    }
    extent.count = count;
    extent.lastStamp = points.empty() ? 0 : points.back().stamp();
    extent.beforeLastStamp = count < 2 ? 0 : points[count - 2].stamp();
  }

  void finish(uint64_t trackRevision) {
    entry.path.setFillRule(Qt::WindingFill);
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

// Draws `point` in place of the last point read, which was drawn, as a rebuild would have drawn it
// after the one before. Only when that keeps the path's shape: the last point added one element,
// and the new one would add one element of the same kind. False when it cannot (the entry is then
// unchanged).
bool replaceLast(QelTrackPath::Entry& entry, const QelTrackPoint& point,
                 const QelMercatorProjection& projection) {
  Extent& extent = *entry.extent;
  if (!extent.beforeLast) return false;
  const std::optional<QelLocation> location = point.location();
  if (!location || !projection.isInitialized) return false;
  const double time = point.created().sinceReference;
  const double northing = QelMercatorProjection::mercatorY(location->latitude);
  const QelPoint projected = projection.pointOf(location->longitude, northing);
  const QPointF p(projected.x, projected.y);
  const Progress& before = *extent.beforeLast;
  const int index = extent.elementsBeforeLast;
  if (entry.path.elementCount() != index + 1) return false;
  const bool joined = joins(before, time, extent.gapLimit);
  const QPainterPath::Element element = entry.path.elementAt(index);
  if (joined) {
    // Qt leaves out a line to the point the path already ends at.
    if (!element.isLineTo() || index == 0 || QPointF(entry.path.elementAt(index - 1)) == p)
      return false;
  } else {
    // Qt merges consecutive moves.
    if (!element.isMoveTo() || (index > 0 && entry.path.elementAt(index - 1).isMoveTo()))
      return false;
  }
  entry.path.setElementPositionAt(index, p.x(), p.y());
  // The point replaced was drawn, so it has the last northing.
  extent.northings.back() = Northing{time, location->latitude, northing};
  extent.progress = before;
  advance(extent.progress, p, time, joined);
  return true;
}

// Extends the entry by the points the track gained since it was built; false when earlier points
// changed, and the entry must be rebuilt.
bool extend(QelTrackPath::Entry& entry, const QelTrack& track,
            const QelMercatorProjection& projection, double gapLimit) {
  Extent& extent = *entry.extent;
  const QelTrackPoints& points = track.waypoints;
  const size_t n = extent.count;
  if (extent.gapLimit != gapLimit || points.size() < n) return false;
  size_t from = n;
  // Whether the path changed other than by growing, for its merged form, which can only grow
  // with it: Qt merges a move into a move before it, in place.
  const int elements = entry.path.elementCount();
  const QPainterPath::Element last = elements > 0 ? entry.path.elementAt(elements - 1) : QPainterPath::Element{};
  bool replaced = false;
  if (n > 0 && points[n - 1].stamp() != extent.lastStamp) {
    // Thinning replaced the last point read: the ones before it are still those drawn.
    if (n < 2 || points[n - 2].stamp() != extent.beforeLastStamp) return false;
    if (!extent.beforeLast) from = n - 1;  // it drew nothing: its replacement is one more point
    else if (!replaceLast(entry, points[n - 1], projection)) return false;
    else replaced = true;
  }
  Builder builder(projection, gapLimit, entry, extent.progress);
  builder.read(points, from);
  builder.finish(track.revision);
  if (replaced || (elements > 0 && (entry.path.elementAt(elements - 1).x != last.x ||
                                     entry.path.elementAt(elements - 1).y != last.y)))
    entry.merged = {};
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

namespace track_path_detail {

bool isCurrent(const QelTrackPath::Entry& entry, const QelTrack& track,
               const QelMercatorProjection& projection) {
  return entry.trackRevision == track.revision && entry.projectionRevision == projection.revision;
}

// Brings an entry that is not current up to date: extended when it can be, else rebuilt in place
// with the northings it read before. `spare`: a list whose memory the rebuild fills (what it holds
// is dropped), given back holding the entry's old northings for the next rebuild to reuse.
void update(QelTrackPath::Entry& entry, const QelTrack& track, const QelMercatorProjection& projection,
            const QelMapTrail* trail, std::vector<Northing>& spare) {
  using Entry = QelTrackPath::Entry;
  const double limit =
      track.kind() == QelTrackKind::station ? QelTrackPath::stationGapLimit : QelTrackPath::gapLimit;
  if (!trail && entry.extent && entry.projectionRevision == projection.revision &&
      projection.isInitialized && extend(entry, track, projection, limit))
    return;

  Entry built;
  if (trail) {
    Entry::Progress progress;
    Builder builder(projection, limit, built, progress);
    built.path.reserve(int(std::min<size_t>(trail->size(), 1u << 20)));
    if (projection.isInitialized)
      trail->forEach([&](const QelMapTrail::Point& point) {
        builder.add(QelLocation{point.latitude, point.longitude}, point.time);
      });
    builder.finish(track.revision);
  } else {
    built.extent.emplace();
    built.extent->gapLimit = limit;
    const size_t points = std::min<size_t>(track.waypoints.size(), 1u << 20);
    std::vector<Northing> known;
    if (entry.extent) known = std::move(entry.extent->northings);
    std::vector<Northing>& northings = built.extent->northings;
    northings = std::move(spare);
    northings.clear();
    northings.reserve(points);
    Builder builder(projection, limit, built, built.extent->progress, KnownNorthings(known));
    // Into the old path's memory: a rebuilt trail is about as long as it was, and a path never
    // holds room for more points than its track once held.
    built.path = std::move(entry.path);
    built.path.clear();
    built.path.reserve(int(points));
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
  if (added || !d::isCurrent(entry, track, projection))
    d::update(entry, track, projection, trail, spareNorthings);
  return entry;
}

void QelTrackPath::prepare(std::span<const std::shared_ptr<const QelTrack>> tracks, const QelMercatorProjection& projection,
                           const std::function<const QelMapTrail*(const std::string&)>& trailOf,
                           const Runner& run, int threads) {
  namespace d = track_path_detail;
  struct Job {
    Entry* entry;
    const QelTrack* track;
    const QelMapTrail* trail;
  };
  std::vector<Job> jobs;
  for (const std::shared_ptr<const QelTrack>& ref : tracks) {
    const auto [found, added] = entries.try_emplace(ref->id);
    if (added || !d::isCurrent(found->second, *ref, projection))
      jobs.push_back(Job{&found->second, ref.get(), trailOf ? trailOf(ref->id) : nullptr});
  }
  // Two tracks of one id would share an entry: one of them builds it, and entry() mends it.
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return std::less<>()(a.entry, b.entry); });
  jobs.erase(std::unique(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.entry == b.entry; }),
             jobs.end());
  constexpr size_t kBlock = 64;
  const int blocks = int((jobs.size() + kBlock - 1) / kBlock);
  if (blocks < 2 || threads < 2 || !run) {
    for (const Job& job : jobs) d::update(*job.entry, *job.track, projection, job.trail, spareNorthings);
    return;
  }
  std::vector<std::vector<Entry::Extent::Northing>> spares(static_cast<size_t>(threads));
  spares[0] = std::move(spareNorthings);
  run(blocks, [&](int block, int worker) {
    const size_t from = size_t(block) * kBlock, to = std::min(jobs.size(), from + kBlock);
    for (size_t i = from; i < to; ++i)
      d::update(*jobs[i].entry, *jobs[i].track, projection, jobs[i].trail, spares[size_t(worker)]);
  });
  spareNorthings = std::move(spares[0]);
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
