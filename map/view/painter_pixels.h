#pragma once
// What the tracks canvas may do with a painter's pixels itself, past QPainter: stamp images in
// device pixels when the painter maps its points to them by a plain scale and shift, and let
// other threads write the painter's image between its own calls when it draws straight into one.

#include <QtGui/QTransform>

#include <optional>

class QImage;
class QPainter;

class QelPainterPixels {
 public:
  QelPainterPixels() = delete;

  // The painter's map from its points to device pixels, when it is a shift and one positive scale
  // for both axes (as on the canvas caches): then images drawn in device pixels land exactly.
  static std::optional<QTransform> plainToDevice(const QPainter& painter);

  // The image the painter draws straight into, when other threads may write its pixels for it
  // between the painter's own calls: premultiplied ARGB, not shared with another image (so the
  // painter holds its very pixels), with no clip and plain source-over drawing. Else null.
  static QImage* directImage(QPainter& painter);
};
