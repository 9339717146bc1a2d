#pragma once
// The base map (land, coasts, borders, roads, runway and taxiway outlines) drawn from the cached
// batches of the three base-map layers. It paints no background: the map view fills the water
// colour beneath it. Everything is drawn through one translated and scaled painter, so line widths
// are divided by the zoom to keep their size on screen; on an image of its own, in horizontal
// bands across the band pool, each the same calls on its rows. Any thread may draw it on its own
// painter: the layers' batches are shared and only read.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <memory>
#include <vector>

#include "map/map_layer.h"
#include "map/view/banded_fill.h"
#include "map/view/cached_layer.h"
#include "map/view/map_snapshots.h"

class QPainter;

class StaticMapCanvas : public QelCachedLayer<StaticMapSnapshot> {
 public:
  explicit StaticMapCanvas(int zOrder = kBaseMapOrder, SnapshotSource source = {})
      : QelCachedLayer(zOrder, std::move(source)) {}
  ~StaticMapCanvas() override { stopWorkers(); }

  // Roads are not requested below this zoom, runways and taxiways not below the second.
  static constexpr double kRoadwaysMinZoom = 0.25;
  static constexpr double kAerowaysMinZoom = 2.0;
  // Rows a band of the base map must have, drawn across the band pool, and bands a thread: land
  // and borders lie unevenly over the rows.
  static constexpr int kFewestBandRows = 64;
  static constexpr int kBandsPerThread = 3;

  // Off, every band strokes whole subpaths, as for comparing the pixels of both (on by default).
  static void setNearSegmentsOnly(bool on);

  // Draws the enabled layers of the snapshot; nothing without geometry.
  static void drawStaticMap(QPainter& painter, const StaticMapSnapshot& snapshot, QSizeF size);
  // The painters below draw one batch on a painter already scaled to map units and moved to the
  // batch's origin. They draw only what reaches `visible` (the painted rectangle, in the batch's
  // coordinates), which keeps their cost to what the screen shows.
  // A batch's paths read into runs of points once, for every band to draw from.
  struct PreparedBatch {
    QPointF origin;
    std::vector<QelBandedFill::Runs> paths, sharedEdges;
  };
  static PreparedBatch prepare(const QelMapLayer::Batch& batch);
  // The same of the batch `layer` of `geometry` serves for the view, read once for as long as the
  // last few batches read are drawn again (a batch is the same for its layer, level and rect).
  static std::shared_ptr<const PreparedBatch> preparedBatch(const std::shared_ptr<const QelMapGeometry>& geometry,
                                                            const QelMapLayer& layer, const QRectF& visible,
                                                            double zoom);
  static constexpr size_t kPreparedBatchesKept = 6;
  static void drawBoundaries(QPainter& painter, const PreparedBatch& batch, const StaticMapSnapshot& snapshot,
                             const QRectF& visible);
  static void drawRoadways(QPainter& painter, const PreparedBatch& batch, const StaticMapSnapshot& snapshot,
                           const QRectF& visible);
  static void drawAeroways(QPainter& painter, const PreparedBatch& batch, const StaticMapSnapshot& snapshot,
                           const QRectF& visible);

 protected:
  void render(QPainter& painter, const StaticMapSnapshot& snapshot, QSizeF size) override {
    drawStaticMap(painter, snapshot, size);
  }
};
