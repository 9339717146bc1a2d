#include "map/map_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace map_layer_detail {

constexpr float kAlwaysDrawn = std::numeric_limits<float>::infinity();
constexpr int kMaxCellsPerItem = 256;
constexpr int kMaxCellsAcross = 1024;
// Screen points: the margin a batch keeps around the visible rectangle, the smallest rank and the
// smallest item extent still drawn at the top of a level's scale band.
constexpr double kMarginPoints = 160;
constexpr double kRankCutPoints = 0.3;
constexpr double kSizeCutPoints = 0.5;
// A cached batch serves a rectangle at most this many times smaller in area.
constexpr double kMaxAreaRatio = 8;

// A cell index from a floored coordinate: 0 below (and for NaN), `max` above.
int clampCell(double v, int max) {
  if (!(v > 0)) return 0;
  if (v > double(max)) return max;
  return int(v);
}

// Closed-interval tests, so a zero-width item (a straight north-south road piece) still meets the
// rectangle it lies in; QRectF's own tests treat such rectangles as null.
bool intersects(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() &&
         b.top() <= a.bottom();
}

bool contains(const QRectF& outer, const QRectF& inner) {
  return outer.left() <= inner.left() && inner.right() <= outer.right() &&
         outer.top() <= inner.top() && inner.bottom() <= outer.bottom();
}

double area(const QRectF& r) { return r.width() * r.height(); }

QelMapLayer::Batch emptyBatch(int groupCount) {
  QelMapLayer::Batch batch;
  batch.paths.resize(size_t(groupCount));
  batch.sharedEdges.resize(size_t(groupCount));
  for (QPainterPath& path : batch.paths) path.setFillRule(Qt::WindingFill);
  return batch;
}

}  // namespace map_layer_detail

QelMapLayer::QelMapLayer(std::vector<QelMapSimplifier::Shape> shapes, int groupCount, bool stitch,
                         bool flags, int maxPiece, double cellSize)
    : groupCount_(std::max(groupCount, 0)) {
  using QelMapSimplifier::Shape;
  namespace detail = map_layer_detail;
  // A piece needs two points to make progress along its line.
  maxPiece = std::max(maxPiece, 2);

  shapes = QelMapSimplifier::clean(std::move(shapes));
  if (stitch) {
    for (int g = 0; g < groupCount_; ++g) {
      std::vector<std::vector<QPointF>> lines;
      std::vector<Shape> others;
      others.reserve(shapes.size());
      for (Shape& s : shapes) {
        if (!s.closed && s.group == g) {
          lines.push_back(std::move(s.points));
        } else {
          others.push_back(std::move(s));
        }
      }
      if (lines.empty()) continue;
      shapes = std::move(others);
      for (std::vector<QPointF>& line : QelMapSimplifier::stitch(lines))
        shapes.push_back(Shape{std::move(line), false, g});
    }
  }
  std::vector<std::vector<float>> shapeRanks = QelMapSimplifier::ranks(shapes);
  std::vector<std::vector<uint8_t>> shapeFlags;
  if (flags) shapeFlags = QelMapSimplifier::sharedEdgeFlags(shapes);

  size_t total = 0;
  for (const Shape& s : shapes) total += s.points.size() + s.points.size() / size_t(maxPiece - 1);
  points_.reserve(total);
  ranks_.reserve(total);
  if (flags) flags_.emplace().reserve(total);

  std::vector<QRectF> bounds;
  const auto appendItem = [&](size_t shape, size_t first, size_t last, bool closed) {
    const Shape& s = shapes[shape];
    const int start = int(points_.size());
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (size_t i = first; i <= last; ++i) {
      const QPointF& p = s.points[i];
      points_.push_back(p);
      ranks_.push_back(shapeRanks[shape][i]);
      if (flags_) flags_->push_back(shapeFlags[shape][i]);
      minX = std::min(minX, p.x());
      minY = std::min(minY, p.y());
      maxX = std::max(maxX, p.x());
      maxY = std::max(maxY, p.y());
    }
    if (!closed) {
      // Pieces of a line meet at drawn points at every level.
      ranks_[size_t(start)] = detail::kAlwaysDrawn;
      ranks_.back() = detail::kAlwaysDrawn;
    }
    const QRectF box(minX, minY, maxX - minX, maxY - minY);
    items_.push_back(Item{start, int(points_.size()), box, s.group, closed});
    bounds.push_back(box);
  };

  for (size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    const size_t n = s.points.size();
    // A group outside the layer has no path to go into.
    if (s.group < 0 || s.group >= groupCount_) continue;
    if (s.closed) {
      appendItem(i, 0, n - 1, true);
      continue;
    }
    if (n < 2) continue;
    for (size_t start = 0; start < n - 1;) {
      const size_t end = std::min(n - 1, start + size_t(maxPiece) - 1);
      appendItem(i, start, end, false);
      start = end;
    }
  }
  grid_ = makeGrid(bounds, cellSize);
  for (const QRectF& b : bounds) extent_ = extent_.isNull() ? b : extent_.united(b);
}

QelMapLayer::QelMapLayer(QelMapLayer&& other) noexcept
    : groupCount_(other.groupCount_),
      points_(std::move(other.points_)),
      ranks_(std::move(other.ranks_)),
      flags_(std::move(other.flags_)),
      items_(std::move(other.items_)),
      grid_(std::move(other.grid_)),
      extent_(other.extent_) {
  std::lock_guard lock(other.cacheMutex_);
  cache_ = std::move(other.cache_);
}

QelMapLayer::Grid QelMapLayer::makeGrid(const std::vector<QRectF>& bounds, double cellSize) {
  namespace detail = map_layer_detail;
  Grid grid;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  if (!bounds.empty()) {
    minX = minY = std::numeric_limits<double>::infinity();
    maxX = maxY = -minX;
    for (const QRectF& b : bounds) {
      minX = std::min(minX, b.left());
      minY = std::min(minY, b.top());
      maxX = std::max(maxX, b.right());
      maxY = std::max(maxY, b.bottom());
    }
  }
  const double width = maxX - minX;
  const double height = maxY - minY;
  // A cell size that is not a positive number would never cover anything.
  double cell = cellSize > 0 && std::isfinite(cellSize) ? cellSize : 1.0;
  while (width / cell > detail::kMaxCellsAcross || height / cell > detail::kMaxCellsAcross) cell *= 2;

  grid.origin = QPointF(minX, minY);
  grid.cellSize = cell;
  const auto cellsAcross = [](double extent, double cell) {
    const double n = std::ceil(extent / cell) + 1;
    return n >= 1 ? int(n) : 1;  // NaN extents give one cell
  };
  grid.columns = cellsAcross(width, cell);
  grid.rows = cellsAcross(height, cell);
  grid.itemCount = int(bounds.size());

  struct Range {
    int c0, c1, r0, r1;
  };
  std::vector<Range> ranges(bounds.size(), Range{0, -1, 0, -1});
  std::vector<int32_t> counts(size_t(grid.columns) * size_t(grid.rows), 0);
  for (size_t i = 0; i < bounds.size(); ++i) {
    const QRectF& b = bounds[i];
    const Range r{detail::clampCell(std::floor((b.left() - minX) / cell), grid.columns - 1),
                  detail::clampCell(std::floor((b.right() - minX) / cell), grid.columns - 1),
                  detail::clampCell(std::floor((b.top() - minY) / cell), grid.rows - 1),
                  detail::clampCell(std::floor((b.bottom() - minY) / cell), grid.rows - 1)};
    if (int64_t(r.c1 - r.c0 + 1) * int64_t(r.r1 - r.r0 + 1) > detail::kMaxCellsPerItem) {
      grid.largeItems.push_back(int32_t(i));
      continue;
    }
    ranges[i] = r;
    for (int row = r.r0; row <= r.r1; ++row)
      for (int col = r.c0; col <= r.c1; ++col) ++counts[size_t(row) * size_t(grid.columns) + size_t(col)];
  }
  grid.cellStarts.resize(counts.size() + 1);
  grid.cellStarts[0] = 0;
  for (size_t c = 0; c < counts.size(); ++c) grid.cellStarts[c + 1] = grid.cellStarts[c] + counts[c];
  grid.cellItems.resize(size_t(grid.cellStarts.back()));
  std::vector<int32_t> next(grid.cellStarts.begin(), grid.cellStarts.end() - 1);
  for (size_t i = 0; i < bounds.size(); ++i) {
    const Range& r = ranges[i];
    for (int row = r.r0; row <= r.r1; ++row)
      for (int col = r.c0; col <= r.c1; ++col)
        grid.cellItems[size_t(next[size_t(row) * size_t(grid.columns) + size_t(col)]++)] = int32_t(i);
  }
  return grid;
}

QelMapLayer::Batch QelMapLayer::batch(const QRectF& requested, double scale) const {
  namespace detail = map_layer_detail;
  const QRectF rect = requested.normalized();
  if (!(rect.width() > 0) || !(rect.height() > 0) || std::isnan(rect.x()) || std::isnan(rect.y()) ||
      !(scale > 0) || !std::isfinite(scale))
    return detail::emptyBatch(groupCount_);

  const int level = int(std::floor(std::log2(scale)));
  std::lock_guard lock(cacheMutex_);
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    // A batch that holds the whole layer serves every view at its level (its content cannot
    // grow): panning a world-wide view would otherwise rebuild the costliest batches.
    const bool wholeLayer = !extent_.isNull() && detail::contains(it->rect, extent_);
    if (it->level == level &&
        (wholeLayer || (detail::contains(it->rect, rect) &&
                        detail::area(it->rect) <= detail::kMaxAreaRatio * detail::area(rect)))) {
      std::rotate(cache_.begin(), it, it + 1);
      return cache_.front();
    }
  }
  const double margin = std::ldexp(detail::kMarginPoints, -level);
  const QRectF grown(rect.x() - margin, rect.y() - margin, rect.width() + 2 * margin,
                     rect.height() + 2 * margin);
  cache_.insert(cache_.begin(), makeBatch(level, grown));
  if (cache_.size() > size_t(kCacheSize)) cache_.pop_back();
  return cache_.front();
}

std::vector<QelMapLayer::Batch> QelMapLayer::cachedBatches() const {
  std::lock_guard lock(cacheMutex_);
  return cache_;
}

QelMapLayer::Batch QelMapLayer::makeBatch(int level, const QRectF& rect) const {
  namespace detail = map_layer_detail;
  const double s = std::ldexp(1.0, level + 1);
  const float rankCut = float(detail::kRankCutPoints / s);
  const double sizeCut = detail::kSizeCutPoints / s;

  Batch batch = detail::emptyBatch(groupCount_);
  batch.origin = rect.topLeft();
  batch.level = level;
  batch.rect = rect;

  // First pass: the indices and flags of the kept points of every drawn item, one after the other,
  // written without branching on the rank (few and unpredictable points are kept at coarse
  // levels); each path is then sized once.
  struct Drawn {
    int32_t item;
    size_t keptStart;
    size_t keptEnd;
  };
  std::vector<Drawn> drawn;
  std::vector<int> kept;
  std::vector<uint8_t> keptFlags;
  std::vector<int> elements(size_t(groupCount_), 0);
  const float* ranks = ranks_.data();
  const QPointF* points = points_.data();
  const uint8_t* flags = flags_ ? flags_->data() : nullptr;
  const QPointF origin = batch.origin;
  const auto consider = [&](int32_t index) {
    const Item& item = items_[size_t(index)];
    if (!detail::intersects(item.bounds, rect)) return;
    if (std::max(item.bounds.width(), item.bounds.height()) < sizeCut) return;
    const size_t first = kept.size();
    const size_t count = size_t(item.end - item.start);
    kept.resize(first + count);
    int* out = kept.data() + first;
    size_t n = 0;
    // Local copies: the byte stores below may alias anything, which would otherwise make the
    // compiler reload every captured value on each point.
    const float* const rank = ranks;
    const float cut = rankCut;
    const int end = item.end;
    if (flags && item.closed) {
      keptFlags.resize(first + count);
      uint8_t* const outFlags = keptFlags.data() + first;
      const uint8_t* const flag = flags;
      for (int j = item.start; j < end; ++j) {
        out[n] = j;
        outFlags[n] = flag[j];
        n += rank[j] >= cut;
      }
    } else {
      for (int j = item.start; j < end; ++j) {
        out[n] = j;
        n += rank[j] >= cut;
      }
    }
    if (n < 2) n = 0;
    kept.resize(first + n);
    if (flags) keptFlags.resize(first + n);
    if (n == 0) return;
    drawn.push_back({index, first, first + n});
    elements[size_t(item.group)] += int(n) + 1;
  };

  for (int32_t index : grid_.largeItems) consider(index);
  const Grid& g = grid_;
  if (rect.right() >= g.origin.x() && rect.bottom() >= g.origin.y() &&
      g.origin.x() + g.columns * g.cellSize >= rect.left() &&
      g.origin.y() + g.rows * g.cellSize >= rect.top()) {
    const int c0 = detail::clampCell(std::floor((rect.left() - g.origin.x()) / g.cellSize), g.columns - 1);
    const int c1 = detail::clampCell(std::floor((rect.right() - g.origin.x()) / g.cellSize), g.columns - 1);
    const int r0 = detail::clampCell(std::floor((rect.top() - g.origin.y()) / g.cellSize), g.rows - 1);
    const int r1 = detail::clampCell(std::floor((rect.bottom() - g.origin.y()) / g.cellSize), g.rows - 1);
    std::vector<uint8_t> seen(size_t(g.itemCount), 0);
    for (int row = r0; row <= r1; ++row) {
      for (int col = c0; col <= c1; ++col) {
        const size_t cell = size_t(row) * size_t(g.columns) + size_t(col);
        for (int32_t k = g.cellStarts[cell]; k < g.cellStarts[cell + 1]; ++k) {
          const int32_t index = g.cellItems[size_t(k)];
          if (seen[size_t(index)]) continue;
          seen[size_t(index)] = 1;
          consider(index);
        }
      }
    }
  }

  // Second pass: fill the paths. addPolygon appends a whole subpath at once, which is much cheaper
  // than a lineTo per point.
  for (int group = 0; group < groupCount_; ++group)
    if (elements[size_t(group)] > 0) batch.paths[size_t(group)].reserve(elements[size_t(group)]);
  QPolygonF polygon;
  QPolygonF run;
  for (const Drawn& d : drawn) {
    const Item& item = items_[size_t(d.item)];
    const size_t n = d.keptEnd - d.keptStart;
    polygon.resize(qsizetype(n));
    QPointF* to = polygon.data();
    const int* index = kept.data() + d.keptStart;
    for (size_t k = 0; k < n; ++k) {
      // Kept points are sparse at coarse levels; fetching a few ahead hides the memory latency.
      __builtin_prefetch(points + index[std::min(k + 16, n - 1)]);
      to[k] = points[index[k]] - origin;
    }
    QPainterPath& path = batch.paths[size_t(item.group)];
    path.addPolygon(polygon);
    batch.vertexCount += int(n);
    if (item.closed) {
      path.closeSubpath();
      if (flags)
        appendSharedEdges(batch.sharedEdges[size_t(item.group)], polygon,
                          std::span<const uint8_t>(keptFlags.data() + d.keptStart, n), run);
    }
  }
  return batch;
}

void QelMapLayer::appendSharedEdges(QPainterPath& path, const QPolygonF& polygon,
                                    std::span<const uint8_t> flags, QPolygonF& run) {
  const size_t m = flags.size();
  const auto drawn = [&](size_t i) { return (flags[i] & 1) != 0; };

  // Start right after an edge that is not drawn, so a run that wraps past the ring's first point
  // stays one subpath; a ring shared all round is one subpath back to its start.
  size_t first = 0;
  bool allDrawn = true;
  for (size_t i = 0; i < m; ++i) {
    if (!drawn(i)) {
      first = i + 1;
      allDrawn = false;
      break;
    }
  }
  run.clear();
  if (allDrawn) {
    run = polygon;
    run.append(polygon.first());
    path.addPolygon(run);
    return;
  }
  for (size_t step = 0; step <= m; ++step) {
    const size_t i = (first + step) % m;
    if (step < m && drawn(i)) {
      if (run.isEmpty()) run.append(polygon[qsizetype(i)]);
      run.append(polygon[qsizetype((i + 1) % m)]);
      continue;
    }
    if (!run.isEmpty()) {
      path.addPolygon(run);
      run.clear();
    }
  }
}
