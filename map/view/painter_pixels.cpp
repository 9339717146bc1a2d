#include "map/view/painter_pixels.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

std::optional<QTransform> QelPainterPixels::plainToDevice(const QPainter& painter) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  const QTransform toDevice = painter.worldTransform() * QTransform::fromScale(ratio, ratio);
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() || !(toDevice.m11() > 0))
    return std::nullopt;
  return toDevice;
}

QImage* QelPainterPixels::directImage(QPainter& painter) {
  if (!painter.isActive() || !painter.device() || painter.device()->devType() != QInternal::Image) return nullptr;
  QImage* image = static_cast<QImage*>(painter.device());
  if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() || painter.hasClipping() ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return nullptr;
  return image;
}
