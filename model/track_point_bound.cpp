#include "model/track_point_bound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <queue>
#include <vector>

namespace track_point_bound_detail {

// The older points as the thinning sees them: in a plane local to the first (longitude scaled by
// the cosine of its latitude), their times, and which may go at all.
struct Older {
  std::vector<double> x, y, t;
  std::vector<bool> movable;
};

Older olderPoints(const QelTrackPoints& list, size_t count) {
  Older older;
  older.x.resize(count + 1);
  older.y.resize(count + 1);
  older.t.resize(count + 1);
  older.movable.assign(count + 1, false);
  const auto first = list[0].location();
  const double scale = first ? std::cos(first->latitude * std::numbers::pi / 180.0) : 1.0;
  double x = 0, y = 0;
  // One past the older points: the first recent point, which stays.
  for (size_t i = 0; i <= count; ++i) {
    const QelTrackPoint& point = list[i];
    older.t[i] = point.created().sinceReference;
    if (const auto location = point.location();
        location && std::isfinite(location->latitude) && std::isfinite(location->longitude)) {
      x = location->longitude * scale;
      y = location->latitude;
      older.movable[i] = i > 0 && i < count && std::isfinite(older.t[i]);
    }
    // A point without a usable place stays, and stands where the one before it was.
    older.x[i] = x;
    older.y[i] = y;
  }
  return older;
}

// Visvalingam's thinning: the point whose triangle with its neighbours is smallest goes first,
// and its neighbours' triangles are measured again. A point goes only while its neighbours stay
// within `widestStep` of each other, so that no break opens in the trail; the first and the last
// point stay. Takes out at most `count` points and returns how many it took.
size_t thinByShape(const Older& older, size_t count, double widestStep, std::vector<bool>& keep) {
  const size_t n = older.x.size();
  std::vector<size_t> previous(n), next(n);
  std::vector<uint32_t> version(n, 0);
  for (size_t i = 0; i < n; ++i) {
    previous[i] = i == 0 ? 0 : i - 1;
    next[i] = i + 1 < n ? i + 1 : i;
  }
  const auto area = [&](size_t i) {
    const size_t a = previous[i], c = next[i];
    return 0.5 * std::fabs((older.x[a] - older.x[i]) * (older.y[c] - older.y[i]) -
                           (older.x[c] - older.x[i]) * (older.y[a] - older.y[i]));
  };
  const auto mayGo = [&](size_t i) {
    return older.movable[i] && older.t[next[i]] - older.t[previous[i]] <= widestStep;
  };
  struct Candidate {
    double area;
    size_t index;
    uint32_t version;
    bool operator>(const Candidate& other) const {
      return area != other.area ? area > other.area : index > other.index;
    }
  };
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
  for (size_t i = 1; i + 1 < n; ++i)
    if (mayGo(i)) queue.push({area(i), i, 0});
  size_t taken = 0;
  while (taken < count && !queue.empty()) {
    const Candidate best = queue.top();
    queue.pop();
    const size_t i = best.index;
    // Measured again since, or no longer free to go (its neighbours only grow apart).
    if (!keep[i] || best.version != version[i] || !mayGo(i)) continue;
    keep[i] = false;
    ++taken;
    const size_t a = previous[i], c = next[i];
    next[a] = c;
    previous[c] = a;
    for (const size_t j : {a, c}) {
      if (j == 0 || j + 1 == n || !mayGo(j)) continue;
      // Never below the triangle that just went: what is left keeps its order of importance.
      queue.push({std::max(area(j), best.area), j, ++version[j]});
    }
  }
  return taken;
}

}  // namespace track_point_bound_detail

namespace track_point_bound_detail {

// The first point of `list` (not empty) created at or after `from`, or its last. Times ascend: a
// track stores no report older than its last point.
size_t firstFrom(const QelTrackPoints& list, double from) {
  return std::min(list.firstCreatedFrom(from), list.size() - 1);
}

}  // namespace track_point_bound_detail

bool QelTrackPointBound::apply(QelTrackPoints& list) const {
  using namespace track_point_bound_detail;
  bool changed = false;
  const double kept = std::max(keptSeconds, fullDetailSeconds);
  const auto agedOut = [&] {
    return !list.empty() && list.front().created().sinceReference <
                                list.back().created().sinceReference - kept - ageSlack;
  };
  if (agedOut()) {
    // Whole chunks first, which costs no point copied; what they leave goes one by one.
    changed = list.dropFront(firstFrom(list, list.back().created().sinceReference - kept)) > 0;
    if (agedOut()) {
      const size_t aged = firstFrom(list, list.back().created().sinceReference - kept);
      std::vector<bool> keep(list.size(), true);
      std::fill(keep.begin(), keep.begin() + std::ptrdiff_t(aged), false);
      list.retain(keep);
      changed = true;
    }
  }
  if (list.size() <= points + slack) return changed;
  const double recentFrom = list.back().created().sinceReference - fullDetailSeconds;
  // At most `slack` older points, beside more recent ones than `points`: looked at first, since
  // it holds for most reports of a long track and needs no search.
  if (list[slack].created().sinceReference >= recentFrom) return changed;
  size_t older = firstFrom(list, recentFrom);
  if (list.size() - older >= points) {
    // Every older point goes: whole chunks without copying a point, so that thinning a track of
    // hours costs no more than one of minutes; the few left in the first chunk go with the next.
    if (list.dropFront(older) > 0) {
      changed = true;
      older = firstFrom(list, recentFrom);
      if (older <= slack) return true;
    }
  }
  const size_t n = list.size();
  const size_t recent = n - older;
  const size_t budget = recent < points ? points - recent : 0;
  if (older <= budget + slack) return changed;

  std::vector<bool> keep(n, true);
  size_t left = older;
  if (budget > 0) left -= thinByShape(olderPoints(list, older), older - budget, widestStep, keep);
  // What the shape could not give: the oldest go.
  for (size_t i = 0; i < older && left > budget; ++i) {
    if (!keep[i]) continue;
    keep[i] = false;
    --left;
  }
  list.retain(keep);
  return true;
}
