#include "map/merged_trail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace merged_trail_detail {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
inline double length2(QPointF v) { return v.x() * v.x() + v.y() * v.y(); }
inline bool within(QPointF v, QPointF low, QPointF high) { return cross(low, v) >= 0 && cross(v, high) >= 0; }

// Merges the runs of one path, in pixels at `scale`. From the last point kept (the anchor), the
// candidate end moves on while every point passed lies within the tolerance of the segment to
// it: each such point leaves a cone of directions from the anchor within which the segment must
// run, and the cones of all points passed are kept as one (the sleeve of the run, one step a
// point). A point reached or left by a step of a pixel or more is never passed.
class RunMerger : QelMergedTrail::Sleeve {
 public:
  // Goes on from `state`: where an earlier merge stopped before it finished, or a fresh one.
  RunMerger(std::vector<QPointF>& out, double scale, const QelMergedTrail::Sleeve& state)
      : Sleeve(state), out(out), scale(scale) {}

  // Where merging stands before the last run is finished.
  const QelMergedTrail::Sleeve& state() const { return *this; }

  void start(QPointF p) {
    finish();
    out.emplace_back(kNaN, kNaN);
    out.push_back(p);
    anchor = p;
    open = true;
    restart();
  }

  void add(QPointF p) {
    if (!open) return start(p);
    if (!hasEnd) {
      hasEnd = true;
      end = p;
      endAfterLongStep = length2((p - anchor) * scale) >= 1;
      return;
    }
    if (!endAfterLongStep && length2((p - end) * scale) < 1 && passes(end, p)) {
      end = p;
      return;
    }
    out.push_back(end);
    anchor = end;
    restart();
    hasEnd = true;
    endAfterLongStep = length2((p - anchor) * scale) >= 1;
    end = p;
  }

  void finish() {
    if (open && hasEnd) out.push_back(end);
    open = false;
    hasEnd = false;
  }

 private:
  void restart() {
    hasEnd = false;
    constrained = false;
    farthest2 = 0;
  }

  // Whether `passed` (the end so far) may be left out with `next` as the new end; when so, its
  // cone joins the sleeve. Directions are compared by the signs of cross products alone, so
  // none needs its length: one square root a point.
  bool passes(QPointF passed, QPointF next) {
    constexpr double e = QelMergedTrail::kTolerance, e2 = e * e;
    const QPointF q = (passed - anchor) * scale, v = (next - anchor) * scale;
    const double q2 = length2(q), v2 = length2(v);
    const double reach2 = std::max(farthest2, q2);
    if (v2 <= e2) {
      // Too short to have a direction: only points as near the anchor may be left out.
      if (reach2 > e2) return false;
      farthest2 = reach2;
      return true;
    }
    // Nothing passed may lie beyond the end: each point passed then lies within e of the ray
    // (below) at a distance along it short of the end, so within e of the segment.
    if (reach2 > v2) return false;
    if (constrained && !within(v, low, high)) return false;
    if (q2 > e2) {
      // The directions whose ray passes within e of q: q's own turned by up to asin(e / |q|),
      // here q turned and scaled by |q|·cos, which leaves the directions as they are.
      const double k = std::sqrt(q2 - e2);
      const QPointF qLow(q.x() * k + q.y() * e, q.y() * k - q.x() * e);
      const QPointF qHigh(q.x() * k - q.y() * e, q.y() * k + q.x() * e);
      if (!within(v, qLow, qHigh)) return false;
      if (!constrained) {
        low = qLow;
        high = qHigh;
        constrained = true;
      } else {
        // Both cones hold the direction, so the nearer bound on each side is the common one.
        if (cross(low, qLow) > 0) low = qLow;
        if (cross(qHigh, high) > 0) high = qHigh;
      }
    }
    farthest2 = reach2;
    return true;
  }

  std::vector<QPointF>& out;
  const double scale;
};

// Merges the path's points from `from` on into `merged`, going on from its sleeve, and
// finishes the last run.
void mergeFrom(QelMergedTrail& merged, std::span<const QPointF> path, size_t from) {
  RunMerger runs(merged.points, QelMergedTrail::scaleOf(merged.level), merged.sleeve);
  bool runStarts = false;
  for (size_t i = from; i < path.size(); ++i) {
    const QPointF p = path[i];
    if (std::isnan(p.x())) {
      runStarts = true;
    } else if (runStarts) {
      runs.start(p);
      runStarts = false;
    } else {
      runs.add(p);
    }
  }
  merged.sleeve = runs.state();
  merged.elements = path.size();
  runs.finish();
  // Every point kept, each run behind its mark: the path itself serves, and costs nothing more.
  merged.whole = merged.points.size() == path.size();
  if (merged.whole) merged.points = {};
}

}  // namespace merged_trail_detail

int QelMergedTrail::levelOf(double pixelScale) {
  if (!(pixelScale > 0) || !std::isfinite(pixelScale)) return kNoLevel;
  return int(std::floor(4 * std::log2(pixelScale)));
}

double QelMergedTrail::scaleOf(int level) { return std::exp2((double(level) + 1) / 4); }

QelMergedTrail QelMergedTrail::make(std::span<const QPointF> path, int level) {
  QelMergedTrail merged;
  merged.level = level;
  if (level == kNoLevel) {
    merged.whole = true;
    return merged;
  }
  merged.points.reserve(path.size() / 4 + 4);
  merged_trail_detail::mergeFrom(merged, path, 0);
  return merged;
}

QelMergedTrail QelMergedTrail::extended(std::span<const QPointF> path) const {
  if (level == kNoLevel || elements > path.size()) return make(path, level);
  QelMergedTrail merged = *this;
  if (merged.whole) merged.points.assign(path.begin(), path.begin() + std::ptrdiff_t(elements));
  // The end of the last run was written when it finished; the run goes on from before it.
  if (merged.sleeve.open && merged.sleeve.hasEnd) merged.points.pop_back();
  merged_trail_detail::mergeFrom(merged, path, elements);
  return merged;
}
