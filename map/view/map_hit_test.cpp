#include "map/view/map_hit_test.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "map/path_distance.h"
#include "map/track_path.h"
#include "map/view/head_index.h"

double QelMapHitTest::segmentDistance(QPointF p, QPointF a, QPointF b) {
  return QelPathDistance::segmentDistance(p, a, b);
}

std::optional<double> QelMapHitTest::pathDistance(QPointF p, std::span<const QPointF> path) {
  QelPathDistance measure(p);
  bool runStarts = true;
  for (const QPointF& point : path) {
    if (std::isnan(point.x())) {
      runStarts = true;
    } else if (runStarts) {
      measure.moveTo(point);
      runStarts = false;
    } else {
      measure.lineTo(point);
    }
  }
  return measure.distance();
}

namespace map_hit_test_detail {

// The locations whose map points may lie in a map rectangle, a little wider: a location outside
// them lies outside it without being projected (the projection's cost, a few hundred
// nanoseconds, is what a walk over thousands of tracks spends). Everything, for a projection
// that does not grow its coordinates with longitude and shrink them with latitude.
struct LocationRange {
  double south = -INFINITY, north = INFINITY, west = -INFINITY, east = INFINITY;

  LocationRange(const QelMercatorProjection& projection, const QRectF& box) {
    if (!projection.isInitialized || !(projection.xRatio > 0) || !(projection.yRatio > 0)) return;
    const std::optional<QelLocation> northWest = projection.location(box.left(), box.top());
    const std::optional<QelLocation> southEast = projection.location(box.right(), box.bottom());
    if (!northWest || !southEast) return;
    // Far wider than the inverse's rounding; the clamped poles reach every latitude beyond.
    constexpr double kMargin = 1e-7;
    constexpr double kClamp = QelMercatorProjection::kLatitudeLimit - 1e-3;
    west = northWest->longitude - kMargin;
    east = southEast->longitude + kMargin;
    south = southEast->latitude <= -kClamp ? -INFINITY : southEast->latitude - kMargin;
    north = northWest->latitude >= kClamp ? INFINITY : northWest->latitude + kMargin;
  }
  bool holds(const QelLocation& at) const {
    return at.latitude >= south && at.latitude <= north && at.longitude >= west && at.longitude <= east;
  }
};

}  // namespace map_hit_test_detail

std::optional<std::string> QelMapHitTest::hitTest(QPointF location, double radius) const {
  if (isPaused || !tracks) return std::nullopt;
  auto isSelected = [&](const QelTrack& track) {
    return selectedTrackId && *selectedTrackId == track.sender;
  };
  // What the walk reads of a track: from a layer's table when one lists it, else from the track's
  // points themselves (no entry is built: a cache is its drawing thread's alone).
  struct Table {
    const QelHeadIndex* index;
    const QelHeadIndex::Item* near;  // the last item found, where the next one is looked for first
  };
  Table tables[2] = {};
  size_t tableCount = 0;
  for (const QelHeadIndex* index : {currentIndex.get(), expiredIndex.get()})
    if (index && index->projectionRevision() == projection.revision)
      tables[tableCount++] = {index, nullptr};
  auto itemOf = [&](const QelTrack& track) -> const QelHeadIndex::Item* {
    for (size_t i = 0; i < tableCount; ++i)
      if (const QelHeadIndex::Item* item = tables[i].index->beside(&track, tables[i].near))
        return item;
    for (size_t i = 0; i < tableCount; ++i)
      if (const QelHeadIndex::Item* item = tables[i].index->find(&track, tables[i].near))
        return item;
    return nullptr;
  };
  // The live world has none: no look-up by id then.
  const QelMapTrails* recorded = trails && !trails->empty() ? trails.get() : nullptr;
  auto trailOf = [&](const QelTrack& track) { return recorded ? recorded->find(track.id) : nullptr; };
  // An expired track only when shown or selected; the table says whether it is expired without
  // reading the track.
  auto isCandidate = [&](const QelTrack& track, bool expired) {
    return !expired || showInactive || isSelected(track);
  };

  namespace d = map_hit_test_detail;
  const double headReach = 1.25 * radius / zoom;
  const QPointF pointer = (location + offset) / zoom;
  const d::LocationRange headRange(projection, QRectF(pointer.x() - headReach, pointer.y() - headReach,
                                                      2 * headReach, 2 * headReach));
  const std::string* best = nullptr;
  double bestDistance = std::numeric_limits<double>::max();
  auto consider = [&](const QelTrack& track, QPointF mapPoint, double reach) {
    const QPointF s = mapPoint * zoom - offset;
    // The distance is never below either difference: most points are dismissed without it.
    if (std::abs(s.x() - location.x()) > reach || std::abs(s.y() - location.y()) > reach) return;
    const double d = std::hypot(s.x() - location.x(), s.y() - location.y());
    if (d <= reach && d < bestDistance) {
      best = &track.sender;
      bestDistance = d;
    }
  };
  for (const QelTrackRef& ref : *tracks) {
    const QelTrack& track = *ref;
    if (const QelHeadIndex::Item* item = itemOf(track)) {
      if (!isCandidate(track, item->expired)) continue;
      if (item->end) consider(track, *item->end, 1.25 * radius);
      if (item->operatorPoint && ((showOperators && !item->expired) || isSelected(track)))
        consider(track, *item->operatorPoint, radius);
      continue;
    }
    if (!isCandidate(track, track.expired)) continue;
    if (const std::optional<QelLocation> end = QelTrackPath::endLocationOf(track, trailOf(track)))
      if (projection.isInitialized && headRange.holds(*end))
        consider(track, QelTrackPath::mapPointOf(projection, *end), 1.25 * radius);
    if (isSelected(track) || (showOperators && !track.expired))
      if (const std::optional<QPointF> point = QelHeadIndex::operatorPointOf(track, projection))
        consider(track, *point, radius);
  }
  if (best) return *best;
  if (!showTrails) return std::nullopt;

  for (Table& table : tables) table.near = nullptr;
  const QPointF& q = pointer;
  const double tolerance = 0.5 * radius / zoom;
  auto near = [&](bool hasEnd, const QRectF& bounds) {
    return hasEnd && bounds.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(q);
  };
  const d::LocationRange trailRange(projection, QRectF(q.x() - tolerance, q.y() - tolerance,
                                                       2 * tolerance, 2 * tolerance));
  // A track newer than its table's item (a publication since the layer drew) is near when the box
  // of the trail it had and the points it gained since is; the gained points are projected only
  // when their locations may make it so.
  auto nearSinceDrawn = [&](const QelTrack& track) {
    for (size_t i = 0; i < tableCount; ++i)
      if (const QelHeadIndex::Item* drawn = tables[i].index->findId(track.id)) {
        const std::optional<QelTrackPath::LocationBox> gained =
            QelTrackPath::gainedLocations(track, *drawn->track);
        if (!gained) return near(drawn->end.has_value(), drawn->bounds);
        // Each side of the box made of both (map y grows southward), the gained one's side
        // compared by its location.
        const QRectF& b = drawn->bounds;
        const bool had = drawn->end.has_value();
        const bool mayBeNear =
            ((had && b.left() <= q.x() + tolerance) || gained->west <= trailRange.east) &&
            ((had && b.right() >= q.x() - tolerance) || gained->east >= trailRange.west) &&
            ((had && b.top() <= q.y() + tolerance) || gained->north >= trailRange.south) &&
            ((had && b.bottom() >= q.y() - tolerance) || gained->south <= trailRange.north);
        if (!mayBeNear || !projection.isInitialized) return false;
        const QPointF northWest = QelTrackPath::mapPointOf(projection, {gained->north, gained->west});
        const QPointF southEast = QelTrackPath::mapPointOf(projection, {gained->south, gained->east});
        QRectF box(northWest, southEast);
        if (had)
          box = QRectF(QPointF(std::min(b.left(), box.left()), std::min(b.top(), box.top())),
                       QPointF(std::max(b.right(), box.right()), std::max(b.bottom(), box.bottom())));
        return near(true, box);
      }
    return true;  // not drawn yet: its points tell
  };
  for (const QelTrackRef& ref : *tracks) {
    const QelTrack& track = *ref;
    const QelMapTrail* trail = trailOf(track);
    if (const QelHeadIndex::Item* item = itemOf(track)) {
      if (!isCandidate(track, item->expired) || !near(item->end.has_value(), item->bounds))
        continue;
    } else if (!isCandidate(track, track.expired) || (!trail && !nearSinceDrawn(track))) {
      continue;
    }
    const std::optional<double> distance = QelTrackPath::distanceTo(q, track, projection, trail);
    if (distance && *distance <= tolerance) return track.sender;
  }
  return std::nullopt;
}
