/*
 * Scales and shifts a snapshot's map point into view points, then paints concentric discs of fixed
 * size there, so zooming moves the marker without resizing it.
 */
#include "map/view/position_map_canvas.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

void PositionMapCanvas::draw(QPainter& painter, const PositionMapSnapshot& snapshot) {
  if (!snapshot.mapPoint) return;
  // At zoom 2 and offset (100, 50), map point (80, 40) lands at (60, 30).
  const QPointF p = *snapshot.mapPoint * snapshot.zoom - snapshot.offset;
  drawPositionMarker(painter, snapshot.colour, p);
}

void PositionMapCanvas::drawPositionMarker(QPainter& painter, const QColor& colour, QPointF c) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  QColor halo = colour;
  halo.setAlphaF(colour.alphaF() * 0.16f);
  auto disc = [&](double side, const QColor& fill) {
    QPainterPath path;
    path.addEllipse(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
    painter.fillPath(path, fill);
  };
  // Largest first, since each disc covers the middle of the one before: the white shows as a ring
  // (16 - 11) / 2 = 2.5 points wide.
  disc(32, halo);
  disc(16, Qt::white);
  disc(11, colour);
  painter.restore();
}
