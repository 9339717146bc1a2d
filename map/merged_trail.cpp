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
//
// Every step is inlined into the loop, so that the state stays in registers, and the end's offset
// from the anchor in pixels is kept from the step that reached it rather than computed again for
// the next point. The arithmetic is the same, operation by operation, as the plain form of these
// rules, so the points kept are the same to the bit.
class RunMerger {
 public:
  // Goes on from `state`: where an earlier merge stopped before it finished, or a fresh one.
  // Writes from `out` on, one point or two (a run's mark and its first point) a point read.
  RunMerger(QPointF* out, double scale, const QelMergedTrail::Sleeve& state)
      : out(out),
        scale(scale),
        open(state.open),
        hasEnd(state.hasEnd),
        endAfterLongStep(state.endAfterLongStep),
        constrained(state.constrained),
        anchor(state.anchor),
        end(state.end),
        low(state.low),
        high(state.high),
        farthest2(state.farthest2) {
    if (hasEnd) reachEnd(end);
  }

  // Where merging stands before the last run is finished.
  QelMergedTrail::Sleeve state() const {
    QelMergedTrail::Sleeve s;
    s.open = open;
    s.anchor = anchor;
    s.hasEnd = hasEnd;
    s.end = end;
    s.endAfterLongStep = endAfterLongStep;
    s.constrained = constrained;
    s.low = low;
    s.high = high;
    s.farthest2 = farthest2;
    return s;
  }
  QPointF* written() const { return out; }

  [[gnu::always_inline]] void start(QPointF p) {
    finish();
    *out++ = QPointF(kNaN, kNaN);
    *out++ = p;
    anchor = p;
    open = true;
    restart();
  }

  [[gnu::always_inline]] void add(QPointF p) {
    if (!open) return start(p);
    if (!hasEnd) {
      hasEnd = true;
      reachEnd(p);
      endAfterLongStep = q2 >= 1;
      return;
    }
    if (endAfterLongStep) return keepEnd(p, (p - end) * scale);
    // The step from the end is p's offset from the anchor if the end is kept.
    const QPointF step = (p - end) * scale;
    if (length2(step) < 1 && passes(p)) return;
    keepEnd(p, step);
  }

  [[gnu::always_inline]] void finish() {
    if (open && hasEnd) *out++ = end;
    open = false;
    hasEnd = false;
  }

 private:
  [[gnu::always_inline]] void restart() {
    hasEnd = false;
    constrained = false;
    farthest2 = 0;
  }

  // The end kept and made the anchor, with p the end, at `step` from it in pixels.
  [[gnu::always_inline]] void keepEnd(QPointF p, QPointF step) {
    *out++ = end;
    anchor = end;
    constrained = false;
    farthest2 = 0;
    end = p;
    q = step;
    q2 = length2(step);
    endAfterLongStep = q2 >= 1;
  }

  [[gnu::always_inline]] void reachEnd(QPointF p) {
    end = p;
    q = (p - anchor) * scale;
    q2 = length2(q);
  }

  // Whether the end so far may be left out with `next` as the new end; when so, its cone joins
  // the sleeve and `next` becomes the end. Directions are compared by the signs of cross products
  // alone, so none needs its length: one square root a point.
  [[gnu::always_inline]] bool passes(QPointF next) {
    constexpr double e = QelMergedTrail::kTolerance, e2 = e * e;
    const QPointF v = (next - anchor) * scale;
    const double v2 = length2(v);
    const double reach2 = std::max(farthest2, q2);
    if (v2 <= e2) {
      // Too short to have a direction: only points as near the anchor may be left out.
      if (reach2 > e2) return false;
    } else {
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
    }
    farthest2 = reach2;
    end = next;
    q = v;
    q2 = v2;
    return true;
  }

  QPointF* out;
  const double scale;
  bool open, hasEnd, endAfterLongStep, constrained;
  QPointF anchor, end, low, high;
  double farthest2;
  QPointF q;        // (end − anchor) × scale, while there is an end
  double q2 = 0;    // its squared length
};

// Merges the path's points from `from` on into `merged`, going on from its sleeve, and
// finishes the last run. The points are written into a buffer of the thread's first, as many as
// they may come to, and the merged form takes only what was kept (none at all when it is the
// path): no growing, and no memory held beyond what is kept.
void mergeFrom(QelMergedTrail& merged, std::span<const QPointF> path, size_t from) {
  thread_local std::vector<QPointF> buffer;
  const size_t held = merged.points.size();
  const size_t most = held + 2 * (path.size() - from) + 1;
  if (buffer.size() < most) buffer.resize(most);
  std::copy(merged.points.begin(), merged.points.end(), buffer.begin());
  RunMerger runs(buffer.data() + held, QelMergedTrail::scaleOf(merged.level), merged.sleeve);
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
  const size_t count = size_t(runs.written() - buffer.data());
  // Every point kept, each run behind its mark: the path itself serves, and costs nothing more.
  merged.whole = count == path.size();
  if (merged.whole) merged.points = {};
  else merged.points.assign(buffer.data(), buffer.data() + count);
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
