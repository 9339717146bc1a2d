#include "map/track_path.h"

#include <algorithm>

#include "model/track.h"

namespace track_path_detail {

// Builds an entry point by point: joins a point to the previous one unless the time between them
// exceeds the gap limit (an equal or negative difference still joins).
class Builder {
 public:
  Builder(const QelMercatorProjection& projection, double gapLimit, size_t capacity)
      : projection(projection), gapLimit(gapLimit) {
    entry.path.reserve(int(std::min<size_t>(capacity, 1u << 20)));
  }

  void add(const QelLocation& location, double time) {
    const std::optional<QelPoint> projected = projection.point(location);
    if (!projected) return;
    const QPointF p(projected->x, projected->y);
    if (!entry.end) {
      entry.path.moveTo(p);
      entry.start = p;
      minX = maxX = p.x();
      minY = maxY = p.y();
    } else if (time - previousTime <= gapLimit) {
      entry.path.lineTo(p);
      entry.endPrev = entry.end;
      if (!entry.startNext) entry.startNext = p;
    } else {
      entry.path.moveTo(p);
      entry.endPrev.reset();
    }
    entry.end = p;
    previousTime = time;
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }

  QelTrackPath::Entry finish(uint64_t trackRevision) {
    entry.path.setFillRule(Qt::WindingFill);
    entry.bounds = entry.end ? QRectF(QPointF(minX, minY), QPointF(maxX, maxY)) : QRectF();
    entry.trackRevision = trackRevision;
    entry.projectionRevision = projection.revision;
    return std::move(entry);
  }

 private:
  const QelMercatorProjection& projection;
  double gapLimit;
  QelTrackPath::Entry entry;
  double previousTime = 0;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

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
  auto found = entries.find(track.id);
  if (found != entries.end() && found->second.trackRevision == track.revision &&
      found->second.projectionRevision == projection.revision)
    return found->second;

  const double limit = track.kind() == QelTrackKind::station ? stationGapLimit : gapLimit;
  Entry built;
  if (trail) {
    track_path_detail::Builder builder(projection, limit, trail->points().size());
    if (projection.isInitialized)
      for (const QelMapTrail::Point& point : trail->points())
        builder.add(QelLocation{point.latitude, point.longitude}, point.time);
    built = builder.finish(track.revision);
  } else {
    track_path_detail::Builder builder(projection, limit, track.waypoints.size());
    if (projection.isInitialized)
      for (const QelWaypoint& waypoint : track.waypoints)
        if (waypoint.location) builder.add(*waypoint.location, waypoint.created.sinceReference);
    built = builder.finish(track.revision);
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

std::unordered_set<std::string> QelTrackPath::liveTrackIds(
    std::initializer_list<std::span<const QelTrack>> lists) {
  std::unordered_set<std::string> ids;
  for (const std::span<const QelTrack> list : lists)
    for (const QelTrack& track : list) ids.insert(track.id);
  return ids;
}
