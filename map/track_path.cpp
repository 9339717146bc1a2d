#include "map/track_path.h"

#include <algorithm>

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

// Builds an entry point by point, from nothing or from where an earlier build stopped.
class Builder {
 public:
  Builder(const QelMercatorProjection& projection, double gapLimit, QelTrackPath::Entry& entry,
          Progress& progress)
      : projection(projection), gapLimit(gapLimit), entry(entry), progress(progress) {}

  // Draws one point; false when it has no map point.
  bool add(const QelLocation& location, double time) {
    const std::optional<QelPoint> projected = projection.point(location);
    if (!projected) return false;
    const QPointF p(projected->x, projected->y);
    const bool joined = joins(progress, time, gapLimit);
    if (joined) entry.path.lineTo(p);
    else entry.path.moveTo(p);
    advance(progress, p, time, joined);
    return true;
  }

  // Reads the track's points from `from` on, and notes in the extent how far it read.
  void read(const QelTrackPoints& points, size_t from) {
    Extent& extent = *entry.extent;
    for (size_t i = from; i < points.size(); ++i) {
      const QelTrackPoint& point = points[i];
      const std::optional<QelLocation> location = point.location();
      // Only the last point may be replaced later: only its starting state is kept.
      const bool last = i + 1 == points.size();
      std::optional<Progress> before;
      const int elements = entry.path.elementCount();
      if (last) before = progress;
      const bool drawn = location && add(*location, point.created().sinceReference);
      if (last) {
        extent.beforeLast = drawn ? std::move(before) : std::nullopt;
        extent.elementsBeforeLast = elements;
      }
    }
    extent.count = points.size();
    extent.lastStamp = points.empty() ? 0 : points.back().stamp();
    extent.beforeLastStamp = points.size() < 2 ? 0 : points[points.size() - 2].stamp();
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
  const std::optional<QelPoint> projected = location ? projection.point(*location) : std::nullopt;
  if (!projected) return false;
  const QPointF p(projected->x, projected->y);
  const double time = point.created().sinceReference;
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

const QelTrackPath::Entry& QelTrackPath::entry(const QelTrack& track,
                                               const QelMercatorProjection& projection,
                                               const QelMapTrail* trail) {
  namespace d = track_path_detail;
  auto found = entries.find(track.id);
  if (found != entries.end() && found->second.trackRevision == track.revision &&
      found->second.projectionRevision == projection.revision)
    return found->second;

  const double limit = track.kind() == QelTrackKind::station ? stationGapLimit : gapLimit;
  if (!trail && found != entries.end() && found->second.extent &&
      found->second.projectionRevision == projection.revision && projection.isInitialized &&
      d::extend(found->second, track, projection, limit))
    return found->second;

  Entry built;
  if (trail) {
    Entry::Progress progress;
    d::Builder builder(projection, limit, built, progress);
    built.path.reserve(int(std::min<size_t>(trail->size(), 1u << 20)));
    if (projection.isInitialized)
      trail->forEach([&](const QelMapTrail::Point& point) {
        builder.add(QelLocation{point.latitude, point.longitude}, point.time);
      });
    builder.finish(track.revision);
  } else {
    built.extent.emplace();
    built.extent->gapLimit = limit;
    d::Builder builder(projection, limit, built, built.extent->progress);
    built.path.reserve(int(std::min<size_t>(track.waypoints.size(), 1u << 20)));
    // Without a projection nothing is drawn, and nothing read: the entry is rebuilt once there is.
    if (projection.isInitialized) builder.read(track.waypoints, 0);
    builder.finish(track.revision);
  }
  if (found != entries.end()) {
    found->second = std::move(built);
    return found->second;
  }
  return entries.emplace(track.id, std::move(built)).first->second;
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
