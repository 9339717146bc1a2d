#pragma once
// The user's own position above all tracks, and the position marker that the tracks canvas also
// uses for the head of a GPS track: a translucent halo, a white ring and a dot.

#include <QtCore/QPointF>
#include <QtGui/QColor>

#include "map/view/map_snapshots.h"

class QPainter;

class PositionMapCanvas {
 public:
  PositionMapCanvas() = delete;

  static void draw(QPainter& painter, const PositionMapSnapshot& snapshot);
  static void drawPositionMarker(QPainter& painter, const QColor& colour, QPointF centre);
};
