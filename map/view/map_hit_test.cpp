#include "map/view/map_hit_test.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "map/track_path.h"
#include "map/view/head_index.h"

double QelMapHitTest::segmentDistance(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double dd = QPointF::dotProduct(d, d);
  if (dd == 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
  const double t = std::clamp(QPointF::dotProduct(p - a, d) / dd, 0.0, 1.0);
  const QPointF q = a + t * d;
  return std::hypot(p.x() - q.x(), p.y() - q.y());
}

std::optional<double> QelMapHitTest::pathDistance(QPointF p, std::span<const QPointF> path) {
  double best = std::numeric_limits<double>::max();
  bool measured = false;
  std::optional<QPointF> previous;
  bool runStarts = true;
  for (const QPointF& point : path) {
    if (std::isnan(point.x())) {
      runStarts = true;
    } else if (runStarts) {
      previous = point;
      runStarts = false;
    } else {
      if (previous) {
        best = std::min(best, segmentDistance(p, *previous, point));
        measured = true;
      }
      previous = point;
    }
  }
  if (measured) return best;
  if (previous) return std::hypot(p.x() - previous->x(), p.y() - previous->y());
  return std::nullopt;
}

std::optional<std::string> QelMapHitTest::hitTest(QPointF location, double radius) const {
  if (isPaused || !tracks || !trackCache) return std::nullopt;
  auto isSelected = [&](const QelTrack& track) {
    return selectedTrackId && *selectedTrackId == track.sender;
  };
  // What the walk reads of a track: from a layer's table when one lists it, else from its entry.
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
  auto entryOf = [&](const QelTrack& track) -> const QelTrackPath::Entry& {
    QelTrackPath& cache = track.expired && expiredTrackCache ? *expiredTrackCache : *trackCache;
    return cache.entry(track, projection, trails ? trails->find(track.id) : nullptr);
  };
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
    const QelTrackPath::Entry& entry = entryOf(track);
    if (entry.end) consider(track, *entry.end, 1.25 * radius);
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
  for (const QelTrackRef& ref : *tracks) {
    const QelTrack& track = *ref;
    if (const QelHeadIndex::Item* item = itemOf(track)) {
      if (!isCandidate(track, item->expired) || !near(item->end.has_value(), item->bounds))
        continue;
    } else if (!isCandidate(track, track.expired)) {
      continue;
    }
    const QelTrackPath::Entry& entry = entryOf(track);
    if (!near(entry.end.has_value(), entry.bounds)) continue;
    const std::optional<double> distance = pathDistance(q, entry.path());
    if (distance && *distance <= tolerance) return track.sender;
  }
  return std::nullopt;
}
