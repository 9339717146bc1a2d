#include "model/point_schedule.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace point_schedule_detail {

// Below this area (half the bounding box of the last three points, in map points at the current
// zoom) the middle point adds nothing visible.
constexpr double kThinningArea = 50.0;

// The share of a point interval by which a report may come early or late and still be on the
// schedule of new points: receivers and aggregators deliver a steady feed with that much jitter.
constexpr double kPointTimeTolerance = 0.25;

}  // namespace point_schedule_detail

bool qelAddsNothing(const QelPoint& pa, const QelPoint& pb, const QelPoint& pc) {
  const double width = std::max({pa.x, pb.x, pc.x}) - std::min({pa.x, pb.x, pc.x});
  const double height = std::max({pa.y, pb.y, pc.y}) - std::min({pa.y, pb.y, pc.y});
  return 0.5 * width * height < point_schedule_detail::kThinningArea;
}

bool QelPointSchedule::crowds(double time, double interval) const {
  return interval > 0 && time < due_ - point_schedule_detail::kPointTimeTolerance * interval;
}

void QelPointSchedule::opened(double time, double interval) {
  if (!(interval > 0)) return;
  // On time: the schedule keeps its rhythm; far later (or the first point): it starts again, and
  // that point stays; earlier (a report soon after such a point): it starts again from it.
  const double tolerance = point_schedule_detail::kPointTimeTolerance * interval;
  const bool onTime = std::fabs(time - due_) <= tolerance;
  startedAgain_ = time > due_ + tolerance;
  due_ = (onTime ? due_ : time) + interval;
}

QelScheduledPoints::QelScheduledPoints(double interval, const QelMercatorProjection* projection)
    : interval_(interval),
      projection_(projection && projection->isInitialized ? projection : nullptr) {}

const std::optional<QelPoint>& QelScheduledPoints::mapPoint(Kept& kept) const {
  if (!kept.projected) {
    kept.point = kept.location ? projection_->point(*kept.location) : std::nullopt;
    kept.projected = true;
  }
  return kept.point;
}

bool QelScheduledPoints::opens(double time, const std::optional<QelLocation>& location) {
  Kept here{location, std::nullopt, false};
  // Too soon after the last point: it takes its place, whatever the map shows.
  if (count_ > 0 && !schedule_.lastStartedAgain() && schedule_.crowds(time, interval_)) {
    last_ = std::move(here);
    return false;
  }
  if (projection_ && count_ >= 2) {
    const std::optional<QelPoint>& a = mapPoint(before_);
    const std::optional<QelPoint>& b = mapPoint(last_);
    const std::optional<QelPoint>& c = mapPoint(here);
    if (a && b && c && qelAddsNothing(*a, *b, *c)) {
      last_ = std::move(here);
      return false;
    }
  }
  before_ = std::move(last_);
  last_ = std::move(here);
  ++count_;
  schedule_.opened(time, interval_);
  return true;
}
