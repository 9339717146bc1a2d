#pragma once
// Small path builders shared by the symbol sets' drawings (all in the 24 × 24 symbol box). Inline
// so that each set stays one file; not part of the controls' interface.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>
#include <QtGui/QPainterPathStroker>

#include <initializer_list>

namespace qel_symbol_paths {

inline QPainterPath circle(QPointF centre, double radius) {
  QPainterPath path;
  path.addEllipse(centre, radius, radius);
  return path;
}

inline QPainterPath polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& point : points) {
    if (first) path.moveTo(point);
    else path.lineTo(point);
    first = false;
  }
  return path;
}

inline QPainterPath polygon(std::initializer_list<QPointF> points) {
  QPainterPath path = polyline(points);
  path.closeSubpath();
  return path;
}

// The area a pen of `width` with round ends covers along `lines`, so that outlines can take part in
// path set operations (a gap cut out of a sun behind a cloud, ...).
inline QPainterPath lineArea(const QPainterPath& lines, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(lines);
}

// The silhouette of a cloud 17 wide and 11 high with its top-left corner at `origin`.
inline QPainterPath cloudShape(QPointF origin) {
  const double x = origin.x();
  const double y = origin.y();
  QPainterPath shape = circle(QPointF(x + 4, y + 6.5), 3.5);
  shape = shape.united(circle(QPointF(x + 9.2, y + 5), 5));
  shape = shape.united(circle(QPointF(x + 13.8, y + 7.2), 3.2));
  QPainterPath base;
  base.addRoundedRect(QRectF(x + 0.5, y + 6.5, 16.5, 4.5), 2.25, 2.25);
  return shape.united(base);
}

}  // namespace qel_symbol_paths
