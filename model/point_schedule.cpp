/*
 * Tells whether each report, taken in time order, opens a point or replaces the last one. The
 * schedule is asked first, then the map. A replacement leaves the schedule, the count and the
 * point before untouched.
 */
#include "model/point_schedule.h"

#include <utility>

QelScheduledPoints::QelScheduledPoints(double interval, const QelMercatorProjection* projection)
    : interval_(interval),
      projection_(projection && projection->isInitialized ? projection : nullptr) {}

const std::optional<QelPoint>& QelScheduledPoints::mapPoint(Kept& kept) const {
  if (!kept.projected) {
    kept.point = kept.location ? projection_->point(*kept.location) : std::nullopt;
    // Set for an empty result too, so a report without a location is not tried again.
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
  // With interval 10, a first point at 100 makes 110 due; one at 108 is on time and makes 120 due,
  // so 115 then replaces it.
  schedule_.opened(time, interval_);
  return true;
}
