#pragma once
// The base map (land, coasts, borders, roads, runway and taxiway outlines) drawn from the cached
// batches of the three base-map layers. It paints no background: the map view fills the water
// colour beneath it. Everything is drawn through one translated and scaled painter, so line widths
// are divided by the zoom to keep their size on screen. Any thread may draw it on its own painter:
// the layers' batches are shared and only read.

#include <QtCore/QSizeF>

#include "map/map_layer.h"
#include "map/view/cached_layer.h"
#include "map/view/map_snapshots.h"

class QPainter;

class StaticMapCanvas : public QelCachedLayer<StaticMapSnapshot> {
 public:
  explicit StaticMapCanvas(int zOrder = kBaseMapOrder, SnapshotSource source = {})
      : QelCachedLayer(zOrder, std::move(source)) {}

  // Roads are not requested below this zoom, runways and taxiways not below the second.
  static constexpr double kRoadwaysMinZoom = 0.25;
  static constexpr double kAerowaysMinZoom = 2.0;

  // Draws the enabled layers of the snapshot; nothing without geometry.
  static void drawStaticMap(QPainter& painter, const StaticMapSnapshot& snapshot, QSizeF size);
  // The painters below draw one batch on a painter already scaled to map units and moved to the
  // batch's origin. The boundaries' fills cover only `visible` (the painted rectangle, in the
  // batch's coordinates), which keeps their cost to what the screen shows.
  static void drawBoundaries(QPainter& painter, const QelMapLayer::Batch& batch, const StaticMapSnapshot& snapshot,
                             const QRectF& visible);
  static void drawRoadways(QPainter& painter, const QelMapLayer::Batch& batch, const StaticMapSnapshot& snapshot);
  static void drawAeroways(QPainter& painter, const QelMapLayer::Batch& batch, const StaticMapSnapshot& snapshot);

 protected:
  void render(QPainter& painter, const StaticMapSnapshot& snapshot, QSizeF size) override {
    drawStaticMap(painter, snapshot, size);
  }
};
