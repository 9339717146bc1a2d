#include "map/view/map_hit_test.h"

#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "map/track_path.h"
#include "model/feed.h"

double QelMapHitTest::segmentDistance(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double dd = QPointF::dotProduct(d, d);
  if (dd == 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
  const double t = std::clamp(QPointF::dotProduct(p - a, d) / dd, 0.0, 1.0);
  const QPointF q = a + t * d;
  return std::hypot(p.x() - q.x(), p.y() - q.y());
}

std::optional<double> QelMapHitTest::pathDistance(QPointF p, const QPainterPath& path) {
  double best = std::numeric_limits<double>::max();
  bool measured = false;
  std::optional<QPointF> previous;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    if (element.isMoveTo()) {
      previous = QPointF(element.x, element.y);
    } else if (element.isLineTo()) {
      const QPointF point(element.x, element.y);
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
  auto trailOf = [&](const QelTrack& track) -> const QelMapTrail* {
    return trails ? trails->find(track.id) : nullptr;
  };
  auto cacheOf = [&](const QelTrack& track) -> QelTrackPath& {
    return track.expired && expiredTrackCache ? *expiredTrackCache : *trackCache;
  };
  auto isCandidate = [&](const QelTrack& track) {
    return !track.expired || showInactive || (selectedTrackId && *selectedTrackId == track.sender);
  };

  const std::string* best = nullptr;
  double bestDistance = std::numeric_limits<double>::max();
  for (const QelTrackRef& ref : *tracks) {
    const QelTrack& track = *ref;
    if (!isCandidate(track)) continue;
    const QelTrackPath::Entry& entry = cacheOf(track).entry(track, projection, trailOf(track));
    if (entry.end) {
      const QPointF s = *entry.end * zoom - offset;
      const double d = std::hypot(s.x() - location.x(), s.y() - location.y());
      if (d <= 1.25 * radius && d < bestDistance) {
        best = &track.sender;
        bestDistance = d;
      }
    }
    const bool selected = selectedTrackId && *selectedTrackId == track.sender;
    if (qelFeedFromSource(track.source) == QelFeed::remoteId && track.drone && track.drone->operatorLocation &&
        (selected || (showOperators && !track.expired)) && projection.isInitialized) {
      if (const auto point = projection.point(*track.drone->operatorLocation)) {
        const QPointF s = QPointF(point->x, point->y) * zoom - offset;
        const double d = std::hypot(s.x() - location.x(), s.y() - location.y());
        if (d <= radius && d < bestDistance) {
          best = &track.sender;
          bestDistance = d;
        }
      }
    }
  }
  if (best) return *best;
  if (!showTrails) return std::nullopt;

  const QPointF q = (location + offset) / zoom;
  const double tolerance = 0.5 * radius / zoom;
  for (const QelTrackRef& ref : *tracks) {
    const QelTrack& track = *ref;
    if (!isCandidate(track)) continue;
    const QelTrackPath::Entry& entry = cacheOf(track).entry(track, projection, trailOf(track));
    if (!entry.end) continue;
    if (!entry.bounds.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(q)) continue;
    const std::optional<double> distance = pathDistance(q, entry.path);
    if (distance && *distance <= tolerance) return track.sender;
  }
  return std::nullopt;
}
