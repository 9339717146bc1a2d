#pragma once
// The distance from a point to a path given move by move and line by line, as a trail entry's path
// holds it (map/track_path.h): the nearest of its line segments, or, for a path with points but no
// line, its last point. Fed as the path is walked, it keeps no points.

#include <QtCore/QPointF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

class QelPathDistance {
 public:
  explicit QelPathDistance(QPointF from) : from_(from) {}

  void moveTo(QPointF point) {
    last_ = point;
    hasLast_ = true;
  }
  // A line from the last point, which the path has.
  void lineTo(QPointF point) {
    best_ = std::min(best_, segmentDistance(from_, last_, point));
    measured_ = true;
    last_ = point;
  }
  // The path's last point; the origin while it has none.
  QPointF last() const { return last_; }

  std::optional<double> distance() const {
    if (measured_) return best_;
    if (hasLast_) return std::hypot(from_.x() - last_.x(), from_.y() - last_.y());
    return std::nullopt;
  }

  // Distance from p to the segment a–b.
  static double segmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double dd = QPointF::dotProduct(d, d);
    if (dd == 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / dd, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
  }

 private:
  QPointF from_;
  QPointF last_;
  bool hasLast_ = false;
  double best_ = std::numeric_limits<double>::max();
  bool measured_ = false;
};
