#pragma once
// The rule by which a track keeps points of its reports: at most one new point per point interval,
// on a schedule that follows the feed's own rhythm, and at a map not a point that adds nothing
// visible between the one before it and the next report. QelTrack::add keeps a live track's points
// by it as the reports come; the history's reload keeps the recorded reports of the last hour by
// it (QelScheduledPoints), so that a restart's trails are those the live rule kept.
//
// Plain values, one thread at a time.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "common/mercator_projection.h"
#include "common/point.h"

// Whether the middle of three map points adds nothing visible between the other two: half their
// bounding box is below this area, in map points at the current zoom. Inline: a live track asks
// at every report.
inline constexpr double kQelThinningArea = 50.0;
inline bool qelAddsNothing(const QelPoint& pa, const QelPoint& pb, const QelPoint& pc) {
  const double width = std::max({pa.x, pb.x, pc.x}) - std::min({pa.x, pb.x, pc.x});
  const double height = std::max({pa.y, pb.y, pc.y}) - std::min({pa.y, pb.y, pc.y});
  return 0.5 * width * height < kQelThinningArea;
}

// When a track's next point is due. New points keep to a schedule of one per interval that follows
// the feed's own rhythm: a report up to a quarter of the interval early or late counts as on time
// and the schedule steps on by one interval, a later one starts it again from itself. So a feed of
// one report per interval keeps every point however its reports jitter around their times, a burst
// keeps one point (its latest report), and a faster feed one point per interval. The first point,
// and the first after a silence, is never replaced by a sooner one: the next point opens beside
// it. A silence is measured from the last point the schedule opened, not from the last report: a
// report more than 1¼ intervals after it (a quarter interval past its due time) starts the
// schedule again, whatever crowded reports came between.
class QelPointSchedule {
 public:
  // The share of a point interval by which a report may come early or late and still be on the
  // schedule: receivers and aggregators deliver a steady feed with that much jitter.
  static constexpr double kTimeTolerance = 0.25;

  // Whether a point opened for a report created at `time` (seconds since 2001-01-01) would be a
  // second one within `interval` (0: no schedule). Inline, as opened(): every report asks.
  bool crowds(double time, double interval) const {
    return interval > 0 && time < due_ - kTimeTolerance * interval;
  }
  // Notes a point opened for a report created at `time`.
  void opened(double time, double interval) {
    if (!(interval > 0)) return;
    // On time: the schedule keeps its rhythm; far later (or the first point): it starts again,
    // and that point stays; earlier (a report soon after such a point): it starts again from it.
    const double tolerance = kTimeTolerance * interval;
    const bool onTime = std::fabs(time - due_) <= tolerance;
    startedAgain_ = time > due_ + tolerance;
    due_ = (onTime ? due_ : time) + interval;
  }
  // Whether the last point opened started the schedule again after a silence (or was the first):
  // a report that crowds it does not replace it.
  bool lastStartedAgain() const { return startedAgain_; }
  // Not part of a track's record.
  friend bool operator==(const QelPointSchedule&, const QelPointSchedule&) { return true; }

 private:
  double due_ = -std::numeric_limits<double>::infinity();
  bool startedAgain_ = true;
};

// The rule over reports in time order, one at a time: whether each opens a point of its own or
// takes the place of the last point kept, as QelTrack::add decides it. Each report's map point is
// computed only when the thinning needs it: most reports of a fast feed crowd the schedule, and
// projecting is the dear part.
class QelScheduledPoints {
 public:
  // `interval`: seconds (0: no schedule); `projection`: the map (null or not initialised: no
  // thinning), which must outlive the rule.
  QelScheduledPoints(double interval, const QelMercatorProjection* projection);

  // The next report, created at `time` (seconds since 2001-01-01) at `location`: true when it opens
  // a point, false when it replaces the last one kept (never the first report).
  bool opens(double time, const std::optional<QelLocation>& location);
  const QelPointSchedule& schedule() const { return schedule_; }

 private:
  struct Kept {
    std::optional<QelLocation> location;
    std::optional<QelPoint> point;
    bool projected = false;
  };
  const std::optional<QelPoint>& mapPoint(Kept& kept) const;

  double interval_;
  const QelMercatorProjection* projection_;
  QelPointSchedule schedule_;
  size_t count_ = 0;  // points kept so far (only up to two matters)
  Kept before_, last_;
};
