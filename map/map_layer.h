#pragma once
// One base-map layer: projected shapes cleaned, ranked and cut into items at load, indexed in a
// uniform grid, and served as batches of paths per zoom level. A batch holds only the points whose
// rank reaches the level's cut and the items large enough to be seen, for the visible rectangle
// plus a margin; the last four batches are kept and reused while the view stays inside one at the
// same level.
//
// Map units: the coordinate space of the world's projection, x growing east and y growing south.
// Everything but the batch cache is immutable after construction; batch() may be called from any
// thread.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "map/map_simplifier.h"

class QelMapLayer final {
 public:
  // A drawable piece: a whole ring, or up to maxPiece points of an open line.
  struct Item {
    // Half-open range of the item's entries in points, ranks and flags.
    int start = 0;
    int end = 0;
    // Bounding box of the item's points (origin at the minimum corner; may have zero size).
    QRectF bounds;
    int group = 0;
    // A ring: the last point joins the first.
    bool closed = false;
  };

  // Uniform grid over the items' bounds. Items that would cover more than 256 cells are kept
  // aside in largeItems and tested directly.
  struct Grid {
    QPointF origin;
    double cellSize = 0;
    int columns = 1;
    int rows = 1;
    // columns × rows + 1 entries; the items of cell c are cellItems[cellStarts[c] .. cellStarts[c+1]).
    std::vector<int32_t> cellStarts;
    std::vector<int32_t> cellItems;
    std::vector<int32_t> largeItems;
    int itemCount = 0;
  };

  // What the canvas draws for one rectangle and zoom level. Every point is stored relative to
  // `origin`, the minimum corner of `rect`, so the numbers stay small whatever the map size.
  struct Batch {
    QPointF origin;
    // One path per group; rings are closed subpaths (fill with the winding rule).
    std::vector<QPainterPath> paths;
    // One path per group: the ring edges shared with another ring of the group, drawn once.
    std::vector<QPainterPath> sharedEdges;
    // Number of points added to `paths`.
    int vertexCount = 0;
    int level = 0;
    // What the batch covers, margin included; null for the empty batch.
    QRectF rect;
  };

  QelMapLayer(std::vector<QelMapSimplifier::Shape> shapes, int groupCount, bool stitch, bool flags,
              int maxPiece, double cellSize);
  // Moves a layer that no other thread sees yet (the builders hand layers over this way).
  QelMapLayer(QelMapLayer&& other) noexcept;
  QelMapLayer(const QelMapLayer&) = delete;
  QelMapLayer& operator=(const QelMapLayer&) = delete;
  QelMapLayer& operator=(QelMapLayer&&) = delete;

  // The batch for a visible rectangle in map units at `scale` screen points per map unit. Level
  // L = floor(log2(scale)) serves every scale in [2^L, 2^(L+1)). An empty rectangle or a scale
  // that is not a positive finite number gives an empty batch and leaves the cache alone.
  Batch batch(const QRectF& rect, double scale) const;

  // Builds the grid from the items' bounds, in item order.
  static Grid makeGrid(const std::vector<QRectF>& bounds, double cellSize);

  int groupCount() const { return groupCount_; }
  int pointCount() const { return int(points_.size()); }
  const std::vector<QPointF>& points() const { return points_; }
  // Per point: its significance in map units; +infinity for points always drawn.
  const std::vector<float>& ranks() const { return ranks_; }
  // Per point, present when built with shared-edge flags: bit 0 marks the edge to the next point
  // of its ring as shared.
  const std::optional<std::vector<uint8_t>>& flags() const { return flags_; }
  const std::vector<Item>& items() const { return items_; }
  const Grid& grid() const { return grid_; }

  // The cached batches, most recently used first (at most four).
  std::vector<Batch> cachedBatches() const;

  static constexpr int kCacheSize = 4;

 private:
  Batch makeBatch(int level, const QRectF& rect) const;
  // Adds the runs of shared edges of one drawn ring (`polygon`: its kept points, batch-relative;
  // `flags`: theirs; `run`: scratch space).
  static void appendSharedEdges(QPainterPath& path, const QPolygonF& polygon, std::span<const uint8_t> flags,
                                QPolygonF& run);

  int groupCount_ = 0;
  std::vector<QPointF> points_;
  std::vector<float> ranks_;
  std::optional<std::vector<uint8_t>> flags_;
  std::vector<Item> items_;
  Grid grid_;
  // The union of the items' bounds.
  QRectF extent_;

  // Held for the whole of batch(), building included, so no batch is built twice at once.
  mutable std::mutex cacheMutex_;
  mutable std::vector<Batch> cache_;
};
