#pragma once
// One stored layer image as a paint at rest draws it: the part of the image that holds something,
// unmoved and unscaled, at its place in the view. The view composes such images off the GUI
// thread into one resting picture (QelFlatFrame); two placements are the same when they show the
// very same pixels at the very same place.

#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QPainter>

struct QelPlacedImage {
  QImage image;  // null: the layer draws nothing (unless `keptKey` says which image it was)
  QRect source;  // image pixels
  QPointF at;    // view points where the source's top left lands
  // The image's cache key once its pixels were let go (withoutPixels()): the placement still
  // compares as the one it was, and draws nothing.
  qint64 keptKey = 0;

  bool drawsNothing() const { return (image.isNull() && keptKey == 0) || source.isEmpty(); }
  void drawOn(QPainter& painter) const {
    if (!drawsNothing() && !image.isNull()) painter.drawImage(at, image, QRectF(source));
  }
  // The same placement, holding no pixels: for comparing with placements to come only.
  QelPlacedImage withoutPixels() const {
    if (image.isNull()) return *this;
    return QelPlacedImage{QImage(), source, at, image.cacheKey()};
  }

  friend bool operator==(const QelPlacedImage& a, const QelPlacedImage& b) {
    if (a.drawsNothing() || b.drawsNothing()) return a.drawsNothing() == b.drawsNothing();
    return a.key() == b.key() && a.source == b.source && a.at.x() == b.at.x() && a.at.y() == b.at.y();
  }

 private:
  qint64 key() const { return image.isNull() ? keptKey : image.cacheKey(); }
};

// An image a layer's worker has just drawn, before any paint shows it, with the camera it was
// drawn for: where it lands is known only for that camera.
struct QelFinishedImage {
  QelPlacedImage placed;  // for the camera below
  double zoom = 1;
  QPointF offset;
  QSize size;
  qreal ratio = 1;
};
