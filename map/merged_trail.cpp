#include "map/merged_trail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace merged_trail_detail {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
inline double length2(QPointF v) { return v.x() * v.x() + v.y() * v.y(); }
inline bool within(QPointF v, QPointF low, QPointF high) { return cross(low, v) >= 0 && cross(v, high) >= 0; }

// Where merged points go: each point with its element of the path.
struct Output {
  QPointF* points;
  uint32_t* elements;

  void put(QPointF p, size_t element) {
    *points++ = p;
    *elements++ = uint32_t(element);
  }
};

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
  // Writes to `out`, one point or two (a run's mark and its first point) a point read.
  RunMerger(Output out, double scale, const QelMergedTrail::Sleeve& state)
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
        farthest2(state.farthest2),
        endAt(state.endAt) {
    if (hasEnd) reachEnd(end, endAt);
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
    s.endAt = endAt;
    return s;
  }
  const Output& written() const { return out; }
  // Whether the last point read began a segment: the point before it is the anchor, and nothing
  // was passed. What follows depends on those two points alone.
  bool segmentBegan() const { return began; }

  // `p`, the path's element `i`, after a mark.
  [[gnu::always_inline]] void start(QPointF p, size_t i) {
    finish();
    out.put(QPointF(kNaN, kNaN), i - 1);
    out.put(p, i);
    anchor = p;
    open = true;
    restart();
    began = false;
  }

  // `p`, the path's element `i`, after a point.
  [[gnu::always_inline]] void add(QPointF p, size_t i) {
    if (!open) return start(p, i);
    began = true;
    if (!hasEnd) {
      hasEnd = true;
      reachEnd(p, i);
      endAfterLongStep = q2 >= 1;
      return;
    }
    if (endAfterLongStep) return keepEnd(p, i, (p - end) * scale);
    // The step from the end is p's offset from the anchor if the end is kept.
    const QPointF step = (p - end) * scale;
    if (length2(step) < 1 && passes(p, i)) {
      began = false;
      return;
    }
    keepEnd(p, i, step);
  }

  [[gnu::always_inline]] void finish() {
    if (open && hasEnd) out.put(end, endAt);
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
  [[gnu::always_inline]] void keepEnd(QPointF p, size_t i, QPointF step) {
    out.put(end, endAt);
    anchor = end;
    constrained = false;
    farthest2 = 0;
    end = p;
    endAt = i;
    q = step;
    q2 = length2(step);
    endAfterLongStep = q2 >= 1;
  }

  [[gnu::always_inline]] void reachEnd(QPointF p, size_t i) {
    end = p;
    endAt = i;
    q = (p - anchor) * scale;
    q2 = length2(q);
  }

  // Whether the end so far may be left out with `next` as the new end; when so, its cone joins
  // the sleeve and `next` becomes the end. Directions are compared by the signs of cross products
  // alone, so none needs its length: one square root a point.
  [[gnu::always_inline]] bool passes(QPointF next, size_t i) {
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
    endAt = i;
    q = v;
    q2 = v2;
    return true;
  }

  Output out;
  const double scale;
  bool open, hasEnd, endAfterLongStep, constrained;
  QPointF anchor, end, low, high;
  double farthest2;
  size_t endAt;
  QPointF q;      // (end − anchor) × scale, while there is an end
  double q2 = 0;  // its squared length
  bool began = false;
};

// Buffers of the thread that hold the points of a merge (and their elements) as they are written,
// as many as they may come to, so that a form takes exactly what was kept: no growing, and no
// memory held beyond what is kept (none at all when it is the path).
struct Buffers {
  std::vector<QPointF> points;
  std::vector<uint32_t> elements;

  // Room for `count` points.
  Output begin(size_t count) {
    if (points.size() < count) {
      points.resize(count);
      elements.resize(count);
    }
    return Output{points.data(), elements.data()};
  }
  // The form takes what was written, or nothing when every element of its path was kept.
  void end(QelMergedTrail& merged, const Output& out) {
    const size_t count = size_t(out.points - points.data());
    // Every point kept, each run behind its mark: the path itself serves, and costs nothing more.
    merged.whole = count == merged.elements;
    if (merged.whole) {
      merged.points = {};
      merged.elementOf = {};
    } else {
      merged.points.assign(points.data(), out.points);
      merged.elementOf.assign(elements.data(), out.elements);
    }
  }
};
thread_local Buffers buffers;

// Feeds the path's elements from `from` on to `runs`, until `stop(i)` is true after a point i
// that followed a point; gives the element after the last one fed. The element before `from` is
// a point.
template <typename Stop>
[[gnu::always_inline]] inline size_t feed(RunMerger& runs, std::span<const QPointF> path, size_t from, Stop stop) {
  bool runStarts = false;
  for (size_t i = from; i < path.size(); ++i) {
    const QPointF p = path[i];
    if (std::isnan(p.x())) {
      runStarts = true;
      continue;
    }
    if (runStarts) {
      runs.start(p, i);
      runStarts = false;
    } else {
      runs.add(p, i);
      if (stop(i)) return i + 1;
    }
  }
  return path.size();
}

// Merges the path's points from `from` on, going on from `runs`, finishes the last run and
// hands what was written to `merged`.
void finishFrom(QelMergedTrail& merged, RunMerger& runs, std::span<const QPointF> path, size_t from) {
  feed(runs, path, from, [](size_t) { return false; });
  merged.sleeve = runs.state();
  merged.elements = path.size();
  runs.finish();
  buffers.end(merged, runs.written());
}

// The end of the last run was written when it finished: the run goes on from before it.
void reopen(Output& out, const QelMergedTrail::Sleeve& sleeve) {
  if (!sleeve.open || !sleeve.hasEnd) return;
  --out.points;
  --out.elements;
}

// `form` merged on over the path's elements after the ones it read.
QelMergedTrail mergedOn(const QelMergedTrail& form, std::span<const QPointF> path) {
  QelMergedTrail merged;
  merged.level = form.level;
  const size_t held = form.whole ? form.elements : form.points.size();
  Output out = buffers.begin(held + 2 * (path.size() - form.elements) + 1);
  if (form.whole) {
    for (size_t i = 0; i < form.elements; ++i) out.put(path[i], i);
  } else {
    out.points = std::copy(form.points.begin(), form.points.end(), out.points);
    out.elements = std::copy(form.elementOf.begin(), form.elementOf.end(), out.elements);
  }
  reopen(out, form.sleeve);
  RunMerger runs(out, QelMergedTrail::scaleOf(form.level), form.sleeve);
  finishFrom(merged, runs, path, form.elements);
  return merged;
}

// `old`, whose path lost its front (QelMergedTrail::dropFront), merged on over `path`. Its front
// is merged anew until the merge begins a segment at a point where `old`'s merge kept one and went
// on from it: both then stand in the same place with nothing passed, and read the same points
// after, so the rest of `old` is what merging on would give, and merging goes on from its sleeve.
QelMergedTrail rebased(const QelMergedTrail& old, std::span<const QPointF> path) {
  const size_t gone = old.gone, read = old.elements - gone;
  const double scale = QelMergedTrail::scaleOf(old.level);
  QelMergedTrail merged;
  merged.level = old.level;
  RunMerger runs(buffers.begin(2 * path.size() + 1), scale, QelMergedTrail::Sleeve());
  // The element of `old`'s path of each point it kept, by position; every element when whole.
  const auto keptAt = [&](size_t k) { return old.whole ? k : size_t(old.elementOf[k]); };
  const size_t oldCount = old.whole ? old.elements : old.elementOf.size();
  size_t k = 0;  // the first of old's points not before the element looked for
  bool joined = false;
  // Element 0 here is a mark in the place of old's element `gone`; the anchor, when a segment
  // began at point i, is element i − 1, a point, which old's marks never are.
  feed(runs, path.first(read), 0, [&](size_t i) {
    if (!runs.segmentBegan() || i < 2) return false;
    const size_t anchor = gone + i - 1;
    while (k < oldCount && keptAt(k) < anchor) ++k;
    joined = k + 1 < oldCount && keptAt(k) == anchor;
    return joined;
  });
  if (!joined) {
    finishFrom(merged, runs, path, read);
    return merged;
  }
  // The anchor was written last; old's points after it follow, their elements moved by what went.
  Output out = runs.written();
  for (size_t j = k + 1; j < oldCount; ++j) {
    const size_t element = keptAt(j) - gone;
    out.put(old.whole ? path[element] : old.points[j], element);
  }
  reopen(out, old.sleeve);
  QelMergedTrail::Sleeve sleeve = old.sleeve;
  sleeve.endAt -= std::min(gone, sleeve.endAt);
  RunMerger on(out, scale, sleeve);
  finishFrom(merged, on, path, read);
  return merged;
}

}  // namespace merged_trail_detail

int QelMergedTrail::levelOf(double pixelScale) {
  if (!(pixelScale > 0) || !std::isfinite(pixelScale)) return kNoLevel;
  return int(std::floor(4 * std::log2(pixelScale)));
}

double QelMergedTrail::scaleOf(int level) { return std::exp2((double(level) + 1) / 4); }

QelMergedTrail QelMergedTrail::make(std::span<const QPointF> path, int level) {
  namespace d = merged_trail_detail;
  QelMergedTrail merged;
  merged.level = level;
  if (level == kNoLevel) {
    merged.whole = true;
    return merged;
  }
  d::RunMerger runs(d::buffers.begin(2 * path.size() + 1), scaleOf(level), Sleeve());
  d::finishFrom(merged, runs, path, 0);
  return merged;
}

QelMergedTrail QelMergedTrail::extended(std::span<const QPointF> path) const {
  if (level == kNoLevel || elements > path.size() + gone || gone >= elements) return make(path, level);
  return gone > 0 ? merged_trail_detail::rebased(*this, path) : merged_trail_detail::mergedOn(*this, path);
}
