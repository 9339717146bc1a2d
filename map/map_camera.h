#pragma once
// What a window's map shows: the zoom, the pan offset and the size of the view. The map view writes
// it; the scale bar and the History window's area watcher read it. A map point p appears at the
// screen point p × zoom − offset, for x and y alike.

#include <QtCore/QPointF>
#include <QtCore/QSizeF>

struct QelMapCamera {
  double zoom = 1;   // screen points per map point
  QPointF offset;    // pan offset in screen points
  QSizeF viewSize;   // size of the map view in points

  // The map point under a screen point.
  QPointF mapPoint(QPointF screen) const { return (screen + offset) / zoom; }
  // The map point at the centre of the view.
  QPointF centerMapPoint() const {
    return mapPoint(QPointF(viewSize.width() / 2, viewSize.height() / 2));
  }

  // Exact comparison of the five numbers (QPointF's own == is fuzzy); a NaN makes cameras unequal.
  friend bool operator==(const QelMapCamera& a, const QelMapCamera& b) {
    return a.zoom == b.zoom && a.offset.x() == b.offset.x() && a.offset.y() == b.offset.y() &&
           a.viewSize.height() == b.viewSize.height() && a.viewSize.width() == b.viewSize.width();
  }
};
