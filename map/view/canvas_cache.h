#pragma once
// One cached layer of the map view: the image of a canvas as last drawn, redrawn only when the
// canvas's snapshot, its size or the device pixel ratio changes. Everything else (a hover over
// another layer, an unrelated repaint) composes the stored image.

#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <optional>
#include <utility>

template <class Snapshot>
class QelCanvasCache {
 public:
  // The layer's image for this snapshot; `render(painter, snapshot, size)` paints a fresh one on
  // a transparent image when the stored one is out of date.
  template <class Render>
  const QImage& image(const Snapshot& snapshot, QSize size, qreal devicePixelRatio, Render&& render) {
    if (last && *last == snapshot && size == lastSize && devicePixelRatio == lastRatio) return stored;
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    if (stored.size() != pixels) stored = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    stored.setDevicePixelRatio(devicePixelRatio);
    stored.fill(Qt::transparent);
    {
      QPainter painter(&stored);
      render(painter, snapshot, QSizeF(size));
    }
    last = snapshot;
    lastSize = size;
    lastRatio = devicePixelRatio;
    ++renders;
    return stored;
  }

  // While the camera glides, a layer whose inputs differ from the stored ones in zoom and offset
  // alone is shown as its stored image moved to the new camera: redrawing every layer 125 times a
  // second would cost far more than the motion is worth. Gives the transform from the stored
  // image to the new camera, or nothing when the image must be redrawn (other inputs changed, a
  // new size, or a zoom change beyond `maxScale` either way, where the image would blur too much).
  std::optional<QTransform> cameraShift(const Snapshot& snapshot, QSize size, qreal devicePixelRatio,
                                        double maxScale) const {
    if (!last || size != lastSize || devicePixelRatio != lastRatio || !(last->zoom > 0)) return std::nullopt;
    Snapshot moved = snapshot;
    moved.zoom = last->zoom;
    moved.offset = last->offset;
    if (!(moved == *last)) return std::nullopt;
    const double r = snapshot.zoom / last->zoom;
    if (!(r <= maxScale && r * maxScale >= 1)) return std::nullopt;
    // A map point p stored at p × z0 − o0 belongs at p × z1 − o1 = stored × r + (o0 × r − o1).
    return QTransform(r, 0, 0, r, last->offset.x() * r - snapshot.offset.x(), last->offset.y() * r - snapshot.offset.y());
  }
  const QImage& storedImage() const { return stored; }

  // How often the layer has been drawn; tests watch it to see what redrew.
  int renderCount() const { return renders; }

 private:
  std::optional<Snapshot> last;
  QSize lastSize;
  qreal lastRatio = 0;
  QImage stored;
  int renders = 0;
};
