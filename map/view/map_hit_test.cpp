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
  auto trailOf = [&](const QelTrack& track) { return trails ? trails->find(track.id) : nullptr; };
  // An expired track only when shown or selected; the table says whether it is expired without
  // reading the track.
  auto isCandidate = [&](const QelTrack& track, bool expired) {
    return !expired || showInactive || isSelected(track);
  };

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
    if (const std::optional<QPointF> end = QelTrackPath::endOf(track, projection, trailOf(track)))
      consider(track, *end, 1.25 * radius);
    if (isSelected(track) || (showOperators && !track.expired))
      if (const std::optional<QPointF> point = QelHeadIndex::operatorPointOf(track, projection))
        consider(track, *point, radius);
  }
  if (best) return *best;
  if (!showTrails) return std::nullopt;

  for (Table& table : tables) table.near = nullptr;
  const QPointF q = (location + offset) / zoom;
  const double tolerance = 0.5 * radius / zoom;
  auto near = [&](bool hasEnd, const QRectF& bounds) {
    return hasEnd && bounds.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(q);
  };
  // A track newer than its table's item (a publication since the layer drew) is near when the box
  // of the trail it had and the points it gained since is.
  auto nearSinceDrawn = [&](const QelTrack& track) {
    for (size_t i = 0; i < tableCount; ++i)
      if (const QelHeadIndex::Item* drawn = tables[i].index->findId(track.id)) {
        const std::optional<QRectF> gained = QelTrackPath::gainedBounds(track, *drawn->track, projection);
        if (!drawn->end) return near(gained.has_value(), gained.value_or(QRectF()));
        if (!gained) return near(true, drawn->bounds);
        const QRectF& b = drawn->bounds;
        return near(true, QRectF(QPointF(std::min(b.left(), gained->left()), std::min(b.top(), gained->top())),
                                 QPointF(std::max(b.right(), gained->right()), std::max(b.bottom(), gained->bottom()))));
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
