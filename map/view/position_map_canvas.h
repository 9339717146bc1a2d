#pragma once
// The user's own position above all tracks, and the position marker that the tracks canvas also
// uses for the head of a GPS track: a translucent halo, a white ring and a dot.

#include <QtCore/QPointF>
#include <QtGui/QColor>

#include "map/view/cached_layer.h"
#include "map/view/map_snapshots.h"

class QPainter;

class PositionMapCanvas : public QelCachedLayer<PositionMapSnapshot> {
 public:
  explicit PositionMapCanvas(int zOrder = kPositionOrder, SnapshotSource source = {})
      : QelCachedLayer(zOrder, std::move(source)) {}
  ~PositionMapCanvas() override { stopWorkers(); }

  static void draw(QPainter& painter, const PositionMapSnapshot& snapshot);
  static void drawPositionMarker(QPainter& painter, const QColor& colour, QPointF centre);

 protected:
  void render(QPainter& painter, const PositionMapSnapshot& snapshot, QSizeF) override { draw(painter, snapshot); }
  // Without a position the layer is left out altogether.
  bool drawsAnything(const PositionMapSnapshot& snapshot) const override { return snapshot.mapPoint.has_value(); }
};
